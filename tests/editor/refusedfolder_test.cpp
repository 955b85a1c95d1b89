// The program on a data folder that a stopped restore left and that cannot
// be put right for now: every window over one of its tables tells why, once,
// and does not open, and nothing is printed; an editor open from before
// saves once the cause is freed, and while a cause lasts its Save is refused
// with the cause there is then.
#include "harness/refusedfolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <iostream>

#include "app/programcommands.h"
#include "controls/richtextcontrols.h"
#include "dialogs/contextmenus.h"
#include "dialogs/designdialogs.h"
#include "editor/layouteditor.h"
#include "editor/layoutrecord.h"
#include "harness/filebytes.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "prayers/printprayersdlg.h"
#include "productcommands.h"
#include "products/postcards/postcards.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
#include "shell/recentdesigns.h"
#include "shell/standardshellwindow.h"
#include "shippedfolder.h"

namespace qf {
namespace {

using test::RefusalCause;
using test::RefusedFolder;

class RefusedFolderTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        here_ = QDir::cleanPath(dir_.path()) + '/';
        registerProgramCommands();
    }
    void TearDown() override {
        closeShell();
        rt::setStartFolder(here_);
        StartFolderTest::TearDown();
    }

    // A folder of its own for one case, with the shipped data.
    QString freshFolder(const QString& name) {
        const QString folder = here_ + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(test::copyShippedData(folder));
        return folder;
    }

    void startShell() {
        shell::GALAST5.clear();
        rt::MessageScript startup;  // what the start tells is the start's
        shell_ = std::make_unique<shell::STANDARDSHELLWINDOW>();
        shell_->startPrinter();
        shell_->resize(1000, 800);
        shell_->show();
        shell_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    }
    void closeShell() {
        if (!shell_) return;
        shell_->LQUITING = true;
        shell_.reset();
        settle();
    }

    // The editor of `command` on a new design of its default format, its
    // canvas menu closed.
    LayoutEditor* openNew(const char* command) {
        test::onNextModal([](QWidget* w) {
            auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
            ASSERT_NE(chooser, nullptr);
            chooser->findChild<QAbstractButton*>("PUSHBUTTON5")->click();
        });
        shell_->dispatchCommand(command);
        LayoutEditor* e = nullptr;
        for (const QPointer<QWidget>& w : shell_->ACHILDWINDOWS)
            if (auto* editor = qobject_cast<LayoutEditor*>(w.data())) e = editor;
        if (e)
            if (auto* menu = e->findChild<ContextMenu*>()) menu->close();
        return e;
    }

    // The refusal of the folder with its cause, as every table of it tells.
    static void expectRefusal(const QString& text, const RefusedFolder& folder,
                              const test::RefusalCauseRow& cause) {
        EXPECT_TRUE(
            text.contains("no table of " + folder.folder() + " is opened until they are:\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(cause.told))) << text.toStdString();
    }

    QString here_;
    std::unique_ptr<shell::STANDARDSHELLWINDOW> shell_;
};

// Every window over a table of the folder, opened while the cause lasts:
// the refusal is told once, no window opens, and nothing is printed. The
// merge selection and the prayer picker open from an editor that was open
// before; so was Print Prayers, whose "Print all prayers" then prints
// nothing and says why.
TEST_F(RefusedFolderTest, EveryWindowTellsTheRefusalOnceAndDoesNotOpen) {
    for (const test::RefusalCauseRow& cause : test::kRefusalCauses) {
        SCOPED_TRACE(cause.what);
        const QString folder = freshFolder(QString::fromLatin1(cause.what).replace(' ', '-'));
        RefusedFolder refused(cause.cause, folder);
        if (!refused.unavailable().isEmpty()) {
            std::cout << "[ SKIPPED  ] " << cause.what << ": "
                      << refused.unavailable().toStdString() << "\n";
            continue;
        }
        ASSERT_TRUE(rt::setStartFolder(refused.folder()));
        startShell();
        LayoutEditor* card = openNew("OPENPRAYERCARDS");
        ASSERT_NE(card, nullptr);
        auto* postCard = qobject_cast<POSTCARDS*>(openNew("OPENPOSTCARDS"));
        ASSERT_NE(postCard, nullptr);
        postCard->OADPOINT = QPoint(30, 60);
        postCard->ADDRTEXTFIELD();
        ASSERT_TRUE(postCard->ALAYOUT[1].control);
        const qsizetype windows = shell_->ACHILDWINDOWS.size();

        // Print Prayers open from before: printing every prayer once the
        // folder is refused writes no print, and says why.
        {
            rt::MessageScript messages;
            test::onNextModal([&](QWidget* w) {
                auto* dialog = qobject_cast<prayers::PRINTPRAYERSDLG*>(w);
                if (!dialog) return w->close(), ADD_FAILURE();
                const auto cancel = qScopeGuard([dialog] { dialog->button(3)->click(); });
                EXPECT_GT(dialog->LISTVIEW1()->count(), 0);
                ASSERT_TRUE(refused.stopRestore());
                ASSERT_TRUE(refused.begin());
                dialog->radioButton(1)->setChecked(true);
                dialog->button(1)->click();
            });
            shell_->dispatchCommand("OPENPRINTPRAYERS");
            ASSERT_EQ(messages.shown().size(), 1);
            EXPECT_TRUE(messages.shown()[0].text.startsWith(
                "Nothing was printed: the prayer library cannot be opened.\n"))
                << messages.shown()[0].text.toStdString();
            expectRefusal(messages.shown()[0].text, refused, cause);
            EXPECT_FALSE(QFile::exists(refused.path("print.pdf")));
        }

        const struct {
            const char* window;
            std::function<void()> open;
        } rows[] = {
            {"Print Prayers", [&] { shell_->dispatchCommand("OPENPRINTPRAYERS"); }},
            {"the address book", [&] { shell_->dispatchCommand("EDITMERGE"); }},
            {"the browse window",
             [&] { shell_->NEWDATAWINDOW(refused.path("maildata.dbf"), false); }},
            {"the merge selection", [&] { postCard->MERGEIT(); }},
            {"the prayer picker", [&] { card->SELECTPRAYER(); }},
        };
        const auto expectRefused = [&](const char* window, const std::function<void()>& open) {
            SCOPED_TRACE(window);
            rt::MessageScript messages;
            test::ModalGuard noDialog;
            open();
            settle();
            EXPECT_EQ(noDialog.count, 0);
            EXPECT_EQ(shell_->ACHILDWINDOWS.size(), windows);
            ASSERT_EQ(messages.shown().size(), 1);
            expectRefusal(messages.shown()[0].text, refused, cause);
        };
        for (const char* command : test::kProductCommands)
            expectRefused(command, [&] { shell_->dispatchCommand(command); });
        for (const auto& row : rows) expectRefused(row.window, row.open);
        EXPECT_FALSE(QFile::exists(refused.path("print.pdf")));

        refused.free();
        closeShell();
        rt::setStartFolder(here_);
    }
}

// An editor open from before the folder was refused: while a cause lasts
// its Save is refused with that cause, the one there is at that Save; once
// the cause is freed the Save puts the folder right and saves the design
// into the clerk's layouts, and the next start tells nothing.
TEST_F(RefusedFolderTest, AnEditorOpenFromBeforeSavesOnceTheCauseIsFreed) {
    const test::RefusalCauseRow& failing = test::kRefusalCauses[2];
    ASSERT_EQ(failing.cause, RefusalCause::FailingStep);
    for (const test::RefusalCauseRow& cause : test::kRefusalCauses) {
        SCOPED_TRACE(cause.what);
        const QString folder = freshFolder(QString::fromLatin1(cause.what).replace(' ', '-'));
        RefusedFolder refused(cause.cause, folder);
        if (!refused.unavailable().isEmpty()) {
            std::cout << "[ SKIPPED  ] " << cause.what << ": "
                      << refused.unavailable().toStdString() << "\n";
            continue;
        }
        ASSERT_TRUE(rt::setStartFolder(refused.folder()));
        startShell();
        LayoutEditor* e = openNew("OPENPRAYERCARDS");
        ASSERT_NE(e, nullptr);
        e->OADPOINT = QPoint(30, 60);
        e->ADDRTEXTFIELD();
        auto* rich = qobject_cast<MULTIRICH*>(e->ALAYOUT[1].control.data());
        ASSERT_NE(rich, nullptr);
        rich->setPlainText(QStringLiteral("In loving memory"));
        ASSERT_TRUE(refused.stopRestore());

        // A refused Save asks no name; one that goes on is named.
        const auto save = [&](bool named) {
            test::ModalGuard noDialog;
            if (named)
                test::onNextModal([](QWidget* w) {
                    auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
                    ASSERT_NE(dialog, nullptr);
                    dialog->nameField()->setText(QStringLiteral("Saved after"));
                    dialog->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
                });
            const bool saved = e->SAVE();
            settle();
            EXPECT_EQ(noDialog.count, 0);
            return saved;
        };
        // Each Save while a cause lasts tells the cause of that moment.
        QList<const test::RefusalCauseRow*> causes{&cause};
        if (cause.cause != RefusalCause::FailingStep) causes.append(&failing);
        for (const test::RefusalCauseRow* now : causes) {
            SCOPED_TRACE(now->what);
            RefusedFolder* lasting = &refused;
            std::unique_ptr<RefusedFolder> second;
            if (now != &cause) {
                second = std::make_unique<RefusedFolder>(now->cause, refused.folder());
                lasting = second.get();
            }
            ASSERT_TRUE(lasting->begin());
            rt::MessageScript messages;
            EXPECT_FALSE(save(false));
            lasting->free();
            EXPECT_TRUE(e->LCHANGE);
            ASSERT_EQ(messages.shown().size(), 1);
            EXPECT_TRUE(messages.shown()[0].text.contains("The layouts table cannot be opened.\n"))
                << messages.shown()[0].text.toStdString();
            expectRefusal(messages.shown()[0].text, refused, *now);
            for (const test::RefusalCauseRow* other : causes) {
                if (other == now) continue;
                EXPECT_FALSE(messages.shown()[0].text.contains(QString::fromLatin1(other->told)))
                    << messages.shown()[0].text.toStdString();
            }
        }

        {
            rt::MessageScript messages;
            ASSERT_TRUE(save(true));
            EXPECT_FALSE(e->LCHANGE);
            // The account of the stopped restore, told once the open is done.
            ASSERT_EQ(messages.shown().size(), 1);
            EXPECT_TRUE(messages.shown()[0].text.startsWith(
                "Restore from /media/backup/ did not finish; your tables are as they were "
                "before it."))
                << messages.shown()[0].text.toStdString();
        }
        EXPECT_TRUE(RefusedFolder::isClerks(refused.path("layout.dbf")));
        {
            data::LAYOUTS layouts(true, true);
            ASSERT_TRUE(layouts.isOpen());
            EXPECT_TRUE(LayoutRecord::locate(layouts, "PC01", "Saved after"));
        }
        closeShell();
        {
            rt::MessageScript startup;
            shell_ = std::make_unique<shell::STANDARDSHELLWINDOW>();
            shell_->startPrinter();
            settle();
            EXPECT_TRUE(startup.shown().isEmpty()) << startup.shown().value(0).text.toStdString();
        }
        closeShell();
        rt::setStartFolder(here_);
    }
}

// Two editors open from before the folder was refused (a prayer card and
// a thank-you card), and the prayer library: once the cause is freed, the
// first Save puts the folder right although the other editor had the
// layouts open and the library the prayers (this program's windows let go
// of them first), and both designs end in the clerk's table.
TEST_F(RefusedFolderTest, TwoEditorsOpenFromBeforeBothSaveOnceTheCauseIsFreed) {
    for (const test::RefusalCauseRow& cause : test::kRefusalCauses) {
        SCOPED_TRACE(cause.what);
        const QString folder = freshFolder(QString::fromLatin1(cause.what).replace(' ', '-'));
        RefusedFolder refused(cause.cause, folder);
        if (!refused.unavailable().isEmpty()) {
            std::cout << "[ SKIPPED  ] " << cause.what << ": "
                      << refused.unavailable().toStdString() << "\n";
            continue;
        }
        ASSERT_TRUE(rt::setStartFolder(refused.folder()));
        startShell();
        LayoutEditor* card = openNew("OPENPRAYERCARDS");
        ASSERT_NE(card, nullptr);
        LayoutEditor* thanks = openNew("OPENACKNOWLEDGMENTS");
        ASSERT_NE(thanks, nullptr);
        for (LayoutEditor* e : {card, thanks}) {
            e->OADPOINT = QPoint(30, 60);
            e->ADDRTEXTFIELD();
        }
        // The prayer library open too, on a prayer it holds.
        const qsizetype before = shell_->ACHILDWINDOWS.size();
        shell_->dispatchCommand("OPENPRAYERSEDIT");
        settle();
        ASSERT_EQ(shell_->ACHILDWINDOWS.size(), before + 1);
        ASSERT_TRUE(refused.stopRestore());
        // The put-right's account waits until the name box is gone.
        qsizetype toldWhileNaming = 0;
        const auto save = [&toldWhileNaming](LayoutEditor* e, const QString& name,
                                             const rt::MessageScript& messages) {
            test::ModalGuard noOtherDialog;
            test::onNextModal([&, name](QWidget* w) {
                auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
                ASSERT_NE(dialog, nullptr);
                QCoreApplication::processEvents();
                toldWhileNaming += messages.shown().size();
                dialog->nameField()->setText(name);
                dialog->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
            });
            const bool saved = e->SAVE();
            settle();
            EXPECT_EQ(noOtherDialog.count, 0);
            return saved;
        };
        {
            ASSERT_TRUE(refused.begin());
            rt::MessageScript messages;
            test::ModalGuard noName;
            EXPECT_FALSE(card->SAVE());
            refused.free();
            ASSERT_EQ(messages.shown().size(), 1);
            expectRefusal(messages.shown()[0].text, refused, cause);
        }
        {
            rt::MessageScript messages;
            EXPECT_TRUE(save(card, QStringLiteral("Card after"), messages));
            EXPECT_EQ(toldWhileNaming, 0);
            // The account of the stopped restore, and nothing else.
            ASSERT_EQ(messages.shown().size(), 1);
            EXPECT_TRUE(messages.shown()[0].text.startsWith("Restore from /media/backup/"))
                << messages.shown()[0].text.toStdString();
        }
        {
            rt::MessageScript messages;
            EXPECT_TRUE(save(thanks, QStringLiteral("Thanks after"), messages));
            EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
        }
        EXPECT_FALSE(card->LCHANGE);
        EXPECT_FALSE(thanks->LCHANGE);
        EXPECT_TRUE(RefusedFolder::isClerks(refused.path("layout.dbf")));
        {
            data::LAYOUTS layouts(true, true);
            ASSERT_TRUE(layouts.isOpen());
            EXPECT_TRUE(LayoutRecord::locate(layouts, card->CFORMAT, "Card after"));
            EXPECT_TRUE(LayoutRecord::locate(layouts, thanks->CFORMAT, "Thanks after"));
        }
        closeShell();
        rt::setStartFolder(here_);
    }
}

// An editor whose layouts were replaced under it (a copy over its files,
// as another program or a restore of an earlier release makes): its Save
// opens the table again, and the design ends in the table at the path.
TEST_F(RefusedFolderTest, ASaveIntoLayoutsReplacedUnderItGoesIntoTheTableInPlace) {
    const QString folder = freshFolder("replaced");
    ASSERT_TRUE(rt::setStartFolder(folder + '/'));
    startShell();
    LayoutEditor* e = openNew("OPENPRAYERCARDS");
    ASSERT_NE(e, nullptr);
    e->OADPOINT = QPoint(30, 60);
    e->ADDRTEXTFIELD();
    // New files under the same names; the editor's handles keep the old ones.
    for (const QString name : {"layout.dbf", "layout.dbt"}) {
        const QString file = folder + '/' + name;
        ASSERT_TRUE(QFile::copy(file, file + ".copy"));
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QFile::rename(file + ".copy", file));
    }
    rt::MessageScript messages;
    test::onNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->nameField()->setText(QStringLiteral("After the copy"));
        dialog->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
    });
    EXPECT_TRUE(e->SAVE());
    settle();
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().value(0).text.toStdString();
    closeShell();
    data::LAYOUTS layouts(true, true);
    ASSERT_TRUE(layouts.isOpen());
    EXPECT_TRUE(LayoutRecord::locate(layouts, "PC01", "After the copy"));
    rt::setStartFolder(here_);
}

// A stopped restore whose kept folder alone this user may not write: the
// put-right's failing step names that folder as the one to let this user
// write, not the folder it puts right, which the user can write already.
TEST_F(RefusedFolderTest, AFailingStepNamesTheKeptFolderItWasRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    const QString folder = freshFolder("kept-refused") + '/';
    RefusedFolder stopped(RefusalCause::FailingStep, folder);
    ASSERT_TRUE(stopped.stopRestore());
    const QString kept = folder + "kept-20260301-101500/";
    ASSERT_EQ(QProcess::execute("chmod", {"-R", "a+rwX", folder}), 0);
    ASSERT_EQ(QProcess::execute("chmod", {"0555", kept}), 0);
    for (QString up = QDir::cleanPath(folder); up != QLatin1String("/");) {
        up = QFileInfo(up).absolutePath();
        struct stat st {};
        const QByteArray dir = QFile::encodeName(up);
        if (::stat(dir.constData(), &st) == 0 && !(st.st_mode & S_IXOTH))
            ::chmod(dir.constData(), (st.st_mode & 07777) | S_IXOTH);
    }
    ASSERT_TRUE(rt::setStartFolder(folder));
    {
        ::setfsgid(65534);
        ::setfsuid(65534);
        const auto asRoot = qScopeGuard([] {
            ::setfsuid(0);
            ::setfsgid(0);
        });
        startShell();
        rt::MessageScript messages;
        test::ModalGuard noWindow;
        shell_->dispatchCommand("OPENPRAYERCARDS");
        settle();
        ASSERT_EQ(messages.shown().size(), 1);
        const QString text = messages.shown()[0].text;
        EXPECT_TRUE(
            text.contains("could not be put back: Permission denied.\nHave the user root, who "
                          "owns the folder " +
                          QDir::cleanPath(kept) + ", let this user write in it, then open a table"))
            << text.toStdString();
        EXPECT_FALSE(text.contains("who owns the folder " + QDir::cleanPath(folder) + ","))
            << text.toStdString();
    }
    // Once the kept folder is freed, the next open puts the folder right.
    ASSERT_EQ(QProcess::execute("chmod", {"0777", kept}), 0);
    closeShell();
    EXPECT_TRUE(RefusedFolder::isClerks(folder + "layout.dbf"));
    rt::setStartFolder(here_);
}

// Each cause of a refused open or write, with no stopped restore in sight:
// the start, a product command, the prayer library and an editor's Save
// each tell the remedy of that cause, naming what was refused, and only
// a damaged table is answered with Restore; no remedy names a command a
// workstation may grey. A Save that wrote is told as saved.
TEST_F(RefusedFolderTest, EachCauseIsToldWithItsOwnRemedy) {
    enum class Make { ReadOnlyDisk, NoRight, DamagedTable, DamagedIndex, NoRoom, InUse };
    enum Moment { Start = 1, Command = 2, Library = 4, Save = 8, SavedAnyway = 16 };
    const struct {
        const char* what;
        Make make;
        int moments;
        const char* remedy;  // %1 the folder of the tables
        // A product command's, where it differs: it opens the layouts table,
        // its memo file and the formats table, and names all that refuse.
        const char* command = nullptr;
    } rows[] = {
        {"a disk that can only be read", Make::ReadOnlyDisk, Start | Command | SavedAnyway,
         "Make the disk that holds %1 writable, then try again."},
        // Opened where they are, nothing written in their folder: the
        // table's files are named, never the folder.
        {"a user who may not write the tables", Make::NoRight, Start | Command | SavedAnyway,
         "Have the user root, who owns %1/layout.dbf and %1/layout.dbt, let this user write "
         "them, then try again.",
         "Have the user root, who owns %1/layout.dbf, %1/layout.dbt and %1/formats.dbf, let this "
         "user write them, then try again."},
        {"a damaged layouts table", Make::DamagedTable, Start | Command,
         "Restore the data files from a backup with Restore on the Utilities menu."},
        // Named so that every workstation can follow it, whether or not its
        // menu offers Reindex Prayers Database.
        {"a damaged prayers' index", Make::DamagedIndex, Library,
         "remove the index file %1/prname.ntx and start the program again: the start builds the "
         "index anew."},
        {"a disk without room", Make::NoRoom, Save,
         "Make room on the disk that holds %1, then try again."},
        {"the layouts in use on another workstation", Make::InUse, Save,
         "It is in use at another workstation. Close it there, then try again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder = freshFolder(QString::fromLatin1(row.what).replace(' ', '-'));
        // The disk of its own: made read-only, or filled.
        const bool disk = row.make == Make::ReadOnlyDisk || row.make == Make::NoRoom;
        RefusedFolder refused(disk                        ? RefusalCause::ReadOnlyDisk
                              : row.make == Make::NoRight ? RefusalCause::NoRight
                                                          : RefusalCause::FailingStep,
                              folder);
        if (!refused.unavailable().isEmpty()) {
            std::cout << "[ SKIPPED  ] " << row.what << ": " << refused.unavailable().toStdString()
                      << "\n";
            continue;
        }
        ASSERT_TRUE(rt::setStartFolder(refused.folder()));
        const auto inFolder = [&](const char* text) {
            return QString::fromLatin1(text).replace("%1", QDir::cleanPath(refused.folder()));
        };
        const QString remedy = inFolder(row.remedy);
        const QString commandRemedy = row.command ? inFolder(row.command) : remedy;
        // Only a damaged table is answered with Restore: an index is built anew.
        const bool damage = row.make == Make::DamagedTable;
        // Each table refused is told once, with the remedy of the cause.
        // (The settings, which only a save writes, are read without a word.)
        const auto expectRemedy = [&](const rt::MessageScript& messages, const char* moment,
                                      const QString& expected) {
            SCOPED_TRACE(moment);
            int told = 0;
            for (const rt::ShownMessage& m : messages.shown()) {
                ++told;
                EXPECT_TRUE(m.text.contains(expected)) << m.text.toStdString();
                EXPECT_EQ(m.text.contains("Restore"), damage) << m.text.toStdString();
                EXPECT_FALSE(m.text.contains("Reindex")) << m.text.toStdString();
            }
            EXPECT_GE(told, 1);
        };
        qf::rt::Table elsewhere;  // another workstation's exclusive use
        const auto begin = [&] {
            switch (row.make) {
                case Make::ReadOnlyDisk:
                case Make::NoRight:
                    ASSERT_TRUE(refused.begin());
                    break;
                case Make::DamagedTable:
                    test::writeAll(refused.path("layout.dbf"),
                                   test::readAll(refused.path("layout.dbf")).left(100));
                    break;
                case Make::DamagedIndex:
                    test::writeAll(refused.path("prname.ntx"), QByteArray(1024, 'x'));
                    break;
                case Make::NoRoom: {
                    QFile filler(refused.path("filler"));
                    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
                    const QByteArray block(1 << 20, 'x');
                    while (filler.write(block) == block.size()) {
                    }
                    filler.close();
                    // What the last block left free goes too.
                    QFile rest(refused.path("rest"));
                    ASSERT_TRUE(rest.open(QIODevice::WriteOnly));
                    while (rest.write(QByteArray(512, 'x')) > 0 && rest.flush()) {
                    }
                    break;
                }
                case Make::InUse:
                    rt::Table::letGoIn(refused.folder());
                    ASSERT_TRUE(elsewhere.open(refused.path("layout.dbf"), {false, false}));
                    break;
            }
        };

        if (row.moments & (Save | SavedAnyway)) {
            startShell();
            LayoutEditor* e = openNew("OPENPRAYERCARDS");
            ASSERT_NE(e, nullptr);
            e->OADPOINT = QPoint(30, 60);
            e->ADDRTEXTFIELD();
            begin();
            rt::MessageScript messages;
            test::ModalGuard refusedName;
            // A refused Save asks no name where its table cannot be opened.
            const bool named = row.make != Make::InUse;
            if (named) {
                test::onNextModal([&](QWidget* w) {
                    auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
                    ASSERT_NE(dialog, nullptr);
                    dialog->nameField()->setText(QStringLiteral("Saved anyway"));
                    dialog->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
                });
            }
            const bool saved = e->SAVE();
            settle();
            elsewhere.close();
            if (row.moments & SavedAnyway) {
                EXPECT_TRUE(saved);
                EXPECT_FALSE(e->LCHANGE);
                EXPECT_TRUE(messages.shown().isEmpty())
                    << messages.shown().value(0).text.toStdString();
            } else {
                EXPECT_FALSE(saved);
                EXPECT_TRUE(e->LCHANGE);
                expectRemedy(messages, "an editor's Save", remedy);
            }
            if (row.make == Make::NoRoom) {
                QFile::remove(refused.path("filler"));
                QFile::remove(refused.path("rest"));
                // With room again, the next Save proposes the name typed.
                QString proposed;
                test::onNextModal([&](QWidget* w) {
                    auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
                    ASSERT_NE(dialog, nullptr);
                    proposed = dialog->nameField()->text();
                    dialog->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
                    if (dialog->isVisible()) dialog->reject();  // no name to save under
                });
                EXPECT_TRUE(e->SAVE());
                EXPECT_EQ(proposed, "Saved anyway");
                EXPECT_FALSE(e->LCHANGE);
            }
            closeShell();
            if (row.moments & SavedAnyway) {
                refused.free();
                data::LAYOUTS layouts(true, true);
                ASSERT_TRUE(layouts.isOpen());
                EXPECT_TRUE(LayoutRecord::locate(layouts, "PC01", "Saved anyway"));
            }
        }
        if (row.moments & (Start | Command | Library)) {
            if (!(row.moments & (Save | SavedAnyway))) {
                begin();
            } else if (row.make == Make::ReadOnlyDisk || row.make == Make::NoRight) {
                ASSERT_TRUE(refused.begin());
            }
            {
                shell::GALAST5.clear();
                rt::MessageScript messages;
                shell_ = std::make_unique<shell::STANDARDSHELLWINDOW>();
                shell_->startPrinter();
                shell_->show();
                settle();
                if (row.moments & Start) expectRemedy(messages, "the start", remedy);
            }
            if (row.moments & Command) {
                rt::MessageScript messages;
                test::ModalGuard chooser;
                shell_->dispatchCommand("OPENPRAYERCARDS");
                settle();
                expectRemedy(messages, "a product command", commandRemedy);
            }
            if (row.moments & Library) {
                rt::MessageScript messages;
                shell_->dispatchCommand("OPENPRAYERSEDIT");
                settle();
                expectRemedy(messages, "the prayer library", remedy);
            }
            closeShell();
            refused.free();
        }
        rt::setStartFolder(here_);
    }
}

}  // namespace
}  // namespace qf
