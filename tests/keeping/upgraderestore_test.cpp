// The release upgrade at a start folder where a restore stopped part way:
// its work folders are left to the restore's put-right, and the shipped
// tables it holds back are told with the refusal and brought in once the
// folder is put right.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <csignal>

#include "data/tables.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "keeping/backupset.h"
#include "keeping/restorejournal.h"
#include "keeping/workfolder.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/fileio.h"
#include "runtime/table/table.h"
#include "runtime/table/tablereplace.h"
#include "shell/datafiles.h"
#include "shell/standardshellwindow.h"
#include "shell/upgradequestion.h"

namespace upgraderestore {

using namespace qf;
using qf::rt::MessageScript;

const char* const kChild = "QF_UPGRADE_RESTORE_CHILD";

// The values of the field `field` of each live record of `table`, trimmed.
QStringList values(const QString& table, const char* field) {
    QStringList out;
    rt::Table t;
    if (!t.open(table, {true, true})) return {t.lastError()};
    for (t.goTop(); !t.eof(); t.skip()) out << t.fieldGet(field).toString().trimmed();
    return out;
}

// While it lives, renames of the layouts' new table fail as on a folder that
// drops out: a stopped restore's put-right cannot end.
class LayoutsRenameFails {
public:
    LayoutsRenameFails() {
        rt::fileio::setRenameFault(
            [](const QString& from, const QString&) { return from.endsWith("/.layout.dbf.new"); });
    }
    ~LayoutsRenameFails() { rt::fileio::setRenameFault({}); }
    LayoutsRenameFails(const LayoutsRenameFails&) = delete;
    LayoutsRenameFails& operator=(const LayoutsRenameFails&) = delete;
};

class UpgradeBesideRestore : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        rt::Table::setDeletedHidden(true);
        start_ = rt::startFolder();
    }
    void TearDown() override {
        rt::tablereplace::setOpenPolicy({});
        rt::setStepHook({});
        StartFolderTest::TearDown();
    }

    void design(const QString& name) {
        rt::Table t;
        ASSERT_TRUE(t.open(path("layout.dbf"), {})) << t.lastError().toStdString();
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("LODE", name));
        ASSERT_TRUE(t.fieldPut("FOID", "PC01"));
        ASSERT_TRUE(t.fieldPut("OT1", "{\\rtf1 " + name + "}"));
        ASSERT_TRUE(t.commit());
    }

    // The clerk's set, backed up into "bk", then a design the backup lacks;
    // a Restore of "bk" killed once the layouts' replace is committed and
    // its table not yet in place, its journal naming its work folder.
    void killedRestore() {
        const auto columns = [](const QList<data::Column>& c) { return data::toStructure(c); };
        test::writeTable(path("layout.dbf"), columns(data::LAYOUTS::columns()),
                         {{{"LODE", "Backed up"}, {"FOID", "PC01"}, {"OT1", "{\\rtf1 old}"}}});
        test::writeTable(path("formats.dbf"), columns(data::FORMATS::columns()),
                         {{{"FOID", "PC01"}, {"FODE", "card"}}});
        test::writeTable(path("prayers.dbf"), columns(data::CPPRAYERS::columns()),
                         {{{"PRNAME", "Psalm 23"}, {"PRTEXT", "{\\rtf1 psalm}"}}});
        test::writeTable(path("maildata.dbf"), columns(data::MAILDATA::columns()),
                         {{{"LASTNAME", "Clerk"}, {"FIRSTNAME", "A"}}});
        backup_ = path("bk") + "/";
        ASSERT_TRUE(QDir().mkpath(backup_));
        ASSERT_TRUE(shell::backUpSet(backup_).done);
        design("Later");
        layouts_ = test::fileBytes(path("layout.dbf")) + test::fileBytes(path("layout.dbt"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChild, start_ + '\t' + backup_);
        env.remove("QF_TABLE_KILL_AT");
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=UpgradeBesideRestoreChild.Restore"});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
        ASSERT_EQ(child.exitCode(), SIGKILL) << child.readAll().toStdString();
        ASSERT_TRUE(QFileInfo::exists(path(".layout.dbf.replace")));
        const shell::NoteRead journal = shell::readRestoreNote(start_);
        ASSERT_EQ(journal.state, rt::RecordRead::Whole);
        ASSERT_EQ(journal.note.stages.size(), 1);
        // A journal names its work folders by their names in its folder.
        stage_ = QDir::cleanPath(start_ + "/" + journal.note.stages.first());
        ASSERT_TRUE(QFileInfo(stage_).isDir());
    }

    // A new release's addresses: the clerk's and one more.
    void shipAddresses() {
        test::writeTable(path("_maildata.dbf"), data::toStructure(data::MAILDATA::columns()),
                         {{{"LASTNAME", "Clerk"}, {"FIRSTNAME", "A"}},
                          {{"LASTNAME", "Shipped"}, {"FIRSTNAME", "B"}}});
    }
    // A new release's layouts: a design the clerk lacks.
    void shipLayouts() {
        test::writeTable(path("_layout.dbf"), data::toStructure(data::LAYOUTS::columns()),
                         {{{"LODE", "Shipped"}, {"FOID", "FO01"}, {"OT1", "{\\rtf1 shipped}"}}});
    }

    // A start of the program; what it told.
    QStringList startProgram() {
        MessageScript script;
        {
            shell::STANDARDSHELLWINDOW shell;
            EXPECT_FALSE(shell.ended());
        }
        settle();
        QStringList told;
        for (const auto& m : script.shown()) told << m.text;
        return told;
    }

    QString start_;
    QString backup_;
    QString stage_;
    QByteArray layouts_;  // the clerk's layouts pair before the restore
};

// The child side: the Restore of the folder `backup` into `start`, killed
// as it renames the layouts' new table into place.
TEST(UpgradeBesideRestoreChild, Restore) {
    const QStringList spec = qEnvironmentVariable(kChild).split('\t');
    if (spec.size() != 2) GTEST_SKIP() << "the child side of UpgradeBesideRestore";
    ASSERT_TRUE(rt::setStartFolder(spec[0]));
    rt::Table::setDeletedHidden(true);
    rt::fileio::setRenameFault([](const QString& from, const QString&) {
        if (from.endsWith("/.layout.dbf.new")) ::kill(::getpid(), SIGKILL);
        return false;
    });
    shell::restoreSet(spec[1], [] { return true; });
    ADD_FAILURE() << "the restore ran to its end";
}

// A start where a killed restore cannot be put right (a rename fails): its
// work folder, which the journal names, is removed by no one but the holder
// of the journal's lock, so that no one takes the restore for a running one;
// the start tells the refusal once, and in the same box that the shipped
// tables wait, with the answer given to the upgrade question. The next
// start, the fault gone, puts the folder right and brings them in, asking
// nothing.
struct Waiting {
    const char* what;
    bool layouts;  // shipped too: the question is asked, answered "Yes"
    const char* told;
};

class UpgradeBesideKilledRestore : public UpgradeBesideRestore,
                                   public ::testing::WithParamInterface<Waiting> {};

TEST_P(UpgradeBesideKilledRestore, ShippedTablesWaitForTheStartThatPutsTheFolderRight) {
    const Waiting& c = GetParam();
    killedRestore();
    if (HasFatalFailure()) return;
    shipAddresses();
    if (c.layouts) shipLayouts();

    QStringList unlocked;  // the journal's work folder removed without its lock
    rt::setStepHook([&](const QString& step, const QString& at) {
        if (step == "work folder removing" && QDir::cleanPath(at) == stage_ &&
            !rt::lockHeld(shell::restoreLockPath(start_)))
            unlocked << at;
    });
    QStringList told;
    {
        LayoutsRenameFails fails;
        if (c.layouts)
            test::onNextModal([](QWidget* question) {
                ASSERT_EQ(question->windowTitle(), "WARNING!!!");
                question->findChild<QPushButton*>("PUSHBUTTON1")->click();
            });
        told = startProgram();
    }
    rt::setStepHook({});
    EXPECT_EQ(unlocked, QStringList());
    ASSERT_EQ(told.size(), 1) << told.join("\n---\n").toStdString();
    EXPECT_TRUE(told[0].startsWith("A restore from " + backup_ + " into " + start_ +
                                   " stopped part way, and its tables cannot be put back"))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("Input/output error")) << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(QString("that puts it right.\n\n") + c.told))
        << told[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("_maildata.dbf")));
    EXPECT_EQ(QFileInfo::exists(path("_layout.dbf")), c.layouts);

    // The fault gone, the next start puts the folder right and then brings
    // the shipped tables in, with the answer given before.
    test::ModalGuard noQuestion;
    told = startProgram();
    EXPECT_EQ(noQuestion.count, 0);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), "Restore from " + backup_ +
                               " did not finish; your tables are as they were before it. Run "
                               "Restore again to restore them.");
    for (const QString& text : told) EXPECT_FALSE(text.contains("were not brought"));
    EXPECT_EQ(QDir(start_).entryList({".qfstage-*", "_*"}, QDir::Dirs | QDir::Files | QDir::Hidden),
              QStringList());
    EXPECT_EQ(values(path("maildata.dbf"), "LASTNAME"), QStringList({"Clerk", "Shipped"}));
    if (c.layouts) {
        EXPECT_EQ(values(path("layout.dbf"), "LODE"),
                  QStringList({"Backed up", "Later", "Shipped"}));
    } else {
        EXPECT_EQ(test::fileBytes(path("layout.dbf")) + test::fileBytes(path("layout.dbt")),
                  layouts_);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, UpgradeBesideKilledRestore,
    ::testing::Values(
        Waiting{"addresses", false,
                "The shipped addresses were not brought into your data files for the same "
                "reason; the first start after the tables are put back brings them in."},
        Waiting{"layouts_answered_yes", true,
                "The shipped layouts and addresses were not brought into your data files for the "
                "same reason; the first start after the tables are put back brings them in. Your "
                "answer \"Yes\" to the upgrade question holds for them then."}),
    [](const ::testing::TestParamInfo<Waiting>& info) { return std::string(info.param.what); });

// The upgrade's pass clears a work folder that a stopped run left, but not
// one a restore's journal names, which is its put-right's, nor any while
// the journal cannot be read, for it may name them.
TEST_F(UpgradeBesideRestore, APassLeavesTheWorkFoldersARestoreJournalMayName) {
    const struct {
        const char* what;
        QByteArray journal;  // empty: none; "named": one naming `names`
        QString names;
        bool stays;
    } cases[] = {
        {"no journal", {}, {}, false},
        {"a journal naming it", "named", ".qfstage-left", true},
        {"a journal naming another", "named", ".qfstage-other", false},
        {"a journal that cannot be read", "QFRECORD 9 0\ncut short", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QFileInfo& fi :
             QDir(start_).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            fi.isDir() ? QDir(fi.filePath()).removeRecursively() : QFile::remove(fi.filePath());
        test::writeTable(path("maildata.dbf"), data::toStructure(data::MAILDATA::columns()),
                         {{{"LASTNAME", "Clerk"}, {"FIRSTNAME", "A"}}});
        shipAddresses();
        ASSERT_TRUE(QDir().mkpath(path(".qfstage-left/back")));
        writeFile(".qfstage-left.run", {});
        if (c.journal == "named") {
            shell::RestoreNote note;
            note.from = path("bk") + "/";
            note.stages = {path(c.names)};
            QString why;
            shell::RestoreJournal journal;
            ASSERT_TRUE(journal.hold(start_, &why)) << why.toStdString();
            journal.note() = note;
            ASSERT_TRUE(journal.record(&why)) << why.toStdString();
        } else if (!c.journal.isEmpty()) {
            writeFile(".qfrestore", c.journal);
        }
        MessageScript script;
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        EXPECT_FALSE(QFileInfo::exists(path("_maildata.dbf")));
        EXPECT_EQ(QFileInfo::exists(path(".qfstage-left")), c.stays);
        EXPECT_EQ(QFileInfo::exists(path(".qfstage-left.run")), c.stays);
    }
}

// Each abandoned work folder is taken once, under its run's lock, whether
// its folder, its lock file or both are left; one in use and one a journal
// names stay, with their lock files.
TEST(WorkFolders, EachAbandonedOneGoesOnceButThoseInUseOrNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/";
    const auto make = [&](const QString& name, bool stage, bool run) {
        if (stage) {
            ASSERT_TRUE(QDir().mkpath(folder + name + "/kept"));
        }
        if (run) {
            QFile f(folder + name + ".run");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    };
    make(".qfstage-both", true, true);
    make(".qfstage-folder", true, false);
    make(".qfstage-lockfile", false, true);
    make(".qfstage-named", true, true);
    make(".qfstage-used", true, false);
    rt::LiveLock used;
    ASSERT_TRUE(used.acquire(folder + ".qfstage-used.run"));
    QStringList removing;
    rt::setStepHook([&](const QString& step, const QString& at) {
        if (step == "work folder removing") removing << QFileInfo(at).fileName();
    });
    const auto noHook = qScopeGuard([] { rt::setStepHook({}); });
    shell::removeAbandonedStages(rt::openFolder(folder), {folder + ".qfstage-named"});
    removing.sort();
    EXPECT_EQ(removing, QStringList({".qfstage-both", ".qfstage-folder", ".qfstage-lockfile"}));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList(
                  {".qfstage-named", ".qfstage-named.run", ".qfstage-used", ".qfstage-used.run"}));
}

}  // namespace upgraderestore
