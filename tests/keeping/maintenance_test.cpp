#include "shell/maintenance.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStatusBar>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <optional>

#include "common/settingsvalues.h"
#include "data/tables.h"
#include "harness/failingflush.h"
#include "harness/childrun.h"
#include "harness/filebytes.h"
#include "harness/modal.h"
#include "harness/othermember.h"
#include "harness/plantedlink.h"
#include "harness/sharedinput.h"
#include "keeping/backuprecord.h"
#include "keeping/placement.h"
#include "keeping/restorejournal.h"
#include "keeping/setfiles.h"
#include "keeping/upgraderecord.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/heldfolders.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/printjob.h"
#include "runtime/gui/windowcaption.h"
#include "runtime/hebrew/yahrzeitcalc.h"
#include "runtime/table/fileio.h"
#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"
#include "shell/recentdesigns.h"
#include "shell/recentfixture.h"
#include "shell/settingstable.h"
#include "shell/upgradequestion.h"

using namespace qf::shell;
using qf::rt::MessageAnswer;
using qf::rt::MessageScript;
using qf::rt::ShownMessage;

namespace {

const QStringList kSet = {"formats.dbf", "layout.dbf",  "layout.dbt",
                          "prayers.dbf", "prayers.dbt", "maildata.dbf"};

// While it lives, `hook` is called at the named steps of the runs.
class StepHook {
public:
    explicit StepHook(std::function<void(const QString& step, const QString& path)> hook) {
        qf::rt::setStepHook(std::move(hook));
    }
    ~StepHook() { qf::rt::setStepHook({}); }
    StepHook(const StepHook&) = delete;
    StepHook& operator=(const StepHook&) = delete;
};

// A Restore as the window runs it: its report told, which lets its journal go.
SetReport restoreAndTell(const QString& folder, const std::function<bool()>& continueOverNewer) {
    const SetReport report = restoreSet(folder, continueOverNewer);
    restoreTold(report);
    return report;
}

// Gives the files of the set in `folder` the modification time `when`.
void backdate(const QString& folder, const QDateTime& when) {
    for (const QString& f : kSet) {
        QFile file(folder + f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(when, QFileDevice::FileModificationTime);
    }
}

// Another process that holds the table `file` open in `mode` until it is
// released.
class HeldElsewhere {
public:
    HeldElsewhere() = default;
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;
    ~HeldElsewhere() { release(); }

    // True once the other process has the table open.
    bool hold(const QString& file, qf::rt::Table::Mode mode) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return false;
        child_ = fork();
        if (child_ == 0) {
            qf::rt::Table t;
            const char ok = t.open(file, mode) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(release_[0], &c, 1);
            _exit(0);
        }
        char ok = 0;
        const bool held = child_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
        ::close(ready[1]);
        return held;
    }
    void release() {
        if (child_ <= 0) return;
        (void)!::write(release_[1], "x", 1);
        waitpid(child_, nullptr, 0);
        ::close(release_[0]);
        ::close(release_[1]);
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    int release_[2] = {-1, -1};
};

// Gives the folder `folder` and all in it to the user `uid`.
void giveTo(const QString& folder, uid_t uid) {
    for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        ASSERT_EQ(::chown(QFile::encodeName(it.next()).constData(), uid, uid), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid, uid), 0);
}

// Answers the confirmation with Yes and the folder chooser with `folder`;
// `then` answers a further dialog (the newer-files warning). `whileAsked`
// runs while the confirmation is up.
void answerDialogs(const QString& folder, std::function<void(QWidget*)> then = {},
                   std::function<void()> whileAsked = {}) {
    qf::test::onNextModal([folder, then, whileAsked](QWidget* confirm) {
        if (whileAsked) whileAsked();
        qf::test::onNextModal([folder, then](QWidget* w) {
            auto* chooser = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(chooser, nullptr);
            if (then) qf::test::onNextModal(then);
            chooser->setDirectory(QFileInfo(QDir::cleanPath(folder)).absolutePath());
            chooser->selectFile(QDir::cleanPath(folder));
            static_cast<QDialog*>(chooser)->accept();
        });
        for (QAbstractButton* b : confirm->findChildren<QAbstractButton*>())
            if (b->text() == "&Yes") b->click();
    });
}

// Makes the settings table of the start folder `start` with the network
// folder `net`.
void writeNetPath(const QString& start, const QString& net) {
    QString why;
    ASSERT_TRUE(qf::rt::Table::create(start + "sysset.dbf", qf::shell::settingsStructure(), &why))
        << why.toStdString();
    qf::rt::Table settings;
    ASSERT_TRUE(settings.open(start + "sysset.dbf", {}));
    ASSERT_TRUE(settings.append());
    ASSERT_TRUE(settings.fieldPut("NETPATH", net));
    ASSERT_TRUE(settings.commit());
}

class Maintenance : public qf::test::RecentTest {
protected:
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
        addPrayer("Psalm 23", false);
        addPrayer("Old verse", true);
        addPrayer("Ave Maria", false);
        saveDesign("PC01", "Smith", "20260105", "10:00:00");
        setText("Smith", "OT1", "{\\rtf1 In loving memory}");
        makeShell();
    }

    // Gives the design `lode` the memo text `text` in `column`.
    void setText(const QString& lode, const QString& column, const QString& text) {
        qf::rt::Table t;
        ASSERT_TRUE(t.open(path("layout.dbf"), {}));
        ASSERT_TRUE(t.locate(
            [&](qf::rt::Table& r) { return r.fieldGet("LODE").toString().trimmed() == lode; }));
        ASSERT_TRUE(t.rlock());
        ASSERT_TRUE(t.fieldPut(column, text)) << t.lastError().toStdString();
        ASSERT_TRUE(t.commit());
    }

    // Every entry of `folder` (hidden ones too) with the bytes of its files.
    static QMap<QString, QByteArray> snapshot(const QString& folder) {
        QMap<QString, QByteArray> files;
        const QDir dir(folder);
        for (const QFileInfo& fi :
             dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            files[fi.fileName()] =
                fi.isDir() ? QByteArray("<folder>") : qf::test::readAll(fi.filePath());
        return files;
    }

    void addPrayer(const QString& name, bool deleted) {
        qf::rt::Table t;
        ASSERT_TRUE(t.open(path("prayers.dbf"), {}));
        ASSERT_TRUE(t.append());
        t.fieldPut("PRNAME", name);
        t.fieldPut("PRTEXT", "{\\rtf1 " + name + "}");
        if (deleted) t.deleteRecord();
        ASSERT_TRUE(t.commit());
    }

    QByteArray read(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // What a new start tells, the one message it shows answered No; empty
    // when it shows none.
    QString toldAtStart() {
        MessageScript startup;
        startup.answer(MessageAnswer::No);
        makeShell();
        EXPECT_LE(startup.shown().size(), 1);
        return startup.shown().isEmpty() ? QString() : startup.shown()[0].text;
    }

    // A backup in the folder "bk", dated two days back, then a design saved
    // with a memo text, which the backup does not hold.
    QString backupThenALaterDesign() {
        const QString backup = backupTo("bk");
        backdate(backup, QDateTime::currentDateTime().addDays(-2));
        saveDesign("FO01", "Newer", "20260301", "10:00:00");
        setText("Newer", "OT1", "{\\rtf1 A later design}");
        return backup;
    }

    // A backup, then later work that changes every table of the set.
    QString backupThenEveryTableChanged() {
        const QString backup = backupThenALaterDesign();
        addPrayer("Later", false);
        for (const char* table : {"formats.dbf", "maildata.dbf"}) {
            qf::rt::Table t;
            EXPECT_TRUE(t.open(path(table), {}));
            EXPECT_TRUE(t.append());
            EXPECT_TRUE(t.commit());
        }
        return backup;
    }

    QString backupTo(const QString& name) { return backUpInto(path(name)); }

    // A Backup into the folder `folder` (made where missing), told complete.
    QString backUpInto(const QString& folder) {
        QDir().mkpath(folder);
        MessageScript script;
        answerDialogs(folder);
        EXPECT_TRUE(shell_->SAVEDATAFILES());
        EXPECT_EQ(script.shown().size(), 1);
        if (!script.shown().isEmpty()) {
            EXPECT_EQ(script.shown()[0].caption, "Backup is complete");
            EXPECT_EQ(
                script.shown()[0].text.toStdString(),
                ("Data files have been successfully copied to " + folder + "/.").toStdString());
        }
        return folder + "/";
    }
};

// Whether a user of the group `as` alone may open `file` to read.
bool opensAs(gid_t as, const QString& file) {
    return qf::test::asOtherMember(
               as, [&] { return ::open(QFile::encodeName(file).constData(), O_RDONLY) >= 0; }) == 0;
}

}  // namespace

TEST_F(Maintenance, BackupThenRestoreGivesTheFilesBack) {
    const QString backup = backupTo("backup");
    QMap<QString, QByteArray> saved;
    for (const QString& f : kSet) {
        saved[f] = read(path(f));
        EXPECT_EQ(read(backup + f), saved[f]) << f.toStdString();
    }
    EXPECT_EQ(QDir(backup).entryList(QDir::Files).size(), 6) << "the set and nothing more";

    // Later work, then the restore puts the saved state back and the recent
    // designs follow it.
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    addPrayer("Another", false);
    QFile::remove(path("maildata.dbf"));  // a file missing here is created
    // The restored copies are older than the current files.
    backdate(backup, QDateTime::currentDateTime().addDays(-2));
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
    EXPECT_TRUE(QFile::exists(path("prname.ntx")));
    EXPECT_EQ(GALAST5.first().formatCode, "PC01");
    QStringList leftovers = QDir(path("")).entryList({"*.qf*"}, QDir::Files);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
}

// A workstation whose tables and prayers' index are links to the group's
// files in another folder (of this disk, or of another file system, as a
// share is): a Restore and a reindex (which packs the prayers) write the
// files the links lead to and leave the links as they are, with no work file
// left on either side; a second workstation linked to the same share finds
// every prayer by the index, before and after it adds one.
TEST_F(Maintenance, RestoreAndReindexThroughLinksWriteWhereTheLinksLead) {
    // The names of the prayers of the workstation `folder`, by its index and
    // in the table's own order.
    const auto prayers = [](const QString& folder, bool byIndex) {
        qf::rt::Table t;
        EXPECT_TRUE(t.open(folder + "prayers.dbf", {true, true})) << t.lastError().toStdString();
        if (byIndex) {
            EXPECT_TRUE(t.setIndex(folder + "prname.ntx")) << t.lastError().toStdString();
        }
        QStringList names;
        for (t.goTop(); !t.eof(); t.skip()) names.append(t.fieldGet("PRNAME").toString().trimmed());
        names.sort();
        return names;
    };
    // Adds the prayer `name` at the workstation `folder`, its index open.
    const auto add = [](const QString& folder, const QString& name) {
        qf::rt::Table t;
        ASSERT_TRUE(t.open(folder + "prayers.dbf", {}));
        ASSERT_TRUE(t.setIndex(folder + "prname.ntx")) << t.lastError().toStdString();
        ASSERT_TRUE(t.append());
        t.fieldPut("PRNAME", name);
        ASSERT_TRUE(t.commit());
    };
    {
        qf::rt::Table t;
        ASSERT_TRUE(t.open(path("prayers.dbf"), {}));
        ASSERT_TRUE(t.createIndex(path("prname.ntx"), "PRNAME"));
    }
    const QStringList linked = kSet + QStringList{"prname.ntx"};
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString other = path("other") + "/";
    for (const bool otherDisk : {false, true}) {
        SCOPED_TRACE(otherDisk ? "another file system" : "a folder of this disk");
        QTemporaryDir memory(QStringLiteral("/dev/shm/qf-share-XXXXXX"));
        if (otherDisk && !memory.isValid()) GTEST_SKIP() << "no /dev/shm";
        const QString share = otherDisk ? memory.path() + "/" : path("share") + "/";
        ASSERT_TRUE(QDir().mkpath(share));
        QDir(other).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(other));
        for (const QString& f : linked) {
            const QString at =
                QFileInfo(path(f)).isSymLink() ? QFileInfo(path(f)).symLinkTarget() : path(f);
            ASSERT_TRUE(QFile::copy(at, share + f)) << f.toStdString();
            ASSERT_TRUE(QFile::remove(path(f)));
            ASSERT_TRUE(QFile::link(share + f, path(f)));
            ASSERT_TRUE(QFile::link(share + f, other + f));
        }
        makeShell();
        QDir(path("bk")).removeRecursively();
        const QString backup = backupThenALaterDesign();
        // The other workstation adds a prayer the backup does not hold.
        add(other, "Added at B");
        EXPECT_TRUE(prayers(other, true).contains("Added at B"));
        QMap<QString, QByteArray> saved;
        for (const QString& f : kSet) saved[f] = read(backup + f);
        MessageScript script;
        answerDialogs(backup, [](QWidget* newer) {
            for (QAbstractButton* b : newer->findChildren<QAbstractButton*>())
                if (b->text() == "&Yes, continue") b->click();
        });
        ASSERT_TRUE(shell_->GETDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Restore is complete")
            << script.shown()[0].text.toStdString();
        for (const QString& f : kSet) {
            EXPECT_EQ(QFileInfo(path(f)).symLinkTarget(), QDir::cleanPath(share + f))
                << f.toStdString();
            EXPECT_EQ(read(share + f), saved[f]) << f.toStdString();
        }
        // The index stays a link, built again where it leads: either
        // workstation finds every prayer of the restored table by it, and
        // what one adds the other finds.
        EXPECT_EQ(QFileInfo(path("prname.ntx")).symLinkTarget(),
                  QDir::cleanPath(share + "prname.ntx"));
        for (const QString& at : {here, other})
            EXPECT_EQ(prayers(at, true), prayers(at, false)) << at.toStdString();
        EXPECT_FALSE(prayers(other, true).contains("Added at B"));
        add(other, "Added at B after");
        for (const QString& at : {here, other}) {
            EXPECT_EQ(prayers(at, true), prayers(at, false)) << at.toStdString();
            EXPECT_TRUE(prayers(at, true).contains("Added at B after")) << at.toStdString();
        }

        quint32 kept = 0;
        {
            qf::rt::Table prayers;
            ASSERT_TRUE(prayers.open(share + "prayers.dbf", {true, true}));
            for (prayers.goTop(); !prayers.eof(); prayers.skip()) kept += !prayers.deleted();
        }
        MessageScript reindex;
        reindex.answer(MessageAnswer::Ok).answer(MessageAnswer::Ok);
        EXPECT_TRUE(shell_->REINDEXFILES());
        ASSERT_EQ(reindex.shown().size(), 2);
        EXPECT_EQ(reindex.shown()[1].caption, "File reindex complete.");
        for (const QString& f : linked)
            EXPECT_TRUE(QFileInfo(path(f)).isSymLink()) << f.toStdString();
        {
            qf::rt::Table prayers;
            ASSERT_TRUE(prayers.open(share + "prayers.dbf", {true, true}));
            EXPECT_EQ(prayers.recCount(), kept) << "the deleted prayer is packed away";
        }
        QStringList set = linked;
        set.sort();
        EXPECT_EQ(QDir(share).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                  set);
        const QStringList left = QDir(path("")).entryList(
            {".*.new", ".*.replace", ".qfstage-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

TEST_F(Maintenance, StartFolderIsRefusedHoweverItIsWritten) {
    // The same folder by another name: a link in a folder only root writes in.
    const QString names = QDir::cleanPath(path("")) + "-names";
    ASSERT_TRUE(QDir().mkpath(names));
    const auto removeNames = qScopeGuard([&] { QDir(names).removeRecursively(); });
    const QString link = names + "/start";
    ASSERT_TRUE(QFile::link(QDir::cleanPath(path("")), link));
    for (const QString& folder : {path(""), path("") + "/", link}) {
        SCOPED_TRACE(folder.toStdString());
        MessageScript script;
        answerDialogs(folder);
        EXPECT_FALSE(shell_->SAVEDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text,
                  "Backup FAILED! Destination folder can not be the same as the source folder. "
                  "Choose another destination.");
        answerDialogs(folder);
        EXPECT_FALSE(shell_->GETDATAFILES());
        ASSERT_EQ(script.shown().size(), 2);
        EXPECT_EQ(script.shown()[1].text,
                  "Restore FAILED! Destination folder can not be the same as the source folder. "
                  "Choose another source.");
    }
    QFile::remove(link);
}

// The preset "backup" folder that is not there yet is offered, can be
// chosen, and is made once the user agrees.
TEST_F(Maintenance, MissingPresetFolderIsOfferedAndMadeOnRequest) {
    ASSERT_FALSE(QFileInfo::exists(path("backup")));
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree);
        MessageScript script;
        script.answer(agree ? MessageAnswer::Yes : MessageAnswer::No);
        if (agree) script.answer(MessageAnswer::Ok);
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
    EXPECT_EQ(script.shown()[0].text, "Data file missing, restore can not continue.\nThe file " +
                                          path("empty") + "/formats.dbf is not there.");

    QFile::rename(path("layout.dbt"), path("layout.dbt.away"));
    answerDialogs(path("empty"));
    EXPECT_FALSE(shell_->SAVEDATAFILES());
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[1].text,
              "Data file missing, backup is unusable and will be terminated.\nThe file " +
                  path("layout.dbt") + " is not there.");
    EXPECT_TRUE(QDir(path("empty")).isEmpty());
}

TEST_F(Maintenance, RestoreRefusedWhileATableIsOpen) {
    const QString backup = backupTo("backup");
    const QByteArray before = read(path("prayers.dbf"));
    addPrayer("Kept", false);
    const QByteArray current = read(path("prayers.dbf"));
    ASSERT_NE(before, current);
    qf::rt::Table open;  // as the prayer library holds it
    ASSERT_TRUE(open.open(path("prayers.dbf"), {}));
    MessageScript script;
    // The backup and the files just written may fall in the same second,
    // when no newer-files warning comes: it is answered if it comes.
    const auto continueButton = [](QWidget* w) {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->text() == "&Yes, continue") return b;
        return static_cast<QAbstractButton*>(nullptr);
    };
    qf::test::StandingAnswer newer([&](QWidget* w) { return continueButton(w) != nullptr; },
                                   [&](QWidget* w) { continueButton(w)->click(); });
    answerDialogs(backup);
    EXPECT_FALSE(shell_->GETDATAFILES());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith("Restore FAILED! prayers.dbf is in use"));
    EXPECT_EQ(read(path("prayers.dbf")), current);
}

TEST_F(Maintenance, DeclinedNewerWarningCopiesNothing) {
    const QString backup = backupTo("backup");
    backdate(backup, QDateTime::currentDateTime().addDays(-1));
    addPrayer("Kept", false);
    const QByteArray current = read(path("prayers.dbf"));
    MessageScript script;
    answerDialogs(backup, [](QWidget* newer) {
        for (QAbstractButton* b : newer->findChildren<QAbstractButton*>())
            if (b->text() == "&No, cancel") b->click();
    });
    EXPECT_FALSE(shell_->GETDATAFILES());
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(read(path("prayers.dbf")), current);
}

TEST_F(Maintenance, NewerDateComparesDateThenTimeOfDay) {
    const QDateTime base(QDate(2026, 3, 10), QTime(10, 0, 0));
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
    EXPECT_FALSE(NEWERDATE(a, path("missing.dbf")));
    EXPECT_FALSE(NEWERDATE(path("missing.dbf"), b));
}

TEST_F(Maintenance, ReindexWaitsForAnotherProcessToLetGo) {
    HeldElsewhere other;
    ASSERT_TRUE(other.hold(path("prayers.dbf"), {}));

    MessageScript script;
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
    second.answer(MessageAnswer::Ok).answer(MessageAnswer::Ok);
    other.release();
    EXPECT_TRUE(shell_->REINDEXFILES());
    ASSERT_EQ(second.shown().size(), 2);
    EXPECT_EQ(second.shown()[1].caption, "File reindex complete.");

    qf::data::CPPRAYERS prayers;
    ASSERT_TRUE(prayers.status().isEmpty()) << prayers.status().toStdString();
    EXPECT_EQ(prayers.recCount(), 2u) << "the deleted prayer is packed away";
    prayers.goTop();
    EXPECT_EQ(prayers.PRNAME().toString().trimmed(), "Ave Maria") << "read in name order";
}

namespace {

// Where a field of the first record of the table `file` lies in the file.
qint64 fieldOffset(const QString& file, const QString& field) {
    qf::rt::Table t;
    if (!t.open(file, {true, true})) return -1;
    const int pos = t.fieldPos(field);
    if (pos == 0) return -1;
    const QByteArray bytes = qf::test::readAll(file);
    return qFromLittleEndian<quint16>(bytes.constData() + 8) + t.layout().at(pos - 1).offset;
}

void cutTo(const QString& file, qint64 size) {
    QFile f(file);
    ASSERT_TRUE(f.resize(size));
}

// Runs `call` with every file this process writes limited to `bytes`, as a
// full disk would stop it.
template <typename Call>
bool withFileSizeLimit(rlim_t bytes, Call call) {
    rlimit old{};
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const rlimit limited{bytes, old.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool result = call();
    ::setrlimit(RLIMIT_FSIZE, &old);
    return result;
}

}  // namespace

// A pack whose new files pass the limit on a file's size is refused with
// its cause, as a sentence, and what frees it; the prayers stay as they were.
TEST_F(Maintenance, ReindexThatCannotWriteItsNewFilesSaysWhatFreesIt) {
    const QByteArray prayers = read(path("prayers.dbf"));
    const QByteArray texts = read(path("prayers.dbt"));
    MessageScript script;
    script.answer(MessageAnswer::Ok).answer(MessageAnswer::Ok);
    EXPECT_FALSE(withFileSizeLimit(256, [&] { return shell_->REINDEXFILES(); }));
    ASSERT_EQ(script.shown().size(), 2);
    const QString told = script.shown()[1].text;
    EXPECT_TRUE(told.startsWith("The prayer file could not be packed and reindexed. "))
        << told.toStdString();
    EXPECT_TRUE(
        told.endsWith(".\nHave the IT raise the limit this user has on the size of a "
                      "file, then try again."))
        << told.toStdString();
    EXPECT_EQ(read(path("prayers.dbf")), prayers);
    EXPECT_EQ(read(path("prayers.dbt")), texts);
}

// A backup that the program could not open is refused before anything is
// replaced, with the file and the reason, and the start folder stays as it was.
TEST_F(Maintenance, RestoreRefusesADamagedBackupAndReplacesNothing) {
    const QString good = backupTo("bk1");
    const struct {
        const char* damage;
        QString file;
        std::function<void(const QString& folder)> apply;
        QString reason;
    } cases[] = {
        {"table cut in its header", "layout.dbf",
         [](const QString& f) { cutTo(f + "layout.dbf", 300); }, "does not fit the file size 300"},
        {"table cut in its records", "layout.dbf",
         [](const QString& f) {
             cutTo(f + "layout.dbf", QFileInfo(f + "layout.dbf").size() - 200);
         },
         "but the file holds only 0 whole records"},
        {"memo file cut short", "layout.dbt",
         [](const QString& f) { cutTo(f + "layout.dbt", 520); }, "has no end mark"},
        {"memo pointer past the end", "layout.dbt",
         [](const QString& f) {
             QByteArray bytes = qf::test::readAll(f + "layout.dbf");
             bytes.replace(fieldOffset(f + "layout.dbf", "OT1"), 10, "      9999");
             qf::test::writeAll(f + "layout.dbf", bytes);
         },
         "refers to block 9999, past its end"},
        {"prayer texts in a memo file too short for them", "prayers.dbt",
         [](const QString& f) { cutTo(f + "prayers.dbt", 512); }, "past its end"},
        {"memo files swapped between the tables", "prayers.dbt",
         [](const QString& f) {
             QFile::rename(f + "layout.dbt", f + "swap");
             QFile::rename(f + "prayers.dbt", f + "layout.dbt");
             QFile::rename(f + "swap", f + "prayers.dbt");
         },
         "past its end"},
        {"an index file in place of a table", "maildata.dbf",
         [](const QString& f) {
             QFile::remove(f + "maildata.dbf");
             qf::rt::Table prayers;
             ASSERT_TRUE(prayers.open(f + "prayers.dbf", {}));
             ASSERT_TRUE(prayers.createIndex(f + "maildata.dbf", "PRNAME"));
         },
         "is not that of a dBASE table"},
        {"a memo column stored as text", "layout.dbf",
         [](const QString& f) {
             // The descriptor of OT1 says C: its block numbers would be read as text.
             QByteArray bytes = qf::test::readAll(f + "layout.dbf");
             const qsizetype at = bytes.indexOf(QByteArray("OT1\0", 4));
             ASSERT_GT(at, 0);
             bytes[at + 11] = 'C';
             qf::test::writeAll(f + "layout.dbf", bytes);
         },
         "its column OT1 is no memo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        const QString damaged = path("bk2") + "/";
        ASSERT_TRUE(QDir(damaged).removeRecursively() || !QFileInfo::exists(damaged));
        QDir().mkpath(damaged);
        for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(good + f, damaged + f));
        c.apply(damaged);
        // Later work that a refused restore must keep.
        setText("Smith", "OT2", QString("{\\rtf1 Later text}"));
        const auto before = snapshot(path(""));

        MessageScript script;
        answerDialogs(damaged);
        EXPECT_FALSE(shell_->GETDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        const QString text = script.shown()[0].text;
        EXPECT_EQ(script.shown()[0].caption, "WARNING!!!");
        EXPECT_TRUE(text.startsWith("Restore FAILED! The backup of " +
                                    QString(c.file).replace(".dbt", ".dbf") + " in " + damaged +
                                    " cannot be used.\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(damaged + c.file)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        EXPECT_TRUE(text.endsWith("The data files were left as they were.")) << text.toStdString();
        EXPECT_EQ(snapshot(path("")), before) << "nothing replaced, nothing left behind";
    }
}

// A current table that is damaged or missing is replaced like any other;
// only a table that another window or process holds is refused, by name,
// before the clerk is asked anything.
TEST_F(Maintenance, RestoreReplacesDamagedCurrentTablesAndRefusesOnlyHeldOnes) {
    const QString backup = backupTo("bk1");
    QMap<QString, QByteArray> saved;
    for (const QString& f : kSet) {
        saved[f] = qf::test::readAll(path(f));
        // Older than anything changed later, so the newer-files question comes each time.
        QFile file(backup + f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addDays(-2),
                         QFileDevice::FileModificationTime);
    }
    enum class Holder { None, Window, Process };
    const struct {
        const char* state;
        std::function<void()> apply;
        Holder holder;
        QString held;
    } cases[] = {
        {"layout.dbf cut in its header", [this] { cutTo(path("layout.dbf"), 300); }, Holder::None,
         ""},
        {"layout.dbt cut short", [this] { cutTo(path("layout.dbt"), 520); }, Holder::None, ""},
        {"prayers.dbf not a table",
         [this] { qf::test::writeAll(path("prayers.dbf"), QByteArray(700, 'x')); }, Holder::None,
         ""},
        {"layout.dbf and layout.dbt missing",
         [this] {
             QFile::remove(path("layout.dbf"));
             QFile::remove(path("layout.dbt"));
         },
         Holder::None, ""},
        {"maildata.dbf held by a window", [] {}, Holder::Window, "maildata.dbf"},
        {"layout.dbf held by another process", [] {}, Holder::Process, "layout.dbf"},
        {"layout.dbf damaged and prayers.dbf held by a window",
         [this] { cutTo(path("layout.dbf"), 300); }, Holder::Window, "prayers.dbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        addPrayer("Later prayer", false);
        c.apply();
        // A fresh start with the damage in place: the start-up names it.
        {
            MessageScript startup;
            makeShell();
        }
        const auto before = snapshot(path(""));

        qf::rt::Table window;
        HeldElsewhere other;
        if (c.holder == Holder::Window) {
            ASSERT_TRUE(window.open(path(c.held), {}));
        }
        if (c.holder == Holder::Process) {
            ASSERT_TRUE(other.hold(path(c.held), {}));
        }

        MessageScript script;
        // A held table refuses the restore before the newer-files question.
        int asked = 0;
        qf::test::StandingAnswer newer(
            [](QWidget* w) {
                for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                    if (b->text() == "&Yes, continue") return true;
                return false;
            },
            [&asked](QWidget* w) {
                ++asked;
                for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                    if (b->text() == "&Yes, continue") b->click();
            });
        answerDialogs(backup);
        const bool restored = shell_->GETDATAFILES();
        window.close();
        other.release();
        EXPECT_EQ(asked, c.holder == Holder::None ? 1 : 0);

        ASSERT_EQ(script.shown().size(), 1);
        if (c.holder == Holder::None) {
            EXPECT_TRUE(restored);
            EXPECT_EQ(script.shown()[0].caption, "Restore is complete");
            for (const QString& f : kSet)
                EXPECT_EQ(qf::test::readAll(path(f)), saved[f]) << f.toStdString();
            EXPECT_EQ(GALAST5.first().name.trimmed(), "Smith");
        } else {
            EXPECT_FALSE(restored);
            EXPECT_EQ(script.shown()[0].text,
                      "Restore FAILED! " + c.held +
                          " is in use in a window of this program or on another workstation.\n"
                          "Close it there, then run Restore again.");
            EXPECT_EQ(snapshot(path("")), before);
        }
        QStringList leftovers = QDir(path("")).entryList({".qf*", "*.qf*", ".*.new", ".*.replace"},
                                                         QDir::AllEntries | QDir::Hidden);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
        // The next case starts from the backup's files.
        for (const QString& f : kSet) qf::test::writeAll(path(f), saved[f]);
    }
}

// The issue's walk: a damaged backup is refused, and the good one then
// restores whatever became of the current files.
TEST_F(Maintenance, GoodBackupRestoresAfterADamagedOneWasRefused) {
    const QString bk1 = backupTo("bk1");
    const QString bk2 = path("bk2") + "/";
    QDir().mkpath(bk2);
    for (const QString& f : kSet) {
        ASSERT_TRUE(QFile::copy(bk1 + f, bk2 + f));
        QFile file(bk2 + f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addDays(-3),
                         QFileDevice::FileModificationTime);
    }
    cutTo(bk2 + "layout.dbf", 300);
    const QByteArray layout = qf::test::readAll(path("layout.dbf"));
    // An index of another table lying in the backup is no part of it.
    qf::test::writeAll(bk1 + "prname.ntx", QByteArray(1024, '\x06'));

    MessageScript script;
    answerDialogs(bk2);
    EXPECT_FALSE(shell_->GETDATAFILES());
    answerDialogs(bk1);
    EXPECT_TRUE(shell_->GETDATAFILES());
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_TRUE(script.shown()[0].text.startsWith("Restore FAILED! The backup of layout.dbf"));
    EXPECT_EQ(script.shown()[1].caption, "Restore is complete");
    EXPECT_EQ(qf::test::readAll(path("layout.dbf")), layout);
    qf::data::LAYOUTS layouts;
    EXPECT_TRUE(layouts.status().isEmpty()) << layouts.status().toStdString();
    EXPECT_EQ(layouts.get("OT1").toString(), "{\\rtf1 In loving memory}");
    qf::data::CPPRAYERS prayers;
    EXPECT_TRUE(prayers.status().isEmpty()) << prayers.status().toStdString();
    EXPECT_EQ(prayers.PRNAME().toString().trimmed(), "Ave Maria") << "read in name order";
}

// A backup that cannot be taken whole leaves the chosen folder's earlier
// backup as it was, whole. A damaged live table is told by the window
// before it asks anything, with the remedy of damage, and refused by the run
// itself too. The rows of a file-size limit run in a process started
// afresh, where only the start keeps SIGXFSZ from ending it.
TEST_F(Maintenance, FailedBackupKeepsTheEarlierBackupWhole) {
    const QString backup = backupTo("bk");
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    // Enough prayers that prayers.dbf, the fourth file, is the first one
    // larger than a limit the first three fit under.
    qint64 firstThree = 0;
    for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt"})
        firstThree = qMax(firstThree, QFileInfo(path(f)).size());
    for (int n = 0; QFileInfo(path("prayers.dbf")).size() <= firstThree + 1024; ++n)
        addPrayer(QString("Verse %1").arg(n), false);
    const auto earlier = snapshot(backup);

    const struct {
        const char* fault;
        bool sizeLimit;
        std::function<void()> apply;
        std::function<bool()> run;
        QString text;
    } cases[] = {
        {"a damaged current table", false, [this] { cutTo(path("layout.dbt"), 520); },
         [this] { return shell_->SAVEDATAFILES(); },
         "Backup FAILED! The layouts table cannot be read.\nThe memo file " + path("layout.dbt") +
             " is damaged"},
        {"a copy failing after the third file", true, [] {},
         [&] {
             return withFileSizeLimit(rlim_t(firstThree + 512),
                                      [this] { return shell_->SAVEDATAFILES(); });
         },
         "prayers.dbf"},
        {"a full disk", true, [] {},
         [this] { return withFileSizeLimit(0, [this] { return shell_->SAVEDATAFILES(); }); },
         "formats.dbf"},
    };
    const QByteArray layoutDbt = qf::test::readAll(path("layout.dbt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        if (!qf::test::rowRunsHere(c.fault, c.sizeLimit)) continue;
        qf::test::writeAll(path("layout.dbt"), layoutDbt);
        c.apply();
        const bool damaged = !c.text.endsWith(".dbf");
        if (damaged) {
            // Told before the confirmation and the folder are asked.
            MessageScript told;
            qf::test::ModalGuard asked;
            EXPECT_FALSE(c.run());
            EXPECT_EQ(asked.count, 0);
            ASSERT_EQ(told.shown().size(), 1);
            EXPECT_TRUE(told.shown()[0].text.startsWith(c.text))
                << told.shown()[0].text.toStdString();
            EXPECT_TRUE(told.shown()[0].text.endsWith(
                "\nRestore the data files from a backup with Restore on the Utilities menu. The "
                "file was left as it is."))
                << told.shown()[0].text.toStdString();
            // The run itself refuses it as it copies.
            const SetReport report = backUpSet(backup);
            EXPECT_FALSE(report.done);
            EXPECT_TRUE(report.text.startsWith(c.text)) << report.text.toStdString();
            EXPECT_TRUE(report.text.endsWith("The files in " + backup + " were left as they were."))
                << report.text.toStdString();
            EXPECT_EQ(snapshot(backup), earlier) << "the earlier backup, and nothing else";
            continue;
        }
        MessageScript script;
        answerDialogs(backup);
        EXPECT_FALSE(c.run());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "WARNING!!!");
        // A failed write, naming the file.
        const QString text = script.shown()[0].text;
        EXPECT_TRUE(
            text.startsWith("An error has occurred, backup is unusable and will be terminated.\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.text)) << text.toStdString();
        EXPECT_TRUE(text.endsWith("The files in " + backup + " were left as they were."))
            << text.toStdString();
        EXPECT_EQ(snapshot(backup), earlier) << "the earlier backup, and nothing else";
    }
    // Once the fault is gone the new backup replaces the old one whole.
    qf::test::writeAll(path("layout.dbt"), layoutDbt);
    backupTo("bk");
    for (const QString& f : kSet)
        EXPECT_EQ(qf::test::readAll(backup + f), qf::test::readAll(path(f))) << f.toStdString();
    QStringList entries =
        QDir(backup).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QStringList expected = QStringList({".qfbackup"}) + kSet;
    entries.sort();
    expected.sort();
    EXPECT_EQ(entries, expected) << "the set and its mark, nothing else";
}

// A restore that cannot write its copies replaces nothing.
TEST_F(Maintenance, RestoreOnAFullDiskReplacesNothing) {
    const QString backup = backupTo("bk");
    const auto before = snapshot(path(""));
    MessageScript script;
    answerDialogs(backup);
    EXPECT_FALSE(withFileSizeLimit(0, [this] { return shell_->GETDATAFILES(); }));
    ASSERT_EQ(script.shown().size(), 1);
    const QString text = script.shown()[0].text;
    EXPECT_TRUE(text.startsWith("An error has occurred, restore could not be completed.\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("formats.dbf")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("The data files were left as they were.")) << text.toStdString();
    EXPECT_EQ(snapshot(path("")), before);
}

// Backups taken while another process saves designs and packs the table
// are whole: each restores without complaint.
TEST_F(Maintenance, BackupWhileAnotherProcessSavesIsWhole) {
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(stop[1]);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        for (int n = 0;; ++n) {
            char c;
            if (::read(stop[0], &c, 1) == 0) break;  // the parent closed its end
            qf::rt::Table t;
            if (n % 10 == 9) {
                // Now and then the saved designs are packed, which replaces both files.
                if (t.open(path("layout.dbf"), {false, false})) t.pack();
                continue;
            }
            if (!t.open(path("layout.dbf"), {})) continue;
            if (!t.append()) continue;
            t.fieldPut("FOID", "PC01");
            t.fieldPut("LODE", QString("Design %1").arg(n));
            t.fieldPut("OT1", QString("{\\rtf1 %1}").arg(QString(300 + n % 700, 'x')));
            if (n % 3 == 0) t.deleteRecord();
            t.commit();
        }
        _exit(0);
    }
    ::close(stop[0]);
    QDir().mkpath(path("bk"));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        MessageScript script;
        answerDialogs(path("bk"));
        EXPECT_TRUE(shell_->SAVEDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Backup is complete")
            << script.shown()[0].text.toStdString();
        qf::rt::Table copy;
        ASSERT_TRUE(copy.open(path("bk/layout.dbf"), {true, true}))
            << copy.lastError().toStdString();
        EXPECT_TRUE(copy.verify()) << copy.lastError().toStdString();
    }
    ::close(stop[1]);
    waitpid(child, nullptr, 0);
}

// The newer-files question and a message box with a short text are wide
// enough to show their captions whole.
TEST_F(Maintenance, DialogsAreWideEnoughForTheirCaptions) {
    DLGNEWER newer(shell_.get());
    EXPECT_EQ(newer.windowTitle(), "Warning ! Files with more recent dates will be overwriten");
    EXPECT_GE(newer.width(), qf::rt::captionWidth(newer.windowTitle()));
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_GT(newer.width(), QFontMetrics(bold).horizontalAdvance(newer.windowTitle()));
    // Its controls stay inside it and centred as a group.
    int left = newer.width(), right = 0;
    for (QWidget* w : newer.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        left = qMin(left, w->geometry().left());
        right = qMax(right, w->geometry().right());
    }
    EXPECT_LE(std::abs(left - (newer.width() - 1 - right)), 24);
    for (const int mode : {1, 2}) {
        DLGBACKUP ask(shell_.get(), mode);
        EXPECT_GE(ask.width(), qf::rt::captionWidth(ask.windowTitle()));
    }
}

namespace {

// While it lives, answers each newer-files warning with "Yes, continue" and
// counts them; a run that asks nothing leaves nothing waiting behind it.
class ContinueWhenNewer {
public:
    int asked = 0;

private:
    qf::test::StandingAnswer answer_{
        [](QWidget* w) { return w->objectName() == "DlgNewer"; },
        [this](QWidget* w) {
            ++asked;
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->text() == "&Yes, continue") b->click();
        }};
};

// What a Backup or Restore run in a child process ended with.
struct ChildRun {
    bool killed = false;  // at its fault point
    bool done = false;
    bool noDisk = false;   // the small disk could not be mounted
    long firstPoint = 0;   // the first fault point of the command itself
    long lastPoint = 0;    // the last one it reached
    QStringList messages;  // "caption: text" of each box shown
};

// Runs Backup ("backup") or Restore ("restore"), only the start ("start"),
// or an open of the layouts table alone ("open") in a child process of this
// test program with `start` as start folder, choosing `folder`: killed at its
// `killAt`-th fault point unless that is 0, as the user `uid` unless that is 0;
// with `noRoom` a work folder's copies fail as on a full disk.
ChildRun runChild(const QString& command, const QString& start, const QString& folder,
                  long killAt = 0, uid_t uid = 0, const QString& smallDisk = QString(),
                  bool noLinks = false, bool noRoom = false) {
    QTemporaryFile report(QDir::tempPath() + "/qf-child-XXXXXX");
    EXPECT_TRUE(report.open());
    report.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                          QFileDevice::ReadOther | QFileDevice::WriteOther);
    if (uid != 0) {
        EXPECT_EQ(::chown(QFile::encodeName(report.fileName()).constData(), uid, uid), 0);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(
        "QF_MAINTENANCE_CHILD",
        QStringList{command, start, folder, QString::number(uid), report.fileName()}.join('\t'));
    env.remove("QF_TABLE_KILL_AT");
    if (!smallDisk.isEmpty()) env.insert("QF_MAINTENANCE_SMALL_DISK", smallDisk);
    if (killAt > 0) env.insert("QF_TABLE_KILL_AT", QString::number(killAt));
    if (noLinks) env.insert("QF_MAINTENANCE_NO_LINKS", "1");
    if (noRoom) env.insert("QF_MAINTENANCE_NO_ROOM", "1");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A folder that is there: this test's own may be a start folder it
    // has just removed, in which the child could not even begin.
    child.setWorkingDirectory(QDir::tempPath());
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MaintenanceChild.Run"});
    EXPECT_TRUE(child.waitForFinished(120000));
    ChildRun run;
    // Killed at its fault point; any other end of a child is a failure.
    run.killed = child.exitStatus() == QProcess::CrashExit && child.exitCode() == SIGKILL;
    const QStringList lines = QString::fromUtf8(report.readAll()).split('\n', Qt::SkipEmptyParts);
    if (lines.size() < 3) {
        if (!run.killed) ADD_FAILURE() << child.readAll().toStdString();
        return run;
    }
    run.done = lines[0] == "done";
    run.noDisk = lines[0] == "no disk";
    run.firstPoint = lines[1].toLong() + 1;
    run.lastPoint = lines[2].toLong();
    for (const QString& m : lines.mid(3)) run.messages.append(QString(m).replace("\\n", "\n"));
    return run;
}

// Fills the folder `start` with the set's files of `from`, then restores
// `backup` into it, killed at the first fault point, counted from the last
// when `fromLast`, after which `reached` holds of the folder. False when no
// point gets there.
bool killRestoreWhere(const QString& start, const QString& from, const QString& backup,
                      bool fromLast, const std::function<bool()>& reached) {
    const auto reset = [&] {
        QDir(start).removeRecursively();
        QDir().mkpath(start);
        for (const QString& f : kSet)
            if (!QFile::copy(from + f, start + f)) return false;
        return true;
    };
    if (!reset()) return false;
    const ChildRun whole = runChild("restore", QDir::cleanPath(start), backup);
    EXPECT_TRUE(whole.done) << whole.messages.join('\n').toStdString();
    if (!whole.done) return false;
    for (long n = 0; n <= whole.lastPoint - whole.firstPoint; ++n) {
        const long killAt = fromLast ? whole.lastPoint - n : whole.firstPoint + n;
        if (!reset() || !runChild("restore", QDir::cleanPath(start), backup, killAt).killed)
            return false;
        if (reached()) return true;
    }
    return false;
}

// Copies the folder `made`, which a test made once per build (tests/inputs),
// to `to`: the backup bk/ in it and each folder a restore of that backup
// was killed in, every journal then telling of the backup in its new place.
// False when it cannot.
bool copyMade(const QString& made, const QString& to) {
    if (made.isEmpty() || QProcess::execute("cp", {"-a", made, QDir::cleanPath(to)}) != 0)
        return false;
    QStringList journals;
    for (QDirIterator it(to, {".qfrestore"}, QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        journals.append(it.next());
    for (const QString& journal : journals) {
        const qf::rt::RecordRead read = qf::rt::readRecord(journal);
        if (read.state != qf::rt::RecordRead::Whole) return false;
        QJsonObject note = QJsonDocument::fromJson(read.body).object();
        note.insert("from", to + "bk/");
        if (!qf::rt::writeRecord(journal, QJsonDocument(note).toJson(QJsonDocument::Compact)))
            return false;
    }
    return true;
}

// Restores `backup` into `start`, filled with the set's files of `from`,
// killed once the layouts' replace is committed and its table not yet in
// place. False when no point gets there.
bool killRestoreAtTheLayoutsCommit(const QString& start, const QString& from,
                                   const QString& backup) {
    return killRestoreWhere(start, from, backup, false, [&] {
        return QFileInfo::exists(start + ".layout.dbf.replace") &&
               QFileInfo::exists(start + ".layout.dbf.new");
    });
}

}  // namespace

// The child side of runChild: QF_MAINTENANCE_CHILD holds the command, the
// start folder, the folder to choose, the user to run as and the file that
// takes the outcome, the fault points and the messages shown.
TEST(MaintenanceChild, Run) {
    const QStringList spec = qEnvironmentVariable("QF_MAINTENANCE_CHILD").split('\t');
    if (spec.size() != 5) GTEST_SKIP() << "the child side of the tests that stop or restrict a run";
    const uid_t uid = spec[3].toUInt();
    if (uid != 0) {
        ASSERT_EQ(::setgid(uid), 0);
        ASSERT_EQ(::setuid(uid), 0);
    }
    // A disk of a few bytes mounted on the folder QF_MAINTENANCE_SMALL_DISK
    // names, seen by this process alone.
    const QStringList disk = qEnvironmentVariable("QF_MAINTENANCE_SMALL_DISK").split('\t');
    if (disk.size() == 2 && (::unshare(CLONE_NEWNS) != 0 ||
                             ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                             ::mount("tmpfs", QFile::encodeName(disk[0]).constData(), "tmpfs", 0,
                                     ("size=" + disk[1]).toLatin1().constData()) != 0)) {
        QFile report(spec[4]);
        ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Truncate));
        report.write("no disk\n0\n0\n");
        return;
    }
    // A file system without hard links (a FAT stick, some shares).
    if (qEnvironmentVariableIsSet("QF_MAINTENANCE_NO_LINKS"))
        qf::rt::fileio::setLinkFault([](const QString&, const QString&) { return true; });
    // No room for the second names a return makes in the work folder.
    if (qEnvironmentVariableIsSet("QF_MAINTENANCE_NO_ROOM"))
        qf::rt::setCopyFault([](const QString&, const QString& to) {
            return to.contains("/back/") || QFileInfo(to).fileName().startsWith(".back-");
        });
    // Killed at a named step rather than a file step.
    if (const QString step = qEnvironmentVariable("QF_MAINTENANCE_KILL_STEP"); !step.isEmpty())
        qf::rt::setStepHook([step](const QString& reached, const QString&) {
            if (reached == step) ::raise(SIGKILL);
        });
    // Killed at the first fault point where every file it names is there.
    if (const QStringList there =
            qEnvironmentVariable("QF_MAINTENANCE_KILL_WHEN").split('\t', Qt::SkipEmptyParts);
        !there.isEmpty())
        qf::rt::setFaultPointHook([there](long) {
            if (std::all_of(there.begin(), there.end(),
                            [](const QString& f) { return QFileInfo::exists(f); }))
                ::raise(SIGKILL);
        });
    ASSERT_TRUE(qf::rt::setStartFolder(spec[1]));
    // The layouts table opened alone ("open"), as a window opens it on a
    // workstation started before, under the open policy every start installs.
    if (spec[0] == "open") {
        guardTablesOfStoppedRestores({});
        qf::rt::Table layouts;
        const bool opened = layouts.open(spec[1] + "/layout.dbf", {true, true});
        QFile report(spec[4]);
        ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Truncate));
        report.write(QStringList{opened ? "done" : "failed", "0", "0",
                                 QString(layouts.lastError()).replace('\n', "\\n")}
                         .join('\n')
                         .toUtf8());
        return;
    }
    MessageScript script;
    STANDARDSHELLWINDOW shell;
    const long first = qf::rt::fileio::faultPoints();
    ContinueWhenNewer newer;
    if (spec[0] != "start") answerDialogs(spec[2]);
    const bool done = spec[0] == "start"    ? true
                      : spec[0] == "backup" ? shell.SAVEDATAFILES()
                                            : shell.GETDATAFILES();
    // A run refused before it asks leaves its answers waiting.
    qf::test::dropWaitingModalAnswers();
    QStringList out{done ? "done" : "failed", QString::number(first),
                    QString::number(qf::rt::fileio::faultPoints())};
    for (const auto& m : script.shown())
        out << QString(m.caption + ": " + m.text).replace('\n', "\\n");
    QFile report(spec[4]);
    ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Truncate));
    report.write(out.join('\n').toUtf8());
}

namespace {

// The tables of the set with their memo files.
const std::pair<const char*, const char*> kPairs[] = {{"formats.dbf", nullptr},
                                                      {"layout.dbf", "layout.dbt"},
                                                      {"prayers.dbf", "prayers.dbt"},
                                                      {"maildata.dbf", nullptr}};

// A table's file and its memo file's bytes.
QByteArray pairBytes(const QString& folder, const std::pair<const char*, const char*>& p) {
    QByteArray bytes = qf::test::readAll(folder + p.first);
    if (p.second) bytes += "|" + qf::test::readAll(folder + p.second);
    return bytes;
}

// The disk that holds `disk` (a folder) filled to its last block by its
// file "filler".
void fillToTheLastBlock(const QString& disk) {
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(QFile::encodeName(disk).constData(), &fs), 0);
    const qint64 fill = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    QFile filler(disk + "filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    ASSERT_EQ(filler.write(QByteArray(fill, 'x')), fill);
}

// Each table's pair in `folder`, by the table's name.
QMap<QString, QByteArray> pairsIn(const QString& folder) {
    QMap<QString, QByteArray> pairs;
    for (const auto& p : kPairs) pairs[p.first] = pairBytes(folder, p);
    return pairs;
}

// The set in `start`'s links: every table the backup's (`backups`) or every
// one the clerk's (`clerks`), each link still a link; true for the backup's.
bool wholeSetThroughLinks(const QString& start, const QMap<QString, QByteArray>& backups,
                          const QMap<QString, QByteArray>& clerks) {
    const bool theirs = pairBytes(start, kPairs[0]) == backups[kPairs[0].first];
    for (const auto& p : kPairs) {
        EXPECT_EQ(pairBytes(start, p), (theirs ? backups : clerks)[p.first]) << p.first;
        for (const char* f : {p.first, p.second}) {
            if (f) {
                EXPECT_TRUE(QFileInfo(start + f).isSymLink()) << f;
            }
        }
    }
    return theirs;
}

// `share` and `start` made anew: the set's files of `from` copied into
// `share`, each reached from `start` by a link.
void linkSetThrough(const QString& from, const QString& share, const QString& start) {
    QDir(start).removeRecursively();
    QDir(share).removeRecursively();
    QDir().mkpath(start);
    QDir().mkpath(share);
    for (const QString& f : kSet) {
        ASSERT_TRUE(QFile::copy(from + f, share + f));
        ASSERT_TRUE(QFile::link(share + f, start + f));
    }
}

// The folder a message names after `lead`, up to the next ".\n" or its end.
QString folderAfter(const QString& text, const QString& lead) {
    const qsizetype at = text.indexOf(lead);
    if (at < 0) return {};
    const qsizetype from = at + lead.size();
    qsizetype end = text.indexOf(".\n", from);
    if (end < 0) end = text.size() - 1;
    return text.mid(from, end - from);
}

// Files that an interrupted replace or run leaves in `folder`.
QStringList workLeftovers(const QString& folder) {
    return QDir(folder).entryList({".qfstage-*", ".*.new", ".*.replace", ".copy-*", ".qfrestore"},
                                  QDir::AllEntries | QDir::Hidden);
}

}  // namespace

namespace {

// The last four on a file system without hard links, the last two with no
// room in the work folder either.
enum class StopKind {
    Backup,
    Restore,
    RestoreFailing,
    RestoreFailingNoLinks,
    BackupFailingNoLinks,
    RestoreFailingNoRoom,
    BackupFailingNoRoom,
    RestoreIntoALinkedDataFolder,
    RestoreIntoABindMountedDataFolder,
    RestoreIntoADataFolderWithoutRoomToKeepItsTables,
    BackupOntoADiskWithoutLinksOrRoomToKeepTheEarlierBackup
};
constexpr int kStopSlices = 12;

std::string stopName(const testing::TestParamInfo<std::tuple<StopKind, int>>& info) {
    const char* kinds[] = {"Backup",
                           "Restore",
                           "RestoreWhoseThirdPairFails",
                           "RestoreWhoseThirdPairFailsWithoutLinks",
                           "BackupWhoseThirdPairFailsWithoutLinks",
                           "RestoreWhoseThirdPairFailsWithoutRoom",
                           "BackupWhoseThirdPairFailsWithoutRoom",
                           "RestoreWithTheNetworkFolderALinkToTheStartFolder",
                           "RestoreWithTheNetworkFolderABindMountOfTheStartFolder",
                           "RestoreIntoANetworkFolderWithoutRoomToKeepItsTables",
                           "BackupOntoADiskWithoutLinksOrRoomToKeepTheEarlierBackup"};
    return std::string(kinds[int(std::get<0>(info.param))]) + "_" +
           std::to_string(std::get<1>(info.param));
}

}  // namespace

// Backup and Restore stopped at each of their steps (a kill at every fault
// point, in a child process; each test takes every kStopSlices-th point):
// every table still opens whole with its memo file and its index, each is
// the old one or the backup's, the next start tells what a stopped restore
// left and where the replaced files are, a stopped backup is never restored
// as a mix of two and keeps every file of the earlier one, and the same
// command run again completes the work and leaves no work files. Where the
// file system makes no links the kept files are copies, and going back must
// not let go of them either.
class StoppedRun : public Maintenance,
                   public testing::WithParamInterface<std::tuple<StopKind, int>> {};

TEST_P(StoppedRun, EndsWholeAndTold) {
    const auto [kind, slice] = GetParam();
    // The backup set, then later work: the old set.
    const QString bkset = backupTo("bkset");
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    setText("Newer", "OT1", "{\\rtf1 A later design}");
    for (int n = 0; n < 20; ++n) addPrayer(QString("Later %1").arg(n, 2, 10, QChar('0')), n == 3);
    // Every table of the old set differs from the backup's.
    for (const char* table : {"formats.dbf", "maildata.dbf"}) {
        qf::rt::Table t;
        ASSERT_TRUE(t.open(path(table), {}));
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.commit());
    }
    {
        qf::rt::Table prayers;
        ASSERT_TRUE(prayers.open(path("prayers.dbf"), {}));
        ASSERT_TRUE(prayers.createIndex(path("prname.ntx"), "PRNAME"));
    }
    const QString oldSet = path("pristine/start") + "/";
    const QString bkSet = path("pristine/bk") + "/";
    QDir().mkpath(oldSet);
    QDir().mkpath(bkSet);
    for (const QString& f : kSet + QStringList{"prname.ntx"})
        ASSERT_TRUE(QFile::copy(path(f), oldSet + f));
    for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(bkset + f, bkSet + f));
    backdate(bkSet, QDateTime::currentDateTime().addDays(-2));
    // The group's files, which every member may write: the folders they are
    // copied into are shared with the group (a copy keeps these rights).
    for (const QString& folder : {oldSet, bkSet})
        for (const QString& f : QDir(folder).entryList(QDir::Files))
            ASSERT_EQ(::chmod(QFile::encodeName(folder + f).constData(), 0664), 0);
    const QString start = path("run/start") + "/";
    const QString bk = path("run/bk") + "/";
    // A letter outside the folders the runs work in: after each stop a second
    // member puts a link to it under a free name of those the put-right and
    // the command again make or take.
    const QString outside = path("outside/letter.txt");
    const QByteArray letter = "Dear family, the service is on Friday at ten.\n";
    ASSERT_TRUE(QDir().mkpath(path("outside")));
    qf::test::writeAll(outside, letter);
    // Those names, in the live folders `live` (each with the files of the set
    // it holds) and the backup folder `backup`: the work names of each file,
    // the journal, record and lock names, the prayers' index (moved aside
    // while a restore places its table), and within each kept and work
    // folder a stop left, and the folders in them (back/, a work folder's
    // kept folder), the names of the set's files and of those a put-right
    // makes there.
    const auto linkCandidates = [&](const QList<std::pair<QString, QStringList>>& live,
                                    const QString& backup) {
        QStringList names;
        for (const auto& [folder, files] : live + QList{std::pair{backup, kSet}}) {
            const bool isLive = folder != backup;
            for (const QString& f : files) {
                names << folder + "." + f + ".new";
                if (f.endsWith(".dbf")) names << folder + "." + f + ".replace";
                if (f == "prname.ntx") names << folder + f;
            }
            if (isLive)
                names << folder + qf::shell::kRestoreNoteName
                      << folder + qf::shell::kRestoreLockName;
            else
                names << folder + qf::shell::kBackupRecordName
                      << folder + qf::shell::kBackupLockName;
            QStringList inner;
            for (const QString& k : QDir(folder).entryList(
                     {"kept-*", ".qfstage-*"}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
                inner << folder + k + "/";
                if (k.startsWith(".qfstage-")) names << folder + k + ".run";
                for (QDirIterator it(
                         folder + k,
                         QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
                     it.hasNext();)
                    inner << it.next() + "/";
            }
            for (const QString& d : inner) {
                for (const QString& f : kSet + QStringList{"prname.ntx"})
                    names << d + f << d + ".back-" + f;
                for (const auto& p : kPairs) names << d + "found-" + p.first;
            }
        }
        return names;
    };
    // Whether `texts` refuse the link `planted` by its name: then each that
    // names it gives its one remedy, once, on a line of its own (a start's
    // box may go on to ask whether to dismiss it), and the clerk removes the
    // link as told.
    const auto refusedTheLink = [&](const qf::test::PlantedLink& planted,
                                    const QStringList& texts) {
        struct stat st {};
        if (::lstat(QFile::encodeName(planted.name).constData(), &st) != 0 ||
            !S_ISLNK(st.st_mode) || !texts.join('\n').contains(planted.name))
            return false;
        for (const QString& text : texts) {
            if (!text.contains(planted.name)) continue;
            bool oneRemedy = false;
            for (const auto cause : {qf::rt::FailCause::NameTaken, qf::rt::FailCause::NoRight,
                                     qf::rt::FailCause::NotAFile}) {
                const QString remedy = qf::rt::remedyFor(cause, planted.name, QString());
                if (remedy.isEmpty() || text.count(remedy) != 1) continue;
                for (const QString& line : text.split('\n'))
                    oneRemedy = oneRemedy || line.startsWith(remedy);
            }
            EXPECT_TRUE(oneRemedy) << text.toStdString();
        }
        EXPECT_TRUE(QFile::remove(planted.name));
        return true;
    };
    // The letter is as it was, an ordinary file at its name.
    const auto letterKept = [&] {
        struct stat st {};
        EXPECT_TRUE(::lstat(QFile::encodeName(outside).constData(), &st) == 0 &&
                    S_ISREG(st.st_mode));
        EXPECT_EQ(qf::test::readAll(outside), letter);
    };
    // `folder` shared with the group, whose other members may put names in
    // it, with the group's files.
    const auto share = [](const QString& folder) {
        const QByteArray name = QFile::encodeName(QDir::cleanPath(folder));
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(name.constData(), 0, 65534), 0);
        }
        ASSERT_EQ(::chmod(name.constData(), 02775), 0);
        for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            const QByteArray file = QFile::encodeName(QDir(folder).filePath(f));
            struct stat st {};
            ASSERT_EQ(::stat(file.constData(), &st), 0);
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(file.constData(), uid_t(-1), 65534), 0);
            }
            ASSERT_EQ(::chmod(file.constData(), (st.st_mode & 07777) | S_IRGRP | S_IWGRP), 0);
        }
    };
    // Whether the entry `name` of `folder` is the link `planted` still.
    const auto isPlanted = [](const qf::test::PlantedLink& planted, const QString& folder,
                              const QString& name) {
        return folder + name == planted.name && QFileInfo(planted.name).isSymLink();
    };
    // Runs `run` of the shell choosing `folder`, and once more when it is
    // refused for the link `planted`, which the clerk then removes; adds
    // what it showed to `shown`.
    const auto runAgain = [&](const qf::test::PlantedLink& planted, const QString& folder,
                              bool (qf::shell::STANDARDSHELLWINDOW::*run)(),
                              QList<qf::rt::ShownMessage>* shown) {
        for (bool first = true;; first = false) {
            MessageScript script;
            ContinueWhenNewer newer;
            answerDialogs(folder);
            const bool ran = (shell_.get()->*run)();
            qf::test::dropWaitingModalAnswers();
            QStringList texts;
            for (const auto& m : script.shown()) texts.append(m.text);
            if (ran || !first || !refusedTheLink(planted, texts)) {
                *shown += script.shown();
                return ran;
            }
        }
    };
    // What `told` says before the lines of the link `planted`: a put-right
    // that did all else tells its account before them, once.
    const auto beforeTheLink = [](const qf::test::PlantedLink& planted, const QStringList& told) {
        QStringList rest;
        for (const QString& text : told) {
            QStringList lines;
            for (const QString& line : text.split('\n')) {
                if (line.contains(planted.name)) break;
                lines.append(line);
            }
            if (!lines.isEmpty()) rest.append(lines.join('\n'));
        }
        return rest;
    };
    // The messages of a start in `folder`.
    const auto started = [&](const QString& folder) {
        QStringList told;
        EXPECT_TRUE(qf::rt::setStartFolder(folder));
        shell_.reset();
        MessageScript startup;
        makeShell();
        for (const auto& m : startup.shown()) told.append(m.text);
        return told;
    };
    // The messages of a start in `folder`, started again when they refuse
    // the link `planted`, which the clerk then removes: then the account
    // told before the link's lines, where the second start tells nothing.
    const auto toldAtNextStart = [&](const qf::test::PlantedLink& planted, const QString& folder) {
        const QStringList told = started(folder);
        if (!refusedTheLink(planted, told)) return told;
        const QStringList again = started(folder);
        return again.isEmpty() ? beforeTheLink(planted, told) : again;
    };
    if (kind == StopKind::RestoreIntoADataFolderWithoutRoomToKeepItsTables) {
        // The network folder on a disk of its own with room for the backup's
        // copies but not for copies of the clerk's tables beside them:
        // refused before anything is copied, saying how much room it needs;
        // neither folder changes, and no start tells anything.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a disk";
        const QString disk = path("disk") + "/";
        const QString data = disk + "net/";
        const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(disk));
        QDir().mkpath(disk);
        ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m,mode=0755"), 0);
        const auto unmount = qScopeGuard([&] {
            qf::GNETPATH.clear();
            ASSERT_TRUE(qf::rt::setStartFolder(path("")));
            ::umount2(mountPoint.constData(), MNT_DETACH);
        });
        const auto inStart = [](const QString& f) { return f == "formats.dbf"; };
        const auto setUp = [&] {
            ASSERT_TRUE(qf::rt::setStartFolder(path("")));
            shell_.reset();
            QDir(path("run")).removeRecursively();
            QDir(data).removeRecursively();
            QFile::remove(disk + "filler");
            for (const QString& to : {start, bk, data}) QDir().mkpath(to);
            for (const QString& f : QDir(oldSet).entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(oldSet + f, (inStart(f) ? start : data) + f));
            for (const QString& f : QDir(bkSet).entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(bkSet + f, bk + f));
            for (const QString& to : {start, bk, data}) share(to);
            writeNetPath(start, QDir::cleanPath(data));
            // Room for the backup's copies, in whole pages, and 48 KB.
            qint64 copies = 48 * 1024;
            for (const QString& f : kSet)
                if (!inStart(f)) copies += (QFileInfo(bkSet + f).size() + 4095) / 4096 * 4096;
            struct statvfs fs {};
            ASSERT_EQ(::statvfs(mountPoint.constData(), &fs), 0);
            const qint64 fill = qint64(fs.f_bavail) * qint64(fs.f_frsize) - copies;
            ASSERT_GT(fill, 0);
            QFile filler(disk + "filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            ASSERT_EQ(filler.write(QByteArray(fill, 'x')), fill);
        };
        const QString lead = "Restore FAILED! There is no room in " + data +
                             " for checked copies of the backup's tables and to keep a copy of "
                             "yours while they replace them: it needs ";
        const QString end = ".\nMake room on the disk that holds " + QDir::cleanPath(data) +
                            ", then run Restore again.\nThe data files were left as they were.";
        // The names of the entries of `folder` not as in `before`, but for
        // what every start writes (the settings, the recent designs' index).
        // A link a second member put there that nothing took is none of
        // the runs'.
        qf::test::PlantedLink planted;
        const auto changed = [&](const QString& folder, const QMap<QString, QByteArray>& before) {
            const auto now = snapshot(folder);
            QStringList names;
            for (const QString& n : now.keys() + before.keys())
                if (now.value(n, "<none>") != before.value(n, "<none>") && !names.contains(n) &&
                    n != "sysset.dbf" && n != "last5.ntx" && !isPlanted(planted, folder, n))
                    names.append(n);
            return names.join(' ').toStdString();
        };
        setUp();
        const auto startBefore = snapshot(start);
        const auto dataBefore = snapshot(data);
        const ChildRun whole = runChild("restore", QDir::cleanPath(start), bk);
        ASSERT_FALSE(whole.killed);
        ASSERT_FALSE(whole.done);
        ASSERT_EQ(whole.messages.size(), 1) << whole.messages.join('\n').toStdString();
        EXPECT_TRUE(whole.messages[0].contains(lead) && whole.messages[0].endsWith(end))
            << whole.messages[0].toStdString();
        EXPECT_EQ(changed(start, startBefore), "");
        EXPECT_EQ(changed(data, dataBefore), "");
        // Refused before it copies anything, it reaches no fault point; any
        // it ever reaches before its refusal is stopped at.
        for (long killAt = whole.firstPoint + slice; killAt <= whole.lastPoint;
             killAt += kStopSlices) {
            SCOPED_TRACE(killAt);
            setUp();
            planted = {};
            const ChildRun stopped = runChild("restore", QDir::cleanPath(start), bk, killAt);
            ASSERT_TRUE(stopped.killed) << stopped.messages.join('\n').toStdString();
            QStringList inData = kSet + QStringList{"prname.ntx"};
            inData.removeIf(inStart);
            planted = qf::test::plantLink(
                linkCandidates({{start, {"formats.dbf"}}, {data, inData}}, bk), killAt, outside);
            ASSERT_FALSE(planted.name.isEmpty());
            SCOPED_TRACE(planted.name.toStdString());
            // The next start tells nothing, clears what the stop left, and
            // every table is the clerk's.
            const QStringList told = toldAtNextStart(planted, start);
            EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
            EXPECT_EQ(changed(start, startBefore), "");
            EXPECT_EQ(changed(data, dataBefore), "");
            // Restore again is refused the same way, changing nothing.
            QList<qf::rt::ShownMessage> again;
            EXPECT_FALSE(
                runAgain(planted, bk, &qf::shell::STANDARDSHELLWINDOW::GETDATAFILES, &again));
            ASSERT_EQ(again.size(), 1);
            EXPECT_TRUE(again[0].text.contains(lead) && again[0].text.endsWith(end))
                << again[0].text.toStdString();
            EXPECT_EQ(changed(start, startBefore), "");
            EXPECT_EQ(changed(data, dataBefore), "");
            letterKept();
            if (HasFatalFailure() || HasFailure()) return;
        }
        return;
    }
    if (kind == StopKind::BackupOntoADiskWithoutLinksOrRoomToKeepTheEarlierBackup) {
        // The backup folder on a disk of its own that makes no hard links (a
        // FAT stick), holding the earlier backup, with room for the new
        // copies but not for a copy of the earlier files beside them: refused
        // before anything changes, saying how much room it needs, however
        // far it got; the earlier backup stays byte for byte as it was, and
        // restores whole.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a disk";
        const QString disk = path("disk") + "/";
        const QString onDisk = disk + "bk/";
        const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(disk));
        QDir().mkpath(disk);
        ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m,mode=0755"), 0);
        const auto unmount = qScopeGuard([&] {
            qf::rt::fileio::setLinkFault({});
            ASSERT_TRUE(qf::rt::setStartFolder(path("")));
            shell_.reset();
            ::umount2(mountPoint.constData(), MNT_DETACH);
        });
        const auto setUp = [&] {
            ASSERT_TRUE(qf::rt::setStartFolder(path("")));
            shell_.reset();
            QDir(path("run")).removeRecursively();
            QDir(onDisk).removeRecursively();
            QFile::remove(disk + "filler");
            for (const QString& to : {start, onDisk}) QDir().mkpath(to);
            for (const QString& f : QDir(oldSet).entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(oldSet + f, start + f));
            for (const QString& f : QDir(bkSet).entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(bkSet + f, onDisk + f));
            for (const QString& to : {start, onDisk}) share(to);
            // Room for the new copies, in whole pages, and 8 KB: not for
            // a copy of the earlier layouts beside them.
            qint64 copies = 8 * 1024;
            for (const QString& f : kSet)
                copies += (QFileInfo(oldSet + f).size() + 4095) / 4096 * 4096;
            struct statvfs fs {};
            ASSERT_EQ(::statvfs(mountPoint.constData(), &fs), 0);
            const qint64 fill = qint64(fs.f_bavail) * qint64(fs.f_frsize) - copies;
            ASSERT_GT(fill, 0);
            QFile filler(disk + "filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            ASSERT_EQ(filler.write(QByteArray(fill, 'x')), fill);
        };
        const QString lead = "Backup FAILED! There is no room in " + onDisk +
                             " for the new backup and a copy of the one there, kept while the new "
                             "one replaces it: it needs ";
        const QString end = ".\nMake room on the disk that holds " + QDir::cleanPath(onDisk) +
                            ", then run Backup again.\nThe files in " + onDisk +
                            " were left as they were.";
        // The names of the entries of the backup folder not as in `before`;
        // but for the lock and work folder a stop leaves, which the next
        // Backup clears, unless `all`.
        // A link a second member put there that nothing took is none of
        // the runs'.
        qf::test::PlantedLink planted;
        const auto changed = [&](const QMap<QString, QByteArray>& before, bool all) {
            const auto now = snapshot(onDisk);
            QStringList names;
            for (const QString& n : now.keys() + before.keys())
                if (now.value(n, "<none>") != before.value(n, "<none>") && !names.contains(n) &&
                    (all || (n != ".qfbackup.lock" && !n.startsWith(".qfstage-"))) &&
                    !isPlanted(planted, onDisk, n))
                    names.append(n);
            return names.join(' ').toStdString();
        };
        setUp();
        const auto before = snapshot(onDisk);
        const ChildRun whole =
            runChild("backup", QDir::cleanPath(start), onDisk, 0, 0, {}, true, false);
        ASSERT_FALSE(whole.killed);
        ASSERT_FALSE(whole.done);
        ASSERT_EQ(whole.messages.size(), 1) << whole.messages.join('\n').toStdString();
        EXPECT_TRUE(whole.messages[0].contains(lead) && whole.messages[0].endsWith(end))
            << whole.messages[0].toStdString();
        EXPECT_EQ(changed(before, true), "");
        // Refused before it writes anything, it reaches no fault point; any
        // it ever reaches before its refusal is stopped at.
        for (long killAt = whole.firstPoint + slice; killAt <= whole.lastPoint;
             killAt += kStopSlices) {
            SCOPED_TRACE(killAt);
            setUp();
            planted = {};
            const ChildRun stopped =
                runChild("backup", QDir::cleanPath(start), onDisk, killAt, 0, {}, true, false);
            ASSERT_TRUE(stopped.killed) << stopped.messages.join('\n').toStdString();
            EXPECT_EQ(changed(before, false), "");
            planted = qf::test::plantLink(
                linkCandidates({{start, kSet + QStringList{"prname.ntx"}}}, onDisk), killAt,
                outside);
            ASSERT_FALSE(planted.name.isEmpty());
            SCOPED_TRACE(planted.name.toStdString());
            // Backup again is refused the same way, and clears what the stop left.
            toldAtNextStart(planted, start);
            qf::rt::fileio::setLinkFault([](const QString&, const QString&) { return true; });
            QList<qf::rt::ShownMessage> again;
            EXPECT_FALSE(
                runAgain(planted, onDisk, &qf::shell::STANDARDSHELLWINDOW::SAVEDATAFILES, &again));
            qf::rt::fileio::setLinkFault({});
            ASSERT_EQ(again.size(), 1);
            EXPECT_TRUE(again[0].text.contains(lead) && again[0].text.endsWith(end))
                << again[0].text.toStdString();
            EXPECT_EQ(changed(before, true), "");
            letterKept();
            if (HasFatalFailure() || HasFailure()) return;
        }
        if (slice != 0) return;
        // The earlier backup is one backup's files, and restores whole.
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        makeShell();
        MessageScript restore;
        ContinueWhenNewer newer;
        answerDialogs(onDisk);
        EXPECT_TRUE(shell_->GETDATAFILES());
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(start, p), pairBytes(bkSet, p)) << p.first;
        return;
    }
    const bool backup = kind == StopKind::Backup || kind == StopKind::BackupFailingNoLinks ||
                        kind == StopKind::BackupFailingNoRoom;
    // The network folder set to a link to the start folder, or to a bind
    // mount of it (another device to a rename): the same folder.
    const bool bound = kind == StopKind::RestoreIntoABindMountedDataFolder;
    const bool linked = kind == StopKind::RestoreIntoALinkedDataFolder || bound;
    if (bound && ::geteuid() != 0) GTEST_SKIP() << "needs root: a bind mount";
    const QByteArray net = QFile::encodeName(path("run/net"));
    const auto unbind = qScopeGuard([&] {
        if (bound) ::umount2(net.constData(), MNT_DETACH);
    });
    const bool failing = kind != StopKind::Backup && kind != StopKind::Restore && !linked;
    // Without room for second names of the kept files, the kept files
    // themselves go back: going back needs no room.
    const bool noRoom =
        kind == StopKind::RestoreFailingNoRoom || kind == StopKind::BackupFailingNoRoom;
    const bool noLinks =
        noRoom || kind == StopKind::RestoreFailingNoLinks || kind == StopKind::BackupFailingNoLinks;
    // What stands in the way of the third pair.
    const QString blocker = failing ? (backup ? bk : start) + ".prayers.dbt.new" : "";
    const auto reset = [&] {
        ASSERT_TRUE(qf::rt::setStartFolder(path("")));
        shell_.reset();
        if (bound) ::umount2(net.constData(), MNT_DETACH);
        QDir(path("run")).removeRecursively();
        // Each folder shared first, so that the files copied in are the
        // group's.
        for (const auto& [from, to] : {std::pair{oldSet, start}, std::pair{bkSet, bk}}) {
            QDir().mkpath(to);
            share(to);
            for (const QString& f : QDir(from).entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(from + f, to + f));
        }
        if (!blocker.isEmpty()) QDir().mkpath(blocker);
        if (bound) {
            ASSERT_TRUE(QDir().mkpath(path("run/net")));
            ASSERT_EQ(::mount(QFile::encodeName(QDir::cleanPath(start)).constData(),
                              net.constData(), nullptr, MS_BIND, nullptr),
                      0);
            writeNetPath(start, path("run/net"));
        } else if (linked) {
            ASSERT_TRUE(QFile::link(QDir::cleanPath(start), path("run/net")));
            writeNetPath(start, path("run/net"));
        }
    };
    const auto noNetPath = qScopeGuard([] { qf::GNETPATH.clear(); });
    // Whether each table of `folder` opens whole and is the old one or the
    // backup's; the names of those that are the backup's.
    const auto tablesIn = [&](const QString& folder) {
        QStringList names;
        for (const auto& p : kPairs) {
            qf::rt::Table t;
            EXPECT_TRUE(t.open(folder + p.first, {true, true})) << t.lastError().toStdString();
            EXPECT_TRUE(t.verify()) << t.lastError().toStdString();
            t.close();
            const QByteArray now = pairBytes(folder, p);
            const bool isOld = now == pairBytes(oldSet, p);
            EXPECT_TRUE(isOld || now == pairBytes(bkSet, p)) << p.first;
            if (!isOld) names.append(p.first);
        }
        return names;
    };

    const QString command = backup ? "backup" : "restore";
    reset();
    const ChildRun whole = runChild(command, QDir::cleanPath(start), bk, 0, 0, {}, noLinks, noRoom);
    ASSERT_FALSE(whole.killed);
    ASSERT_EQ(whole.done, !failing) << whole.messages.join('\n').toStdString();
    ASSERT_GT(whole.lastPoint, whole.firstPoint);
    if (failing) {
        ASSERT_EQ(whole.messages.size(), 1);
        EXPECT_TRUE(
            whole.messages[0].endsWith(backup ? "The files in " + bk + " were left as they were."
                                              : "The data files were left as they were."))
            << whole.messages[0].toStdString();
    }

    for (long killAt = whole.firstPoint + slice; killAt <= whole.lastPoint; killAt += kStopSlices) {
        SCOPED_TRACE(killAt);
        reset();
        const ChildRun stopped =
            runChild(command, QDir::cleanPath(start), bk, killAt, 0, {}, noLinks, noRoom);
        ASSERT_TRUE(stopped.killed) << stopped.messages.join('\n').toStdString();
        bool replacedWhole = backup;
        for (const auto& p : kPairs)
            replacedWhole = replacedWhole && pairBytes(bk, p) == pairBytes(oldSet, p);
        // Whether each file of the pair of the earlier backup is in a kept-
        // folder of `bk`, or (`orLeftBack`) where a return that moved it
        // stopped: in place or under its work name beside its table (the
        // next open finishes a committed return, and the next Backup gives
        // an uncommitted one back to the kept folder first).
        const auto earlierKept = [&](const std::pair<const char*, const char*>& p,
                                     bool orLeftBack = false) {
            for (const char* file : {p.first, p.second}) {
                if (!file) continue;
                const QByteArray bytes = qf::test::readAll(bkSet + file);
                bool held = orLeftBack && (qf::test::readAll(bk + "." + file + ".new") == bytes ||
                                           qf::test::readAll(bk + file) == bytes);
                for (const QString& k : QDir(bk).entryList({"kept-*"}, QDir::Dirs))
                    held = held || qf::test::readAll(bk + k + "/" + file) == bytes;
                if (!held) return false;
            }
            return true;
        };
        QList<const std::pair<const char*, const char*>*> onlyKept;
        if (backup && !replacedWhole) {
            // Until the new backup is whole, each file of the earlier one is
            // in place or in a kept- folder.
            for (const auto& p : kPairs) {
                const bool inPlace = pairBytes(bk, p) == pairBytes(bkSet, p);
                EXPECT_TRUE(inPlace || earlierKept(p, true))
                    << p.first << " of the earlier backup is lost";
                if (!inPlace) onlyKept.append(&p);
            }
        }

        const qf::test::PlantedLink planted = qf::test::plantLink(
            linkCandidates({{start, kSet + QStringList{"prname.ntx"}}}, bk), killAt, outside);
        ASSERT_FALSE(planted.name.isEmpty());
        SCOPED_TRACE(planted.name.toStdString());
        // The folder as the stop left it reached by another path (renamed, as
        // another workstation mounts it elsewhere) is told what its own path
        // is told; a copy taken first, links and times too, stands in for it.
        const QString moved = path("run/moved") + "/";
        QStringList toldMoved;
        // (The network folder's link names the start folder by its path.)
        if (!linked) {
            const QString asLeft = path("run/asLeft");
            ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(start), asLeft}), 0);
            ASSERT_TRUE(QDir().rename(QDir::cleanPath(start), QDir::cleanPath(moved)));
            ASSERT_TRUE(qf::rt::setStartFolder(moved));
            MessageScript startup;
            makeShell();
            for (const auto& m : startup.shown()) toldMoved.append(m.text);
            shell_.reset();
            ASSERT_TRUE(qf::rt::setStartFolder(path("")));
            ASSERT_TRUE(QDir(moved).removeRecursively());
            ASSERT_TRUE(QDir().rename(asLeft, QDir::cleanPath(start)));
        }

        // The next start.
        QStringList told = started(start);
        // The same account at either path, each naming its own files.
        if (!linked) {
            EXPECT_EQ(told.join("\n\n"), toldMoved.join("\n\n").replace(QDir::cleanPath(moved),
                                                                        QDir::cleanPath(start)));
        }
        // Refused for the link: started again once it is gone.
        if (refusedTheLink(planted, told)) {
            const QStringList again = started(start);
            told = again.isEmpty() ? beforeTheLink(planted, told) : again;
        }

        // A link under a kept file's name is left where it is and named
        // among the files left in the kept folder; the account is otherwise
        // the one told without it.
        const QString plantedIn = planted.name.section('/', 0, -2) + "/";
        const QString linkLeft =
            "\nKept files that are no longer yours of before it, and so were not put back, are "
            "left in " +
            plantedIn + ": " + planted.name.section('/', -1) + " (a link to " + outside +
            ", which is a file).";
        for (QString& t : told) {
            if (!t.contains(linkLeft)) continue;
            EXPECT_TRUE(QFileInfo(planted.name).isSymLink());
            t.remove(linkLeft);
        }

        const QStringList fromBackup = tablesIn(start);
        qf::data::CPPRAYERS prayers;
        ASSERT_TRUE(prayers.status().isEmpty()) << prayers.status().toStdString();
        EXPECT_TRUE(QFile::exists(start + "prname.ntx"));
        QStringList inOrder;
        for (prayers.goTop(); !prayers.eof(); prayers.skip())
            inOrder.append(prayers.PRNAME().toString().trimmed());
        QStringList sorted = inOrder;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(inOrder, sorted);
        prayers.setOrder(0);
        int records = 0;
        for (prayers.goTop(); !prayers.eof(); prayers.skip()) ++records;
        EXPECT_EQ(inOrder.size(), records) << "the index holds every prayer";
        prayers.close();

        if (backup) {
            EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
            EXPECT_TRUE(fromBackup.isEmpty()) << fromBackup.join(' ').toStdString();
        } else if (!told.isEmpty()) {
            ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
            const QString text = told[0];
            if (fromBackup.size() == 4 && text == "Restore from " + bk + " finished.") {
                // Stopped once the files they replaced were let go, before
                // it was told: finished, and no kept- folder is left.
                EXPECT_TRUE(QDir(start).entryList({"kept-*"}, QDir::Dirs).isEmpty());
            } else if (fromBackup.size() == 4) {
                // Stopped with every table in place, only the closing steps
                // were left: finished, the files they replaced, and only
                // those, kept where the message says.
                const QString lead =
                    "Restore from " + bk + " finished; the files it replaced are kept in ";
                EXPECT_TRUE(text.startsWith(lead)) << text.toStdString();
                const QString kept = folderAfter(text, lead);
                EXPECT_TRUE(QFileInfo(QDir::cleanPath(kept)).fileName().startsWith("kept-"))
                    << kept.toStdString();
                QStringList keptFiles;
                for (const auto& p : kPairs) {
                    EXPECT_EQ(pairBytes(kept, p), pairBytes(oldSet, p)) << p.first;
                    keptFiles << p.first;
                    if (p.second) keptFiles << p.second;
                }
                keptFiles.sort();
                // (The link, named as left there, is none of them.)
                QStringList keptNow = QDir(kept).entryList(QDir::Files | QDir::Hidden, QDir::Name);
                keptNow.removeIf([&](const QString& n) {
                    return isPlanted(planted, QDir::cleanPath(kept) + "/", n);
                });
                EXPECT_EQ(keptNow, keptFiles);
            } else {
                // Else every table went back as it was.
                EXPECT_TRUE(fromBackup.isEmpty()) << fromBackup.join(' ').toStdString();
                EXPECT_EQ(text, "Restore from " + bk +
                                    " did not finish; your tables are as they were before it. "
                                    "Run Restore again to restore them.")
                    << text.toStdString();
            }
        }
        if (!backup) {
            // A kept- folder that is left is named; but for one the put-right
            // emptied that only the link keeps, which is no file of the
            // clerk's (a file the run did not record is never taken in).
            for (const QString& k : QDir(start).entryList({"kept-*"}, QDir::Dirs)) {
                if (start + k + "/" == plantedIn &&
                    QDir(plantedIn).entryList(QDir::AllEntries | QDir::Hidden |
                                              QDir::NoDotAndDotDot | QDir::System) ==
                        QStringList{planted.name.section('/', -1)})
                    continue;
                EXPECT_TRUE(told.join('\n').contains(start + k + "/"))
                    << k.toStdString() << ": " << told.join('\n').toStdString();
            }
        }
        if (!backup && told.isEmpty()) {
            // Told nothing: nothing was replaced, or all of it was and the
            // stopped run had told it.
            EXPECT_TRUE(fromBackup.isEmpty() || fromBackup.size() == 4)
                << fromBackup.join(' ').toStdString();
            if (fromBackup.size() == 4) {
                EXPECT_TRUE(!stopped.messages.isEmpty() &&
                            stopped.messages.last().startsWith("Restore is complete: "))
                    << "placed and stopped before it was told, then told nothing";
            }
        }

        // The command again completes the work; refused for the link, it is
        // run again once the link is gone.
        if (!blocker.isEmpty()) QDir(blocker).removeRecursively();
        QList<qf::rt::ShownMessage> shown;
        if (backup) {
            // The stopped backup restores only as one backup's tables; a
            // folder left holding tables of two is refused, naming them.
            const auto before = snapshot(start);
            const bool restored =
                runAgain(planted, bk, &qf::shell::STANDARDSHELLWINDOW::GETDATAFILES, &shown);
            ASSERT_EQ(shown.size(), 1);
            const QString text = shown[0].text;
            const QStringList taken = tablesIn(start);
            if (restored) {
                EXPECT_TRUE(taken.isEmpty() || taken.size() == 4) << text.toStdString();
            } else {
                EXPECT_TRUE(text.startsWith("Restore FAILED! The backup begun in " + bk))
                    << text.toStdString();
                EXPECT_TRUE(text.contains("\nOf that backup: ")) << text.toStdString();
                EXPECT_TRUE(text.contains("\nOf the backup before it: ")) << text.toStdString();
                EXPECT_EQ(snapshot(start), before);
            }
            // What only a kept- folder holds of the earlier backup is held
            // there still once a Backup has replaced the stopped one.
            onlyKept.removeIf([&](const auto* p) {
                EXPECT_TRUE(pairBytes(bk, *p) == pairBytes(bkSet, *p) || earlierKept(*p, true))
                    << p->first << " of the earlier backup is lost";
                return pairBytes(bk, *p) == pairBytes(bkSet, *p);
            });
            EXPECT_TRUE(
                runAgain(planted, bk, &qf::shell::STANDARDSHELLWINDOW::SAVEDATAFILES, &shown));
            for (const auto& p : kPairs)
                EXPECT_EQ(pairBytes(bk, p), pairBytes(start, p)) << p.first;
            for (const auto* p : onlyKept) EXPECT_TRUE(earlierKept(*p)) << p->first;
        } else {
            EXPECT_TRUE(
                runAgain(planted, bk, &qf::shell::STANDARDSHELLWINDOW::GETDATAFILES, &shown));
            for (const auto& p : kPairs)
                EXPECT_EQ(pairBytes(start, p), pairBytes(bkSet, p)) << p.first;
        }
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().caption.endsWith("is complete"))
            << shown.last().text.toStdString();
        // The letter the link led to is as it was, and every file of the set
        // is an ordinary file at its name: the link went nowhere into place.
        letterKept();
        struct stat st {};
        for (const QString& folder : {start, bk})
            for (const QString& f : kSet)
                EXPECT_TRUE(::lstat(QFile::encodeName(folder + f).constData(), &st) == 0 &&
                            S_ISREG(st.st_mode))
                    << (folder + f).toStdString();
        // A Restore only reads the backup folder: a link under a work name
        // there is none of a Backup's replace to finish, and is left for the
        // next Backup into the folder, which removes it as a name. Nor is
        // the index built where it is an ordinary file: a link under its
        // work name is left for the next build, which removes it so.
        const QString plantedAs = planted.name.section('/', -1);
        const bool untaken =
            (!backup && plantedIn == bk &&
             (plantedAs.endsWith(".new") || plantedAs.endsWith(".replace"))) ||
            (plantedIn == start && plantedAs == ".prname.ntx.new" &&
             qf::rt::nameOnDisk(start + "prname.ntx").kind == qf::rt::NameOnDisk::File);
        if (untaken && QFileInfo(planted.name).isSymLink()) {
            EXPECT_TRUE(QFile::remove(planted.name));
        }
        EXPECT_TRUE(workLeftovers(start).isEmpty()) << workLeftovers(start).join(' ').toStdString();
        EXPECT_TRUE(workLeftovers(bk).isEmpty()) << workLeftovers(bk).join(' ').toStdString();
        if (HasFatalFailure() || HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Maintenance, StoppedRun,
    testing::Combine(
        testing::Values(StopKind::Backup, StopKind::Restore, StopKind::RestoreFailing,
                        StopKind::RestoreFailingNoLinks, StopKind::BackupFailingNoLinks,
                        StopKind::RestoreFailingNoRoom, StopKind::BackupFailingNoRoom,
                        StopKind::RestoreIntoALinkedDataFolder,
                        StopKind::RestoreIntoABindMountedDataFolder,
                        StopKind::RestoreIntoADataFolderWithoutRoomToKeepItsTables,
                        StopKind::BackupOntoADiskWithoutLinksOrRoomToKeepTheEarlierBackup),
        testing::Range(0, kStopSlices)),
    stopName);

// A restore whose later pair cannot be put in place gives every pair it
// replaced its old files back: the start folder is byte for byte as before,
// as the message says.
TEST_F(Maintenance, RestoreWhoseLaterPairFailsPutsEveryTableBack) {
    const QString backup = backupTo("bk");
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    setText("Newer", "OT1", "{\\rtf1 A later design}");
    addPrayer("Later", false);
    {
        qf::rt::Table prayers;
        ASSERT_TRUE(prayers.open(path("prayers.dbf"), {}));
        ASSERT_TRUE(prayers.createIndex(path("prname.ntx"), "PRNAME"));
    }
    const struct {
        const char* pair;
        const char* blocker;  // stands where the pair's new file must go
        QString told;         // the clerk's files named, never the work files
    } cases[] = {{"first", ".formats.dbf.new", path("formats.dbf")},
                 {"second", ".layout.dbt.new", path("layout.dbf") + " and " + path("layout.dbt")},
                 {"third", ".prayers.dbt.new", path("prayers.dbf") + " and " + path("prayers.dbt")},
                 {"fourth", ".maildata.dbf.new", path("maildata.dbf")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pair);
        ASSERT_TRUE(QDir().mkpath(path(c.blocker)));
        const auto before = snapshot(path(""));
        MessageScript script;
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_FALSE(shell_->GETDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text.toStdString(),
                  ("An error has occurred, restore could not be completed.\n" + c.told +
                   " could not be replaced: File exists\nThe data files were left as they were.")
                      .toStdString());
        EXPECT_EQ(snapshot(path("")), before);
        QDir(path(c.blocker)).removeRecursively();
    }
    MessageScript script;
    ContinueWhenNewer newer;
    answerDialogs(backup);
    EXPECT_TRUE(shell_->GETDATAFILES());
    for (const QString& f : kSet)
        EXPECT_EQ(qf::test::readAll(path(f)), qf::test::readAll(backup + f)) << f.toStdString();
}

namespace {

// While it lives, renames that `fault` answers true for fail as on a folder
// that drops out.
// A new release's addresses, the clerk's in `from` and one more, shipped
// into `start`.
bool shipAddresses(const QString& from, const QString& start) {
    const QString shipped = from + "shipped-addresses.dbf";
    QFile::remove(shipped);
    if (!QFile::copy(from + "maildata.dbf", shipped)) return false;
    qf::rt::Table t;
    if (!t.open(shipped, {false, false}) || !t.append() || !t.fieldPut("LASTNAME", "Shipped") ||
        !t.commit())
        return false;
    t.close();
    return QFile::rename(shipped, start + "_maildata.dbf");
}

class FailingRenames {
public:
    explicit FailingRenames(std::function<bool(const QString&, const QString&)> fault) {
        qf::rt::fileio::setRenameFault(std::move(fault));
    }
    ~FailingRenames() { qf::rt::fileio::setRenameFault({}); }
    FailingRenames(const FailingRenames&) = delete;
    FailingRenames& operator=(const FailingRenames&) = delete;
};

// While it lives, links fail as on a file system without hard links.
class NoHardLinks {
public:
    NoHardLinks() {
        qf::rt::fileio::setLinkFault([](const QString&, const QString&) { return true; });
    }
    ~NoHardLinks() { qf::rt::fileio::setLinkFault({}); }
    NoHardLinks(const NoHardLinks&) = delete;
    NoHardLinks& operator=(const NoHardLinks&) = delete;
};

// While it lives, the copies a return makes in a work folder fail as on a full disk.
class NoRoomToGoBack {
public:
    NoRoomToGoBack() {
        qf::rt::setCopyFault([](const QString&, const QString& to) {
            return to.contains("/back/") || QFileInfo(to).fileName().startsWith(".back-");
        });
    }
    ~NoRoomToGoBack() { qf::rt::setCopyFault({}); }
    NoRoomToGoBack(const NoRoomToGoBack&) = delete;
    NoRoomToGoBack& operator=(const NoRoomToGoBack&) = delete;
};

}  // namespace

// A second fault while a failed restore puts the earlier pairs back, or
// while it finishes the pair that failed: the failed run puts the folder
// right at once, from the kept files; where the fault stops that too, each
// file is told as what it is, every file that is not as it was is kept
// whole in the one visible folder the message names, and the next start,
// the fault gone, puts every table back as it was and tells it.
TEST_F(Maintenance, SecondFaultKeepsEveryReplacedFile) {
    const QString backup = backupTo("bk");
    backdate(backup, QDateTime::currentDateTime().addDays(-2));
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    setText("Newer", "OT1", "{\\rtf1 A later design}");
    addPrayer("Later", false);
    {
        qf::rt::Table formats;
        ASSERT_TRUE(formats.open(path("formats.dbf"), {}));
        ASSERT_TRUE(formats.append());
        ASSERT_TRUE(formats.commit());
    }
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString old = path("old") + "/";
    QDir().mkpath(old);
    for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(path(f), old + f));

    enum class Fault { BackBeforeCommit, BackAfterCommit, LayoutAfterCommit };
    const struct {
        const char* fault;
        Fault kind;
        QString told;      // what the failure says of the tables; empty: left as they were
        QStringList kept;  // the files kept, each as it was
    } cases[] = {
        {"every move back fails", Fault::BackBeforeCommit, "", {}},
        // (Of a pair going back, the memo file went back first.)
        {"the move back of layout.dbf fails once committed",
         Fault::BackAfterCommit,
         "\nAs they were: formats.dbf, prayers.dbf, prayers.dbt, maildata.dbf.\n"
         "As they were once they are next opened: layout.dbf, layout.dbt.\n",
         {"layout.dbf", "layout.dbt"}},
        {"layout.dbf cannot take its name once committed", Fault::LayoutAfterCommit, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(qf::rt::setStartFolder(path("")));
        for (const QString& f : kSet) qf::test::writeAll(path(f), qf::test::readAll(old + f));
        // The third pair cannot go in, so the first two go back.
        ASSERT_TRUE(QDir().mkpath(path(".prayers.dbt.new")));
        bool goingBack = false;
        MessageScript script;
        {
            FailingRenames fails([&](const QString& from, const QString&) {
                goingBack = goingBack || from.contains("/back/");
                switch (c.kind) {
                    case Fault::BackBeforeCommit:
                        return from.contains("/back/");
                    case Fault::BackAfterCommit:
                        return goingBack && from.endsWith("/.layout.dbf.new");
                    case Fault::LayoutAfterCommit:
                        return !goingBack && from.endsWith("/.layout.dbf.new");
                }
                return false;
            });
            ContinueWhenNewer newer;
            answerDialogs(backup);
            EXPECT_FALSE(shell_->GETDATAFILES());
        }
        QDir(path(".prayers.dbt.new")).removeRecursively();
        ASSERT_FALSE(script.shown().isEmpty());
        const QString text = script.shown().last().text;
        if (c.told.isEmpty()) {
            EXPECT_TRUE(text.endsWith("The data files were left as they were."))
                << text.toStdString();
            for (const auto& p : kPairs) EXPECT_EQ(pairBytes(here, p), pairBytes(old, p));
            EXPECT_TRUE(QDir(here).entryList({"kept-*"}, QDir::Dirs).isEmpty());
        } else {
            EXPECT_TRUE(text.contains(c.told)) << text.toStdString();
            EXPECT_TRUE(
                text.contains("\nThey could not be put back as they were, and no table of the set "
                              "is opened until they are: "))
                << text.toStdString();
            const QString kept = folderAfter(text, "The files they replaced are kept in ");
            ASSERT_FALSE(kept.isEmpty()) << text.toStdString();
            EXPECT_TRUE(QFileInfo(QDir::cleanPath(kept)).fileName().startsWith("kept-"));
            for (const QString& f : c.kept)
                EXPECT_EQ(qf::test::readAll(kept + f), qf::test::readAll(old + f))
                    << f.toStdString();
        }

        // The next start puts every table back as it was, and tells it once.
        MessageScript startup;
        makeShell();
        QStringList atStart;
        for (const auto& m : startup.shown()) atStart.append(m.text);
        if (c.told.isEmpty()) {
            EXPECT_TRUE(atStart.isEmpty()) << atStart.join('\n').toStdString();
        } else {
            ASSERT_EQ(atStart.size(), 1);
            EXPECT_EQ(atStart[0], "Restore from " + backup +
                                      " did not finish; your tables are as they were before it. "
                                      "Run Restore again to restore them.");
        }
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(here, p), pairBytes(old, p)) << p.first;

        // Restore again completes.
        MessageScript again;
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_TRUE(shell_->GETDATAFILES());
        for (const QString& f : kSet)
            EXPECT_EQ(qf::test::readAll(path(f)), qf::test::readAll(backup + f));
        EXPECT_TRUE(workLeftovers(here).isEmpty()) << workLeftovers(here).join(' ').toStdString();
    }
}

// A restore killed between the two files of a pair, then the folder cannot
// be put right: a rename fails, or there is no room for the copies that go
// back where the file system makes no links. The start says why and writes
// nothing; every open of a table there refuses, saying why and what frees
// it; once the fault is gone the next open puts every table back as it was.
TEST_F(Maintenance, KilledRestoreWhoseFolderCannotBePutRight) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    const QString killed = path("killed") + "/";
    ASSERT_TRUE(killRestoreAtTheLayoutsCommit(start, here, backup));
    // A new release's addresses wait beside them: the start tells the
    // refusal once, and the upgrade runs at the start that follows the
    // put-right.
    ASSERT_TRUE(shipAddresses(here, start));
    ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(start), QDir::cleanPath(killed)}), 0);
    // Stock formats of neither the clerk nor the backup.
    const QString other = path("otherformats") + "/";
    QDir().mkpath(other);
    ASSERT_TRUE(QFile::copy(here + "formats.dbf", other + "formats.dbf"));
    {
        qf::rt::Table formats;
        ASSERT_TRUE(formats.open(other + "formats.dbf", {}));
        ASSERT_TRUE(formats.append());
        ASSERT_TRUE(formats.commit());
    }
    const QByteArray handCopy = qf::test::readAll(other + "formats.dbf");
    const struct {
        const char* what;
        bool noRoom;
        QString cause;
        bool handCopy;   // formats.dbf copied over by hand first
        QString remedy;  // what frees the folder: for an error of no known cause, the disk's
    } cases[] = {
        {"a rename fails", false, "Input/output error", false,
         "Bring back the disk that holds " + QDir::cleanPath(start)},
        {"no room for a copy of what is found in place of the kept formats", true,
         "the disk is full", true, "Make room on the disk that holds " + QDir::cleanPath(start)},
        {"a rename fails after formats.dbf was copied over by hand", false, "Input/output error",
         true, "Bring back the disk that holds " + QDir::cleanPath(start)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(killed), QDir::cleanPath(start)}),
                  0);
        // The kept folder's files: the clerk's only copies.
        const auto tablesNow = [&] {
            QMap<QString, QByteArray> files;
            for (const QString& k : QDir(start).entryList({"kept-*"}, QDir::Dirs)) {
                const auto kept = snapshot(start + k + "/");
                for (auto it = kept.begin(); it != kept.end(); ++it)
                    files.insert(k + "/" + it.key(), it.value());
            }
            return files;
        };
        const auto before = tablesNow();
        if (c.handCopy) qf::test::writeAll(start + "formats.dbf", handCopy);
        {
            FailingRenames fails([&](const QString& from, const QString&) {
                return !c.noRoom && from.endsWith("/.layout.dbf.new");
            });
            // Without links, what is found in place is kept by a copy, which
            // needs room; going back needs none.
            if (c.noRoom) {
                qf::rt::fileio::setLinkFault([](const QString&, const QString&) { return true; });
                qf::rt::setCopyFault([](const QString&, const QString& to) {
                    return QFileInfo(to).fileName().startsWith(".back-") ||
                           QFileInfo(to).fileName().startsWith("found");
                });
            }
            const auto noFaults = qScopeGuard([] {
                qf::rt::fileio::setLinkFault({});
                qf::rt::setCopyFault({});
            });
            ASSERT_TRUE(qf::rt::setStartFolder(start));
            MessageScript startup;
            makeShell();
            QStringList told;
            for (const auto& m : startup.shown()) told.append(m.text);
            ASSERT_EQ(told.size(), 1) << told.join("\n---\n").toStdString();
            EXPECT_TRUE(told.join('\n').contains(
                "A restore from " + backup + " into " + start +
                " stopped part way, and its tables cannot be put back as they were before it; "
                "no table of " +
                start + " is opened until they are:\n"))
                << told.join('\n').toStdString();
            EXPECT_TRUE(told.join('\n').contains(c.cause)) << told.join('\n').toStdString();
            // Every open refuses and says why; the kept files stay as they are.
            for (const auto& p : kPairs) {
                qf::rt::Table t;
                EXPECT_FALSE(t.open(start + p.first, {true, true})) << p.first;
                EXPECT_TRUE(t.lastError().contains(c.cause)) << t.lastError().toStdString();
            }
            // Backup and Restore are refused the same way, before they ask
            // anything. No message offers a command that is refused: each
            // ends with what frees the folder.
            MessageScript commands;
            EXPECT_FALSE(shell_->SAVEDATAFILES());
            EXPECT_FALSE(shell_->GETDATAFILES());
            EXPECT_EQ(commands.shown().size(), 2);
            told.clear();
            for (const auto& m : startup.shown() + commands.shown()) told.append(m.text);
            ASSERT_EQ(told.size(), 3);
            for (const QString& text : told) {
                EXPECT_TRUE(text.contains(c.cause)) << text.toStdString();
                EXPECT_FALSE(text.contains("Restore on the") || text.contains("Run Restore") ||
                             text.contains("Reindex"))
                    << text.toStdString();
                EXPECT_TRUE(text.contains("\n" + c.remedy +
                                          ", then open a table or start the program again: that "
                                          "puts it right."))
                    << text.toStdString();
            }
            // Each kept file is as it was, or went back into place by itself
            // (going back without room); the hand copy is kept as found
            // beside them, where there is room.
            const auto keptNow = tablesNow();
            int wentBack = 0;
            for (auto it = before.begin(); it != before.end(); ++it) {
                if (c.noRoom && !keptNow.contains(it.key()) &&
                    qf::test::readAll(start + it.key().section('/', 1)) == it.value()) {
                    ++wentBack;
                    continue;
                }
                EXPECT_EQ(keptNow.value(it.key()), it.value()) << it.key().toStdString();
            }
            EXPECT_EQ(keptNow.size(), before.size() - wentBack + (c.handCopy && !c.noRoom ? 1 : 0));
            // The upgrade wrote nothing.
            for (const QString& f : QStringList{"maildata.dbf", "_maildata.dbf"})
                EXPECT_EQ(qf::test::readAll(start + f), qf::test::readAll(killed + f))
                    << f.toStdString();
            EXPECT_EQ(QDir(start).entryList({"*.olf", "*.olt"}), QStringList());
        }
        // The fault gone, the next open puts the folder right first.
        qf::data::LAYOUTS layouts;
        ASSERT_TRUE(layouts.status().isEmpty()) << layouts.status().toStdString();
        layouts.close();
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first;
        MessageScript later;
        QTest::qWait(0);
        QStringList told;
        for (const auto& m : later.shown()) told.append(m.text);
        // A file found in its place and kept by the attempt that failed is
        // named once the put-right ends.
        ASSERT_EQ(told.size(), 1);
        const QString wentBack = "Restore from " + backup +
                                 " did not finish; your tables are as they were before it. "
                                 "Run Restore again to restore them.";
        if (!c.handCopy) {
            EXPECT_EQ(told[0], wentBack);
        } else {
            const QString lead =
                "\nFiles found in their place, neither the backup's nor yours of before, are "
                "kept in ";
            EXPECT_TRUE(told[0].startsWith(wentBack + lead)) << told[0].toStdString();
            EXPECT_TRUE(told[0].endsWith(": found-formats.dbf.")) << told[0].toStdString();
            const QString keptAt = folderAfter(told[0], lead).section(": ", 0, 0);
            EXPECT_EQ(qf::test::readAll(keptAt + "found-formats.dbf"), handCopy);
        }
        // The next start brings the release's addresses in.
        shell_.reset();
        MessageScript next;
        makeShell();
        for (const auto& m : next.shown()) ADD_FAILURE() << m.text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(start + "_maildata.dbf"));
        qf::rt::Table addresses;
        ASSERT_TRUE(addresses.open(start + "maildata.dbf", {true, true}));
        bool found = false;
        for (addresses.goTop(); !addresses.eof(); addresses.skip())
            found = found || addresses.fieldGet("LASTNAME").toString().trimmed() == "Shipped";
        EXPECT_TRUE(found);
    }
    // A Restore refused at its journal write leaves the journal it found,
    // and every file, as they were.
    const QByteArray journal = qf::test::readAll(start + ".qfrestore");
    ASSERT_FALSE(journal.isEmpty());
    const auto files = snapshot(start);
    {
        qf::rt::setRecordWriteFault(
            [](const QString& file) { return file.endsWith("/.qfrestore"); });
        const auto noFault = qScopeGuard([] { qf::rt::setRecordWriteFault({}); });
        MessageScript refused;
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_FALSE(shell_->GETDATAFILES());
        ASSERT_EQ(refused.shown().size(), 1);
        EXPECT_TRUE(refused.shown()[0].text.contains("the disk is full"))
            << refused.shown()[0].text.toStdString();
        EXPECT_TRUE(refused.shown()[0].text.endsWith("The data files were left as they were."))
            << refused.shown()[0].text.toStdString();
    }
    EXPECT_EQ(qf::test::readAll(start + ".qfrestore"), journal);
    EXPECT_EQ(snapshot(start), files);
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

// A kept file goes back only when it is what was kept: one changed since
// (the backup's pair written over it, cut short, another table under its
// name, or the file in place itself under a second name) stays where it
// is, named with what it holds, and the pair in place stays too; the tables
// are never told as they were where they are not.
TEST_F(Maintenance, KilledRestoreWhoseKeptFilesChanged) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    const QString killed = path("killed");
    ASSERT_TRUE(killRestoreAtTheLayoutsCommit(start, here, backup));
    ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(start), killed}), 0);
    const QString keptName = QDir(start).entryList({"kept-*"}, QDir::Dirs).value(0);
    ASSERT_FALSE(keptName.isEmpty());
    const QString kept = start + keptName + "/";
    const QByteArray clerks = qf::test::readAll(kept + "layout.dbf");
    const QByteArray theBackups = qf::test::readAll(backup + "layout.dbf");
    const QString outside = path("outside") + "/";
    QDir().mkpath(outside);
    const struct {
        const char* what;
        std::function<void()> change;
        QString named;  // how the message names the kept file; empty: it is not kept
    } cases[] = {
        {"the backup's pair written over the kept one",
         [&] {
             qf::test::writeAll(kept + "layout.dbf", theBackups);
             qf::test::writeAll(kept + "layout.dbt", qf::test::readAll(backup + "layout.dbt"));
         },
         {}},
        {"the kept table cut short",
         [&] { qf::test::writeAll(kept + "layout.dbf", clerks.left(clerks.size() / 2)); },
         "layout.dbf (neither the backup's file nor yours of before it)"},
        {"another table under the kept name",
         [&] { qf::test::writeAll(kept + "layout.dbf", qf::test::readAll(here + "formats.dbf")); },
         "layout.dbf (neither the backup's file nor yours of before it)"},
        {"the file in place under the kept name",
         [&] {
             QFile::remove(kept + "layout.dbf");
             ASSERT_EQ(::link(QFile::encodeName(start + ".layout.dbf.new").constData(),
                              QFile::encodeName(kept + "layout.dbf").constData()),
                       0);
         },
         {}},
        // Never read through, nor moved into place, whatever it leads to.
        {"a link under the kept name to a file outside holding the kept bytes",
         [&] {
             qf::test::writeAll(outside + "layout.dbf", clerks);
             QFile::remove(kept + "layout.dbf");
             ASSERT_TRUE(QFile::link(outside + "layout.dbf", kept + "layout.dbf"));
         },
         "layout.dbf (a link to " + outside + "layout.dbf, which is a file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", killed, QDir::cleanPath(start)}), 0);
        c.change();
        const QByteArray keptNow = qf::test::readAll(kept + "layout.dbf");
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        const QString told = toldAtStart();
        const QString lead = "Restore from " + backup +
                             " did not finish; your tables are as they were before it but for "
                             "layout.dbf, which no kept copy can replace. Run Restore again to "
                             "restore them.";
        EXPECT_TRUE(told.startsWith(lead)) << told.toStdString();
        if (!c.named.isEmpty()) {
            EXPECT_TRUE(
                told.contains("\nKept files that are no longer yours of before it, and "
                              "so were not put back, are left in " +
                              kept + ": " + c.named + "."))
                << told.toStdString();
        }
        // Never named as the clerk's.
        EXPECT_FALSE(told.contains("kept in " + kept + ": layout.dbf")) << told.toStdString();
        // The layouts in place are the backup's, whole, and open; every
        // other table is the clerk's; a changed kept file stays as it is.
        EXPECT_EQ(pairBytes(start, kPairs[1]), pairBytes(backup, kPairs[1]));
        for (const auto& p : {kPairs[0], kPairs[2], kPairs[3]})
            EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first;
        if (!c.named.isEmpty()) {
            EXPECT_EQ(qf::test::readAll(kept + "layout.dbf"), keptNow);
        }
        EXPECT_FALSE(QFileInfo(start + "layout.dbf").isSymLink());
        if (QFileInfo::exists(outside + "layout.dbf")) {
            EXPECT_EQ(qf::test::readAll(outside + "layout.dbf"), clerks);
        }
        qf::data::LAYOUTS layouts;
        EXPECT_TRUE(layouts.status().isEmpty()) << layouts.status().toStdString();
    }
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

// A put-right takes only the files it recorded, each where its name is an
// ordinary file: a found- file copied into the kept folder by hand is not
// taken in, an index kept under a name that is a link is left, named, and
// built again instead, and the pair found in place of a table reached
// through a link is kept as the bytes the link led to, never as the link.
TEST_F(Maintenance, KilledRestoreTakesOnlyTheOrdinaryFilesItRecorded) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    const QString killed = path("killed");
    ASSERT_TRUE(killRestoreAtTheLayoutsCommit(start, here, backup));
    ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(start), killed}), 0);
    const QString keptName = QDir(start).entryList({"kept-*"}, QDir::Dirs).value(0);
    ASSERT_FALSE(keptName.isEmpty());
    const QString kept = start + keptName + "/";
    const QString outside = path("outside") + "/";
    const QString share = path("share") + "/";
    const QString wentBack = "Restore from " + backup +
                             " did not finish; your tables are as they were before it. Run "
                             "Restore again to restore them.";
    const QString left =
        "\nKept files that are no longer yours of before it, and so were not put back, are left "
        "in " +
        kept + ": ";
    QByteArray saved;  // what another workstation saved through its link
    const struct {
        const char* what;
        std::function<void()> lay;
        QString told;
        std::function<void()> check;
    } cases[] = {
        {"a found- file copied into the kept folder by hand",
         [&] { qf::test::writeAll(kept + "found-layout.dbf", "a copy of another table"); },
         wentBack,
         [&] {
             EXPECT_EQ(qf::test::readAll(kept + "found-layout.dbf"), "a copy of another table");
         }},
        {"the index kept under its name as a link to a letter outside",
         [&] {
             qf::test::writeAll(outside + "letter.txt", "Dear family");
             ASSERT_TRUE(QFile::link(outside + "letter.txt", kept + "prname.ntx"));
         },
         wentBack + left + "prname.ntx (a link to " + outside + "letter.txt, which is a file).",
         [&] {
             EXPECT_EQ(qf::rt::nameOnDisk(start + "prname.ntx").kind, qf::rt::NameOnDisk::File);
             EXPECT_EQ(qf::rt::nameOnDisk(kept + "prname.ntx").kind, qf::rt::NameOnDisk::Link);
             qf::rt::Table prayers;
             ASSERT_TRUE(prayers.open(start + "prayers.dbf", {true, true}));
             EXPECT_TRUE(prayers.setIndex(start + "prname.ntx"))
                 << prayers.lastError().toStdString();
         }},
        {"the stock formats reached through a link, saved on another workstation",
         [&] {
             ASSERT_TRUE(QFile::rename(start + "formats.dbf", share + "formats.dbf"));
             ASSERT_TRUE(QFile::link(share + "formats.dbf", start + "formats.dbf"));
             qf::rt::Table formats;
             ASSERT_TRUE(formats.open(share + "formats.dbf", {}));
             ASSERT_TRUE(formats.append());
             ASSERT_TRUE(formats.commit());
             formats.close();
             saved = qf::test::readAll(share + "formats.dbf");
         },
         wentBack +
             "\nFiles found in their place, neither the backup's nor yours of before, are kept "
             "in " +
             kept + ": found-formats.dbf.",
         [&] {
             // The link stays, and leads to the clerk's formats again; what
             // was saved through it is kept as its bytes, with its mark.
             EXPECT_EQ(QFileInfo(start + "formats.dbf").symLinkTarget(),
                       QDir::cleanPath(share + "formats.dbf"));
             EXPECT_EQ(qf::test::readAll(share + "formats.dbf"),
                       qf::test::readAll(here + "formats.dbf"));
             EXPECT_EQ(qf::rt::nameOnDisk(kept + "found-formats.dbf").kind,
                       qf::rt::NameOnDisk::File);
             EXPECT_EQ(qf::test::readAll(kept + "found-formats.dbf"), saved);
             const NoteRead note = readRestoreNote(start);
             EXPECT_EQ(note.note.found.value("found-formats.dbf"),
                       qf::rt::contentHash(kept + "found-formats.dbf"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        for (const QString& folder : {start, outside, share}) QDir(folder).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", killed, QDir::cleanPath(start)}), 0);
        for (const QString& folder : {outside, share}) QDir().mkpath(folder);
        c.lay();
        const auto outsideBefore = snapshot(outside);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        EXPECT_EQ(toldAtStart().toStdString(), c.told.toStdString());
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first;
        EXPECT_EQ(snapshot(outside), outsideBefore);
        c.check();
    }
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

// Each record of a put-right is written before what follows it is told: one
// that cannot be written stops it there, told with its cause and remedy,
// and the next attempt goes on from what is recorded to the clerk's tables,
// told as they are.
TEST_F(Maintenance, KilledRestoreWhosePutRightCannotWriteItsJournal) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    const QString killed = path("killed");
    ASSERT_TRUE(killRestoreAtTheLayoutsCommit(start, here, backup));
    ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(start), killed}), 0);
    // The records of the put-right: formats back, layouts back, its outcome.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", killed, QDir::cleanPath(start)}), 0);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        {
            int writes = 0;
            qf::rt::setRecordWriteFault([&](const QString& file) {
                return file.endsWith("/.qfrestore") && ++writes == failing;
            });
            const auto noFault = qScopeGuard([] { qf::rt::setRecordWriteFault({}); });
            const PutRight right = putFolderRight(start);
            EXPECT_EQ(right.cause, PutRight::Cause::NoRoom);
            EXPECT_TRUE(right.reason().contains(start + ".qfrestore"))
                << right.reason().toStdString();
            EXPECT_TRUE(right.reason().endsWith(
                ".\nMake room on the disk that holds " + QDir::cleanPath(start) +
                ", then open a table or start the program again: that puts it right."))
                << right.reason().toStdString();
            EXPECT_EQ(writes, failing);
            // The journal holds no outcome: the folder is not told put right.
            const NoteRead read = readRestoreNote(start);
            ASSERT_EQ(read.state, qf::rt::RecordRead::Whole);
            EXPECT_TRUE(read.note.outcome.isEmpty());
        }
        // The next attempt ends it, and tells only what is so.
        const PutRight again = putFolderRight(start);
        EXPECT_TRUE(again.done()) << again.reason().toStdString();
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first;
        EXPECT_EQ(unfinishedRestore().text.toStdString(),
                  ("Restore from " + backup +
                   " did not finish; your tables are as they were before it. Run Restore again "
                   "to restore them.")
                      .toStdString());
    }
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

// At a start where a killed restore cannot be put right, the release
// upgrade's refusal of its own is told beside the put-right's, which is told
// once.
TEST_F(Maintenance, KilledRestoreWhoseFolderCannotBePutRightBesideAnUpgradesOwnFault) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    ASSERT_TRUE(killRestoreAtTheLayoutsCommit(start, here, backup));
    ASSERT_TRUE(shipAddresses(here, start));
    shell_.reset();
    {
        FailingRenames fails(
            [](const QString& from, const QString&) { return from.endsWith("/.layout.dbf.new"); });
        qf::rt::setRecordWriteFault(
            [](const QString& file) { return file.endsWith("/.qfupgrade.record"); });
        const auto noFault = qScopeGuard([] { qf::rt::setRecordWriteFault({}); });
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        MessageScript startup;
        makeShell();
        QStringList told;
        for (const auto& m : startup.shown()) told.append(m.text);
        ASSERT_EQ(told.size(), 2) << told.join("\n---\n").toStdString();
        EXPECT_TRUE(
            told[0].startsWith("The shipped tables were not brought into your data files. "
                               "Cannot write " +
                               start + ".qfupgrade.record: the disk is full"))
            << told[0].toStdString();
        EXPECT_FALSE(told[0].contains("Input/output error")) << told[0].toStdString();
        EXPECT_TRUE(told[1].contains("no table of " + start + " is opened until they are:\n"))
            << told[1].toStdString();
        EXPECT_TRUE(told[1].contains("Input/output error")) << told[1].toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(start + "_maildata.dbf"));
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

// A killed restore in a folder where the lock of its put-right cannot be
// made: the start and every open refuse, each naming the cause that is there
// and what frees it, never another; once it is freed the next open puts the
// folder right.
TEST_F(Maintenance, KilledRestoreWhoseLockCannotBeTaken) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a disk and acting as another user";
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    ASSERT_TRUE(killRestoreAtTheLayoutsCommit(start, here, backup));
    const QString disk = path("disk") + "/";
    const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(disk));
    const QByteArray options = "size=64m,mode=0755";
    enum class Fault { ReadOnly, NoRight, NoRoom };
    using Cause = PutRight::Cause;
    const struct {
        const char* what;
        Fault fault;
        Cause told;
        QString cause;
    } cases[] = {
        {"a disk that can only be read", Fault::ReadOnly, Cause::ReadOnly,
         ": Read-only file system.\nMake the disk that holds " + QDir::cleanPath(disk) +
             " writable, then open a table or start the program again: that puts it right."},
        {"a user who may not write the folder", Fault::NoRight, Cause::NoRight,
         ": Permission denied.\nHave the user root, who owns the folder " + QDir::cleanPath(disk) +
             ", let this user write in it, then open a table or start the program again: that puts "
             "it right."},
        {"no room on the disk", Fault::NoRoom, Cause::NoRoom,
         ": No space left on device.\nMake room on the disk that holds " + QDir::cleanPath(disk) +
             ", then open a table or start the program again: that puts it right."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        QDir().mkpath(disk);
        ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, options.constData()), 0);
        const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
        ASSERT_EQ(QProcess::execute("cp", {"-a", start + ".", disk}), 0);
        // The fault, and what frees it.
        const auto remount = [&](unsigned long flags, const QByteArray& extra) {
            return ::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | flags,
                           (options + extra).constData()) == 0;
        };
        // Another user, who reaches the folder and reads it.
        const auto asUser = [&](const std::function<void()>& act) {
            if (c.fault == Fault::NoRight) {
                ::chmod(QFile::encodeName(here).constData(), 0711);
                ::setfsuid(65534);
            }
            act();
            ::setfsuid(0);
            ::chmod(QFile::encodeName(here).constData(), 0700);
        };
        // Another user reads the folder; a lock file a stopped run left
        // would need no room.
        ASSERT_EQ(QProcess::execute("chmod", {"-R", "go+rX", disk}), 0);
        if (c.fault == Fault::ReadOnly) {
            ASSERT_TRUE(remount(MS_RDONLY, {}));
        }
        if (c.fault == Fault::NoRoom) {
            QFile::remove(disk + ".qfrestore.lock");
            struct statvfs fs {};
            ASSERT_EQ(::statvfs(mountPoint.constData(), &fs), 0);
            ASSERT_TRUE(remount(
                0, ",nr_inodes=" + QByteArray::number(qulonglong(fs.f_files - fs.f_ffree))));
        }
        ASSERT_TRUE(qf::rt::setStartFolder(disk));
        QStringList told;
        asUser([&] {
            MessageScript startup;
            makeShell();
            for (const auto& m : startup.shown()) told.append(m.text);
        });
        EXPECT_TRUE(
            told.join('\n').contains("no table of " + disk + " is opened until they are:\n"))
            << told.join('\n').toStdString();
        EXPECT_TRUE(told.join('\n').contains(disk + ".qfrestore.lock" + c.cause))
            << told.join('\n').toStdString();
        for (const auto& p : kPairs) {
            qf::rt::Table t;
            asUser([&] { EXPECT_FALSE(t.open(disk + p.first, {true, true})) << p.first; });
            EXPECT_TRUE(t.lastError().endsWith(c.cause)) << t.lastError().toStdString();
        }
        // The cause is a value of its own, its remedy beside it.
        asUser([&] {
            const PutRight right = putFolderRight(disk);
            EXPECT_EQ(right.cause, c.told);
            EXPECT_TRUE(right.reason().endsWith(c.cause)) << right.reason().toStdString();
        });
        // Freed, the next open puts the folder right.
        if (c.fault != Fault::NoRight) {
            ASSERT_TRUE(remount(0, ",nr_inodes=100000"));
        }
        qf::rt::Table layouts;
        EXPECT_TRUE(layouts.open(disk + "layout.dbf", {true, true}))
            << layouts.lastError().toStdString();
        layouts.close();
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(disk, p), pairBytes(here, p)) << p.first;
        shell_.reset();
        ASSERT_TRUE(qf::rt::setStartFolder(here));
    }
}

// A journal lies in a folder every member of the group writes: a name in it
// that leaves the folder or its kept- and work folders, or an empty one
// where a file is named, makes it damaged, told as such, and nothing it
// names is touched.
TEST_F(Maintenance, KilledRestoreWhoseJournalNamesLeaveTheFolderIsDamaged) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    const QString killed = path("killed");
    ASSERT_TRUE(killRestoreAtTheLayoutsCommit(start, here, backup));
    ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(start), killed}), 0);
    const QString kept = QDir(start).entryList({"kept-*"}, QDir::Dirs).value(0);
    ASSERT_FALSE(kept.isEmpty());
    // Files outside the folder that a name may lead to.
    const QString outside = path("outside") + "/";
    QDir().mkpath(outside);
    for (const auto& p : kPairs) {
        ASSERT_TRUE(QFile::copy(backup + p.first, outside + p.first));
        if (p.second) {
            ASSERT_TRUE(QFile::copy(backup + p.second, outside + p.second));
        }
    }
    const auto entry = [](const QString& table, const QString& key, const QString& value) {
        return [table, key, value](QJsonObject& note) {
            QJsonArray tables = note["tables"].toArray();
            for (qsizetype i = 0; i < tables.size(); ++i) {
                QJsonObject t = tables[i].toObject();
                if (t["name"].toString() != table) continue;
                t[key] = value;
                tables[i] = t;
            }
            note["tables"] = tables;
        };
    };
    const auto layouts = [&](const QString& key, const QString& value) {
        return entry("layout.dbf", key, value);
    };
    // A kept or work folder's name that is a link to the folder outside.
    const auto linkOutside = [&](const QString& name) {
        return [&, name] { ASSERT_TRUE(QFile::link(outside, start + name)); };
    };
    const auto isNot = [&](const QString& as, const QString& what = {}) {
        return "\" as " + as + ", which it is not" + (what.isEmpty() ? "" : ": it is " + what);
    };
    const QString linkText = "a link to " + outside + ", which is a folder";
    const auto field = [](const QString& key, const QJsonValue& value) {
        return [key, value](QJsonObject& note) { note[key] = value; };
    };
    const struct {
        const char* what;
        QString bad;
        std::function<void(QJsonObject&)> change;
        QString isNot = {};  // what it is named as, where it is a plain name
        std::function<void()> lay = {};
    } cases[] = {
        {"a table's file outside", "../outside/layout.dbf",
         layouts("file", "../outside/layout.dbf")},
        {"a table's file empty", "", layouts("file", "")},
        {"a kept table outside", kept + "/../../outside/layout.dbf",
         layouts("keptTable", kept + "/../../outside/layout.dbf")},
        {"a kept table empty", "", layouts("keptTable", "")},
        {"a kept table of the folder itself", "layout.dbf", layouts("keptTable", "layout.dbf")},
        {"a kept memo in a folder of no kept files", "../outside/layout.dbt",
         layouts("keptMemo", "../outside/layout.dbt")},
        {"a memo by its whole path elsewhere", "/", layouts("memo", "/")},
        {"a table's name with a folder", "../layout.dbf", layouts("name", "../layout.dbf")},
        {"the kept folder outside", "../outside/", field("kept", "../outside/")},
        {"an earlier kept folder of another name", "outside/",
         field("earlierKept", QJsonArray{"outside/"})},
        {"a work folder outside", "..", field("stages", QJsonArray{".."})},
        {"a found file outside", "../found-formats.dbf",
         field("found", QJsonArray{"../found-formats.dbf"})},
        // What a name is on the disk: a kept or work folder that is a link.
        {"the kept folder a link to a folder outside", "kept-link/", field("kept", "kept-link/"),
         isNot("a kept- folder of " + start, linkText), linkOutside("kept-link")},
        {"an earlier kept folder a link to a folder outside", "kept-link/",
         field("earlierKept", QJsonArray{"kept-link/"}),
         isNot("a kept- folder of " + start, linkText), linkOutside("kept-link")},
        {"a kept table in a kept folder that is a link", "kept-link/layout.dbf",
         layouts("keptTable", "kept-link/layout.dbf"),
         isNot("a file in a kept- folder of " + start, linkText), linkOutside("kept-link")},
        {"a work folder a link to a folder outside", ".qfstage-link",
         field("stages", QJsonArray{".qfstage-link"}), isNot("a work folder of " + start, linkText),
         linkOutside(".qfstage-link")},
        // Only a table of the set, its own file and its own memo file.
        {"the settings table as a table", "sysset.dbf", layouts("name", "sysset.dbf"),
         isNot("a table of the set")},
        {"the settings file as a table", "quillfern.ini", layouts("name", "quillfern.ini"),
         isNot("a table of the set")},
        {"the settings table as the layouts' file", "sysset.dbf", layouts("file", "sysset.dbf"),
         isNot("the file of layout.dbf in " + start)},
        {"the layouts' memo as the prayers' memo", "layout.dbt",
         entry("prayers.dbf", "memo", "layout.dbt"),
         isNot("the memo file of prayers.dbf in " + start)},
        {"the layouts' memo as the prayers' kept memo", kept + "/layout.dbt",
         entry("prayers.dbf", "keptMemo", kept + "/layout.dbt"),
         isNot("the kept memo file of prayers.dbf")},
        // Names as the set and the disk spell them: no other letters.
        {"a table's name in other letters", "LAYOUT.DBF", layouts("name", "LAYOUT.DBF"),
         isNot("a table of the set")},
        {"a table's file in other letters", "LAYOUT.DBF", layouts("file", "LAYOUT.DBF"),
         isNot("the file of layout.dbf in " + start)},
        {"a kept memo in other letters", kept + "/Layout.dbt",
         layouts("keptMemo", kept + "/Layout.dbt"), isNot("the kept memo file of layout.dbf")},
    };
    const auto outsideBefore = snapshot(outside);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", killed, QDir::cleanPath(start)}), 0);
        {
            const qf::rt::RecordRead read = qf::rt::readRecord(start + ".qfrestore");
            ASSERT_EQ(read.state, qf::rt::RecordRead::Whole);
            QJsonObject note = QJsonDocument::fromJson(read.body).object();
            c.change(note);
            ASSERT_TRUE(qf::rt::writeRecord(start + ".qfrestore", QJsonDocument(note).toJson()));
        }
        if (c.lay) c.lay();
        const auto keptBefore = snapshot(start + kept + "/");
        const auto startBefore = snapshot(start);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        const QString damaged =
            "The last restore left a note that cannot be read: " + start + ".qfrestore names \"" +
            c.bad +
            (c.isNot.isEmpty()
                 ? "\", which is not a file of " + start + " nor of its kept- and work folders"
                 : c.isNot) +
            "\nLook for kept- folders in " + start + "; they hold the files a restore replaced.";
        // What the start tells, the start's own put-right and account.
        EXPECT_EQ(unfinishedRestore(putRightStoppedRestores()).text.toStdString(),
                  damaged.toStdString());
        // Nothing named was taken: the kept files stay, nothing outside
        // changed, and the tables open as they are.
        EXPECT_EQ(snapshot(start + kept + "/"), keptBefore);
        EXPECT_EQ(snapshot(outside), outsideBefore);
        for (const char* f : {"layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt",
                              "sysset.dbf", "quillfern.ini", ".qfrestore"})
            EXPECT_EQ(startBefore.value(f), snapshot(start).value(f)) << f;
        qf::rt::Table t;
        EXPECT_TRUE(t.open(start + "formats.dbf", {true, true})) << t.lastError().toStdString();
        EXPECT_EQ(pairBytes(start, kPairs[0]), pairBytes(killed + "/", kPairs[0]));
    }
    // A journal's name that is a link is no journal, whatever it leads to
    // (here the killed restore's own, moved outside): named with what frees
    // it, and nothing it names is touched.
    {
        SCOPED_TRACE("the journal a link to a journal outside");
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", killed, QDir::cleanPath(start)}), 0);
        ASSERT_TRUE(QFile::rename(start + ".qfrestore", outside + "journal"));
        ASSERT_TRUE(QFile::link(outside + "journal", start + ".qfrestore"));
        const auto keptBefore = snapshot(start + kept + "/");
        const auto startBefore = snapshot(start);
        const auto outsideNow = snapshot(outside);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        EXPECT_EQ(unfinishedRestore(putRightStoppedRestores()).text.toStdString(),
                  ("The last restore left a note that cannot be read: The record " + start +
                   ".qfrestore is a link to " + outside +
                   "journal, which is a file, and a record is never read through a link.\nRemove "
                   "the link " +
                   start + ".qfrestore, then start the program again.\nLook for kept- folders in " +
                   start + "; they hold the files a restore replaced.")
                      .toStdString());
        EXPECT_EQ(snapshot(start + kept + "/"), keptBefore);
        for (const char* f :
             {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt",
              "maildata.dbf", ".layout.dbf.new", ".layout.dbt.new", ".layout.dbf.replace"})
            EXPECT_EQ(startBefore.value(f), snapshot(start).value(f)) << f;
        EXPECT_EQ(snapshot(outside), outsideNow);
        EXPECT_EQ(qf::rt::nameOnDisk(start + ".qfrestore").kind, qf::rt::NameOnDisk::Link);
    }
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

// A completed Restore is told once, by its own box, with the event loop
// running while the box is up as it does for the clerk: the recent designs
// read after the run do not take its journal for a stopped restore's.
TEST_F(Maintenance, ACompletedRestoreIsToldOnceWhileTheEventLoopRuns) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const auto asBefore = qScopeGuard([&] {
        shell_.reset();
        qf::GNETPATH.clear();
        ASSERT_TRUE(qf::rt::setStartFolder(here));
    });
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "with a network folder" : "in the start folder");
        QString start = here,
                expected = "Data files have been successfully restored from " + backup + ".";
        if (network) {
            // Designs, prayers and addresses in a network folder of their own.
            start = path("a") + "/";
            const QString net = path("net") + "/";
            QDir().mkpath(start);
            QDir().mkpath(net);
            for (const QString& f : kSet)
                ASSERT_TRUE(QFile::copy(here + f, (f == "formats.dbf" ? start : net) + f));
            writeNetPath(start, QDir::cleanPath(net));
            shell_.reset();
            ASSERT_TRUE(qf::rt::setStartFolder(start));
            expected += " Designs, prayers and addresses were restored to " + net + ".";
        }
        showShell();
        QStringList told;
        qf::test::StandingAnswer boxes([](QWidget* w) { return qobject_cast<QMessageBox*>(w); },
                                       [&](QWidget* w) {
                                           auto* box = qobject_cast<QMessageBox*>(w);
                                           told.append(box->text());
                                           // What was queued comes up while it is read.
                                           QCoreApplication::processEvents();
                                           box->buttons().first()->click();
                                       });
        {
            ContinueWhenNewer newer;
            answerDialogs(backup);
            EXPECT_TRUE(shell_->GETDATAFILES());
        }
        settle();
        EXPECT_EQ(told, QStringList{expected}) << told.join("\n---\n").toStdString();
        EXPECT_FALSE(QFileInfo::exists(start + ".qfrestore"));
        if (network) {
            EXPECT_FALSE(QFileInfo::exists(path("net/.qfrestore")));
        }
        // Nor is it told at the next start.
        shell_.reset();
        EXPECT_EQ(toldAtStart(), QString());
    }
}

// A put-right refused by a table held on another workstation, or by a lock
// file that is no file anyone holds, names that cause and what frees it, and
// waits for nobody; freed, the next attempt puts the folder right.
TEST_F(Maintenance, KilledRestoreWhoseLockOrTableIsHeldOrNoFile) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    ASSERT_TRUE(killRestoreAtTheLayoutsCommit(start, here, backup));
    const QString killed = path("killed");
    ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(start), killed}), 0);
    const QString lock = start + ".qfrestore.lock";
    const QString again = ", then open a table or start the program again: that puts it right.";
    using Cause = PutRight::Cause;
    HeldElsewhere elsewhere;
    const struct {
        const char* what;
        std::function<void()> make;
        Cause cause;
        QString reason;
    } cases[] = {
        {"formats.dbf open on another workstation",
         [&] {
             ASSERT_TRUE(elsewhere.hold(start + "formats.dbf",
                                        {false, true, qf::rt::tablereplace::Asking::Not}));
         },
         Cause::InUse,
         "formats.dbf could not be put back: " + start +
             "formats.dbf is in use on another workstation.\n"
             "Close it there" +
             again},
        {"a folder at the lock file", [&] { ASSERT_TRUE(QDir().mkpath(lock)); },
         Cause::LockNotAFile,
         "The lock file " + lock + " is a folder, which no workstation holds.\nMove the folder " +
             lock + " elsewhere" + again},
        {"a link to a folder at the lock file",
         [&] {
             ASSERT_TRUE(QDir().mkpath(start + "elsewhere"));
             ASSERT_TRUE(QFile::link(start + "elsewhere", lock));
         },
         Cause::LockNotAFile,
         "The lock file " + lock + " is a link to " + start +
             "elsewhere, which is a folder, so no workstation holds it.\nRemove the link " + lock +
             again},
        {"a link to nothing at the lock file",
         [&] { ASSERT_TRUE(QFile::link(start + "nowhere", lock)); }, Cause::LockNotAFile,
         "The lock file " + lock + " is a link to " + start +
             "nowhere, which is not there, so no workstation holds it.\nRemove the link " + lock +
             again},
        {"a link to itself at the lock file",
         [&] { ASSERT_EQ(::symlink(".qfrestore.lock", QFile::encodeName(lock).constData()), 0); },
         Cause::LockNotAFile,
         "The lock file " + lock +
             " is a link that leads round in a circle, which no workstation holds.\nRemove the "
             "link " +
             lock + again},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", killed, QDir::cleanPath(start)}), 0);
        QFile::remove(lock);  // the killed run's, which nobody holds
        c.make();
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        int reads = 0;
        {
            StepHook count([&](const QString& step, const QString&) {
                if (step == "journal read") ++reads;
            });
            const PutRight right = putFolderRight(start);
            EXPECT_EQ(right.cause, c.cause);
            EXPECT_EQ(right.reason().toStdString(), c.reason.toStdString());
        }
        // Refused at once: no wait for a workstation that is not there.
        EXPECT_LE(reads, 2);
        // Freed, the next attempt puts it right.
        elsewhere.release();
        qf::rt::nameOnDisk(lock).isFolder() ? void(QDir().rmdir(lock)) : void(QFile::remove(lock));
        EXPECT_TRUE(putFolderRight(start).done());
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first;
    }
    // A put-right another workstation is running is waited for: once that
    // one lets the lock go (here, having done nothing), this one puts the
    // folder right.
    {
        SCOPED_TRACE("the lock held by another put-right for a while");
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", killed, QDir::cleanPath(start)}), 0);
        QFile::remove(lock);
        qf::rt::LiveLock other;
        ASSERT_TRUE(other.acquire(lock));
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        int reads = 0;
        StepHook letGo([&](const QString& step, const QString&) {
            if (step == "journal read" && ++reads == 3) other.release();
        });
        const PutRight right = putFolderRight(start);
        EXPECT_TRUE(right.done()) << right.reason().toStdString();
        EXPECT_GE(reads, 3);
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first;
    }
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

// A Restore that meets a lock file nobody can hold (a folder, a link to
// nothing, a circle of links) names it as what it is, not as another
// Restore running, and replaces nothing; freed, the Restore goes through.
TEST_F(Maintenance, RestoreWhoseLockFileIsNoFileNamesIt) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString lock = here + ".qfrestore.lock";
    const QString after = ", then run Restore again.\nThe data files were left as they were.";
    const struct {
        const char* what;
        std::function<void()> make;
        QString text;
    } cases[] = {
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(lock)); },
         "Restore FAILED! The lock file " + lock +
             " is a folder, which no workstation holds.\nMove the folder " + lock + " elsewhere" +
             after},
        {"a link to a folder",
         [&] {
             ASSERT_TRUE(QDir().mkpath(here + "elsewhere"));
             ASSERT_TRUE(QFile::link(here + "elsewhere", lock));
         },
         "Restore FAILED! The lock file " + lock + " is a link to " + here +
             "elsewhere, which is a folder, so no workstation holds it.\nRemove the link " + lock +
             after},
        {"a link to nothing", [&] { ASSERT_TRUE(QFile::link(here + "nowhere", lock)); },
         "Restore FAILED! The lock file " + lock + " is a link to " + here +
             "nowhere, which is not there, so no workstation holds it.\nRemove the link " + lock +
             after},
        {"a link to itself",
         [&] { ASSERT_EQ(::symlink(".qfrestore.lock", QFile::encodeName(lock).constData()), 0); },
         "Restore FAILED! The lock file " + lock +
             " is a link that leads round in a circle, which no workstation holds.\nRemove the "
             "link " +
             lock + after},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const auto before = snapshot(here);
        MessageScript script;
        {
            ContinueWhenNewer newer;
            answerDialogs(backup);
            EXPECT_FALSE(shell_->GETDATAFILES());
        }
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text.toStdString(), c.text.toStdString());
        EXPECT_EQ(snapshot(here), before);
        EXPECT_TRUE(qf::rt::nameOnDisk(lock).isFolder() ? QDir().rmdir(lock) : QFile::remove(lock));
    }
    MessageScript script;
    ContinueWhenNewer newer;
    answerDialogs(backup);
    EXPECT_TRUE(shell_->GETDATAFILES());
    EXPECT_FALSE(QFileInfo::exists(here + ".qfrestore"));
}

// A Restore into a folder whose disk has room for the backup's copies but
// not for copies of the clerk's tables refuses before it changes anything,
// saying how much room it needs: no table's name is ever left free while
// the backup's pair is on its way.
TEST_F(Maintenance, RestoreWithoutRoomToKeepTheTablesReplacesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a disk";
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString disk = path("disk") + "/";
    const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(disk));
    QDir().mkpath(disk);
    ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m,mode=0755"), 0);
    const auto unmount = qScopeGuard([&] {
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(here + f, disk + f)) << f.toStdString();
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(disk));
    makeShell();
    const auto before = snapshot(disk);
    // The backup's copies are made; then the disk fills but for 16 KB.
    int copied = 0;
    bool filled = false;
    StepHook fill([&](const QString& step, const QString&) {
        if (step != "restore copied" || ++copied != int(setTables().size())) return;
        filled = true;
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(mountPoint.constData(), &fs), 0);
        const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize) - 16 * 1024;
        QFile filler(path("disk/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        ASSERT_EQ(filler.write(QByteArray(free, 'x')), free);
    });
    MessageScript refused;
    {
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_FALSE(shell_->GETDATAFILES());
    }
    ASSERT_TRUE(filled);
    ASSERT_EQ(refused.shown().size(), 1);
    const QString text = refused.shown()[0].text;
    EXPECT_TRUE(text.startsWith("Restore FAILED! There is no room in " + disk +
                                " to keep a copy of your tables while the backup's replace them: "
                                "it needs "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(".\nMake room on the disk that holds " + QDir::cleanPath(disk) +
                              ", then run Restore again.\nThe data files were left as they were."))
        << text.toStdString();
    auto after = snapshot(disk);
    after.remove("filler");
    EXPECT_EQ(after, before);
    shell_.reset();
}

// The start folder and the network folder on one disk that has room to
// keep a copy of either folder's tables but not of both: the copies are
// counted together, and the restore is refused before it changes anything.
TEST_F(Maintenance, RestoreIntoTwoFoldersOfOneDiskCountsTheirCopiesTogether) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a disk";
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString disk = path("disk") + "/";
    const QString start = disk + "start/";
    const QString data = disk + "net/";
    const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(disk));
    QDir().mkpath(disk);
    ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=8m,mode=0755"), 0);
    const auto unmount = qScopeGuard([&] {
        qf::GNETPATH.clear();
        shell_.reset();
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    for (const QString& to : {start, data}) QDir().mkpath(to);
    for (const QString& f : kSet)
        ASSERT_TRUE(QFile::copy(here + f, (f == "formats.dbf" ? start : data) + f))
            << f.toStdString();
    writeNetPath(start, QDir::cleanPath(data));
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(start));
    makeShell();
    ASSERT_EQ(qf::shell::dataFolder(), data);
    const auto startBefore = snapshot(start);
    const auto dataBefore = snapshot(data);
    // Once the backup's copies are made, the disk fills but for room to
    // keep the larger folder's tables.
    int copied = 0;
    bool filled = false;
    StepHook fill([&](const QString& step, const QString&) {
        if (step != "restore copied" || ++copied != int(setTables().size())) return;
        filled = true;
        qint64 inStart = 64 * 1024, inData = 64 * 1024;
        for (const QString& f : kSet)
            (f == "formats.dbf" ? inStart : inData) +=
                QFileInfo((f == "formats.dbf" ? start : data) + f).size();
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(mountPoint.constData(), &fs), 0);
        const qint64 free =
            qint64(fs.f_bavail) * qint64(fs.f_frsize) - (qMax(inStart, inData) + 32 * 1024);
        ASSERT_GT(free, 0);
        QFile filler(disk + "filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        ASSERT_EQ(filler.write(QByteArray(free, 'x')), free);
    });
    MessageScript refused;
    {
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_FALSE(shell_->GETDATAFILES());
    }
    ASSERT_TRUE(filled);
    ASSERT_EQ(refused.shown().size(), 1);
    const QString text = refused.shown()[0].text;
    EXPECT_TRUE(text.startsWith("Restore FAILED! There is no room in " + start + " and " + data +
                                " to keep a copy of your tables while the backup's replace them: "
                                "it needs "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(".\nMake room on the disk that holds " + QDir::cleanPath(start) +
                              ", then run Restore again.\nThe data files were left as they were."))
        << text.toStdString();
    EXPECT_EQ(snapshot(start), startBefore);
    EXPECT_EQ(snapshot(data), dataBefore);
}

// Restore refused for a cause the clerk can free names the clerk's tables
// and the folder or disk, never the program's work files, and ends with
// what frees it: a start folder that can only be read or has no room for a
// work folder, a disk that fills while the pairs go in, and tables linked to
// a share whose disk has no room for the backup's tables (counted before
// anything changes) or fills while they go in. The tables stay as they were.
TEST_F(Maintenance, RestoreRefusalsNameTheCauseAndTheRemedy) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a disk";
    // A design text larger than what a disk filled but for a few KB leaves.
    setText("Smith", "OT1", "{\\rtf1 " + QString(40000, 'x') + "}");
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString disk = path("disk") + "/";
    const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(disk));
    const QByteArray options = "size=16m,mode=0755";
    QDir().mkpath(disk);
    enum class Fault {
        ReadOnly,
        NoFileLeft,
        FullWhilePlaced,
        ShareWithoutRoom,
        ShareFillsWhilePlaced
    };
    const QString onDisk = disk + "start/";
    const QString linked = path("linked") + "/";
    const QString share = disk + "share/";
    const QString end = ", then run Restore again.\nThe data files were left as they were.";
    const struct {
        const char* what;
        Fault fault;
        QString text;  // the whole message, or its start and end around the amounts
        QString ending = {};
        bool beforeAsking = false;  // refused before the backup folder is asked for
    } cases[] = {
        {"a start folder that can only be read",
         Fault::ReadOnly,
         "Restore FAILED! The formats table cannot be opened.\nCannot open the table file " +
             onDisk + "formats.dbf: Read-only file system.\nMake the disk that holds " +
             QDir::cleanPath(onDisk) + " writable, then try again.",
         {},
         true},
        {"a start folder whose disk has no file left", Fault::NoFileLeft,
         "An error has occurred, restore could not be completed.\nCannot make a work folder in " +
             onDisk + ": No space left on device.\nMake room on the disk that holds " +
             QDir::cleanPath(onDisk) + end},
        {"a disk that fills as the pairs go in", Fault::FullWhilePlaced,
         "An error has occurred, restore could not be completed.\nCannot keep a copy of " + onDisk +
             "layout.dbt while it is replaced: ",
         "(No space left on device).\nMake room on the disk that holds " + QDir::cleanPath(onDisk) +
             end},
        {"tables linked to a share without room for the backup's", Fault::ShareWithoutRoom,
         "Restore FAILED! There is no room in " + share +
             " to keep a copy of your tables and take the backup's in their place: it needs ",
         " free.\nMake room on the disk that holds " + QDir::cleanPath(share) +
             ", then run Restore again.\nThe data files were left as they were."},
        {"tables linked to a share that fills as they go in", Fault::ShareFillsWhilePlaced,
         "An error has occurred, restore could not be completed.\n" + linked + "layout.dbf and " +
             linked +
             "layout.dbt could not be replaced: No space left on device.\nMake room on the disk "
             "that holds " +
             QDir::cleanPath(share) + end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, options.constData()), 0);
        const auto unmount = qScopeGuard([&] {
            ASSERT_TRUE(qf::rt::setStartFolder(here));
            shell_.reset();
            ::umount2(mountPoint.constData(), MNT_DETACH);
        });
        const bool throughLinks =
            c.fault == Fault::ShareWithoutRoom || c.fault == Fault::ShareFillsWhilePlaced;
        const QString start = throughLinks ? linked : onDisk;
        QDir(linked).removeRecursively();
        for (const QString& folder : {start, share}) QDir().mkpath(folder);
        for (const QString& f : kSet) {
            ASSERT_TRUE(QFile::copy(here + f, (throughLinks ? share : start) + f))
                << f.toStdString();
            if (throughLinks) {
                ASSERT_TRUE(QFile::link(share + f, start + f));
            }
        }
        // Fills the disk but for `left` bytes.
        const auto fillLeaving = [&](qint64 left) {
            struct statvfs fs {};
            ASSERT_EQ(::statvfs(mountPoint.constData(), &fs), 0);
            const qint64 fill = qint64(fs.f_bavail) * qint64(fs.f_frsize) - left;
            QFile filler(disk + "filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            ASSERT_EQ(filler.write(QByteArray(fill, 'x')), fill);
        };
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        makeShell();
        switch (c.fault) {
            case Fault::ReadOnly:
                ASSERT_EQ(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                                  options.constData()),
                          0);
                break;
            case Fault::NoFileLeft: {
                struct statvfs fs {};
                ASSERT_EQ(::statvfs(mountPoint.constData(), &fs), 0);
                ASSERT_EQ(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT,
                                  (options + ",nr_inodes=" +
                                   QByteArray::number(qulonglong(fs.f_files - fs.f_ffree)))
                                      .constData()),
                          0);
                break;
            }
            case Fault::ShareWithoutRoom:
                fillLeaving(16 * 1024);
                break;
            default:
                break;
        }
        QMap<QString, QByteArray> before;
        for (const QString& f : kSet) before[f] = qf::test::readAll(start + f);
        // The disk fills but for 8 KB as the clerk's layouts are kept, or
        // (the share) as the backup's go there; the stock formats, small,
        // go back.
        bool filled = false;
        qf::rt::setCopyFault([&](const QString&, const QString& to) {
            if (c.fault == Fault::FullWhilePlaced && !filled && to.contains("/kept-") &&
                to.endsWith("/layout.dbt")) {
                filled = true;
                fillLeaving(8 * 1024);
            }
            return false;
        });
        const auto noFault = qScopeGuard([] { qf::rt::setCopyFault({}); });
        MessageScript refused;
        {
            FailingRenames fill([&](const QString&, const QString& to) {
                if (c.fault == Fault::ShareFillsWhilePlaced && !filled &&
                    to == share + ".layout.dbt.new") {
                    filled = true;
                    fillLeaving(16 * 1024);
                }
                return false;
            });
            ContinueWhenNewer newer;
            if (!c.beforeAsking) answerDialogs(backup);
            EXPECT_FALSE(shell_->GETDATAFILES());
        }
        EXPECT_EQ(filled,
                  c.fault == Fault::FullWhilePlaced || c.fault == Fault::ShareFillsWhilePlaced);
        ASSERT_EQ(refused.shown().size(), 1);
        const QString text = refused.shown()[0].text;
        if (c.ending.isEmpty()) {
            EXPECT_EQ(text.toStdString(), c.text.toStdString());
        } else {
            EXPECT_TRUE(text.startsWith(c.text) && text.endsWith(c.ending)) << text.toStdString();
        }
        EXPECT_FALSE(text.contains(".qfstage-") || text.contains(".new")) << text.toStdString();
        for (const QString& f : kSet)
            EXPECT_EQ(qf::test::readAll(start + f), before[f]) << f.toStdString();
        if (throughLinks) {
            for (const QString& f : kSet)
                EXPECT_TRUE(QFileInfo(start + f).isSymLink()) << f.toStdString();
        }
    }
}

// A Restore onto a disk without room for its work is refused by its room
// check before anything is copied, naming the disk that lacks the room and
// what frees it: a start folder on a full disk, and one too small for the
// checked copies of a restore whose tables are links to a share elsewhere.
TEST_F(Maintenance, RestoreOntoAFullDiskIsRefusedBeforeAnythingIsCopied) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a disk";
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString disk = path("disk") + "/";
    const QString share = path("share") + "/";
    const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(disk));
    QDir().mkpath(disk);
    const struct {
        const char* what;
        bool throughLinks;
        const char* room;
    } cases[] = {
        {"a start folder on a full disk", false,
         "for checked copies of the backup's tables and to keep a copy of yours while they "
         "replace them"},
        {"a start folder too small for the checked copies of tables linked elsewhere", true,
         "for checked copies of the backup's tables, made before they replace yours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m,mode=0755"), 0);
        const auto unmount = qScopeGuard([&] {
            ASSERT_TRUE(qf::rt::setStartFolder(here));
            shell_.reset();
            ::umount2(mountPoint.constData(), MNT_DETACH);
        });
        QDir(share).removeRecursively();
        QDir().mkpath(share);
        for (const QString& f : kSet) {
            if (c.throughLinks) {
                ASSERT_TRUE(QFile::copy(here + f, share + f));
                ASSERT_TRUE(QFile::link(share + f, disk + f));
            } else {
                ASSERT_TRUE(QFile::copy(here + f, disk + f));
            }
        }
        ASSERT_TRUE(qf::rt::setStartFolder(disk));
        makeShell();
        fillToTheLastBlock(disk);
        const auto startBefore = snapshot(disk);
        const auto shareBefore = snapshot(share);
        MessageScript refused;
        {
            ContinueWhenNewer newer;
            answerDialogs(backup);
            EXPECT_FALSE(shell_->GETDATAFILES());
        }
        ASSERT_EQ(refused.shown().size(), 1);
        const QString text = refused.shown()[0].text;
        EXPECT_TRUE(text.startsWith("Restore FAILED! There is no room in " + disk + " " + c.room +
                                    ": it needs "))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(" free.\nMake room on the disk that holds " +
                                  QDir::cleanPath(disk) +
                                  ", then run Restore again.\nThe data files were left as they "
                                  "were."))
            << text.toStdString();
        // Nothing was copied: no work folder was made.
        EXPECT_EQ(snapshot(disk), startBefore);
        EXPECT_EQ(snapshot(share), shareBefore);
    }
}

namespace {

constexpr int kFillSlices = 6;

}  // namespace

// A Restore of tables that are links to a share on another disk, the
// share's disk filling to its last block at one point of the run (each test
// takes every kFillSlices-th fault point of it): the set ends whole, every
// table the backup's or every one as it was, the links stay links, and
// nothing the run made is left in the share. A file replaced there is kept
// beside it, so that going back is a rename on the share's own disk. A
// refusal or failure names the share's disk, which lacks the room, with
// what frees it.
class RestoreOntoAShareThatFills : public Maintenance, public testing::WithParamInterface<int> {};

TEST_P(RestoreOntoAShareThatFills, LeavesTheSetWholeOrAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a disk";
    const int slice = GetParam();
    const QString backup = backupThenEveryTableChanged();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString disk = path("disk") + "/";
    const QString share = disk + "share/";
    const QString linked = path("linked") + "/";
    const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(disk));
    QDir().mkpath(disk);
    ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m,mode=0755"), 0);
    const auto unmount = qScopeGuard([&] {
        qf::rt::setFaultPointHook({});
        qf::rt::setCopyFault({});
        qf::rt::fileio::setLinkFault({});
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    const QMap<QString, QByteArray> clerks = pairsIn(here), backups = pairsIn(backup);
    for (const auto& p : kPairs) ASSERT_NE(clerks[p.first], backups[p.first]) << p.first;
    // Restores with the share's disk filling at the `fillAt`-th point of the
    // run (never, where there are fewer); its messages, and how many points
    // it reached.
    struct Run {
        bool done = false;
        bool filled = false;
        long points = 0;
        QStringList messages;
    };
    const auto restore = [&](long fillAt, Run* run) {
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        QFile::remove(disk + "filler");
        linkSetThrough(here, share, linked);
        ASSERT_TRUE(qf::rt::setStartFolder(linked));
        makeShell();
        // The points: each fault point, and each copy, rename and second
        // name the run makes, before it is made.
        const auto point = [&] {
            if (run->points++ != fillAt) return;
            run->filled = true;
            fillToTheLastBlock(disk);
        };
        const auto atPoint = [&](const QString&, const QString&) {
            point();
            return false;
        };
        qf::rt::setFaultPointHook([&](long) { point(); });
        qf::rt::setCopyFault(atPoint);
        qf::rt::fileio::setLinkFault(atPoint);
        FailingRenames renames(atPoint);
        MessageScript script;
        {
            ContinueWhenNewer newer;
            answerDialogs(backup);
            run->done = shell_->GETDATAFILES();
        }
        qf::rt::setFaultPointHook({});
        qf::rt::setCopyFault({});
        qf::rt::fileio::setLinkFault({});
        for (const auto& m : script.shown()) run->messages.append(m.text);
    };
    Run all;
    restore(-1, &all);
    ASSERT_TRUE(all.done) << all.messages.join('\n').toStdString();
    ASSERT_GT(all.points, 0);
    const QString remedy =
        "Make room on the disk that holds " + QDir::cleanPath(share) + ", then run Restore again.";
    for (long fillAt = slice; fillAt < all.points; fillAt += kFillSlices) {
        SCOPED_TRACE(fillAt);
        Run run;
        restore(fillAt, &run);
        ASSERT_TRUE(run.filled);
        const QString told = run.messages.join('\n');
        SCOPED_TRACE(told.toStdString());
        // Every table the backup's, or every one as it was.
        const QMap<QString, QByteArray>& side =
            pairBytes(linked, kPairs[0]) == backups[kPairs[0].first] ? backups : clerks;
        for (const auto& p : kPairs) {
            EXPECT_EQ(pairBytes(linked, p), side[p.first]) << p.first;
            for (const char* f : {p.first, p.second}) {
                if (f) {
                    EXPECT_TRUE(QFileInfo(linked + f).isSymLink()) << f;
                }
            }
        }
        // A Restore told complete put the backup's set in place; any other
        // left the clerk's and names the share's disk with its remedy.
        EXPECT_EQ(run.done, &side == &backups);
        if (!run.done) {
            EXPECT_TRUE(told.contains(remedy));
            EXPECT_TRUE(told.contains("The data files were left as they were."));
        }
        // Nothing the run made stays in the share but what a whole restore
        // keeps of the clerk's tables.
        QStringList left = QDir(share).entryList(QDir::AllEntries | QDir::Hidden |
                                                 QDir::NoDotAndDotDot | QDir::System);
        left.removeIf([&](const QString& n) { return kSet.contains(n); });
        EXPECT_EQ(left.join(' ').toStdString(), "");
        if (HasFatalFailure() || HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Maintenance, RestoreOntoAShareThatFills, testing::Range(0, kFillSlices));

// A Restore of tables that are links to a share others write in, where
// another member took the names the replaced files would be kept under
// beside them (kept-<date>-<time>-<name>, for every second of the next
// minute): it keeps them under other free names, completes, and leaves the
// member's files byte for byte.
TEST_F(Maintenance, RestoreThroughLinksKeepsBesideUnderAFreeName) {
    const QString backup = backupThenEveryTableChanged();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString share = path("share") + "/", start = path("linked") + "/";
    const auto back = qScopeGuard([&] {
        shell_.reset();
        EXPECT_TRUE(qf::rt::setStartFolder(here));
    });
    shell_.reset();
    linkSetThrough(here, share, start);
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = 0; s < 60; ++s)
        for (const QString& f : kSet)
            qf::test::writeAll(
                share + "kept-" + now.addSecs(s).toString("yyyyMMdd-HHmmss") + "-" + f,
                "the member's");
    const auto members = [&] {
        QMap<QString, QByteArray> files = snapshot(share);
        for (const QString& f : kSet) files.remove(f);
        return files;
    };
    const auto before = members();
    ASSERT_EQ(before.size(), 60 * kSet.size());
    ASSERT_TRUE(qf::rt::setStartFolder(start));
    makeShell();
    MessageScript script;
    {
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_TRUE(shell_->GETDATAFILES());
    }
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Restore is complete")
        << script.shown()[0].text.toStdString();
    for (const QString& f : kSet) {
        EXPECT_EQ(qf::test::readAll(share + f), qf::test::readAll(backup + f)) << f.toStdString();
        EXPECT_TRUE(QFileInfo(start + f).isSymLink()) << f.toStdString();
    }
    EXPECT_EQ(members(), before);
}

// A Restore of tables that are links to a share, killed at each of its
// fault points (each test takes every kStopSlices-th): the next start leaves
// every table the backup's or every one as it was, the links stay links,
// and the share holds nothing the run made but copies of the clerk's files
// kept beside those it replaced, which the start names; Restore again then
// completes.
class KilledRestoreThroughLinks : public Maintenance, public testing::WithParamInterface<int> {};

TEST_P(KilledRestoreThroughLinks, EndsWholeAndTold) {
    const int slice = GetParam();
    const QString backup = backupThenEveryTableChanged();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString share = path("share") + "/";
    const QString start = path("linked") + "/";
    const auto back = qScopeGuard([&] {
        shell_.reset();
        EXPECT_TRUE(qf::rt::setStartFolder(here));
    });
    const QMap<QString, QByteArray> clerks = pairsIn(here), backups = pairsIn(backup);
    QSet<QByteArray> clerksFiles;
    for (const QString& f : kSet) clerksFiles.insert(qf::test::readAll(here + f));
    const auto setUp = [&] {
        shell_.reset();
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        linkSetThrough(here, share, start);
    };
    const auto wholeSet = [&] { return wholeSetThroughLinks(start, backups, clerks); };
    // The names in the share but the set's: each a copy of a file of the
    // clerk's kept beside it, none a work file.
    const auto keptInShare = [&] {
        QStringList kept = QDir(share).entryList(QDir::AllEntries | QDir::Hidden |
                                                 QDir::NoDotAndDotDot | QDir::System);
        kept.removeIf([&](const QString& n) { return kSet.contains(n); });
        for (const QString& n : kept) {
            EXPECT_TRUE(n.startsWith("kept-") && clerksFiles.contains(qf::test::readAll(share + n)))
                << n.toStdString();
        }
        return kept;
    };
    setUp();
    const ChildRun whole = runChild("restore", QDir::cleanPath(start), backup);
    ASSERT_FALSE(whole.killed);
    ASSERT_TRUE(whole.done) << whole.messages.join('\n').toStdString();
    ASSERT_GT(whole.lastPoint, whole.firstPoint);
    EXPECT_TRUE(wholeSet());
    EXPECT_EQ(keptInShare().join(' ').toStdString(), "");
    for (long killAt = whole.firstPoint + slice; killAt <= whole.lastPoint; killAt += kStopSlices) {
        SCOPED_TRACE(killAt);
        setUp();
        const ChildRun stopped = runChild("restore", QDir::cleanPath(start), backup, killAt);
        ASSERT_TRUE(stopped.killed) << stopped.messages.join('\n').toStdString();
        // The next start puts it right and names what it kept in the share.
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        QStringList told;
        {
            MessageScript startup;
            makeShell();
            for (const auto& m : startup.shown()) told.append(m.text);
        }
        SCOPED_TRACE(told.join('\n').toStdString());
        wholeSet();
        for (const QString& n : keptInShare()) {
            EXPECT_TRUE(told.join('\n').contains(share + n)) << n.toStdString();
        }
        // Restore again completes.
        MessageScript again;
        {
            ContinueWhenNewer newer;
            answerDialogs(backup);
            EXPECT_TRUE(shell_->GETDATAFILES());
        }
        EXPECT_TRUE(wholeSet());
        keptInShare();
        EXPECT_TRUE(workLeftovers(start).isEmpty()) << workLeftovers(start).join(' ').toStdString();
        if (HasFatalFailure() || HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Maintenance, KilledRestoreThroughLinks, testing::Range(0, kStopSlices));

// A clerk's Restore through root's start folder of links to the clerk's
// share, a folder the clerk may not write in, does its work in the share,
// and is stopped there at its steps: as its work folder is made, once the
// layouts' replace is committed, once its set is whole. The clerk's first
// open of the layouts there, on a workstation started before, puts it right
// where the links lead: every table the clerk's or every one the backup's,
// the links still links; the next start tells it and leaves no work folder
// or work file in either folder; Restore again then completes.
TEST_F(Maintenance, KilledRestoreThroughAFolderOfLinksIsPutRightWhereTheyLead) {
    constexpr uid_t kClerk = 65534;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as an ordinary user";
    const QString backup = backupThenEveryTableChanged();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString share = path("share") + "/";
    const QString start = path("linked") + "/";
    const auto back = qScopeGuard([&] {
        shell_.reset();
        EXPECT_TRUE(qf::rt::setStartFolder(here));
    });
    shell_.reset();
    const QMap<QString, QByteArray> clerks = pairsIn(here), backups = pairsIn(backup);
    ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0755), 0);
    // Root's links in root's folder, to the clerk's own share.
    const auto setUp = [&] {
        linkSetThrough(here, share, start);
        ASSERT_TRUE(QFile::link(share + "prname.ntx", start + "prname.ntx"));
        giveTo(QDir::cleanPath(share), kClerk);
    };
    const auto wholeSet = [&] { return wholeSetThroughLinks(start, backups, clerks); };
    const auto workLeft = [&] {
        QStringList left;
        for (const QString& folder : {share, start})
            for (const QString& n : workLeftovers(folder))
                if (n != ".qfrestore") left.append(folder + n);
        return left.join(' ').toStdString();
    };
    const struct {
        const char* what;
        const char* variable;
        QString value;
    } stops[] = {
        {"as its work folder is made", "QF_MAINTENANCE_KILL_STEP", "work folder made"},
        {"once the layouts' replace is committed", "QF_MAINTENANCE_KILL_WHEN",
         share + ".layout.dbf.replace\t" + share + ".layout.dbf.new"},
        {"once its set is whole", "QF_MAINTENANCE_KILL_STEP", "restore whole"},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.what);
        setUp();
        {
            qputenv(stop.variable, stop.value.toUtf8());
            const auto unset = qScopeGuard([&] { qunsetenv(stop.variable); });
            const ChildRun stopped = runChild("restore", QDir::cleanPath(start), backup, 0, kClerk);
            ASSERT_TRUE(stopped.killed) << stopped.messages.join('\n').toStdString();
        }
        const bool journaled = QFileInfo::exists(share + ".qfrestore");
        const ChildRun opened = runChild("open", QDir::cleanPath(start), QString(), 0, kClerk);
        EXPECT_TRUE(opened.done) << opened.messages.join('\n').toStdString();
        wholeSet();
        const ChildRun started = runChild("start", QDir::cleanPath(start), QString(), 0, kClerk);
        ASSERT_TRUE(started.done) << started.messages.join('\n').toStdString();
        const QString told = started.messages.join('\n');
        SCOPED_TRACE(told.toStdString());
        if (journaled) {
            EXPECT_TRUE(told.contains("Restore of the data folder " + share + " from " + backup));
        }
        wholeSet();
        EXPECT_EQ(workLeft(), "");
        const ChildRun again = runChild("restore", QDir::cleanPath(start), backup, 0, kClerk);
        EXPECT_TRUE(again.done) << again.messages.join('\n').toStdString();
        EXPECT_TRUE(wholeSet());
        EXPECT_EQ(workLeft(), "");
        EXPECT_FALSE(QFileInfo::exists(share + ".qfrestore"));
        if (HasFailure()) return;
    }
}

// A Restore through links stopped once its set was whole, on another
// workstation, before it cleared the copies it kept beside the files it
// replaced: a Restore here, before any start tells that one, completes and
// names those copies, which are the only ones of the clerk's files of before.
TEST_F(Maintenance, ARestoreAfterOneStoppedWholeNamesItsCopiesKeptBeside) {
    const QString backup = backupThenEveryTableChanged();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString share = path("share") + "/";
    const QString start = path("linked") + "/";
    const auto back = qScopeGuard([&] {
        shell_.reset();
        EXPECT_TRUE(qf::rt::setStartFolder(here));
    });
    const auto keptInShare = [&] {
        QStringList kept = QDir(share).entryList({"kept-*"}, QDir::Files | QDir::Hidden);
        for (QString& n : kept) n = share + n;
        return kept;
    };
    const auto setUp = [&] {
        shell_.reset();
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        linkSetThrough(here, share, start);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
    };
    setUp();
    makeShell();
    {
        qputenv("QF_MAINTENANCE_KILL_STEP", "restore whole");
        const auto unset = qScopeGuard([] { qunsetenv("QF_MAINTENANCE_KILL_STEP"); });
        ASSERT_TRUE(runChild("restore", QDir::cleanPath(start), backup).killed);
    }
    const NoteRead note = readRestoreNote(start);
    ASSERT_EQ(note.state, qf::rt::RecordRead::Whole);
    ASSERT_TRUE(note.note.whole);
    const QStringList kept = keptInShare();
    ASSERT_FALSE(kept.isEmpty());
    MessageScript again;
    {
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_TRUE(shell_->GETDATAFILES());
    }
    QStringList told;
    for (const auto& m : again.shown()) told.append(m.text);
    // Still there, each named as a file an earlier restore replaced.
    EXPECT_EQ(keptInShare(), kept);
    for (const QString& k : kept) {
        EXPECT_TRUE(told.join('\n').contains(k)) << k.toStdString() << "\n"
                                                 << told.join('\n').toStdString();
    }
    EXPECT_TRUE(
        told.join('\n').contains("Files an earlier restore replaced through links are "
                                 "kept beside them: "))
        << told.join('\n').toStdString();
}

// Another workstation's Restore meets a killed restore's work folder, slow
// to remove as on a network folder, while a third workstation opens a
// table: the open never goes on over the mix the killed one left. It finds
// the folder put right, or waits, or refuses.
TEST_F(Maintenance, AnOpenWhileAnotherRestoreClearsAKilledOnesWorkFolder) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    ASSERT_TRUE(killRestoreAtTheLayoutsCommit(start, here, backup));
    QStringList named;
    {
        const NoteRead note = readRestoreNote(start);
        ASSERT_EQ(note.state, qf::rt::RecordRead::Whole);
        for (const QString& stage : note.note.stages) named.append(start + stage);
    }
    ASSERT_EQ(named.size(), 1);
    ASSERT_TRUE(QFileInfo(named[0]).isDir());
    ASSERT_TRUE(qf::rt::setStartFolder(start));
    guardTablesOfStoppedRestores({});  // as every workstation's start installs it
    int opens = 0;
    {
        StepHook hook([&](const QString& step, const QString& stage) {
            if (step != "work folder removing" ||
                QDir::cleanPath(stage) != QDir::cleanPath(named[0]))
                return;
            ++opens;
            qf::rt::Table layouts;
            if (!layouts.open(start + "layout.dbf", {true, true})) return;
            layouts.close();
            for (const auto& p : kPairs)
                EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first << " of a mix";
        });
        // The Restore itself: its window may have been refused at the start
        // of the command, or the stop come after it.
        const SetReport report = restoreAndTell(backup, [] { return true; });
        EXPECT_TRUE(report.done) << report.text.toStdString();
    }
    EXPECT_GE(opens, 1);
    EXPECT_FALSE(QFileInfo::exists(named[0]));
    for (const QString& f : kSet)
        EXPECT_EQ(qf::test::readAll(start + f), qf::test::readAll(backup + f)) << f.toStdString();
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

// A journal is written, put back and removed only by whoever holds it: a
// second holder is refused while the first holds it, and one let go writes
// nothing more.
TEST_F(Maintenance, AJournalIsWrittenOnlyByItsHolder) {
    const QString here = QDir::cleanPath(path("")) + "/";
    QString why;
    RestoreJournal first;
    ASSERT_TRUE(first.hold(here, &why)) << why.toStdString();
    EXPECT_EQ(first.found().state, qf::rt::RecordRead::Absent);
    first.note().from = "first";
    first.note().outcome = "back";
    ASSERT_TRUE(first.record(&why)) << why.toStdString();

    RestoreJournal second;
    EXPECT_FALSE(second.hold(here, &why));
    EXPECT_EQ(second.lock().refusal(), qf::rt::LiveLock::InUse);
    second.remove();
    EXPECT_EQ(readRestoreNote(here).state, qf::rt::RecordRead::Whole);

    first.putBack();  // there was none
    EXPECT_EQ(readRestoreNote(here).state, qf::rt::RecordRead::Absent);
    ASSERT_TRUE(first.record(&why)) << why.toStdString();
    first.release();
    first.note().from = "let go";
    EXPECT_FALSE(first.record(&why));
    EXPECT_EQ(readRestoreNote(here).note.from, "first");

    ASSERT_TRUE(second.hold(here, &why)) << why.toStdString();
    EXPECT_EQ(second.note().from, "first");
    ASSERT_TRUE(second.recordTold("one", &why)) << why.toStdString();
    ASSERT_TRUE(second.recordTold("one", &why)) << why.toStdString();
    EXPECT_EQ(readRestoreNote(here).note.told, QStringList{"one"});
}

// An open parses a journal that stays only when its file is another version
// than at the open before: a journal another workstation wrote, or wrote
// again, meanwhile is read; one that was not changed is not.
TEST_F(Maintenance, OpensParseAJournalAgainOnlyOnceItChanged) {
    const QString here = QDir::cleanPath(path("")) + "/";
    int reads = 0;
    StepHook hook([&](const QString& step, const QString&) { reads += step == "journal read"; });
    const auto open = [&] {
        qf::rt::Table t;
        EXPECT_TRUE(t.open(here + "formats.dbf", {true, true})) << t.lastError().toStdString();
    };
    // A put-right journal another workstation has yet to tell.
    RestoreNote note;
    note.from = path("bk") + "/";
    note.outcome = "back";
    note.told = {"another"};
    const auto write = [&] {
        QString why;
        RestoreJournal journal;
        ASSERT_TRUE(journal.hold(here, &why)) << why.toStdString();
        journal.note() = note;
        ASSERT_TRUE(journal.record(&why)) << why.toStdString();
    };
    const struct {
        const char* what;
        std::function<void()> change;
        int reads;  // by two opens after it
    } steps[] = {
        {"no journal", [] {}, 0},
        {"a journal written", write, 1},
        {"nothing changed", [] {}, 0},
        {"told by another workstation",
         [&] {
             note.told.append("third");
             write();
         },
         1},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(here + ".qfrestore")); }, 0},
        {"the same journal written again", write, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        reads = 0;
        open();
        open();
        EXPECT_EQ(reads, s.reads);
    }
}

// A journal in the data folder held for the run is found there, its version
// and its words taken through the one handle, after another member renamed
// the folder away and made another of that name without one: the opens
// meanwhile are refused or put the folder right, never taken for a folder
// with no restore to finish.
TEST_F(Maintenance, AJournalIsReadInTheFolderHeldEvenWhereItsNameWasTakenSince) {
    const QString data = QDir::cleanPath(path("data")), moved = data + "-moved";
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(qf::rt::holdFolder(qf::rt::HeldFolder::Data, data));
    const auto letGo = qScopeGuard([] { qf::rt::holdFolder(qf::rt::HeldFolder::Data, QString()); });
    RestoreNote note;
    note.from = path("bk") + "/";
    note.outcome = "back";
    {
        QString why;
        RestoreJournal journal;
        ASSERT_TRUE(journal.hold(data + "/", &why)) << why.toStdString();
        journal.note() = note;
        ASSERT_TRUE(journal.record(&why)) << why.toStdString();
    }
    ASSERT_EQ(::rename(QFile::encodeName(data).constData(), QFile::encodeName(moved).constData()),
              0);
    ASSERT_TRUE(QDir().mkpath(data));
    RestoreNotes notes;
    const NoteRead read = notes.read(data + "/");
    EXPECT_EQ(read.state, qf::rt::RecordRead::Whole) << read.error.toStdString();
    EXPECT_EQ(read.note.from, note.from);
    EXPECT_FALSE(QFile::exists(data + "/.qfrestore"));
}

// A killed restore the start cannot put right, where the fault has passed by
// the time the release upgrade takes its first table: that hold puts the
// folder right, the start tells only that, and the upgrade goes on.
TEST_F(Maintenance, KilledRestorePutRightByTheUpgradesHoldIsToldAsPutRight) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    ASSERT_TRUE(killRestoreAtTheLayoutsCommit(start, here, backup));
    ASSERT_TRUE(shipAddresses(here, start));
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(start));
    MessageScript startup;
    {
        // Renames fail until the upgrade has begun its pass.
        FailingRenames fails([&](const QString& from, const QString&) {
            return from.endsWith("/.layout.dbf.new") &&
                   !QFileInfo::exists(start + ".qfupgrade.lock");
        });
        makeShell();
        QTest::qWait(0);
    }
    QStringList told;
    for (const auto& m : startup.shown()) told.append(m.text);
    EXPECT_EQ(told.join("\n--\n"), "Restore from " + backup +
                                       " did not finish; your tables are as they were before "
                                       "it. Run Restore again to restore them.")
        << told.join("\n--\n").toStdString();
    for (const auto& p : kPairs) {
        if (QString(p.first) != "maildata.dbf") {
            EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(start + "_maildata.dbf"));
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

// A restore killed once every pair was in place and its journal said so
// finishes at the next start
// and names the folder that keeps the clerk's tables, while it is there;
// Restore again names that folder as an earlier one, also where the prayer
// index cannot be built after it.
TEST_F(Maintenance, KeptFolderOfAFinishedStopIsNamedWhileItIsThere) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    const QString killed = path("killed");
    ASSERT_TRUE(killRestoreWhere(start, here, backup, true, [&] {
        for (const auto& p : kPairs)
            if (pairBytes(start, p) != pairBytes(backup, p)) return false;
        return QFileInfo::exists(start + ".qfrestore") &&
               !QDir(start).entryList({"kept-*"}, QDir::Dirs).isEmpty();
    }));
    {
        // Killed once the journal says so.
        const qf::rt::RecordRead read = qf::rt::readRecord(start + ".qfrestore");
        ASSERT_EQ(read.state, qf::rt::RecordRead::Whole);
        QJsonObject note = QJsonDocument::fromJson(read.body).object();
        note["whole"] = true;
        ASSERT_TRUE(qf::rt::writeRecord(start + ".qfrestore", QJsonDocument(note).toJson()));
    }
    ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(start), killed}), 0);
    for (const bool indexFails : {false, true}) {
        SCOPED_TRACE(indexFails);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", killed, QDir::cleanPath(start)}), 0);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        MessageScript startup;
        makeShell();
        ASSERT_EQ(startup.shown().size(), 1);
        const QString lead =
            "Restore from " + backup + " finished; the files it replaced are kept in ";
        ASSERT_TRUE(startup.shown()[0].text.startsWith(lead))
            << startup.shown()[0].text.toStdString();
        const QString kept = folderAfter(startup.shown()[0].text, lead);
        EXPECT_EQ(pairBytes(kept, kPairs[1]), pairBytes(here, kPairs[1]));
        if (!indexFails) {
            // Told so on another workstation too, whose clerk then took
            // what she needed and deleted the folder: this one's next
            // start names no folder that is gone.
            const qf::rt::RecordRead read = qf::rt::readRecord(start + ".qfrestore");
            ASSERT_EQ(read.state, qf::rt::RecordRead::Whole);
            QJsonObject note = QJsonDocument::fromJson(read.body).object();
            note["told"] = QJsonArray{"another:" + QDir::cleanPath(start)};
            ASSERT_TRUE(qf::rt::writeRecord(start + ".qfrestore", QJsonDocument(note).toJson()));
            ASSERT_TRUE(QDir(kept).removeRecursively());
            MessageScript next;
            makeShell();
            QStringList told;
            for (const auto& m : next.shown()) told.append(m.text);
            EXPECT_EQ(told, QStringList{"Restore from " + backup + " finished."});
            continue;
        }

        MessageScript again;
        {
            FailingRenames fails([&](const QString&, const QString& to) {
                return indexFails && QDir::cleanPath(to) == QDir::cleanPath(start + "prname.ntx");
            });
            ContinueWhenNewer newer;
            answerDialogs(backup);
            shell_->GETDATAFILES();
        }
        ASSERT_EQ(again.shown().size(), 1);
        const QString text = again.shown()[0].text;
        EXPECT_EQ(text.contains("the prayer index could not be built"), indexFails)
            << text.toStdString();
        EXPECT_TRUE(text.contains("\nFiles an earlier restore replaced are kept in " + kept + "."))
            << text.toStdString();
        EXPECT_EQ(pairBytes(kept, kPairs[1]), pairBytes(here, kPairs[1]));
    }
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

namespace {

// Where a restore of the layouts was killed, and what a workstation then
// did to them.
enum class KilledAt {
    AfterCommit,   // the clerk's table holding one more design than the backup
    BeforeCommit,  // the same, the clerk's pair kept and not yet replaced
    FewerAfter,    // the backup holding one more design, killed after the commit
};
enum class LayoutChange { Save, DeleteFirstAndPack, EditLast, DeleteLastAndPack, HandCopy };
struct ChangedLayouts {
    const char* name;
    KilledAt killed;
    LayoutChange change;
    bool anotherMount;  // the journal written with every file on another device
};

// The designs of the layouts table in `folder` that are not deleted, in order.
QStringList designsIn(const QString& folder) {
    QStringList lodes;
    qf::rt::Table t;
    EXPECT_TRUE(t.open(folder + "layout.dbf", {true, true})) << t.lastError().toStdString();
    for (t.goTop(); !t.eof(); t.skip())
        if (!t.deleted()) lodes.append(t.fieldGet("LODE").toString().trimmed());
    return lodes;
}

class KilledRestoreThenAWorkstationChangesTheLayouts
    : public Maintenance,
      public testing::WithParamInterface<ChangedLayouts> {};

}  // namespace

// A restore killed about the layouts' commit, then a workstation that was
// already running changes the layouts, or the clerk copies a layouts pair
// over them by hand: the first open puts the folder right before it goes
// on, so the change is made to the clerk's tables as they were before the
// restore, never to a mix; a pair in place that is neither is kept as found
// in the kept folder the message names. The next start tells it once, and
// Restore again completes.
TEST_P(KilledRestoreThenAWorkstationChangesTheLayouts, ChangesTheClerksTablesAsTheyWere) {
    const ChangedLayouts& c = GetParam();
    const QString backup = backupThenALaterDesign();  // the clerk's table holds "Newer" too
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    const auto committed = [&] { return QFileInfo::exists(start + ".layout.dbf.replace"); };
    const auto deleteAndPack = [&](const QString& folder, const QString& lode) {
        qf::rt::Table layouts;
        ASSERT_TRUE(layouts.open(folder + "layout.dbf", {false, false}))
            << layouts.lastError().toStdString();
        ASSERT_TRUE(layouts.locate(
            [&](qf::rt::Table& r) { return r.fieldGet("LODE").toString().trimmed() == lode; }));
        ASSERT_TRUE(layouts.deleteRecord());
        ASSERT_TRUE(layouts.pack()) << layouts.lastError().toStdString();
    };
    // A layouts pair of another folder, the backup's nor the clerk's.
    const QString other = path("other") + "/";
    QDir().mkpath(other);
    for (const char* f : {"layout.dbf", "layout.dbt"})
        qf::test::writeAll(other + f, qf::test::readAll(here + f));
    {
        qf::rt::Table layouts;
        ASSERT_TRUE(layouts.open(other + "layout.dbf", {}));
        ASSERT_TRUE(layouts.append());
        ASSERT_TRUE(layouts.fieldPut("LODE", "From another folder"));
        ASSERT_TRUE(layouts.fieldPut("OT1", "{\\rtf1 Another folder's text}"));
        ASSERT_TRUE(layouts.commit());
    }
    QString from = backup, clerks = here;
    switch (c.killed) {
        case KilledAt::AfterCommit:
            ASSERT_TRUE(killRestoreWhere(start, here, backup, false, committed));
            break;
        case KilledAt::BeforeCommit:
            // After the clerk's layouts were kept and before they were replaced.
            ASSERT_TRUE(killRestoreWhere(start, here, backup, false, [&] {
                if (committed() || qf::test::readAll(start + "layout.dbf") !=
                                       qf::test::readAll(here + "layout.dbf"))
                    return false;
                for (const QString& k : QDir(start).entryList({"kept-*"}, QDir::Dirs))
                    if (QFileInfo::exists(start + k + "/layout.dbt") &&
                        QFileInfo::exists(start + k + "/layout.dbf"))
                        return true;
                return false;
            }));
            break;
        case KilledAt::FewerAfter: {
            // The design the clerk deleted and restores to get back.
            from = backupTo("fuller");
            clerks = path("clerk") + "/";
            QDir().mkpath(clerks);
            for (const QString& f : kSet)
                qf::test::writeAll(clerks + f, qf::test::readAll(here + f));
            deleteAndPack(clerks, "Newer");
            ASSERT_TRUE(killRestoreWhere(start, clerks, from, false, committed));
            break;
        }
    }
    // The folder as the kill left it, hidden files and kept- folders too,
    // each file a copy of its own, as a copy of the folder holds it: no kept
    // file changes with the table in place.
    const QString killed = path("killed") + "/";
    for (const auto& [from, to] : {std::pair{start, killed}, std::pair{killed, start}}) {
        QDir(to).removeRecursively();
        QDir().mkpath(to);
        for (QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QFileInfo fi(it.next());
            const QString target = to + QDir(from).relativeFilePath(fi.filePath());
            QDir().mkpath(fi.isDir() ? target : QFileInfo(target).absolutePath());
            if (fi.isFile()) qf::test::writeAll(target, qf::test::readAll(fi.filePath()));
        }
    }
    if (c.anotherMount) {
        // The journal as a workstation that reaches the folder through
        // another mount wrote it.
        const qf::rt::RecordRead read = qf::rt::readRecord(start + ".qfrestore");
        ASSERT_EQ(read.state, qf::rt::RecordRead::Whole);
        QJsonObject note = QJsonDocument::fromJson(read.body).object();
        QJsonArray tables;
        for (const QJsonValue& v : note.value("tables").toArray()) {
            QJsonObject t = v.toObject();
            t.insert("file", "/mnt/elsewhere/" + t.value("file").toString());
            tables.append(t);
        }
        note.insert("tables", tables);
        ASSERT_TRUE(qf::rt::writeRecord(start + ".qfrestore", QJsonDocument(note).toJson()));
    }
    ASSERT_TRUE(qf::rt::setStartFolder(start));
    const QStringList clerksDesigns = designsIn(clerks);
    QStringList designs = clerksDesigns;
    QByteArray handCopy;
    switch (c.change) {
        case LayoutChange::Save: {
            qf::rt::Table layouts;
            ASSERT_TRUE(layouts.open(start + "layout.dbf", {}))
                << layouts.lastError().toStdString();
            ASSERT_TRUE(layouts.append());
            ASSERT_TRUE(layouts.fieldPut("LODE", "Saved after"));
            ASSERT_TRUE(layouts.commit());
            designs.append("Saved after");
            break;
        }
        case LayoutChange::DeleteFirstAndPack:
            deleteAndPack(start, "Smith");
            designs.removeAll("Smith");
            break;
        case LayoutChange::EditLast: {
            qf::rt::Table layouts;
            ASSERT_TRUE(layouts.open(start + "layout.dbf", {}))
                << layouts.lastError().toStdString();
            ASSERT_TRUE(layouts.locate([&](qf::rt::Table& r) {
                return r.fieldGet("LODE").toString().trimmed() == clerksDesigns.last();
            }));
            ASSERT_TRUE(layouts.rlock());
            ASSERT_TRUE(layouts.fieldPut("OT1", "{\\rtf1 Edited after}"));
            ASSERT_TRUE(layouts.commit());
            break;
        }
        case LayoutChange::DeleteLastAndPack:
            deleteAndPack(start, clerksDesigns.last());
            designs.removeLast();
            break;
        case LayoutChange::HandCopy:
            // Copied with no program, so nothing puts the folder right first.
            for (const char* f : {"layout.dbf", "layout.dbt"})
                qf::test::writeAll(start + f, qf::test::readAll(other + f));
            handCopy = pairBytes(start, kPairs[1]);
            break;
    }
    if (c.change != LayoutChange::HandCopy) {
        // Put right before the change: every other table is the clerk's.
        EXPECT_EQ(designsIn(start), designs);
        for (const auto& p : kPairs) {
            if (p.first != QString("layout.dbf")) {
                EXPECT_EQ(pairBytes(start, p), pairBytes(clerks, p)) << p.first;
            }
        }
    }
    const QByteArray layoutsNow = pairBytes(start, kPairs[1]);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const QString told = toldAtStart();
        if (round == 2) {
            EXPECT_TRUE(told.isEmpty()) << "told once: " << told.toStdString();
            break;
        }
        EXPECT_TRUE(told.startsWith("Restore from " + from +
                                    " did not finish; your tables are as they were before it. "
                                    "Run Restore again to restore them."))
            << told.toStdString();
        for (const auto& p : kPairs) {
            if (p.first != QString("layout.dbf") || c.change == LayoutChange::HandCopy) {
                EXPECT_EQ(pairBytes(start, p), pairBytes(clerks, p)) << p.first;
            }
        }
        if (c.change == LayoutChange::HandCopy) {
            // The hand copy is kept as found, never written over.
            const QString kept = folderAfter(
                told,
                "Files found in their place, neither the backup's nor yours of before, are "
                "kept in ");
            ASSERT_FALSE(kept.isEmpty()) << told.toStdString();
            const QString keptAt = kept.left(kept.indexOf(": "));
            EXPECT_TRUE(told.contains(": found-layout.dbf, found-layout.dbt."))
                << told.toStdString();
            EXPECT_EQ(qf::test::readAll(keptAt + "found-layout.dbf") + "|" +
                          qf::test::readAll(keptAt + "found-layout.dbt"),
                      handCopy);
        } else {
            EXPECT_EQ(pairBytes(start, kPairs[1]), layoutsNow);
            EXPECT_FALSE(told.contains("kept")) << told.toStdString();
        }
        const NoteRead note = readRestoreNote(start);
        ASSERT_EQ(note.state, qf::rt::RecordRead::Whole);
        EXPECT_EQ(note.note.outcome, "back");
    }
    // Restore again puts the backup in place.
    MessageScript again;
    ContinueWhenNewer newer;
    answerDialogs(from);
    EXPECT_TRUE(shell_->GETDATAFILES());
    ASSERT_FALSE(again.shown().isEmpty());
    EXPECT_EQ(again.shown().last().caption, "Restore is complete")
        << again.shown().last().text.toStdString();
    for (const QString& f : kSet)
        EXPECT_EQ(qf::test::readAll(start + f), qf::test::readAll(from + f)) << f.toStdString();
    EXPECT_TRUE(workLeftovers(start).isEmpty()) << workLeftovers(start).join(' ').toStdString();
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

INSTANTIATE_TEST_SUITE_P(
    Maintenance, KilledRestoreThenAWorkstationChangesTheLayouts,
    testing::Values(ChangedLayouts{"AfterCommitADesignSaved", KilledAt::AfterCommit,
                                   LayoutChange::Save, false},
                    ChangedLayouts{"AfterCommitADesignSavedSeenFromAnotherMount",
                                   KilledAt::AfterCommit, LayoutChange::Save, true},
                    ChangedLayouts{"AfterCommitADesignDeletedAndPacked", KilledAt::AfterCommit,
                                   LayoutChange::DeleteFirstAndPack, false},
                    ChangedLayouts{"AfterCommitADesignDeletedAndPackedSeenFromAnotherMount",
                                   KilledAt::AfterCommit, LayoutChange::DeleteFirstAndPack, true},
                    ChangedLayouts{"BeforeCommitTheClerksLastDesignEdited", KilledAt::BeforeCommit,
                                   LayoutChange::EditLast, false},
                    ChangedLayouts{"BeforeCommitTheClerksLastDesignDeletedAndPacked",
                                   KilledAt::BeforeCommit, LayoutChange::DeleteLastAndPack, false},
                    ChangedLayouts{"TheBackupsLastDesignEdited", KilledAt::FewerAfter,
                                   LayoutChange::EditLast, false},
                    ChangedLayouts{"TheBackupsLastDesignDeletedAndPacked", KilledAt::FewerAfter,
                                   LayoutChange::DeleteLastAndPack, false},
                    ChangedLayouts{"AfterCommitAPairCopiedByHand", KilledAt::AfterCommit,
                                   LayoutChange::HandCopy, false},
                    ChangedLayouts{"BeforeCommitAPairCopiedByHand", KilledAt::BeforeCommit,
                                   LayoutChange::HandCopy, false}),
    [](const testing::TestParamInfo<ChangedLayouts>& info) {
        return std::string(info.param.name);
    });

namespace {

// What is done to a folder a restore was killed in before the next start.
enum class LayoutsChange {
    AppendedByAProgram,  // a design appended to the layouts in place
    CopiedByHand,        // the backup's pair written over the layouts in place
    KeptCopiedOver,      // the backup's files written over the kept copies
};

// A restore killed while the layouts pair is being placed, then the pair
// written over by hand or by a program that does not know the journal, or
// what it kept of the pair replaced by the backup's files.
class KilledWhileTheLayoutsArePlaced : public Maintenance,
                                       public testing::WithParamInterface<LayoutsChange> {
protected:
    // What each row starts from, made once per build of this program and
    // copied into the folder `to`: `to`/bk/ a backup, `to`/clerk/ the
    // clerk's set before the restore, and `to`/at-N/ the folder as a
    // restore of the backup killed at its N-th fault point left it, for
    // each point where the layouts pair is being placed. Answers those
    // points in order; none when they could not be made or copied.
    QList<long> killedWhileTheLayoutsArePlaced(const QString& to) {
        const QString made = qf::test::sharedInput(
            "restore-killed-while-the-layouts-are-placed", qf::test::thisProgram(),
            [this](const QString& at) { return makeKilledWhileTheLayoutsArePlaced(at + "/"); });
        if (!copyMade(made, to)) return {};
        QList<long> points;
        for (const QString& d : QDir(to).entryList({"at-*"}, QDir::Dirs))
            points.append(d.mid(3).toLong());
        std::sort(points.begin(), points.end());
        return points;
    }

private:
    bool makeKilledWhileTheLayoutsArePlaced(const QString& at) {
        const QString backup = backupThenALaterDesign();  // the clerk's table holds "Newer" too
        const QString here = QDir::cleanPath(path("")) + "/";
        const QString start = path("run") + "/";
        const auto layoutsState = [&] {
            const NoteRead note = readRestoreNote(start);
            for (const RestoreNote::Entry& e : note.note.tables)
                if (e.name == "layout.dbf") return e.state;
            return PairState::Waiting;
        };
        const auto reset = [&] {
            QDir(start).removeRecursively();
            QDir().mkpath(start);
            for (const QString& f : kSet)
                if (!QFile::copy(here + f, start + f)) return false;
            return true;
        };
        if (HasFailure() || !QDir().mkpath(at + "clerk")) return false;
        for (const QString& f : kSet)
            if (!QFile::copy(here + f, at + "clerk/" + f)) return false;
        if (QProcess::execute("cp", {"-a", QDir::cleanPath(backup), at + "bk"}) != 0 || !reset())
            return false;
        const ChildRun whole = runChild("restore", QDir::cleanPath(start), backup);
        EXPECT_TRUE(whole.done) << whole.messages.join('\n').toStdString();
        bool seen = false;
        for (long killAt = whole.firstPoint; whole.done && killAt <= whole.lastPoint; ++killAt) {
            if (!reset() || !runChild("restore", QDir::cleanPath(start), backup, killAt).killed)
                return false;
            if (layoutsState() != PairState::Placing) {
                if (seen) break;
                continue;
            }
            seen = true;
            // Links and times as they are: a kept file may be the live one.
            if (QProcess::execute("cp", {"-a", QDir::cleanPath(start),
                                         at + "at-" + QString::number(killAt)}) != 0)
                return false;
        }
        QDir(start).removeRecursively();
        return seen;
    }
};

std::string changeName(const testing::TestParamInfo<LayoutsChange>& info) {
    const char* names[] = {"AppendedByAProgram", "CopiedByHand", "KeptCopiedOver"};
    return names[int(info.param)];
}

// Whether every file the account `told` names in a folder is there and is
// what it is named as: the clerk's files of before (as in `clerk`) where it
// names them so, the backup's (as in `backup`) where it says so.
void expectAccountTrue(const QString& told, const QString& clerk, const QString& backup) {
    const QRegularExpression named(
        "\\n(Your files of before it that are not in place are kept in|Files found in their "
        "place, neither the backup's nor yours of before, are kept in|Kept files that are no "
        "longer yours of before it, and so were not put back, are left in) ([^\\n]*?): "
        "([^\\n]*)\\.(\\n|$)");
    for (auto it = named.globalMatch(told); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString folder = m.captured(2);
        EXPECT_TRUE(QFileInfo(folder).isDir() && folder.endsWith('/'))
            << m.captured(0).toStdString();
        for (const QString& item : m.captured(3).split(", ")) {
            const QString name = item.section(" (", 0, 0);
            EXPECT_TRUE(QFileInfo(folder + name).isFile()) << item.toStdString();
            if (m.captured(1).startsWith("Your files")) {
                EXPECT_EQ(qf::test::readAll(folder + name), qf::test::readAll(clerk + name))
                    << name.toStdString() << " is named as the clerk's";
            }
            if (item.endsWith("(the backup's file)")) {
                EXPECT_EQ(qf::test::readAll(folder + name), qf::test::readAll(backup + name))
                    << name.toStdString() << " is named as the backup's";
            }
        }
    }
}

}  // namespace

// A restore killed at each point where the layouts pair is being placed,
// the folder then left as the kill left it (links and all), and the
// backup's pair copied over the layouts by hand (written into the files
// where they are), or a design appended by a program that does not know
// the journal. Once the clerk's layouts pair is kept whole, every byte of
// it is in place or in a kept folder the message names. Before that (its
// memo file kept alone, or nothing of it yet) the restore has not touched
// the pair in place, so what was written into it stays as written, the
// other tables are put back as the message says, and what the restore
// kept of the pair stays whole in a folder a message names. Where instead
// what it kept of the pair is written over with the backup's files while
// the pair in place is still the clerk's, every table stays the clerk's.
// Either way every file the account names is there, in a folder that is
// there, and is what it is named as; the folder opens, the next start
// tells nothing more, and Restore again completes.
TEST_P(KilledWhileTheLayoutsArePlaced, ThenWrittenOver) {
    const LayoutsChange change = GetParam();
    const bool handCopy = change == LayoutsChange::CopiedByHand;
    const bool keptCopiedOver = change == LayoutsChange::KeptCopiedOver;
    const QString made = path("made") + "/";
    const QList<long> points = killedWhileTheLayoutsArePlaced(made);
    ASSERT_FALSE(points.isEmpty()) << "the folders of the killed restores, made and copied";
    const QString home = QDir::cleanPath(path("")) + "/";
    const QString backup = made + "bk/";
    const QString here = made + "clerk/";
    const QString start = path("run") + "/";
    const QByteArray clerks = pairBytes(here, kPairs[1]);
    int keptWhole = 0, keptInPart = 0;
    for (const long killAt : points) {
        const QString killed = made + "at-" + QString::number(killAt);
        // What the restore had kept of the clerk's pair: the whole pair, or
        // the files of it (relative to the folder) with their bytes.
        bool whole = false;
        QMap<QString, QByteArray> keptFiles;
        for (const QString& k : QDir(killed).entryList({"kept-*"}, QDir::Dirs)) {
            whole = whole || pairBytes(killed + "/" + k + "/", kPairs[1]) == clerks;
            for (const char* f : {"layout.dbf", "layout.dbt"})
                if (qf::test::readAll(killed + "/" + k + "/" + f) == qf::test::readAll(here + f))
                    keptFiles[k + "/" + f] = qf::test::readAll(here + f);
        }
        // The kept copies are written over only where the pair in place is
        // still the clerk's, its replace not committed: else they are its
        // only copy.
        if (keptCopiedOver && (pairBytes(killed + "/", kPairs[1]) != clerks ||
                               QFileInfo::exists(killed + "/.layout.dbf.replace")))
            continue;
        if (whole || keptCopiedOver) keptFiles.clear();
        ++(whole ? keptWhole : keptInPart);
        SCOPED_TRACE(QString("point %1, %2")
                         .arg(killAt)
                         .arg(whole ? "the pair kept whole" : "the pair kept in part")
                         .toStdString());
        ASSERT_TRUE(qf::rt::setStartFolder(home));
        shell_.reset();
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", killed, QDir::cleanPath(start)}), 0);
        if (handCopy) {
            for (const char* f : {"layout.dbf", "layout.dbt"})
                if (QFileInfo::exists(start + f))
                    qf::test::writeAll(start + f, qf::test::readAll(backup + f));
        } else if (keptCopiedOver) {
            // As a clerk following an earlier message, or a copy tool, would.
            for (const QString& k : QDir(start).entryList({"kept-*"}, QDir::Dirs))
                for (const char* f : {"layout.dbf", "layout.dbt"})
                    if (QFileInfo::exists(start + k + "/" + f))
                        qf::test::writeAll(start + k + "/" + f, qf::test::readAll(backup + f));
        } else if (QFileInfo::exists(start + "layout.dbf")) {
            qf::rt::tablereplace::setOpenPolicy({});
            qf::rt::Table layouts;
            ASSERT_TRUE(layouts.open(start + "layout.dbf", {}))
                << layouts.lastError().toStdString();
            ASSERT_TRUE(layouts.append());
            ASSERT_TRUE(layouts.fieldPut("LODE", "Appended"));
            ASSERT_TRUE(layouts.fieldPut("OT1", "{\\rtf1 Appended}"));
            ASSERT_TRUE(layouts.commit());
        }
        const QByteArray written = pairBytes(start, kPairs[1]);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        const QString told = toldAtStart();
        expectAccountTrue(told, here, backup);
        if (keptCopiedOver) {
            // The restore had not touched the pair in place: every table is
            // the clerk's, and no kept file is told as theirs.
            for (const auto& p : kPairs)
                EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first;
            EXPECT_TRUE(told.startsWith("Restore from " + backup +
                                        " did not finish; your tables are as they were before "
                                        "it. Run Restore again to restore them."))
                << told.toStdString();
        } else if (whole) {
            // Where the clerk's pair is: in place, or in a kept folder named.
            bool kept = pairBytes(start, kPairs[1]) == clerks;
            for (const QString& k : QDir(start).entryList({"kept-*"}, QDir::Dirs)) {
                const QString folder = start + k + "/";
                if (!told.contains(folder)) continue;
                kept = kept || pairBytes(folder, kPairs[1]) == clerks ||
                       qf::test::readAll(folder + "found-layout.dbf") + "|" +
                               qf::test::readAll(folder + "found-layout.dbt") ==
                           clerks;
            }
            EXPECT_TRUE(kept) << told.toStdString();
        } else {
            EXPECT_EQ(pairBytes(start, kPairs[1]), written);
            for (const auto& p : kPairs) {
                if (p.first != QString("layout.dbf")) {
                    EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first;
                }
            }
            EXPECT_TRUE(told.startsWith("Restore from " + backup +
                                        " did not finish; your tables are as they were "
                                        "before it but for layout.dbf"))
                << told.toStdString();
        }
        qf::rt::Table layouts;
        EXPECT_TRUE(layouts.open(start + "layout.dbf", {true, true}))
            << layouts.lastError().toStdString();
        layouts.close();
        EXPECT_TRUE(toldAtStart().isEmpty());
        MessageScript again;
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_TRUE(shell_->GETDATAFILES());
        QStringList toldAgain;
        for (const auto& m : again.shown()) toldAgain.append(m.text);
        for (const QString& f : kSet)
            EXPECT_EQ(qf::test::readAll(start + f), qf::test::readAll(backup + f))
                << f.toStdString();
        EXPECT_TRUE(workLeftovers(start).isEmpty()) << workLeftovers(start).join(' ').toStdString();
        // What the restore had kept of the clerk's pair stays whole, named
        // at the start and again by Restore again.
        for (auto it = keptFiles.cbegin(); it != keptFiles.cend(); ++it) {
            const QString folder = start + QFileInfo(it.key()).path() + "/";
            EXPECT_EQ(qf::test::readAll(start + it.key()), it.value()) << it.key().toStdString();
            EXPECT_TRUE(
                told.contains("\nYour files of before it that are not in place are kept "
                              "in " +
                              folder + ": " + QFileInfo(it.key()).fileName() + "."))
                << it.key().toStdString() << "\n"
                << told.toStdString();
            EXPECT_TRUE(toldAgain.join('\n').contains(
                "Files an earlier restore replaced are kept in " + folder + "."))
                << toldAgain.join('\n').toStdString();
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(keptWhole, 0);
    EXPECT_GT(keptInPart, 0);
    ASSERT_TRUE(qf::rt::setStartFolder(home));
}

INSTANTIATE_TEST_SUITE_P(Maintenance, KilledWhileTheLayoutsArePlaced,
                         testing::Values(LayoutsChange::AppendedByAProgram,
                                         LayoutsChange::CopiedByHand,
                                         LayoutsChange::KeptCopiedOver),
                         changeName);

namespace {

class RestoreAgainStopped : public Maintenance, public testing::WithParamInterface<int> {
protected:
    // What every slice starts from, made once per build of this program
    // (a backup, a restore of it killed after the layouts' commit, and the
    // fault points of a Restore again that runs whole), copied into the
    // folder `to`: `to`/bk/ the backup, `to`/clerk/ the clerk's set before
    // the restore, `to`/killed/ the folder as the kill left it, its journal
    // telling of the backup in its new place. Answers the whole run's first
    // and last fault points; {0, 0} when it could not be made or copied.
    std::pair<long, long> killedAfterTheLayoutsCommit(const QString& to) {
        return killedAfterTheCommitOf("layout.dbf", "layouts", false, to);
    }
    // The same, killed once the replace of the table `table` (named `what`
    // in the input's name) is committed, its new files not yet in place; the
    // point looked for from the run's last with `fromLast` (a table the run
    // replaces late).
    std::pair<long, long> killedAfterTheCommitOf(const QString& table, const QString& what,
                                                 bool fromLast, const QString& to) {
        const QString made =
            qf::test::sharedInput("restore-killed-after-the-" + what + "-commit",
                                  qf::test::thisProgram(), [&](const QString& at) {
                                      return makeKilledAfterTheCommitOf(table, fromLast, at + "/");
                                  });
        const QStringList points =
            QString::fromLatin1(qf::test::readAll(made + "/points")).split(' ');
        if (points.size() != 2 || !copyMade(made, to)) return {};
        return {points[0].toLong(), points[1].toLong()};
    }

private:
    bool makeKilledAfterTheCommitOf(const QString& table, bool fromLast, const QString& at) {
        const QString backup = backupThenALaterDesign();  // the clerk's table holds "Newer" too
        const QString here = QDir::cleanPath(path("")) + "/";
        const QString start = path("run") + "/";
        if (HasFailure() || !killRestoreWhere(start, here, backup, fromLast, [&] {
                return QFileInfo::exists(start + "." + table + ".replace") &&
                       QFileInfo::exists(start + "." + table + ".new");
            }))
            return false;
        if (!QDir().mkpath(at + "clerk")) return false;
        for (const QString& f : kSet)
            if (!QFile::copy(here + f, at + "clerk/" + f)) return false;
        // Links and times as they are: a kept file may be the live one.
        if (QProcess::execute("cp", {"-a", QDir::cleanPath(backup), at + "bk"}) != 0 ||
            QProcess::execute("cp", {"-a", QDir::cleanPath(start), at + "killed"}) != 0)
            return false;
        const ChildRun whole = runChild("restore", QDir::cleanPath(start), backup);
        EXPECT_TRUE(whole.done) << whole.messages.join('\n').toStdString();
        qf::test::writeAll(at + "points", QByteArray::number(qint64(whole.firstPoint)) + ' ' +
                                              QByteArray::number(qint64(whole.lastPoint)));
        QDir(start).removeRecursively();
        return whole.done;
    }
};

// Each start in a child puts a folder right: more slices than a run's, so
// that each slice stays well clear of its time limit on a busy machine.
constexpr int kAgainSlices = 3 * kStopSlices;

}  // namespace

// A restore killed after the layouts' commit, then Restore again killed at
// each of its points, the start that puts the first one right included
// (each test takes every kAgainSlices-th point): the next start leaves every
// table the clerk's as before both, or every table the backup's, the
// clerk's pairs then kept where the message says; Restore again completes.
TEST_P(RestoreAgainStopped, EndsAsTheClerksOrTheBackups) {
    const QString made = path("made") + "/";
    const auto [firstPoint, lastPoint] = killedAfterTheLayoutsCommit(made);
    ASSERT_GT(lastPoint, 0) << "the folder of the killed restore, made and copied";
    const QString home = QDir::cleanPath(path("")) + "/";
    const QString backup = made + "bk/";
    const QString here = made + "clerk/";
    const QString start = path("run") + "/";
    const QString killed = made + "killed";
    const auto reset = [&] {
        ASSERT_TRUE(qf::rt::setStartFolder(home));
        shell_.reset();
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", killed, QDir::cleanPath(start)}), 0);
    };
    ASSERT_GT(firstPoint, kStopSlices) << "the start that puts the first one right";
    ASSERT_GT(lastPoint - firstPoint, kAgainSlices);
    for (long killAt = 1 + GetParam(); killAt <= lastPoint; killAt += kAgainSlices) {
        SCOPED_TRACE(killAt);
        reset();
        ASSERT_TRUE(runChild("restore", QDir::cleanPath(start), backup, killAt).killed);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        MessageScript startup;
        makeShell();
        QStringList told;
        for (const auto& m : startup.shown()) told.append(m.text);
        ASSERT_LE(told.size(), 1) << told.join('\n').toStdString();
        bool theirs = true, clerks = true;
        for (const auto& p : kPairs) {
            theirs = theirs && pairBytes(start, p) == pairBytes(backup, p);
            clerks = clerks && pairBytes(start, p) == pairBytes(here, p);
        }
        EXPECT_TRUE(theirs || clerks) << told.join('\n').toStdString();
        if (theirs && told == QStringList{"Restore from " + backup + " finished."}) {
            // Stopped once the files it replaced were let go, before it was told.
            EXPECT_TRUE(QDir(start).entryList({"kept-*"}, QDir::Dirs).isEmpty());
        } else if (theirs && !told.isEmpty()) {
            const QString lead =
                "Restore from " + backup + " finished; the files it replaced are kept in ";
            ASSERT_TRUE(told[0].startsWith(lead)) << told[0].toStdString();
            const QString kept = folderAfter(told[0], lead);
            for (const auto& p : kPairs)
                EXPECT_EQ(pairBytes(kept, p), pairBytes(here, p)) << p.first;
        } else if (!told.isEmpty()) {
            EXPECT_EQ(told[0], "Restore from " + backup +
                                   " did not finish; your tables are as they were before it. "
                                   "Run Restore again to restore them.");
        }
        MessageScript again;
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_TRUE(shell_->GETDATAFILES());
        for (const auto& p : kPairs)
            EXPECT_EQ(pairBytes(start, p), pairBytes(backup, p)) << p.first;
        EXPECT_TRUE(workLeftovers(start).isEmpty()) << workLeftovers(start).join(' ').toStdString();
        if (HasFailure()) break;
    }
    ASSERT_TRUE(qf::rt::setStartFolder(home));
}

INSTANTIATE_TEST_SUITE_P(Maintenance, RestoreAgainStopped, testing::Range(0, kAgainSlices));

namespace {

class PutRightFlushes : public RestoreAgainStopped {
protected:
    // The start folder `start`, made anew as the restore killed in `made`
    // left its folder, and no program running.
    void startAsKilled(const QString& made, const QString& start) {
        ASSERT_TRUE(qf::rt::setStartFolder(QDir::cleanPath(path("")) + "/"));
        shell_.reset();
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", made + "killed", QDir::cleanPath(start)}), 0);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
    }
};

// The put-right slices its flush points as Backup and Restore do.
constexpr int kPutRightFlushSlices = 6;

// The restores killed once a table's replace was committed, its work file
// then left to be moved into place by the put-right: the layouts' (a table
// with its memo file, the second pair of the set) and the addresses' (one
// without, the last pair). Each takes kPutRightFlushSlices tests.
const struct {
    const char* table;
    const char* what;
    bool fromLast;
} kKilledAtCommits[] = {{"layout.dbf", "layouts", false}, {"maildata.dbf", "addresses", true}};

}  // namespace

// A restore killed after a table's commit, put right by a start on a disk
// that fails at one flush of the put-right or of its telling (each test
// takes every kPutRightFlushSlices-th), once or from then on, where a later
// step of the start opens a table of the folder (the prayers' index rebuilt,
// the release upgrade's hold), which puts it right where the start could
// not: the start never tells the tables put right where the put-right's own
// flush failed, retried or not, tells the outcome where only the telling's
// did, and tells the disk to bring back either way; with the disk back, the
// next start puts them right, every table the clerk's as before the restore
// or every table the backup's.
TEST_P(PutRightFlushes, EachFailingFlushIsToldNeverTheTablesPutRight) {
    const auto& killed = kKilledAtCommits[GetParam() / kPutRightFlushSlices];
    const int slice = GetParam() % kPutRightFlushSlices;
    SCOPED_TRACE(killed.table);
    const QString made = path("made") + "/";
    ASSERT_GT(killedAfterTheCommitOf(killed.table, killed.what, killed.fromLast, made).second, 0)
        << "the folder of the killed restore";
    const QString home = QDir::cleanPath(path("")) + "/";
    const QString backup = made + "bk/";
    const QString here = made + "clerk/";
    const QString start = path("run") + "/";
    const auto reset = [&] { startAsKilled(made, start); };
    ASSERT_TRUE(QFileInfo::exists(made + "killed/." + killed.table + ".new"));
    qf::test::FailingFlush disk;
    int& flushes = disk.flushes;
    int& failAt = disk.failAt;
    bool& once = disk.once;
    // What a start tells of the folder put right as far as the disk lets it;
    // `own` the put-right's own flushes, `total` with the telling's (the
    // note that this workstation was told).
    int own = 0, total = 0;
    const auto putRight = [&] {
        flushes = 0;
        const SettledRestores settled = putRightStoppedRestores();
        own = flushes;
        {
            qf::rt::Table prayers;
            prayers.open(start + "prayers.dbf", {});
        }
        const QString told = unfinishedRestore(settled).text;
        total = flushes;
        failAt = 0;
        return told;
    };
    reset();
    const QString whole = putRight();
    const int putRightPoints = own, points = total;
    ASSERT_GT(putRightPoints, kPutRightFlushSlices) << whole.toStdString();
    ASSERT_GT(points, putRightPoints) << whole.toStdString();
    for (int n = 1 + slice; n <= points; n += kPutRightFlushSlices)
        for (const bool failsOnce : {true, false}) {
            SCOPED_TRACE(QStringLiteral("flush %1 of %2%3")
                             .arg(n)
                             .arg(points)
                             .arg(failsOnce ? ", once" : ", from then on")
                             .toStdString());
            reset();
            once = failsOnce;
            failAt = n;
            const QString told = putRight();
            EXPECT_TRUE(told.contains("Input/output error") &&
                        told.contains("Bring back the disk that holds"))
                << told.toStdString();
            if (n <= putRightPoints) {
                EXPECT_FALSE(told.contains("Restore from " + backup + " finished") ||
                             told.contains("your tables are as they were before it"))
                    << told.toStdString();
            } else {
                EXPECT_TRUE(told.startsWith(whole + "\n")) << told.toStdString();
            }
            // The disk back.
            const QString then = putRight();
            if (n <= putRightPoints) {
                EXPECT_TRUE(then.contains("Restore from " + backup)) << then.toStdString();
            }
            EXPECT_FALSE(then.contains("Bring back the disk")) << then.toStdString();
            bool theirs = true, clerks = true;
            for (const auto& p : kPairs) {
                theirs = theirs && pairBytes(start, p) == pairBytes(backup, p);
                clerks = clerks && pairBytes(start, p) == pairBytes(here, p);
            }
            EXPECT_TRUE(theirs || clerks) << then.toStdString();
            if (HasFailure()) break;
        }
    ASSERT_TRUE(qf::rt::setStartFolder(home));
}

INSTANTIATE_TEST_SUITE_P(Maintenance, PutRightFlushes,
                         testing::Range(0,
                                        int(std::size(kKilledAtCommits)) * kPutRightFlushSlices));

// A restore killed after the layouts' commit, whose put-right the formats
// table, open on another workstation, stops, on a disk that fails once at
// one of the put-right's flushes (each in turn), the finish of the layouts'
// replace that goes through when it is tried again among them: the refusal
// names the disk to bring back besides the table in use, and the start
// tells it where a later open, the table closed there meanwhile, puts the
// folder right; without a failed flush, that open's outcome is told.
TEST_F(PutRightFlushes, AStopForATableInUseAfterAFailedFlushNamesTheDisk) {
    const QString made = path("made") + "/";
    ASSERT_GT(killedAfterTheLayoutsCommit(made).second, 0) << "the folder of the killed restore";
    const QString home = QDir::cleanPath(path("")) + "/";
    const QString backup = made + "bk/";
    const QString start = path("run") + "/";
    const auto reset = [&] { startAsKilled(made, start); };
    qf::test::FailingFlush disk;  // once, at failAt
    int& flushes = disk.flushes;
    int& failAt = disk.failAt;
    HeldElsewhere elsewhere;
    int own = 0;  // the put-right's flushes
    const auto start_ = [&] {
        flushes = 0;
        EXPECT_TRUE(elsewhere.hold(start + "formats.dbf",
                                   {false, true, qf::rt::tablereplace::Asking::Not}));
        const SettledRestores settled = putRightStoppedRestores();
        own = flushes;
        failAt = 0;
        elsewhere.release();
        {
            qf::rt::Table prayers;
            prayers.open(start + "prayers.dbf", {});
        }
        return unfinishedRestore(settled).text;
    };
    reset();
    const QString whole = start_();
    const int points = own;
    ASSERT_GT(points, 2) << whole.toStdString();
    EXPECT_TRUE(whole.contains("your tables are as they were before it")) << whole.toStdString();
    for (int n = 1; n <= points; ++n) {
        SCOPED_TRACE(QStringLiteral("flush %1 of %2").arg(n).arg(points).toStdString());
        reset();
        failAt = n;
        const QString told = start_();
        EXPECT_TRUE(told.contains("formats.dbf is in use on another workstation") &&
                    told.contains("Input/output error") &&
                    told.contains("Bring back the disk that holds"))
            << told.toStdString();
        EXPECT_FALSE(told.contains("your tables are as they were before it")) << told.toStdString();
        if (HasFailure()) break;
    }
    ASSERT_TRUE(qf::rt::setStartFolder(home));
}

// A restore of an earlier release stopped while it put the layouts back,
// after it had moved their kept memo file to its work name beside the
// table: its journal names only the kept folder and knows no memo file.
// The next start gives that memo file back to the kept folder it tells of;
// where that cannot be done it sets the file aside under a name that no
// open of the table clears as a stopped replace, and says where.
TEST_F(Maintenance, JournalOfAnEarlierReleaseWithTheMemoUnderItsWorkName) {
    const QString backup = backupTo("bk");
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    setText("Newer", "OT1", "{\\rtf1 A later design}");
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    const QString kept = start + "kept-20260301-101500/";
    const auto hash = [](const QString& file) { return QString(qf::rt::contentHash(file)); };
    // `writtenAt`: the folder's path on the workstation that wrote the journal.
    const auto fixture = [&](bool keptFolder, const QString& writtenAt = QString()) {
        const QString at = writtenAt.isEmpty() ? start : writtenAt;
        QDir(start).removeRecursively();
        QDir().mkpath(start);
        for (const QString& f : kSet) qf::test::writeAll(start + f, qf::test::readAll(here + f));
        for (const char* f : {"layout.dbf", "layout.dbt"})
            qf::test::writeAll(start + f, qf::test::readAll(backup + f));
        if (keptFolder) {
            QDir().mkpath(kept);
            qf::test::writeAll(kept + "layout.dbf", qf::test::readAll(here + "layout.dbf"));
        } else {
            // Something else took the kept folder's name.
            qf::test::writeAll(QDir::cleanPath(kept), "not a folder");
        }
        qf::test::writeAll(start + ".layout.dbt.new", qf::test::readAll(here + "layout.dbt"));
        QDir().mkpath(start + ".qfstage-earlier");  // the work folder of the run that died
        QJsonArray tables;
        for (const auto& p : kPairs) {
            const QString name = p.first;
            tables.append(QJsonObject{{"name", name},
                                      {"file", at + name},
                                      {"backup", hash(backup + name)},
                                      {"old", hash(here + name)},
                                      {"state", name == "layout.dbf" ? "goingBack" : "waiting"}});
        }
        const QJsonObject note{{"from", backup},
                               {"failed", false},
                               {"stages", QJsonArray{at + ".qfstage-earlier"}},
                               {"kept", at + QDir(kept).dirName() + "/"},
                               {"earlierKept", QJsonArray{}},
                               {"tables", tables}};
        ASSERT_TRUE(qf::rt::writeRecord(start + ".qfrestore", QJsonDocument(note).toJson()));
    };
    const QByteArray oldMemo = qf::test::readAll(here + "layout.dbt");

    const QString wentBack = "Restore from " + backup +
                             " did not finish; your tables are as they were before it. Run "
                             "Restore again to restore them.";
    const auto asBefore = [&] {
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first;
        EXPECT_FALSE(QFileInfo::exists(start + ".layout.dbt.new"));
    };

    // Given back, and the layouts put back as they were; the same where the
    // journal was written on a workstation that reaches the folder at
    // another path.
    for (const QString& writtenAt : {start, QString("/mnt/elsewhere/quillfern/")}) {
        SCOPED_TRACE(writtenAt.toStdString());
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        fixture(true, writtenAt);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        EXPECT_EQ(toldAtStart(), wentBack);
        asBefore();
    }

    // A file or a folder of someone else's at the name a memo would be set
    // aside under stands for nothing: the memo under its work name goes to
    // the kept folder, the layouts go back, the folder opens, and what had
    // that name stays as it was.
    const QString setAsideName = start + "kept-20260301-101500-layout.dbt";
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder at the set-aside name" : "a file at the set-aside name");
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        fixture(true);
        const QString foreign = folder ? setAsideName + "/notes.txt" : setAsideName;
        if (folder) {
            ASSERT_TRUE(QDir().mkpath(setAsideName));
        }
        qf::test::writeAll(foreign, "someone else's");
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        EXPECT_EQ(toldAtStart(), wentBack);
        asBefore();
        EXPECT_EQ(qf::test::readAll(foreign), "someone else's");
        qf::rt::Table layouts;
        EXPECT_TRUE(layouts.open(start + "layout.dbf", {})) << layouts.lastError().toStdString();
    }

    // Where the memo is under no work name, someone else's file at its
    // set-aside name is never taken for it, whether or not the journal
    // holds the memo's mark: it stays where it is, and nothing goes in
    // place or into the kept folder with its bytes.
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "the memo's mark recorded" : "no mark of the memo recorded");
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        fixture(true);
        ASSERT_TRUE(QFile::remove(start + ".layout.dbt.new"));
        if (marked) {
            const qf::rt::RecordRead read = qf::rt::readRecord(start + ".qfrestore");
            ASSERT_EQ(read.state, qf::rt::RecordRead::Whole);
            QJsonObject note = QJsonDocument::fromJson(read.body).object();
            QJsonArray tables = note.value("tables").toArray();
            for (qsizetype i = 0; i < tables.size(); ++i) {
                QJsonObject table = tables[i].toObject();
                if (table.value("name").toString() != "layout.dbf") continue;
                table.insert("oldMemo", hash(here + "layout.dbt"));
                table.insert("backupMemo", hash(backup + "layout.dbt"));
                tables.replace(i, table);
            }
            note.insert("tables", tables);
            ASSERT_TRUE(qf::rt::writeRecord(start + ".qfrestore", QJsonDocument(note).toJson()));
        }
        qf::test::writeAll(setAsideName, "someone else's");
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        toldAtStart();
        EXPECT_EQ(qf::test::readAll(setAsideName), "someone else's");
        EXPECT_NE(qf::test::readAll(start + "layout.dbt"), "someone else's");
        EXPECT_NE(qf::test::readAll(kept + "layout.dbt"), "someone else's");
    }

    // A journal of an earlier release that moved the old pair into the kept
    // folder, its names in place free: the kept pair goes back by name only
    // when its table is what the journal recorded; changed, it stays where
    // it is, named with what it holds, never as the clerk's.
    {
        const QByteArray clerks = qf::test::readAll(here + "layout.dbf");
        const struct {
            const char* what;
            QByteArray keptTable;
            QString named;  // empty: it goes back
        } movedCases[] = {
            {"the kept pair as it was kept", clerks, {}},
            {"the kept table cut short", clerks.left(clerks.size() / 2),
             "layout.dbf (neither the backup's file nor yours of before it)"},
            {"the backup's table under the kept name", qf::test::readAll(backup + "layout.dbf"),
             "layout.dbf (the backup's file)"},
        };
        for (const auto& c : movedCases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(qf::rt::setStartFolder(here));
            shell_.reset();
            fixture(true);
            ASSERT_TRUE(QFile::rename(start + ".layout.dbt.new", kept + "layout.dbt"));
            ASSERT_TRUE(QFile::remove(start + "layout.dbf"));
            ASSERT_TRUE(QFile::remove(start + "layout.dbt"));
            qf::test::writeAll(kept + "layout.dbf", c.keptTable);
            ASSERT_TRUE(qf::rt::setStartFolder(start));
            const QString told = toldAtStart();
            if (c.named.isEmpty()) {
                EXPECT_EQ(told, wentBack);
                asBefore();
                continue;
            }
            EXPECT_TRUE(told.startsWith("Restore from " + backup +
                                        " did not finish; your tables are as they were before it "
                                        "but for layout.dbf, which no kept copy can replace."))
                << told.toStdString();
            EXPECT_TRUE(
                told.contains("\nKept files that are no longer yours of before it, and "
                              "so were not put back, are left in " +
                              kept + ": " + c.named + "."))
                << told.toStdString();
            EXPECT_FALSE(told.contains("kept in " + kept + ": layout.dbf")) << told.toStdString();
            EXPECT_EQ(qf::test::readAll(kept + "layout.dbf"), c.keptTable);
            EXPECT_EQ(qf::test::readAll(kept + "layout.dbt"), oldMemo);
            EXPECT_FALSE(QFileInfo::exists(start + "layout.dbf"));
            for (const auto& p : {kPairs[0], kPairs[2], kPairs[3]})
                EXPECT_EQ(pairBytes(start, p), pairBytes(here, p)) << p.first;
        }
    }

    // Where it cannot go to the kept folder, it is set aside beside the
    // table under a name no open clears, and serves as the kept memo file.
    // Where the kept table is not there either, the layouts stay as they
    // are, so told, and the memo set aside is named at every start until
    // one can give it to the kept folder.
    const QString aside = start + "kept-20260301-101500-layout.dbt";
    const struct {
        const char* what;
        bool keptFolder;
        QString cause;
    } cases[] = {
        {"the move into the kept folder fails", true,
         "Cannot move " + aside + " to " + kept + "layout.dbt: "},
        {"the kept folder cannot be made", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        fixture(c.keptFolder);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        {
            FailingRenames fails(
                [&](const QString&, const QString& to) { return to == kept + "layout.dbt"; });
            for (int round = 1; round <= 2; ++round) {
                SCOPED_TRACE(round);
                const QString told = toldAtStart();
                if (c.keptFolder) {
                    EXPECT_EQ(told, round == 1 ? wentBack : QString());
                    asBefore();
                    EXPECT_FALSE(QFileInfo::exists(aside));
                    continue;
                }
                if (round == 1) {
                    EXPECT_TRUE(told.startsWith(
                        "Restore from " + backup +
                        " did not finish; your tables are as they were before it but for "
                        "layout.dbf, which no kept copy can replace."))
                        << told.toStdString();
                }
                EXPECT_TRUE(told.contains("The replaced file " + start + "layout.dbt is kept as " +
                                          aside + ": " + c.cause))
                    << told.toStdString();
                EXPECT_EQ(qf::test::readAll(aside), oldMemo);
                EXPECT_FALSE(QFileInfo::exists(start + ".layout.dbt.new"));
            }
        }
        if (c.keptFolder) continue;
        // Once the kept folder can be made, a start moves the memo in.
        ASSERT_TRUE(QFile::remove(QDir::cleanPath(kept)));
        EXPECT_EQ(toldAtStart(), QString());
        EXPECT_EQ(qf::test::readAll(kept + "layout.dbt"), oldMemo);
        EXPECT_FALSE(QFileInfo::exists(aside));
    }

    // Where the memo can go neither into the kept folder nor to its
    // set-aside name because another file holds that name, the refusal
    // names the file to move; moved, the next attempt puts the layouts back,
    // and the moved files are as they were.
    {
        const QString keptMemo = kept + "layout.dbt";
        const QString again = ", then open a table or start the program again: that puts it right.";
        const struct {
            const char* what;
            bool keptTaken;  // else the move into the kept folder fails
            QStringList taken;
            QString remedy;
        } takenCases[] = {
            {"the move fails and the set-aside name is taken",
             false,
             {aside},
             "Move " + aside + " elsewhere" + again},
            {"the kept name and the set-aside name are taken",
             true,
             {keptMemo, aside},
             "Move " + keptMemo + " and " + aside + " elsewhere" + again},
        };
        for (const auto& c : takenCases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(qf::rt::setStartFolder(here));
            shell_.reset();
            fixture(true);
            for (const QString& f : c.taken) qf::test::writeAll(f, "someone else's");
            ASSERT_TRUE(qf::rt::setStartFolder(start));
            {
                FailingRenames fails([&](const QString&, const QString& to) {
                    return !c.keptTaken && to == keptMemo;
                });
                const PutRight right = putFolderRight(start);
                EXPECT_EQ(right.cause, PutRight::Cause::NameTaken);
                EXPECT_TRUE(right.reason().endsWith("\n" + c.remedy))
                    << right.reason().toStdString();
                qf::rt::Table layouts;
                EXPECT_FALSE(layouts.open(start + "layout.dbf", {}));
                EXPECT_TRUE(layouts.lastError().endsWith(c.remedy))
                    << layouts.lastError().toStdString();
            }
            EXPECT_EQ(qf::test::readAll(start + ".layout.dbt.new"), oldMemo);
            for (int i = 0; i < c.taken.size(); ++i) {
                EXPECT_EQ(qf::test::readAll(c.taken[i]), "someone else's");
                QFile::remove(path("moved-%1").arg(i));
                ASSERT_TRUE(QFile::rename(c.taken[i], path("moved-%1").arg(i)));
            }
            const PutRight right = putFolderRight(start);
            EXPECT_TRUE(right.done()) << right.reason().toStdString();
            asBefore();
            for (int i = 0; i < c.taken.size(); ++i)
                EXPECT_EQ(qf::test::readAll(path("moved-%1").arg(i)), "someone else's");
        }
    }

    // Where the work file can be neither renamed, linked nor copied, it is
    // its only copy: the folder cannot be put right, every open of a table
    // there refuses, naming it, rather than clear it, and the journal stays.
    // Once the faults are gone a start puts the layouts back as they were.
    ASSERT_TRUE(qf::rt::setStartFolder(here));
    shell_.reset();
    fixture(true);
    ASSERT_TRUE(qf::rt::setStartFolder(start));
    {
        const auto ofTheWorkFile = [](const QString& from, const QString&) {
            return from.endsWith("/.layout.dbt.new");
        };
        FailingRenames fails(ofTheWorkFile);
        qf::rt::fileio::setLinkFault(ofTheWorkFile);
        qf::rt::setCopyFault(ofTheWorkFile);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            MessageScript startup;
            startup.answer(MessageAnswer::Yes);  // dismissed, were it offered
            makeShell();
            QStringList told;
            for (const auto& m : startup.shown()) told.append(m.text);
            EXPECT_TRUE(told.join('\n').contains("\nThe replaced file " + start +
                                                 "layout.dbt is left as " + start +
                                                 ".layout.dbt.new, its only copy"))
                << told.join('\n').toStdString();
            qf::rt::Table layouts;
            EXPECT_FALSE(layouts.open(start + "layout.dbf", {}));
            EXPECT_TRUE(layouts.lastError().contains(start + ".layout.dbt.new, its only copy"))
                << layouts.lastError().toStdString();
            EXPECT_EQ(qf::test::readAll(start + ".layout.dbt.new"), oldMemo);
            EXPECT_TRUE(QFileInfo::exists(start + ".qfrestore"));
        }
        qf::rt::fileio::setLinkFault({});
        qf::rt::setCopyFault({});
    }
    {
        MessageScript startup;
        makeShell();
        QStringList told;
        for (const auto& m : startup.shown()) told.append(m.text);
        EXPECT_EQ(told, QStringList{wentBack});
    }
    asBefore();

    // A member of the group who cannot write the start folder cannot put it
    // right: told why, and the memo stays where it is.
    const struct group* daemon = ::getgrnam("daemon");
    if (::geteuid() == 0 && daemon) {
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        fixture(true);
        ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0755), 0);
        const int told = qf::test::asOtherMember(daemon->gr_gid, [&] {
            if (!qf::rt::setStartFolder(start)) return false;
            const QString text = unfinishedRestore().text;
            if (!text.contains("A restore from " + backup + " into " + start +
                               " stopped part way, and its tables cannot be put back as they "
                               "were before it; no table of " +
                               start + " is opened until they are:\n") ||
                (!text.contains(": this user may not make or replace files in its folder " +
                                QDir::cleanPath(start) +
                                ".\nHave the user root, who owns the folder " +
                                QDir::cleanPath(start) +
                                ", let this user write in it, then open "
                                "a table") &&
                 !text.contains(".\nMake room on the disk that holds " + QDir::cleanPath(start) +
                                ". Let this user write the ordinary files in the folder " +
                                QDir::cleanPath(start) + " (not what its links lead to)"))) {
                std::cerr << text.toStdString() << std::endl;
                return false;
            }
            return true;
        });
        ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0700), 0);
        EXPECT_EQ(told, 0);
        EXPECT_EQ(qf::test::readAll(start + ".layout.dbt.new"), oldMemo);
    }

    // Where the work file cannot be renamed at all, a second name of it goes
    // to the kept folder; nothing can be put back while renames fail, and
    // the start after the fault puts the layouts back.
    ASSERT_TRUE(qf::rt::setStartFolder(here));
    shell_.reset();
    fixture(true);
    ASSERT_TRUE(qf::rt::setStartFolder(start));
    {
        FailingRenames fails(
            [](const QString& from, const QString&) { return from.endsWith("/.layout.dbt.new"); });
        MessageScript startup;
        makeShell();
        ASSERT_FALSE(startup.shown().isEmpty());
        EXPECT_TRUE(
            startup.shown()[0].text.contains("stopped part way, and its tables cannot be "
                                             "put back as they were before it; no table of " +
                                             start + " is opened until they are:\n"))
            << startup.shown()[0].text.toStdString();
        EXPECT_EQ(qf::test::readAll(kept + "layout.dbt"), oldMemo);
    }
    {
        MessageScript startup;
        makeShell();
        QStringList told;
        for (const auto& m : startup.shown()) told.append(m.text);
        // (A memo file of the backup's the journal knows no marks of is kept as found.)
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(wentBack)) << told[0].toStdString();
    }
    asBefore();
    EXPECT_FALSE(QFileInfo::exists(aside));
    ASSERT_TRUE(qf::rt::setStartFolder(here));
    shell_.reset();
}

// A stopped restore's journal in the network folder the settings name is
// put right and told though that folder's layouts table is not there (an
// earlier release had moved it into the kept folder): the folder is found
// from the settings, not by its layouts table, and gets its layouts back.
TEST_F(Maintenance, StoppedRestoreInANetworkFolderWithoutItsLayoutsIsPutRight) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    const QString data = path("net") + "/";
    const QString kept = data + "kept-20260301-101500/";
    const auto hash = [](const QString& file) { return QString(qf::rt::contentHash(file)); };
    QDir().mkpath(start);
    QDir().mkpath(kept);
    ASSERT_TRUE(QFile::copy(here + "formats.dbf", start + "formats.dbf"));
    writeNetPath(start, QDir::cleanPath(data));
    for (const QString f : {"prayers.dbf", "prayers.dbt", "maildata.dbf"})
        ASSERT_TRUE(QFile::copy(here + f, data + f));
    for (const QString f : {"layout.dbf", "layout.dbt"})
        ASSERT_TRUE(QFile::copy(here + f, kept + f));
    QJsonArray tables;
    for (const char* name : {"layout.dbf", "prayers.dbf", "maildata.dbf"})
        tables.append(
            QJsonObject{{"name", name},
                        {"file", data + name},
                        {"backup", hash(backup + name)},
                        {"old", hash(here + name)},
                        {"state", QString(name) == "layout.dbf" ? "placing" : "waiting"}});
    const QJsonObject note{{"from", backup},
                           {"failed", false},
                           {"stages", QJsonArray{}},
                           {"kept", kept},
                           {"earlierKept", QJsonArray{}},
                           {"tables", tables}};
    ASSERT_TRUE(qf::rt::writeRecord(data + ".qfrestore", QJsonDocument(note).toJson()));
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(start));
    const auto noNetPath = qScopeGuard([&] {
        shell_.reset();
        qf::GNETPATH.clear();
        ASSERT_TRUE(qf::rt::setStartFolder(here));
    });
    QStringList told;
    {
        MessageScript startup;
        startup.answer(MessageAnswer::No);
        makeShell();
        for (const auto& m : startup.shown()) told.append(m.text);
    }
    EXPECT_EQ(told, QStringList{"Restore of the data folder " + data + " from " + backup +
                                " did not finish; your tables are as they were before it. Run "
                                "Restore again to restore them."})
        << told.join("\n---\n").toStdString();
    for (const auto& p : {kPairs[1], kPairs[2], kPairs[3]})
        EXPECT_EQ(pairBytes(data, p), pairBytes(here, p)) << p.first;
    EXPECT_FALSE(QFileInfo::exists(start + "layout.dbf"));
    qf::data::LAYOUTS layouts;
    EXPECT_TRUE(layouts.status().isEmpty()) << layouts.status().toStdString();
    // Told once.
    shell_.reset();
    EXPECT_EQ(toldAtStart(), QString());
}

// A failed restore that cannot put the layouts back, then the clerk copies
// only the old table back by hand, without its memo file: the next start
// keeps that pair, which is neither, as found beside the kept files, and
// puts the old pair back; no byte is lost.
TEST_F(Maintenance, OldTablePutBackByHandWithoutItsMemo) {
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString old = path("old") + "/";
    QDir().mkpath(old);
    for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(path(f), old + f));
    ASSERT_TRUE(QDir().mkpath(here + ".prayers.dbt.new"));
    MessageScript script;
    {
        FailingRenames fails([](const QString& from, const QString&) {
            return from.contains("/back/") || QFileInfo(from).fileName().startsWith(".back-");
        });
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_FALSE(shell_->GETDATAFILES());
    }
    QDir(here + ".prayers.dbt.new").removeRecursively();
    ASSERT_FALSE(script.shown().isEmpty());
    QString failed;
    for (const auto& m : script.shown())
        if (m.text.contains("The files they replaced are kept in ")) failed = m.text;
    const QString kept = folderAfter(failed, "The files they replaced are kept in ");
    ASSERT_FALSE(kept.isEmpty()) << script.shown().last().text.toStdString();
    ASSERT_EQ(pairBytes(kept, kPairs[1]), pairBytes(old, kPairs[1]));
    const QByteArray backupsMemo = qf::test::readAll(here + "layout.dbt");
    qf::test::writeAll(here + "layout.dbf", qf::test::readAll(kept + "layout.dbf"));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const QString told = toldAtStart();
        if (round == 2) {
            EXPECT_TRUE(told.isEmpty()) << told.toStdString();
            break;
        }
        EXPECT_TRUE(told.startsWith("Restore from " + backup +
                                    " did not finish; your tables are as they were before it."))
            << told.toStdString();
        EXPECT_TRUE(
            told.contains("\nFiles found in their place, neither the backup's nor yours "
                          "of before, are kept in " +
                          kept + ": found-layout.dbf, found-layout.dbt."))
            << told.toStdString();
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(here, p), pairBytes(old, p)) << p.first;
        EXPECT_EQ(qf::test::readAll(kept + "found-layout.dbf"),
                  qf::test::readAll(old + "layout.dbf"));
        EXPECT_EQ(qf::test::readAll(kept + "found-layout.dbt"), backupsMemo);
    }
}

// A restore stopped at its last steps, where none of the tables differed
// from the backup's: nothing is kept, and the account says nothing of kept
// files and asks nothing.
TEST_F(Maintenance, StoppedRestoreThatKeepsNothingNamesNoKeptFolder) {
    const QString backup = backupTo("bk");
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("run") + "/";
    ASSERT_TRUE(killRestoreWhere(start, backup, backup, true,
                                 [&] { return QFileInfo::exists(start + ".qfrestore"); }));
    ASSERT_TRUE(qf::rt::setStartFolder(start));
    MessageScript startup;
    makeShell();
    ASSERT_EQ(startup.shown().size(), 1);
    const QString told = startup.shown()[0].text;
    EXPECT_TRUE(told == "Restore from " + backup + " finished." ||
                told == "Restore from " + backup +
                            " did not finish; your tables are as they were before it. Run "
                            "Restore again to restore them.")
        << told.toStdString();
    EXPECT_NE(startup.shown()[0].buttons, qf::rt::MessageButtons::YesNo);
    EXPECT_TRUE(QDir(start).entryList({"kept-*"}, QDir::Dirs).isEmpty());
    ASSERT_TRUE(qf::rt::setStartFolder(here));
}

// A backup stopped while it replaced the earlier one (its going back failing
// too) leaves the folder marked: Restore refuses it, naming which files are
// of which backup and where the earlier ones are kept, and replaces nothing;
// Backup into it again makes it whole.
TEST_F(Maintenance, BackupLeftHalfReplacedIsNeverRestored) {
    const QString backup = backupTo("bk");
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    addPrayer("Later", false);
    ASSERT_TRUE(QDir().mkpath(backup + ".prayers.dbt.new"));
    {
        MessageScript script;
        FailingRenames fails(
            [](const QString& from, const QString&) { return from.contains("/back/"); });
        answerDialogs(backup);
        EXPECT_FALSE(shell_->SAVEDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.contains(
            "\nNow the new backup's: formats.dbf, layout.dbf, layout.dbt.\n"))
            << script.shown()[0].text.toStdString();
    }
    QDir(backup + ".prayers.dbt.new").removeRecursively();

    const auto before = snapshot(path(""));
    MessageScript script;
    answerDialogs(backup);
    EXPECT_FALSE(shell_->GETDATAFILES());
    ASSERT_EQ(script.shown().size(), 1);
    const QString text = script.shown()[0].text;
    EXPECT_TRUE(text.startsWith("Restore FAILED! The backup begun in " + backup + " on "))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains("was stopped before it was complete, so the folder holds files of "
                      "two backups.\nOf that backup: layout.dbf.\nOf the backup "
                      "before it: prayers.dbf, prayers.dbt.\nAlike in both: formats.dbf, "
                      "layout.dbt, maildata.dbf.\nFiles of the backup before it are kept in " +
                      backup + "kept-"))
        << text.toStdString();
    EXPECT_TRUE(
        text.endsWith("\nRestore from another backup.\nThe data files were left as they were."))
        << text.toStdString();
    EXPECT_EQ(snapshot(path("")), before);

    // Copied elsewhere, with its times or without (or mounted again where
    // files are numbered anew), the folder is known by its files' bytes, and
    // the refusal names the folder chosen.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString copied = elsewhere.path() + '/';
    // A copy of its visible files only has no record, and is refused too.
    for (const char* how : {"-a", "-r", "visible files only"}) {
        SCOPED_TRACE(how);
        const bool visible = QString(how).startsWith("visible");
        QDir(copied).removeRecursively();
        QDir().mkpath(copied);
        ASSERT_EQ(visible ? QProcess::execute("sh", {"-c", "cp -r \"$0\"* \"$1\"", backup, copied})
                          : QProcess::execute("cp", {how, backup + ".", copied}),
                  0);
        MessageScript again;
        answerDialogs(copied);
        EXPECT_FALSE(shell_->GETDATAFILES());
        ASSERT_EQ(again.shown().size(), 1);
        const QString text = again.shown()[0].text;
        EXPECT_TRUE(text.contains(visible
                                      ? "has no record of its files but holds " + copied + "kept-"
                                      : "was stopped before it was complete, so the folder "
                                        "holds files of two backups."))
            << text.toStdString();
        if (!visible) {
            EXPECT_TRUE(text.contains("are kept in " + copied + "kept-")) << text.toStdString();
        }
        EXPECT_EQ(snapshot(path("")), before);
    }

    backupTo("bk");
    for (const QString& f : kSet)
        EXPECT_EQ(qf::test::readAll(backup + f), qf::test::readAll(path(f)));
    MessageScript restored;
    ContinueWhenNewer newer;
    answerDialogs(backup);
    EXPECT_TRUE(shell_->GETDATAFILES());
}

// A stopped Backup's kept folder, swapped for a link to the clerk's
// documents while the next Backup compares its files with those in place
// (a member of the group who may write in the backup folder), or already
// such a member's link when the Backup begins: the prune works only in a
// folder it opened as a real folder, so nothing the link leads to is
// removed, and the link stays where it is.
TEST_F(Maintenance, KeptFolderSwappedForALinkWhilePrunedRemovesNothingItLeadsTo) {
    for (const bool already : {false, true}) {
        SCOPED_TRACE(already ? "a member's link before the Backup" : "swapped while it is hashed");
        const QString bk = backupTo(already ? "bk-linked" : "bk");
        QString why;
        const Hashes whole = hashesIn(qf::rt::openFolder(bk), &why);
        ASSERT_EQ(whole.size(), kSet.size()) << why.toStdString();
        // Its files all still in place: nothing of it needs keeping.
        const QString kept = "kept-20260301-101500";
        ASSERT_TRUE(QDir().mkpath(bk + kept));
        for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(bk + f, bk + kept + "/" + f));
        ASSERT_TRUE(recordBegun(qf::rt::openFolder(bk), whole, whole, kept, {}, &why))
            << why.toStdString();
        // The clerk's documents: files of the same names and bytes.
        const QString docs = path(already ? "docs-linked" : "docs") + "/";
        ASSERT_TRUE(QDir().mkpath(docs));
        QMap<QString, QByteArray> before;
        for (const QString& f : kSet) {
            ASSERT_TRUE(QFile::copy(bk + f, docs + f));
            before[f] = qf::test::readAll(docs + f);
        }
        const auto swap = [&] {
            ASSERT_TRUE(QDir().rename(bk + kept, bk + "moved-away"));
            ASSERT_TRUE(QFile::link(QDir::cleanPath(docs), bk + kept));
            if (::geteuid() == 0) {
                ASSERT_EQ(::lchown(QFile::encodeName(bk + kept).constData(), 4322, 4322), 0);
            }
        };
        if (already) swap();
        bool swapped = already;
        SetReport report;
        {
            StepHook hook([&](const QString& step, const QString&) {
                if (swapped || step != "kept file hashing") return;
                swapped = true;
                swap();
            });
            report = backUpSet(bk);
        }
        ASSERT_TRUE(swapped);
        EXPECT_TRUE(report.done) << report.text.toStdString();
        for (const QString& f : kSet)
            EXPECT_EQ(qf::test::readAll(docs + f), before[f]) << f.toStdString();
        EXPECT_TRUE(QFileInfo(bk + kept).isSymLink());
    }
}

// A stopped Backup whose return left the earlier backup's memo under its
// work name: the next Backup gives it back to its kept folder first, and
// where it cannot, it sets the file aside, names it, and says no more than
// what it did.
TEST_F(Maintenance, BackupThatCannotGiveBackAnEarlierFileSaysWhatItSetAside) {
    const QString bk = backupTo("bk");
    const QByteArray earlierMemo = qf::test::readAll(bk + "layout.dbt");
    QString why;
    const Hashes earlier = hashesIn(qf::rt::openFolder(bk), &why);
    ASSERT_EQ(earlier.size(), kSet.size()) << why.toStdString();
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    setText("Newer", "OT1", "{\\rtf1 A later design}");
    // The layouts of the stopped backup in place, the earlier table in its
    // kept folder, the earlier memo under its work name.
    const QString kept = bk + "kept-20260301-101500/";
    QDir().mkpath(kept);
    qf::test::writeAll(kept + "layout.dbf", qf::test::readAll(bk + "layout.dbf"));
    qf::test::writeAll(bk + ".layout.dbt.new", earlierMemo);
    for (const char* f : {"layout.dbf", "layout.dbt"})
        qf::test::writeAll(bk + f, qf::test::readAll(path(f)));
    const Hashes begun = hashesIn(qf::rt::openFolder(bk), &why);
    ASSERT_TRUE(
        recordBegun(qf::rt::openFolder(bk), earlier, begun, "kept-20260301-101500", {}, &why))
        << why.toStdString();
    const QString aside = bk + "kept-20260301-101500-layout.dbt";
    MessageScript script;
    {
        FailingRenames fails(
            [&](const QString&, const QString& to) { return to == kept + "layout.dbt"; });
        answerDialogs(bk);
        EXPECT_FALSE(shell_->SAVEDATAFILES());
    }
    ASSERT_EQ(script.shown().size(), 1);
    const QString text = script.shown()[0].text;
    EXPECT_TRUE(text.contains("\nThe replaced file " + bk + "layout.dbt is kept as " + aside))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("\nNothing else in " + bk + " was changed.")) << text.toStdString();
    EXPECT_FALSE(text.contains("left as they were")) << text.toStdString();
    EXPECT_EQ(qf::test::readAll(aside), earlierMemo);

    // Without the fault it goes into the kept folder, and the backup is taken.
    answerDialogs(bk);
    EXPECT_TRUE(shell_->SAVEDATAFILES());
    EXPECT_EQ(qf::test::readAll(kept + "layout.dbt"), earlierMemo);
    EXPECT_FALSE(QFileInfo::exists(aside));
}

// Backup checks each table as Restore does: an address book that the program
// opens but that is not the table its class declares is refused at Backup
// time, naming what is wrong, by the window before it asks anything and by
// the run itself, and the earlier backup stays whole.
TEST_F(Maintenance, BackupRefusesWhatRestoreWouldRefuse) {
    const QString backup = backupTo("bk");
    const auto earlier = snapshot(backup);
    const QString maildata = QDir::cleanPath(path("maildata.dbf"));
    const struct {
        const char* change;
        std::function<void(QList<qf::data::Column>&)> apply;
        QString why;
    } cases[] = {
        {"no LIST column",
         [](QList<qf::data::Column>& c) {
             c.removeIf([](const qf::data::Column& col) { return QString(col.name) == "LIST"; });
         },
         "it has no column LIST."},
        {"EMAIL 60 wide",
         [](QList<qf::data::Column>& c) {
             for (auto& col : c)
                 if (QString(col.name) == "EMAIL") col.length = 60;
         },
         "its column EMAIL is C 60.0 where C 42.0 belongs."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        QList<qf::data::Column> columns = qf::data::MAILDATA::columns();
        c.apply(columns);
        QFile::remove(maildata);
        QString why;
        ASSERT_TRUE(qf::rt::Table::create(maildata, qf::data::toStructure(columns), &why))
            << why.toStdString();
        qf::data::MAILDATA opens;
        EXPECT_TRUE(opens.status().isEmpty()) << "the program itself works with it";
        opens.close();
        const QString refused = "Backup FAILED! The table file " + maildata +
                                " is not the address book: " + c.why +
                                "\nA backup of it could not be restored.";
        MessageScript script;
        qf::test::ModalGuard asked;
        EXPECT_FALSE(shell_->SAVEDATAFILES());
        EXPECT_EQ(asked.count, 0) << "told before anything is asked";
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text.toStdString(), refused.toStdString());
        const SetReport run = backUpSet(backup);
        EXPECT_EQ(
            run.text.toStdString(),
            (refused + "\nThe files in " + backup + " were left as they were.").toStdString());
        EXPECT_EQ(snapshot(backup), earlier);
    }
}

// Two workstations share a network folder for designs, prayers and
// addresses. A restore killed on one of them after it replaced tables there
// is put right by the other's start, which tells it; a Restore on the other
// completes, and the first is then told only of its own start folder.
TEST_F(Maintenance, InterruptedRestoreIsToldToEveryWorkstation) {
    const QString backup = backupTo("bk");
    backdate(backup, QDateTime::currentDateTime().addDays(-2));
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    addPrayer("Later", false);
    const QString net = path("net") + "/";
    const QString a = path("a") + "/";
    const QString b = path("b") + "/";
    const auto reset = [&] {
        for (const QString& folder : {net, a, b}) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        for (const QString& f : kSet)
            ASSERT_TRUE(QFile::copy(path(f), (f == "formats.dbf" ? a : net) + f));
        ASSERT_TRUE(QFile::copy(path("formats.dbf"), b + "formats.dbf"));
        for (const QString& start : {a, b}) writeNetPath(start, QDir::cleanPath(net));
    };
    // A kill after the shared designs are the backup's and before the
    // addresses are.
    reset();
    const ChildRun whole = runChild("restore", QDir::cleanPath(a), backup);
    ASSERT_TRUE(whole.done) << whole.messages.join('\n').toStdString();
    const QByteArray oldLayout = qf::test::readAll(path("layout.dbf"));
    // The first point at which the designs are the backup's, found by halves.
    const auto killedAt = [&](long killAt) {
        reset();
        EXPECT_TRUE(runChild("restore", QDir::cleanPath(a), backup, killAt).killed);
        return qf::test::readAll(net + "layout.dbf") == qf::test::readAll(backup + "layout.dbf");
    };
    long low = whole.firstPoint;
    long high = whole.lastPoint;
    while (low < high) {
        const long mid = (low + high) / 2;
        if (killedAt(mid))
            high = mid;
        else
            low = mid + 1;
    }
    const bool mixed = killedAt(low) && qf::test::readAll(net + "maildata.dbf") ==
                                            qf::test::readAll(path("maildata.dbf"));
    ASSERT_TRUE(mixed);

    // The other workstation starts and is told, though it reaches the
    // shared folder at a path of its own.
    const QString netB = path("mountB") + "/";
    ASSERT_TRUE(QDir().rename(QDir::cleanPath(net), QDir::cleanPath(netB)));
    {
        qf::rt::Table settings;
        ASSERT_TRUE(settings.open(b + "sysset.dbf", {}));
        ASSERT_TRUE(settings.rlock());
        ASSERT_TRUE(settings.fieldPut("NETPATH", QDir::cleanPath(netB)));
        ASSERT_TRUE(settings.commit());
    }
    ASSERT_TRUE(qf::rt::setStartFolder(b));
    MessageScript startB;
    makeShell();
    ASSERT_EQ(startB.shown().size(), 1);
    const QString told = startB.shown()[0].text;
    EXPECT_EQ(told, "Restore of the data folder " + netB + " from " + backup +
                        " did not finish; your tables are as they were before it. Run Restore "
                        "again to restore them.");
    EXPECT_EQ(qf::test::readAll(netB + "layout.dbf"), oldLayout);
    EXPECT_EQ(qf::test::readAll(netB + "maildata.dbf"), qf::test::readAll(path("maildata.dbf")));

    // Its Restore completes.
    {
        MessageScript script;
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_TRUE(shell_->GETDATAFILES());
        EXPECT_EQ(qf::test::readAll(netB + "layout.dbf"), qf::test::readAll(backup + "layout.dbf"));
        EXPECT_TRUE(workLeftovers(netB).isEmpty()) << workLeftovers(netB).join(' ').toStdString();
    }
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(path("")));
    ASSERT_TRUE(QDir().rename(QDir::cleanPath(netB), QDir::cleanPath(net)));

    // The first workstation is told of its own start folder only, put back
    // as it was, for its restore did not finish.
    ASSERT_TRUE(qf::rt::setStartFolder(a));
    MessageScript startA;
    makeShell();
    QStringList toldA;
    for (const auto& m : startA.shown()) toldA.append(m.text);
    EXPECT_EQ(toldA, QStringList{"Restore from " + backup +
                                 " did not finish; your tables are as they were before it. Run "
                                 "Restore again to restore them."});
    EXPECT_EQ(qf::test::readAll(a + "formats.dbf"), qf::test::readAll(path("formats.dbf")));
    qf::GNETPATH.clear();
}

// A failed restore that cannot put its tables back at once is put right by
// the next start, which tells it once, asking nothing; the replaced files
// are in place again.
TEST_F(Maintenance, LeftoverOfAFailedRestoreIsToldOnce) {
    const QString backup = backupTo("bk");
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString old = path("old") + "/";
    QDir().mkpath(old);
    for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(path(f), old + f));
    ASSERT_TRUE(QDir().mkpath(path(".prayers.dbt.new")));
    QString kept;
    {
        MessageScript script;
        FailingRenames fails([](const QString& from, const QString&) {
            return from.contains("/back/") || QFileInfo(from).fileName().startsWith(".back-");
        });
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_FALSE(shell_->GETDATAFILES());
        for (const auto& m : script.shown())
            if (kept.isEmpty()) kept = folderAfter(m.text, "The files they replaced are kept in ");
    }
    QDir(path(".prayers.dbt.new")).removeRecursively();
    ASSERT_TRUE(QFileInfo(kept + "layout.dbf").isFile());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        MessageScript startup;
        makeShell();
        if (round == 2) {
            EXPECT_TRUE(startup.shown().isEmpty());
            break;
        }
        ASSERT_EQ(startup.shown().size(), 1);
        EXPECT_NE(startup.shown()[0].buttons, qf::rt::MessageButtons::YesNo);
        EXPECT_EQ(startup.shown()[0].text,
                  "Restore from " + backup +
                      " did not finish; your tables are as they were before it. Run Restore "
                      "again to restore them.");
    }
    for (const auto& p : kPairs) EXPECT_EQ(pairBytes(here, p), pairBytes(old, p)) << p.first;
}

// A Backup into a folder, or a Restore from it, while a Backup into it runs
// elsewhere is refused as such, and changes nothing.
TEST_F(Maintenance, BackupIntoAFolderInUseIsRefused) {
    const QString backup = backupTo("bk");
    qf::rt::LiveLock other;
    ASSERT_TRUE(other.acquire(backup + ".qfbackup.lock"));
    const auto here = snapshot(path(""));
    const auto there = snapshot(backup);
    const struct {
        const char* command;
        std::function<bool()> run;
        QString text;
    } cases[] = {
        {"backup", [this] { return shell_->SAVEDATAFILES(); },
         "Backup FAILED! Another Backup into " + backup +
             ", or a Restore from it, is running. Try again when it has finished."},
        {"restore", [this] { return shell_->GETDATAFILES(); },
         "Restore FAILED! A Backup into " + backup +
             " is running. Try again when it has finished.\nThe data files were left as they "
             "were."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        MessageScript script;
        answerDialogs(backup);
        EXPECT_FALSE(c.run());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text.toStdString(), c.text.toStdString());
        EXPECT_EQ(snapshot(path("")), here);
        EXPECT_EQ(snapshot(backup), there);
    }
    other.release();
    backupTo("bk");
}

// A Backup refused before it changes anything names what stops it and what
// frees it, in the words Restore uses for the same cause: a disk that can
// only be read, a user who may not write the folder, no room for a copy of
// the earlier backup once the new copies are made, a lock file or a name of
// the set that is no file, a live table this user may not read (told before
// anything is asked). The earlier backup stays as it was.
TEST_F(Maintenance, BackupRefusalsNameTheCauseAndTheRemedy) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a disk and acting as another user";
    const uid_t nobody = 65534;
    // Stock formats and a design text larger than what a disk filled but for
    // 8 KB leaves: no copy of them fits there.
    setText("Smith", "OT1", "{\\rtf1 " + QString(40000, 'x') + "}");
    {
        qf::rt::Table formats;
        ASSERT_TRUE(formats.open(path("formats.dbf"), {}));
        while (QFileInfo(path("formats.dbf")).size() < 24 * 1024) {
            ASSERT_TRUE(formats.append());
            ASSERT_TRUE(formats.commit());
        }
    }
    const QString backup = backupTo("bk");
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    const QString disk = path("disk") + "/";
    const QString bk = disk + "bk/";
    const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(disk));
    const QByteArray options = "size=16m,mode=0755";
    QDir().mkpath(disk);
    enum class Fault {
        ReadOnly,
        NoRight,
        NoRoom,
        FullWhileCopying,
        FullAtKeptCopy,
        FullAtCopyBack,
        TableUnreadable,
        LockFolder,
        LockToNothing,
        LockCircle,
        TableFolder,
        MemoToNothing,
        MembersLink
    };
    const QString lock = bk + ".qfbackup.lock";
    // The clerk's own file outside the folders a Backup works in.
    const QString letter = writeFile("letter.txt", "the clerk's letter");
    const QString after =
        ", then run Backup again.\nThe files in " + bk + " were left as they were.";
    const struct {
        const char* what;
        Fault fault;
        QString text;  // the whole message, or its start and end around the amounts
        QString end = {};
    } cases[] = {
        {"a disk that can only be read", Fault::ReadOnly,
         "Backup FAILED! Cannot open " + lock +
             ": Read-only file system.\nMake the disk that holds " + QDir::cleanPath(bk) +
             " writable" + after},
        {"a user who may not write the folder", Fault::NoRight,
         "Backup FAILED! Cannot make " + lock +
             ": this user may not make or replace files in its folder " + QDir::cleanPath(bk) +
             ".\nHave the user root, who owns the folder " + QDir::cleanPath(bk) +
             ", let this user write in it" + after},
        {"no room for a copy of the earlier backup once the new copies are made", Fault::NoRoom,
         "Backup FAILED! There is no room in " + bk +
             " for a copy of the backup there, kept while the new one replaces it: it needs ",
         " free.\nMake room on the disk that holds " + QDir::cleanPath(bk) + after},
        {"a disk that fills while the new copies are made", Fault::FullWhileCopying,
         "An error has occurred, backup is unusable and will be terminated.\nCannot ",
         "(No space left on device).\nMake room on the disk that holds " + QDir::cleanPath(bk) +
             after},
        // On a disk without hard links that fills after the room checks, the
        // earlier backup stays whole: the pairs already replaced go back by
        // their kept files themselves, where no copy of them fits.
        {"a disk without links that fills as an earlier pair is kept", Fault::FullAtKeptCopy,
         "An error has occurred, backup is unusable and will be terminated.\nCannot keep a copy "
         "of " +
             bk + "layout.dbt while it is replaced: ",
         "(No space left on device).\nMake room on the disk that holds " + QDir::cleanPath(bk) +
             after},
        {"a disk without links that fills as a pair goes back", Fault::FullAtCopyBack,
         "An error has occurred, backup is unusable and will be terminated.\n" + bk +
             "prayers.dbf and " + bk +
             "prayers.dbt could not be replaced: File exists\nThe files in " + bk +
             " were left as they were."},
        // A table this user may not read is told with that cause, never as
        // damage, before the folder is asked.
        {"an address book this user may not read", Fault::TableUnreadable,
         "Backup FAILED! The address book cannot be read.\nCannot open the table file " +
             path("maildata.dbf") + ": Permission denied.\nHave the user root, who owns " +
             path("maildata.dbf") + ", let this user read it, then try again."},
        {"a lock file that is a folder", Fault::LockFolder,
         "Backup FAILED! The lock file " + lock +
             " is a folder, which no workstation holds.\nMove the folder " + lock + " elsewhere" +
             after},
        {"a lock file that is a link to nothing", Fault::LockToNothing,
         "Backup FAILED! The lock file " + lock + " is a link to " + bk +
             "nowhere, which is not there, so no workstation holds it.\nRemove the link " + lock +
             after},
        {"a lock file that is a link to itself", Fault::LockCircle,
         "Backup FAILED! The lock file " + lock +
             " is a link that leads round in a circle, which no workstation holds.\nRemove the "
             "link " +
             lock + after},
        {"a folder at the name of a table", Fault::TableFolder,
         "Backup FAILED! " + bk +
             "layout.dbf cannot be replaced: it is not an ordinary file but a folder.\nMove the "
             "folder " +
             bk + "layout.dbf elsewhere" + after},
        // Another member renamed the chosen folder away and put its link to
        // a folder of its own there, whose designs table is its link to the
        // clerk's letter: refused at the folder, the letter kept.
        {"a chosen folder swapped for another member's link", Fault::MembersLink,
         "Backup FAILED! Cannot open " + bk +
             ": it is a link to member that anyone could have put in its folder " +
             QDir::cleanPath(disk) + ", and not everyone may make files in the folder " + disk +
             "member.\nHave root, who owns the folder " + QDir::cleanPath(disk) +
             ", remove the link " + QDir::cleanPath(bk) +
             "; if it should be there, make it lead to a folder that everyone may write in too" +
             after},
        {"a link to nothing at the name of a memo file", Fault::MemoToNothing,
         "Backup FAILED! " + bk + "prayers.dbt cannot be replaced: it is a link to " + bk +
             "nowhere, which does not exist.\nRemove the link " + bk + "prayers.dbt" + after},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, options.constData()), 0);
        const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
        ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(backup), QDir::cleanPath(bk)}), 0);
        switch (c.fault) {
            case Fault::ReadOnly:
                ASSERT_EQ(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                                  options.constData()),
                          0);
                break;
            case Fault::LockFolder:
                ASSERT_TRUE(QDir().mkpath(lock));
                break;
            case Fault::LockToNothing:
                ASSERT_TRUE(QFile::link(bk + "nowhere", lock));
                break;
            case Fault::LockCircle:
                ASSERT_EQ(::symlink(".qfbackup.lock", QFile::encodeName(lock).constData()), 0);
                break;
            case Fault::TableFolder:
                ASSERT_TRUE(QFile::remove(bk + "layout.dbf"));
                ASSERT_TRUE(QDir().mkpath(bk + "layout.dbf"));
                break;
            case Fault::MemoToNothing:
                ASSERT_TRUE(QFile::remove(bk + "prayers.dbt"));
                ASSERT_TRUE(QFile::link(bk + "nowhere", bk + "prayers.dbt"));
                break;
            case Fault::MembersLink: {
                // The start folder the clerk's before the member's files are there.
                giveTo(path(""), nobody);
                const QByteArray member = QFile::encodeName(disk + "member");
                ASSERT_EQ(::rename(QFile::encodeName(QDir::cleanPath(bk)).constData(),
                                   member.constData()),
                          0);
                ASSERT_TRUE(QFile::remove(disk + "member/layout.dbf"));
                ASSERT_TRUE(QFile::link(letter, disk + "member/layout.dbf"));
                ASSERT_EQ(QProcess::execute("chown", {"-hR", "4322:4322", disk + "member"}), 0);
                ASSERT_EQ(::chown(mountPoint.constData(), 0, 0), 0);
                ASSERT_EQ(::chmod(mountPoint.constData(), 0777), 0);
                const QByteArray link = QFile::encodeName(QDir::cleanPath(bk));
                ASSERT_EQ(::symlink("member", link.constData()), 0);
                ASSERT_EQ(::lchown(link.constData(), 4322, 4322), 0);
                break;
            }
            case Fault::FullAtCopyBack:
                // Stands where the prayers' new memo file must go.
                ASSERT_TRUE(QDir().mkpath(bk + ".prayers.dbt.new"));
                break;
            default:
                break;
        }
        // Fills the disk but for `left` bytes.
        const auto fillLeaving = [&](qint64 left) {
            struct statvfs fs {};
            ASSERT_EQ(::statvfs(mountPoint.constData(), &fs), 0);
            const qint64 fill = qint64(fs.f_bavail) * qint64(fs.f_frsize) - left;
            QFile filler(disk + "filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            ASSERT_EQ(filler.write(QByteArray(fill, 'x')), fill);
        };
        const bool noLinks = c.fault == Fault::FullAtKeptCopy || c.fault == Fault::FullAtCopyBack;
        if (noLinks) {
            ASSERT_GT(QFileInfo(bk + "formats.dbf").size(), 16 * 1024);
            ASSERT_GT(QFileInfo(bk + "layout.dbt").size(), 16 * 1024);
        }
        const auto before = snapshot(bk);
        QStringList told;
        if (c.fault == Fault::NoRight || c.fault == Fault::TableUnreadable ||
            c.fault == Fault::MembersLink) {
            // The start folder this user's, the backup folder root's; or
            // both this user's but for the address book, root's alone; or
            // the backup folder another member's.
            const bool noRight = c.fault == Fault::NoRight;
            if (c.fault != Fault::MembersLink) {
                giveTo(path(""), nobody);
                ASSERT_EQ(QProcess::execute("chown", {"-R", noRight ? "0:0" : "65534:65534",
                                                      QDir::cleanPath(disk)}),
                          0);
            }
            const QByteArray addresses = QFile::encodeName(path("maildata.dbf"));
            if (c.fault == Fault::TableUnreadable) {
                ASSERT_EQ(::chown(addresses.constData(), 0, 0), 0);
                ASSERT_EQ(::chmod(addresses.constData(), 0600), 0);
            }
            const ChildRun run = runChild("backup", QDir::cleanPath(path("")), bk, 0, nobody);
            ::chmod(addresses.constData(), 0644);
            // The next cases run as root, in root's own start folder again.
            giveTo(path(""), 0);
            EXPECT_FALSE(run.done);
            for (const QString& m : run.messages) told.append(m.section(": ", 1));
            EXPECT_FALSE(told.join('\n').contains("Restore")) << told.join('\n').toStdString();
        } else {
            // With NoRoom the disk fills once the new copies are made, but
            // for 16 KB; with FullWhileCopying, wholly once the first is;
            // with FullAtKeptCopy as the earlier layouts are kept, and with
            // FullAtCopyBack as the first kept file is copied back, but for
            // 8 KB each.
            std::optional<NoHardLinks> withoutLinks;
            if (noLinks) withoutLinks.emplace();
            bool filled = false;
            qf::rt::setCopyFault([&](const QString&, const QString& to) {
                const bool now = (c.fault == Fault::FullAtKeptCopy && to.contains("/kept-") &&
                                  to.endsWith("/layout.dbt")) ||
                                 (c.fault == Fault::FullAtCopyBack && to.contains("/back/"));
                if (now && !filled) {
                    filled = true;
                    fillLeaving(8 * 1024);
                }
                return false;
            });
            const auto noFault = qScopeGuard([] { qf::rt::setCopyFault({}); });
            int copied = 0;
            StepHook fill([&](const QString& step, const QString&) {
                if (step != "backup copied") return;
                ++copied;
                if (!(c.fault == Fault::NoRoom && copied == int(setTables().size())) &&
                    !(c.fault == Fault::FullWhileCopying && copied == 1))
                    return;
                struct statvfs fs {};
                ASSERT_EQ(::statvfs(mountPoint.constData(), &fs), 0);
                const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize) -
                                    (c.fault == Fault::NoRoom ? 16 * 1024 : 0);
                QFile filler(disk + "filler");
                ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
                ASSERT_EQ(filler.write(QByteArray(free, 'x')), free);
            });
            MessageScript script;
            answerDialogs(bk);
            EXPECT_FALSE(shell_->SAVEDATAFILES());
            for (const auto& m : script.shown()) told.append(m.text);
            if (c.fault == Fault::NoRoom) {
                EXPECT_EQ(copied, int(setTables().size()));
            }
            EXPECT_EQ(filled, noLinks);
        }
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        if (c.end.isEmpty()) {
            EXPECT_EQ(told[0].toStdString(), c.text.toStdString());
        } else {
            EXPECT_TRUE(told[0].startsWith(c.text) && told[0].endsWith(c.end))
                << told[0].toStdString();
        }
        const auto now = snapshot(bk);
        QStringList changed;
        for (const QString& n : now.keys() + before.keys())
            if (now.value(n, "<none>") != before.value(n, "<none>")) changed.append(n);
        EXPECT_TRUE(changed.isEmpty()) << changed.join(' ').toStdString();
        EXPECT_EQ(qf::test::readAll(letter), "the clerk's letter");
    }
}

// A backup folder another member made first in a sticky share, before the
// clerk chose that name, holding that member's links to the clerk's letter
// and photo under the names of two tables: the Backup is refused in one box
// naming both links, who could have put them there and who may remove them,
// never with a change of rights, and the letter and the photo keep their
// bytes and their rights. Followed as told (the links removed), the Backup is done into
// ordinary files of its own, the letter and the photo still as they were.
TEST_F(Maintenance, BackupIntoAFolderAnotherMemberMadeFirstFollowsNoneOfItsLinks) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as the clerk and another member";
    // The clerk (nobody) and the member (sync) share the group nogroup, whose
    // tables they both may write: the member, who owns the backup folder and
    // so could put any file under a name there, may write the copies made
    // in it too.
    constexpr uid_t kClerk = 65534, kMember = 4;
    giveTo(path(""), kClerk);
    ASSERT_EQ(::chmod(QFile::encodeName(path("")).constData(), 0755), 0);
    for (const QString& f : kSet)
        ASSERT_EQ(::chmod(QFile::encodeName(path(f)).constData(), 0664), 0);
    const QString letter = writeFile("home/letter.txt", "the clerk's letter");
    const QString photo = writeFile("home/photo.jpg", "the clerk's photo");
    giveTo(path("home"), kClerk);
    ASSERT_TRUE(QDir().mkpath(path("share/bk")));
    ASSERT_EQ(::chmod(QFile::encodeName(path("share")).constData(), 01777), 0);
    const QString bk = path("share/bk");
    ASSERT_TRUE(QFile::link(letter, bk + "/formats.dbf"));
    ASSERT_TRUE(QFile::link(photo, bk + "/maildata.dbf"));
    ASSERT_EQ(QProcess::execute("chown", {"-hR", QStringLiteral("%1:65534").arg(kMember), bk}), 0);
    // Others may make names in it, each kept for its owner.
    ASSERT_EQ(::chmod(QFile::encodeName(bk).constData(), 01777), 0);
    const auto untouched = [&] {
        for (const QString& file : {letter, photo}) {
            struct stat st {};
            EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0644u) << file.toStdString();
            EXPECT_EQ(st.st_uid, kClerk);
        }
        EXPECT_EQ(qf::test::readAll(letter), "the clerk's letter");
        EXPECT_EQ(qf::test::readAll(photo), "the clerk's photo");
    };
    const ChildRun refused = runChild("backup", QDir::cleanPath(path("")), bk + "/", 0, kClerk);
    const QString told = refused.messages.join('\n');
    EXPECT_FALSE(refused.done);
    // Both links named in one box with a verb, each with what frees it,
    // before anything is written in the folder.
    const auto refusal = [&](const QString& name, const QString& target) {
        return "Cannot open " + bk + name + ": it is a link to " + target +
               " that anyone could have put in its folder " + bk + ", and not everyone may write " +
               target + ".\n";
    };
    const auto remedy = [&](const QString& name) {
        return "the user sync, who owns the folder " + bk + ", or root remove the link " + bk +
               name + "; if it should be there, make it lead to a file that everyone may write too";
    };
    ASSERT_FALSE(refused.messages.isEmpty());
    EXPECT_EQ(refused.messages.last().toStdString(),
              ("WARNING!!!: Backup FAILED! " + refusal("/formats.dbf", letter) +
               refusal("/maildata.dbf", photo) + "Have " + remedy("/formats.dbf") + "; have " +
               remedy("/maildata.dbf") + ", then run Backup again.\nThe files in " + bk +
               "/ were left as they were.")
                  .toStdString());
    EXPECT_FALSE(told.contains("Let this user")) << told.toStdString();
    untouched();

    // As told: root removes the member's links.
    ASSERT_TRUE(QFile::remove(bk + "/formats.dbf"));
    ASSERT_TRUE(QFile::remove(bk + "/maildata.dbf"));
    const ChildRun done = runChild("backup", QDir::cleanPath(path("")), bk + "/", 0, kClerk);
    EXPECT_TRUE(done.done) << done.messages.join('\n').toStdString();
    for (const QString& f : kSet) {
        EXPECT_FALSE(QFileInfo(bk + "/" + f).isSymLink()) << f.toStdString();
        EXPECT_EQ(qf::test::readAll(bk + "/" + f), qf::test::readAll(path(f))) << f.toStdString();
    }
    untouched();
}

// A disk that fails as a Backup puts its pairs in place (an input/output
// error at a rename): told with its cause as a sentence and what frees it,
// the earlier backup whole.
TEST_F(Maintenance, BackupOnAFailingDiskSaysWhatFreesIt) {
    const QString bk = backupTo("bk");
    const auto before = snapshot(bk);
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    qf::rt::setRenameFault([&](const QString&, const QString& to) {
        return to == bk + "layout.dbf" || to == bk + ".layout.dbf.new";
    });
    const auto noFault = qScopeGuard([] { qf::rt::setRenameFault({}); });
    MessageScript script;
    answerDialogs(bk);
    EXPECT_FALSE(shell_->SAVEDATAFILES());
    ASSERT_EQ(script.shown().size(), 1);
    const QString told = script.shown()[0].text;
    EXPECT_TRUE(
        told.contains("Input/output error.\nBring back the disk that holds " + QDir::cleanPath(bk)))
        << told.toStdString();
    EXPECT_TRUE(told.contains(", then run Backup again.")) << told.toStdString();
    EXPECT_EQ(snapshot(bk), before);
}

// A disk whose folders cannot be flushed (an input/output error of a failing
// disk) from one flush on, at each flush a Backup, a Restore or a pack and
// reindex makes before it tells its end, the table replace's after a pair
// took its names among them: never told complete, and told with the disk to
// bring back; at a flush of the recent designs' order a Restore builds once
// told, or of the removal of its journal then, the disk is told after it.
// With the disk back, the next run completes.
class FailingFlush : public Maintenance {
protected:
    // A Backup into the folder `bk`, and a Restore from it over newer
    // tables, as the clerk runs them.
    std::function<bool()> backupInto(const QString& bk) {
        return [this, bk] {
            answerDialogs(bk);
            return shell_->SAVEDATAFILES();
        };
    }
    std::function<bool()> restoreFrom(const QString& bk) {
        return [this, bk] {
            backdate(bk, QDateTime::currentDateTime().addDays(-2));
            answerDialogs(bk, [](QWidget* newer) {
                for (QAbstractButton* b : newer->findChildren<QAbstractButton*>())
                    if (b->text() == "&Yes, continue") b->click();
            });
            return shell_->GETDATAFILES();
        };
    }

    // Each flush of `run` failing in turn, those of the slice `slice` of
    // `slices` (every slices-th flush from the slice-th on): from it on (a
    // disk that keeps failing), or with `once` that flush alone (a disk that
    // fails once, the next flush going through). One before the run told its
    // end keeps it from being told complete; one after (the recent designs'
    // order a Restore builds once told, the removal of its journal) is told
    // in a box after it. Either way the last box names the disk.
    void everyFlushFailing(const std::function<bool()>& run, const QString& complete, int slice = 0,
                           int slices = 1, bool once = false) {
        int flushes = 0;
        int failAt = 0;
        // Per flush, how many boxes the run had shown before it.
        const MessageScript* told = nullptr;
        QList<qsizetype> before;
        qf::rt::setFlushFault([&](const QString&) {
            before.append(told ? told->shown().size() : 0);
            ++flushes;
            return failAt > 0 && (once ? flushes == failAt : flushes >= failAt);
        });
        const auto noFault = qScopeGuard([] { qf::rt::setFlushFault({}); });
        // Whether the run said it is done, the boxes it showed.
        const auto runOnce = [&] {
            MessageScript script;
            script.answer(MessageAnswer::Ok);  // the reindex's warning to other users
            const qf::test::ModalGuard unasked;
            told = &script;
            flushes = 0;
            before.clear();
            const bool done = run();
            failAt = 0;
            told = nullptr;
            // A run refused before its questions leaves their answers unused.
            qf::test::dropWaitingModalAnswers();
            return std::pair{done, script.shown()};
        };
        const auto [done, shown] = runOnce();
        ASSERT_TRUE(done);
        ASSERT_FALSE(shown.isEmpty());
        ASSERT_EQ(shown.last().caption, complete);
        const qsizetype boxes = shown.size();
        // Every flush of the run, those after it told its end too.
        const QList<qsizetype> points = before;
        const int total = int(points.size());
        EXPECT_GT(total, 2);
        for (int n = 1 + slice; n <= total; n += slices) {
            SCOPED_TRACE(QStringLiteral("flush %1 of %2").arg(n).arg(total).toStdString());
            const bool afterTold = points[n - 1] >= boxes;
            failAt = n;
            const auto [faulted, seen] = runOnce();
            ASSERT_FALSE(seen.isEmpty());
            const ShownMessage& last = seen.last();
            EXPECT_EQ(faulted, afterTold);
            EXPECT_NE(last.caption, complete);
            EXPECT_TRUE(last.text.contains("Input/output error") &&
                        last.text.contains("Bring back the disk that holds"))
                << last.text.toStdString();
            const auto [again, then] = runOnce();
            EXPECT_TRUE(again) << then.last().text.toStdString();
        }
    }

    // The same from each of the table replace's flushes on (its marker's,
    // then the folders' once the pair took its names), at each pair `run`
    // puts in place: the pair is told as in place but not flushed.
    void replaceFlushesFailing(const std::function<bool()>& run, const QString& complete) {
        int markers = 0;
        int pairAt = 0;
        int flushAt = 0;
        int since = -1;  // flushes since the marker of pair `pairAt`; -1 before it
        qf::rt::tablereplace::setMarkerFault([&](const QString&) {
            if (++markers == pairAt) since = 0;
            return 0;
        });
        // The folders' flushes alone, not the flushes of files' bytes.
        qf::rt::setFlushFault([&](const QString& at) {
            return QFileInfo(at).isDir() && since >= 0 && ++since >= flushAt;
        });
        const auto noFault = qScopeGuard([] {
            qf::rt::setFlushFault({});
            qf::rt::tablereplace::setMarkerFault({});
        });
        const auto runOnce = [&] {
            MessageScript script;
            script.answer(MessageAnswer::Ok);
            const qf::test::ModalGuard unasked;
            markers = 0;
            since = -1;
            const bool done = run();
            pairAt = 0;
            since = -1;
            qf::test::dropWaitingModalAnswers();
            return std::pair{done,
                             script.shown().isEmpty() ? ShownMessage{} : script.shown().last()};
        };
        ASSERT_TRUE(runOnce().first);
        const int pairs = markers;
        EXPECT_GT(pairs, 0);
        for (pairAt = 1; pairAt <= pairs; ++pairAt)
            for (flushAt = 1; flushAt <= 3; ++flushAt) {
                SCOPED_TRACE(
                    QStringLiteral("pair %1, flush %2").arg(pairAt).arg(flushAt).toStdString());
                const int pair = pairAt;
                const auto [faulted, shown] = runOnce();
                EXPECT_FALSE(faulted);
                EXPECT_NE(shown.caption, complete);
                EXPECT_TRUE(shown.text.contains("Input/output error") &&
                            shown.text.contains("Bring back the disk that holds"))
                    << shown.text.toStdString();
                // Past the marker, the pair took its names: told by its table.
                if (flushAt > 1) {
                    EXPECT_TRUE(shown.text.contains(
                        QRegularExpression(R"(\.dbf was written, but its folder .* could not be )"
                                           R"(flushed to its disk)")))
                        << shown.text.toStdString();
                }
                // The disk back.
                const auto [again, then] = runOnce();
                EXPECT_TRUE(again) << then.text.toStdString();
                pairAt = pair;
            }
    }
};

// Backup and Restore each fail at every flush; each slice takes every
// kFlushSlices-th of them, so that one test stays short.
constexpr int kFlushSlices = 12;

class FailingFlushSlice : public FailingFlush, public testing::WithParamInterface<int> {};

TEST_P(FailingFlushSlice, Backup) {
    everyFlushFailing(backupInto(backupTo("bk")), "Backup is complete", GetParam(), kFlushSlices);
}

TEST_P(FailingFlushSlice, Restore) {
    everyFlushFailing(restoreFrom(backupTo("bk")), "Restore is complete", GetParam(), kFlushSlices);
}

// A disk that fails once, at one flush, and then goes on: what it was given
// may be lost, so the run is never told complete either.
TEST_P(FailingFlushSlice, BackupFailingOnce) {
    everyFlushFailing(backupInto(backupTo("bk")), "Backup is complete", GetParam(), kFlushSlices,
                      true);
}

TEST_P(FailingFlushSlice, RestoreFailingOnce) {
    everyFlushFailing(restoreFrom(backupTo("bk")), "Restore is complete", GetParam(), kFlushSlices,
                      true);
}

INSTANTIATE_TEST_SUITE_P(FailingFlush, FailingFlushSlice, testing::Range(0, kFlushSlices));

TEST_F(FailingFlush, BackupAtTheTableReplace) {
    replaceFlushesFailing(backupInto(backupTo("bk")), "Backup is complete");
}

TEST_F(FailingFlush, RestoreAtTheTableReplace) {
    replaceFlushesFailing(restoreFrom(backupTo("bk")), "Restore is complete");
}

TEST_F(FailingFlush, PackAndReindex) {
    everyFlushFailing([&] { return shell_->REINDEXFILES(); }, "File reindex complete.");
}

TEST_F(FailingFlush, PackAndReindexFailingOnce) {
    everyFlushFailing([&] { return shell_->REINDEXFILES(); }, "File reindex complete.", 0, 1, true);
}

// A backup folder whose names of the set are, or lead to, the data files
// themselves or a folder of theirs (links of root's, the clerk's or the
// folder owner's, a second name of a table, a link to nothing in the start
// folder, two names of the backup that are one file) is refused before
// anything is written, naming each name and what it leads to, with what
// frees the step; the data files and the folder stay byte for byte. So is a
// name made such a link while the tables are copied. Restore refuses such a
// folder as no backup. A Backup into an empty folder then leaves six
// ordinary files of its own, the tables' bytes as they were read.
TEST_F(Maintenance, BackupIntoNamesThatLeadToTheDataFilesIsRefused) {
    const bool root = ::geteuid() == 0;
    constexpr uid_t kFolderOwner = 4400;
    const QString start = QDir::cleanPath(path("")) + "/";
    const QString bk = path("bk") + "/";
    const QString other = backupTo("other");
    const auto link = [](const QString& to, const QString& at, uid_t owner) {
        QFile::remove(at);
        ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()),
                  0);
        if (owner != uid_t(-1)) {
            ASSERT_EQ(::lchown(QFile::encodeName(at).constData(), owner, owner), 0);
        }
    };
    const struct {
        const char* what;
        bool needsRoot;
        std::function<void()> plant;
        QString told;  // the lines naming what the names lead to
        std::function<void()> undo = {};
    } rows[] = {
        {"root's link to the formats table as the layouts table", false,
         [&] { link("../formats.dbf", bk + "layout.dbf", root ? 0 : uid_t(-1)); },
         bk + "layout.dbf is a link to ../formats.dbf, which is " + start + "formats.dbf"},
        {"the clerk's links to the address book and the designs' memo file", false,
         [&] {
             link(start + "maildata.dbf", bk + "maildata.dbf", uid_t(-1));
             link(start + "layout.dbt", bk + "layout.dbt", uid_t(-1));
         },
         bk + "layout.dbt is a link to " + start +
             "layout.dbt, which is the memo file of the layouts table of the program.\n" + bk +
             "maildata.dbf is a link to " + start +
             "maildata.dbf, which is the address book of the program"},
        {"the folder owner's link, to a table that owner may write", true,
         [&] {
             link("../prayers.dbt", bk + "prayers.dbt", kFolderOwner);
             ASSERT_EQ(::chown(QFile::encodeName(bk).constData(), kFolderOwner, kFolderOwner), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(start).constData(), 0755), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(start + "prayers.dbt").constData(), 0666), 0);
         },
         bk + "prayers.dbt is a link to ../prayers.dbt, which is " + start + "prayers.dbt"},
        {"a second name of the prayers", false,
         [&] {
             QFile::remove(bk + "prayers.dbf");
             ASSERT_EQ(::link(QFile::encodeName(start + "prayers.dbf").constData(),
                              QFile::encodeName(bk + "prayers.dbf").constData()),
                       0);
         },
         bk + "prayers.dbf is " + start + "prayers.dbf itself, under a second name"},
        {"a link to nothing in the start folder", false,
         [&] { link("../formats2.dbf", bk + "formats.dbf", uid_t(-1)); },
         bk + "formats.dbf is a link to ../formats2.dbf, in " + QDir::cleanPath(start) +
             ", a folder of the data files"},
        {"two names of the backup that are one file", false,
         [&] { link("formats.dbf", bk + "maildata.dbf", uid_t(-1)); },
         bk + "formats.dbf and " + bk + "maildata.dbf are one file: " + bk +
             "maildata.dbf is a link to formats.dbf"},
        // Files the program holds beside the set, each the IT's link out of
        // the start folder, and a name of the backup led there.
        {"the prayers' index led out of the start folder, the layouts table led there", false,
         [&] {
             ASSERT_TRUE(QDir().mkpath(start + "idx"));
             ASSERT_TRUE(QFile::rename(start + "prname.ntx", start + "idx/prname.ntx"));
             link("idx/prname.ntx", start + "prname.ntx", uid_t(-1));
             link("../idx/prname.ntx", bk + "layout.dbf", uid_t(-1));
         },
         bk + "layout.dbf is a link to ../idx/prname.ntx, which is the file " + start +
             "prname.ntx leads to, the name index of the prayer library of the program",
         [&] {
             QFile::remove(start + "prname.ntx");
             ASSERT_TRUE(QFile::rename(start + "idx/prname.ntx", start + "prname.ntx"));
         }},
        {"the settings table led out of the start folder, the address book led there", false,
         [&] {
             ASSERT_TRUE(QDir().mkpath(start + "cfg"));
             QString why;
             ASSERT_TRUE(qf::rt::Table::create(start + "cfg/sysset.dbf",
                                               qf::shell::settingsStructure(), &why))
                 << why.toStdString();
             link("cfg/sysset.dbf", start + "sysset.dbf", uid_t(-1));
             link("../cfg/sysset.dbf", bk + "maildata.dbf", uid_t(-1));
         },
         bk + "maildata.dbf is a link to ../cfg/sysset.dbf, which is the file " + start +
             "sysset.dbf leads to, the settings table of the program",
         [&] {
             QFile::remove(start + "sysset.dbf");
             QDir(start + "cfg").removeRecursively();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && !root) continue;
        QDir(bk).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(other), QDir::cleanPath(bk)}), 0);
        row.plant();
        const auto undo = qScopeGuard([&] {
            if (row.undo) row.undo();
        });
        QMap<QString, QByteArray> live;
        for (const QString& f : kSet + QStringList{"prname.ntx", "sysset.dbf"})
            if (QFile::exists(path(f))) live[f] = read(path(f));
        const auto before = snapshot(bk);
        {
            MessageScript script;
            answerDialogs(bk);
            EXPECT_FALSE(shell_->SAVEDATAFILES());
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_EQ(
                script.shown()[0].text.toStdString(),
                ("Backup FAILED! A backup in " + bk + " would be no copy of the data files:\n" +
                 row.told + ".\nChoose an empty folder of your own, or have the " +
                 (row.told.contains('\n') ? "links" : "link") +
                 " removed, then run Backup again.\nThe files in " + bk +
                 " were left as they were.")
                    .toStdString());
        }
        for (const QString& f : live.keys()) EXPECT_EQ(read(path(f)), live[f]) << f.toStdString();
        EXPECT_EQ(snapshot(bk), before);
        // Nor is it restored from, as a backup of itself.
        if (QString(row.what).startsWith("two names")) continue;
        MessageScript script;
        answerDialogs(bk);
        EXPECT_FALSE(shell_->GETDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.startsWith("Restore FAILED! The files in " + bk +
                                                      " are no backup of the data files:\n" +
                                                      row.told.section('\n', 0, 0)))
            << script.shown()[0].text.toStdString();
        for (const QString& f : live.keys()) EXPECT_EQ(read(path(f)), live[f]) << f.toStdString();
    }

    // A name of the backup made a link to the layouts table while the
    // tables are copied: refused before anything is replaced.
    QDir(bk).removeRecursively();
    ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(other), QDir::cleanPath(bk)}), 0);
    const QByteArray layouts = read(path("layout.dbf"));
    {
        bool planted = false;
        StepHook hook([&](const QString& step, const QString&) {
            if (step != "backup copied" || planted) return;
            planted = true;
            link(start + "layout.dbf", bk + "layout.dbf", uid_t(-1));
        });
        MessageScript script;
        answerDialogs(bk);
        EXPECT_FALSE(shell_->SAVEDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.contains(bk + "layout.dbf is a link to " + start +
                                                    "layout.dbf, which is the layouts table of "
                                                    "the program.\n"))
            << script.shown()[0].text.toStdString();
    }
    EXPECT_EQ(read(path("layout.dbf")), layouts);
    EXPECT_EQ(read(bk + "formats.dbf"), read(other + "formats.dbf"));

    // An empty folder: six ordinary files of its own, the clerk's to write.
    const QString fresh = backupTo("fresh");
    for (const QString& f : kSet) {
        SCOPED_TRACE(f.toStdString());
        struct stat copy {
        }, table{};
        ASSERT_EQ(::lstat(QFile::encodeName(fresh + f).constData(), &copy), 0);
        ASSERT_EQ(::stat(QFile::encodeName(path(f)).constData(), &table), 0);
        EXPECT_TRUE(S_ISREG(copy.st_mode));
        EXPECT_FALSE(copy.st_dev == table.st_dev && copy.st_ino == table.st_ino);
        EXPECT_EQ(copy.st_nlink, 1u);
        EXPECT_EQ(read(fresh + f), read(path(f)));
    }
}

// A copy a Backup made in its work folder, swapped for a link while the
// other tables are copied (by someone else who may write in the backup
// folder), is told by the table's name, as a sentence, with what frees it;
// never by the work folder's name. The next Backup goes through.
TEST_F(Maintenance, BackupWhoseCopyIsSwappedWhileItRunsSaysWhatFreesIt) {
    const QString bk = backupTo("bk");
    const QString letter = path("letter.txt");
    qf::test::writeAll(letter, "the clerk's letter");
    const auto earlier = snapshot(bk);
    {
        StepHook hook([&](const QString& step, const QString& table) {
            if (step != "backup copied" || !table.endsWith("maildata.dbf")) return;
            for (const QString& work :
                 QDir(bk).entryList({".qfstage-*"}, QDir::Dirs | QDir::Hidden)) {
                QFile::remove(bk + work + "/layout.dbf");
                QFile::link(letter, bk + work + "/layout.dbf");
            }
        });
        MessageScript script;
        answerDialogs(bk);
        EXPECT_FALSE(shell_->SAVEDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text.toStdString(),
                  ("Backup FAILED! The copy of layout.dbf that Backup made in " + bk +
                   " was replaced while it ran: it is now a link to " + letter +
                   ", which is a file.\nChoose a backup folder that only you may write in, then "
                   "run Backup again.\nThe files in " +
                   bk + " were left as they were.")
                      .toStdString());
    }
    QMap<QString, QByteArray> after = snapshot(bk);
    after.remove(".qfbackup.lock");
    EXPECT_EQ(after, earlier);
    EXPECT_EQ(qf::test::readAll(letter), "the clerk's letter");
    backupTo("bk");
}

// Every name the program holds, as the one list declares it (the tables,
// their memo files and indexes as the clerk knows them, the upgrade's kept
// copies and work names, a replace's new file and marker, a table's copy
// while it is made, the records and locks of Backup, Restore and the
// upgrade, a file kept beside a table, the settings table and the recent
// designs' index, the workstation's settings file that keeps the window,
// the yahrzeit dates file), is never replaced by a whole file that does not mean it:
// neither a print to a file nor another whole-file write (the yahrzeit
// list's, the settings'), under its own name in any letter case or through
// a link to it. The refusal names what the program holds the file as and
// what frees the step; the file keeps its bytes.
TEST_F(Maintenance, AWholeFileIsNeverWrittenOverANameTheProgramHolds) {
    // The makers whose names these are, as the program links them.
    EXPECT_FALSE(qf::shell::upgrade::recordName().isEmpty());
    const QString data = path("held") + "/";
    const QString prints = path("prints") + "/";
    for (const QString& folder : {data, prints}) ASSERT_TRUE(QDir().mkpath(folder));
    const QString host = QSysInfo::machineHostName();
    const struct {
        QString name;
        QString what;
    } held[] = {
        {"layout.dbf", "the layouts table of the program"},
        {"LAYOUT.DBF", "the layouts table of the program"},
        {"layout.dbt", "the memo file of the layouts table of the program"},
        {"formats.dbf", "the formats table of the program"},
        {"prayers.dbt", "the memo file of the prayer library of the program"},
        {"prname.ntx", "the name index of the prayer library of the program"},
        {"maildata.dbf", "the address book of the program"},
        {"notes.dbf", "a table of the program"},
        {"layout2.olf", "a copy the program keeps of a table"},
        {"layout2.olt", "the memo file of a copy the program keeps of a table"},
        {"prayers.DMF", "a copy the program keeps of a damaged table"},
        {"prayers.dmt", "the memo file of a copy the program keeps of a damaged table"},
        {".layout.dbf.new", "a new file of a table the program is replacing"},
        {".layout.dbf.replace", "the marker of a table the program is replacing"},
        {".copy-" + host + "-4000-0badcafe", "a copy of a table the program is making"},
        {".qfbackup", "the record of a backup of the program"},
        {".qfbackup.lock", "the lock of a backup of the program"},
        {".qfrestore", "the journal of a restore of the program"},
        {".qfrestore.lock", "the lock of a restore of the program"},
        {".qfupgrade.record", "the record of an upgrade of the program"},
        {".qfupgrade.answer", "the answer of an upgrade of the program"},
        {"kept-20260301-101500-layout.dbt", "a copy the program keeps of a replaced file"},
        {".back-kept-20260301-101500-layout.dbt", "a kept file the program is giving back"},
        {"sysset.dbf", "the settings table of the program"},
        {"last5.ntx", "the index of the recent designs of the program"},
        {"quillfern.ini", "the settings file of this workstation"},
        {"ydate.txt", "the yahrzeit dates file of the program"},
        {".qfupgrade-notes.pdf", "a work name of an upgrade of the program"},
    };
    // A print of one page to `file`; its report.
    const auto print = [](const QString& file) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        qf::rt::PrintJob job(printer);
        const bool whole = job.run([&] {
            if (QPainter* painter = job.painter()) {
                painter->fillRect(QRect(100, 100, 300, 300), Qt::black);
                job.itemDone();
            }
        });
        EXPECT_FALSE(whole);
        return job.error();
    };
    const QString anyFile =
        ", or make it lead to a file that is not one of the program's own files, then try again.";
    for (const auto& h : held) {
        SCOPED_TRACE(h.name.toStdString());
        const QString file = data + h.name;
        qf::test::writeAll(file, "held");
        const QString link = prints + "card.pdf";
        QFile::remove(link);
        ASSERT_EQ(::symlink(QFile::encodeName("../held/" + h.name).constData(),
                            QFile::encodeName(link).constData()),
                  0);
        const QString plain = h.name + " is " + h.what + ".\nChoose another name, then try again.";
        const QString linked = "it is a link to ../held/" + h.name + ", which is " + h.what +
                               ".\nRemove the link " + link + anyFile;
        EXPECT_EQ(print(file).toStdString(),
                  ("The file " + file + " could not be written: " + plain).toStdString());
        EXPECT_EQ(print(link).toStdString(),
                  ("The file " + link + " could not be written: " + linked).toStdString());
        for (const QString& asked : {file, link}) {
            QString error;
            EXPECT_FALSE(qf::rt::atomicWrite(asked, "dates", &error));
            EXPECT_EQ(
                error.toStdString(),
                ("Cannot write " + asked + ": " + (asked == file ? plain : linked)).toStdString());
        }
        EXPECT_EQ(qf::test::readAll(file), "held");
        QFile::remove(file);
    }
    // The work files of those writes are their own, and none is left.
    EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(QDir(prints).entryList({".qf*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList());

    // A live table's file under a name the program does not hold: the file
    // the IT's link of the address book leads to, asked as it is or through
    // the clerk's own link; a print, a whole file, the yahrzeit list.
    const QString start = QDir::cleanPath(path("")) + "/";
    const QString stored = path("store") + "/addresses.v7";
    ASSERT_TRUE(QDir().mkpath(path("store")));
    ASSERT_TRUE(QFile::rename(start + "maildata.dbf", stored));
    ASSERT_EQ(
        ::symlink("store/addresses.v7", QFile::encodeName(start + "maildata.dbf").constData()), 0);
    const QByteArray addresses = read(stored);
    const QString link = prints + "card.pdf";
    QFile::remove(link);
    ASSERT_EQ(::symlink("../store/addresses.v7", QFile::encodeName(link).constData()), 0);
    const QString what =
        "the file " + start + "maildata.dbf leads to, the address book of the program";
    for (const QString& asked : {stored, link}) {
        SCOPED_TRACE(asked.toStdString());
        const QString words = asked == stored
                                  ? "it is " + what + ".\nChoose another name, then try again."
                                  : "it is a link to ../store/addresses.v7, which is " + what +
                                        ".\nRemove the link " + link + anyFile;
        EXPECT_EQ(print(asked).toStdString(),
                  ("The file " + asked + " could not be written: " + words).toStdString());
        QString error;
        EXPECT_FALSE(qf::rt::atomicWrite(asked, "dates", &error));
        EXPECT_EQ(error.toStdString(), ("Cannot write " + asked + ": " + words).toStdString());
        error.clear();
        EXPECT_FALSE(qf::rt::YahrzeitCalculate(1, 3, 2020, false, false, 2026, 3, asked, &error));
        EXPECT_EQ(error.toStdString(), ("Cannot write " + asked + ": " + words).toStdString());
        EXPECT_EQ(read(stored), addresses);
    }
    // The table replace too: a pair put in place of a table whose name leads
    // there, and an open of it to pack it.
    const QString other = path("other") + "/";
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_EQ(::symlink("../store/addresses.v7", QFile::encodeName(other + "book.dbf").constData()),
              0);
    ASSERT_TRUE(QFile::copy(start + "formats.dbf", other + "new.dbf"));
    QString error;
    EXPECT_FALSE(qf::rt::tablereplace::putInPlace(other + "new.dbf", QString(), other + "book.dbf",
                                                  other + "book.dbt", &error));
    EXPECT_EQ(error.toStdString(), ("Cannot replace " + other +
                                    "book.dbf: it is a link to ../store/addresses.v7, "
                                    "which is " +
                                    what)
                                       .toStdString());
    EXPECT_TRUE(QFile::exists(other + "new.dbf"));
    {
        // Not even opened to write: every open for writing is the door's.
        qf::rt::Table book;
        EXPECT_FALSE(book.open(other + "book.dbf", {false, false}));
        EXPECT_TRUE(book.lastError().contains("which is " + what))
            << book.lastError().toStdString();
    }
    EXPECT_EQ(read(stored), addresses);
}

// A name the program holds as one kind that leads to a file it holds as
// another, by a link (a member's in the group's share may lay one), through
// a store file both lead to, or as a second name of it, in every step that
// writes it: an index or order built (Restore, Reindex, the recent designs
// at the start), the merge's copy of the address book, the settings
// repair, the yahrzeit list, the window's section of the workstation's
// settings. Each is refused, naming what the file is and what frees it, and
// never told done; the live tables stay byte for byte (a Restore's are the
// backup's). The same steps over plain names go through.
TEST_F(Maintenance, ANameLeadingToAFileHeldAsAnotherKindIsRefusedInEveryStep) {
    const QString start = QDir::cleanPath(path("")) + "/";
    const QString anyFile =
        ", or make it lead to a file that is not one of the program's own "
        "files, then try again.";
    const QString addresses = start + "maildata.dbf, the address book of the program";
    const QString layouts = start + "layout.dbf, the layouts table of the program";
    const QString backup = backupTo("bk");
    backdate(backup, QDateTime::currentDateTime().addDays(-2));
    const QString store = path("store") + "/";
    ASSERT_TRUE(QDir().mkpath(store));
    const auto link = [&](const QString& to, const QString& name) {
        QFile::remove(path(name));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(name)).constData()),
            0);
    };
    // Every box a step shows, joined; whether it said it was done.
    struct Told {
        bool done = false;
        QString text;
    };
    const auto boxes = [](const MessageScript& script) {
        QStringList all;
        for (const auto& m : script.shown()) all.append(m.caption + ": " + m.text);
        return all.join("\n----\n");
    };
    const auto restore = [&] {
        MessageScript script;
        const ContinueWhenNewer newer;
        answerDialogs(backup);
        const bool done = shell_->GETDATAFILES();
        return Told{done && boxes(script).contains("Restore is complete"), boxes(script)};
    };
    const auto reindex = [&] {
        MessageScript script;
        script.answer(MessageAnswer::Ok);
        const bool done = shell_->REINDEXFILES();
        return Told{done, boxes(script)};
    };
    const auto startAgain = [&] {
        MessageScript script;
        makeShell();
        return Told{script.shown().isEmpty(), boxes(script)};
    };
    const auto mergeCopy = [&] {
        qf::rt::Table book;
        EXPECT_TRUE(book.open(path("maildata.dbf"), {true, true}));
        const bool done = book.copyTo(path("merge.dbf"));
        return Told{done, qf::rt::withRemedy(book.lastError(), book.cause(), book.causeAt())};
    };
    const auto yahrzeitList = [&] {
        QString error;
        const bool done =
            qf::rt::YahrzeitCalculate(1, 3, 2020, false, false, 2026, 3, path("ydate.txt"), &error);
        return Told{done, error};
    };
    const auto windowSection = [&] {
        QString error;
        const bool done = qf::rt::atomicWrite(path("quillfern.ini"), "[Window]\nGeometry=x\n",
                                              &error, qf::rt::Held::LocalSettings);
        return Told{done, error};
    };
    // The address book led out of the start folder, as the IT may keep it.
    const auto addressesInStore = [&] {
        if (QFileInfo(path("maildata.dbf")).isSymLink()) return;
        ASSERT_TRUE(QFile::rename(path("maildata.dbf"), store + "addresses.v7"));
        link("store/addresses.v7", "maildata.dbf");
    };
    const QString stored = "the file " + start +
                           "maildata.dbf leads to, the address book of the "
                           "program";
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::function<Told()> step;
        QStringList told;         // what the boxes hold; empty: done
        const char* unmade = {};  // a name a link leads to, where nothing may be made
    } rows[] = {
        {"Restore, the prayers' index a link to the address book",
         [&] { link("maildata.dbf", "prname.ntx"); },
         restore,
         {"it is a link to maildata.dbf, which is " + addresses,
          "Remove the link " + start + "prname.ntx" + anyFile}},
        {"Restore over a plain index", [&] { QFile::remove(path("prname.ntx")); }, restore, {}},
        {"Reindex, the prayers' index a link to the address book",
         [&] { link("maildata.dbf", "prname.ntx"); },
         reindex,
         {"Cannot create the index " + start +
              "prname.ntx: it is a link to maildata.dbf, which is " + addresses,
          "Remove the link " + start + "prname.ntx" + anyFile}},
        {"Reindex, the prayers' index a second name of the address book",
         [&] {
             QFile::remove(path("prname.ntx"));
             ASSERT_EQ(::link(QFile::encodeName(path("maildata.dbf")),
                              QFile::encodeName(path("prname.ntx"))),
                       0);
         },
         reindex,
         {"Cannot create the index " + start + "prname.ntx: it is " + addresses,
          "Remove the name " + start + "prname.ntx: the file keeps its name " + start +
              "maildata.dbf, then try again."}},
        {"Reindex over a plain index", [&] { QFile::remove(path("prname.ntx")); }, reindex, {}},
        // A link to nothing: the index never takes a name held as another
        // kind, and the next start finds no note there.
        {"Reindex, the prayers' index a link to nothing under the journal of a restore",
         [&] { link(".qfrestore", "prname.ntx"); },
         reindex,
         {"Cannot create the index " + start + "prname.ntx: it is a link to .qfrestore, which is " +
              start + ".qfrestore, the journal of a restore of the program",
          "Remove the link " + start + "prname.ntx" + anyFile},
         ".qfrestore"},
        {"the start after it, which builds the index",
         {},
         startAgain,
         {"Cannot create the index " + start + "prname.ntx: it is a link to .qfrestore, which is " +
              start + ".qfrestore, the journal of a restore of the program",
          "Remove the link " + start +
              "prname.ntx, or make it lead to a file that is not one of the program's own "
              "files, then start the program again."},
         ".qfrestore"},
        {"the start, the recent designs' order a link to nothing under the yahrzeit dates",
         [&] {
             QFile::remove(path("prname.ntx"));
             link("ydate.txt", "last5.ntx");
         },
         startAgain,
         {"The recent designs cannot be listed: Cannot create the index " + start +
              "last5.ntx: it is a link to ydate.txt, which is " + start +
              "ydate.txt, the yahrzeit dates file of the program",
          "Remove the link " + start + "last5.ntx" + anyFile},
         "ydate.txt"},
        {"the start, the recent designs' order a link to the layouts table",
         [&] { link("layout.dbf", "last5.ntx"); },
         startAgain,
         {"The recent designs cannot be listed: Cannot create the index " + start +
              "last5.ntx: it is a link to layout.dbf, which is " + layouts,
          "Remove the link " + start + "last5.ntx" + anyFile}},
        {"the start over a plain order", [&] { QFile::remove(path("last5.ntx")); }, startAgain, {}},
        {"the start, the settings table a link to the address book",
         [&] { link("maildata.dbf", "sysset.dbf"); },
         startAgain,
         {"The settings could not be read, so the defaults are used. Cannot open the table file " +
              start + "sysset.dbf: it is a link to maildata.dbf, which is " + addresses,
          "Remove the link " + start + "sysset.dbf" + anyFile}},
        {"the merge's copy, merge.dbf a link to the layouts table",
         [&] {
             QFile::remove(path("sysset.dbf"));
             link("layout.dbf", "merge.dbf");
         },
         mergeCopy,
         {"it is a link to layout.dbf, which is " + layouts,
          "Remove the link " + start + "merge.dbf" + anyFile}},
        {"the merge's copy, merge.dbf a link to the settings table",
         [&] {
             QString why;
             ASSERT_TRUE(
                 qf::rt::Table::create(path("sysset.dbf"), qf::shell::settingsStructure(), &why))
                 << why.toStdString();
             link("sysset.dbf", "merge.dbf");
         },
         mergeCopy,
         {"it is a link to sysset.dbf, which is " + start +
              "sysset.dbf, the settings table of the program",
          "Remove the link " + start + "merge.dbf" + anyFile}},
        {"the merge's copy, merge.dbf and the layouts table led to one store file",
         [&] {
             QFile::remove(path("sysset.dbf"));
             ASSERT_TRUE(QFile::rename(path("layout.dbf"), store + "designs.v7"));
             link("store/designs.v7", "layout.dbf");
             link("store/designs.v7", "merge.dbf");
         },
         mergeCopy,
         {"it is a link to store/designs.v7, which is the file " + start +
              "layout.dbf leads to, the layouts table of the program",
          "Remove the link " + start + "merge.dbf" + anyFile}},
        {"the merge's copy to a plain name",
         [&] { QFile::remove(path("merge.dbf")); },
         mergeCopy,
         {}},
        {"the yahrzeit list led where the address book's link leads",
         [&] {
             addressesInStore();
             link("store/addresses.v7", "ydate.txt");
         },
         yahrzeitList,
         {"it is a link to store/addresses.v7, which is " + stored,
          "Remove the link " + start + "ydate.txt" + anyFile}},
        {"the yahrzeit list led where a kept copy's link leads",
         [&] {
             qf::test::writeAll(store + "kept.v7", "a kept copy");
             link("store/kept.v7", "layout.olf");
             link("store/kept.v7", "ydate.txt");
         },
         yahrzeitList,
         {"it is a link to store/kept.v7, which is the file " + start +
              "layout.olf leads to, a copy the program keeps of a table",
          "Remove the link " + start + "ydate.txt" + anyFile}},
        {"the yahrzeit list to a plain name",
         [&] { QFile::remove(path("ydate.txt")); },
         yahrzeitList,
         {}},
        {"the window's section led where the address book's link leads",
         [&] { link("store/addresses.v7", "quillfern.ini"); },
         windowSection,
         {"it is a link to store/addresses.v7, which is " + stored,
          "Remove the link " + start + "quillfern.ini" + anyFile}},
        {"the window's section to a plain name",
         [&] { QFile::remove(path("quillfern.ini")); },
         windowSection,
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.arrange) row.arrange();
        // The live tables as they are, as the step would find them, and the
        // backup's where it restores them.
        const bool restores = QString(row.what).startsWith("Restore");
        QMap<QString, QByteArray> live;
        for (const QString& f : kSet) live.insert(f, read(restores ? backup + f : path(f)));
        live.insert("store", read(store + "addresses.v7") + read(store + "designs.v7") +
                                 read(store + "kept.v7"));
        const Told told = row.step();
        if (row.told.isEmpty()) {
            EXPECT_TRUE(told.done) << told.text.toStdString();
            continue;
        }
        EXPECT_FALSE(told.done) << told.text.toStdString();
        for (const QString& words : row.told)
            EXPECT_TRUE(told.text.contains(words))
                << "not told: " << words.toStdString() << "\nin: " << told.text.toStdString();
        EXPECT_FALSE(told.text.contains("complete")) << told.text.toStdString();
        EXPECT_FALSE(told.text.contains("left a note")) << told.text.toStdString();
        for (const QString& f : kSet) EXPECT_EQ(read(path(f)), live.value(f)) << f.toStdString();
        EXPECT_EQ(
            read(store + "addresses.v7") + read(store + "designs.v7") + read(store + "kept.v7"),
            live.value("store"));
        if (row.unmade) {
            EXPECT_EQ(qf::rt::nameOnDisk(path(row.unmade)).kind, qf::rt::NameOnDisk::Nothing);
        }
    }
}

// The toolkit's file dialogs keep no file of their own: with the user's
// QtProject.conf a link to the address book (a home kept on a share lets a
// member lay one), choosing the Backup folder leaves the address book byte
// for byte. In a program of its own, started with that settings folder, as
// the program starts.
TEST_F(Maintenance, TheFileDialogsWriteNoSettingsOfTheToolkit) {
    const QByteArray before = qEnvironmentVariable("XDG_CONFIG_HOME").toLocal8Bit();
    const QString config = path("config");
    if (!qEnvironmentVariableIsSet("QF_CHILD_ROW")) {
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_EQ(::symlink(QFile::encodeName(path("maildata.dbf")).constData(),
                            QFile::encodeName(config + "/QtProject.conf").constData()),
                  0);
        ASSERT_TRUE(qputenv("XDG_CONFIG_HOME", QFile::encodeName(config)));
    }
    const QByteArray book = read(path("maildata.dbf"));
    if (!qf::test::rowRunsHere("the Backup folder chosen", true)) {
        if (before.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", before);
        EXPECT_EQ(read(path("maildata.dbf")), book);
        return;
    }
    // The child: its settings folder is the test's own, its link leads to
    // the address book of the test that started it.
    const QString linked = qEnvironmentVariable("XDG_CONFIG_HOME") + "/QtProject.conf";
    const QByteArray theirs = read(linked);
    ASSERT_FALSE(theirs.isEmpty());
    backupTo("bk");
    EXPECT_EQ(read(linked), theirs);
}

// The data folder reached through a second view of it (another mount shows
// its files under another device number, as a share a workstation mounts
// from itself does; here an overlay of this test's own), with the prayers'
// index a link written with the first view's path to the address book:
// Restore and Reindex are refused by the name the link leads to, never told
// done, and the address book stays byte for byte. Over the plain files of
// the second view both are done.
TEST_F(Maintenance, ASecondViewOfTheDataFolderIsJudgedByTheNameALinkLeadsTo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a second view";
    const QString backup = backupTo("bk");
    backdate(backup, QDateTime::currentDateTime().addDays(-2));
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = path("a") + "/", data = path("net") + "/", view = path("view") + "/";
    for (const QString& f : {start, data, view, path("lower"), path("work")})
        ASSERT_TRUE(QDir().mkpath(f));
    for (const QString& f : kSet)
        ASSERT_TRUE(QFile::copy(here + f, (f == "formats.dbf" ? start : data) + f));
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    const QByteArray options =
        QFile::encodeName("lowerdir=" + path("lower") + ",upperdir=" + QDir::cleanPath(data) +
                          ",workdir=" + path("work"));
    ASSERT_EQ(::mount("overlay", QFile::encodeName(QDir::cleanPath(view)).constData(), "overlay", 0,
                      options.constData()),
              0);
    const auto asBefore = qScopeGuard([&] {
        shell_.reset();
        qf::GNETPATH.clear();
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        ::umount2(QFile::encodeName(QDir::cleanPath(view)).constData(), MNT_DETACH);
    });
    writeNetPath(start, QDir::cleanPath(view));
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(start));
    makeShell();
    const QString addresses = data + "maildata.dbf";
    const auto boxes = [](const MessageScript& script) {
        QStringList all;
        for (const auto& m : script.shown()) all.append(m.caption + ": " + m.text);
        return all.join("\n----\n");
    };
    for (const bool linked : {true, false}) {
        for (const bool restores : {true, false}) {
            SCOPED_TRACE(std::string(restores ? "Restore" : "Reindex") +
                         (linked ? ", the index a link by the first view's path" : ", plain"));
            // Laid through the second view: an overlay's upper layer is not
            // changed under it.
            QFile::remove(view + "prname.ntx");
            if (linked) {
                ASSERT_EQ(::symlink(QFile::encodeName(addresses).constData(),
                                    QFile::encodeName(view + "prname.ntx").constData()),
                          0);
            }
            const QByteArray book = read(restores ? backup + "maildata.dbf" : addresses);
            MessageScript script;
            bool done = false;
            if (restores) {
                const ContinueWhenNewer newer;
                answerDialogs(backup);
                done = shell_->GETDATAFILES() && boxes(script).contains("Restore is complete");
            } else {
                script.answer(MessageAnswer::Ok);
                done = shell_->REINDEXFILES() && !boxes(script).contains("could not");
            }
            const QString told = boxes(script);
            EXPECT_EQ(done, !linked) << told.toStdString();
            EXPECT_EQ(read(view + "maildata.dbf"), book);
            EXPECT_EQ(read(addresses), book);
            if (linked) {
                for (const QString& words : {"it is a link to " + addresses + ", which is " +
                                                 addresses + ", the address book of the program",
                                             "Remove the link " + view + "prname.ntx"})
                    EXPECT_TRUE(told.contains(words))
                        << "not told: " << words.toStdString() << "\nin: " << told.toStdString();
                EXPECT_FALSE(told.contains("successfully") || told.contains("sucessfully"))
                    << told.toStdString();
            }
        }
    }
}

// Another workstation's start folder, whose designs, prayers and addresses
// are the IT's links to the share that is this workstation's data folder,
// chosen as the backup folder: refused, naming each link, the share's
// tables byte for byte and nothing written there.
TEST_F(Maintenance, BackupIntoAnotherWorkstationsStartFolderIsRefused) {
    const QString share = path("share") + "/";
    const QString a = path("a") + "/";
    const QString b = path("b") + "/";
    for (const QString& folder : {share, a, b}) QDir().mkpath(folder);
    for (const QString& f : kSet)
        ASSERT_TRUE(QFile::copy(path(f), (f == "formats.dbf" ? a : share) + f));
    ASSERT_TRUE(QFile::copy(path("formats.dbf"), b + "formats.dbf"));
    for (const QString& f : kSet) {
        if (f == "formats.dbf") continue;
        ASSERT_EQ(::symlink(QFile::encodeName(share + f).constData(),
                            QFile::encodeName(b + f).constData()),
                  0);
    }
    writeNetPath(a, QDir::cleanPath(share));
    const auto shareBefore = snapshot(share);
    const auto bBefore = snapshot(b);
    const ChildRun run = runChild("backup", QDir::cleanPath(a), b);
    EXPECT_FALSE(run.done);
    ASSERT_EQ(run.messages.size(), 1);
    // Each link spells the path of the table it leads to: told what it is.
    QMap<QString, QString> what{
        {"layout.dbf", "the layouts table of the program"},
        {"layout.dbt", "the memo file of the layouts table of the program"},
        {"prayers.dbf", "the prayer library of the program"},
        {"prayers.dbt", "the memo file of the prayer library of the program"},
        {"maildata.dbf", "the address book of the program"},
    };
    QStringList lines;
    for (const QString& f : kSet)
        if (f != "formats.dbf")
            lines.append(b + f + " is a link to " + share + f + ", which is " + what[f]);
    EXPECT_EQ(run.messages[0].section(": ", 1).toStdString(),
              ("Backup FAILED! A backup in " + b + " would be no copy of the data files:\n" +
               lines.join(".\n") +
               ".\nChoose an empty folder of your own, or have the links removed, then run "
               "Backup again.\nThe files in " +
               b + " were left as they were.")
                  .toStdString());
    // The share's tables byte for byte; its prayers' index is the start's.
    auto shareAfter = snapshot(share);
    shareAfter.remove("prname.ntx");
    EXPECT_EQ(shareAfter, shareBefore);
    EXPECT_EQ(snapshot(b), bBefore);
}

// A folder the clerk chose or configured, in a folder others may write in,
// whose tables another member could have made links to the clerk's letter
// before the run: the network data folder or the backup folder that member
// renamed away and put its link to a folder of its own in place of; the
// data folder another member's real folder put in its place; a backup
// folder another member made first in a sticky share; the clerk's own link
// to the letter that a member moved into the data folder. A Restore by the
// clerk is refused in the link rule's words, naming the link, and nothing
// outside changes: the letter, the clerk's data folder moved aside and the
// member's folder byte for byte. The data folder as a link of root's in a
// start folder only the clerk may write in, as the IT makes one, is
// followed and restored into.
TEST_F(Maintenance, RestoreRefusesAFolderSwappedForAnotherMembersLink) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as the clerk and another member";
    constexpr uid_t kClerk = 65534;
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    enum class Swapped {
        DataFolder,
        BackupFolder,
        MembersDataFolder,
        StickyBackupFolder,
        ClerksLinkMoved,
        RootsDataFolder
    };
    const struct {
        const char* what;
        Swapped swapped;
    } cases[] = {
        {"the network data folder", Swapped::DataFolder},
        {"the backup folder", Swapped::BackupFolder},
        {"another member's real folder in place of the data folder", Swapped::MembersDataFolder},
        {"a backup folder another member made first in a sticky share",
         Swapped::StickyBackupFolder},
        {"the clerk's own link moved into the data folder by a member", Swapped::ClerksLinkMoved},
        {"the network data folder as root's link", Swapped::RootsDataFolder},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A start folder of the clerk's that others may write in, each name
        // kept for its owner (its files everyone's to write), its designs,
        // prayers and addresses in the sub-folder data/.
        const QString run = path(QStringLiteral("run%1").arg(++round)) + "/";
        const QString start = run + "start/", data = start + "data/";
        const QString letter = run + "home/letter.txt", shared = run + "shared/";
        QString member = run + "member/";
        for (const QString& folder : {data, member, run + "home/", shared}) QDir().mkpath(folder);
        for (const QString& f : kSet) {
            ASSERT_TRUE(QFile::copy(here + f, (f == "formats.dbf" ? start : data) + f));
            ASSERT_TRUE(QFile::copy(backup + f, member + f));
        }
        writeNetPath(start, QDir::cleanPath(data));
        ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(backup), shared + "bk"}), 0);
        qf::test::writeAll(letter, "the clerk's letter");
        giveTo(QDir::cleanPath(run), kClerk);
        ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0755), 0);
        const bool roots = c.swapped == Swapped::RootsDataFolder;
        ASSERT_EQ(::chmod(QFile::encodeName(start).constData(), roots ? 0755 : 01777), 0);
        // Anyone could have moved a file in under a name of a folder open
        // to all: its own files are everyone's to write.
        if (!roots) {
            for (const char* f : {"formats.dbf", "sysset.dbf"})
                ASSERT_EQ(::chmod(QFile::encodeName(start + f).constData(), 0666), 0);
        }
        ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(),
                          c.swapped == Swapped::StickyBackupFolder ? 01777 : 0777),
                  0);
        // The member's folder: copies of the backup's tables, the address
        // table its link to the letter; open to all, so the clerk may use it,
        // each name kept for its owner.
        ASSERT_TRUE(QFile::remove(member + "maildata.dbf"));
        ASSERT_TRUE(QFile::link(letter, member + "maildata.dbf"));
        ASSERT_EQ(QProcess::execute("chown", {"-hR", "4322:4322", QDir::cleanPath(member)}), 0);
        ASSERT_EQ(QProcess::execute("chmod", {"-R", "a+rwX", QDir::cleanPath(member)}), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(member).constData(), 01777), 0);
        QString swapped, link;  // the name in place of the clerk's, and the link refused
        QString refusal;        // the link rule's words, after "it is" / "it leads to ... is"
        switch (c.swapped) {
            case Swapped::DataFolder:
            case Swapped::BackupFolder:
            case Swapped::RootsDataFolder: {
                swapped =
                    c.swapped == Swapped::BackupFolder ? shared + "bk" : QDir::cleanPath(data);
                ASSERT_EQ(::rename(QFile::encodeName(swapped).constData(),
                                   QFile::encodeName(swapped + "-moved").constData()),
                          0);
                // The IT's link leads to the data folder moved aside, the
                // member's to its own folder, which only that member may write.
                ASSERT_EQ(::chmod(QFile::encodeName(member).constData(), 0755), 0);
                const QString target = roots ? swapped + "-moved" : QDir::cleanPath(member);
                ASSERT_TRUE(QFile::link(target, swapped));
                const uid_t owner = roots ? 0 : 4322;
                ASSERT_EQ(::lchown(QFile::encodeName(swapped).constData(), owner, owner), 0);
                link = swapped;
                // In the backup folder's share, open to all, anyone could
                // have put the link; in the start folder too, which keeps
                // each name for its owner but lets anyone move a link in.
                refusal = "a link to " + QDir::cleanPath(member) +
                          " that anyone could have put in its folder " +
                          QDir::cleanPath(swapped.section('/', 0, -2)) + ", and not everyone may ";
                break;
            }
            case Swapped::MembersDataFolder:
            case Swapped::StickyBackupFolder:
                // The member's real folder, made first or put in place.
                swapped = c.swapped == Swapped::StickyBackupFolder ? shared + "bk"
                                                                   : QDir::cleanPath(data);
                ASSERT_EQ(::rename(QFile::encodeName(swapped).constData(),
                                   QFile::encodeName(swapped + "-moved").constData()),
                          0);
                ASSERT_EQ(::rename(QFile::encodeName(member).constData(),
                                   QFile::encodeName(swapped).constData()),
                          0);
                member = swapped;
                link = swapped + "/maildata.dbf";
                refusal = "a link to " + letter + " that anyone could have put in its folder " +
                          swapped + ", and not everyone may write " + letter;
                break;
            case Swapped::ClerksLinkMoved:
                // The clerk's shortcut, which a member may rename from the
                // folder open to all into the data folder, as the address
                // table.
                swapped = QDir::cleanPath(data);
                // The data folder the group's, as its tables are: the clerk
                // (nobody) and every other member of the group nogroup may
                // rename names in it.
                ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0775), 0);
                for (const QString& f : kSet) {
                    if (f != "formats.dbf") {
                        ASSERT_EQ(::chmod(QFile::encodeName(data + f).constData(), 0664), 0);
                    }
                }
                ASSERT_EQ(QProcess::execute("cp", {"-a", swapped, swapped + "-moved"}), 0);
                ASSERT_TRUE(QFile::link(letter, shared + "shortcut.txt"));
                ASSERT_EQ(::lchown(QFile::encodeName(shared + "shortcut.txt").constData(), kClerk,
                                   kClerk),
                          0);
                ASSERT_EQ(::rename(QFile::encodeName(shared + "shortcut.txt").constData(),
                                   QFile::encodeName(data + "maildata.dbf").constData()),
                          0);
                link = data + "maildata.dbf";
                refusal = "a link to " + letter +
                          " that any member of the group nogroup could have put in its folder " +
                          swapped + ", and not every member of the group nogroup may write " +
                          letter;
                break;
        }
        // The member's folder in place of the data folder is the data folder:
        // what is made there as in any data folder (the prayers' index) is
        // no change outside.
        const auto outside = [&] {
            QMap<QString, QByteArray> files;
            if (c.swapped != Swapped::MembersDataFolder) files = snapshot(member);
            for (const auto& [name, bytes] : snapshot(swapped + "-moved").asKeyValueRange())
                files["moved/" + name] = bytes;
            files["letter"] = qf::test::readAll(letter);
            return files;
        };
        const auto before = outside();
        const bool fromSwapped =
            c.swapped == Swapped::BackupFolder || c.swapped == Swapped::StickyBackupFolder;
        const ChildRun restore = runChild("restore", QDir::cleanPath(start),
                                          fromSwapped ? swapped + "/" : backup, 0, kClerk);
        const QString told = restore.messages.join('\n');
        if (roots) {
            EXPECT_TRUE(restore.done) << told.toStdString();
            EXPECT_EQ(qf::test::readAll(data + "layout.dbf"),
                      qf::test::readAll(backup + "layout.dbf"));
            EXPECT_EQ(qf::test::readAll(letter), "the clerk's letter");
            continue;
        }
        // Refused at the link, whatever the start told before.
        EXPECT_FALSE(restore.done);
        ASSERT_FALSE(restore.messages.isEmpty());
        const QString refused = restore.messages.last();
        EXPECT_TRUE(refused.contains("Restore FAILED!") && refused.contains(refusal) &&
                    refused.contains("remove the link " + link +
                                     "; if it should be there, make it "
                                     "lead to a"))
            << told.toStdString();
        // No restore ran there: none left a note.
        EXPECT_FALSE(told.contains("left a note")) << told.toStdString();
        EXPECT_EQ(outside(), before);
        EXPECT_EQ(qf::test::readAll(letter), "the clerk's letter");
    }
}

// The network data folder, in a folder others may write in, renamed away by
// another member at a point of a Restore and a folder of that member's made
// under its name, holding the member's links to the clerk's letter under the
// names of the tables and the prayers' index. The run and every step after
// it (the index, the recent designs) go on in the folder the clerk
// configured, held since the start: the backup's tables are in it, nothing
// outside changes, and the clerk is told only that the Restore is complete.
// Each slice takes every kSwapSlices-th point of the run.
constexpr int kSwapSlices = 6;

class RestoreWithTheDataFolderSwapped : public Maintenance,
                                        public testing::WithParamInterface<int> {};

TEST_P(RestoreWithTheDataFolderSwapped, GoesOnInTheFolderHeldSinceTheStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another member";
    const QString backup = backupThenALaterDesign();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString start = here + "run/start/", data = start + "data/";
    const QString moved = here + "run/start/moved/", letter = here + "home/letter.txt";
    ASSERT_TRUE(QDir().mkpath(here + "home"));
    qf::test::writeAll(letter, "the clerk's letter");
    const QStringList named = {"layout.dbf",  "layout.dbt",   "prayers.dbf",
                               "prayers.dbt", "maildata.dbf", "prname.ntx"};
    const auto back = qScopeGuard([&] {
        qf::rt::setFaultPointHook({});
        qf::GNETPATH.clear();
        shell_.reset();
        ASSERT_TRUE(qf::rt::setStartFolder(here));
    });
    // A start folder others may make names in (sticky, as shared folders
    // are: else anyone could have put the data folder there; its own files
    // everyone's to write, as anyone could have moved a file in under their
    // names), its data folder configured.
    const auto fresh = [&] {
        shell_.reset();
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        QDir(here + "run").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data));
        for (const QString& f : kSet)
            ASSERT_TRUE(QFile::copy(here + f, (f == "formats.dbf" ? start : data) + f));
        ASSERT_EQ(::chmod(QFile::encodeName(start).constData(), 01777), 0);
        writeNetPath(start, QDir::cleanPath(data));
        for (const char* f : {"formats.dbf", "sysset.dbf"})
            ASSERT_EQ(::chmod(QFile::encodeName(start + f).constData(), 0666), 0);
        ASSERT_TRUE(qf::rt::setStartFolder(start));
        makeShell();
        ASSERT_EQ(dataFolder(), data);
    };
    // The member's rename, and its own folder under the name.
    const auto swap = [&] {
        ASSERT_EQ(::rename(QFile::encodeName(QDir::cleanPath(data)).constData(),
                           QFile::encodeName(QDir::cleanPath(moved)).constData()),
                  0);
        ASSERT_TRUE(QDir().mkpath(data));
        for (const QString& f : named) ASSERT_TRUE(QFile::link(letter, data + f));
        ASSERT_EQ(QProcess::execute("chown", {"-hR", "4322:4322", QDir::cleanPath(data)}), 0);
    };
    const auto membersFolder = [&] {
        QStringList found;
        for (const QFileInfo& fi : QDir(data).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                            QDir::System | QDir::NoDotAndDotDot))
            found << fi.fileName() + " -> " + fi.symLinkTarget();
        return found;
    };
    QStringList linked;
    for (const QString& f : named) linked << f + " -> " + letter;
    linked.sort();
    // A Restore with the swap at its `at`-th point (never, where it has
    // fewer): what it told, and how many points it reached.
    const auto restore = [&](long at, QStringList* told) {
        long points = 0;
        qf::rt::setFaultPointHook([&](long) {
            if (points++ == at) swap();
        });
        MessageScript script;
        {
            ContinueWhenNewer newer;
            answerDialogs(backup);
            shell_->GETDATAFILES();
        }
        qf::rt::setFaultPointHook({});
        for (const auto& m : script.shown()) *told << m.caption + ": " + m.text;
        return points;
    };
    fresh();
    QStringList whole;
    const long points = restore(-1, &whole);
    ASSERT_EQ(whole.size(), 1);
    ASSERT_TRUE(whole[0].startsWith("Restore is complete: ")) << whole[0].toStdString();
    ASSERT_GT(points, kSwapSlices);
    for (long n = GetParam(); n < points; n += kSwapSlices) {
        SCOPED_TRACE("swapped at point " + std::to_string(n));
        fresh();
        QStringList told;
        restore(n, &told);
        EXPECT_EQ(told.join('\n').toStdString(), whole.join('\n').toStdString());
        EXPECT_EQ(qf::test::readAll(letter), "the clerk's letter");
        EXPECT_FALSE(QFileInfo(letter).isSymLink());
        EXPECT_EQ(membersFolder().join('\n').toStdString(), linked.join('\n').toStdString());
        for (const QString& f : kSet) {
            if (f != "formats.dbf") {
                EXPECT_EQ(qf::test::readAll(moved + f), qf::test::readAll(backup + f))
                    << f.toStdString();
            }
        }
        EXPECT_TRUE(QFileInfo(moved + "prname.ntx").isFile());
        EXPECT_EQ(GALAST5.first().formatCode, "PC01");
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Slices, RestoreWithTheDataFolderSwapped, ::testing::Range(0, kSwapSlices),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Slice" + std::to_string(info.param);
                         });

// Work folders that a stopped run left are cleared at the next start, by a
// Backup, by a Restore from the folder that holds one (and into the start
// folder) and by a release start; one that a run still uses stays. A work
// folder's or a kept folder's name that is no folder of its own (a link to
// a folder holding files and a subfolder, to a file, to nothing, a plain
// file) is never entered or cleaned through: what a link leads to stays
// byte for byte, a link under a work folder's name goes as the link
// itself, and a kept- name that is a link stays as it is.
TEST_F(Maintenance, AbandonedWorkFoldersAreCleared) {
    const QString backup = backupTo("bk");
    const QString here = QDir::cleanPath(path("")) + "/";
    const auto leave = [](const QString& folder, const QString& name) {
        ASSERT_TRUE(QDir().mkpath(folder + name));
        qf::test::writeAll(folder + name + ".run", "");
        qf::test::writeAll(folder + name + "/layout.dbf", "staged");
    };
    leave(here, ".qfstage-running");
    qf::rt::LiveLock inUse;
    ASSERT_TRUE(inUse.acquire(here + ".qfstage-running.run"));
    // The clerk's own files elsewhere: a letter, a photo in a subfolder and
    // a copy of the tables, and a file of its own.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString outside = elsewhere.path() + "/letters/";
    ASSERT_TRUE(QDir().mkpath(outside + "photos"));
    qf::test::writeAll(outside + "letter.txt", "Dear family");
    qf::test::writeAll(outside + "photos/photo.jpg", "a photo");
    for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(here + f, outside + f));
    const QString outsideFile = elsewhere.path() + "/note.txt";
    qf::test::writeAll(outsideFile, "a note");
    const auto tree = [](const QString& folder) {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo fi(it.next());
            files[fi.filePath()] = fi.isDir() ? "<folder>" : qf::test::readAll(fi.filePath());
        }
        return files;
    };
    const auto outsideBefore = tree(elsewhere.path());
    const struct {
        const char* kind;
        QString to;  // empty: a plain file
    } kinds[] = {
        {"tofolder", outside},
        {"tofile", outsideFile},
        {"tonothing", elsewhere.path() + "/nowhere"},
        {"plain", ""},
    };
    // Under each name in `folder`: the start folder also holds the upgrade's.
    const auto names = [&](const QString& folder) {
        QStringList all;
        for (const char* prefix : {".qfstage-", "kept-", ".qfupgrade-"})
            if (folder == here || QString(prefix) != ".qfupgrade-")
                for (const auto& k : kinds) all.append(folder + prefix + k.kind);
        return all;
    };
    const auto lay = [&](const QString& folder) {
        for (const QString& name : names(folder)) {
            QFile::remove(name);
            const QString to = kinds[names(folder).indexOf(name) % std::size(kinds)].to;
            if (to.isEmpty())
                qf::test::writeAll(name, "plain");
            else
                ASSERT_TRUE(QFile::link(to, name));
        }
    };
    const struct {
        const char* when;
        QString folder;
        std::function<void()> run;
    } cases[] = {
        {"the next start", here, [this] { makeShell(); }},
        {"a Backup", here,
         [this, backup] {
             answerDialogs(backup);
             shell_->SAVEDATAFILES();
         }},
        {"a Restore from the folder", backup,
         [this, backup] {
             ContinueWhenNewer newer;
             answerDialogs(backup);
             shell_->GETDATAFILES();
         }},
        {"a Restore into the start folder", here,
         [this, backup] {
             ContinueWhenNewer newer;
             answerDialogs(backup);
             shell_->GETDATAFILES();
         }},
        {"a release start", here, [] { qf::shell::RELEASEUPGRADE(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        leave(c.folder, ".qfstage-left");
        lay(here);
        lay(backup);
        MessageScript script;
        c.run();
        EXPECT_FALSE(QFileInfo::exists(c.folder + ".qfstage-left"));
        EXPECT_FALSE(QFileInfo::exists(c.folder + ".qfstage-left.run"));
        EXPECT_TRUE(QFileInfo::exists(here + ".qfstage-running/layout.dbf"));
        EXPECT_EQ(tree(elsewhere.path()), outsideBefore);
        for (const QString& folder : {here, backup})
            for (const QString& name : names(folder)) {
                SCOPED_TRACE(name.toStdString());
                const QFileInfo fi(name);
                const bool link =
                    !kinds[names(folder).indexOf(name) % std::size(kinds)].to.isEmpty();
                // A link under a work folder's name goes as the link where
                // the run clears work folders: every run in the start folder,
                // Backup and Restore in the backup folder too.
                const bool clears = folder == here || QString(c.when).startsWith("a B") ||
                                    QString(c.when).startsWith("a Restore");
                if (link && clears && fi.fileName().startsWith(".qfstage-")) {
                    EXPECT_FALSE(qf::rt::nameTaken(name));
                } else if (!fi.fileName().startsWith(".qfupgrade-")) {
                    // A kept- name is left as it is, and so is a plain file
                    // that is no work folder.
                    EXPECT_TRUE(link ? fi.isSymLink() : fi.isFile());
                }
            }
        // The upgrade clears every name of its earlier work folders.
        if (QString(c.when) == "a release start")
            for (const QString& name : names(here))
                if (QFileInfo(name).fileName().startsWith(".qfupgrade-")) {
                    EXPECT_FALSE(qf::rt::nameTaken(name)) << name.toStdString();
                }
    }
}

// Each backup table must be the table its name says: another table of the
// set under its name is refused, naming the file, and nothing is replaced.
TEST_F(Maintenance, RestoreRefusesATableOfAnotherKind) {
    const QString good = backupTo("bk1");
    const struct {
        const char* table;
        const char* memo;
        const char* from;  // the table put under its name
        const char* fromMemo;
    } cases[] = {
        {"formats.dbf", nullptr, "maildata.dbf", nullptr},
        {"layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt"},
        {"prayers.dbf", "prayers.dbt", "layout.dbf", "layout.dbt"},
        {"maildata.dbf", nullptr, "formats.dbf", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const QString wrong = path("bk2") + "/";
        QDir(wrong).removeRecursively();
        QDir().mkpath(wrong);
        for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(good + f, wrong + f));
        qf::test::writeAll(wrong + c.table, qf::test::readAll(good + c.from));
        if (c.memo) qf::test::writeAll(wrong + c.memo, qf::test::readAll(good + c.fromMemo));
        const auto before = snapshot(path(""));
        MessageScript script;
        answerDialogs(wrong);
        EXPECT_FALSE(shell_->GETDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        const QString text = script.shown()[0].text;
        EXPECT_TRUE(text.startsWith(QString("Restore FAILED! The backup of %1 in %2 cannot be "
                                            "used.\nThe table file %2%1 is not the ")
                                        .arg(c.table, wrong)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(": (it has no column|its column) [A-Z0-9]+")))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith("The data files were left as they were.")) << text.toStdString();
        EXPECT_EQ(snapshot(path("")), before);
    }
}

// A backup whose table or memo file is a pipe (or a folder) under its name
// is refused as Backup refuses such a name in its folder: saying what is
// there and what frees it ("Move ... elsewhere"), never waiting on the pipe,
// and nothing of the data files changes.
TEST_F(Maintenance, RestoreFromABackupWithAPipeAtATableNameSaysWhatFreesIt) {
    const QString good = backupTo("bk1");
    for (const char* name : {"layout.dbf", "prayers.dbt"}) {
        SCOPED_TRACE(name);
        const QString wrong = path("bk2") + "/";
        QDir(wrong).removeRecursively();
        QDir().mkpath(wrong);
        for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(good + f, wrong + f));
        ASSERT_TRUE(QFile::remove(wrong + name));
        ASSERT_EQ(::mkfifo(QFile::encodeName(wrong + name).constData(), 0644), 0);
        const auto before = snapshot(path(""));
        MessageScript script;
        answerDialogs(wrong);
        EXPECT_FALSE(shell_->GETDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text.toStdString(),
                  ("Restore FAILED! " + wrong + name +
                   " cannot be read: it is not an ordinary file but a pipe.\nMove " + wrong + name +
                   " elsewhere, then run Restore again.\nThe data files were left as they were.")
                      .toStdString());
        EXPECT_EQ(snapshot(path("")), before);
    }
}

// A Backup into a folder this user may not write blames the folder, naming
// it and what frees it, not the lock file it could not make; nothing is
// written there. One into a shared folder that keeps each file for its
// owner, over another member's backup, is told as that, once: the earlier
// backup's owner and the folder named, and what the folder's owner can do,
// never that this user may not write the folder it may write; the earlier
// backup stays as it was.
TEST_F(Maintenance, BackupIntoAFolderThisUserMayNotWriteBlamesTheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as an ordinary user";
    const uid_t nobody = 65534;
    // Root's backup, made before the start folder is the clerk's (once it
    // is, the clerk could have put any folder there, and root's backup in
    // it holds files the clerk may not write).
    const QString shared = backupTo("shared");
    giveTo(path(""), nobody);
    ASSERT_EQ(QProcess::execute("chown", {"-R", "0:0", QDir::cleanPath(shared)}), 0);
    const QString shut = path("shut") + "/";
    ASSERT_TRUE(QDir().mkpath(shut));
    ASSERT_EQ(::chmod(QFile::encodeName(shut).constData(), 0755), 0);
    const ChildRun run = runChild("backup", QDir::cleanPath(path("")), shut, 0, nobody);
    EXPECT_FALSE(run.done);
    ASSERT_EQ(run.messages.size(), 1);
    EXPECT_EQ(run.messages[0],
              "WARNING!!!: Backup FAILED! Cannot make " + shut +
                  ".qfbackup.lock: this user may not make or replace files in its folder " +
                  QDir::cleanPath(shut) + ".\nHave the user root, who owns the folder " +
                  QDir::cleanPath(shut) +
                  ", let this user write in it, then run Backup again.\nThe files in " + shut +
                  " were left as they were.");
    EXPECT_TRUE(
        QDir(shut).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // Root's backup, its files open to all, in a folder open to all that
    // keeps each file for its owner: freed by another folder or the files'
    // owner, never by the folder losing its sticky bit.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    for (const QString& f : QDir(shared).entryList(QDir::Files | QDir::Hidden))
        ASSERT_EQ(::chmod(QFile::encodeName(shared + f).constData(), 0666), 0);
    const auto before = snapshot(shared);
    const ChildRun over = runChild("backup", QDir::cleanPath(path("")), shared, 0, nobody);
    EXPECT_FALSE(over.done);
    ASSERT_EQ(over.messages.size(), 1);
    const QString told = over.messages[0];
    EXPECT_TRUE(
        told.contains(" lets only the owner of a file replace or remove it.\nChoose another "
                      "folder, or have those who own the files in " +
                      QDir::cleanPath(shared) +
                      " remove them or hand them over to this user, then run Backup "
                      "again.\nThe files in " +
                      shared + " were left as they were."))
        << told.toStdString();
    EXPECT_FALSE(told.contains("Let this user write")) << told.toStdString();
    EXPECT_EQ(told.count("again"), 1) << told.toStdString();
    EXPECT_EQ(snapshot(shared), before);
}

// A Backup by a clerk over tables in a start folder open to all, two of
// which only root may read (the prayers and the addresses), and whose
// prayers' memo file is another member's link that the link rule refuses:
// one box names the two files and the link with what frees each; followed
// once (the files let everyone read them, the link made again by the clerk
// to the memo file, which everyone who may write in the start folder may
// now write), the next Backup goes through.
TEST_F(Maintenance, BackupRefusedByFilesAndALinkNamesThemInOneBox) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as an ordinary user";
    constexpr uid_t kClerk = 65534, kMember = 4322;
    const QString start = QDir::cleanPath(path("")) + "/";
    // The prayers' memo file kept in a folder of the clerk's own, reached by
    // a link in the start folder, which others may write in, each name kept
    // for its owner.
    const QString store = path("store") + "/";
    ASSERT_TRUE(QDir().mkpath(store));
    ASSERT_TRUE(QFile::rename(path("prayers.dbt"), store + "prayers.dbt"));
    giveTo(start, kClerk);
    ASSERT_EQ(::chmod(QFile::encodeName(start).constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0700), 0);
    const QByteArray memo = QFile::encodeName(path("prayers.dbt"));
    ASSERT_EQ(::symlink(QFile::encodeName(store + "prayers.dbt").constData(), memo.constData()), 0);
    ASSERT_EQ(::lchown(memo.constData(), kMember, kMember), 0);
    // Anyone could have moved a file in under a name of a folder open to
    // all: its files are everyone's to write, the two of root's too, which
    // only root may read.
    for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt", "prname.ntx"})
        ASSERT_EQ(::chmod(QFile::encodeName(path(f)).constData(), 0666), 0);
    for (const char* unread : {"prayers.dbf", "maildata.dbf"}) {
        const QByteArray file = QFile::encodeName(path(unread));
        ASSERT_EQ(::chown(file.constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(file.constData(), 0622), 0);
    }
    const QString bk = path("bk") + "/";
    ASSERT_TRUE(QDir().mkpath(bk));
    giveTo(bk, kClerk);
    const ChildRun refused = runChild("backup", QDir::cleanPath(start), bk, 0, kClerk);
    EXPECT_FALSE(refused.done);
    ASSERT_EQ(refused.messages.size(), 1) << refused.messages.join("\n----\n").toStdString();
    const QString told = refused.messages[0].section(": ", 1);
    // The two files anyone could have put there: every user who may write
    // in the folder is to read them, as this one then may.
    EXPECT_TRUE(told.startsWith(
        "Backup FAILED! The prayer library and the address book cannot be read.\nThis user "
        "may not read " +
        start + "prayers.dbf and " + start + "maildata.dbf, nor follow the link " + start +
        "prayers.dbt.\nYou own the folder " + QDir::cleanPath(start) + ": let everyone read " +
        start + "prayers.dbf and " + start + "maildata.dbf too, or use a folder outside " +
        QDir::cleanPath(start) + ";"))
        << told.toStdString();
    EXPECT_TRUE(told.contains(": remove the link " + start + "prayers.dbt")) << told.toStdString();
    EXPECT_TRUE(told.endsWith(", then try again.")) << told.toStdString();
    // As told, once.
    for (const char* unread : {"prayers.dbf", "maildata.dbf"})
        ASSERT_EQ(::chmod(QFile::encodeName(path(unread)).constData(), 0666), 0);
    ASSERT_TRUE(QFile::remove(path("prayers.dbt")));
    ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(store + "prayers.dbt").constData(), 0666), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(store + "prayers.dbt").constData(), memo.constData()), 0);
    ASSERT_EQ(::lchown(memo.constData(), kClerk, kClerk), 0);
    const ChildRun done = runChild("backup", QDir::cleanPath(start), bk, 0, kClerk);
    EXPECT_TRUE(done.done) << done.messages.join('\n').toStdString();
    EXPECT_EQ(read(bk + "prayers.dbt"), read(store + "prayers.dbt"));
}

// A clerk's Backup of tables no one may write (0444, as a copy from
// read-only media leaves them) completes, its copies the clerk's own files
// that it may write; so does the next Backup over it, and one over an
// earlier backup of the clerk's made read-only so.
TEST_F(Maintenance, BackupOfReadOnlyTablesLeavesTheClerksOwnFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as an ordinary user";
    constexpr uid_t kClerk = 65534;
    const QString start = QDir::cleanPath(path("")) + "/";
    giveTo(start, kClerk);
    for (const QString& f : kSet)
        ASSERT_EQ(::chmod(QFile::encodeName(path(f)).constData(), 0444), 0);
    const QString bk = path("bk") + "/";
    ASSERT_TRUE(QDir().mkpath(bk));
    giveTo(bk, kClerk);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const ChildRun backup = runChild("backup", QDir::cleanPath(start), bk, 0, kClerk);
        EXPECT_TRUE(backup.done) << backup.messages.join('\n').toStdString();
        for (const QString& f : kSet) {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(bk + f).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, kClerk) << f.toStdString();
            EXPECT_TRUE(st.st_mode & S_IWUSR) << f.toStdString();
            EXPECT_EQ(read(bk + f), read(path(f))) << f.toStdString();
            // The second Backup goes over an earlier one made read-only.
            if (run == 1) {
                ASSERT_EQ(::chmod(QFile::encodeName(bk + f).constData(), 0444), 0);
            }
        }
    }
    for (const QString& f : kSet) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path(f)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u) << f.toStdString();
    }
}

// A Backup's copies are read by each who could read the tables and by
// nobody else, whichever way the backup folder is given to the group: the
// group's tables that only the group reads stay so in the backup folder,
// the first time and over an earlier backup, and a Restore from it keeps
// them so. Asked of the kernel as a member and as a user of no group of
// theirs.
TEST_F(Maintenance, BackupCopiesAreReadOnlyByWhoCouldReadTheTables) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: asking as other users";
    const struct group* daemon = ::getgrnam("daemon");
    ASSERT_TRUE(daemon);
    const gid_t group = daemon->gr_gid, none = 65534;
    const QString here = QDir::cleanPath(path(""));
    ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0755), 0);
    const auto closed = qScopeGuard([&] { ::chmod(QFile::encodeName(here).constData(), 0700); });
    for (const QString& f : kSet) {
        ASSERT_EQ(::chown(QFile::encodeName(path(f)).constData(), 0, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path(f)).constData(), 0660), 0);
    }
    const struct {
        const char* what;
        mode_t mode;
        gid_t gid;
        QString acl;
    } rows[] = {
        {"the group's folder, its group kept by what is made in it", 02775, group, {}},
        {"the group's folder", 0775, group, {}},
        {"root's folder granted to the group by an access-list entry", 0755, 0,
         QString("g:%1:rwx,d:g:%1:rwx").arg(group)},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString name = QString("bk%1").arg(++n), folder = path(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, row.gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), row.mode), 0);
        if (!row.acl.isEmpty()) {
            ASSERT_EQ(QProcess::execute("setfacl", {"-m", row.acl, folder}), 0);
        }
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            const QString backup = backupTo(name);
            for (const QString& f : kSet) {
                EXPECT_TRUE(opensAs(group, backup + f)) << f.toStdString() << ": a member";
                EXPECT_FALSE(opensAs(none, backup + f)) << f.toStdString() << ": another user";
            }
        }
        const SetReport restored = restoreAndTell(folder + "/", [] { return true; });
        EXPECT_TRUE(restored.done) << restored.text.toStdString();
        for (const QString& f : kSet) {
            EXPECT_TRUE(opensAs(group, path(f))) << f.toStdString();
            EXPECT_FALSE(opensAs(none, path(f))) << f.toStdString();
        }
    }
}

// The group's tables in its share, which only members enter, backed up
// into the group's backup folder, which anyone enters: the copies are read
// by members and by nobody else, who could not reach the tables in the
// share. Backed up where nobody else enters either, they keep the tables'
// read for all, so that a Restore from there gives the share back as it
// was; into a folder of another group, they take the tables' group, which
// reads them, and nobody else does. From each, members read what the
// Restore puts back.
TEST_F(Maintenance, BackupCopiesAreReadOnlyByWhoCouldReachTheTables) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: asking as other users";
    const struct group* daemon = ::getgrnam("daemon");
    ASSERT_TRUE(daemon);
    const gid_t group = daemon->gr_gid, none = 65534;
    const QString here = QDir::cleanPath(path(""));
    ASSERT_EQ(::chown(QFile::encodeName(here).constData(), 0, group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 02770), 0);
    const auto closed = qScopeGuard([&] { ::chmod(QFile::encodeName(here).constData(), 0700); });
    const auto modeOf = [](const QString& file) {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(outside.path()).constData(), 0755), 0);
    enum Reader { MembersOnly, AsBefore };
    const struct {
        const char* what;
        const char* name;
        gid_t gid;
        mode_t mode;
        Reader reads;
    } rows[] = {
        {"the group's folder, anyone entering it", "group", group, 02775, MembersOnly},
        {"the group's folder, which nobody else enters", "closed", group, 02770, AsBefore},
        {"a folder of another group, anyone entering it", "other", 0, 0755, MembersOnly},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const QString& f : kSet) {
            ASSERT_EQ(::chown(QFile::encodeName(path(f)).constData(), 0, group), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path(f)).constData(), 0664), 0);
        }
        const QString folder = outside.filePath(row.name) + "/";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, row.gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), row.mode), 0);
        // The first time, and over earlier copies everyone could read.
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            backUpInto(QDir::cleanPath(folder));
            for (const QString& f : kSet) {
                if (row.reads == AsBefore) {
                    EXPECT_EQ(modeOf(folder + f) & 0444, 0444u) << f.toStdString();
                    continue;
                }
                EXPECT_TRUE(opensAs(group, folder + f)) << f.toStdString() << ": a member";
                if (row.reads == MembersOnly) {
                    EXPECT_FALSE(opensAs(none, folder + f)) << f.toStdString() << ": another user";
                }
                // As the tables' own bits gave them before: the next Backup
                // replaces them.
                if (run == 1) {
                    ASSERT_EQ(::chmod(QFile::encodeName(folder + f).constData(), 0664), 0);
                }
            }
        }
        const SetReport restored = restoreAndTell(folder, [] { return true; });
        EXPECT_TRUE(restored.done) << restored.text.toStdString();
        for (const QString& f : kSet) {
            EXPECT_TRUE(opensAs(group, path(f))) << f.toStdString() << ": a member";
            if (row.reads == AsBefore) {
                EXPECT_EQ(modeOf(path(f)), 0664u) << f.toStdString();
            }
        }
    }
}

// The same where the start folder, which anyone enters, holds links to the
// tables in the group's share: who could reach a table is judged on the
// folders it lies in, not on the way the links took.
TEST_F(Maintenance, BackupThroughLinksIsReadOnlyByWhoCouldReachTheTables) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: asking as other users";
    const struct group* daemon = ::getgrnam("daemon");
    ASSERT_TRUE(daemon);
    const gid_t group = daemon->gr_gid, none = 65534;
    const QString here = QDir::cleanPath(path("")) + "/";
    ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0755), 0);
    const QString share = here + "share/", linked = here + "linked/", backup = here + "bk/";
    linkSetThrough(here, share, linked);
    const auto restart = qScopeGuard([&] {
        ::chmod(QFile::encodeName(here).constData(), 0700);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
    });
    for (const QString& f : kSet) {
        ASSERT_EQ(::chown(QFile::encodeName(share + f).constData(), 0, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(share + f).constData(), 0664), 0);
    }
    for (const auto& [folder, mode] : {std::pair{share, 02770}, std::pair{backup, 02775}}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
    }
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(linked));
    makeShell();
    backUpInto(QDir::cleanPath(backup));
    for (const QString& f : kSet) {
        EXPECT_TRUE(opensAs(group, backup + f)) << f.toStdString() << ": a member";
        EXPECT_FALSE(opensAs(none, backup + f)) << f.toStdString() << ": another user";
    }
}

// A Restore of tables that are links to a share on another disk keeps who
// reads them there: each is copied across to its disk and takes the mode of
// the table it replaces, read and written by the group as before and read
// by nobody else.
TEST_F(Maintenance, RestoreOntoAnotherDiskKeepsWhoReadsTheTables) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a disk";
    const struct group* daemon = ::getgrnam("daemon");
    ASSERT_TRUE(daemon);
    const QString backup = backupThenEveryTableChanged();
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString disk = path("disk") + "/", share = disk + "share/", linked = path("linked") + "/";
    const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(disk));
    QDir().mkpath(disk);
    ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m,mode=0755"), 0);
    const auto unmount = qScopeGuard([&] {
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        shell_.reset();
        ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    linkSetThrough(here, share, linked);
    for (const QString& f : kSet) {
        ASSERT_EQ(::chown(QFile::encodeName(share + f).constData(), 0, daemon->gr_gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(share + f).constData(), 0660), 0);
    }
    shell_.reset();
    ASSERT_TRUE(qf::rt::setStartFolder(linked));
    makeShell();
    MessageScript script;
    {
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_TRUE(shell_->GETDATAFILES());
    }
    for (const QString& f : kSet) {
        EXPECT_TRUE(QFileInfo(linked + f).isSymLink()) << f.toStdString();
        EXPECT_EQ(read(share + f), read(backup + f)) << f.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(share + f).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0660u) << f.toStdString();
        EXPECT_EQ(st.st_gid, daemon->gr_gid) << f.toStdString();
    }
}

// A Restore replaces the tables in their folder and holds each while it
// does: refused for a user who may write neither the start folder nor the
// layouts table, it names both at once, and once both are let, it goes
// through.
TEST_F(Maintenance, RestoreRefusedForTheFolderAndATableNamesBoth) {
    const uid_t nobody = 65534;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as an ordinary user";
    const QString backup = backupTo("bk");
    backdate(backup, QDateTime::currentDateTime().addDays(-2));
    giveTo(path(""), nobody);
    const QString start = QDir::cleanPath(path(""));
    const QByteArray folder = QFile::encodeName(start);
    const QByteArray layouts = QFile::encodeName(path("layout.dbf"));
    ASSERT_EQ(::chown(folder.constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    ASSERT_EQ(::chown(layouts.constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(layouts.constData(), 0644), 0);
    ChildRun run = runChild("restore", start, backup, 0, nobody);
    EXPECT_FALSE(run.done);
    // The start, which opens the layouts where they are, names the table
    // alone; the Restore, both.
    ASSERT_EQ(run.messages.size(), 2) << run.messages.join('\n').toStdString();
    EXPECT_TRUE(run.messages[0].endsWith("\nHave the user root, who owns " + path("layout.dbf") +
                                         ", let this user write it, then try again."))
        << run.messages[0].toStdString();
    EXPECT_EQ(run.messages[1].section(": ", 1),
              "Restore FAILED! The layouts table cannot be opened.\nCannot open the table file " +
                  path("layout.dbf") +
                  ": Permission denied.\nHave the user root, who owns the folder " + start +
                  ", let this user write in it, and have the user root, who owns " +
                  path("layout.dbf") + ", let this user write it, then try again.");
    // As told: this user let write in the folder (an access-list entry for
    // it alone; a folder anyone may write in would let anyone put the
    // tables there), and the table.
    ASSERT_EQ(QProcess::execute("setfacl", {"-m", QStringLiteral("u:%1:rwx").arg(nobody), start}),
              0);
    ASSERT_EQ(::chmod(layouts.constData(), 0646), 0);
    run = runChild("restore", start, backup, 0, nobody);
    EXPECT_TRUE(run.done) << run.messages.join('\n').toStdString();
    for (const QString& f : kSet)
        EXPECT_EQ(qf::test::readAll(path(f)), qf::test::readAll(backup + f)) << f.toStdString();
}

// A Restore by a clerk from another clerk's backup that only its owner may
// read (its files and record 0600), whose prayers' memo file is a link of
// that clerk's that the link rule refuses (to a file of root's that clerk
// may not reach): one box names the record and every file, each with its
// owner and what lets this user read it, and the link with who may take it
// away; followed once, the Restore goes through.
TEST_F(Maintenance, RestoreFromAnotherClerksBackupNamesEveryRefusalInOneBox) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as an ordinary user";
    constexpr uid_t kClerk = 65534, kOther = 4322;
    const QString backup = backupTo("bk");
    backdate(backup, QDateTime::currentDateTime().addDays(-2));
    const QString start = QDir::cleanPath(path(""));
    // The memo file kept where only root may go.
    const QString vault = path("vault") + "/";
    ASSERT_TRUE(QDir().mkpath(vault));
    ASSERT_TRUE(QFile::rename(backup + "prayers.dbt", vault + "prayers.dbt"));
    ASSERT_EQ(::chmod(QFile::encodeName(vault).constData(), 0700), 0);
    giveTo(start, kClerk);
    ASSERT_EQ(::chmod(QFile::encodeName(start).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(vault).constData(), 0, 0), 0);
    ASSERT_EQ(::chown(QFile::encodeName(vault + "prayers.dbt").constData(), 0, 0), 0);
    giveTo(backup, kOther);
    ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 0755), 0);
    for (const QString& f : QDir(backup).entryList(QDir::Files | QDir::Hidden))
        ASSERT_EQ(::chmod(QFile::encodeName(backup + f).constData(), 0600), 0);
    const QByteArray memo = QFile::encodeName(backup + "prayers.dbt");
    ASSERT_EQ(::symlink(QFile::encodeName(vault + "prayers.dbt").constData(), memo.constData()), 0);
    ASSERT_EQ(::lchown(memo.constData(), kOther, kOther), 0);
    const QStringList unread = {".qfbackup",  "formats.dbf", "layout.dbf",
                                "layout.dbt", "prayers.dbf", "maildata.dbf"};
    const auto inBackup = [&](const QStringList& names) {
        QStringList paths;
        for (const QString& n : names) paths.append(backup + n);
        return paths;
    };
    const QString files = inBackup(unread.mid(0, 5)).join(", ") + " and " + backup + "maildata.dbf";
    const ChildRun refused = runChild("restore", start, backup, 0, kClerk);
    EXPECT_FALSE(refused.done);
    ASSERT_EQ(refused.messages.size(), 1) << refused.messages.join("\n----\n").toStdString();
    EXPECT_EQ(refused.messages[0].toStdString(),
              ("WARNING!!!: Restore FAILED! The backup in " + backup +
               " cannot be read.\nThis user may not read " + files + ", nor follow the link " +
               backup + "prayers.dbt.\nHave the user number 4322, who owns " + files +
               ", let this user read them; have the user number 4322, who owns the folder " +
               QDir::cleanPath(backup) + ", or root remove the link " + backup +
               "prayers.dbt; if it should be there, make it lead to a file that every member "
               "who may write in " +
               QDir::cleanPath(backup) +
               " may write too, then try again.\nThe data files were left as they were.")
                  .toStdString());
    // As told, once: the other clerk lets this user read the files, and root
    // gives that clerk the memo file the link leads to, which this user may
    // read.
    for (const QString& f : inBackup(unread))
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(vault).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(vault + "prayers.dbt").constData(), kOther, kOther), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(vault + "prayers.dbt").constData(), 0644), 0);
    const ChildRun done = runChild("restore", start, backup, 0, kClerk);
    EXPECT_TRUE(done.done) << done.messages.join('\n').toStdString();
    for (const QString& f : kSet)
        EXPECT_EQ(qf::test::readAll(path(f)),
                  qf::test::readAll(f == "prayers.dbt" ? vault + f : backup + f))
            << f.toStdString();
    // The record alone that this user may not read: named so, with its owner,
    // never taken for a damaged one.
    const QByteArray record = QFile::encodeName(backup + ".qfbackup");
    ASSERT_EQ(::chmod(record.constData(), 0600), 0);
    const ChildRun alone = runChild("restore", start, backup, 0, kClerk);
    EXPECT_FALSE(alone.done);
    ASSERT_EQ(alone.messages.size(), 1) << alone.messages.join("\n----\n").toStdString();
    EXPECT_EQ(alone.messages[0].toStdString(),
              ("WARNING!!!: Restore FAILED! The backup in " + backup +
               " cannot be read.\nThis user may not read " + backup +
               ".qfbackup.\nHave the user number 4322, who owns " + backup +
               ".qfbackup, let this user read it, then try again.\nThe data files were left as "
               "they were.")
                  .toStdString());
    ASSERT_EQ(::chmod(record.constData(), 0644), 0);
    EXPECT_TRUE(runChild("restore", start, backup, 0, kClerk).done);
    // Every file readable, two links refused: the backup cannot be used,
    // never told as unread.
    ASSERT_TRUE(QFile::rename(backup + "layout.dbt", vault + "layout.dbt"));
    const QByteArray layoutMemo = QFile::encodeName(backup + "layout.dbt");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(vault + "layout.dbt").constData(), layoutMemo.constData()), 0);
    ASSERT_EQ(::lchown(layoutMemo.constData(), kOther, kOther), 0);
    ASSERT_EQ(QProcess::execute("chown", {"-R", "0:0", QDir::cleanPath(vault)}), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(vault).constData(), 0700), 0);
    const ChildRun links = runChild("restore", start, backup, 0, kClerk);
    EXPECT_FALSE(links.done);
    ASSERT_EQ(links.messages.size(), 1) << links.messages.join("\n----\n").toStdString();
    EXPECT_TRUE(links.messages[0].startsWith("WARNING!!!: Restore FAILED! The backup in " + backup +
                                             " cannot be used.\nThis user may not follow the "
                                             "links " +
                                             backup + "layout.dbt and " + backup +
                                             "prayers.dbt.\n"))
        << links.messages[0].toStdString();
}

// A Restore by a clerk from another clerk's backup that only its owner may
// read, in that clerk's folder only its owner may enter: one box names every
// right the Restore needs (each file to read, the folder to enter, the
// record), each with who gives it; the other clerk gives this user just
// that, no more (access-list entries for this user alone), and the next
// Restore goes through. No remedy names a file that is not there.
TEST_F(Maintenance, OneRoundOfTheRemedyFreesARestoreFromAnotherClerksBackup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as an ordinary user";
    constexpr uid_t kClerk = 65534, kOther = 4322;
    const QString home = path("home") + "/";
    const QString backup = backUpInto(home + "bk");
    backdate(backup, QDateTime::currentDateTime().addDays(-2));
    const QString start = QDir::cleanPath(path(""));
    giveTo(start, kClerk);
    ASSERT_EQ(::chmod(QFile::encodeName(start).constData(), 0755), 0);
    giveTo(home, kOther);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 0700), 0);
    for (const QString& f : QDir(backup).entryList(QDir::Files | QDir::Hidden))
        ASSERT_EQ(::chmod(QFile::encodeName(backup + f).constData(), 0600), 0);
    const ChildRun refused = runChild("restore", start, backup, 0, kClerk);
    EXPECT_FALSE(refused.done);
    ASSERT_EQ(refused.messages.size(), 1) << refused.messages.join("\n----\n").toStdString();
    const QString told = refused.messages[0];
    EXPECT_TRUE(told.contains(QDir::cleanPath(backup))) << told.toStdString();
    // What is not there is never named.
    for (const QString& f : kSet)
        if (!QFile::exists(backup + f)) {
            EXPECT_FALSE(told.contains(backup + f)) << f.toStdString();
        }
    // As told, once, for this user alone: the folder to enter and read, every
    // file of it to read.
    const QString entry = QStringLiteral("u:%1:").arg(kClerk);
    ASSERT_EQ(QProcess::execute("setfacl", {"-m", entry + "rx", QDir::cleanPath(backup)}), 0);
    for (const QString& f : QDir(backup).entryList(QDir::Files | QDir::Hidden))
        ASSERT_EQ(QProcess::execute("setfacl", {"-m", entry + "r", backup + f}), 0);
    const ChildRun done = runChild("restore", start, backup, 0, kClerk);
    EXPECT_TRUE(done.done) << done.messages.join("\n----\n").toStdString();
    for (const QString& f : kSet)
        EXPECT_EQ(qf::test::readAll(path(f)), qf::test::readAll(backup + f)) << f.toStdString();
}

// A backup on read-only media (every file mode 0444, the folder 0555)
// restores for an ordinary user; the restored tables keep the mode the
// tables had, and a backup taken by that user is whole too.
TEST_F(Maintenance, ReadOnlyBackupRestoresForAnOrdinaryUser) {
    const uid_t nobody = 65534;
    if (::geteuid() != 0 && ::geteuid() != nobody)
        GTEST_SKIP() << "needs root: acting as an ordinary user (or run as that user)";
    const QString backup = backupTo("bk");
    backdate(backup, QDateTime::currentDateTime().addDays(-2));
    addPrayer("Later", false);
    QMap<QString, QFileDevice::Permissions> modes;
    for (const QString& f : kSet) modes[f] = QFile::permissions(path(f));
    QDir().mkpath(path("bk2"));
    if (::geteuid() == 0) giveTo(path(""), nobody);
    for (const QString& f : kSet)
        ASSERT_TRUE(QFile::setPermissions(
            backup + f, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 0555), 0);

    for (const char* command : {"restore", "backup"}) {
        SCOPED_TRACE(command);
        const bool restore = QString(command) == "restore";
        const QString folder = restore ? backup : path("bk2") + "/";
        ChildRun run;
        if (::geteuid() == 0) {
            run = runChild(command, QDir::cleanPath(path("")), folder, 0, nobody);
        } else {
            MessageScript script;
            ContinueWhenNewer newer;
            answerDialogs(folder);
            run.done = restore ? shell_->GETDATAFILES() : shell_->SAVEDATAFILES();
            for (const auto& m : script.shown()) run.messages.append(m.caption + ": " + m.text);
        }
        EXPECT_TRUE(run.done) << run.messages.join('\n').toStdString();
        ASSERT_EQ(run.messages.size(), 1);
        EXPECT_EQ(run.messages[0], restore ? "Restore is complete: Data files have been "
                                             "successfully restored from " +
                                                 folder + "."
                                           : "Backup is complete: Data files have been "
                                             "successfully copied to " +
                                                 folder + ".");
        for (const QString& f : kSet) {
            EXPECT_EQ(qf::test::readAll(path(f)), qf::test::readAll(backup + f)) << f.toStdString();
            EXPECT_EQ(QFile::permissions(path(f)), modes[f]) << f.toStdString();
        }
    }
    for (const QString& f : kSet)
        EXPECT_EQ(qf::test::readAll(path("bk2/" + f)), qf::test::readAll(path(f)))
            << f.toStdString();
    ::chmod(QFile::encodeName(backup).constData(), 0755);
}

// A table that another process takes for itself alone (a pack, a reindex)
// while the clerk answers the questions is waited for by the run and then
// named; it is never copied unheld.
TEST_F(Maintenance, BackupRefusesATableHeldExclusivelyElsewhere) {
    const QString backup = backupTo("bk");
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    const auto earlier = snapshot(backup);
    HeldElsewhere other;
    MessageScript script;
    answerDialogs(backup, {}, [&] { ASSERT_TRUE(other.hold(path("layout.dbf"), {false, false})); });
    EXPECT_FALSE(shell_->SAVEDATAFILES());
    other.release();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text,
              "Backup FAILED! The layouts table cannot be opened.\nIt is in use at another "
              "workstation. Close it there, then try again.\nThe files in " +
                  backup + " were left as they were.");
    EXPECT_EQ(snapshot(backup), earlier);
}

// A Backup that waits for a table another workstation holds for itself
// alone says so on the status bar while it waits: held before Backup (the
// wait before anything is asked) or while the question is asked (the run's
// own wait). Let go meanwhile, the table is backed up and the words go.
TEST_F(Maintenance, BackupWaitingForATableHeldElsewhereSaysSo) {
    QDir().mkpath(path("bk"));
    QStatusBar* bar = shell_->statusBar();
    for (const bool whileAsked : {false, true}) {
        SCOPED_TRACE(whileAsked ? "held while the question is asked" : "held before Backup");
        HeldElsewhere other;
        QStringList shown;
        const QMetaObject::Connection told =
            QObject::connect(bar, &QStatusBar::messageChanged, [&](const QString& text) {
                shown.append(text);
                if (!text.isEmpty()) other.release();
            });
        const auto untold = qScopeGuard([&] { QObject::disconnect(told); });
        const auto hold = [&] { ASSERT_TRUE(other.hold(path("layout.dbf"), {false, false})); };
        if (!whileAsked) hold();
        MessageScript script;
        answerDialogs(path("bk"), {}, [&] {
            if (whileAsked) hold();
        });
        EXPECT_TRUE(shell_->SAVEDATAFILES());
        EXPECT_EQ(shown, QStringList({"The layouts table is in use at another workstation: Backup "
                                      "waits up to five seconds for it to be closed there.",
                                      ""}));
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Backup is complete");
    }
    EXPECT_EQ(qf::test::readAll(path("bk/layout.dbf")), qf::test::readAll(path("layout.dbf")));
}

// Copies keep the time of the file copied, so the same backup restored again
// at once finds no newer file to warn about.
TEST_F(Maintenance, RestoredFilesKeepTheBackupsTimes) {
    const QString backup = backupTo("bk");
    const QDateTime then = QDateTime::currentDateTime().addDays(-2).addSecs(-7);
    backdate(backup, then);
    for (const bool warned : {true, false}) {
        SCOPED_TRACE(warned);
        MessageScript script;
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_TRUE(shell_->GETDATAFILES());
        EXPECT_EQ(newer.asked, warned ? 1 : 0);
        for (const QString& f : kSet)
            EXPECT_EQ(QFileInfo(path(f)).lastModified().toSecsSinceEpoch(), then.toSecsSinceEpoch())
                << f.toStdString();
    }
}

// A backup onto a disk without room for it says so before it writes a
// file, with the room it needs, and leaves the folder as it was.
TEST_F(Maintenance, BackupOntoAFullDiskSaysSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a small disk";
    for (int n = 0; n < 60; ++n) addPrayer(QString("Verse %1 ").arg(n) + QString(2000, 'x'), false);
    const QString small = path("small");
    QDir().mkpath(small);
    const ChildRun run = runChild("backup", QDir::cleanPath(path("")), small + "/", 0, 0,
                                  small + "\t" + QString::number(64 * 1024));
    if (run.noDisk) GTEST_SKIP() << "no disk could be mounted here";
    EXPECT_FALSE(run.done);
    ASSERT_EQ(run.messages.size(), 1);
    const QString text = run.messages[0];
    // Refused before a file is written, saying how much room it needs.
    EXPECT_TRUE(text.startsWith("WARNING!!!: Backup FAILED! There is no room in " + small +
                                "/ for the new backup: it needs "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(" free.\nMake room on the disk that holds " + small +
                              ", then run Backup again.\nThe files in " + small +
                              "/ were left as they were."))
        << text.toStdString();
}

// A backup stopped between the two files of a pair (the memo file in place,
// the table file still waiting beside it under the commit marker) is
// finished before it is restored; where it cannot be finished (read-only
// media for an ordinary user) it is refused and nothing is replaced.
TEST_F(Maintenance, RestoreFinishesOrRefusesAnInterruptedBackup) {
    const QString backup = backupTo("bk");
    const QByteArray layout = qf::test::readAll(backup + "layout.dbf");
    // The next backup had put its layout.dbt in place when it stopped.
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    setText("Newer", "OT1", "{\\rtf1 A later design}");
    qf::test::writeAll(backup + ".layout.dbf.new", qf::test::readAll(path("layout.dbf")));
    qf::test::writeAll(backup + "layout.dbt", qf::test::readAll(path("layout.dbt")));
    qf::test::writeAll(backup + ".layout.dbf.replace", "");
    QFile::remove(backup + ".qfbackup");  // as a backup of an earlier release, with no record
    ASSERT_NE(layout, qf::test::readAll(path("layout.dbf")));
    backdate(backup, QDateTime::currentDateTime().addDays(-2));

    const uid_t nobody = 65534;
    if (::geteuid() == 0) {
        giveTo(path(""), nobody);
        ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 0555), 0);
        // The child's start rebuilds its own work index of recent designs.
        const auto withoutWorkIndex = [this] {
            auto files = snapshot(path(""));
            files.remove("last5.ntx");
            return files;
        };
        const auto before = withoutWorkIndex();
        const ChildRun run = runChild("restore", QDir::cleanPath(path("")), backup, 0, nobody);
        EXPECT_FALSE(run.done);
        ASSERT_EQ(run.messages.size(), 1) << run.messages.join('\n').toStdString();
        EXPECT_TRUE(run.messages[0].startsWith(
            "WARNING!!!: Restore FAILED! The backup in " + backup +
            " was interrupted while layout.dbf was being written, and it cannot be completed "
            "there.\n"))
            << run.messages[0].toStdString();
        EXPECT_TRUE(run.messages[0].endsWith("The data files were left as they were."));
        EXPECT_EQ(withoutWorkIndex(), before);
        ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 0755), 0);
        // The rest as this process's user, in its own folder again.
        giveTo(path(""), 0);
    }
    const QByteArray current = qf::test::readAll(path("layout.dbf"));
    MessageScript script;
    ContinueWhenNewer newer;
    answerDialogs(backup);
    EXPECT_TRUE(shell_->GETDATAFILES());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Restore is complete")
        << script.shown()[0].text.toStdString();
    EXPECT_EQ(qf::test::readAll(path("layout.dbf")), current) << "the finished pair, whole";
    EXPECT_TRUE(workLeftovers(backup).isEmpty()) << workLeftovers(backup).join(' ').toStdString();
    qf::data::LAYOUTS layouts;
    ASSERT_TRUE(layouts.status().isEmpty()) << layouts.status().toStdString();
    EXPECT_TRUE(layouts.verify()) << layouts.lastError().toStdString();
}

// A second actor or a second fault meets a Backup or Restore: each leaves the
// old set or the backup's whole, every replaced file in a kept- folder the
// message names, and the message true.
TEST_F(Maintenance, SecondActorsAndSecondFaults) {
    const struct group* daemon = ::getgrnam("daemon");
    const bool root = ::geteuid() == 0 && daemon;
    const QString here = QDir::cleanPath(path("")) + "/";
    // A Backup or Restore of `folder` run with `blocker` standing where a
    // pair's new file must go, and its going back failing with `backFails`
    // (whether it goes by second names of the kept files or by the kept
    // files themselves); the text it shows.
    const auto run = [&](bool backup, const QString& folder, const QString& blocker,
                         bool backFails) {
        if (!blocker.isEmpty()) {
            EXPECT_TRUE(QDir().mkpath(blocker));
        }
        MessageScript script;
        {
            FailingRenames fails([backFails](const QString& from, const QString&) {
                return backFails &&
                       (from.contains("/back/") ||
                        QFileInfo(from).fileName().startsWith(".back-") || from.contains("/kept-"));
            });
            ContinueWhenNewer newer;
            answerDialogs(folder);
            EXPECT_FALSE(backup ? shell_->SAVEDATAFILES() : shell_->GETDATAFILES());
        }
        if (!blocker.isEmpty()) QDir(blocker).removeRecursively();
        return script.shown().isEmpty() ? QString() : script.shown().last().text;
    };
    const auto laterWork = [&](const QString& name) {
        saveDesign("FO01", name, "20260301", "10:00:00");
        setText(name, "OT1", "{\\rtf1 " + name + "}");
        addPrayer(name, false);
    };
    const auto setBytes = [](const QString& folder) {
        QMap<QString, QByteArray> bytes;
        for (const QString& f : kSet) bytes[f] = qf::test::readAll(folder + f);
        return bytes;
    };
    const auto startMessage = [&] {
        MessageScript startup;
        startup.answer(MessageAnswer::No);
        makeShell();
        return startup.shown().isEmpty() ? QString() : startup.shown()[0].text;
    };
    // The folder `folder` and all in it the group daemon's, which its
    // members may read and write.
    const auto toTheGroup = [&](const QString& folder) {
        const QString f = QDir::cleanPath(folder);
        ASSERT_EQ(QProcess::execute("chgrp", {"-R", QString::number(daemon->gr_gid), f}), 0);
        ASSERT_EQ(QProcess::execute("chmod", {"-R", "g+rw", f}), 0);
    };
    const auto restoreCompletes = [&](const QString& folder) {
        MessageScript script;
        ContinueWhenNewer newer;
        answerDialogs(folder);
        EXPECT_TRUE(shell_->GETDATAFILES());
        EXPECT_EQ(setBytes(here), setBytes(folder));
        return script.shown().isEmpty() ? QString() : script.shown().last().caption;
    };

    const struct {
        const char* what;
        bool needsRoot;
        std::function<void()> check;
    } cases[] = {
        {"another member's start while a placement is held past a minute, then a failing pair",
         true,
         [&] {
             const QString bk = backupTo("bk1");
             laterWork("Later1");
             const auto before = setBytes(here);
             // The start folder the group's, with its tables and the
             // backup folder in it, which every member may write (any of
             // them could put a table there).
             toTheGroup(here);
             ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0770), 0);
             int otherStart = -1;
             MessageScript script;
             {
                 FailingRenames fails([&](const QString&, const QString& to) {
                     if (!to.endsWith("/.maildata.dbf.new")) return false;
                     for (const QString& s :
                          QDir(here).entryList({".qfstage-*"}, QDir::Dirs | QDir::Hidden)) {
                         const struct timeval aged[2] = {{::time(nullptr) - 120, 0},
                                                         {::time(nullptr) - 120, 0}};
                         ::utimes(QFile::encodeName(here + s).constData(), aged);
                     }
                     // It sees the journal, and that the restore runs.
                     otherStart = qf::test::asOtherMember(daemon->gr_gid, [&] {
                         return unfinishedRestore().text.isEmpty() &&
                                qf::rt::readRecord(here + ".qfrestore").state ==
                                    qf::rt::RecordRead::Whole;
                     });
                     return true;
                 });
                 ContinueWhenNewer newer;
                 answerDialogs(bk);
                 EXPECT_FALSE(shell_->GETDATAFILES());
             }
             EXPECT_EQ(otherStart, 0) << "the other start tells nothing of a running restore";
             ASSERT_EQ(script.shown().size(), 1);
             EXPECT_TRUE(
                 script.shown()[0].text.endsWith("\nThe data files were left as they were."))
                 << script.shown()[0].text.toStdString();
             EXPECT_EQ(setBytes(here), before);
             ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0700), 0);
         }},
        {"a stopped Backup, then a second Backup failing at its first pair", false,
         [&] {
             const QString bk = backupTo("bk2");
             laterWork("Later2");
             EXPECT_TRUE(
                 run(true, bk, bk + ".prayers.dbt.new", true).contains("Now the new backup's"));
             EXPECT_TRUE(run(true, bk, bk + ".formats.dbf.new", false)
                             .endsWith("The files in " + bk + " were left as they were."));
             const auto before = setBytes(here);
             const QString text = run(false, bk, "", false);
             EXPECT_TRUE(text.contains("was stopped before it was complete")) << text.toStdString();
             EXPECT_EQ(setBytes(here), before);
         }},
        {"a Backup that replaced only a file alike in both, then stopped", false,
         [&] {
             const QString bk = backupTo("bk3");
             const auto earlier = setBytes(bk);
             laterWork("Later3");
             EXPECT_TRUE(run(true, bk, bk + ".layout.dbt.new", true)
                             .contains("\nNow the new backup's: formats.dbf.\n"));
             EXPECT_EQ(restoreCompletes(bk), "Restore is complete");
             EXPECT_EQ(setBytes(here), earlier);
         }},
        {"a record written under umask 077, and another member's Backup into that folder", true,
         [&] {
             const QString bk = path("bk4") + "/";
             ASSERT_TRUE(QDir().mkpath(bk));
             ASSERT_EQ(::chown(QFile::encodeName(bk).constData(), 0, daemon->gr_gid), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(bk).constData(), 02770), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0755), 0);
             for (const QString& f : kSet)
                 ASSERT_EQ(::chmod(QFile::encodeName(here + f).constData(), 0664), 0);
             const mode_t mask = ::umask(077);
             backupTo("bk4");
             ::umask(mask);
             // The group's to write, and read by who reads the copies it
             // tells of.
             struct stat st {
             }, copy{};
             ASSERT_EQ(::stat(QFile::encodeName(bk + ".qfbackup").constData(), &st), 0);
             ASSERT_EQ(::stat(QFile::encodeName(bk + "layout.dbf").constData(), &copy), 0);
             EXPECT_EQ(st.st_mode & 07777, copy.st_mode & 07777);
             EXPECT_EQ(st.st_mode & 0660, 0660u);
             EXPECT_EQ(st.st_gid, daemon->gr_gid);
             laterWork("Later4");
             EXPECT_EQ(qf::test::asOtherMember(
                           daemon->gr_gid,
                           [bk] {
                               return BackupRecord::read(qf::rt::openFolder(bk)).state ==
                                          BackupRecord::Whole &&
                                      backUpSet(bk).done;
                           }),
                       0);
             EXPECT_EQ(restoreCompletes(bk), "Restore is complete");
             ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0700), 0);
         }},
        {"a disk without hard links that has no room left once the pairs go in", false,
         [&] {
             const QString bk = backupTo("bk5");
             laterWork("Later5");
             const auto before = setBytes(here);
             rlimit old{};
             ::getrlimit(RLIMIT_FSIZE, &old);
             QString text;
             {
                 NoHardLinks noLinks;
                 MessageScript script;
                 // From the third pair on, no file can grow: going back
                 // must need no room.
                 FailingRenames full([&](const QString&, const QString& to) {
                     if (to.endsWith("/.prayers.dbf.new")) {
                         const rlimit none{1, old.rlim_max};
                         ::setrlimit(RLIMIT_FSIZE, &none);
                         return true;
                     }
                     return false;
                 });
                 ContinueWhenNewer newer;
                 answerDialogs(bk);
                 EXPECT_FALSE(shell_->GETDATAFILES());
                 for (const auto& m : script.shown())
                     if (m.text.contains("restore could not be completed")) text = m.text;
             }
             ::setrlimit(RLIMIT_FSIZE, &old);
             // No second name of a kept file can be made: the kept files
             // themselves go back, which needs no room, and every table is
             // as it was.
             EXPECT_TRUE(text.endsWith("\nThe data files were left as they were."))
                 << text.toStdString();
             EXPECT_EQ(setBytes(here), before);
             EXPECT_TRUE(QDir(here).entryList({"kept-*"}, QDir::Dirs).isEmpty());
             EXPECT_EQ(restoreCompletes(bk), "Restore is complete");
         }},
        {"a stale lock file that another member cannot open", true,
         [&] {
             const QString bk = backupTo("bk8");
             // The group's backup folder, holding the group's copies.
             toTheGroup(bk);
             ASSERT_EQ(::chmod(QFile::encodeName(bk).constData(), 0770), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0755), 0);
             const QString lock = bk + ".qfbackup.lock";
             qf::test::writeAll(lock, "");
             ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0600), 0);
             const QString told = "cannot be told: the lock file " + lock +
                                  " cannot be opened by this user. When none runs on any "
                                  "workstation, that file may be removed.";
             EXPECT_EQ(qf::test::asOtherMember(daemon->gr_gid,
                                               [&] {
                                                   const SetReport b = backUpSet(bk);
                                                   const SetReport r =
                                                       restoreAndTell(bk, [] { return true; });
                                                   return !b.done && b.text.contains(told) &&
                                                          !r.done && r.text.contains(told);
                                               }),
                       0);
             ASSERT_EQ(::chmod(QFile::encodeName(here).constData(), 0700), 0);
             QFile::remove(lock);
         }},
        {"two stopped Backups into one folder", false,
         [&] {
             const QString bk = backupTo("bk9");
             laterWork("Later9a");
             EXPECT_TRUE(
                 run(true, bk, bk + ".prayers.dbt.new", true).contains("Now the new backup's"));
             laterWork("Later9b");
             EXPECT_TRUE(
                 run(true, bk, bk + ".prayers.dbt.new", true).contains("Now the new backup's"));
             const QStringList kept = QDir(bk).entryList({"kept-*"}, QDir::Dirs);
             ASSERT_EQ(kept.size(), 2);
             const QString text = run(false, bk, "", false);
             for (const QString& k : kept)
                 EXPECT_TRUE(text.contains(bk + k + "/")) << text.toStdString();
         }},
        {"a pack after a failed restore, before the next start", false,
         [&] {
             const QString bk = backupTo("bk6");
             laterWork("Later6");
             EXPECT_TRUE(run(false, bk, here + ".maildata.dbf.new", true)
                             .contains("Now the backup's: formats.dbf, layout.dbf, layout.dbt, "
                                       "prayers.dbf, prayers.dbt.\n"));
             addPrayer("Gone", true);
             {
                 qf::rt::Table prayers;
                 ASSERT_TRUE(prayers.open(path("prayers.dbf"), {false, false}));
                 ASSERT_TRUE(prayers.pack()) << prayers.lastError().toStdString();
             }
             // The open of the pack put the clerk's prayers back first.
             EXPECT_EQ(startMessage(), "Restore from " + bk +
                                           " did not finish; your tables are as they were before "
                                           "it. Run Restore again to restore them.");
             {
                 qf::rt::Table prayers;
                 ASSERT_TRUE(prayers.open(path("prayers.dbf"), {true, true}));
                 EXPECT_TRUE(prayers.locate([](qf::rt::Table& r) {
                     return r.fieldGet("PRNAME").toString().trimmed() == "Later6";
                 }));
             }
             EXPECT_EQ(restoreCompletes(bk), "Restore is complete");
         }},
        {"no links, no room for second names, and the kept files' moves failing as pairs go back",
         false,
         [&] {
             const QString bk = backupTo("bk10");
             laterWork("Later10");
             const auto before = setBytes(here);
             ASSERT_TRUE(QDir().mkpath(here + ".prayers.dbt.new"));
             QString text;
             {
                 NoHardLinks noLinks;
                 NoRoomToGoBack noRoom;
                 FailingRenames fails([](const QString& from, const QString& to) {
                     return (from.contains("/kept-") && from.endsWith("/layout.dbf")) ||
                            (to.contains("/kept-") && to.endsWith("/layout.dbt"));
                 });
                 MessageScript script;
                 ContinueWhenNewer newer;
                 answerDialogs(bk);
                 EXPECT_FALSE(shell_->GETDATAFILES());
                 if (!script.shown().isEmpty()) text = script.shown().last().text;
             }
             QDir(here + ".prayers.dbt.new").removeRecursively();
             // The stock formats went back by their kept file itself; the
             // layouts, whose kept files could not move, stay replaced, told
             // so, their old files kept.
             EXPECT_TRUE(text.contains("\nNow the backup's: layout.dbf, layout.dbt.\n"))
                 << text.toStdString();
             EXPECT_EQ(qf::test::readAll(here + "formats.dbf"), before["formats.dbf"]);
             const QString kept = folderAfter(text, "The files they replaced are kept in ");
             ASSERT_FALSE(kept.isEmpty()) << text.toStdString();
             startMessage();
             for (const auto& p : kPairs) {
                 qf::rt::Table t;
                 EXPECT_TRUE(t.open(here + p.first, {true, true})) << t.lastError().toStdString();
             }
             // Put back as they were by the start.
             for (const char* f : {"layout.dbf", "layout.dbt"})
                 EXPECT_EQ(qf::test::readAll(here + f), before[f]) << f;
             EXPECT_EQ(restoreCompletes(bk), "Restore is complete");
         }},
        {"old files a stopped return left under their work names", false,
         [&] {
             const QString bk = backupTo("bk11");
             laterWork("Later11");
             const auto before = setBytes(here);
             QString text;
             {
                 NoHardLinks noLinks;
                 NoRoomToGoBack noRoom;
                 text = run(false, bk, here + ".prayers.dbt.new", true);
             }
             const QString kept = folderAfter(text, "The files they replaced are kept in ");
             ASSERT_FALSE(kept.isEmpty()) << text.toStdString();
             // As a return that moved the kept files themselves left them when stopped.
             for (const char* f : {"layout.dbt", "layout.dbf"})
                 ASSERT_TRUE(QFile::rename(kept + f, here + "." + f + ".new"));
             // The start gives them back to the kept folder and puts every pair back.
             EXPECT_EQ(startMessage(), "Restore from " + bk +
                                           " did not finish; your tables are as they were before "
                                           "it. Run Restore again to restore them.");
             for (const char* f : {"layout.dbf", "layout.dbt"}) {
                 EXPECT_EQ(qf::test::readAll(here + f), before[f]) << f;
                 EXPECT_FALSE(QFileInfo::exists(here + "." + f + ".new")) << f;
             }
             EXPECT_EQ(restoreCompletes(bk), "Restore is complete");
         }},
        {"a second restore while a failed one cannot be put back", false,
         [&] {
             const QString bk = backupTo("bk7");
             laterWork("Later7");
             const auto before = setBytes(here);
             const QString first = run(false, bk, here + ".prayers.dbt.new", true);
             const QString kept1 = folderAfter(first, "The files they replaced are kept in ");
             ASSERT_FALSE(kept1.isEmpty()) << first.toStdString();
             // Refused while the first cannot be put back, before it asks
             // anything; nothing is replaced.
             const auto mixed = setBytes(here);
             QString second;
             {
                 FailingRenames fails([](const QString& from, const QString&) {
                     return from.contains("/back/") ||
                            QFileInfo(from).fileName().startsWith(".back-");
                 });
                 MessageScript refused;
                 EXPECT_FALSE(shell_->GETDATAFILES());
                 ASSERT_EQ(refused.shown().size(), 1);
                 second = refused.shown()[0].text;
             }
             EXPECT_TRUE(second.startsWith("A restore from " + bk + " into " + here +
                                           " stopped part way, and its tables cannot be "
                                           "put back as they were before it; no table of " +
                                           here + " is opened until they are:\n"))
                 << second.toStdString();
             EXPECT_EQ(setBytes(here), mixed);
             EXPECT_EQ(startMessage(), "Restore from " + bk +
                                           " did not finish; your tables are as they were before "
                                           "it. Run Restore again to restore them.");
             EXPECT_EQ(setBytes(here), before);
             // Restore from a kept- folder says how its tables are taken back.
             ASSERT_TRUE(QDir().mkpath(kept1));
             const QString fromKept = run(false, kept1, "", false);
             EXPECT_TRUE(
                 fromKept.contains("\nA kept- folder holds only the files a restore or "
                                   "backup replaced."))
                 << fromKept.toStdString();
             EXPECT_EQ(restoreCompletes(bk), "Restore is complete");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            std::cout << "[  SKIPPED ] " << c.what << ": acting as another member needs root\n";
            continue;
        }
        c.check();
        if (HasFatalFailure()) return;
    }
    if (!root) GTEST_SKIP() << "acting as another member of a group needs root and group daemon";
}

namespace {

// While it lives, journal writes that `full` answers true for fail as on a full disk.
class FullDiskForRecords {
public:
    explicit FullDiskForRecords(std::function<bool(const QString&)> full) {
        qf::rt::setRecordWriteFault(std::move(full));
    }
    ~FullDiskForRecords() { qf::rt::setRecordWriteFault({}); }
    FullDiskForRecords(const FullDiskForRecords&) = delete;
    FullDiskForRecords& operator=(const FullDiskForRecords&) = delete;
};

}  // namespace

// A second run meets a Backup or Restore at one of its named steps (made
// deterministic by a hook there), or a journal cannot be written: no table
// is lost or mixed, no journal is removed or overwritten by another run, and
// what the next start tells is what is in place.
TEST_F(Maintenance, SecondRunsAtEachStep) {
    const QString here = QDir::cleanPath(path("")) + "/";
    const auto setBytes = [](const QString& folder) {
        QMap<QString, QByteArray> bytes;
        for (const QString& f : kSet) bytes[f] = qf::test::readAll(folder + f);
        return bytes;
    };
    const auto laterWork = [&](const QString& name) {
        saveDesign("FO01", name, "20260301", "10:00:00");
        setText(name, "OT1", "{\\rtf1 " + name + "}");
        addPrayer(name, false);
        qf::rt::Table formats;
        ASSERT_TRUE(formats.open(path("formats.dbf"), {}));
        ASSERT_TRUE(formats.append());
        ASSERT_TRUE(formats.commit());
    };
    const auto yes = [] { return true; };
    // A failing restore from `bk`: the third pair cannot go in, and with
    // `backFails` the going back of formats.dbf fails too.
    const auto failingRestore = [&](const QString& bk, bool backFails) {
        QDir().mkpath(here + ".prayers.dbt.new");
        FailingRenames fails([backFails](const QString& from, const QString&) {
            return backFails &&
                   (from.contains("/back/formats.dbf") || from.endsWith("/.back-formats.dbf"));
        });
        const SetReport report = restoreAndTell(bk, yes);
        QDir(here + ".prayers.dbt.new").removeRecursively();
        return report;
    };
    const auto startText = [&] {
        MessageScript startup;
        startup.answer(MessageAnswer::No);
        makeShell();
        return startup.shown().isEmpty() ? QString() : startup.shown()[0].text;
    };
    // A copy of the set as it is now, in the folder `name`.
    const auto copySet = [&](const QString& name) {
        const QString folder = path(name) + "/";
        QDir().mkpath(folder);
        for (const QString& f : kSet) qf::test::writeAll(folder + f, qf::test::readAll(here + f));
        return folder;
    };
    // A start puts every table back as it was (in `before`) and tells so,
    // once.
    const auto toldTruly = [&](const QString& told, const QString& bk, const QString& before) {
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(here, p), pairBytes(before, p)) << p.first;
        if (!told.isEmpty()) {
            EXPECT_EQ(told, "Restore from " + bk +
                                " did not finish; your tables are as they were before it. Run "
                                "Restore again to restore them.");
        }
    };

    const struct {
        const char* what;
        std::function<void()> check;
    } cases[] = {
        {"a Restore started while a Backup copies the set",
         [&] {
             const QString other = backupTo("bk1a");
             laterWork("Later1");
             const auto before = setBytes(here);
             QDir().mkpath(path("bk1"));
             SetReport second;
             bool met = false;
             SetReport report;
             {
                 StepHook hook([&](const QString& step, const QString& table) {
                     if (met || step != "backup copied" || !table.endsWith("formats.dbf")) return;
                     met = true;
                     second = restoreAndTell(other, yes);
                 });
                 report = backUpSet(path("bk1") + "/");
             }
             ASSERT_TRUE(met);
             EXPECT_FALSE(second.done);
             EXPECT_TRUE(second.text.contains("is in use")) << second.text.toStdString();
             EXPECT_TRUE(report.done) << report.text.toStdString();
             EXPECT_EQ(setBytes(path("bk1") + "/"), before) << "the backup is of one date";
             EXPECT_EQ(setBytes(here), before);
         }},
        {"a Backup into the folder a Restore copies from",
         [&] {
             const QString bk = backupTo("bk2");
             const auto backedUp = setBytes(bk);
             laterWork("Later2");
             SetReport second;
             SetReport report;
             {
                 StepHook hook([&](const QString& step, const QString& table) {
                     if (step != "restore copied" || !table.endsWith("formats.dbf")) return;
                     second = backUpSet(bk);
                 });
                 report = restoreAndTell(bk, yes);
             }
             EXPECT_FALSE(second.done);
             EXPECT_EQ(second.text.toStdString(),
                       ("Backup FAILED! Another Backup into " + bk +
                        ", or a Restore from it, is running. Try again when it has finished.")
                           .toStdString());
             EXPECT_TRUE(report.done) << report.text.toStdString();
             EXPECT_EQ(setBytes(here), backedUp);
             EXPECT_EQ(setBytes(bk), backedUp);
         }},
        {"a second Restore between the first's last pair and its journal's removal",
         [&] {
             const QString bk = backupTo("bk3");
             const auto backedUp = setBytes(bk);
             laterWork("Later3");
             const QString other = backupTo("bk3b");
             SetReport second;
             SetReport report;
             {
                 StepHook hook([&](const QString& step, const QString&) {
                     if (step == "restore placed") second = restoreAndTell(other, yes);
                 });
                 report = restoreAndTell(bk, yes);
             }
             EXPECT_FALSE(second.done);
             EXPECT_TRUE(second.text.contains("is in use")) << second.text.toStdString();
             EXPECT_TRUE(report.done) << report.text.toStdString();
             EXPECT_EQ(setBytes(here), backedUp);
             EXPECT_FALSE(QFileInfo::exists(here + ".qfrestore"));
             EXPECT_EQ(startText(), QString());
         }},
        {"a start that meets a dead journal while a newer Restore would write one",
         [&] {
             const QString bkA = backupTo("bk4a");
             laterWork("Later4");
             const QString bkB = backupTo("bk4b");
             laterWork("Later4b");
             const QString before = copySet("before4");
             ASSERT_FALSE(failingRestore(bkA, true).done);
             const auto afterA = setBytes(here);
             SetReport newer;
             QString told;
             {
                 StepHook hook([&](const QString& step, const QString&) {
                     if (step == "start read journal") newer = failingRestore(bkB, true);
                 });
                 told = startText();
             }
             EXPECT_FALSE(newer.done);
             EXPECT_TRUE(newer.text.contains("Another Restore into " + here + " is running"))
                 << newer.text.toStdString();
             // The start put the folder right; the newer Restore changed nothing.
             EXPECT_NE(setBytes(here), afterA);
             EXPECT_FALSE(told.isEmpty());
             toldTruly(told, bkA, before);
             toldTruly(startText(), bkA, before);
         }},
        {"a start while a failing Restore makes its journal final",
         [&] {
             const QString bk = backupTo("bk5");
             laterWork("Later5");
             const QString before = copySet("before5");
             UnfinishedRestore meanwhile{QStringLiteral("not run"), false, {}};
             {
                 StepHook hook([&](const QString& step, const QString&) {
                     if (step == "restore placed") meanwhile = unfinishedRestore();
                 });
                 ASSERT_FALSE(failingRestore(bk, true).done);
             }
             EXPECT_EQ(meanwhile.text, QString()) << "a running restore's journal is its own";
             const QString told = startText();
             EXPECT_FALSE(told.isEmpty());
             toldTruly(told, bk, before);
         }},
        {"a Backup into a folder without a record, its lock file taken from under the Restore "
         "that reads it",
         [&] {
             const QString bk = backupTo("bk7");
             QFile::remove(bk + ".qfbackup");
             laterWork("Later7");
             const auto before = setBytes(here);
             SetReport second;
             SetReport report;
             {
                 StepHook hook([&](const QString& step, const QString& table) {
                     if (step != "restore copied" || !table.endsWith("formats.dbf")) return;
                     // As one who tested it stale in the moment before the
                     // Restore locked it removes it, then takes a new one.
                     QFile::remove(bk + ".qfbackup.lock");
                     second = backUpSet(bk);
                 });
                 report = restoreAndTell(bk, yes);
             }
             EXPECT_TRUE(second.done) << second.text.toStdString();
             EXPECT_FALSE(report.done);
             EXPECT_TRUE(report.text.startsWith("Restore FAILED! Files of the backup in " + bk +
                                                " changed while they were being read, so they "
                                                "may be of two backups.\nChanged: "))
                 << report.text.toStdString();
             EXPECT_TRUE(report.text.endsWith("\nThe data files were left as they were."))
                 << report.text.toStdString();
             EXPECT_EQ(setBytes(here), before);
         }},
        {"a Backup of an earlier release into a folder without a record where no lock can be made",
         [&] {
             const QString bk = backupTo("bk8");
             QFile::remove(bk + ".qfbackup");
             ASSERT_TRUE(QDir().mkpath(bk + ".qfbackup.lock"));
             laterWork("Later8");
             const auto before = setBytes(here);
             SetReport report;
             {
                 StepHook hook([&](const QString& step, const QString& table) {
                     if (step != "restore copied" || !table.endsWith("formats.dbf")) return;
                     for (const QString& f : kSet)
                         qf::test::writeAll(bk + f, qf::test::readAll(here + f));
                 });
                 report = restoreAndTell(bk, yes);
             }
             EXPECT_FALSE(report.done);
             EXPECT_TRUE(report.text.contains(" changed while they were being read"))
                 << report.text.toStdString();
             EXPECT_EQ(setBytes(here), before);
             QDir(bk + ".qfbackup.lock").removeRecursively();
         }},
        {"a Restore refused for room after a failed one was put right",
         [&] {
             const QString bk = backupTo("bk9");
             laterWork("Later9");
             const QString before = copySet("before9");
             ASSERT_FALSE(failingRestore(bk, true).done);
             // Put right and told by a start, which keeps the journal.
             const QString toldFirst = startText();
             toldTruly(toldFirst, bk, before);
             const QByteArray journal = qf::test::readAll(here + ".qfrestore");
             ASSERT_FALSE(journal.isEmpty());
             // Room runs out once the backup is staged, before the journal
             // is written: it can be neither written nor put back.
             rlimit was{};
             ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
             int staged = 0;
             SetReport report;
             {
                 StepHook hook([&](const QString& step, const QString&) {
                     if (step != "restore copied" || ++staged < int(std::size(kPairs))) return;
                     const rlimit limited{64, was.rlim_max};
                     ::setrlimit(RLIMIT_FSIZE, &limited);
                 });
                 report = restoreSet(bk, yes);
             }
             ::setrlimit(RLIMIT_FSIZE, &was);
             EXPECT_FALSE(report.done);
             EXPECT_TRUE(report.text.contains("Cannot write " + here + ".qfrestore"))
                 << report.text.toStdString();
             EXPECT_EQ(qf::test::readAll(here + ".qfrestore"), journal);
             // The journal still says it was told here: the next start asks nothing.
             EXPECT_EQ(startText(), QString());
             toldTruly(QString(), bk, before);
         }},
        {"a second failed restore after the first was told",
         [&] {
             const QString bkA = backupTo("bk6a");
             laterWork("Later6");
             const QString bkB = backupTo("bk6b");
             laterWork("Later6b");
             const QString before = copySet("before6");
             ASSERT_FALSE(failingRestore(bkA, true).done);
             const UnfinishedRestore shown = unfinishedRestore();
             EXPECT_FALSE(shown.lasting);
             toldTruly(shown.text, bkA, before);
             ASSERT_FALSE(failingRestore(bkB, true).done);
             const QString told = startText();
             EXPECT_FALSE(told.isEmpty());
             toldTruly(told, bkB, before);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qf::rt::setStartFolder(here));
        c.check();
        if (HasFatalFailure()) return;
        // Each case ends with the set whole and nothing left to tell.
        for (const QString& f : QDir(here).entryList({"kept-*"}, QDir::Dirs))
            QDir(here + f).removeRecursively();
        QFile::remove(here + ".qfrestore");
    }
}

// The disk is full from the k-th journal write of a Restore on, for each k,
// while its third pair cannot go in and the going back of formats.dbf fails:
// the failed run puts every table back from its kept files, whatever the
// journal last said, a first write that fails is told as a full disk with
// its remedy, and a journal left behind is told by the next start as a
// restore that did not finish.
TEST_F(Maintenance, RestoreWithAJournalThatCannotBeWritten) {
    const QString here = QDir::cleanPath(path("")) + "/";
    const QString bk = backupTo("bk");
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    addPrayer("Later", false);
    {
        qf::rt::Table formats;
        ASSERT_TRUE(formats.open(path("formats.dbf"), {}));
        ASSERT_TRUE(formats.append());
        ASSERT_TRUE(formats.commit());
    }
    const QString old = path("old") + "/";
    QDir().mkpath(old);
    for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(path(f), old + f));
    int writes = 0;
    const auto restore = [&](int fullFrom) {
        for (const QString& f : kSet) qf::test::writeAll(here + f, qf::test::readAll(old + f));
        QDir().mkpath(here + ".prayers.dbt.new");
        writes = 0;
        FullDiskForRecords full([&](const QString& record) {
            return record.endsWith("/.qfrestore") && ++writes >= fullFrom && fullFrom > 0;
        });
        FailingRenames fails(
            [](const QString& from, const QString&) { return from.contains("/back/formats.dbf"); });
        const SetReport report = restoreAndTell(bk, [] { return true; });
        QDir(here + ".prayers.dbt.new").removeRecursively();
        return report;
    };
    ASSERT_FALSE(restore(0).done);
    const int all = writes;
    ASSERT_GT(all, 4);
    for (int k = 1; k <= all; ++k) {
        SCOPED_TRACE(k);
        const SetReport report = restore(k);
        EXPECT_FALSE(report.done);
        if (k == 1) {
            EXPECT_TRUE(report.text.contains(
                "Cannot write " + here +
                ".qfrestore: the disk is full (No space left on device).\nMake room on the disk "
                "that holds " +
                QDir::cleanPath(here) +
                ", then run Restore again.\nThe data files were left as they were."))
                << report.text.toStdString();
        }
        // formats.dbf not put back is told by its table, not by the work
        // files it was to come back through.
        EXPECT_FALSE(report.text.contains(".qfstage-") || report.text.contains(".new") ||
                     report.text.contains("/back/"))
            << report.text.toStdString();
        MessageScript startup;
        startup.answer(MessageAnswer::No);
        makeShell();
        const QString told = startup.shown().isEmpty() ? QString() : startup.shown()[0].text;
        // Put back as they were by the failed run, whichever write failed
        // first; where the journal is left, it is told once as such.
        if (!told.isEmpty()) {
            EXPECT_EQ(told, "Restore from " + bk +
                                " did not finish; your tables are as they were before it. Run "
                                "Restore again to restore them.");
        }
        for (const auto& p : kPairs) EXPECT_EQ(pairBytes(here, p), pairBytes(old, p)) << p.first;
        for (const QString& f : QDir(here).entryList({"kept-*"}, QDir::Dirs))
            QDir(here + f).removeRecursively();
        QFile::remove(here + ".qfrestore");
    }
}

// A Backup begins right after a Restore read the record of the folder (or
// found none), and stops between its pairs, as a slow rename on a network
// folder leaves it: its begun record, its first pairs new, the earlier ones
// kept. However the Restore reads the folder (its lock held, no record, no
// lock file it can make, its lock file removed under it), it refuses the
// folder and replaces nothing.
TEST_F(Maintenance, BackupBegunWhileARestoreReadsTheFolderIsRefused) {
    const QString here = QDir::cleanPath(path("")) + "/";
    const struct {
        const char* what;
        bool record;
        bool noLockFile;
        bool lockRemoved;
    } cases[] = {
        {"a whole record, the lock held", true, false, false},
        {"no record, the lock held", false, false, false},
        {"no record, no lock file can be made", false, true, false},
        {"no record, the lock file removed under the Restore", false, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bk = backupTo(QString("bk%1").arg(++n));
        if (!c.record) QFile::remove(bk + ".qfbackup");
        if (c.noLockFile) {
            ASSERT_TRUE(QDir().mkpath(bk + ".qfbackup.lock"));
        }
        saveDesign("FO01", QString("Later %1").arg(n), "20260301", "10:00:00");
        addPrayer(QString("Later %1").arg(n), false);
        const auto before = snapshot(here);
        bool met = false;
        SetReport report;
        {
            StepHook hook([&](const QString& step, const QString&) {
                if (met || step != "restore read record") return;
                met = true;
                if (c.lockRemoved) QFile::remove(bk + ".qfbackup.lock");
                QString why;
                const Hashes whole = hashesIn(qf::rt::openFolder(bk), &why);
                const Hashes files = hashesIn(qf::rt::openFolder(here), &why);
                const QString kept = "kept-20260301-101500";
                ASSERT_TRUE(recordBegun(qf::rt::openFolder(bk), whole, files, kept, {}, &why))
                    << why.toStdString();
                QDir().mkpath(bk + kept);
                for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt"}) {
                    ASSERT_TRUE(QFile::rename(bk + f, bk + kept + "/" + f));
                    ASSERT_TRUE(QFile::copy(here + f, bk + f));
                }
            });
            report = restoreAndTell(bk, [] { return true; });
        }
        ASSERT_TRUE(met);
        EXPECT_FALSE(report.done);
        EXPECT_TRUE(report.text.startsWith("Restore FAILED! Files of the backup in " + bk +
                                           " changed while they were being read"))
            << report.text.toStdString();
        EXPECT_TRUE(report.text.endsWith("\nThe data files were left as they were."))
            << report.text.toStdString();
        EXPECT_EQ(snapshot(here), before);
        if (c.noLockFile) QDir(bk + ".qfbackup.lock").removeRecursively();
    }
}

// The record of a backup folder that holds files of two backups, damaged in
// each way a disk, a person or another program damages it: Restore refuses
// the folder every time and replaces nothing.
TEST_F(Maintenance, DamagedRecordOfAMixedBackupIsRefused) {
    const QString backup = backupTo("bk");
    saveDesign("FO01", "Newer", "20260301", "10:00:00");
    addPrayer("Later", false);
    ASSERT_TRUE(QDir().mkpath(backup + ".prayers.dbt.new"));
    {
        MessageScript script;
        FailingRenames fails(
            [](const QString& from, const QString&) { return from.contains("/back/"); });
        answerDialogs(backup);
        EXPECT_FALSE(shell_->SAVEDATAFILES());
    }
    QDir(backup + ".prayers.dbt.new").removeRecursively();
    const QString record = backup + ".qfbackup";
    const QByteArray written = qf::test::readAll(record);
    ASSERT_FALSE(written.isEmpty());
    // A folder outside the backup folder, with a copy of the tables, that
    // a kept folder's name may lead to.
    const QString outside = path("elsewhere") + "/";
    ASSERT_TRUE(QDir().mkpath(outside));
    for (const QString& f : kSet) ASSERT_TRUE(QFile::copy(path(f), outside + f));
    const auto outsideBefore = snapshot(outside);
    const QString link = backup + "kept-link";
    // The record as written, but for `key`, which names `value`.
    const auto naming = [&](const char* key, const QJsonValue& value) {
        return [&, key, value] {
            qf::test::writeAll(record, written);
            const qf::rt::RecordRead read = qf::rt::readRecord(record);
            ASSERT_EQ(read.state, qf::rt::RecordRead::Whole);
            QJsonObject o = QJsonDocument::fromJson(read.body).object();
            o[key] = value;
            ASSERT_TRUE(qf::rt::writeRecord(record, QJsonDocument(o).toJson()));
            QFile::remove(link);
            ASSERT_TRUE(QFile::link(outside, link));
        };
    };
    const QString linkText = "as a kept- folder of " + backup +
                             ", which it is not: it is a link to " + outside +
                             ", which is a folder";
    const struct {
        const char* damage;
        std::function<void()> apply;
        QString names = {};  // why the record is damaged, where it names what it may not
    } cases[] = {
        {"cut", [&] { qf::test::writeAll(record, written.left(written.size() / 2)); }},
        {"a byte flipped",
         [&] {
             QByteArray flipped = written;
             flipped[flipped.size() - 3] = char(flipped[flipped.size() - 3] ^ 0x20);
             qf::test::writeAll(record, flipped);
         }},
        {"cut to nothing", [&] { qf::test::writeAll(record, ""); }},
        {"a folder",
         [&] {
             QFile::remove(record);
             ASSERT_TRUE(QDir().mkpath(record));
         }},
        {"another program's", [&] { qf::test::writeAll(record, "[Backup]\nFiles=6\n"); }},
        {"gone", [&] { QFile::remove(record); }},
        {"a kept folder outside", naming("kept", "../elsewhere"),
         record + " names \"../elsewhere\", which is not a file of " + backup +
             " nor of its kept- and work folders"},
        {"a kept folder that is a link", naming("kept", "kept-link"),
         record + " names \"kept-link\" " + linkText},
        {"an earlier kept folder that is a link", naming("earlierKept", QJsonArray{"kept-link"}),
         record + " names \"kept-link\" " + linkText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        QDir(record).removeRecursively();
        QFile::remove(record);
        c.apply();
        const auto before = snapshot(path(""));
        MessageScript script;
        ContinueWhenNewer newer;
        answerDialogs(backup);
        EXPECT_FALSE(shell_->GETDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        const QString text = script.shown()[0].text;
        EXPECT_TRUE(text.startsWith("Restore FAILED! ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("\nThe data files were left as they were."))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.names + (c.names.isEmpty() ? "" : ".\n")))
            << text.toStdString();
        EXPECT_EQ(snapshot(path("")), before);
        EXPECT_EQ(snapshot(outside), outsideBefore);
    }
    // A Backup into the folder touches nothing such a record names, and says so.
    for (const auto& c : cases) {
        if (c.names.isEmpty()) continue;
        SCOPED_TRACE(c.damage);
        c.apply();
        MessageScript script;
        answerDialogs(backup);
        EXPECT_TRUE(shell_->SAVEDATAFILES());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text.toStdString(),
                  ("Data files have been successfully copied to " + backup +
                   ".\nThe record of the backup that was there could not be read, so nothing it "
                   "names was touched: " +
                   c.names + ".")
                      .toStdString());
        EXPECT_EQ(snapshot(outside), outsideBefore);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

// A file of a whole backup changed after the backup was written is named,
// with the folder, and nothing is replaced.
TEST_F(Maintenance, BackupChangedAfterItWasWrittenIsRefused) {
    const QString backup = backupTo("bk");
    {
        qf::rt::Table addresses;
        ASSERT_TRUE(addresses.open(backup + "maildata.dbf", {}));
        ASSERT_TRUE(addresses.append());
        ASSERT_TRUE(addresses.commit());
    }
    const auto before = snapshot(path(""));
    MessageScript script;
    ContinueWhenNewer newer;
    answerDialogs(backup);
    EXPECT_FALSE(shell_->GETDATAFILES());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text.toStdString(),
              ("Restore FAILED! Files of the backup in " + backup +
               " were changed after it was written, so they may be of two backups.\nChanged: "
               "maildata.dbf.\nThe data files were left as they were.")
                  .toStdString());
    EXPECT_EQ(snapshot(path("")), before);
}
