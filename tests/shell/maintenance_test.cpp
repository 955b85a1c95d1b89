/*
 * Runs backup, restore and reindex of the shell's data files against real tables in the fixture's
 * folder. The fixture creates the tables, stores prayers and one design, and only then builds the
 * shell. SAVEDATAFILES and GETDATAFILES open modal dialogs before they return, so each test queues
 * its dialog handlers first and makes the call afterwards. A MessageScript that is alive during
 * the call supplies answers to message boxes and records what they showed. The outcome is then
 * judged by the return value, the recorded messages and the bytes on disk.
 */
#include "shell/maintenance.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <csignal>

#include "data/tables.h"
#include "harness/modal.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
#include "shell/recentdesigns.h"
#include "shell/recentfixture.h"

using namespace qf::shell;
using qf::rt::MessageAnswer;
using qf::rt::MessageScript;

namespace {

// The six files that make up one backup. SetUp creates the formats, prayers and maildata tables
// itself and leaves the layout pair to the inherited fixture.
const QStringList kSet = {"formats.dbf", "layout.dbf",  "layout.dbt",
                          "prayers.dbf", "prayers.dbt", "maildata.dbf"};

// Gives each test three prayers, one of them flagged deleted, and one saved design, so that a
// restore has content to bring back and a reindex has a record to pack away.
class Maintenance : public qf::test::RecentTest {
protected:
    // The tables have to exist before addPrayer opens prayers.dbf, and the data is in place before
    // makeShell runs. An ASSERT that fails inside addPrayer leaves only that helper, not SetUp.
    void SetUp() override {
        RecentTest::SetUp();
        for (const auto& [name, columns] :
             {std::pair{"formats.dbf", qf::data::FORMATS::columns()},
              std::pair{"prayers.dbf", qf::data::CPPRAYERS::columns()},
              std::pair{"maildata.dbf", qf::data::MAILDATA::columns()}}) {
            QString why;
            ASSERT_TRUE(qf::rt::Table::create(path(name), qf::data::toStructure(columns), &why))
                << why.toStdString();
        }
        // Three records go in and two survive a pack, which is the 2 the reindex test counts. "Ave
        // Maria" is stored last but sorts first, so reading it first proves name order and not
        // record order.
        addPrayer("Psalm 23", false);
        addPrayer("Old verse", true);
        addPrayer("Ave Maria", false);
        saveDesign("PC01", "Smith", "20260105", "10:00:00");
        makeShell();
    }

    // The table object lives only for this call, so the fixture holds no table of its own while
    // the shell copies or reindexes.
    void addPrayer(const QString& name, bool deleted) {
        qf::rt::Table t;
        ASSERT_TRUE(t.open(path("prayers.dbf"), {}));
        ASSERT_TRUE(t.append());
        t.fieldPut("PRNAME", name);
        t.fieldPut("PRTEXT", "{\\rtf1 " + name + "}");
        // This only flags the record; it stays in the file until a reindex packs the table.
        if (deleted) t.deleteRecord();
        ASSERT_TRUE(t.commit());
    }

    // A file that can't be opened gives an empty array, the same as an empty file, so a test that
    // cares whether a file exists has to check that separately.
    QByteArray read(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Answers the confirmation with Yes and the folder chooser with `folder`;
    // `then` answers a further dialog (the newer-files warning).
    static void answerDialogs(const QString& folder, std::function<void(QWidget*)> then = {}) {
        // The handlers nest in the order in which the dialogs appear: the confirmation's handler
        // queues the chooser's, and that one queues `then`. Each must be queued before its
        // predecessor closes, because the next dialog opens as soon as control returns to the
        // shell.
        qf::test::onNextModal([folder, then](QWidget* confirm) {
            qf::test::onNextModal([folder, then](QWidget* w) {
                auto* chooser = qobject_cast<QFileDialog*>(w);
                ASSERT_NE(chooser, nullptr);
                if (then) qf::test::onNextModal(then);
                // The chooser is set to the parent folder and the wanted folder is selected in it.
                // cleanPath first drops a trailing slash: for "/x/backup/" QFileInfo would report
                // "/x/backup" itself as the parent, not "/x".
                chooser->setDirectory(QFileInfo(QDir::cleanPath(folder)).absolutePath());
                chooser->selectFile(QDir::cleanPath(folder));
                // QFileDialog declares accept() as protected. Calling it through the QDialog base
                // is allowed and still reaches the override, as the function is virtual.
                static_cast<QDialog*>(chooser)->accept();
            });
            for (QAbstractButton* b : confirm->findChildren<QAbstractButton*>())
                if (b->text() == "&Yes") b->click();
        });
    }

    // Makes the folder, runs a whole backup into it and returns the path with a trailing slash, so
    // that callers can append a file name directly. It uses EXPECT throughout, because ASSERT
    // can't be used in a function that returns a value.
    QString backupTo(const QString& name) {
        QDir().mkpath(path(name));
        MessageScript script;
        answerDialogs(path(name));
        EXPECT_TRUE(shell_->SAVEDATAFILES());
        EXPECT_EQ(script.shown().size(), 1);
        // A failed EXPECT doesn't stop the function, so the index below needs its own guard
        // against an empty list.
        if (!script.shown().isEmpty()) {
            EXPECT_EQ(script.shown()[0].caption, "Backup is complete");
            EXPECT_EQ(script.shown()[0].text,
                      "Data files have been successfully copied to " + path(name) + "/.");
        }
        return path(name) + "/";
    }
};

}  // namespace

TEST_F(Maintenance, BackupThenRestoreGivesTheFilesBack) {
    const QString backup = backupTo("backup");
    QMap<QString, QByteArray> saved;
    for (const QString& f : kSet) {
        // Keeps the bytes as they were at backup time; the restored files are compared with these
        // further down.
        saved[f] = read(path(f));
        EXPECT_EQ(read(backup + f), saved[f]) << f.toStdString();
    }
    EXPECT_EQ(QDir(backup).entryList(QDir::Files).size(), 6) << "the set and nothing more";

    // Later work, then the restore puts the saved state back and the recent
    // designs follow it.
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    // Makes the prayers table differ from the saved bytes, so that a restore which did nothing
    // would be noticed.
    addPrayer("Another", false);
    QFile::remove(path("maildata.dbf"));  // a file missing here is created
    for (const QString& f : kSet) {
        // The restored copies are older than the current files.
        QFile file(backup + f);
        // ReadWrite opens without truncating, so the content stays as it is. setFileTime needs an
        // open file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addDays(-2),
                         QFileDevice::FileModificationTime);
    }
    // Starts a fresh record of messages: the backup's completion message went to the script inside
    // backupTo, so the one message counted below is the restore's.
    MessageScript script;
    answerDialogs(backup, [](QWidget* newer) {
        EXPECT_EQ(newer->windowTitle(),
                  "Warning ! Files with more recent dates will be overwriten");
        for (QAbstractButton* b : newer->findChildren<QAbstractButton*>())
            if (b->text() == "&Yes, continue") b->click();
    });
    ASSERT_TRUE(shell_->GETDATAFILES());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Restore is complete");
    for (const QString& f : kSet) EXPECT_EQ(read(path(f)), saved[f]) << f.toStdString();
    // The index is not one of the six files, and the backup folder held nothing else, so it can't
    // have been copied from there.
    EXPECT_TRUE(QFile::exists(path("prname.ntx")));
    // FO01 was saved later and would head the list if the layout table had not been put back or
    // the list had not been read again.
    EXPECT_EQ(GALAST5.first().formatCode, "PC01");
    // No name containing .qf may be left in the start folder, so whatever the restore writes under
    // such a name has to be gone when it returns.
    QStringList leftovers = QDir(path("")).entryList({"*.qf*"}, QDir::Files);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
}

TEST_F(Maintenance, StartFolderIsRefusedHoweverItIsWritten) {
    const QString link = QDir::cleanPath(path("")) + "-link";  // the same folder by another name
    ASSERT_TRUE(QFile::link(QDir::cleanPath(path("")), link));
    // The first two spellings become equal once the path text is cleaned. The link keeps a
    // different name and only matches when it is resolved on disk.
    for (const QString& folder : {path(""), path("") + "/", link}) {
        SCOPED_TRACE(folder.toStdString());
        // One script covers both calls of a round: message 0 comes from the backup and message 1
        // from the restore.
        MessageScript script;
        answerDialogs(folder);
        EXPECT_FALSE(shell_->SAVEDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text,
                  "Backup FAILED! Destination folder can not be the same as the source folder. "
                  "Choose another destination.");
        // The backup used up the queued handlers, so they are queued again for the restore.
        answerDialogs(folder);
        EXPECT_FALSE(shell_->GETDATAFILES());
        ASSERT_EQ(script.shown().size(), 2);
        EXPECT_EQ(script.shown()[1].text,
                  "Restore FAILED! Destination folder can not be the same as the source folder. "
                  "Choose another source.");
    }
    // The link lies beside the start folder, not in it, so clearing that folder would not take it
    // away.
    QFile::remove(link);
}

// The preset "backup" folder that is not there yet is offered, can be
// chosen, and is made once the user agrees.
TEST_F(Maintenance, MissingPresetFolderIsOfferedAndMadeOnRequest) {
    ASSERT_FALSE(QFileInfo::exists(path("backup")));
    // The refusal has to come first, since it leaves the folder missing for the second round.
    // After an agreement the question would not come up again.
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree);
        MessageScript script;
        // The first answer goes to the "Create it?" question. Only an agreement leads on to the
        // completion message, which takes the extra Ok.
        script.answer(agree ? MessageAnswer::Yes : MessageAnswer::No);
        if (agree) script.answer(MessageAnswer::Ok);
        // Both flags are set in the nested handlers and read after SAVEDATAFILES returns.
        // Capturing by reference works because the handlers run during that call.
        bool stayedOpen = false;
        bool canChoose = false;
        qf::test::onNextModal([&](QWidget* confirm) {
            qf::test::onNextModal([&](QWidget* w) {
                auto* chooser = qobject_cast<QFileDialog*>(w);
                ASSERT_NE(chooser, nullptr);
                EXPECT_EQ(QDir::cleanPath(chooser->selectedFiles().value(0)),
                          QDir::cleanPath(path("backup")));
                auto* box = chooser->findChild<QDialogButtonBox*>();
                ASSERT_NE(box, nullptr);
                canChoose = box->button(QDialogButtonBox::Open)->isEnabled();
                static_cast<QDialog*>(chooser)->accept();
                // After a No the chooser is still open when accept() returns. It then has to be
                // rejected, or its modal loop would go on and SAVEDATAFILES would not return.
                stayedOpen = chooser->isVisible();
                if (stayedOpen) chooser->reject();
            });
            for (QAbstractButton* b : confirm->findChildren<QAbstractButton*>())
                if (b->text() == "&Yes") b->click();
        });
        EXPECT_EQ(shell_->SAVEDATAFILES(), agree);
        EXPECT_TRUE(canChoose);
        EXPECT_EQ(stayedOpen, !agree);
        ASSERT_GE(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text, "The folder " + QDir::toNativeSeparators(path("backup")) +
                                              " does not exist. Create it?");
        EXPECT_EQ(QFileInfo(path("backup")).isDir(), agree);
        if (agree) {
            ASSERT_EQ(script.shown().size(), 2);
            EXPECT_EQ(script.shown()[1].caption, "Backup is complete");
            for (const QString& f : kSet)
                EXPECT_EQ(read(path("backup/" + f)), read(path(f))) << f.toStdString();
        }
    }

    // A restore takes from a folder that is there: without the preset one it
    // starts in the start folder, naming nothing.
    ASSERT_TRUE(QDir(path("backup")).removeRecursively());
    // No answers are queued, because this restore is expected to ask nothing beyond its
    // confirmation and the chooser.
    MessageScript script;
    QString shown;
    qf::test::onNextModal([&](QWidget* confirm) {
        qf::test::onNextModal([&](QWidget* w) {
            auto* chooser = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(chooser, nullptr);
            shown = QDir::cleanPath(chooser->selectedFiles().value(0));
            chooser->reject();
        });
        for (QAbstractButton* b : confirm->findChildren<QAbstractButton*>())
            if (b->text() == "&Yes") b->click();
    });
    EXPECT_FALSE(shell_->GETDATAFILES());
    EXPECT_EQ(shown, QDir::cleanPath(path("")));
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("backup")));
}

TEST_F(Maintenance, MissingFilesStopBeforeAnythingIsCopied) {
    QDir().mkpath(path("empty"));
    MessageScript script;
    answerDialogs(path("empty"));
    EXPECT_FALSE(shell_->GETDATAFILES());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text, "Data file missing, restore can not continue.");

    // With one of the six source files out of the way the backup has to stop, and the empty target
    // folder below shows that the other five were not copied first.
    QFile::rename(path("layout.dbt"), path("layout.dbt.away"));
    answerDialogs(path("empty"));
    EXPECT_FALSE(shell_->SAVEDATAFILES());
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[1].text,
              "Data file missing, backup is unusable and will be terminated.");
    EXPECT_TRUE(QDir(path("empty")).isEmpty());
}

TEST_F(Maintenance, RestoreRefusedWhileATableIsOpen) {
    const QString backup = backupTo("backup");
    const QByteArray before = read(path("prayers.dbf"));
    addPrayer("Kept", false);
    const QByteArray current = read(path("prayers.dbf"));
    // If the two states were equal, the final comparison could not tell a refused restore from a
    // completed one.
    ASSERT_NE(before, current);
    qf::rt::Table open;  // as the prayer library holds it
    ASSERT_TRUE(open.open(path("prayers.dbf"), {}));
    MessageScript script;
    // Agrees to the warning, so that the refusal is due to the open table and not to a cancelled
    // restore.
    answerDialogs(backup, [](QWidget* newer) {
        for (QAbstractButton* b : newer->findChildren<QAbstractButton*>())
            if (b->text() == "&Yes, continue") b->click();
    });
    EXPECT_FALSE(shell_->GETDATAFILES());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith("Restore FAILED! prayers.dbf is in use"));
    EXPECT_EQ(read(path("prayers.dbf")), current);
}

TEST_F(Maintenance, DeclinedNewerWarningCopiesNothing) {
    const QString backup = backupTo("backup");
    for (const QString& f : kSet) {
        QFile file(backup + f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A whole day is far beyond the one-second resolution of NEWERDATE, so the current files
        // count as newer however quickly the test runs.
        file.setFileTime(QDateTime::currentDateTime().addDays(-1),
                         QFileDevice::FileModificationTime);
    }
    addPrayer("Kept", false);
    const QByteArray current = read(path("prayers.dbf"));
    MessageScript script;
    answerDialogs(backup, [](QWidget* newer) {
        for (QAbstractButton* b : newer->findChildren<QAbstractButton*>())
            if (b->text() == "&No, cancel") b->click();
    });
    EXPECT_FALSE(shell_->GETDATAFILES());
    // Cancelling is the user's own choice, so it gives false without a message.
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(read(path("prayers.dbf")), current);
}

TEST_F(Maintenance, NewerDateComparesDateThenTimeOfDay) {
    const QDateTime base(QDate(2026, 3, 10), QTime(10, 0, 0));
    // The second case is 9 March 15:00 against 10 March 10:00: the time of day is later but the
    // date is earlier, so the date decides and the result is false.
    const struct {
        QDateTime current;
        QDateTime copy;
        bool newer;
    } cases[] = {
        {base.addDays(1), base, true},     {base.addDays(-1).addSecs(3600 * 5), base, false},
        {base.addSecs(1), base, true},     {base, base, false},
        {base.addMSecs(400), base, false},  // the same second
        {base, base.addSecs(1), false},
    };
    const QString a = writeFile("a.dbf", "a");
    const QString b = writeFile("b.dbf", "b");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current.toString().toStdString());
        for (const auto& [file, time] : {std::pair{a, c.current}, std::pair{b, c.copy}}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.setFileTime(time, QFileDevice::FileModificationTime);
        }
        EXPECT_EQ(NEWERDATE(a, b), c.newer);
    }
    // A file missing on either side counts as not newer, even when the other one exists.
    EXPECT_FALSE(NEWERDATE(a, path("missing.dbf")));
    EXPECT_FALSE(NEWERDATE(path("missing.dbf"), b));
}

TEST_F(Maintenance, ReindexWaitsForAnotherProcessToLetGo) {
    // Two pipes keep the processes in step: through `ready` the child reports that it has the
    // table open, and through `release` the parent tells it to let go. Without the first, the
    // reindex could run before the child holds the table.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        qf::rt::Table t;
        // The child sends its result as a character, because an assertion that failed in the child
        // would not count in the parent's test run.
        const char ok = t.open(path("prayers.dbf"), {}) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        t.close();
        // Ends the child at once, without running exit handlers copied by fork and without letting
        // it carry on with the rest of the test.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');

    MessageScript script;
    // Ok passes the warning, Retry makes a second attempt while the child still holds the table,
    // and Cancel gives up. That makes three boxes, the last two alike.
    script.answer(MessageAnswer::Ok).answer(MessageAnswer::Retry).answer(MessageAnswer::Cancel);
    EXPECT_FALSE(shell_->REINDEXFILES());
    ASSERT_EQ(script.shown().size(), 3);
    EXPECT_EQ(script.shown()[0].caption, "WARNING!!.. All other users must close Litany Desk.");
    for (int i : {1, 2}) {
        EXPECT_EQ(script.shown()[i].caption, "Exclusive use of Prayer file required.");
        EXPECT_EQ(script.shown()[i].buttons, qf::rt::MessageButtons::RetryCancel);
    }

    // Released between two tries: the next Retry packs and indexes.
    MessageScript second;
    // One Ok is for the warning and one for the completion message, so a further request for
    // exclusive use would break the count of two. The messages go to this script although the
    // earlier one still exists.
    second.answer(MessageAnswer::Ok).answer(MessageAnswer::Ok);
    (void)!::write(release[1], "x", 1);
    int status = 0;
    // Waits for the child to end, so the table is released before the reindex starts.
    waitpid(child, &status, 0);
    EXPECT_TRUE(shell_->REINDEXFILES());
    ASSERT_EQ(second.shown().size(), 2);
    EXPECT_EQ(second.shown()[1].caption, "File reindex complete.");

    qf::data::CPPRAYERS prayers;
    ASSERT_TRUE(prayers.status().isEmpty()) << prayers.status().toStdString();
    EXPECT_EQ(prayers.recCount(), 2u) << "the deleted prayer is packed away";
    prayers.goTop();
    EXPECT_EQ(prayers.PRNAME().toString().trimmed(), "Ave Maria") << "read in name order";
    close(ready[0]);
    close(ready[1]);
    close(release[0]);
    close(release[1]);
}
