// The one resolver of a written name: link by link, each judged by the
// link rule, to the folder that holds the file and its name there.
#include "runtime/fs/resolve.h"

#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "harness/accesslist.h"
#include "harness/filebytes.h"
#include "harness/knownusers.h"
#include "harness/othermember.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/door.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/heldfolders.h"
#include "runtime/fs/remedies.h"

using namespace qf::rt;

namespace {

using qf::test::AccessEntry;

// Gives `path` an access list that lets the user `uid` write in it too.
bool letWrite(const QString& path, uid_t uid) {
    return qf::test::grantAccess(path, {{AccessEntry::User, quint32(uid)}});
}

class ResolveTest : public qf::test::StartFolderTest {
protected:
    // Gives `name` (a link as itself) to `uid` and `gid`, and `mode` unless 0.
    static bool own(const QString& name, uid_t uid, gid_t gid, mode_t mode) {
        return ::lchown(QFile::encodeName(name).constData(), uid, gid) == 0 &&
               (mode == 0 || ::chmod(QFile::encodeName(name).constData(), mode) == 0);
    }
    // The group's table tables/layout.dbf, root's in a folder of the
    // group's, and the clerk's private letter private/letter.txt.
    void layTableAndLetter(uid_t clerk, gid_t group) {
        writeFile("tables/layout.dbf", "the designs");
        ASSERT_TRUE(own(path("tables"), 0, group, 02775));
        ASSERT_TRUE(own(path("tables/layout.dbf"), 0, group, 0664));
        writeFile("private/letter.txt", "the clerk's letter");
        ASSERT_TRUE(own(path("private"), clerk, clerk, 0700));
        ASSERT_TRUE(own(path("private/letter.txt"), clerk, clerk, 0600));
    }
    void link(const QString& to, const QString& name) const {
        QFile::remove(path(name));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(name)).constData()),
            0)
            << name.toStdString();
    }
};

// A name is followed to the file it stands for, however its links are
// written (relative to their own folder, absolute, in a chain, through a
// link to a folder, up from a folder reached through a link); a link to
// nothing names the file a write makes where it points. A name that leads
// nowhere a file could be is refused, saying what it is.
TEST_F(ResolveTest, ANameIsFollowedLinkByLinkToItsFolderAndName) {
    writeFile("data/layout.dbf", "the designs");
    writeFile("start/table.dbf", "plain");
    ASSERT_TRUE(QDir().mkpath(path("data/sub")));
    const QString data = path("data");
    link("../data/layout.dbf", "start/rel.dbf");
    link(data + "/layout.dbf", "start/abs.dbf");
    link("rel.dbf", "start/chain.dbf");
    link("../data/new.dbf", "start/dangling.dbf");
    link("../data", "start/datalink");
    link("datalink/layout.dbf", "start/viaFolderLink.dbf");
    link("../layout.dbf", "data/sub/up.dbf");
    link(data + "/sub", "start/sublink");
    link("../data", "start/toFolder.dbf");
    const struct {
        const char* asked;
        QString file;  // empty: refused
        NameOnDisk::Kind found;
        int links;
        int cause;
        QString why;
    } rows[] = {
        {"start/table.dbf", path("start/table.dbf"), NameOnDisk::File, 0, 0, {}},
        {"start/missing.dbf", path("start/missing.dbf"), NameOnDisk::Nothing, 0, 0, {}},
        {"start/rel.dbf", data + "/layout.dbf", NameOnDisk::File, 1, 0, {}},
        {"start/abs.dbf", data + "/layout.dbf", NameOnDisk::File, 1, 0, {}},
        {"start/chain.dbf", data + "/layout.dbf", NameOnDisk::File, 2, 0, {}},
        {"start/dangling.dbf", data + "/new.dbf", NameOnDisk::Nothing, 1, 0, {}},
        {"start/viaFolderLink.dbf", data + "/layout.dbf", NameOnDisk::File, 2, 0, {}},
        {"start/sublink/up.dbf", data + "/layout.dbf", NameOnDisk::File, 1, 0, {}},
        {"start/toFolder.dbf", data, NameOnDisk::Folder, 1, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        QString why;
        const std::optional<Resolved> file = resolve(path(row.asked), &why);
        ASSERT_TRUE(file.has_value()) << why.toStdString();
        EXPECT_EQ(QDir::cleanPath(file->path()), row.file);
        EXPECT_EQ(file->found.kind, row.found);
        EXPECT_EQ(file->links.size(), row.links);
        EXPECT_EQ(file->asked, path(row.asked));
        EXPECT_EQ(file->shown(), row.links == 0
                                     ? path(row.asked)
                                     : path(row.asked) + " (a link to " + file->path() + ")");
        // The folder handle is the folder that holds the file.
        EXPECT_EQ(file->folder.describe(file->name).kind, row.found);
    }

    link("round.dbf", "start/circle.dbf");
    link("circle.dbf", "start/round.dbf");
    link("../share/print.dbf", "start/unmounted.dbf");
    link("unmounted.dbf", "start/far.dbf");
    link("/", "start/root.dbf");
    link("start/table.dbf/x", "notAFolder.dbf");
    // A chain of 41 links to the table, one more than the system follows.
    link("table.dbf", "start/chain0.dbf");
    for (int i = 1; i <= 40; ++i)
        link(QString("chain%1.dbf").arg(i - 1), QString("start/chain%1.dbf").arg(i));
    const struct {
        const char* asked;
        int cause;
        QString why;
        const char* at;  // what the words are about
    } refused[] = {
        {"start/circle.dbf", ELOOP, "it is a link in a circle of links that lead to no file",
         "start/circle.dbf"},
        {"start/unmounted.dbf", ENOENT, "it is a link to ../share/print.dbf, which does not exist",
         "start/unmounted.dbf"},
        {"start/far.dbf", ENOENT,
         "it leads to " + path("start/unmounted.dbf") +
             ", which is a link to ../share/print.dbf, which does not exist",
         "start/unmounted.dbf"},
        {"start/root.dbf", EISDIR, "it is a link to /, which is not an ordinary file but a folder",
         "start/root.dbf"},
        {"notAFolder.dbf", ENOTDIR, "it is a link to start/table.dbf/x, which does not exist",
         "notAFolder.dbf"},
        {"start/nofolder/x.dbf", ENOENT, std::strerror(ENOENT), "start/nofolder/x.dbf"},
        {"start/chain40.dbf", ELOOP,
         "it is a link in a chain of more than 40 links, more than the system follows",
         "start/chain40.dbf"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.asked);
        QString why, at;
        errno = 0;
        EXPECT_FALSE(resolve(path(r.asked), &why, &at).has_value());
        EXPECT_EQ(errno, r.cause);
        EXPECT_EQ(why, r.why);
        EXPECT_EQ(at, path(r.at));
    }
    EXPECT_EQ(qf::test::readAll(data + "/layout.dbf"), "the designs");
}

// Once resolved, a file is reached through the folder that held it: the
// name asked made a link to another file, or that folder's own name made a
// link elsewhere, between the resolving and the write, change nothing of
// where the write goes, and what those links lead to stays as it was.
TEST_F(ResolveTest, AResolvedFileIsWrittenWhereItWasResolved) {
    writeFile("share/layout.dbf", "the group's designs");
    writeFile("outside/letter.txt", "the clerk's letter");
    ASSERT_TRUE(QDir().mkpath(path("start")));
    link("../share/layout.dbf", "start/layout.dbf");
    const std::optional<Resolved> file = resolve(path("start/layout.dbf"));
    ASSERT_TRUE(file.has_value());
    // Another member's hand between two steps.
    link(path("outside/letter.txt"), "start/layout.dbf");
    ASSERT_TRUE(QDir().rename(path("share"), path("share-moved")));
    link(path("outside"), "share");

    const QString work = "." + file->name + ".new";
    {
        const Fd made = openToWrite(*file, Held::Layouts, {Opening::Afresh, work});
        ASSERT_TRUE(made.valid());
        ASSERT_EQ(::write(made.get(), "new designs", 11), 11);
        ASSERT_EQ(::fsync(made.get()), 0);
    }
    ASSERT_TRUE(file->folder.rename(work, file->name, Folder::Replace::Allowed));
    EXPECT_EQ(qf::test::readAll(path("share-moved/layout.dbf")), "new designs");
    EXPECT_EQ(qf::test::readAll(path("outside/letter.txt")), "the clerk's letter");
    EXPECT_EQ(
        QDir(path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{"letter.txt"});
    EXPECT_TRUE(QFileInfo(path("start/layout.dbf")).isSymLink());
}

// A file's own owner, other than root and the user the step runs as,
// counts among who could have put it under its name, also in a folder
// nobody else may write in: there a file of another user's that this user
// may not write is refused for a write, named with its owner, and reached
// for a read it may make.
TEST_F(ResolveTest, AFilesOwnOwnerCountsWhereNobodyElseMayWriteInItsFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: a file of another user";
    constexpr uid_t kOther = 23352;
    writeFile("closed/letter.txt", "another user's letter");
    ASSERT_TRUE(own(path("closed"), 0, 0, 0755));
    ASSERT_TRUE(own(path("closed/letter.txt"), kOther, 0, 0444));
    QString why;
    errno = 0;
    EXPECT_FALSE(resolve(path("closed/letter.txt"), &why).has_value());
    EXPECT_EQ(errno, EPERM);
    EXPECT_TRUE(why.contains("the user number 23352")) << why.toStdString();
    EXPECT_TRUE(resolve(path("closed/letter.txt"), &why, nullptr, Reach::Read).has_value())
        << why.toStdString();
    EXPECT_EQ(qf::test::readAll(path("closed/letter.txt")), "another user's letter");
}

// The link rule, for a member of the group (the clerk) writing: through a
// link, a step reaches only what everyone who could have put the link where
// it lies may reach themselves. Who could have put it is the folder's owner,
// its group where the group may write in it, and anyone where others may or
// its access list lets another user write there; who made the link changes
// nothing, and in a sticky folder too any member could have moved it in
// from elsewhere. So a link to the group's own table leads there
// whoever made it, one to the clerk's private letter only from a folder
// only the clerk or root may write in. The refusal names the link, who could
// have put it there and who may not go where it leads, and its remedy who
// can take it away and where it may lead instead.
TEST_F(ResolveTest, ALinkLeadsOnlyWhereEveryoneWhoCouldHavePutItThereMayGo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kClerk = 65534, kOtherClerk = 4501, kMember = 4322, kUnknown = 23351;
    constexpr gid_t kGroup = 100;
    const QList<qf::test::KnownUser> known = {{"qfclerk2", kOtherClerk, {kOtherClerk, kGroup}},
                                              {"qfmember", kMember, {kMember, kGroup}}};
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    layTableAndLetter(kClerk, kGroup);
    // The clerk's own folder, for a link of its own on the way.
    ASSERT_TRUE(QDir().mkpath(path("mine")));
    ASSERT_TRUE(own(path("mine"), kClerk, kGroup, 0755));
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    const QString shared = path("shared"), name = path("shared/layout.dbf");
    const QString toTable = "../tables/layout.dbf", toLetter = "../private/letter.txt";
    const QString groupShare = "the user qfclerk2 or any member of the group users";
    // The link's own owner counts too.
    const QString membersLink =
        "the user qfclerk2, the user qfmember or any member of the group users";
    const auto refusal = [&](const QString& makers, const QString& who) {
        return "a link to " + toLetter + " that " + makers + " could have put in its folder " +
               shared + ", and " + who;
    };
    const QString otherClerkMayNot =
        "not every member of the group users may enter the folder " + path("private");
    const QString remedy = "Have the user qfclerk2, who owns the folder " + shared +
                           ", or root remove the link " + name +
                           "; if it should be there, make it lead to a file that every member "
                           "who may write in " +
                           shared + " may write too, then try again.";
    const struct {
        const char* what;
        uid_t folderOwner;
        gid_t folderGroup;
        mode_t folder;
        uid_t linkOwner;
        QString to;
        bool viaOwnLink;  // the clerk asks for its own link in mine/, which leads there
        QString why;      // empty: followed to `to`
        QString told;     // the remedy, where refused
    } rows[] = {
        {"another clerk's link to the group's table, in the share it made",
         kOtherClerk,
         kGroup,
         02775,
         kOtherClerk,
         toTable,
         false,
         {},
         {}},
        {"another member's link to the group's table in a group share",
         kOtherClerk,
         kGroup,
         02775,
         kMember,
         toTable,
         false,
         {},
         {}},
        {"another member's link to the clerk's letter in a group share", kOtherClerk, kGroup, 02775,
         kMember, toLetter, false, "it is " + refusal(membersLink, otherClerkMayNot), remedy},
        {"the clerk's own link there", kOtherClerk, kGroup, 02775, kClerk, toLetter, false,
         "it is " + refusal(groupShare, otherClerkMayNot), remedy},
        {"the share owner's link there", kOtherClerk, kGroup, 02775, kOtherClerk, toLetter, false,
         "it is " + refusal(groupShare, otherClerkMayNot), remedy},
        {"root's link there", kOtherClerk, kGroup, 02775, 0, toLetter, false,
         "it is " + refusal(groupShare, otherClerkMayNot), remedy},
        // Any member could have moved it there.
        {"another member's link in a sticky group share", kOtherClerk, kGroup, 03775, kMember,
         toLetter, false, "it is " + refusal(membersLink, otherClerkMayNot), remedy},
        {"past the clerk's own link", kOtherClerk, kGroup, 02775, kMember, toLetter, true,
         "it leads to " + name + ", which is " + refusal(membersLink, otherClerkMayNot), remedy},
        {"root's link in a folder of root's", 0, 0, 0755, 0, toLetter, false, {}, {}},
        // Who made a link, or may give it other rights, counts, though the
        // folder no longer lets them write in it: named as what this
        // computer knows of them.
        {"a link of a user number this computer does not know, in a folder of root's", 0, 0, 0755,
         kUnknown, toLetter, false,
         "it is " + refusal("the user root or the user number 23351, whom this computer does not "
                            "know,",
                            "the user number 23351 may not enter the folder " + path("private")),
         "Have root, who owns the folder " + shared + ", remove the link " + name +
             "; if it should be there, make it lead to a file that every member who may write in " +
             shared + " may write too, then try again."},
        {"the clerk's link in a folder of its own",
         kClerk,
         kGroup,
         0755,
         kClerk,
         toLetter,
         true,
         {},
         {}},
        {"root's link to the group's table in a folder anyone may write in", 0, 0, 0777, 0, toTable,
         false,
         "it is a link to " + toTable + " that anyone could have put in its folder " + shared +
             ", and not everyone may write " + path("tables/layout.dbf"),
         "Have root, who owns the folder " + shared + ", remove the link " + name +
             "; if it should be there, make it lead to a file that everyone may write too, then "
             "try again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        link(row.to, "shared/layout.dbf");
        ASSERT_TRUE(own(name, row.linkOwner, kGroup, 0));
        ASSERT_TRUE(own(shared, row.folderOwner, row.folderGroup, row.folder));
        const QString asked = row.viaOwnLink ? path("mine/mine.dbf") : name;
        if (row.viaOwnLink) {
            link(name, "mine/mine.dbf");
            ASSERT_TRUE(own(asked, kClerk, kGroup, 0));
        }
        const QString reached = QDir::cleanPath(shared + "/" + row.to);
        EXPECT_EQ(qf::test::asMemberAmong(
                      kGroup, known,
                      [&] {
                          QString why, at;
                          const std::optional<Resolved> file = resolve(asked, &why, &at);
                          const int cause = errno;
                          bool as = file.has_value() == row.why.isEmpty();
                          if (file)
                              as = as && QDir::cleanPath(file->path()) == reached &&
                                   file->found.kind == NameOnDisk::File;
                          else
                              as = as && cause == EPERM && why == row.why && at == name &&
                                   remedyFor(FailCause::NoRight, at) == row.told;
                          if (!as)
                              std::fprintf(stderr, "%s\n%s\n", qPrintable(why),
                                           qPrintable(remedyFor(FailCause::NoRight, at)));
                          return as;
                      }),
                  0);
        QFile::remove(path("mine/mine.dbf"));
    }

    // Another member's access list on a folder of root's lets that member
    // put a link there: one to the group's table is refused, as no one but
    // the group may write the table.
    link(toTable, "shared/layout.dbf");
    ASSERT_TRUE(own(name, 0, 0, 0));
    ASSERT_TRUE(own(shared, 0, 0, 0755));
    ASSERT_TRUE(letWrite(shared, kMember));
    EXPECT_EQ(qf::test::asOtherMember(kGroup,
                                      [&] {
                                          QString why;
                                          return !resolve(name, &why) && errno == EPERM &&
                                                 why.contains(
                                                     "that the user root or the user "
                                                     "number 4322, whom this computer does "
                                                     "not know, could have put in its "
                                                     "folder " +
                                                     shared);
                                      }),
              0);

    // Into a folder the writer may not write in: named past the link.
    link(toTable, "mine/layout.dbf");
    ASSERT_TRUE(own(path("mine/layout.dbf"), kClerk, kGroup, 0));
    ASSERT_TRUE(own(path("tables"), kClerk, kGroup, 0555));
    ASSERT_TRUE(own(path("tables/layout.dbf"), kClerk, kGroup, 0664));
    EXPECT_EQ(qf::test::asOtherMember(
                  kGroup,
                  [&] {
                      const std::optional<Resolved> file = resolve(path("mine/layout.dbf"));
                      if (!file) return false;
                      const QString why = replaceRefusal(*file);
                      return errno == EACCES && why == "it is a link to " + path("tables") +
                                                           "/layout.dbf, and this user may not "
                                                           "make or replace files in its folder " +
                                                           path("tables");
                  }),
              0);
    EXPECT_EQ(qf::test::readAll(path("tables/layout.dbf")), "the designs");
    EXPECT_EQ(qf::test::readAll(path("private/letter.txt")), "the clerk's letter");
}

// An access-list entry that lets a user or a group write in a link's folder
// counts as who it names: the folder's own group named there is among those
// who could have put the link (a link to the clerk's letter refused, the
// clerk, who owns the folder, never named among them), and
// another user named there is that user, not anyone (root's links to the
// group's table in a folder granted to the group or to another clerk of
// it are followed).
TEST_F(ResolveTest, AccessListEntriesCountAsWhoTheyName) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kClerk = 65534, kOtherClerk = 4501, kMember = 4502;
    constexpr gid_t kGroup = 100;
    const QList<qf::test::KnownUser> known = {{"qfclerk2", kOtherClerk, {kOtherClerk, kGroup}},
                                              {"qfmember", kMember, {kMember}}};
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    layTableAndLetter(kClerk, kGroup);
    const QString shared = path("shared"), name = shared + "/layout.dbf";
    const QString letter = "../private/letter.txt", table = "../tables/layout.dbf";

    // Links in a folder granted by its access list.
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString mayNotEnter =
        ", and not every member of the group users may enter the folder " + path("private");
    const struct {
        const char* what;
        uid_t folderOwner;
        QList<AccessEntry> granted;
        QString to;
        QString why;  // empty: followed
    } links[] = {
        {"the folder's own group granted by an entry",
         kClerk,
         {{AccessEntry::Group, kGroup}},
         letter,
         "it is a link to " + letter + " that any member of the group users could have put in " +
             "its folder " + shared + mayNotEnter},
        {"another user granted by an entry, as who it names",
         0,
         {{AccessEntry::User, kMember}},
         letter,
         "it is a link to " + letter + " that the user root or the user qfmember could have put " +
             "in its folder " + shared + ", and the user qfmember may not enter the folder " +
             path("private")},
        {"root's link to the group's table in a folder granted to the group",
         0,
         {{AccessEntry::Group, kGroup}},
         table,
         {}},
        {"root's link to the group's table in a folder granted to another clerk",
         0,
         {{AccessEntry::User, kOtherClerk}},
         table,
         {}},
    };
    for (const auto& row : links) {
        SCOPED_TRACE(row.what);
        link(row.to, "shared/layout.dbf");
        ASSERT_TRUE(own(name, row.folderOwner, kGroup, 0));
        ASSERT_TRUE(own(shared, row.folderOwner, kGroup, 0755));
        ASSERT_TRUE(qf::test::grantAccess(shared, row.granted));
        EXPECT_EQ(qf::test::asMemberAmong(kGroup, known,
                                          [&] {
                                              QString why;
                                              const bool followed = resolve(name, &why).has_value();
                                              if (why != row.why)
                                                  std::fprintf(stderr, "%s\n", qPrintable(why));
                                              return followed == row.why.isEmpty() &&
                                                     (followed || errno == EPERM) && why == row.why;
                                          }),
                  0);
        ASSERT_TRUE(qf::test::dropAccess(shared));
    }

    EXPECT_EQ(qf::test::readAll(path("private/letter.txt")), "the clerk's letter");
}

// A group whose members the tables list is judged by each of them as the
// system would: where each member reaches the file by an access-list entry
// of its own (the group's class only reads it), a member's link to it is
// followed. A user added to the group while the program runs counts from
// the account files' change on: the link is then refused.
TEST_F(ResolveTest, AGroupIsJudgedByTheMembersTheAccountFilesListNow) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kClerk = 4504, kMember = 4502, kNewcomer = 4503;
    constexpr gid_t kGroup = 100;
    const QList<qf::test::KnownUser> known = {{"qfclerk", kClerk, {kClerk, kGroup}},
                                              {"qfmember", kMember, {kMember, kGroup}},
                                              {"qfnewcomer", kNewcomer, {kNewcomer}}};
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    writeFile("tables/layout.dbf", "the designs");
    ASSERT_TRUE(own(path("tables"), 0, kGroup, 0755));
    ASSERT_TRUE(own(path("tables/layout.dbf"), 0, kGroup, 0640));
    ASSERT_TRUE(qf::test::grantAccess(path("tables/layout.dbf"),
                                      {{AccessEntry::User, kClerk}, {AccessEntry::User, kMember}}));
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    link("../tables/layout.dbf", "shared/layout.dbf");
    ASSERT_TRUE(own(path("shared/layout.dbf"), kMember, kGroup, 0));
    ASSERT_TRUE(own(path("shared"), 0, kGroup, 02775));
    const QString name = path("shared/layout.dbf");
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {kGroup};
        if (!qf::test::knowUsersHere(known) || ::setgroups(1, groups) != 0) ::_exit(3);
        qf::test::actAs(kClerk, kClerk);
        QString why;
        if (!resolve(name, &why)) {
            std::fprintf(stderr, "before: %s\n", qPrintable(why));
            ::_exit(1);
        }
        // The newcomer added to the group, as `usermod -aG` does.
        ::setfsuid(0);
        QFile table("/etc/group");
        if (!table.open(QIODevice::ReadWrite)) ::_exit(3);
        QByteArray text = table.readAll().replace(",qfmember", ",qfmember,qfnewcomer");
        if (!table.seek(0) || table.write(text) != text.size()) ::_exit(3);
        table.close();
        qf::test::actAs(kClerk, kClerk);
        const bool refused = !resolve(name, &why) && errno == EPERM &&
                             why.contains("not every member of the group users may write " +
                                          path("tables/layout.dbf"));
        if (!refused) std::fprintf(stderr, "after: %s\n", qPrintable(why));
        ::_exit(refused ? 0 : 2);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A file whose access list names its own group with write lets every
// member write it, whatever its group bits say: a member's link to it in a
// folder of the group's is followed; without the entry it is refused.
TEST_F(ResolveTest, AnEntryNamingAFilesOwnGroupLetsThatGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kMember = 4502;
    constexpr gid_t kGroup = 100;
    const QList<qf::test::KnownUser> known = {{"qfmember", kMember, {kMember, kGroup}}};
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    writeFile("tables/layout.dbf", "the designs");
    ASSERT_TRUE(own(path("tables"), 0, kGroup, 0755));
    ASSERT_TRUE(own(path("tables/layout.dbf"), 0, kGroup, 0644));
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    link("../tables/layout.dbf", "shared/layout.dbf");
    ASSERT_TRUE(own(path("shared/layout.dbf"), kMember, kGroup, 0));
    ASSERT_TRUE(own(path("shared"), 0, kGroup, 02775));
    const QString name = path("shared/layout.dbf");
    const QString refused =
        "not every member of the group users may write " + path("tables/layout.dbf");
    // Whether a member's walk is `followed`, or refused in those words.
    const auto asMember = [&](bool followed) {
        return qf::test::asMemberAmong(kGroup, known, [&] {
            QString why;
            const bool done = resolve(name, &why).has_value();
            if (done != followed || (!done && !why.contains(refused)))
                std::fprintf(stderr, "%s\n", qPrintable(why));
            return done == followed && (done || why.contains(refused));
        });
    };
    EXPECT_EQ(asMember(false), 0);
    ASSERT_TRUE(
        qf::test::grantAccess(path("tables/layout.dbf"), {{qf::test::AccessEntry::Group, kGroup}}));
    EXPECT_EQ(asMember(true), 0);
}

// A file under the name a step reaches (no link) is judged by who could
// have put it there: its own owner, though the folder no longer lets it
// make files there, and whoever may make files in its folder (the clerk's
// own file in the group's folder, which not every member may write). The walk
// judges the file it finds; the open judges the file it opens, one put
// under the name after the walk too. A second name of the clerk's private
// letter in the group's data folder is told by that name, which any member
// could have made, not by where the folder lies; in a folder everyone may
// write in, its remedy is told of everyone. A file its owner may write
// itself is written.
TEST_F(ResolveTest, AFileIsJudgedByWhoCouldHavePutItUnderTheName) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kClerk = 65534, kMember = 4322;
    constexpr gid_t kGroup = 100;
    const QList<qf::test::KnownUser> known = {{"qfmember", kMember, {kMember, kGroup}}};
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    // The clerk's own folder, holding the member's files: one the member
    // keeps read-only for itself, its group writing it, and one it writes.
    for (const char* f : {"own.dbf", "swapped.dbf", "theirs.dbf", "later.dbf", "writable.dbf"})
        writeFile(QString("mine/") + f, f);
    ASSERT_TRUE(own(path("mine"), kClerk, kGroup, 0755));
    for (const char* f : {"own.dbf", "swapped.dbf"})
        ASSERT_TRUE(own(path(QString("mine/") + f), kClerk, kGroup, 0644));
    for (const char* f : {"theirs.dbf", "later.dbf"})
        ASSERT_TRUE(own(path(QString("mine/") + f), kMember, kGroup, 0464));
    ASSERT_TRUE(own(path("mine/writable.dbf"), kMember, kGroup, 0664));
    // The group's share and data folder, in which a second name of the
    // clerk's private letter was made.
    writeFile("private/letter.txt", "the clerk's letter");
    ASSERT_TRUE(own(path("private"), kClerk, kClerk, 0700));
    ASSERT_TRUE(own(path("private/letter.txt"), kClerk, kClerk, 0600));
    ASSERT_TRUE(QDir().mkpath(path("share/data")));
    ASSERT_EQ(::link(QFile::encodeName(path("private/letter.txt")).constData(),
                     QFile::encodeName(path("share/data/layout.dbf")).constData()),
              0);
    ASSERT_TRUE(own(path("share"), 0, kGroup, 02775));
    ASSERT_TRUE(own(path("share/data"), 0, kGroup, 02775));
    // The group's folder, where nobody else could have put the folder
    // itself: the group's table, and the clerk's own file beside it.
    writeFile("group/table.dbf", "the group's");
    writeFile("group/clerks.dbf", "the clerk's own");
    ASSERT_TRUE(own(path("group"), 0, kGroup, 02775));
    ASSERT_TRUE(own(path("group/table.dbf"), 0, kGroup, 0664));
    writeFile("group/own.dbf", "the clerk's own");
    for (const char* f : {"own.dbf", "clerks.dbf"})
        ASSERT_TRUE(own(path(QString("group/") + f), kClerk, kGroup, 0644));
    // A folder of root's everyone may write in, holding the member's file.
    writeFile("open/theirs.dbf", "the member's");
    ASSERT_TRUE(own(path("open"), 0, 0, 01777));
    ASSERT_TRUE(own(path("open/theirs.dbf"), kMember, kGroup, 0464));

    const QString member = "the user qfmember could have put ",
                  anyMember = "the user root or any member of the group users could have put ",
                  inGroup = " where it lies, in its folder " + path("group") +
                            ", and not every member of the group users may write ";
    const QString second = path("share/data/layout.dbf"), open = path("open/theirs.dbf");
    const struct {
        const char* what;
        const char* name;
        const char* swapIn;  // renamed onto the name between the walk and the open
        QString why;         // empty: opened to write
        QString remedy;      // empty: not asked
    } rows[] = {
        {"the clerk's own file", "mine/own.dbf", nullptr, {}, {}},
        {"the member's file it writes itself", "mine/writable.dbf", nullptr, {}, {}},
        {"the member's file it may not write itself, found by the walk",
         "mine/theirs.dbf",
         nullptr,
         member + path("mine/theirs.dbf") + " where it lies, in its folder " + path("mine") +
             ", and the user qfmember may not write " + path("mine/theirs.dbf"),
         {}},
        {"the same put under the name after the walk, found by the open",
         "mine/swapped.dbf",
         "mine/later.dbf",
         member + path("mine/swapped.dbf") + " where it lies, in its folder " + path("mine") +
             ", and the user qfmember may not write " + path("mine/swapped.dbf"),
         {}},
        {"the clerk's own file in the group's folder, found by the walk",
         "group/own.dbf",
         nullptr,
         anyMember + path("group/own.dbf") + inGroup + path("group/own.dbf"),
         {}},
        {"the clerk's file put in place of the group's table after the walk, found by the open",
         "group/table.dbf",
         "group/clerks.dbf",
         anyMember + path("group/table.dbf") + inGroup + path("group/table.dbf"),
         {}},
        {"a second name of the clerk's letter in the group's data folder", "share/data/layout.dbf",
         nullptr,
         "the user root or any member of the group users could have put " + second +
             " where it lies, in its folder " + path("share/data") +
             ", and not every member of the group users may write " + second,
         "Have root, who owns the folder " + path("share/data") +
             ", let every member who may write in " + path("share/data") + " write " + second +
             " too, or use a folder outside " + path("share/data") + ", then try again."},
        {"the member's file in a folder everyone may write in", "open/theirs.dbf", nullptr,
         "anyone could have put " + open + " where it lies, in its folder " + path("open") +
             ", and not everyone may write " + open,
         "Have root, who owns the folder " + path("open") + ", let everyone write " + open +
             " too, or use a folder outside " + path("open") + ", then try again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString name = path(row.name);
        const QByteArray before = qf::test::readAll(row.swapIn ? path(row.swapIn) : name);
        EXPECT_EQ(qf::test::asMemberAmong(
                      kGroup, known,
                      [&] {
                          QString why, at;
                          const std::optional<Resolved> file = resolve(name, &why, &at);
                          bool as = true;
                          if (file && row.swapIn) {
                              as = ::rename(QFile::encodeName(path(row.swapIn)).constData(),
                                            QFile::encodeName(name).constData()) == 0;
                          }
                          Fd fd;
                          if (file)
                              fd = openToWrite(*file, meantAt(*file), {Opening::InPlace}, &why);
                          const int cause = errno;
                          if (row.why.isEmpty()) return as && fd.valid();
                          as = as && !fd.valid() && cause == EPERM && why == row.why &&
                               (file.has_value() == (row.swapIn != nullptr));
                          const QString remedy = row.remedy.isEmpty()
                                                     ? QString()
                                                     : remedyFor(FailCause::NoRight, name);
                          if (!as || remedy != row.remedy)
                              std::fprintf(stderr, "%s\n%s\n", qPrintable(why), qPrintable(remedy));
                          return as && remedy == row.remedy;
                      }),
                  0);
        EXPECT_EQ(qf::test::readAll(name), before);
    }
    EXPECT_EQ(qf::test::readAll(path("private/letter.txt")), "the clerk's letter");
}

// A ".." lands where the kernel puts it: past a link anyone could have put
// in a folder open to everyone, it lands in a folder of the clerk's that
// not everyone may enter, though everything below it is open to them;
// refused there, never let through because what follows is open.
TEST_F(ResolveTest, ADotDotIsRefusedWhereItLandsThoughWhatFollowsIsOpen) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kClerk = 65534;
    constexpr gid_t kGroup = 100;
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    writeFile("x/sub/file.dbf", "the clerk's file");
    ASSERT_TRUE(QDir().mkpath(path("mine")));
    link("../x/sub/b.dbf", "mine/a.dbf");
    link("../sub/file.dbf", "x/sub/b.dbf");
    ASSERT_TRUE(own(path("mine"), kClerk, kClerk, 0755));
    ASSERT_TRUE(own(path("mine/a.dbf"), kClerk, kClerk, 0));
    ASSERT_TRUE(own(path("x"), kClerk, kClerk, 0700));
    ASSERT_TRUE(own(path("x/sub"), kClerk, kClerk, 0777));
    ASSERT_TRUE(own(path("x/sub/b.dbf"), kClerk, kClerk, 0));
    ASSERT_TRUE(own(path("x/sub/file.dbf"), kClerk, kClerk, 0666));
    const QString why = "it leads to " + path("x/sub/b.dbf") +
                        ", which is a link to ../sub/file.dbf that anyone could have put in its "
                        "folder " +
                        path("x/sub") + ", and not everyone may enter the folder " + path("x");
    EXPECT_EQ(qf::test::asOtherMember(kGroup,
                                      [&] {
                                          QString told;
                                          const bool followed =
                                              resolve(path("mine/a.dbf"), &told).has_value();
                                          if (told != why)
                                              std::fprintf(stderr, "%s\n", qPrintable(told));
                                          return !followed && errno == EPERM && told == why;
                                      }),
              0);
}

// A ".." in a link's text is judged as the folder it lands in, never by the
// way the walk came: the clerk's own link "../tables/maildata.dbf" in the
// held data folder leads to the group's table; once another member has
// moved the data folder into a folder of its own, whose tables/ holds its
// link to the clerk's letter, the same link is refused there, told as the
// folder moved, where it lies now and whose folder holds it: its remedy
// puts the folder back, never removes the clerk's correct link, and
// followed as told frees the step. A folder whose state cannot be read past
// a link (a share going bad) refuses in the system's words.
TEST_F(ResolveTest, ADotDotIsJudgedAsTheFolderItLandsIn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving folders to other users";
    constexpr uid_t kClerk = 65534, kMember = 4322;
    constexpr gid_t kGroup = 100;
    const auto own = [](const QString& name, uid_t uid, gid_t gid, mode_t mode) {
        ASSERT_EQ(::lchown(QFile::encodeName(name).constData(), uid, gid), 0);
        if (mode) {
            ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), mode), 0);
        }
    };
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    writeFile("share/tables/maildata.dbf", "the group's addresses");
    ASSERT_TRUE(QDir().mkpath(path("share/data")));
    link("../tables/maildata.dbf", "share/data/maildata.dbf");
    for (const char* folder : {"share", "share/data", "share/tables"})
        own(path(folder), kClerk, kGroup, 02775);
    own(path("share/tables/maildata.dbf"), kClerk, kGroup, 0664);
    own(path("share/data/maildata.dbf"), kClerk, kGroup, 0);
    writeFile("private/letter.txt", "the clerk's letter");
    own(path("private"), kClerk, kClerk, 0700);
    own(path("private/letter.txt"), kClerk, kClerk, 0600);
    ASSERT_TRUE(QDir().mkpath(path("members/tables")));
    link(path("private/letter.txt"), "members/tables/maildata.dbf");
    own(path("members"), kMember, kMember, 0755);
    own(path("members/tables"), kMember, kMember, 0755);
    own(path("members/tables/maildata.dbf"), kMember, kMember, 0);

    const QString data = path("share/data"), asked = data + "/maildata.dbf";
    ASSERT_TRUE(holdFolder(HeldFolder::Data, data));
    const auto letGo = qScopeGuard([] { holdFolder(HeldFolder::Data, QString()); });
    std::optional<Resolved> file = resolve(asked);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path(), path("share/tables/maildata.dbf"));

    // A share going bad: the state of the folder the link lies in.
    setStateFault([&](const QString& at) { return at == data ? EIO : 0; });
    QString why, at;
    EXPECT_FALSE(resolve(asked, &why, &at).has_value());
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(why, std::strerror(EIO));
    setStateFault({});

    // Another member moves the held folder into a folder of its own.
    ASSERT_EQ(::rename(QFile::encodeName(data).constData(),
                       QFile::encodeName(path("members/data")).constData()),
              0);
    file = resolve(asked, &why, &at);
    EXPECT_FALSE(file.has_value());
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(why, "the folder " + data + " was moved away: it lies now at " +
                       path("members/data") + ", in the folder " + path("members") +
                       " that the user number 4322 owns")
        << why.toStdString();
    EXPECT_EQ(at, data);
    const QString remedy = remedyFor(FailCause::NoRight, at);
    EXPECT_EQ(remedy, "Have the user number 4322, who owns the folder " + path("members") +
                          ", or root move the folder " + path("members/data") + " back to " + data +
                          ", then try again.")
        << remedy.toStdString();
    EXPECT_FALSE(remedy.contains("remove the link"));
    EXPECT_EQ(qf::test::readAll(path("private/letter.txt")), "the clerk's letter");

    // As told: the folder back where it was held, the clerk's link as it was.
    ASSERT_EQ(::rename(QFile::encodeName(path("members/data")).constData(),
                       QFile::encodeName(data).constData()),
              0);
    file = resolve(asked, &why, &at);
    ASSERT_TRUE(file.has_value()) << why.toStdString();
    EXPECT_EQ(file->path(), path("share/tables/maildata.dbf"));
    EXPECT_EQ(QFile::symLinkTarget(asked), path("share/tables/maildata.dbf"));
}

}  // namespace
