/*
 * Checks the version and edition wording that the shell shows in its window caption and in its
 * About box. The test folder is the input: a program image copied in as quillapp.exe carries the
 * version, and quillfern.ini carries the edition. Both are put in place before makeShell(), and
 * the title, edition() or the box's version line is read back afterwards. versionCaption(), which
 * words the tail of the caption, is also called directly with blank versions.
 */
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include "harness/modal.h"
#include "shell/edition.h"
#include "shell/helpabout.h"
#include "shell/shellfixture.h"
#include "shell/standardshellmenu.h"

using namespace qf::shell;

namespace {

class Caption : public qf::test::ShellTest {};

// Expected wherever the folder holds no quillapp.exe to take a version from.
const QString kOurs = QStringLiteral(QF_PROJECT_VERSION);

}  // namespace

TEST_F(Caption, VersionFileAndEditionMakeTheCaption) {
    struct Case {
        const char* image;  // copied in as quillapp.exe; null: none
        // The name the image gets in the folder. The case with QuillApp.EXE shows that it is found
        // in another letter case.
        QString fileName;
        QByteArray ini;  // quillfern.ini; empty: no file
        QString caption;
        // Checked apart from the caption, because the two can differ: with no_product_version the
        // title is a bare Quillfern while edition() is still Harwick. An unknown name such as Gold
        // counts as Standard.
        Edition edition;
    } cases[] = {
        {"two_translations", "quillapp.exe", "", "Quillfern - (Version 1.20.0022)",
         Edition::Standard},
        {"two_translations", "QuillApp.EXE", "Edition=penmore\n",
         "Quillfern - (Version 1.20.0022), Penmore Edition", Edition::Penmore},
        {"two_translations", "quillapp.exe", "Edition=Harwick\n",
         "Quillfern - (Version 1.20.0022), The Harwick Company Edition", Edition::Harwick},
        {"all_keys_pe32", "quillapp.exe", "Edition = Selbrook\n",
         "Quillfern - (Version 2.1.0007), Selbrook Press Edition", Edition::Selbrook},
        {"two_translations", "quillapp.exe", "Edition=Gold\n", "Quillfern - (Version 1.20.0022)",
         Edition::Standard},
        // The file is there but says no version: no version and no tail.
        {"no_product_version", "quillapp.exe", "Edition=Harwick\n", "Quillfern", Edition::Harwick},
        {"no_resources", "quillapp.exe", "", "Quillfern", Edition::Standard},
        // No quillapp.exe: our own program's version.
        {nullptr, "", "Edition=Penmore\n", "Quillfern - (Version " + kOurs + "), Penmore Edition",
         Edition::Penmore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        // The cases share one folder. Without this the last case would find the quillapp.exe of
        // the case before it and not fall back to kOurs.
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files)) QFile::remove(path(f));
        if (c.image) installProgramImage(c.image, c.fileName);
        if (!c.ini.isEmpty()) writeSettings(c.ini);
        STANDARDSHELLWINDOW* shell = makeShell();
        EXPECT_EQ(shell->windowTitle(), c.caption);
        EXPECT_EQ(shell->edition(), c.edition);
    }
}

TEST(CaptionText, BlankVersionGivesNoTail) {
    // Blanks count as no version, and the edition's name goes with it.
    EXPECT_EQ(versionCaption(QStringLiteral("   "), Edition::Harwick), QString());
    EXPECT_EQ(versionCaption(QString(), Edition::Standard), QString());
    EXPECT_EQ(versionCaption(QStringLiteral("1.0"), Edition::Standard),
              QStringLiteral(" - (Version 1.0)"));
}

TEST_F(Caption, AboutBoxShowsTheSameVersion) {
    struct Case {
        const char* image;
        // Unlike the caption, the box keeps its parentheses around a missing version: "(Version
        // )".
        QString line;
    } cases[] = {
        {"two_translations", "(Version 1.20.0022)"},
        {"no_product_version", "(Version )"},
        {nullptr, "(Version " + kOurs + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QFile::remove(path("quillapp.exe"));
        if (c.image) installProgramImage(c.image);
        STANDARDSHELLWINDOW* shell = makeShell();
        QString shown;
        QWidget* owner = nullptr;
        // Set up before the command is triggered, because trigger() does not return until the
        // modal box has closed. The results are copied into locals for the checks that follow.
        qf::test::onNextModal([&](QWidget* w) {
            auto* box = qobject_cast<HELPABOUT*>(w);
            ASSERT_NE(box, nullptr);
            owner = box->parentWidget();
            shown = box->versionLine()->text();
            EXPECT_EQ(box->windowTitle(), QStringLiteral("About Quillfern"));
            for (QLabel* l : box->findChildren<QLabel*>())  // no text is cut off
                EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
            // Ends the box, so that trigger() below can return.
            box->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON1"))->click();
        });
        shell->MENU()->item(28642)->trigger();
        EXPECT_EQ(shown, c.line);
        EXPECT_EQ(owner, shell);
    }
}
