// The help file, the manual and the quick-help texts as a new start folder
// gets them from the build.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "dialogs/smalldialogs.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"
#include "runtime/richtext/richedit.h"
#include "shell/maintenance.h"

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

TEST_F(ShippedHelp, TheStartFolderHoldsTheManualTheHelpFileAndThePictureFolder) {
    EXPECT_TRUE(QFileInfo(path("assets")).isDir());
    for (const char* name : {"qf_manual.pdf", "qf_help.chm", "qhfiles/QHBackup.rtf",
                             "qhfiles/QHPrayers.rtf", "formats.dbf", "prayers.dbf"})
        EXPECT_TRUE(QFileInfo(path(name)).isFile()) << name;

    // The manual takes the user through every step, on letter sheets.
    const QString info = run(QStringLiteral("pdfinfo"), {path("qf_manual.pdf")});
    EXPECT_TRUE(info.contains(QStringLiteral("612 x 792 pts"))) << info.toStdString();
    // The typesetter joins "fi" and "fl" into one glyph.
    const QString text = run(QStringLiteral("pdftotext"), {path("qf_manual.pdf"), "-"})
                             .replace(QChar(0xfb01), QStringLiteral("fi"))
                             .replace(QChar(0xfb02), QStringLiteral("fl"));
    for (const char* chapter : {"Your first design", "Pictures and scanning", "Prayers",
                                "Printing and adjustments", "Sharing a network folder", "Backup"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(chapter))) << chapter;
}

TEST_F(ShippedHelp, TheHelpFileHasATopicForEveryEntryTheProgramShows) {
    const QString listing = run(QStringLiteral("chmls"), {"-n", "list", path("qf_help.chm")});
    run(QStringLiteral("chmls"), {"extract", path("qf_help.chm"), "/toc.hhc", path("toc.hhc")});
    QFile tocFile(path("toc.hhc"));
    ASSERT_TRUE(tocFile.open(QIODevice::ReadOnly));
    const QString toc = QString::fromUtf8(tocFile.readAll());
    // The entries of F1, the shell's quick help, the editors' four modes and
    // the windows with a help button, each with the page it leads to.
    const struct {
        const char* entry;
        const char* page;
    } topics[] = {
        {"Contents", "contents.htm"},
        {"Main Menu Overview", "mainmenu.htm"},
        {"Select Mode", "selectmode.htm"},
        {"Text Mode", "textmode.htm"},
        {"Background Mode", "backgroundmode.htm"},
        {"Preview Mode", "previewmode.htm"},
        {"Prayer Library", "prayers.htm"},
        {"Backup and Restore", "backup.htm"},
        {"Using Help", "usinghelp.htm"},
    };
    for (const auto& t : topics) {
        EXPECT_TRUE(toc.contains(QStringLiteral("<param name=\"Name\" value=\"%1\">\n"
                                                "<param name=\"Local\" value=\"%2\">")
                                     .arg(QString::fromUtf8(t.entry), QString::fromUtf8(t.page))))
            << t.entry;
        EXPECT_TRUE(listing.contains(QStringLiteral("/") + QString::fromUtf8(t.page))) << t.page;
    }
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
    EXPECT_TRUE(prayers.text()->plainText().contains("prayer library"));
    EXPECT_TRUE(script.shown().isEmpty());
}

}  // namespace
