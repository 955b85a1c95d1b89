// The prayer library window: editing, locks, saving and closing.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QtEndian>
#include <csignal>
#include <functional>
#include <map>

#include "common/fontdescriptor.h"
#include "controls/editorprompts.h"
#include "controls/fontchooser.h"
#include "controls/richtextcontrols.h"
#include "data/tables.h"
#include "dialogs/contextmenus.h"
#include "harness/fakedesktop.h"
#include "harness/modal.h"
#include "prayerfolder.h"
#include "prayers/prayerbook.h"
#include "prayers/prayercommands.h"
#include "prayers/prayerselection.h"
#include "runtime/fs/journal.h"
#include "runtime/gui/messagebox.h"
#include "runtime/richtext/richedit.h"
#include "runtime/richtext/rtfreader.h"
#include "runtime/table/fileio.h"
#include "runtime/table/table.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

namespace {

using namespace qf::prayers;
using qf::rt::MessageAnswer;
using qf::rt::MessageScript;
using qf::shell::STANDARDSHELLWINDOW;

class Library : public qf::test::PrayerFolder {
protected:
    void SetUp() override {
        PrayerFolder::SetUp();
        addPrayers({"Psalm 23", "Amazing Grace", "Requiem"});
        registerCommands();
    }
    void TearDown() override {
        window_.clear();
        shell_.reset();
        PrayerFolder::TearDown();
    }
    // A shell with the library window opened through its command.
    PRAYERSELECTION* open() {
        if (!shell_) {
            MessageScript quiet;
            shell_ = std::make_unique<STANDARDSHELLWINDOW>();
            shell_->startPrinter();
            shell_->resize(1000, 800);
            shell_->show();
        }
        shell_->dispatchCommand("OPENPRAYERSEDIT");
        window_ = qobject_cast<PRAYERSELECTION*>(
            shell_->ACHILDWINDOWS.isEmpty() ? nullptr : shell_->ACHILDWINDOWS.last().data());
        if (window_) window_->ACTIVATE();
        return window_;
    }
    void choose(const QString& name) {
        const auto found = window_->list()->findItems(name, Qt::MatchStartsWith);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        window_->list()->setCurrentItem(found.first());
    }
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < window_->list()->count(); ++i)
            out << window_->list()->item(i)->text().trimmed();
        return out;
    }
    void rename(const QString& name) {
        window_->nameField()->selectAll();
        QTest::keyClicks(window_->nameField(), name);
    }
    // Closes the window and lets its deferred deletion happen.
    static void closeWindow(QWidget* w) {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool prayerMenuEnabled() {
        return shell_->MENU()->item(28628) && shell_->MENU()->item(28628)->isEnabled();
    }
    // The bold flag of the first occurrence of `word` in stored RTF.
    static bool boldIn(const QString& rtf, const QString& word) {
        qf::rt::RichEdit edit;
        edit.setValue(rtf);
        const int at = edit.plainText().indexOf(word);
        EXPECT_GE(at, 0) << word.toStdString();
        edit.setSelection(at + 1, int(word.size()));
        return edit.selectionCharFormat().bold;
    }

    std::unique_ptr<STANDARDSHELLWINDOW> shell_;
    QPointer<PRAYERSELECTION> window_;
};

TEST_F(Library, CreateBoldSaveAndReopen) {
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    EXPECT_FALSE(prayerMenuEnabled());
    EXPECT_EQ(w->nameField()->text(), "Amazing Grace");

    // Start from an empty table so that Psalm 23 is really new.
    w->book()->table()->seek(QString("Psalm 23").leftJustified(30));
    w->book()->table()->rlock();
    w->book()->table()->deleteRecord();
    w->book()->table()->commit();

    w->button(2)->click();  // New
    EXPECT_TRUE(w->book()->LNEWPRAYER);
    QTest::keyClicks(w->nameField(), "Psalm 23");
    w->richText()->setValue("The Lord is my shepherd");
    w->richText()->setSelection(5, 4);  // "Lord"
    w->FONTBOLD();
    EXPECT_TRUE(shell_->LBOLD);
    w->button(1)->click();  // Save
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_FALSE(w->book()->LCHANGED);

    // Stored and committed while the window is still open.
    const QString stored = storedText("Psalm 23");
    EXPECT_TRUE(boldIn(stored, "Lord"));
    EXPECT_FALSE(boldIn(stored, "shepherd"));
    {
        qf::data::CPPRAYERS p(true, true);
        ASSERT_TRUE(p.seek(QString("Psalm 23").leftJustified(30)));
        EXPECT_EQ(p.PRTYP().toString(), "P");
        EXPECT_EQ(p.P_FONT().toString(), qf::prayerFontDescriptor());
    }
    closeWindow(w);
    EXPECT_TRUE(window_.isNull());
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_TRUE(prayerMenuEnabled());

    w = open();
    ASSERT_TRUE(w);
    choose("Psalm 23");
    EXPECT_EQ(w->nameField()->text(), "Psalm 23");
    EXPECT_EQ(w->richText()->plainText(), "The Lord is my shepherd");
    EXPECT_TRUE(boldIn(w->richText()->value(), "Lord"));
    EXPECT_TRUE(w->book()->ownsLock());
}

// A restore stopped in the library's folder with the backup's prayers in
// place, which cannot be put back while renames fail: the library says why
// once and opens no window. Once renames work the window opens on the
// clerk's prayers, the folder put right, and a new prayer saves.
TEST_F(Library, RefusedFolderOpensNoWindowUntilItIsPutRight) {
    const QString kept = path("kept-20260301-101500") + "/";
    ASSERT_TRUE(QDir().mkpath(kept));
    for (const char* f : {"prayers.dbf", "prayers.dbt", "prname.ntx"})
        ASSERT_TRUE(QFile::copy(path(f), kept + f));
    const QStringList clerks = names();
    addPrayers({"From the backup"});
    // The clerk's index went aside with the pair; the backup's is not built yet.
    ASSERT_TRUE(QFile::remove(path("prname.ntx")));
    QDir().mkpath(path(".qfstage-stopped"));
    const auto hash = [](const QString& file) { return QString(qf::rt::contentHash(file)); };
    const QJsonObject table{{"name", "prayers.dbf"},
                            {"file", "prayers.dbf"},
                            {"memo", "prayers.dbt"},
                            {"keptTable", "kept-20260301-101500/prayers.dbf"},
                            {"keptMemo", "kept-20260301-101500/prayers.dbt"},
                            {"onlyCopy", true},
                            {"state", "placed"},
                            {"backup", hash(path("prayers.dbf"))},
                            {"backupMemo", hash(path("prayers.dbt"))},
                            {"old", hash(kept + "prayers.dbf")},
                            {"oldMemo", hash(kept + "prayers.dbt")}};
    const QJsonObject note{{"from", "/media/backup/"},
                           {"failed", false},
                           {"stages", QJsonArray{".qfstage-stopped"}},
                           {"kept", "kept-20260301-101500/"},
                           {"earlierKept", QJsonArray{}},
                           {"run", ".qfstage-stopped"},
                           {"whole", false},
                           {"tables", QJsonArray{table}}};
    ASSERT_TRUE(qf::rt::writeRecord(path(".qfrestore"), QJsonDocument(note).toJson()));
    {
        qf::rt::fileio::setRenameFault([](const QString&, const QString&) { return true; });
        const auto noFault = qScopeGuard([] { qf::rt::fileio::setRenameFault({}); });
        {
            MessageScript startup;  // told at the start too
            shell_ = std::make_unique<STANDARDSHELLWINDOW>();
            shell_->startPrinter();
            shell_->show();
        }
        MessageScript script;
        EXPECT_EQ(open(), nullptr);
        EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.contains("is opened until they are:\n"))
            << script.shown()[0].text.toStdString();
    }
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(names(), clerks);
    EXPECT_EQ(w->list()->count(), clerks.size());
    QTest::mouseClick(w->button(2), Qt::LeftButton);  // New
    QTest::keyClicks(w->nameField(), "Saved after");
    QTest::mouseClick(w->richText()->viewport(), Qt::LeftButton);
    QTest::keyClicks(w->richText()->viewport(), "Words");
    QTest::mouseClick(w->button(1), Qt::LeftButton);  // Save
    EXPECT_FALSE(w->book()->LCHANGED);
    EXPECT_TRUE(names().contains("Saved after"));
    QTest::qWait(0);  // the account of the stopped restore, told once the open is done
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith(
        "Restore from /media/backup/ did not finish; your tables are as they were before it."))
        << script.shown()[0].text.toStdString();
}

TEST_F(Library, FontCommandSetsStrikeOutAndKeepsTheRestOfTheSelection) {
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    w->richText()->setValue("Rest in peace");
    w->richText()->setSelection(1, 4);  // "Rest"
    w->FONTBOLD();
    w->book()->LCHANGED = false;

    // Cancel changes nothing; OK with the strike-out box ticked strikes the
    // selection through and leaves its face, size and boldness.
    qf::test::onNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    w->book()->RTFCHANGEFONT(w);
    EXPECT_FALSE(w->richText()->selectionCharFormat().strikeOut);
    const qf::rt::CharFormat before = w->richText()->selectionCharFormat();

    bool presetStruck = true;
    qf::test::onNextModal([&](QWidget* dialog) {
        auto* fonts = dialog->findChild<qf::FontChooser*>();
        ASSERT_NE(fonts, nullptr);
        presetStruck = fonts->currentFont().strikeOut();
        QCheckBox* strike = nullptr;
        for (QCheckBox* box : fonts->findChildren<QCheckBox*>())
            if (box->text().remove('&').compare("Strikeout", Qt::CaseInsensitive) == 0)
                strike = box;
        ASSERT_NE(strike, nullptr);
        strike->click();
        static_cast<QDialog*>(dialog)->accept();
    });
    w->book()->RTFCHANGEFONT(w);
    EXPECT_FALSE(presetStruck);
    const qf::rt::CharFormat after = w->richText()->selectionCharFormat();
    EXPECT_TRUE(after.strikeOut);
    EXPECT_TRUE(after.bold);
    EXPECT_EQ(after.heightTwips, before.heightTwips);
    EXPECT_EQ(after.face, before.face);

    // The next dialog starts from the struck-out format, and the stored text
    // keeps it.
    qf::test::onNextModal([&](QWidget* dialog) {
        presetStruck = dialog->findChild<qf::FontChooser*>()->currentFont().strikeOut();
        static_cast<QDialog*>(dialog)->reject();
    });
    w->book()->RTFCHANGEFONT(w);
    EXPECT_TRUE(presetStruck);
    qf::rt::RichEdit reread;
    reread.setValue(w->richText()->value());
    reread.setSelection(2, 2);
    EXPECT_TRUE(reread.selectionCharFormat().strikeOut);
    reread.setSelection(6, 2);  // "in"
    EXPECT_FALSE(reread.selectionCharFormat().strikeOut);
}

TEST_F(Library, PrintPrayersCommandRunsTheDialog) {
    MessageScript script;
    shell_ = std::make_unique<STANDARDSHELLWINDOW>();
    shell_->startPrinter();
    QString title;
    qf::test::onNextModal([&](QWidget* w) {
        title = w->windowTitle();
        w->close();
    });
    shell_->dispatchCommand("OPENPRINTPRAYERS");
    EXPECT_EQ(title, "Print Prayers");
}

// The shell's font and help commands reach the active library window.
TEST_F(Library, ShellCommandsReachTheWindow) {
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(shell_->OACTIVE, w);
    choose("Requiem");
    EXPECT_FALSE(w->book()->LCHANGED);
    w->richText()->setSelection(1, 4);  // "Text"
    shell_->SFACE = "Courier New";
    shell_->NPTS = 14;
    shell_->CHECKFONT(1);
    const qf::rt::CharFormat f = w->richText()->selectionCharFormat();
    EXPECT_EQ(f.face, "Courier New");
    EXPECT_EQ(f.points(), 14);
    // A change of format is a change: closing would ask.
    EXPECT_TRUE(w->book()->LCHANGED);

    QString title;
    qf::test::onNextModal([&](QWidget* help) {
        title = help->windowTitle();
        help->close();
    });
    shell_->OPENQUICKHELP();
    EXPECT_EQ(title, "Quick help for Prayers");
}

// Another table object holds the lock: Cancel shows the prayer read-only,
// and nothing can be written to it from here.
TEST_F(Library, AnIndexLeftBehindByAPackIsRebuiltAndADamagedOneIsReported) {
    // Packed with the index closed, as a maintenance step that stopped before
    // its reindex leaves it: the index still names the old record numbers.
    {
        qf::rt::Table t;
        ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false}));
        ASSERT_TRUE(t.goTo(1));
        ASSERT_TRUE(t.deleteRecord());  // Psalm 23
        ASSERT_TRUE(t.pack());
    }
    {
        MessageScript script;
        PRAYERSELECTION* w = open();
        ASSERT_TRUE(w);
        EXPECT_TRUE(script.shown().isEmpty());
        choose("Requiem");
        EXPECT_EQ(w->nameField()->text(), "Requiem");
        EXPECT_EQ(w->richText()->plainText(), "Text of Requiem");
        closeWindow(w);
    }

    // A page whose keys are out of order cannot be trusted: the library says
    // so, and does not open.
    QFile ntx(path("prname.ntx"));
    ASSERT_TRUE(ntx.open(QIODevice::ReadWrite));
    QByteArray page = ntx.readAll().mid(1024, 1024);
    page[qFromLittleEndian<quint16>(page.constData() + 2) + 8] = 'Z';
    ASSERT_TRUE(ntx.seek(1024));
    ASSERT_EQ(ntx.write(page), 1024);
    ntx.close();
    MessageScript script;
    EXPECT_FALSE(open());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Prayers");
    EXPECT_TRUE(script.shown()[0].text.startsWith("The prayer library cannot be opened."));
    EXPECT_TRUE(script.shown()[0].text.contains("prname.ntx"))
        << script.shown()[0].text.toStdString();
}

TEST_F(Library, LockHeldElsewhereGivesTheReadOnlyView) {
    qf::rt::Table other;
    ASSERT_TRUE(holdElsewhere(other, "Amazing Grace"));

    MessageScript script;
    script.answer(MessageAnswer::Cancel);
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Network lock unattainable");
    EXPECT_EQ(script.shown()[0].buttons, qf::rt::MessageButtons::RetryCancel);
    EXPECT_EQ(w->richText()->plainText(), "Text of Amazing Grace");
    EXPECT_TRUE(w->richText()->isReadOnly());
    for (int b : {1, 3, 5}) EXPECT_FALSE(w->button(b)->isEnabled()) << b;
    for (int b : {2, 4, 6}) EXPECT_TRUE(w->button(b)->isEnabled()) << b;

    // The name stays editable and the shell's Save reaches the window: the
    // save is refused, and the stored prayer keeps its name.
    rename("Grace Renamed");
    EXPECT_FALSE(w->SAVE());
    EXPECT_EQ(script.shown().last().caption, "Network lock unattainable");
    EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));

    // Cancel changes answered No shows the stored prayer again, still read-only.
    script.answer(MessageAnswer::No);
    w->button(4)->click();
    EXPECT_EQ(w->nameField()->text().trimmed(), "Amazing Grace");
    EXPECT_TRUE(w->richText()->isReadOnly());

    // Once the other holder lets go, Cancel changes takes the lock.
    other.unlock();
    w->button(4)->click();
    EXPECT_FALSE(w->richText()->isReadOnly());
    EXPECT_TRUE(w->button(1)->isEnabled());
    EXPECT_TRUE(w->book()->ownsLock());
}

// A stored prayer given a name no other prayer has is renamed in place.
TEST_F(Library, NewUnusedNameRenamesTheShownPrayer) {
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    choose("Requiem");
    rename("  Requiem Aeternam ");
    w->richText()->setValue("Rest eternal grant them");
    w->button(1)->click();
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem Aeternam"}));
    EXPECT_TRUE(storedText("Requiem Aeternam").contains("Rest eternal"));
    EXPECT_EQ(w->list()->currentItem()->text().trimmed(), "Requiem Aeternam");
    EXPECT_TRUE(w->book()->ownsLock());
}

// Saving over another prayer's name asks; Yes replaces that prayer and
// leaves the shown one as it was stored.
TEST_F(Library, SavingUnderAnotherPrayersNameAsksBeforeOverwriting) {
    const struct {
        MessageAnswer answer;
        QStringList names;
        bool overwritten;
    } cases[] = {
        {MessageAnswer::No, {"Amazing Grace", "Psalm 23", "Requiem"}, false},
        {MessageAnswer::Yes, {"Amazing Grace", "Psalm 23", "Requiem"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer == MessageAnswer::Yes ? "Yes" : "No");
        MessageScript script;
        script.answer(c.answer);
        PRAYERSELECTION* w = open();
        ASSERT_TRUE(w);
        choose("Psalm 23");
        rename("Requiem");
        w->richText()->setValue("A new requiem");
        EXPECT_EQ(w->SAVE(), c.overwritten);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Prayer already exists");
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(storedText("Requiem").contains("A new requiem"), c.overwritten);
        EXPECT_EQ(storedText("Psalm 23"), rtfOf("Text of Psalm 23"));
        EXPECT_EQ(w->book()->LCHANGED, !c.overwritten);
        w->book()->LCHANGED = false;
        closeWindow(w);
    }
}

// Another workstation deletes or renames a listed prayer (and adds one)
// while the library is open: choosing it says once that it is gone, the
// list shows the library as it is now, and the prayer shown before stays
// shown as it was, held for editing (what is typed then is saved into it)
// or read-only where another workstation holds it (its Save says why not).
TEST_F(Library, APrayerGoneElsewhereIsToldWhereItIsChosen) {
    const auto deleteRequiem = [](qf::rt::Table& t) {
        stand(t, "Requiem");
        ASSERT_TRUE(t.deleteRecord() && t.commit());
    };
    const struct {
        const char* what;
        const char* chosen;
        std::function<void(qf::rt::Table&)> change;
        bool shownHeldElsewhere;
    } rows[] = {
        {"deleted", "Requiem", deleteRequiem, false},
        {"renamed", "Psalm 23",
         [](qf::rt::Table& t) {
             stand(t, "Psalm 23");
             ASSERT_TRUE(t.fieldPut("PRNAME", "Psalm 23 (King James)") && t.commit());
         },
         false},
        {"deleted, the prayer shown held elsewhere", "Requiem", deleteRequiem, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        startOver({"Psalm 23", "Amazing Grace", "Requiem"});
        qf::rt::Table holder;
        if (row.shownHeldElsewhere) {
            ASSERT_TRUE(holdElsewhere(holder, "Amazing Grace"));
        }
        PRAYERSELECTION* w = nullptr;
        {
            MessageScript script;
            script.answer(MessageAnswer::Cancel);  // view it read-only
            w = open();
            ASSERT_TRUE(w);
            EXPECT_EQ(script.shown().size(), row.shownHeldElsewhere ? 1 : 0);
        }
        elsewhere([&](qf::rt::Table& t) {
            row.change(t);
            addTo(t, "Ave Maria");
        });
        {
            MessageScript script;
            click(w->list(), row.chosen);
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(script.shown()[0].caption, "Prayer not found");
            EXPECT_EQ(script.shown()[0].text.toStdString(),
                      "The prayer \"" + std::string(row.chosen) +
                          "\" is no longer in the prayer library: it was renamed or deleted at "
                          "another workstation. The list shows the prayer library as it is now.");
        }
        EXPECT_EQ(listed(), names());
        EXPECT_TRUE(listed().contains("Ave Maria"));
        EXPECT_EQ(w->nameField()->text(), "Amazing Grace");
        // Highlighted, not the prayer the list read again put where the click was.
        EXPECT_EQ(w->list()->currentItem()->text().trimmed(), "Amazing Grace");
        EXPECT_EQ(highlighted(w->list()), QStringList({"Amazing Grace"}));
        EXPECT_EQ(w->book()->ownsLock(), !row.shownHeldElsewhere);
        EXPECT_EQ(w->button(1)->isEnabled(), !row.shownHeldElsewhere);

        MessageScript script;
        if (row.shownHeldElsewhere) {
            rename("Amazing Grace, again");
            EXPECT_FALSE(w->SAVE());
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(script.shown()[0].text,
                      "This prayer is shown read-only and can not be saved at this time.");
            w->book()->LCHANGED = false;
        } else {
            w->button(5)->click();  // Edit
            QTest::keyClicks(w->richText(), "Still kept ");
            w->button(1)->click();  // Save
            EXPECT_TRUE(script.shown().isEmpty()) << script.shown()[0].text.toStdString();
            EXPECT_TRUE(storedText("Amazing Grace").contains("Still kept"));
        }
        closeWindow(w);
    }
}

// The list is read again as the library is used, so that prayers another
// workstation added or deleted show: another prayer chosen, the prayer
// shown clicked again, the window active again after another.
TEST_F(Library, PrayersAddedOrDeletedElsewhereShowAsTheListIsUsed) {
    enum class Use { Other, Same, Activated };
    const struct {
        const char* what;
        Use use;
        const char* shown;
    } rows[] = {
        {"another prayer chosen", Use::Other, "Psalm 23"},
        {"the prayer shown clicked again", Use::Same, "Amazing Grace"},
        {"the window active again", Use::Activated, "Amazing Grace"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        startOver({"Psalm 23", "Amazing Grace", "Requiem"});
        MessageScript script;
        PRAYERSELECTION* w = open();
        ASSERT_TRUE(w);
        ASSERT_EQ(w->nameField()->text(), "Amazing Grace");
        elsewhere([](qf::rt::Table& t) {
            stand(t, "Requiem");
            ASSERT_TRUE(t.deleteRecord() && t.commit());
            addTo(t, "Ave Maria");
        });
        EXPECT_EQ(listed(), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));
        switch (row.use) {
            case Use::Other:
                click(w->list(), "Psalm 23");
                break;
            case Use::Same:
                click(w->list(), "Amazing Grace");
                break;
            case Use::Activated: {
                QWidget other;
                other.show();
                other.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
                shell_->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
                shell_->CANVASAREA()->setActiveSubWindow(nullptr);
                shell_->CANVASAREA()->setActiveSubWindow(w);
                break;
            }
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(listed(), QStringList({"Amazing Grace", "Ave Maria", "Psalm 23"}));
        EXPECT_EQ(w->nameField()->text(), row.shown);
        EXPECT_EQ(highlighted(w->list()), QStringList({row.shown}));
        EXPECT_TRUE(w->book()->ownsLock());
        EXPECT_TRUE(script.shown().isEmpty()) << script.shown()[0].text.toStdString();
        closeWindow(w);
    }
}

// A prayer held at another workstation, which that workstation deletes or
// renames while the clerk waits on its lock: the Retry that gets the lock
// reads it again as a click does, says it is gone and shows the prayer
// shown before; one only changed there is shown as it is now.
TEST_F(Library, RetryOnALockReadsThePrayerAgain) {
    const struct {
        const char* what;
        std::function<void(qf::rt::Table&)> change;
        bool gone;
    } rows[] = {
        {"deleted", [](qf::rt::Table& t) { ASSERT_TRUE(t.deleteRecord() && t.commit()); }, true},
        {"renamed",
         [](qf::rt::Table& t) {
             ASSERT_TRUE(t.fieldPut("PRNAME", "Requiem (Latin)") && t.commit());
         },
         true},
        {"changed",
         [](qf::rt::Table& t) {
             ASSERT_TRUE(t.fieldPut("PRTEXT", rtfOf("Rest eternal")) && t.commit());
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        startOver({"Psalm 23", "Amazing Grace", "Requiem"});
        qf::rt::Table other;
        ASSERT_TRUE(holdElsewhere(other, "Requiem"));
        PRAYERSELECTION* w = open();
        ASSERT_TRUE(w);
        MessageScript script;
        script.answer(MessageAnswer::Retry, [&] {
            row.change(other);
            other.unlock();
        });
        click(w->list(), "Requiem");
        ASSERT_EQ(script.shown().size(), row.gone ? 2 : 1);
        EXPECT_EQ(script.shown()[0].caption, "Network lock unattainable");
        if (row.gone) {
            EXPECT_EQ(script.shown()[1].caption, "Prayer not found");
            EXPECT_EQ(script.shown()[1].text.toStdString(),
                      "The prayer \"Requiem\" is no longer in the prayer library: it was renamed "
                      "or deleted at another workstation. The list shows the prayer library as it "
                      "is now.");
            EXPECT_EQ(w->nameField()->text(), "Amazing Grace");
            EXPECT_EQ(w->richText()->plainText(), "Text of Amazing Grace");
            EXPECT_EQ(highlighted(w->list()), QStringList({"Amazing Grace"}));
            EXPECT_EQ(listed(), names());
        } else {
            EXPECT_EQ(w->nameField()->text(), "Requiem");
            EXPECT_EQ(w->richText()->plainText(), "Rest eternal");
        }
        EXPECT_TRUE(w->book()->ownsLock());
        EXPECT_FALSE(w->richText()->isReadOnly());
        // Nothing of this window's holds a record it does not show.
        qf::rt::Table again;
        ASSERT_TRUE(again.open(path("prayers.dbf"), {true, false}));
        for (quint32 r = 1; r <= again.recCount(); ++r) {
            if (!again.goTo(r) || again.eof()) continue;
            const QString name = again.fieldGet("PRNAME").toString().trimmed();
            EXPECT_EQ(again.rlock(r), name != w->nameField()->text().trimmed())
                << name.toStdString();
            again.unlock(r);
        }
        closeWindow(w);
    }
}

// A choice found gone while a new prayer is being started leaves no prayer
// shown; what the clerk types then is a new prayer, which "Cancel changes"
// answered Yes to "Save those changes?" stores, as Save does.
TEST_F(Library, WhatIsTypedWithNoPrayerShownIsStoredAsANewOne) {
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    w->button(2)->click();  // New
    elsewhere([](qf::rt::Table& t) {
        stand(t, "Requiem");
        ASSERT_TRUE(t.deleteRecord() && t.commit());
    });
    MessageScript script;
    click(w->list(), "Requiem");
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Prayer not found");
    EXPECT_TRUE(w->nameField()->text().isEmpty());
    EXPECT_EQ(w->list()->currentItem(), nullptr);
    EXPECT_EQ(highlighted(w->list()), QStringList());
    EXPECT_FALSE(w->book()->current());
    QTest::keyClicks(w->nameField(), "Lost words");
    w->richText()->setValue(rtfOf("Words kept"));
    script.answer(MessageAnswer::Yes);
    w->button(4)->click();  // Cancel changes
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[1].text, "Save those changes?");
    EXPECT_EQ(names(), QStringList({"Amazing Grace", "Lost words", "Psalm 23"}));
    EXPECT_TRUE(storedText("Lost words").contains("Words kept"));
    EXPECT_EQ(w->list()->currentItem()->text().trimmed(), "Lost words");
    EXPECT_FALSE(w->book()->LCHANGED);
}

// A new prayer given the name of one another workstation added after the
// list was read: the question says so, and Return (No) replaces nothing;
// the list then shows it, and the next Save asks as for any listed prayer.
TEST_F(Library, OverwritingAPrayerAddedElsewhereSaysSo) {
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    elsewhere([](qf::rt::Table& t) { addTo(t, "Ave Maria"); });
    ASSERT_FALSE(listed().contains("Ave Maria"));
    w->button(2)->click();  // New
    QTest::keyClicks(w->nameField(), "Ave Maria");
    w->richText()->setValue(rtfOf("Mine"));
    MessageScript script;
    EXPECT_FALSE(w->SAVE());  // the box closed with Return: its default
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Prayer already exists");
    EXPECT_EQ(script.shown()[0].text,
              "The prayer \"Ave Maria\" was added at another workstation after the list was "
              "read.\nOverwrite existing prayer?");
    EXPECT_EQ(script.shown()[0].defaultButton, MessageAnswer::No);
    EXPECT_EQ(storedText("Ave Maria"), rtfOf("Text of Ave Maria"));
    EXPECT_TRUE(listed().contains("Ave Maria"));
    EXPECT_EQ(w->list()->currentItem(), nullptr);  // still a new prayer
    EXPECT_TRUE(w->book()->LNEWPRAYER);

    script.answer(MessageAnswer::Yes);
    EXPECT_TRUE(w->SAVE());
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[1].text, "Overwrite existing prayer?");
    EXPECT_EQ(script.shown()[1].defaultButton, std::nullopt);
    EXPECT_TRUE(storedText("Ave Maria").contains("Mine"));
}

// A new prayer saved under a stored name replaces that prayer after Yes and
// is that stored prayer from then on: the next Save writes it in place.
TEST_F(Library, NewPrayerOverwritingAStoredOneBecomesThatPrayer) {
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    w->button(2)->click();
    QTest::keyClicks(w->nameField(), "Requiem");
    w->richText()->setValue("First new requiem");
    script.answer(MessageAnswer::Yes);
    EXPECT_TRUE(w->SAVE());
    EXPECT_FALSE(w->book()->LNEWPRAYER);
    EXPECT_TRUE(w->book()->ownsLock());
    EXPECT_EQ(w->list()->currentItem()->text().trimmed(), "Requiem");
    w->richText()->setValue("Second new requiem");
    EXPECT_TRUE(w->SAVE());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text, "Overwrite existing prayer?");
    EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));
    EXPECT_TRUE(storedText("Requiem").contains("Second new requiem"));
}

// New, then back to a stored prayer without saving anything: that prayer is
// edited in place, saved without the overwrite question, and can be deleted.
TEST_F(Library, StoredPrayerShownAfterNewIsNoLongerNew) {
    const struct {
        const char* step;
        std::function<void(PRAYERSELECTION*)> back;
        const char* shown;
    } cases[] = {
        {"list choice", [this](PRAYERSELECTION*) { choose("Requiem"); }, "Requiem"},
        {"cancel changes", [](PRAYERSELECTION* w) { w->button(4)->click(); }, "Amazing Grace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        MessageScript script;
        PRAYERSELECTION* w = open();
        ASSERT_TRUE(w);
        w->button(2)->click();  // New
        ASSERT_TRUE(w->book()->LNEWPRAYER);
        c.back(w);
        EXPECT_EQ(w->nameField()->text().trimmed(), c.shown);
        EXPECT_FALSE(w->book()->LNEWPRAYER);
        EXPECT_TRUE(w->book()->ownsLock());

        w->richText()->setValue("Edited after New");
        w->button(1)->click();  // Save
        EXPECT_TRUE(script.shown().isEmpty()) << script.shown()[0].caption.toStdString();
        EXPECT_TRUE(storedText(c.shown).contains("Edited after New"));
        EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));

        // Delete asks to confirm, rather than only beeping.
        qf::test::clickInNextModal("OK");
        w->button(3)->click();
        EXPECT_FALSE(names().contains(c.shown));
        closeWindow(w);
        addPrayers({c.shown});
    }
}

// The name field stops at the 30 characters the name column stores; the
// blanks around a name are not stored and do not count, and a letter written
// as a base and a combining accent counts once, as it is stored composed.
TEST_F(Library, NameFieldStopsAtTheColumnsWidth) {
    const QString departed = "Prayer for the Faithful Depart";  // 30 characters
    const QString living = "Prayer for the Faithful Living";
    const QString fete = QStringLiteral(u"Pri\u00e8re de la f\u00eate-Dieu \u00e0 L\u00e9vis");
    ASSERT_EQ(departed.size(), 30);
    ASSERT_EQ(living.size(), 30);
    ASSERT_EQ(fete.size(), 30);
    const QString feteApart = fete.normalized(QString::NormalizationForm_D);
    const struct {
        QString typed;
        QString shown;
        QString stored;
    } cases[] = {
        {departed + "ed", departed, departed},
        {"  " + living + " ", "  " + living + " ", living},
        {"Short name", "Short name", "Short name"},
        {feteApart + "s", feteApart, fete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        MessageScript script;
        PRAYERSELECTION* w = open();
        ASSERT_TRUE(w);
        w->button(2)->click();
        // Letters beyond ASCII as a keyboard sends them, one key each.
        for (const QChar letter : c.typed) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
            QCoreApplication::sendEvent(w->nameField(), &key);
        }
        EXPECT_EQ(w->nameField()->text(), c.shown);
        w->richText()->setValue("Words");
        ASSERT_TRUE(w->SAVE());
        EXPECT_TRUE(names().contains(c.stored)) << names().join(" | ").toStdString();
        closeWindow(w);
    }
}

// While the library window is active, the tool bar offers only what acts on
// its text, and the text's menu has no background items.
TEST_F(Library, ToolBarAndTextMenuOfferOnlyWhatActsOnAPrayer) {
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    qf::shell::MYTOOLBAR* bar = shell_->TOOLBAR();
    ASSERT_TRUE(bar);
    const struct {
        int id;
        bool enabled;
    } items[] = {
        {qf::SelectModeButton, false},  {qf::TextModeButton, false},
        {qf::PreviewModeButton, false}, {qf::BackgroundModeButton, false},
        {qf::SelectPrayerItem, false},  {qf::BoldItem, true},
        {qf::LeftItem, true},           {qf::JustifyItem, true},
        {qf::ColorItem, true},          {qf::SaveItem, true},
        {qf::PrintItem, false},         {qf::HebrewDatesItem, false},
        {qf::QuickHelpItem, true},
    };
    for (const auto& item : items) {
        ASSERT_TRUE(bar->item(item.id)) << item.id;
        EXPECT_EQ(bar->item(item.id)->isEnabled(), item.enabled) << item.id;
    }
    EXPECT_EQ(shell_->statusBar()->currentMessage(), "TEXT MODE - Click '?' for options");

    auto* menu = qobject_cast<qf::ContextMenu*>(w->richText()->CONTEXTMENU());
    ASSERT_TRUE(menu);
    for (int id : {28329, 28330}) {
        ASSERT_TRUE(menu->item(id)) << id;
        EXPECT_FALSE(menu->item(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(menu->item(28325)->isEnabled());  // left align
}

// Two damages an older file copied back leaves: texts pointing past the end
// of prayers.dbt, and a text column that is no memo (its block numbers
// would read as texts). The damaged table is named with Restore, once; no
// block number is shown as a prayer's text; a table that cannot be opened
// opens no window; the files stay as they were.
TEST_F(Library, DamagedTextsAreNamedWithRestoreOnce) {
    const struct {
        const char* what;
        std::function<void()> damage;
        QString opening;  // how the message begins
        QString why;      // the engine's words in it
        bool listed;      // whether the prayers are listed
    } damages[] = {
        {"texts past the memo file", [this] { pointTextsPastTheMemoFile(); },
         "The text of the prayer \"Amazing Grace\" cannot be read.\n", "past its end", true},
        {"no memo column", [this] { unmarkTheTextColumn(); },
         "The prayer library cannot be opened.\nThe table file " + path("prayers.dbf") +
             " is damaged: its column PRTEXT is no memo.",
         "PRTEXT", false},
    };
    const QStringList files = {"prayers.dbf", "prayers.dbt", "prname.ntx"};
    for (const QString& f : files) ASSERT_TRUE(QFile::copy(path(f), path(f + ".intact")));
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        d.damage();
        const QByteArray before = prayerFiles();
        MessageScript script;
        PRAYERSELECTION* w = open();
        ASSERT_EQ(w != nullptr, d.listed);
        if (d.listed) choose("Requiem");  // another unreadable text: not named again
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Prayers");
        const QString text = script.shown()[0].text;
        EXPECT_TRUE(text.startsWith(d.opening)) << text.toStdString();
        EXPECT_TRUE(text.contains(d.why)) << text.toStdString();
        EXPECT_TRUE(
            text.contains("Restore the data files from a backup with Restore on the "
                          "Utilities menu."))
            << text.toStdString();
        if (w) {
            EXPECT_EQ(w->list()->count(), 3);
            EXPECT_FALSE(w->richText()->plainText().contains("9999999"));
            EXPECT_TRUE(w->richText()->plainText().isEmpty());
            closeWindow(w);
        }
        EXPECT_EQ(prayerFiles(), before);
        // The intact files back for the next damage.
        for (const QString& f : files) {
            ASSERT_TRUE(QFile::remove(path(f)));
            ASSERT_TRUE(QFile::copy(path(f + ".intact"), path(f)));
        }
    }
}

// A prayer whose text cannot be read is shown empty, read-only and marked
// so; neither the shell's Save, nor a new prayer of its name, nor a
// changed name writes over it, each refusal naming the damage.
TEST_F(Library, UnreadableTextIsNeverSavedOver) {
    pointTextsPastTheMemoFile();
    const QByteArray before = prayerFiles();
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(w->book()->unreadable());
    EXPECT_TRUE(w->richText()->isReadOnly());
    EXPECT_EQ(w->richText()->placeholderText(), "The text of this prayer cannot be read.");
    for (int button : {1, 3, 5}) EXPECT_FALSE(w->button(button)->isEnabled()) << button;

    const struct {
        const char* what;
        std::function<void()> attempt;
        QString named;  // the prayer whose text the refusal names
    } attempts[] = {
        {"the shell's Save",
         [&] {
             shell_->CANVASAREA()->setActiveSubWindow(w);
             shell_->dispatchCommand("SAVE");
         },
         "Amazing Grace"},
        {"a changed name",
         [&] {
             rename("Amazing Grace 2");
             EXPECT_FALSE(w->SAVE());
         },
         "Amazing Grace"},
        {"a new prayer of a stored name",
         [&] {
             w->button(2)->click();  // New
             EXPECT_FALSE(w->richText()->isReadOnly());
             EXPECT_TRUE(w->richText()->placeholderText().isEmpty());
             QTest::keyClicks(w->nameField(), "Requiem");
             w->richText()->setValue(rtfOf("Rest eternal"));
             EXPECT_FALSE(w->SAVE());
         },
         "Requiem"},
    };
    for (const auto& a : attempts) {
        SCOPED_TRACE(a.what);
        const qsizetype shown = script.shown().size();
        a.attempt();
        ASSERT_EQ(script.shown().size(), shown + 1);
        EXPECT_EQ(script.shown().last().caption, "Prayers");
        EXPECT_TRUE(script.shown().last().text.startsWith("The text of the prayer \"" + a.named +
                                                          "\" cannot be read."))
            << script.shown().last().text.toStdString();
        EXPECT_EQ(prayerFiles(), before);
    }
    script.answer(MessageAnswer::No);  // the unsaved new prayer is dropped
    closeWindow(w);
    EXPECT_EQ(prayerFiles(), before);
}

// An empty library: what is typed there is a new prayer, which Save adds
// (nothing typed is lost unsaid), and the rich text sends the focus back to
// the empty name field.
TEST_F(Library, EmptyLibraryWantsANameFirst) {
    {
        qf::rt::Table t;
        ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false}));
        ASSERT_TRUE(t.zap());
        ASSERT_TRUE(t.close());
        reindex();
    }
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    shell_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    EXPECT_EQ(w->list()->count(), 0);
    EXPECT_TRUE(w->nameField()->text().isEmpty());
    EXPECT_EQ(w->book()->CPFONT, qf::prayerFontDescriptor());
    QTest::keyClicks(w->nameField(), "Psalm 121");
    EXPECT_TRUE(w->SAVE());  // no prayer current: a new one
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(names(), QStringList({"Psalm 121"}));
    EXPECT_EQ(w->list()->count(), 1);

    w->button(2)->click();
    w->richText()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->nameField()->hasFocus());
    QTest::keyClicks(w->nameField(), "Psalm 23");
    w->richText()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->richText()->hasFocus());
    QTest::keyClicks(w->richText(), "The Lord");
    EXPECT_TRUE(w->SAVE());
    EXPECT_EQ(names(), QStringList({"Psalm 121", "Psalm 23"}));
    // Typed in the prayer's default font, 10 point Arial.
    qf::rt::RichEdit stored;
    stored.setValue(storedText("Psalm 23"));
    stored.setSelection(1, 3);
    EXPECT_EQ(stored.plainText(), "The Lord");
    EXPECT_EQ(stored.selectionCharFormat().face, "Arial");
    EXPECT_EQ(stored.selectionCharFormat().points(), 10);
}

// Tab from a new prayer's title goes into its text, where what the clerk
// types is kept, a blank line under a centred line too; Return there starts
// a line and stores nothing.
TEST_F(Library, TabFromANewTitleTypesIntoTheText) {
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    shell_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    w->button(2)->click();  // New
    ASSERT_TRUE(w->nameField()->hasFocus());
    QTest::keyClicks(w->nameField(), "Memorial Program");
    QTest::keyClick(w->nameField(), Qt::Key_Tab);
    ASSERT_TRUE(w->richText()->hasFocus()) << qPrintable(QApplication::focusWidget()->objectName());
    w->TEXTCENTER();
    QTest::keyClicks(w->richText(), "Dates");
    QTest::keyClick(w->richText(), Qt::Key_Return);
    QTest::keyClick(w->richText(), Qt::Key_Return);
    QTest::keyClicks(w->richText(), "Service");
    EXPECT_FALSE(names().contains("Memorial Program")) << "Return stores nothing";
    EXPECT_EQ(w->richText()->plainText(), "Dates\n\nService");
    w->button(1)->click();  // Save
    EXPECT_TRUE(script.shown().isEmpty());
    QTextDocument stored;
    qf::rt::setDocumentText(stored, storedText("Memorial Program"));
    EXPECT_EQ(stored.toPlainText(), "Dates\n\nService");
    for (QTextBlock b = stored.begin(); b.isValid(); b = b.next())
        EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter)
            << b.blockNumber();

    // In the text Tab types a tab; Shift+Tab goes back to the title.
    QTest::keyClick(w->richText(), Qt::Key_Tab);
    EXPECT_EQ(w->richText()->plainText(), "Dates\n\nService\t");
    QTest::keyClick(w->richText(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(w->nameField()->hasFocus());
    w->book()->cancelChanges();

    // The rest of the window follows in its order: the list, then the buttons.
    QStringList order;
    w->list()->setFocus();
    for (int i = 0; i < 7; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, QStringList({"LISTBOX1", "PUSHBUTTON2", "PUSHBUTTON5", "PUSHBUTTON1",
                                  "PUSHBUTTON3", "PUSHBUTTON4", "PUSHBUTTON6"}));
    EXPECT_EQ(QApplication::focusWidget(), w->nameField());
}

// F1 in the prayer library opens the help at its page, wherever the focus
// is in the window; in the shell without it, at the contents.
TEST_F(Library, F1OpensThePrayerLibrarysHelpPage) {
    writeFile("qf_help.chm", "help");
    qf::test::FakeDesktop desktop;
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    shell_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    const QString help = "xchm file:" + path("qf_help.chm") + "#xchm:/";
    QStringList asked;
    for (QWidget* focus : {static_cast<QWidget*>(w->list()), static_cast<QWidget*>(w->nameField()),
                           static_cast<QWidget*>(w->richText())}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
        asked << help + "prayers.html";
    }
    closeWindow(w);
    QTest::keyClick(shell_.get(), Qt::Key_F1);
    asked << help + "contents.html";
    ASSERT_TRUE(desktop.waitForCalls(int(asked.size())));
    QStringList calls = desktop.calls();
    calls.sort();
    asked.sort();
    EXPECT_EQ(calls, asked);
}

// When the save offered before a step fails, the step stops and the
// unsaved prayer stays on screen.
TEST_F(Library, FailedSaveStopsTheStepThatAskedForIt) {
    const struct {
        const char* step;
        std::function<void(PRAYERSELECTION*)> run;
    } cases[] = {
        {"list choice", [](PRAYERSELECTION* w) { w->list()->setCurrentRow(2); }},
        {"cancel changes", [](PRAYERSELECTION* w) { w->button(4)->click(); }},
        {"new", [](PRAYERSELECTION* w) { w->button(2)->click(); }},
        {"return", [](PRAYERSELECTION* w) { w->button(6)->click(); }},
        {"close", [](PRAYERSELECTION* w) { w->close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        MessageScript script;
        PRAYERSELECTION* w = open();
        ASSERT_TRUE(w);
        w->button(2)->click();  // a new prayer without a name
        w->richText()->setValue("Words without a name");
        script.answer(MessageAnswer::Yes);  // save those changes? -> name missing
        c.run(w);
        QCoreApplication::processEvents();
        ASSERT_FALSE(window_.isNull());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->book()->LNEWPRAYER);
        EXPECT_TRUE(w->book()->LCHANGED);
        EXPECT_EQ(w->richText()->plainText(), "Words without a name");
        ASSERT_EQ(script.shown().size(), 2);
        EXPECT_EQ(script.shown()[1].caption, "Prayer name missing.");
        EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));
        // Dropping the changes lets the window go.
        script.answer(MessageAnswer::No);
        closeWindow(w);
        EXPECT_EQ(script.shown().size(), 3);
        EXPECT_TRUE(window_.isNull());
    }
}

// Deleting shows the next prayer, or the one before when the last went.
TEST_F(Library, DeleteShowsTheNeighbour) {
    const struct {
        const char* deleted;
        const char* shown;
    } cases[] = {{"Amazing Grace", "Psalm 23"}, {"Requiem", "Psalm 23"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        MessageScript script;
        PRAYERSELECTION* w = open();
        ASSERT_TRUE(w);
        choose(c.deleted);
        qf::test::clickInNextModal("Cancel");
        w->button(3)->click();
        EXPECT_EQ(names().size(), 3);
        qf::test::clickInNextModal("OK");
        w->button(3)->click();
        EXPECT_FALSE(names().contains(c.deleted));
        EXPECT_EQ(w->nameField()->text().trimmed(), c.shown);
        EXPECT_EQ(w->list()->count(), 2);
        EXPECT_TRUE(w->book()->ownsLock());
        closeWindow(w);
        addPrayers({c.deleted});
    }
}

// Files of this process may not grow past their size now plus `room` bytes,
// as on a disk that is nearly full, until the object goes.
class NearlyFullDisk {
public:
    NearlyFullDisk(const QStringList& files, qint64 room) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        qint64 largest = 0;
        for (const QString& f : files) largest = std::max(largest, QFileInfo(f).size());
        rlimit limit = old_;
        limit.rlim_cur = rlim_t(largest + room);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~NearlyFullDisk() { ::setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

// A save that fails on a full disk stores nothing, leaves no blank prayer,
// and answering No when the window closes afterwards, with space back,
// stores nothing either: the declined words are dropped.
TEST_F(Library, AFailedSaveLeavesNothingAndNoDropsIt) {
    const struct {
        const char* name;
        bool newPrayer;
    } cases[] = {{"a new prayer", true}, {"a stored prayer", false}};
    const QString longText(9000, u'w');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString psalm = storedText("Psalm 23");
        MessageScript script;
        PRAYERSELECTION* w = open();
        ASSERT_TRUE(w);
        if (c.newPrayer) {
            w->button(2)->click();
            QTest::keyClicks(w->nameField(), "Kaddish");
        } else {
            choose("Psalm 23");
        }
        w->richText()->setValue(longText);
        {
            const NearlyFullDisk full(
                {path("prayers.dbf"), path("prayers.dbt"), path("prname.ntx")}, 2048);
            EXPECT_FALSE(w->SAVE());
        }
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Prayer not saved");
        EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));
        EXPECT_EQ(w->book()->LNEWPRAYER, c.newPrayer);
        EXPECT_TRUE(w->book()->LCHANGED);
        EXPECT_EQ(w->richText()->plainText(), longText);

        script.answer(MessageAnswer::No);  // save those changes?
        closeWindow(w);
        EXPECT_TRUE(window_.isNull());
        EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));
        EXPECT_EQ(storedText("Psalm 23"), psalm);
    }
}

// A save stopped between adding its record and writing it (the program
// killed) leaves a blank record: the next opening of the library drops it,
// but never one whose writer is still at work.
TEST_F(Library, ABlankRecordOfAStoppedSaveIsDropped) {
    // Adds a blank record as a save does, then dies, or waits holding it.
    const auto addBlank = [this](bool die, int* release) {
        int ready[2], go[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            qf::data::CPPRAYERS t;
            const bool added = t.isOpen() && t.append();
            (void)!::write(ready[1], added ? "1" : "0", 1);
            if (die) ::kill(::getpid(), SIGKILL);
            char c;
            (void)!::read(go[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, '1');
        if (die) ::waitpid(child, nullptr, 0);
        *release = go[1];
        return child;
    };
    int release = -1;
    addBlank(true, &release);
    EXPECT_EQ(names(), QStringList({"", "Amazing Grace", "Psalm 23", "Requiem"}));
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->list()->count(), 3);
    EXPECT_EQ(names(), QStringList({"Amazing Grace", "Psalm 23", "Requiem"}));
    EXPECT_TRUE(script.shown().isEmpty());
    closeWindow(w);

    const pid_t writer = addBlank(false, &release);
    script.answer(MessageAnswer::Cancel);  // the record being written is held
    w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(names(), QStringList({"", "Amazing Grace", "Psalm 23", "Requiem"}));
    closeWindow(w);
    (void)!::write(release, "x", 1);
    ::waitpid(writer, nullptr, 0);
}

}  // namespace

namespace {

// The title of the menu that Alt with `key` opened in the shell, the focus
// on `focus` (closed again); empty when none opened.
QString menuOpenedBy(QWidget* focus, int key) {
    QTest::keyClick(focus, Qt::Key(key), Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return {};
    const QString title = menu->title();
    QWidget* window = focus->window();
    menu->close();
    // The main window active again, as the window system makes it.
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
    return title;
}

}  // namespace

// While the window is active, Alt with a key the menu bar carries opens that
// menu (Alt+S "Selection", Alt+R "Order Blank Stationery"), never the
// window's Save or Return; Alt with another button's key presses that
// button. A new prayer typed by the keys is not saved by Alt+S.
TEST_F(Library, AltKeysOfTheMenuBarOpenItsMenusAndTheOthersPressTheWindowsButtons) {
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    // The title of the menu the key opened; empty when none did.
    const auto press = [&](int key) -> QString {
        // Active again after a dialog, as the window system makes it.
        shell_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
        if (!QApplication::focusWidget()) w->nameField()->setFocus();
        QWidget* focus = QApplication::focusWidget();
        EXPECT_NE(focus, nullptr);
        return focus ? menuOpenedBy(focus, key) : QString();
    };
    const struct {
        int key;
        int button;        // PUSHBUTTON n
        bool asks;         // opens a dialog, which is cancelled
        const char* menu;  // the menu bar's menu it opens instead
    } cases[] = {
        {Qt::Key_E, 5, false, ""},           {Qt::Key_N, 2, false, ""},
        {Qt::Key_C, 4, false, ""},           {Qt::Key_D, 3, true, ""},
        {Qt::Key_S, 1, false, "&Selection"}, {Qt::Key_R, 6, false, "O&rder Blank Stationery"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        choose("Requiem");
        w->nameField()->setFocus();
        QSignalSpy clicked(w->button(c.button), &QPushButton::clicked);
        if (c.asks) qf::test::onNextModal([](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); });
        EXPECT_EQ(press(c.key), QString::fromLatin1(c.menu));
        EXPECT_EQ(clicked.count(), *c.menu ? 0 : 1);
        ASSERT_FALSE(window_.isNull());
    }
    // New and a text by the keys; Alt+S opens the menu and stores nothing.
    w->nameField()->setFocus();
    EXPECT_EQ(press(Qt::Key_N), "");
    EXPECT_TRUE(w->book()->LNEWPRAYER);
    QTest::keyClicks(w->nameField(), "Kaddish");
    w->richText()->setValue("Yitgadal");
    EXPECT_EQ(press(Qt::Key_S), "&Selection");
    EXPECT_TRUE(w->book()->LNEWPRAYER);
    EXPECT_FALSE(storedText("Kaddish").contains("Yitgadal"));
    EXPECT_FALSE(window_.isNull());
    EXPECT_TRUE(script.shown().isEmpty());
    // The button still saves it.
    w->button(1)->click();
    EXPECT_TRUE(storedText("Kaddish").contains("Yitgadal"));
}

// Once the tool bar's font or size box has been used, the focus stays there;
// the window's buttons still take their keys (Alt+E Edit), and the menu
// bar's keys still open its menus (Alt+S, Alt+R), pressing no button.
TEST_F(Library, AltKeysWithTheFocusInTheToolBarsBoxes) {
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    shell_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    const struct {
        const char* what;
        QPointer<QComboBox> box;
    } boxes[] = {{"font box", shell_->O_FACECB}, {"size box", shell_->O_SIZECB}};
    const struct {
        Qt::Key key;
        int button;
        const char* menu;
    } keys[] = {{Qt::Key_E, 5, ""},
                {Qt::Key_S, 1, "&Selection"},
                {Qt::Key_R, 6, "O&rder Blank Stationery"}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.what);
        ASSERT_FALSE(b.box.isNull());
        for (const auto& k : keys) {
            SCOPED_TRACE(k.button);
            choose("Requiem");
            b.box->setFocus(Qt::MouseFocusReason);
            ASSERT_EQ(QApplication::focusWidget()->window(), shell_.get());
            QSignalSpy clicked(w->button(k.button), &QPushButton::clicked);
            EXPECT_EQ(menuOpenedBy(QApplication::focusWidget(), k.key),
                      QString::fromLatin1(k.menu));
            EXPECT_EQ(clicked.count(), *k.menu ? 0 : 1);
        }
    }
    EXPECT_FALSE(window_.isNull());
    EXPECT_TRUE(script.shown().isEmpty());
}

// Alt with a letter or digit that no button or menu carries types nothing
// into the prayer's text.
TEST_F(Library, AltWithAKeyNothingCarriesTypesNothingInThePrayer) {
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    shell_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    choose("Requiem");
    w->button(5)->click();  // Edit: the caret in the text
    ASSERT_EQ(QApplication::focusWidget(), w->richText());
    const QString before = w->richText()->plainText();
    for (const Qt::Key key : {Qt::Key_X, Qt::Key_Z, Qt::Key_1, Qt::Key_G, Qt::Key_P}) {
        QTest::keyClick(w->richText(), key, Qt::AltModifier);
        QCoreApplication::processEvents();
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    }
    EXPECT_EQ(w->richText()->plainText(), before);
    EXPECT_FALSE(w->book()->LCHANGED);
    // Typed without Alt, the same keys type.
    QTest::keyClicks(w->richText(), "xz1");
    EXPECT_TRUE(w->richText()->plainText().contains("xz1"));
}

// In the title, Alt with a letter or digit that no button carries types
// nothing, however the window's own Alt keys are set up; AltGr types.
TEST_F(Library, AltWithAKeyNothingCarriesTypesNothingInTheTitle) {
    MessageScript script;
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    shell_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    w->button(2)->click();  // New
    w->nameField()->setFocus();
    QTest::keyClicks(w->nameField(), "Walk");
    for (const Qt::Key key : {Qt::Key_X, Qt::Key_Z, Qt::Key_1, Qt::Key_Q}) {
        QTest::keyClick(w->nameField(), key, Qt::AltModifier);
        QCoreApplication::processEvents();
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    }
    QTest::keyClicks(w->nameField(), "Seven");
    QTest::sendKeyEvent(QTest::Click, w->nameField(), Qt::Key_E, QStringLiteral(u"\u20ac"),
                        Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(w->nameField()->text(), QStringLiteral(u"WalkSeven\u20ac"));
}

// A prayer title with a letter the table cannot store is refused, naming the
// letter, whether typed or pasted: the window keeps the title and the text,
// and nothing is stored.
TEST_F(Library, TitleTheTableCannotStoreKeepsWhatWasTyped) {
    PRAYERSELECTION* w = open();
    ASSERT_TRUE(w);
    const qsizetype stored = w->list()->count();
    for (const bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        w->button(2)->click();  // New
        w->nameField()->setFocus();
        QTest::keyClicks(w->nameField(), "Psalm ");
        const QString letter = QStringLiteral(u"\u0159");
        if (pasted) {
            QGuiApplication::clipboard()->setText(letter);
            QTest::keyClick(w->nameField(), Qt::Key_V, Qt::ControlModifier);
        } else {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
            QCoreApplication::sendEvent(w->nameField(), &key);
        }
        w->richText()->setValue("The Lord is my shepherd");
        MessageScript script;
        w->button(1)->click();  // Save
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Prayer not saved");
        EXPECT_TRUE(script.shown()[0].text.startsWith(
            QStringLiteral(u"The prayer title holds \"\u0159\" (U+0159)")))
            << script.shown()[0].text.toStdString();
        EXPECT_EQ(w->nameField()->text(), QStringLiteral(u"Psalm \u0159"));
        EXPECT_EQ(w->nameField()->selectedText(), letter);
        EXPECT_TRUE(w->richText()->plainText().startsWith("The Lord is my shepherd"));
        EXPECT_TRUE(w->book()->LNEWPRAYER);
        EXPECT_EQ(w->list()->count(), stored);
        qf::data::CPPRAYERS p(true, true);
        EXPECT_EQ(p.recCount(), quint32(stored));
        // Dropped again, without a question.
        script.answer(MessageAnswer::No);
        w->button(4)->click();  // Cancel changes
    }
}

// What a put-right of the folder does to the library (it lets go of the
// table; the next use opens it again), with or without a restore that put
// other records in place meanwhile: the window stands on the very prayer it
// shows or on none, and a Save writes only that prayer.
class LibraryLetGo : public Library {
protected:
    // Each record by number: its bytes as stored and its text.
    std::map<quint32, QByteArray> records() {
        std::map<quint32, QByteArray> out;
        qf::rt::Table t;
        EXPECT_TRUE(t.open(path("prayers.dbf"), {true, true}));
        for (quint32 n = 1; n <= t.recCount(); ++n) {
            t.goTo(n);
            out[n] = t.rawRecord() + t.fieldGet("PRTEXT").toString().toUtf8();
        }
        return out;
    }
    void letGo() { ASSERT_EQ(qf::rt::Table::letGoIn(path("")), 1); }
};

TEST_F(LibraryLetGo, ASaveWritesOnlyThePrayerShown) {
    enum class Shown { NewSaved, Picked };
    enum class Meanwhile { Nothing, Restored, ChangedElsewhere };
    enum class Told { Nothing, Asked, Gone, Changed };
    const struct {
        const char* what;
        Shown shown;
        Meanwhile meanwhile;
        Told told;         // at the first Save; a second one then stores it
        const char* kept;  // the prayer whose record takes the text
    } rows[] = {
        {"a new prayer saved, the table as it was", Shown::NewSaved, Meanwhile::Nothing,
         Told::Nothing, "Kaf Prayer"},
        {"a new prayer saved, restored without it", Shown::NewSaved, Meanwhile::Restored,
         Told::Gone, "Kaf Prayer"},
        {"a prayer picked, the table as it was", Shown::Picked, Meanwhile::Nothing, Told::Nothing,
         "Amazing Grace"},
        // Its number holds Requiem now: the one of its name is asked for.
        {"a prayer picked, its number now another's", Shown::Picked, Meanwhile::Restored,
         Told::Asked, "Amazing Grace"},
        // Another workstation took the lock let go of and saved its text.
        {"a prayer picked, changed at another workstation", Shown::Picked,
         Meanwhile::ChangedElsewhere, Told::Changed, "Amazing Grace"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MessageScript script;
        PRAYERSELECTION* w = open();
        ASSERT_TRUE(w);
        if (row.shown == Shown::NewSaved) {
            // Another prayer picked first, as the clerk's walk had it.
            choose("Psalm 23");
            w->button(2)->click();  // New
            QTest::keyClicks(w->nameField(), "Kaf Prayer");
            w->richText()->setValue(rtfOf("Kaf"));
            w->button(1)->click();  // Save
            ASSERT_TRUE(script.shown().isEmpty()) << script.shown()[0].text.toStdString();
        } else {
            choose(row.kept);
        }
        letGo();
        if (row.meanwhile == Meanwhile::Restored && row.shown == Shown::NewSaved) {
            // The prayer saved is not in the set put back.
            dropAndPack(4);
        } else if (row.meanwhile == Meanwhile::Restored) {
            dropAndPack(1);
        } else if (row.meanwhile == Meanwhile::ChangedElsewhere) {
            saveElsewhere(row.kept, "Saved elsewhere.");
        }
        const std::map<quint32, QByteArray> before = records();
        w->richText()->setValue(rtfOf("Kaf Amen."));
        if (row.told == Told::Asked) script.answer(MessageAnswer::Yes);
        w->button(1)->click();  // Save
        ASSERT_EQ(script.shown().size(), row.told == Told::Nothing ? 0 : 1);
        if (row.told == Told::Asked) {
            EXPECT_EQ(script.shown()[0].text, "Overwrite existing prayer?");
        } else if (row.told != Told::Nothing) {
            // Nothing written; the clerk's text is still there to be saved.
            EXPECT_EQ(script.shown()[0].caption, "Prayer not saved");
            EXPECT_TRUE(script.shown()[0].text.startsWith(
                row.told == Told::Gone
                    ? "The prayer \"Kaf Prayer\" is no longer in the prayer library: it was "
                      "renamed or deleted at another workstation, and nothing was saved."
                    : "The prayer \"Amazing Grace\" was changed at another workstation after "
                      "it was shown here: nothing was saved."))
                << script.shown()[0].text.toStdString();
            EXPECT_EQ(records(), before);
            if (row.told == Told::Changed) {
                EXPECT_TRUE(storedText(row.kept).contains("Saved elsewhere."));
            }
            EXPECT_TRUE(w->richText()->plainText().contains("Kaf Amen."));
            QTest::mouseClick(w->button(1), Qt::LeftButton);  // Save again, knowingly
            ASSERT_EQ(script.shown().size(), 1);
        }
        EXPECT_TRUE(storedText(row.kept).contains("Kaf Amen.")) << row.kept;
        // Every prayer of another name is as it was; the one written appears once.
        const std::map<quint32, QByteArray> after = records();
        int written = 0;
        for (const auto& [recno, bytes] : after) {
            if (bytes.contains("Kaf Amen.")) {
                ++written;
                continue;
            }
            ASSERT_TRUE(before.count(recno)) << recno;
            EXPECT_EQ(bytes, before.at(recno)) << recno;
        }
        EXPECT_EQ(written, 1);
        EXPECT_EQ(names().count(row.kept), 1);
        EXPECT_EQ(w->nameField()->text().trimmed(), row.kept);
        closeWindow(w);
        // The next row starts from the three prayers.
        startOver({"Psalm 23", "Amazing Grace", "Requiem"});
    }
}

// A Delete after the table was let go names the prayer shown and deletes
// that one, or says it is gone, or changed at another workstation meanwhile,
// and deletes nothing.
TEST_F(LibraryLetGo, ADeleteNamesThePrayerShownOrSaysItIsGone) {
    enum class Meanwhile { Nothing, Restored, ChangedElsewhere };
    for (const Meanwhile meanwhile :
         {Meanwhile::Nothing, Meanwhile::Restored, Meanwhile::ChangedElsewhere}) {
        SCOPED_TRACE(int(meanwhile));
        MessageScript script;
        PRAYERSELECTION* w = open();
        ASSERT_TRUE(w);
        choose("Psalm 23");
        letGo();
        if (meanwhile == Meanwhile::Restored) {
            // The set put back holds no Psalm 23; another prayer has its number.
            dropAndPack(1);
        } else if (meanwhile == Meanwhile::ChangedElsewhere) {
            saveElsewhere("Psalm 23", "Saved elsewhere.");
        }
        const QByteArray files = prayerFiles();
        QString named;
        if (meanwhile == Meanwhile::Nothing)
            qf::test::onNextModal([&](QWidget* dialog) {
                if (auto* field = dialog->findChild<QLineEdit*>("THESINGLELINEEDIT1"))
                    named = field->text();
                dialog->findChild<QPushButton*>("PUSHBUTTON1")->click();
            });
        w->button(3)->click();  // Delete
        if (meanwhile == Meanwhile::Nothing) {
            EXPECT_EQ(named, "Psalm 23");
            EXPECT_EQ(names(), QStringList({"Amazing Grace", "Requiem"}));
        } else {
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(script.shown()[0].caption, "Prayer not deleted");
            EXPECT_EQ(script.shown()[0].text,
                      meanwhile == Meanwhile::Restored
                          ? "The prayer \"Psalm 23\" is no longer in the prayer library: nothing "
                            "was deleted."
                          : "The prayer \"Psalm 23\" was changed at another workstation after it "
                            "was shown here: nothing was deleted.");
            EXPECT_EQ(prayerFiles(), files);
        }
        if (meanwhile == Meanwhile::ChangedElsewhere) {
            // Shown as stored now, for a Delete that knows what it deletes.
            EXPECT_TRUE(w->richText()->plainText().contains("Saved elsewhere."));
        }
        closeWindow(w);
        startOver({"Psalm 23", "Amazing Grace", "Requiem"});
    }
}
