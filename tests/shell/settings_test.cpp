// The settings table: installed from the shipped template, repaired when it
// lacks fields, loaded into the process-wide values.

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSysInfo>

#include "common/settingsvalues.h"
#include "data/dbfreadtool.h"
#include "data/tableproblem.h"
#include "harness/noroom.h"
#include "harness/othermember.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
#include "shell/datafiles.h"
#include "shell/settingstable.h"

namespace {

using namespace qf;
using qf::rt::FieldDef;
using qf::test::Row;

const QList<FieldDef> kOldStructure = {{"LPMFEDGE", 'L', 1, 0}, {"LRITEDGE", 'L', 1, 0},
                                       {"LPSETSIZ", 'L', 1, 0}, {"CPCSORT1", 'C', 20, 0},
                                       {"CPCLIM1", 'C', 20, 0}, {"CPCLIM2", 'C', 20, 0},
                                       {"CPCLIM3", 'C', 20, 0}};

class Settings : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        // Values no load gives, so every test sees what the load set.
        GNETPATH = "stale";
        GLPMFEDGE = GLRITEDGE = GLPSETSIZ = GLYPMODE2 = true;
        GCPCSORT1 = GCPCLIM1 = GCPCLIM2 = GCPCLIM3 = "stale";
    }
    void TearDown() override {
        GNETPATH.clear();
        StartFolderTest::TearDown();
    }
    Row userRow() const {
        return {{"LPMFEDGE", false},  {"LRITEDGE", true},         {"LPSETSIZ", true},
                {"CPCSORT1", "CITY"}, {"CPCLIM1", "FAM"},         {"CPCLIM2", ""},
                {"CPCLIM3", "12345"}, {"NETPATH", "  /srv/q/  "}, {"LYPMODE2", true}};
    }
    QStringList leftovers() const {
        return QDir(dir_.path()).entryList({"oldsys.*", "sysnew.*"}, QDir::Files);
    }
};

TEST_F(Settings, OldTableGetsTheMissingFieldsAtItsEndAndKeepsItsValues) {
    Row old = {{"LPMFEDGE", false}, {"LRITEDGE", true}, {"LPSETSIZ", true},
               {"CPCSORT1", "ZIP"}, {"CPCLIM1", "A"},   {"CPCLIM3", "02134"}};
    test::writeTable(path("SYSSET.DBF"), kOldStructure, {old});
    rt::MessageScript script;
    shell::SETTINGSSETUP(nullptr);
    EXPECT_TRUE(script.shown().isEmpty());
    const QJsonObject t = test::readWithDbfread(path("SYSSET.DBF"));
    EXPECT_EQ(test::dbfreadFields(t),
              QStringList({"LPMFEDGE L 1 0", "LRITEDGE L 1 0", "LPSETSIZ L 1 0", "CPCSORT1 C 20 0",
                           "CPCLIM1 C 20 0", "CPCLIM2 C 20 0", "CPCLIM3 C 20 0", "LYPMODE2 L 1 0",
                           "NETPATH C 80 0"}));
    const QJsonObject r = t["records"][0].toObject();
    EXPECT_EQ(r["CPCSORT1"].toString(), "ZIP");
    EXPECT_EQ(r["CPCLIM3"].toString(), "02134");
    EXPECT_FALSE(r["LYPMODE2"].toBool());
    EXPECT_EQ(r["NETPATH"].toString(), "");
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(GNETPATH, "");
    EXPECT_FALSE(GLPMFEDGE);
    EXPECT_TRUE(GLPSETSIZ);
    EXPECT_FALSE(GLYPMODE2);
    EXPECT_EQ(GCPCSORT1, QString("ZIP").leftJustified(20));
    EXPECT_EQ(GCPCLIM2, QString(20, ' '));
}

// Which file becomes the settings and what is loaded from it.
TEST_F(Settings, TemplateUserTableOrDefaults) {
    const QList<FieldDef> full = shell::settingsStructure();
    const Row shipped = {{"LPMFEDGE", true}, {"LRITEDGE", true}, {"CPCSORT1", "LASTNAME"}};
    const struct {
        const char* name;
        bool user;
        bool shippedTemplate;
        QString netpath;
        QString sort;
        bool feedEdge;
    } cases[] = {
        {"only the template", false, true, "", QString("LASTNAME").leftJustified(20), true},
        {"user table and template", true, true, "/srv/q/", QString("CITY").leftJustified(20),
         false},
        {"neither: the defaults", false, false, "", "LASTNAME", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("sysset.dbf"));
        if (c.user) test::writeTable(path("sysset.dbf"), full, {userRow()});
        if (c.shippedTemplate) test::writeTable(path("syssetnu.dbf"), full, {shipped});
        rt::MessageScript script;
        shell::SETTINGSSETUP(nullptr);
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_FALSE(QFile::exists(path("syssetnu.dbf")));
        EXPECT_EQ(QFile::exists(path("sysset.dbf")), c.user || c.shippedTemplate);
        EXPECT_EQ(GNETPATH, c.netpath);
        EXPECT_EQ(GCPCSORT1, c.sort);
        EXPECT_EQ(GLPMFEDGE, c.feedEdge);
        EXPECT_TRUE(GLRITEDGE);
        if (!c.user) {
            EXPECT_EQ(GCPCLIM1, c.shippedTemplate ? QString(20, ' ') : QString());
        }
    }
}

TEST_F(Settings, TableWithoutRecordsLoadsBlanks) {
    test::writeTable(path("sysset.dbf"), shell::settingsStructure(), {});
    shell::SETTINGSSETUP(nullptr);
    EXPECT_EQ(GNETPATH, "");
    EXPECT_FALSE(GLPMFEDGE);
    EXPECT_FALSE(GLRITEDGE);
    EXPECT_EQ(GCPCSORT1, QString(20, ' '));
    EXPECT_EQ(GCPCLIM3, QString(20, ' '));
}

TEST_F(Settings, HeldElsewhereGivesTheDefaultsWithoutRepair) {
    test::writeTable(path("sysset.dbf"), kOldStructure, {{{"LPMFEDGE", false}}});
    const QByteArray before = test::fileBytes(path("sysset.dbf"));
    rt::Table holder;
    ASSERT_TRUE(holder.open(path("sysset.dbf"), {false, false}));
    rt::MessageScript script;
    shell::SETTINGSSETUP(nullptr);
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_TRUE(GLPMFEDGE);
    EXPECT_EQ(GCPCSORT1, "LASTNAME");
    EXPECT_EQ(GCPCLIM1, "");
    holder.close();
    EXPECT_EQ(test::fileBytes(path("sysset.dbf")), before);
}

TEST_F(Settings, DamagedTableIsReportedAndLeftAlone) {
    const QByteArray junk = "not a table at all";
    writeFile("sysset.dbf", junk);
    rt::MessageScript script;
    shell::SETTINGSSETUP(nullptr);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Settings");
    EXPECT_EQ(GCPCSORT1, "LASTNAME");
    EXPECT_EQ(test::fileBytes(path("sysset.dbf")), junk);
}

// A table this user may only read (a start folder that can only be read,
// or one of another member of the group) gives its values, without a word:
// only a save of the preferences would fail, and says so then.
TEST_F(Settings, ATableThisUserMayOnlyReadGivesItsValues) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    test::writeTable(path("sysset.dbf"), shell::settingsStructure(), {userRow()});
    const QByteArray before = test::fileBytes(path("sysset.dbf"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("sysset.dbf")).constData(), 0644), 0);
    rt::MessageScript script;
    ::setfsgid(65534);
    ::setfsuid(65534);
    shell::SETTINGSSETUP(nullptr);
    ::setfsuid(0);
    ::setfsgid(0);
    EXPECT_TRUE(script.shown().isEmpty()) << script.shown().value(0).text.toStdString();
    EXPECT_EQ(GCPCSORT1, QString("CITY").leftJustified(20));
    EXPECT_EQ(GNETPATH, "/srv/q/");
    EXPECT_FALSE(GLPMFEDGE);
    EXPECT_EQ(test::fileBytes(path("sysset.dbf")), before);
}

// A repair that cannot finish leaves the old table as it was, and says why
// and what frees the cause: its work name taken by a folder, or a limit on
// a file's size the repaired table would pass.
TEST_F(Settings, FailedRepairKeepsTheOldTable) {
    const QString work =
        path(QString(".sysnew-%1-%2.dbf").arg(QSysInfo::machineHostName()).arg(::getpid()));
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room ? "the work name taken" : "a file-size limit");
        test::writeTable(path("sysset.dbf"), kOldStructure, {{{"CPCSORT1", "STATE"}}});
        const QByteArray before = test::fileBytes(path("sysset.dbf"));
        if (room) {
            ASSERT_TRUE(QDir().mkpath(work));
        }
        // No file of this process may grow past the old table.
        test::NoRoom noRoom(test::NoRoomKind::FileSizeLimit, dir_.path(), before.size());
        if (!room) {
            ASSERT_TRUE(noRoom.start());
        }
        rt::MessageScript script;
        shell::SETTINGSSETUP(nullptr);
        noRoom.stop();
        ASSERT_EQ(script.shown().size(), 1);
        const QString text = script.shown()[0].text;
        EXPECT_TRUE(
            text.startsWith("The settings table could not be brought up to date; its "
                            "values are used as they are.\n"))
            << text.toStdString();
        // A file-size limit is told as such, never as a full disk.
        EXPECT_TRUE(text.endsWith(room ? "\nMove the folder " + work + " elsewhere, then try again."
                                       : QString("\nHave the IT raise the limit this user has on "
                                                 "the size of a file, then try again.")))
            << text.toStdString();
        EXPECT_EQ(text.count('\n'), 2) << text.toStdString();
        // No room is told of the table the clerk knows, never of the work file.
        if (!room) {
            EXPECT_TRUE(text.contains(path("sysset.dbf")) && !text.contains(".sysnew"))
                << text.toStdString();
        }
        EXPECT_EQ(test::fileBytes(path("sysset.dbf")), before);
        EXPECT_EQ(GCPCSORT1, QString("STATE").leftJustified(20));
        EXPECT_FALSE(GLYPMODE2);
        QDir(work).removeRecursively();
        EXPECT_FALSE(QFileInfo::exists(work));
        QDir(noRoom.folder()).removeRecursively();
    }
}

// sysset.dbf as the IT points a workstation at settings kept elsewhere: a
// link. The repair puts the repaired table where the link leads and the
// template is installed where a link to nothing points; the link stays and
// nothing is left beside either. In the clerk's group folder another
// member's link to the group's settings is followed as well; a link there to
// settings only the clerk may write is refused, whoever made it, told, and
// the file it leads to is left as it was; the defaults are used.
TEST_F(Settings, ALinkAtTheSettingsTableStaysAndLeadsToTheTableUsed) {
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kGroup = 100;
    const bool root = ::geteuid() == 0;
    const QString link = path("sysset.dbf"), shared = path("share/sysset.dbf");
    const QList<FieldDef> full = shell::settingsStructure();
    const auto refusedBy = [&](const QString& makers) {
        return "The settings could not be read, so the defaults are used. Cannot open the table "
               "file " +
               link + ": it is a link to " + shared + " that " + makers +
               " could have put in its folder " + QDir::cleanPath(dir_.path()) +
               ", and not every member of the group users may write " + shared;
    };
    const QString refused = refusedBy("any member of the group users");
    // Who made the link counts too, named as what this computer knows of them.
    const QString refusedOther = refusedBy(
        "the user number 4322, whom this computer does not know, or any member of the group users");
    const struct {
        const char* what;
        bool there, shippedTemplate;
        uid_t linkOwner;    // root's, acting as root, or a member's, acting as the clerk
        mode_t sharedMode;  // of the settings the link leads to, the clerk's
        QString sort;       // loaded
        QString told;       // the start of the message; empty: none
    } rows[] = {
        {"a link to an old table", true, false, 0, 0644, QString("STATE").leftJustified(20), {}},
        {"a link to nothing, and the template",
         false,
         true,
         0,
         0644,
         QString("LASTNAME").leftJustified(20),
         {}},
        {"another member's link to the group's settings",
         true,
         false,
         kOther,
         0666,
         QString("STATE").leftJustified(20),
         {}},
        {"another member's link to settings only the clerk may write", true, false, kOther, 0644,
         "LASTNAME", refusedOther},
        {"the clerk's own link to them", true, false, kClerk, 0644, "LASTNAME", refused},
    };
    const QByteArray folder = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd asRoot(folder.toStdString());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.linkOwner != 0 && !root) continue;
        // Root's folder again: the row before may have handed it to the clerk.
        if (root) {
            ASSERT_EQ(::chown(folder.constData(), 0, 0), 0);
        }
        QDir(path("share")).removeRecursively();
        QFile::remove(link);
        ASSERT_TRUE(QDir().mkpath(path("share")));
        if (row.there) test::writeTable(shared, kOldStructure, {{{"CPCSORT1", "STATE"}}});
        if (row.shippedTemplate)
            test::writeTable(path("syssetnu.dbf"), full, {{{"CPCSORT1", "LASTNAME"}}});
        const QByteArray before = test::fileBytes(shared);
        ASSERT_EQ(::symlink(QFile::encodeName(shared).constData(), QFile::encodeName(link)), 0);
        if (row.linkOwner != 0) {
            ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), row.linkOwner, kGroup), 0);
            ASSERT_EQ(::chown(QFile::encodeName(path("share")).constData(), kClerk, kGroup), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path("share")).constData(), 02775), 0);
            if (row.there) {
                ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), kClerk, kGroup), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), row.sharedMode), 0);
            }
            ASSERT_EQ(::chown(folder.constData(), kClerk, kGroup), 0);
            ASSERT_EQ(::chmod(folder.constData(), 0775), 0);
            ::setfsgid(kGroup);
            ::setfsuid(kClerk);
        }
        rt::MessageScript script;
        shell::SETTINGSSETUP(nullptr);
        ::setfsuid(0);
        ::setfsgid(0);
        ::chmod(folder.constData(), 0700);
        EXPECT_EQ(GCPCSORT1, row.sort);
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), shared);
        if (row.told.isEmpty()) {
            EXPECT_TRUE(script.shown().isEmpty()) << script.shown().value(0).text.toStdString();
            EXPECT_EQ(test::dbfreadFields(test::readWithDbfread(shared)).size(), full.size());
        } else {
            ASSERT_EQ(script.shown().size(), 1);
            EXPECT_TRUE(script.shown()[0].text.startsWith(row.told))
                << script.shown()[0].text.toStdString();
            EXPECT_EQ(test::fileBytes(shared), before);
        }
        // The data files' folder is then not known: a table missing where the
        // defaults look is told as the settings unread, with what frees them.
        rt::Table missing;
        ASSERT_FALSE(missing.open(path("maildata.dbf"), {}));
        const QString problem = data::tableProblem("The address book", missing);
        EXPECT_EQ(problem.contains("the settings table could not be read, so the folder of the "
                                   "data files is not known"),
                  !row.told.isEmpty())
            << problem.toStdString();
        EXPECT_EQ(problem.contains("does not exist"), row.told.isEmpty()) << problem.toStdString();
        EXPECT_FALSE(QFile::exists(path("syssetnu.dbf")));
        EXPECT_EQ(QDir(path("share")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"sysset.dbf"});
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_TRUE(QDir(dir_.path())
                        .entryList({".sysnew*", ".sysset*"}, QDir::Files | QDir::Hidden)
                        .isEmpty());
    }
}

// What a stopped repair left is cleared by the next one on the same host;
// another host's, which may still be working, stays.
TEST_F(Settings, WorkTablesOfStoppedRepairsAreCleared) {
    test::writeTable(path("sysset.dbf"), kOldStructure, {{{"CPCSORT1", "STATE"}}});
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const QString host = QSysInfo::machineHostName();
    const QString stopped = QString(".sysnew-%1-%2.dbf").arg(host).arg(gone);
    const QString elsewhere = QString(".sysnew-%1x-%2.dbf").arg(host).arg(gone);
    writeFile(stopped, "left");
    writeFile(elsewhere, "working");
    rt::MessageScript script;
    shell::SETTINGSSETUP(nullptr);
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_FALSE(QFile::exists(path(stopped)));
    EXPECT_TRUE(QFile::exists(path(elsewhere)));
    EXPECT_EQ(GCPCSORT1, QString("STATE").leftJustified(20));
}

}  // namespace
