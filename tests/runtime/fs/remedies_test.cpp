// One remedy per cause of a refused step, worded once, naming what the
// clerk can free on this workstation.
#include "runtime/fs/remedies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <cerrno>
#include <cstdio>

#include "harness/filebytes.h"
#include "harness/knownusers.h"
#include "harness/othermember.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/resolve.h"

using namespace qf::rt;

namespace {

class RemedyTest : public qf::test::StartFolderTest {
protected:
    void link(const QString& to, const QString& name) const {
        QFile::remove(path(name));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(name)).constData()),
            0);
    }
};

// Each cause has its own remedy, one sentence: the disk is named by the
// folder the file lies in, links followed; an index by the file a link
// leads to, rebuilt by a start of the program on every workstation rather
// than by a command some workstations grey; a link that leads nowhere is
// brought back, never removed. Only damage is answered with Restore, and no
// two causes share words. Without a name, each still reads whole.
TEST_F(RemedyTest, EachCauseIsFreedByItsOwnRemedy) {
    writeFile("share/layout.dbf", "designs");
    writeFile("share/prname.ntx", "index");
    ASSERT_TRUE(QDir().mkpath(path("start/folder.dbf")));
    link("../share/layout.dbf", "start/layout.dbf");
    link("../share/prname.ntx", "start/prname.ntx");
    link("../gone/prayers.dbf", "start/prayers.dbf");
    const QString share = path("share"), start = path("start");
    const struct {
        FailCause cause;
        const char* where;
        QString remedy;
        const char* without;  // with no name
    } rows[] = {
        {FailCause::Damaged, "start/layout.dbf",
         "Restore the data files from a backup with Restore on the Utilities menu. The file was "
         "left as it is.",
         nullptr},
        {FailCause::DamagedIndex, "start/prname.ntx",
         "Close its table on every workstation, remove the index file " + share +
             "/prname.ntx and start the program again: the start builds the index anew.",
         "Close its table on every workstation, remove its index file and start the program "
         "again: the start builds the index anew."},
        {FailCause::ReadOnly, "start/layout.dbf",
         "Make the disk that holds " + share + " writable, then try again.",
         "Make the disk it is on writable, then try again."},
        {FailCause::NoRoom, "start/layout.dbf",
         "Make room on the disk that holds " + share + ", then try again.",
         "Make room on the disk it is on, then try again."},
        {FailCause::TooLarge, "start/layout.dbf",
         "Have the IT raise the limit this user has on the size of a file, then try again.",
         "Have the IT raise the limit this user has on the size of a file, then try again."},
        {FailCause::NotAFile, "start/prayers.dbf",
         "Make the link " + start +
             "/prayers.dbf lead to the file, or bring back the disk it leads to, then try again.",
         "Move what is under its name away, then try again."},
        {FailCause::NotAFile, "start/folder.dbf",
         "Move what is under the name " + start + "/folder.dbf away, then try again.", nullptr},
        {FailCause::NameTaken, "start/.qfbackup.lock",
         "Move " + start + "/.qfbackup.lock elsewhere, then try again.",
         "Move what has that name elsewhere, then try again."},
        {FailCause::InUse, "start/layout.dbf", "Close it there, then try again.", nullptr},
        {FailCause::Unreached, "start/layout.dbf",
         "Bring back the disk that holds " + start + "/layout.dbf, then try again.",
         "Bring back the disk it is on, then try again."},
    };
    QSet<QString> told;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.where);
        const QString remedy = remedyFor(row.cause, path(row.where));
        EXPECT_EQ(remedy, row.remedy);
        EXPECT_EQ(remedy.contains("Restore"), row.cause == FailCause::Damaged);
        EXPECT_FALSE(remedy.contains("Reindex"));
        EXPECT_FALSE(remedy.contains("Remove that link"));
        if (row.without) {
            EXPECT_EQ(remedyFor(row.cause, QString()), row.without);
        }
        EXPECT_FALSE(told.contains(remedy));
        told.insert(remedy);
    }
    // Told after why, which becomes one sentence.
    EXPECT_EQ(withRemedy("Cannot write " + path("start/layout.dbf") + ": No space left on device",
                         FailCause::NoRoom, path("start/layout.dbf"), ", then run Backup again."),
              "Cannot write " + path("start/layout.dbf") +
                  ": No space left on device.\nMake room on the disk that holds " + share +
                  ", then run Backup again.");
}

// No right to write, for a member of the group: the remedy names what
// refused, as the words before it do (the folder, the owner of a file kept
// for its owner, the file, another member's link), and what this user may
// write is never named as refused. A Backup into a shared folder that keeps
// each file for its owner, over another member's backup, is told as that,
// once, in two sentences.
TEST_F(RemedyTest, NoRightIsToldAsWhatRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr gid_t kGroup = 100;
    constexpr uid_t kFolderOwner = 4400, kOther = 4322;
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    const auto setUp = [&](const QString& folder, uid_t owner, mode_t mode) {
        ASSERT_TRUE(QDir().mkpath(path(folder)));
        ASSERT_EQ(::chown(QFile::encodeName(path(folder)).constData(), owner, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path(folder)).constData(), mode), 0);
    };
    setUp("closed", 0, 0755);
    writeFile("closed/layout.dbf", "designs");
    writeFile("closed/maildata.dbf", "addresses");
    ASSERT_EQ(::chmod(QFile::encodeName(path("closed/maildata.dbf")).constData(), 0600), 0);
    // This user's own folder: only this user and root could have put its
    // files there.
    setUp("open", 65534, 0755);
    writeFile("open/layout.dbf", "designs");
    ASSERT_EQ(::chmod(QFile::encodeName(path("open/layout.dbf")).constData(), 0644), 0);
    writeFile("open/maildata.dbf", "addresses");
    ASSERT_EQ(::chmod(QFile::encodeName(path("open/maildata.dbf")).constData(), 0600), 0);
    setUp("bk", kFolderOwner, 01777);
    writeFile("bk/formats.dbf", "another member's backup");
    ASSERT_EQ(::chmod(QFile::encodeName(path("bk/formats.dbf")).constData(), 0666), 0);
    setUp("links", kFolderOwner, 01775);
    link("../open/layout.dbf", "links/layout.dbf");
    ASSERT_EQ(::lchown(QFile::encodeName(path("links/layout.dbf")).constData(), kOther, kGroup), 0);
    setUp("rootlinks", 0, 01775);
    link("../open/layout.dbf", "rootlinks/layout.dbf");
    ASSERT_EQ(::lchown(QFile::encodeName(path("rootlinks/layout.dbf")).constData(), kOther, kGroup),
              0);
    // Another member's links at an exchange file's name, to a folder, and in
    // a folder of the clerk's own.
    const auto othersLink = [&](const char* to, const char* name) {
        link(to, name);
        ASSERT_EQ(::lchown(QFile::encodeName(path(name)).constData(), kOther, kGroup), 0);
    };
    othersLink("../open/layout.dbf", "links/ydate.txt");
    othersLink("../open/layout.dbf", "rootlinks/ydate.txt");
    othersLink("../open", "links/share");
    othersLink("../open/maildata.dbf", "links/maildata.dbf");
    // Another member's own folder in place of one in a group folder that is
    // not sticky: any member could have put the folder there, and that
    // member each of its links.
    setUp("group", kFolderOwner, 02775);
    setUp("group/put", kOther, 0755);
    othersLink("../../open", "group/put/share");
    othersLink("../../open/layout.dbf", "group/put/layout.dbf");
    setUp("mine", 65534, 02775);
    setUp("shut", 65534, 0555);
    othersLink("../open/layout.dbf", "mine/layout.dbf");
    othersLink("../open/layout.dbf", "mine/ydate.txt");
    // Who can take the link away, and where it may lead instead: what every
    // member who may write in its folder may reach too, never a change of
    // rights through it.
    const auto remove = [&](const QString& who, const char* link, const char* what,
                            const char* may) {
        const QString folder = path(QString::fromLatin1(link).section('/', 0, -2));
        return who + "remove the link " + path(link) + "; if it should be there, make it lead to " +
               what + " that every member who may write in " + folder + " may " + may +
               " too, then try again.";
    };
    const auto owner = [&](const char* who, const char* folder) {
        return "Have the user number " + QString(who) + ", who owns the folder " + path(folder) +
               ", or root ";
    };
    const QString root = "Have root, who owns the folder " + path("rootlinks") + ", ";
    // A folder any member of the group could have put where it lies: that
    // folder's folder keeps each name for its owner, or what the step
    // reaches through it lets them all do what the step does (the file
    // itself, by its own path).
    const QString moved = owner("4400", "group") +
                          "make it keep each name for its owner (chmod +t " + path("group") +
                          "), let every member who may write in " + path("group") + " write " +
                          path("open/layout.dbf") + " too, or use a folder outside " +
                          path("group") + ", then try again.";
    const QString you = "You own the folder " + path("mine") + ": ";
    const struct {
        const char* what;
        const char* where;
        QString remedy;
        FailCause cause = FailCause::NoRight;
    } rows[] = {
        {"another member's link at an exchange file's name", "links/ydate.txt",
         remove(owner("4400", "links"), "links/ydate.txt", "a file", "write")},
        {"the same in a folder of root's", "rootlinks/ydate.txt",
         remove(root, "rootlinks/ydate.txt", "a file", "write")},
        {"another member's link to a folder, on the way", "links/share/layout.dbf",
         remove(owner("4400", "links"), "links/share", "a folder", "write in")},
        {"another member's link in the clerk's own folder", "mine/layout.dbf",
         remove(you, "mine/layout.dbf", "a file", "write")},
        {"the same at an exchange file's name", "mine/ydate.txt",
         remove(you, "mine/ydate.txt", "a file", "write")},
        {"a link to a folder in a folder another member could have put there",
         "group/put/share/layout.dbf", moved},
        {"a link at a table's name in the same", "group/put/layout.dbf", moved},
        {"a folder this user may not write in", "closed/layout.dbf",
         "Have the user root, who owns the folder " + path("closed") +
             ", let this user write in it, then try again."},
        {"a folder of this user's own it may not write in", "shut/layout.dbf",
         "Let this user write in the folder " + path("shut") + ", then try again."},
        {"a file this user may not write", "open/layout.dbf",
         "Have the user root, who owns " + path("open/layout.dbf") +
             ", let this user write it, then try again."},
        {"a file this user may not read", "open/maildata.dbf",
         "Have the user root, who owns " + path("open/maildata.dbf") +
             ", let this user read and write it, then try again."},
        {"a folder this user may write in, whose file refused", "open",
         "Let this user write the ordinary files in the folder " + path("open") +
             " (not what its links lead to), then try again."},
        // Open to all: its sticky bit stays, the file or another name frees it.
        {"a file kept for its owner", "bk/formats.dbf",
         "Choose another name, or have the user root, who owns " + path("bk/formats.dbf") +
             ", remove it or hand it over to this user, then try again."},
        {"a folder that keeps each file for its owner", "bk",
         "Choose another folder, or have those who own the files in " + path("bk") +
             " remove them or hand them over to this user, then try again."},
        {"another member's link", "links/layout.dbf",
         remove(owner("4400", "links"), "links/layout.dbf", "a file", "write")},
        {"another member's link in a folder of root's", "rootlinks/layout.dbf",
         remove(root, "rootlinks/layout.dbf", "a file", "write")},
        // A step that reads, or writes, the file where it is writes nothing
        // in its folder: the file alone is named, and only what the step needs.
        {"a file this user may not read, to be read", "closed/maildata.dbf",
         "Have the user root, who owns " + path("closed/maildata.dbf") +
             ", let this user read it, then try again.",
         FailCause::NoRightToRead},
        {"a file this user may not read, to be written", "closed/maildata.dbf",
         "Have the user root, who owns " + path("closed/maildata.dbf") +
             ", let this user read and write it, then try again.",
         FailCause::NoRightToChange},
        {"a file this user may not write, to be written", "closed/layout.dbf",
         "Have the user root, who owns " + path("closed/layout.dbf") +
             ", let this user write it, then try again.",
         FailCause::NoRightToChange},
        // A step that writes it where it is and in its folder: both at once.
        {"a folder and a file this user may not write, both to be written", "closed/layout.dbf",
         "Have the user root, who owns the folder " + path("closed") +
             ", let this user write in it, and have the user root, who owns " +
             path("closed/layout.dbf") + ", let this user write it, then try again.",
         FailCause::NoRightToReplace},
        {"a folder and a file this user may not read, both to be written", "closed/maildata.dbf",
         "Have the user root, who owns the folder " + path("closed") +
             ", let this user write in it, and have the user root, who owns " +
             path("closed/maildata.dbf") + ", let this user read and write it, then try again.",
         FailCause::NoRightToReplace},
        {"a file this user may not write in a folder it may, both to be written", "open/layout.dbf",
         "Have the user root, who owns " + path("open/layout.dbf") +
             ", let this user write it, then try again.",
         FailCause::NoRightToReplace},
        // A link to a file the group may read is followed to be read.
        {"another member's link, to be read", "links/maildata.dbf",
         remove(owner("4400", "links"), "links/maildata.dbf", "a file", "read"),
         FailCause::NoRightToRead},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(qf::test::asOtherMember(kGroup,
                                          [&] {
                                              const QString told =
                                                  remedyFor(row.cause, path(row.where));
                                              if (told != row.remedy)
                                                  std::fprintf(stderr, "%s\n", qPrintable(told));
                                              return told == row.remedy;
                                          }),
                  0);
    }
    // The Backup over another member's backup, as its refusal tells it.
    const QString file = path("bk/formats.dbf");
    EXPECT_EQ(qf::test::asOtherMember(
                  kGroup,
                  [&] {
                      const QString told =
                          withRemedy("Cannot replace " + file + ": " + writeRefusal(file, EPERM),
                                     FailCause::NoRight, path("bk"), ", then run Backup again.");
                      const QString want =
                          "Cannot replace " + file +
                          ": it belongs to the user root, and its folder " + path("bk") +
                          " lets only the owner of a file replace or remove it.\nChoose another "
                          "folder, or have those who own the files in " +
                          path("bk") +
                          " remove them or hand them over to this user, then run Backup again.";
                      if (told != want) std::fprintf(stderr, "%s\n", qPrintable(told));
                      return told == want;
                  }),
              0);
}

// A refused link's remedy followed as told frees the step, and the step then
// leads nowhere near what the refused link led to: the link removed and,
// where it should be there, made again (by anyone) leading where every
// member who may write in its folder may go too: a group folder, the
// group's table. The clerk's letter outside stays byte for byte, and its
// rights as they were.
TEST_F(RemedyTest, ARemedyFollowedAsToldFreesTheStepAndLeadsNowhereElse) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr gid_t kGroup = 100;
    constexpr uid_t kClerk = 65534, kFolderOwner = 4503, kOther = 4502;
    const QList<qf::test::KnownUser> known = {{"qfmember", kOther, {kOther, kGroup}},
                                              {"qfowner", kFolderOwner, {kFolderOwner, kGroup}}};
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    const auto own = [&](const QString& name, uid_t owner, mode_t mode) {
        ASSERT_EQ(::lchown(QFile::encodeName(path(name)).constData(), owner, kGroup), 0);
        if (mode) {
            ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), mode), 0);
        }
    };
    writeFile("outside/letter.txt", "the clerk's letter");
    own("outside", kClerk, 0755);
    own("outside/letter.txt", kClerk, 0644);
    ASSERT_TRUE(QDir().mkpath(path("groupfolder")));
    own("groupfolder", 0, 02775);
    writeFile("it/layout.dbf", "the designs");
    own("it", 0, 02775);
    own("it/layout.dbf", 0, 0664);
    ASSERT_TRUE(QDir().mkpath(path("group/put")));
    own("group", kFolderOwner, 02775);
    own("group/put", kOther, 0775);
    const struct {
        const char* what;
        const char* link;  // another member's, to the clerk's letter or its folder
        const char* to;
        const char* asked;   // what the step reaches through it
        const char* told;    // what the remedy says to do with it
        const char* madeTo;  // where it is made to lead again, empty: not made again
        uid_t madeBy;
        const char* reached;  // the file the step reaches then
    } rows[] = {
        {"a link at a folder", "group/share", "../outside", "group/share/notes.txt",
         "make it lead to a folder that every member who may write in", "../groupfolder", kOther,
         "groupfolder/notes.txt"},
        {"a link at a table's name", "group/layout.dbf", "../outside/letter.txt",
         "group/layout.dbf", "make it lead to a file that every member who may write in",
         "../it/layout.dbf", kOther, "it/layout.dbf"},
        {"a link at another file's name", "group/ydate.txt", "../outside/letter.txt",
         "group/ydate.txt", "remove the link", "", kClerk, "group/ydate.txt"},
        {"a link in a folder another member could have put there", "group/put/share",
         "../../outside", "group/put/share/notes.txt",
         "Have the user qfmember, who owns the folder", "../../groupfolder", 0,
         "groupfolder/notes.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        link(row.to, row.link);
        own(row.link, kOther, 0);
        // The step, as the clerk: refused with the remedy, or done.
        const auto step = [&](const char* remedy) {
            return qf::test::asMemberAmong(kGroup, known, [&] {
                const QString asked = path(row.asked);
                if (!QString::fromLatin1(row.asked).endsWith(".dbf")) {
                    QString error;
                    // As the yahrzeit list writes its exchange file.
                    const bool done = atomicWrite(asked, "notes", &error, Held::YahrzeitExchange);
                    if (remedy && !error.contains(remedy))
                        std::fprintf(stderr, "%s\n", qPrintable(error));
                    return remedy ? !done && error.contains(remedy) : done;
                }
                QString why, at;
                const std::optional<Resolved> file = resolve(asked, &why, &at);
                if (remedy) return !file && remedyFor(FailCause::NoRight, at).contains(remedy);
                return file && file->path() == path(row.reached);
            });
        };
        EXPECT_EQ(step(row.told), 0);
        // As told.
        ASSERT_TRUE(QFile::remove(path(row.link)));
        if (*row.madeTo) {
            link(row.madeTo, row.link);
            own(row.link, row.madeBy, 0);
        }
        EXPECT_EQ(step(nullptr), 0);
        if (!QString::fromLatin1(row.reached).endsWith(".dbf")) {
            EXPECT_EQ(qf::test::readAll(path(row.reached)), "notes");
            QFile::remove(path(row.reached));
        }
        EXPECT_EQ(qf::test::readAll(path("outside/letter.txt")), "the clerk's letter");
        EXPECT_EQ(
            QDir(path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"letter.txt"});
        struct stat letter {};
        ASSERT_EQ(::stat(QFile::encodeName(path("outside/letter.txt")).constData(), &letter), 0);
        EXPECT_EQ(letter.st_mode & 07777, 0644u);
        QFile::remove(path(row.link));
    }
    EXPECT_EQ(qf::test::readAll(path("it/layout.dbf")), "the designs");
}

}  // namespace
