// The help file, the manual and the quick-help texts as a new start folder
// gets them from the build.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>

#include "dialogs/smalldialogs.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"
#include "runtime/richtext/richedit.h"
#include "shell/helpdisplay.h"
#include "shell/maintenance.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

namespace {

// Runs a program; its standard output, or empty with a failure on error.
QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ShippedHelp : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        const QString source = qEnvironmentVariable("QF_SOURCE_DIR", QF_SOURCE_DIR_DEFAULT);
        run(QStringLiteral("bash"), {source + QStringLiteral("/tools/startfolder.sh"),
                                     QStringLiteral(QF_BUILD_DIR), dir_.path()});
    }
};

// The products as the Selection menu names them.
QStringList productNames() {
    qf::shell::STANDARDSHELLWINDOW shell;
    QStringList names;
    for (int id = 28609; id <= 28619; ++id) {
        const QAction* item = shell.MENU()->item(id);
        if (item) names.append(item->text().remove(u'&'));
    }
    EXPECT_EQ(names.size(), 11);
    return names;
}

TEST_F(ShippedHelp, TheStartFolderHoldsTheManualTheHelpFileAndThePictureFolder) {
    EXPECT_TRUE(QFileInfo(path("assets")).isDir());
    for (const char* name : {"qf_manual.pdf", "qf_help.chm", "qhfiles/QHBackup.rtf",
                             "qhfiles/QHPrayers.rtf", "formats.dbf", "prayers.dbf"})
        EXPECT_TRUE(QFileInfo(path(name)).isFile()) << name;

    // The manual, on letter sheets, has a chapter for each product and for
    // the rest of the program, with the pictures of the windows.
    const QString info = run(QStringLiteral("pdfinfo"), {path("qf_manual.pdf")});
    EXPECT_TRUE(info.contains(QStringLiteral("612 x 792 pts"))) << info.toStdString();
    // The typesetter joins "fi" and "fl" into one glyph.
    const QString text = run(QStringLiteral("pdftotext"), {path("qf_manual.pdf"), "-"})
                             .replace(QChar(0xfb01), QStringLiteral("fi"))
                             .replace(QChar(0xfb02), QStringLiteral("fl"));
    QStringList chapters;
    const QRegularExpression heading(QStringLiteral("^\\f?\\d+\\. (.+)$"),
                                     QRegularExpression::MultilineOption);
    for (auto it = heading.globalMatch(text); it.hasNext();)
        chapters.append(it.next().captured(1).trimmed().toLower());
    QStringList wanted;
    for (const QString& product : productNames()) wanted.append(product.toLower());
    wanted << "your first design"
           << "pictures and scanning"
           << "prayers"
           << "printing and adjustments"
           << "the address book"
           << "merge printing: post cards"
           << "hebrew dates"
           << "preferences and sharing a network folder"
           << "backup and restore";
    for (const QString& chapter : wanted)
        EXPECT_TRUE(std::any_of(chapters.begin(), chapters.end(), [&](const QString& c) {
            return c.startsWith(chapter);
        })) << chapter.toStdString();
    const QString images = run(QStringLiteral("pdfimages"), {"-list", path("qf_manual.pdf")});
    EXPECT_GE(images.count(u'\n') - 2, 16) << images.toStdString();
}

// The help file's table of contents, read back from the compiled file.
class ShippedHelpFile : public ShippedHelp {
protected:
    void SetUp() override {
        ShippedHelp::SetUp();
        listing_ = run(QStringLiteral("chmls"), {"-n", "list", path("qf_help.chm")});
        toc_ = extract(QStringLiteral("toc.hhc"));
    }
    QString extract(const QString& page) {
        const QString to = path(QStringLiteral("extracted/") + page);
        QDir().mkpath(QFileInfo(to).path());
        run(QStringLiteral("chmls"), {"extract", path("qf_help.chm"), "/" + page, to});
        QFile file(to);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The page of the table-of-contents entry whose name starts with `entry`.
    QString tocPage(const QString& entry) const {
        const QRegularExpression item(QStringLiteral("<param name=\"Name\" value=\"%1[^\"]*\">\n"
                                                     "<param name=\"Local\" value=\"([^\"]+)\">")
                                          .arg(QRegularExpression::escape(entry)));
        return item.match(toc_).captured(1);
    }
    QString listing_;
    QString toc_;
};

TEST_F(ShippedHelpFile, HasATopicForEveryProductTheAddressBookAndMerge) {
    QStringList entries = productNames();
    entries << "Address Book"
            << "Merge Printing"
            << "Hebrew Dates"
            << "Main Menu Overview"
            << "Prayer Library"
            << "Backup and Restore"
            << "Using Help";
    for (const QString& entry : entries) {
        const QString page = tocPage(entry);
        EXPECT_FALSE(page.isEmpty()) << entry.toStdString();
        EXPECT_TRUE(listing_.contains(u'/' + page + u'\n')) << page.toStdString();
    }
}

TEST_F(ShippedHelpFile, EveryPageTheProgramOpensIsInTheFile) {
    for (const QString& topic : qf::shell::HelpDisplay::topics()) {
        const QString page = qf::shell::HelpDisplay::page(topic);
        ASSERT_FALSE(page.isEmpty()) << topic.toStdString();
        EXPECT_TRUE(listing_.contains(u'/' + page + u'\n')) << page.toStdString();
    }
}

// xchm takes a page for HTML by its name: one ending in ".htm" shows as
// source text. Every page is named ".html", reads as HTML (no tag is left
// in its text) and has a title; the pictures it shows are in the file.
TEST_F(ShippedHelpFile, EveryPageReadsAsHtmlInTheViewer) {
    const QRegularExpression entry(QStringLiteral("^/([^/#$\\s]+\\.[a-z]+)$"),
                                   QRegularExpression::MultilineOption);
    QStringList pages;
    for (auto it = entry.globalMatch(listing_); it.hasNext();) {
        const QString name = it.next().captured(1);
        EXPECT_FALSE(name.endsWith(QLatin1String(".htm"))) << name.toStdString();
        if (name.endsWith(QLatin1String(".html"))) pages.append(name);
    }
    EXPECT_GE(pages.size(), 26);
    const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        const QString html = extract(name);
        QTextDocument page;
        page.setHtml(html);
        const QString text = page.toPlainText();
        EXPECT_GT(text.size(), 100);
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("</?[a-zA-Z]+[ >]"))));
        EXPECT_FALSE(page.metaInformation(QTextDocument::DocumentTitle).isEmpty());
        for (auto it = picture.globalMatch(html); it.hasNext();) {
            const QString file = it.next().captured(1);
            EXPECT_TRUE(listing_.contains(u'/' + file + u'\n')) << file.toStdString();
        }
    }
}

// The pictures are drawn by the program itself at build time; a window that
// cannot be drawn or does not open stops the build.
TEST_F(ShippedHelp, ThePicturesStepFailsWhenAWindowCannotBeDrawn) {
    QTemporaryDir empty;
    QProcess tool;
    tool.start(QStringLiteral(QF_SCREENSHOTS_TOOL), {empty.path(), path("pictures")});
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_NE(tool.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(tool.readAllStandardError());
    EXPECT_TRUE(said.contains("qf_screenshots: ")) << said.toStdString();
}

TEST_F(ShippedHelp, EveryQuickHelpButtonOpensItsText) {
    qf::rt::MessageScript script;
    // The backup dialog's Help button.
    qf::shell::DLGBACKUP ask(nullptr, 1);
    QString text;
    qf::test::onNextModal([&](QWidget* w) {
        if (auto* help = qobject_cast<qf::QUICKHELP*>(w)) text = help->text()->plainText();
        w->close();
    });
    for (QPushButton* b : ask.findChildren<QPushButton*>())
        if (b->text() == "&Help") b->click();
    EXPECT_TRUE(text.contains("Backup")) << text.toStdString();

    // The prayer library's file, as its quick help opens it.
    qf::QUICKHELP prayers(nullptr, QStringLiteral("qhfiles/QHPrayers.rtf"));
    const QString said = prayers.text()->plainText();
    EXPECT_TRUE(said.contains("prayer library"));
    // A prayer taken into a design replaces the text field's whole text.
    EXPECT_TRUE(said.contains("the prayer replaces the whole text of that field"))
        << said.toStdString();
    EXPECT_FALSE(said.contains("at the caret"));
    EXPECT_TRUE(script.shown().isEmpty());
}

}  // namespace
