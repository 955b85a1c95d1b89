// The start folder shared by the members of a group: what one member's
// upgrade, index rebuild and picture save make, the others can use, and a
// member finishes what another's stopped upgrade left; two workstations
// starting at once with different answers are each told what happened.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <future>

#include "data/tables.h"
#include "harness/knownusers.h"
#include "harness/startfolderfixture.h"
#include "runtime/table/table.h"
#include "shell/datafiles.h"

extern char** environ;

namespace {

using namespace qf;

// Two members of the group "users" besides root; no account is needed.
constexpr uid_t kMember = 4321;
constexpr uid_t kOtherMember = 4322;

struct Ran {
    int code = -1;  // the exit code, or -1 when killed
    QString out;
};

// Runs the workstation runner as `uid` with `gid` as its only group and
// umask `mask`, killed at fault point `killAt` when that is not 0. Its
// runtime folder is made inside `runtime`.
Ran runAs(uid_t uid, gid_t gid, const QStringList& args, long killAt = 0,
          const QString& runtime = QString(), mode_t mask = 022) {
    QList<QByteArray> argBytes = {QByteArray(QF_UPGRADERUNNER)};
    for (const QString& a : args) argBytes << QFile::encodeName(a);
    QList<QByteArray> envBytes;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QF_TABLE_KILL_AT=", 17) != 0 &&
            std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            envBytes << QByteArray(*e);
    if (killAt > 0) envBytes << "QF_TABLE_KILL_AT=" + QByteArray::number(qlonglong(killAt));
    if (!runtime.isEmpty())
        envBytes << "XDG_RUNTIME_DIR=" + QFile::encodeName(runtime) + "/" +
                        QByteArray::number(uint(uid));
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    for (QByteArray& e : envBytes) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::umask(mask);
        if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(120);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(121);
    }
    ::close(out[1]);
    Ran run;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;)
        if (n > 0)
            run.out += QString::fromLocal8Bit(buf, int(n));
        else if (errno != EINTR)
            break;
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
    return run;
}

class UpgradeGroup : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        rt::Table::setDeletedHidden(true);
    }

    // Empty when this process can act as other members of the group "users"
    // in its start folder; else why not.
    QString cannotActAsMembers() {
        if (::geteuid() != 0) return "needs root: acting as other users";
        const struct group* users = ::getgrnam("users");
        if (!users) return "no group users";
        users_ = users->gr_gid;
        for (QString d = QFileInfo(dir_.path()).absolutePath(); d != "/";
             d = QFileInfo(d).absolutePath()) {
            struct stat st;
            if (::stat(QFile::encodeName(d).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
                return d + " cannot be passed by other users";
        }
        return {};
    }
    // The start folder as the group's: its files and itself belong to root
    // and the group, the group may write; the shipped tables belong to root
    // alone and only root may write them, as an administrator installs them.
    void shareWithTheGroup() {
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files)) {
            const bool shipped = f.startsWith('_');
            setOwner(path(f), shipped ? 0 : users_, shipped ? 0644 : 0664);
        }
        setOwner(dir_.path(), users_, 0775);
    }
    static void setOwner(const QString& file, gid_t gid, mode_t mode) {
        const QByteArray name = QFile::encodeName(file);
        ASSERT_EQ(::chown(name.constData(), 0, gid), 0) << name.constData();
        ASSERT_EQ(::chmod(name.constData(), mode), 0) << name.constData();
    }
    // The user's layouts and prayers with a name index, and the shipped ones,
    // in the start folder or its subfolder `sub`.
    void userAndShippedTables(const QString& sub = QString()) {
        const auto path = [&](const QString& name) { return this->path(sub + name); };
        const auto layouts = data::toStructure(data::LAYOUTS::columns());
        test::writeTable(path("layout.dbf"), layouts,
                         {{{"LODE", "Smith"}, {"FOID", "PC01"}, {"OT1", "user smith"}}});
        test::writeTable(path("_layout.dbf"), layouts,
                         {{{"LODE", "Smith"}, {"FOID", "PC01"}, {"OT1", "shipped smith"}},
                          {{"LODE", "Adams"}, {"FOID", "FO01"}, {"OT1", "shipped adams"}}});
        const auto prayers = data::toStructure(data::CPPRAYERS::columns());
        test::writeTable(path("prayers.dbf"), prayers,
                         {{{"PRNAME", "Psalm 23"}, {"PRTEXT", "user psalm"}}});
        test::writeTable(path("_prayers.dbf"), prayers,
                         {{{"PRNAME", "Requiem"}, {"PRTEXT", "shipped requiem"}}});
        rt::Table t;
        ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false}));
        ASSERT_TRUE(t.createIndex(path("prname.ntx"), "PRNAME"));
    }
    QStringList layoutRows(const QString& folder) {
        QStringList out;
        rt::Table t;
        EXPECT_TRUE(t.open(folder + "/layout.dbf", {true, true})) << t.lastError().toStdString();
        for (t.goTop(); !t.eof(); t.skip())
            out << t.fieldGet("LODE").toString().trimmed() + '|' +
                       t.fieldGet("OT1").toString().trimmed();
        return out;
    }
    // Whether every member of the group may replace and remove the file:
    // the group's, with read and write (and, for a folder, search) for it.
    void expectTheGroups(const QString& file) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        const mode_t need = S_ISDIR(st.st_mode) ? S_IRWXG : S_IRGRP | S_IWGRP;
        EXPECT_EQ(st.st_gid, users_) << file.toStdString();
        EXPECT_EQ(st.st_mode & need, need)
            << file.toStdString() << " mode " << std::oct << (st.st_mode & 07777);
    }

    // The runner as `uid` of the group "users" (0: root), its runtime folder
    // kept apart from the machine's.
    Ran runAsMember(uid_t uid, const QStringList& args, long killAt = 0, mode_t mask = 022) {
        EXPECT_EQ(::chmod(QFile::encodeName(runtime_.path()).constData(), 0777), 0);
        return runAs(uid, uid == 0 ? 0 : users_, args, killAt, runtime_.path(), mask);
    }
    // The files of `folder` and of the user's and shipped tables of
    // userAndShippedTables() (the user's only when `users`) as the group
    // shares them, the shipped ones read-only as an administrator installs
    // them.
    void freshShared(const QString& folder, bool users) {
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& f : QDir(path("template")).entryList(QDir::Files))
            if (users || f.startsWith('_')) {
                ASSERT_TRUE(QFile::copy(path("template/") + f, folder + '/' + f));
            }
        for (const QString& f : QDir(folder).entryList(QDir::Files)) {
            const bool shipped = f.startsWith('_');
            setOwner(folder + '/' + f, shipped ? 0 : users_, shipped ? 0644 : 0664);
        }
        setOwner(folder, users_, 0775);
    }

    gid_t users_ = 100;
    QTemporaryDir runtime_;
};

// An administrator starts the new release once and saves a scan, umask
// 022: the prayer index it builds, the kept copies and the new picture (in
// the picture folder it makes) are the group's, and another member can open
// the prayer library, reindex it and replace the picture.
TEST_F(UpgradeGroup, WhatAnAdministratorsStartMadeServesTheGroup) {
    if (const QString why = cannotActAsMembers(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    userAndShippedTables();
    shareWithTheGroup();

    const Ran start = runAsMember(0, {dir_.path(), "yes"});
    ASSERT_EQ(start.code, 0) << start.out.toStdString();
    EXPECT_FALSE(start.out.contains("message:")) << start.out.toStdString();
    const Ran scan = runAsMember(0, {dir_.path(), "picture", "scan1.bmp"});
    EXPECT_TRUE(scan.out.startsWith("saved: 1")) << scan.out.toStdString();
    for (const char* f : {"prname.ntx", "layout.olf", "layout.olt", "prayers.olf", "prayers.olt",
                          "assets", "assets/scan1.bmp"})
        expectTheGroups(path(f));

    const struct {
        QStringList args;
        QStringList said;
    } uses[] = {
        {{"prayers"}, {"opened: ", "prayer: Psalm 23", "prayer: Requiem"}},
        {{"reindex"},
         {"reindexed: 1", "message: Files have been sucessfully packed and reindexed."}},
        {{"prayers"}, {"opened: ", "prayer: Psalm 23", "prayer: Requiem"}},
        {{"picture", "scan1.bmp"}, {"saved: 1"}},
    };
    for (const auto& use : uses) {
        SCOPED_TRACE(use.args.join(' ').toStdString());
        const Ran run = runAsMember(kMember, QStringList{dir_.path()} << use.args);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out.trimmed().split('\n').join(" / ").toStdString(),
                  use.said.join(" / ").toStdString());
    }
    expectTheGroups(path("prname.ntx"));
}

// A clerk's upgrade in the group's 02770 folder, its tables 0660 as the
// README shares them, with the default access list the README suggests or
// without it; of the group's 0664 tables in the clerk's own 0755 folder; or
// of the clerk's own 0600 tables that an access-list entry lets the other
// member read and write; under umask 077, 022 and 002: each table, index and
// kept copy keeps who may read and write it (the group's tables the
// group's), the same under each umask, and the other member, under its own
// umask, opens the prayers and (where it may write in the folder) reindexes
// every table itself.
TEST_F(UpgradeGroup, AClerksUpgradeUnderAnyUmaskLeavesEveryTableToItsUsers) {
    if (const QString why = cannotActAsMembers(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    // Both members known to the system as members of the group.
    ASSERT_TRUE(test::knowUsersHere(
        {{"qfmember", kMember, {users_}}, {"qfother", kOtherMember, {users_}}}));
    ASSERT_TRUE(QDir().mkpath(path("template")));
    userAndShippedTables("template/");
    setOwner(dir_.path(), users_, 0775);
    const QString trial = path("trial");
    enum Share { Group, GroupListed, ClerksFolder, EntryForTheOther };
    for (const Share share : {Group, GroupListed, ClerksFolder, EntryForTheOther}) {
        QMap<QString, QString> first;
        for (const mode_t mask : {mode_t(077), mode_t(022), mode_t(002)}) {
            SCOPED_TRACE("share " + std::to_string(share) + ", umask " +
                         QString::number(mask, 8).toStdString());
            freshShared(trial, true);
            const QByteArray entry = "u:" + QByteArray::number(kOtherMember) + ":rw";
            for (const QString& f : QDir(trial).entryList(QDir::Files)) {
                if (f.startsWith('_')) continue;
                const QByteArray file = QFile::encodeName(trial + '/' + f);
                if (share != EntryForTheOther) {
                    setOwner(trial + '/' + f, users_, share == ClerksFolder ? 0664 : 0660);
                    continue;
                }
                ASSERT_EQ(::chown(file.constData(), kMember, users_), 0);
                ASSERT_EQ(::chmod(file.constData(), 0600), 0);
                ASSERT_EQ(QProcess::execute("setfacl", {"-m", entry, file}), 0);
            }
            setOwner(trial, users_, 02770);
            // The clerk's own folder (which an entry may let the other member
            // use too) in a folder only root may arrange.
            const bool clerks = share == ClerksFolder || share == EntryForTheOther;
            setOwner(dir_.path(), users_, clerks ? 0755 : 0775);
            if (clerks) {
                ASSERT_EQ(::chown(QFile::encodeName(trial).constData(), kMember, users_), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(trial).constData(),
                                  share == ClerksFolder ? 0755 : 0700),
                          0);
            }
            if (share == EntryForTheOther) {
                ASSERT_EQ(
                    QProcess::execute("setfacl",
                                      {"-m", "u:" + QString::number(kOtherMember) + ":rwx", trial}),
                    0);
            }
            if (share == GroupListed) {
                ASSERT_EQ(QProcess::execute(
                              "setfacl", {"-m", "g:users:rwx", "-d", "-m", "g:users:rwx", trial}),
                          0);
            }
            const Ran start = runAsMember(kMember, {trial, "yes"}, 0, mask);
            ASSERT_EQ(start.code, 0) << start.out.toStdString();
            EXPECT_FALSE(start.out.contains("message:")) << start.out.toStdString();
            QMap<QString, QString> rights;
            for (const QString& f : QDir(trial).entryList(QDir::Files | QDir::Hidden)) {
                if (f.startsWith('_')) continue;
                if (share != EntryForTheOther) expectTheGroups(trial + '/' + f);
                struct stat st;
                const QByteArray file = QFile::encodeName(trial + '/' + f);
                ASSERT_EQ(::stat(file.constData(), &st), 0);
                char list[256];
                const ssize_t n =
                    ::getxattr(file.constData(), "system.posix_acl_access", list, sizeof list);
                rights.insert(f, QString::number(st.st_mode & 07777, 8) + ' ' +
                                     QByteArray(list, int(std::max<ssize_t>(n, 0))).toHex());
            }
            EXPECT_TRUE(rights.contains("layout.olf")) << rights.keys().join(' ').toStdString();
            if (first.isEmpty()) first = rights;
            EXPECT_EQ(rights, first);
            const QList<QStringList> uses =
                share == ClerksFolder ? QList<QStringList>{{"prayers"}}
                                      : QList<QStringList>{{"prayers"}, {"reindex"}, {"prayers"}};
            for (const QStringList& use : uses) {
                const Ran run = runAsMember(kOtherMember, QStringList{trial} << use, 0, 022);
                EXPECT_EQ(run.code, 0);
                EXPECT_FALSE(run.out.contains("annot")) << run.out.toStdString();
                EXPECT_TRUE(
                    run.out.contains(use[0] == "prayers" ? "prayer: Requiem" : "reindexed: 1"))
                    << run.out.toStdString();
            }
        }
    }
}

// One member's upgrade stopped early, midway and late; another member's
// start finishes it, with nothing to report, and the kept copies hold the
// tables as they were.
TEST_F(UpgradeGroup, AnUpgradeOneMemberStoppedIsFinishedByAnother) {
    if (const QString why = cannotActAsMembers(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QString templ = path("template"), trial = path("trial");
    ASSERT_TRUE(QDir().mkpath(templ));
    userAndShippedTables("template/");
    const QByteArray layout = test::fileBytes(templ + "/layout.dbf");
    const auto fresh = [&] {
        QDir(trial).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(trial));
        for (const QString& f : QDir(templ).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(templ + '/' + f, trial + '/' + f));
        for (const QString& f : QDir(trial).entryList(QDir::Files)) {
            const bool shipped = f.startsWith('_');
            setOwner(trial + '/' + f, shipped ? 0 : users_, shipped ? 0644 : 0664);
        }
        setOwner(trial, users_, 0775);
    };
    setOwner(dir_.path(), users_, 0775);
    fresh();
    const Ran whole = runAsMember(kOtherMember, {trial, "yes"});
    ASSERT_EQ(whole.code, 0) << whole.out.toStdString();
    const long points = whole.out.section("fault points ", 1).trimmed().toLong();
    ASSERT_GT(points, 10) << whole.out.toStdString();
    const QStringList merged = layoutRows(trial);
    EXPECT_EQ(merged, QStringList({"Adams|shipped adams", "Smith|user smith"}));

    int workFoldersLeft = 0;
    for (const long at : {points / 4, points / 2, points * 3 / 4}) {
        SCOPED_TRACE("stopped at fault point " + std::to_string(at));
        fresh();
        EXPECT_EQ(runAsMember(kOtherMember, {trial, "yes"}, at).code, -1);
        workFoldersLeft +=
            int(QDir(trial).entryList({".qfstage-*"}, QDir::Dirs | QDir::Hidden).size());
        const Ran next = runAsMember(kMember, {trial, "yes"});
        EXPECT_EQ(next.code, 0);
        EXPECT_FALSE(next.out.contains("message:")) << next.out.toStdString();
        EXPECT_EQ(layoutRows(trial), merged);
        EXPECT_EQ(test::fileBytes(trial + "/layout.olf"), layout);
        EXPECT_EQ(test::leftBehind(trial), QStringList());
    }
    EXPECT_GT(workFoldersLeft, 0) << "no stop left a work folder to clear";

    // A work folder another user left private (an older release made them
    // so) is passed by, and stays for that user to clear.
    fresh();
    ASSERT_TRUE(QDir().mkpath(trial + "/.qfstage-layout"));
    writeFile("trial/.qfstage-layout/user.dbf", "left");
    for (const char* f : {"/.qfstage-layout", "/.qfstage-layout/user.dbf"})
        ASSERT_EQ(::chown(QFile::encodeName(trial + f).constData(), kOtherMember, users_), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(trial + "/.qfstage-layout").constData(), 0755), 0);
    const Ran passing = runAsMember(kMember, {trial, "yes"});
    EXPECT_EQ(passing.code, 0);
    EXPECT_FALSE(passing.out.contains("message:")) << passing.out.toStdString();
    EXPECT_EQ(layoutRows(trial), merged);
    EXPECT_EQ(test::leftBehind(trial), QStringList({".qfstage-layout"}));
}

// Two workstations start from one folder at once, one answering "Yes" and
// the other "No": one answer holds for every table, the kept copies hold
// the user's tables, and the workstation whose answer was not used is told
// that another one decided.
TEST_F(UpgradeGroup, TwoStartsAtOnceWithDifferentAnswersAreEachTold) {
    userAndShippedTables();
    const auto original = [&] {
        QMap<QString, QByteArray> files;
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files))
            files.insert(f, test::fileBytes(path(f)));
        return files;
    }();
    const QStringList yes = {"Adams|shipped adams", "Smith|user smith"};
    const QStringList no = {"Smith|shipped smith", "Adams|shipped adams"};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(f));
        for (auto it = original.begin(); it != original.end(); ++it) {
            QFile f(path(it.key()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(it.value());
        }
        QProcess a, b;
        a.start(QF_UPGRADERUNNER, {dir_.path(), round % 2 ? "yes" : "no"});
        b.start(QF_UPGRADERUNNER, {dir_.path(), round % 2 ? "no" : "yes"});
        ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000));
        const QString saidA = QString::fromLocal8Bit(a.readAllStandardOutput());
        const QString saidB = QString::fromLocal8Bit(b.readAllStandardOutput());
        EXPECT_EQ(a.exitCode(), 0);
        EXPECT_EQ(b.exitCode(), 0);
        const QStringList result = layoutRows(dir_.path());
        ASSERT_TRUE(result == yes || result == no) << result.join(", ").toStdString();
        // A start that asked and whose answer did not hold is told; one that
        // followed the other's recorded answer was not asked.
        const bool aHeld = (round % 2 == 1) == (result == yes);
        const QString& overruled = aHeld ? saidB : saidA;
        if (overruled.startsWith("asked\n")) {
            EXPECT_TRUE(overruled.contains("message: Another workstation") ||
                        overruled.contains("by another workstation"))
                << overruled.toStdString();
        }
        EXPECT_EQ(test::fileBytes(path("layout.olf")), original.value("layout.dbf"));
        EXPECT_EQ(test::fileBytes(path("prayers.olf")), original.value("prayers.dbf"));
        EXPECT_EQ(test::leftBehind(dir_.path()), QStringList());
    }
}

// Two members start at once, the shipped tables read-only as an
// administrator installed them, on a first install and on an upgrade: one
// pass brings the tables in, neither start reports a failure, and a third
// start finds nothing to do.
TEST_F(UpgradeGroup, TwoMembersStartTogetherWithReadOnlyShippedTables) {
    if (const QString why = cannotActAsMembers(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(QDir().mkpath(path("template")));
    userAndShippedTables("template/");
    setOwner(dir_.path(), users_, 0775);
    const QString trial = path("trial");
    const struct {
        const char* name;
        bool users;
        QStringList layouts;
    } cases[] = {
        {"first install", false, {"Smith|shipped smith", "Adams|shipped adams"}},
        {"upgrade", true, {"Adams|shipped adams", "Smith|user smith"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshShared(trial, c.users);
        auto first = std::async(std::launch::async, [&] {
            return runAsMember(kMember, {trial, "yes"});
        });
        auto second = std::async(std::launch::async, [&] {
            return runAsMember(kOtherMember, {trial, "yes"});
        });
        for (const Ran& run : {first.get(), second.get()}) {
            EXPECT_EQ(run.code, 0);
            // Only a start that waited in vain says something: that another is at work.
            for (const QString& line : run.out.split('\n'))
                if (line.startsWith("message:")) {
                    EXPECT_TRUE(line.contains("by another workstation")) << run.out.toStdString();
                }
        }
        EXPECT_EQ(layoutRows(trial), c.layouts);
        EXPECT_EQ(test::leftBehind(trial), QStringList());
        const Ran third = runAsMember(kMember, {trial, "yes"});
        EXPECT_EQ(third.code, 0);
        EXPECT_FALSE(third.out.startsWith("asked\n") || third.out.contains("message:"))
            << third.out.toStdString();
        for (const char* f : {"layout.dbf", "layout.dbt", "prayers.dbf", "prname.ntx"})
            expectTheGroups(trial + '/' + f);
    }
}

// One member, with umask 077, is stopped midway through a "No"; another
// member starts next. The record of the pass is the group's, so that member
// goes on with the "No" without asking and is told where every kept copy
// is; a record made private to the first member stops the other's upgrade
// with a message naming it, and no file changes until it is made readable
// as the message says.
TEST_F(UpgradeGroup, TheRecordOfAStoppedPassServesTheOtherMember) {
    if (const QString why = cannotActAsMembers(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(QDir().mkpath(path("template")));
    userAndShippedTables("template/");
    setOwner(dir_.path(), users_, 0775);
    const QString trial = path("trial");
    freshShared(trial, true);
    const Ran whole = runAsMember(kMember, {trial, "no"}, 0, 077);
    const long points = whole.out.section("fault points ", 1).trimmed().toLong();
    ASSERT_GT(points, 10) << whole.out.toStdString();
    const QByteArray layout = test::fileBytes(path("template/layout.dbf"));
    for (const bool madePrivate : {false, true}) {
        SCOPED_TRACE(madePrivate ? "made private" : "as made");
        freshShared(trial, true);
        ASSERT_EQ(runAsMember(kMember, {trial, "no"}, points / 2, 077).code, -1);
        const QString record = trial + "/.qfupgrade.record";
        ASSERT_TRUE(QFile::exists(record));
        if (madePrivate) {
            ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), 0600), 0);
        } else {
            expectTheGroups(record);
        }
        QMap<QString, QByteArray> before;
        for (const QString& f : QDir(trial).entryList(QDir::Files))
            before.insert(f, test::fileBytes(trial + '/' + f));
        const Ran next = runAsMember(kOtherMember, {trial, "yes"});
        EXPECT_EQ(next.code, 0);
        EXPECT_FALSE(next.out.startsWith("asked\n")) << next.out.toStdString();
        Ran finishing = next;
        if (madePrivate) {
            EXPECT_TRUE(
                next.out.contains("message: The upgrade's record of its work cannot be read"))
                << next.out.toStdString();
            EXPECT_TRUE(next.out.contains("Have the file " + record + " made readable"))
                << next.out.toStdString();
            for (auto it = before.begin(); it != before.end(); ++it)
                EXPECT_EQ(test::fileBytes(trial + '/' + it.key()), it.value())
                    << it.key().toStdString();
            ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), 0664), 0);
            finishing = runAsMember(kOtherMember, {trial, "yes"});
            EXPECT_EQ(finishing.code, 0);
        }
        EXPECT_FALSE(finishing.out.contains("message:")) << finishing.out.toStdString();
        EXPECT_TRUE(
            finishing.out.contains("told kept: layout.olf layout.olt prayers.olf prayers.olt"))
            << finishing.out.toStdString();
        EXPECT_EQ(layoutRows(trial), QStringList({"Smith|shipped smith", "Adams|shipped adams"}));
        EXPECT_EQ(test::fileBytes(trial + "/layout.olf"), layout);
        EXPECT_EQ(test::leftBehind(trial), QStringList());
    }
}

// The prayers' index of a sticky start folder shared by the group is a link,
// made by the clerk, by root (as the IT points a workstation at the group's
// tables) or by another member, to a file outside or to nothing: a link to
// what every member of the group may write (the group's index, a name in a
// folder the group may write in) stays a link whoever made it, and the new
// index is where it leads; one to what the group may not write (the clerk's
// letter, a name in a folder only the clerk may write in) is refused
// whoever made it, named (any member could have moved it into the sticky
// folder), before anything moves, and what it leads to stays as it was (a
// letter byte for byte, nothing made where nothing was).
TEST_F(UpgradeGroup, APrayerIndexThatIsALinkStaysOneOrIsRefused) {
    if (const QString why = cannotActAsMembers(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    // Both members known to the system as members of the group.
    ASSERT_TRUE(test::knowUsersHere(
        {{"qfmember", kMember, {users_}}, {"qfother", kOtherMember, {users_}}}));
    ASSERT_TRUE(QDir().mkpath(path("template")));
    userAndShippedTables("template/");
    setOwner(dir_.path(), users_, 0775);
    const QString trial = path("trial"), outside = path("outside");
    const QByteArray letter = "Dear Mrs Adams, ...";
    const struct {
        const char* name;
        uid_t owner;
        const char* target;  // in `outside`
        mode_t outsideMode;
        bool followed;
    } cases[] = {
        {"the clerk's own, to the group's index", kMember, "prname.ntx", 0755, true},
        {"root's, to the group's index", 0, "prname.ntx", 0755, true},
        {"another member's, to the group's index", kOtherMember, "prname.ntx", 0755, true},
        {"another member's, to nothing in a folder of the group's", kOtherMember, "new.ntx", 02775,
         true},
        {"the clerk's own, to nothing in a folder of the clerk's", kMember, "new.ntx", 0755, false},
        {"the clerk's own, to the clerk's letter", kMember, "letter.txt", 0755, false},
        {"another member's, to the clerk's letter", kOtherMember, "letter.txt", 0755, false},
        {"another member's, to nothing", kOtherMember, "new.ntx", 0755, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clerk's files in a sticky folder: only the clerk may replace them.
        freshShared(trial, true);
        for (const QString& f : QDir(trial).entryList(QDir::Files))
            ASSERT_EQ(::chown(QFile::encodeName(trial + '/' + f).constData(), kMember, users_), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(trial).constData(), 01775), 0);
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_EQ(::chown(QFile::encodeName(outside).constData(), kMember, users_), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), c.outsideMode), 0);
        ASSERT_TRUE(QFile::copy(trial + "/prname.ntx", outside + "/prname.ntx"));
        writeFile("outside/letter.txt", letter);
        for (const char* f : {"/prname.ntx", "/letter.txt"})
            ASSERT_EQ(::chown(QFile::encodeName(outside + f).constData(), kMember, users_), 0);
        // The group's index; the clerk's letter, which only the clerk may write.
        ASSERT_EQ(::chmod(QFile::encodeName(outside + "/prname.ntx").constData(), 0664), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(outside + "/letter.txt").constData(), 0644), 0);
        QMap<QString, QByteArray> before;
        for (const QString& f : QDir(outside).entryList(QDir::Files))
            before.insert(f, test::fileBytes(outside + '/' + f));
        const QString target = outside + '/' + c.target;
        const QByteArray link = QFile::encodeName(trial + "/prname.ntx");
        ASSERT_TRUE(QFile::remove(trial + "/prname.ntx"));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), link.constData()), 0);
        ASSERT_EQ(::lchown(link.constData(), c.owner, users_), 0);

        const Ran start = runAsMember(kMember, {trial, "yes"});
        EXPECT_EQ(start.code, 0);
        EXPECT_EQ(QFileInfo(trial + "/prname.ntx").symLinkTarget(), target);
        if (c.followed) {
            EXPECT_FALSE(start.out.contains("message:")) << start.out.toStdString();
            EXPECT_EQ(layoutRows(trial), QStringList({"Adams|shipped adams", "Smith|user smith"}));
            EXPECT_TRUE(QFileInfo(target).isFile());
            EXPECT_NE(test::fileBytes(target), before.value("prname.ntx"));
            const Ran prayers = runAsMember(kMember, {trial, "prayers"});
            EXPECT_EQ(prayers.out.trimmed().split('\n').join(" / ").toStdString(),
                      "opened:  / prayer: Psalm 23 / prayer: Requiem");
            EXPECT_EQ(test::leftBehind(trial), QStringList());
        } else {
            // Any member could have moved the link in, and also put the
            // folder itself where it lies: named by the link, with who made
            // it where that is another member.
            const QString makers = c.owner == kOtherMember
                                       ? "the user root, the user qfother or any member of the "
                                         "group users"
                                       : "the user root or any member of the group users";
            EXPECT_TRUE(start.out.contains(
                "message: The shipped tables were not brought into your data files. Cannot "
                "replace " +
                trial + "/prname.ntx: it is a link to " + target + " that " + makers +
                " could have put in its folder " + trial))
                << start.out.toStdString();
            EXPECT_EQ(test::fileBytes(trial + "/layout.dbf"),
                      test::fileBytes(path("template/layout.dbf")));
            // The shipped tables wait, and nothing of the pass is left.
            EXPECT_EQ(test::leftBehind(trial),
                      QStringList({"_layout.dbf", "_layout.dbt", "_prayers.dbf", "_prayers.dbt"}));
            EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                              QDir::NoDotAndDotDot),
                      QStringList(before.keys()));
            for (auto it = before.begin(); it != before.end(); ++it)
                EXPECT_EQ(test::fileBytes(outside + '/' + it.key()), it.value())
                    << it.key().toStdString();
        }
    }
}

// A start folder another member made and put in place before the run (that
// member's real folder, which the group may write in), holding the shipped
// tables and that member's links, under the layouts' names, to the clerk's
// own layouts in a folder of the clerk's alone: the start refuses the
// upgrade before the question, naming a link, who could have put it there
// and who may not go where it leads, and the clerk's layouts keep their
// bytes; nothing is written through the links. The same folder with the
// member's links to the group's layouts (which that member made), which
// every member may write, is upgraded through them.
TEST_F(UpgradeGroup, AnUpgradeInAMembersFolderPutInPlaceWritesNothingThroughItsLinks) {
    if (const QString why = cannotActAsMembers(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    // Both members known to the system as members of the group.
    ASSERT_TRUE(test::knowUsersHere(
        {{"qfmember", kMember, {users_}}, {"qfother", kOtherMember, {users_}}}));
    ASSERT_TRUE(QDir().mkpath(path("template")));
    userAndShippedTables("template/");
    setOwner(dir_.path(), users_, 0775);
    const QString trial = path("trial"), held = path("held");
    for (const bool groups : {false, true}) {
        SCOPED_TRACE(groups ? "the group's layouts" : "the clerk's own layouts");
        freshShared(trial, true);
        // The layouts the links lead to: the clerk's alone, or the group's.
        QDir(held).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(held));
        for (const char* f : {"/layout.dbf", "/layout.dbt"}) {
            ASSERT_TRUE(QFile::rename(trial + f, held + f));
            ASSERT_TRUE(QFile::link(held + f, trial + f));
            ASSERT_EQ(::lchown(QFile::encodeName(trial + f).constData(), kOtherMember, users_), 0);
            ASSERT_EQ(::chown(QFile::encodeName(held + f).constData(),
                              groups ? kOtherMember : kMember, users_),
                      0);
            ASSERT_EQ(::chmod(QFile::encodeName(held + f).constData(), groups ? 0664 : 0644), 0);
        }
        ASSERT_EQ(
            ::chown(QFile::encodeName(held).constData(), groups ? kOtherMember : kMember, users_),
            0);
        ASSERT_EQ(::chmod(QFile::encodeName(held).constData(), groups ? 02775 : 0755), 0);
        // The member's own folder in place of the clerk's.
        ASSERT_EQ(::chown(QFile::encodeName(trial).constData(), kOtherMember, users_), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(trial).constData(), 02775), 0);
        const QByteArray layouts = test::fileBytes(held + "/layout.dbf");
        const QByteArray memos = test::fileBytes(held + "/layout.dbt");

        const Ran start = runAsMember(kMember, {trial, "yes"});
        EXPECT_EQ(start.code, 0);
        for (const char* f : {"/layout.dbf", "/layout.dbt"})
            EXPECT_EQ(QFileInfo(trial + f).symLinkTarget(), held + f);
        if (groups) {
            EXPECT_FALSE(start.out.contains("message:")) << start.out.toStdString();
            // Brought in where the links lead.
            EXPECT_EQ(layoutRows(held), QStringList({"Adams|shipped adams", "Smith|user smith"}));
            continue;
        }
        EXPECT_TRUE(start.out.contains(
            "message: The shipped tables were not brought into your data files. Cannot replace " +
            trial + "/layout.dbf: it is a link to " + held +
            "/layout.dbf that the user qfother or any member of the group users could have "
            "put in its folder " +
            trial + ", and not every member of the group users may write " + held + "/layout.dbf"))
            << start.out.toStdString();
        EXPECT_EQ(test::fileBytes(held + "/layout.dbf"), layouts);
        EXPECT_EQ(test::fileBytes(held + "/layout.dbt"), memos);
        EXPECT_EQ(QDir(held).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot),
                  QStringList({"layout.dbf", "layout.dbt"}));
    }
}

}  // namespace
