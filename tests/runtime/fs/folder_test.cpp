// A handle on a folder: every step on a name is taken relative to it and
// takes the name as what it is, never through a link.
#include "runtime/fs/folder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "harness/filebytes.h"
#include "harness/knownusers.h"
#include "harness/othermember.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/door.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"

using namespace qf::rt;

namespace {

class FolderTest : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        writeFile("outside/letter.txt", "the clerk's letter");
        writeFile("outside/photos/photo.jpg", "photo");
        ASSERT_TRUE(QDir().mkpath(path("work")));
    }
    void link(const QString& to, const QString& name) const {
        ASSERT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(name)).constData()),
            0)
            << name.toStdString();
    }
    // What lies outside the folder a step works in stays as it was.
    void expectOutsideKept() const {
        EXPECT_EQ(qf::test::readAll(path("outside/letter.txt")), "the clerk's letter");
        EXPECT_EQ(qf::test::readAll(path("outside/photos/photo.jpg")), "photo");
        EXPECT_EQ(
            QDir(path("outside"))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList({"letter.txt", "photos"}));
    }
    Folder work() const {
        QString why;
        Folder folder = openFolder(path("work"), &why);
        EXPECT_TRUE(folder.isOpen()) << why.toStdString();
        return folder;
    }
};

// Every kind of name meets every step as what it is: a step on a file works,
// a link is never followed (opened, emptied or given a second name through)
// but removed as itself, a folder is entered only by the steps that take a
// folder, and nothing outside the folder moves. Each refusal gives its
// errno and says what the name is.
TEST_F(FolderTest, EveryStepTakesANameAsWhatItIs) {
    enum Made {
        File,
        Folder_,
        Pipe,
        Socket,
        LinkToFile,
        LinkToFolder,
        LinkToNothing,
        Circle,
        Chain,  // of more links than the system follows, to a file
        None
    };
    const struct {
        const char* name;
        Made made;
        const char* what;  // describe(): %1 the outside folder
        int open;          // errno of openFile, 0 opens
        const char* openWhy;
        int removed;        // errno of remove, 0 removes
        int folderRemoved;  // errno of removeFolder, 0 removes (or nothing there)
        int secondName;     // errno of secondName, 0 makes one
        bool createNew;     // createFile(New) makes it (the name was free)
    } rows[] = {
        {"file", File, "a file", 0, nullptr, 0, ENOTDIR, 0, false},
        {"folder", Folder_, "a folder", EISDIR, "it is not an ordinary file but a folder", EISDIR,
         0, EISDIR, false},
        {"pipe", Pipe, "a pipe", EINVAL, "it is not an ordinary file but a pipe", 0, ENOTDIR,
         EINVAL, false},
        {"socket", Socket, "a socket", EINVAL, "it is not an ordinary file but a socket", 0,
         ENOTDIR, EINVAL, false},
        {"linkToFile", LinkToFile, "a link to %1/letter.txt, which is a file", ELOOP,
         "it is a link to %1/letter.txt, which is a file", 0, ELOOP, ELOOP, false},
        {"linkToFolder", LinkToFolder, "a link to %1, which is a folder", ELOOP,
         "it is a link to %1, which is a folder", 0, ELOOP, ELOOP, false},
        {"linkToNothing", LinkToNothing, "a link to %1/gone.txt, which does not exist", ELOOP,
         "it is a link to %1/gone.txt, which does not exist", 0, ELOOP, ELOOP, false},
        {"circle", Circle, "a link in a circle of links that lead to no file", ELOOP,
         "it is a link in a circle of links that lead to no file", 0, ELOOP, ELOOP, false},
        {"chain", Chain, "a link in a chain of more than 40 links, more than the system follows",
         ELOOP, "it is a link in a chain of more than 40 links, more than the system follows", 0,
         ELOOP, ELOOP, false},
        {"missing", None, "nothing", ENOENT, nullptr, 0, 0, ENOENT, true},
    };
    const QString outside = path("outside");
    int sockets[16];
    int socketsMade = 0;
    const auto make = [&](Made made, const QString& name) {
        const QString at = path("work/" + name);
        const QByteArray native = QFile::encodeName(at);
        switch (made) {
            case File:
                writeFile("work/" + name, "own bytes");
                break;
            case Folder_:
                writeFile("work/" + name + "/inner/file", "inside");
                break;
            case Pipe:
                ASSERT_EQ(::mkfifo(native.constData(), 0644), 0);
                break;
            case Socket: {
                const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
                std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
                ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                sockets[socketsMade++] = s;
                break;
            }
            case LinkToFile:
                link(outside + "/letter.txt", "work/" + name);
                break;
            case LinkToFolder:
                link(outside, "work/" + name);
                break;
            case LinkToNothing:
                link(outside + "/gone.txt", "work/" + name);
                break;
            case Circle:
                link(name, "work/" + name);
                break;
            case Chain:
                // 41 links: this one, then 40 in a folder of their own, the
                // last to the letter.
                QDir().mkpath(path("chain"));
                link(path("chain/1"), "work/" + name);
                for (int i = 1; i <= 40; ++i) {
                    const QString at = "chain/" + QString::number(i);
                    QFile::remove(path(at));
                    link(i == 40 ? outside + "/letter.txt" : QString::number(i + 1), at);
                }
                break;
            case None:
                break;
        }
    };
    const Folder folder = work();
    ASSERT_TRUE(folder.isOpen());
    const auto text = [&](const char* words) { return QString(words).replace("%1", outside); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = row.name;
        make(row.made, name);
        EXPECT_EQ(folder.describe(name).what(), text(row.what));
        // A size only of an ordinary file, never of what a link leads to.
        EXPECT_EQ(folder.fileSize(name),
                  row.made == File ? std::optional<qint64>(9) : std::optional<qint64>());
        EXPECT_EQ(folder.pathOf(name), path("work/" + name));

        // To write, through the door, as every open for writing goes.
        for (const bool write : {false, true}) {
            QString why;
            errno = 0;
            const Fd fd =
                write ? openToWrite(folder, name, heldKindOf(name), {Opening::InPlace}, &why)
                      : folder.openFile(name, &why);
            // A folder refuses an open to read as it refuses one to write.
            EXPECT_EQ(fd.valid() ? 0 : errno, row.open);
            if (fd) {
                EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
                EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
            } else if (row.openWhy) {
                EXPECT_EQ(why, text(row.openWhy));
            } else {
                EXPECT_EQ(why, std::strerror(row.open));
            }
        }

        // A second name only of an ordinary file.
        errno = 0;
        const bool second = folder.secondName(name, folder, name + ".second");
        EXPECT_EQ(second ? 0 : errno, row.secondName);
        if (second) {
            EXPECT_EQ(folder.describe(name + ".second").inode, folder.describe(name).inode);
            EXPECT_TRUE(folder.remove(name + ".second"));
        }
        EXPECT_EQ(folder.describe(name + ".second").kind, NameOnDisk::Nothing);

        // A new name must be free; a link to nothing takes it too.
        {
            QString why;
            errno = 0;
            const Fd made = openToWrite(folder, name, heldKindOf(name), {Opening::New}, &why);
            EXPECT_EQ(made.valid(), row.createNew);
            if (!made) {
                EXPECT_EQ(errno, EEXIST);
                EXPECT_EQ(why, "the name is taken by " + text(row.what));
            } else {
                EXPECT_TRUE(folder.remove(name));
                make(row.made, name);
            }
        }

        errno = 0;
        QString why;
        const bool folderRemoved = folder.removeFolder(name, &why);
        EXPECT_EQ(folderRemoved ? 0 : errno, row.folderRemoved);
        if (!folderRemoved) {
            EXPECT_EQ(why, "it is " + text(row.what) + ", not a folder of its own");
        } else {
            make(row.made, name);
        }

        errno = 0;
        const bool removed = folder.remove(name, &why);
        EXPECT_EQ(removed ? 0 : errno, row.removed);
        if (removed) {
            EXPECT_EQ(folder.describe(name).kind, NameOnDisk::Nothing);
            make(row.made, name);
        }

        // What a stopped run left under a work name goes, whatever it is,
        // and the name is made anew as an ordinary file of this user.
        {
            QString made;
            const Fd fresh =
                openToWrite(folder, name, heldKindOf(name), {Opening::Afresh, {}, 0600}, &made);
            ASSERT_TRUE(fresh.valid()) << made.toStdString();
            struct stat st {};
            ASSERT_EQ(::fstat(fresh.get(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(folder.describe(name).kind, NameOnDisk::File);
        }
        expectOutsideKept();
    }
    for (int i = 0; i < socketsMade; ++i) ::close(sockets[i]);
    // Nothing but what the steps made anew is left.
    QStringList names;
    for (const auto& row : rows) names.append(row.name);
    names.sort();
    const std::optional<QStringList> listed = folder.names();
    ASSERT_TRUE(listed.has_value());
    QStringList sorted = *listed;
    sorted.sort();
    EXPECT_EQ(sorted, names);
}

// A name that is not one name of the folder is refused before anything is
// done, by every step.
TEST_F(FolderTest, ANameOutsideTheFolderIsRefused) {
    writeFile("work/file", "own");
    const Folder folder = work();
    for (const QString& name : {QString(), QString("."), QString(".."), QString("../outside"),
                                QString("a/b"), QString("/etc/passwd")}) {
        SCOPED_TRACE(name.toStdString());
        errno = 0;
        EXPECT_FALSE(folder.openFile(name).valid());
        EXPECT_EQ(errno, EINVAL);
        EXPECT_FALSE(openToWrite(folder, name, std::nullopt, {Opening::Afresh}).valid());
        EXPECT_EQ(errno, EINVAL);
        EXPECT_FALSE(folder.remove(name));
        EXPECT_FALSE(folder.removeFolder(name));
        EXPECT_FALSE(folder.clear(name));
        EXPECT_FALSE(folder.rename("file", name, Folder::Replace::Allowed));
        EXPECT_FALSE(folder.rename(name, "file", Folder::Replace::Allowed));
        EXPECT_FALSE(folder.secondName("file", folder, name));
        EXPECT_FALSE(folder.makeFolder(name));
        EXPECT_FALSE(folder.folder(name).isOpen());
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(qf::test::readAll(path("work/file")), "own");
    expectOutsideKept();
}

// A folder opened once stays the folder it was: swapped for a link to
// another between two steps, or its names swapped for links, the next
// step still acts in it and never where the links lead.
TEST_F(FolderTest, ASwappedNameIsNotFollowed) {
    writeFile("work/table.dbf", "the table");
    const Folder folder = work();
    ASSERT_TRUE(folder.isOpen());
    // The folder's name now leads outside; the handle still holds the folder.
    ASSERT_TRUE(QDir().rename(path("work"), path("work-moved")));
    link(path("outside"), "work");
    {
        const Fd made = openToWrite(folder, ".table.dbf.new", Held::ReplaceNew, {Opening::Afresh});
        ASSERT_TRUE(made.valid());
        ASSERT_EQ(::write(made.get(), "new", 3), 3);
    }
    ASSERT_TRUE(folder.rename(".table.dbf.new", "table.dbf", Folder::Replace::Allowed));
    EXPECT_EQ(qf::test::readAll(path("work-moved/table.dbf")), "new");
    EXPECT_TRUE(folder.flush());

    // The table's name swapped for a link between a look and a step: the
    // open refuses it, a work file made afresh removes the link alone, a
    // removal removes the link, a subfolder swapped so is not entered.
    ASSERT_TRUE(QFile::remove(path("work-moved/table.dbf")));
    link(path("outside/letter.txt"), "work-moved/table.dbf");
    errno = 0;
    EXPECT_FALSE(openToWrite(folder, "table.dbf", Held::TableFile, {Opening::InPlace}).valid());
    EXPECT_EQ(errno, ELOOP);
    link(path("outside/letter.txt"), "work-moved/.table.dbf.new");
    EXPECT_TRUE(openToWrite(folder, ".table.dbf.new", Held::ReplaceNew, {Opening::Afresh}).valid());
    EXPECT_EQ(QFileInfo(path("work-moved/.table.dbf.new")).size(), 0);
    EXPECT_TRUE(folder.remove("table.dbf"));
    link(path("outside"), "work-moved/kept-20260301-101500");
    EXPECT_FALSE(folder.removeFolder("kept-20260301-101500"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(folder.folder("kept-20260301-101500").isOpen());
    EXPECT_TRUE(folder.clear("kept-20260301-101500"));
    expectOutsideKept();
}

// A rename that must not replace refuses a taken name, a link to nothing
// too, between two handles as in one; one that may replace does. A second
// name refuses a taken name and is the same file. The harness's faults
// answer as a failing disk would, and nothing moves.
TEST_F(FolderTest, RenamesAndSecondNamesBetweenTwoHandles) {
    ASSERT_TRUE(QDir().mkpath(path("kept")));
    writeFile("work/layout.dbf", "designs");
    writeFile("kept/layout.dbf", "kept designs");
    link(path("outside/gone"), "kept/prname.ntx");
    const Folder from = work(), kept = openFolder(path("kept"));
    ASSERT_TRUE(kept.isOpen());
    QString why;
    errno = 0;
    EXPECT_FALSE(from.rename("layout.dbf", kept, "layout.dbf", Folder::Replace::Never, &why));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(why, "the name " + path("kept/layout.dbf") + " is taken by a file");
    EXPECT_FALSE(from.rename("layout.dbf", kept, "prname.ntx", Folder::Replace::Never));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(qf::test::readAll(path("work/layout.dbf")), "designs");
    EXPECT_EQ(qf::test::readAll(path("kept/layout.dbf")), "kept designs");

    ASSERT_TRUE(from.rename("layout.dbf", kept, "layout.dbf.1", Folder::Replace::Never));
    EXPECT_EQ(qf::test::readAll(path("kept/layout.dbf.1")), "designs");
    ASSERT_TRUE(kept.rename("layout.dbf.1", "layout.dbf", Folder::Replace::Allowed));
    EXPECT_EQ(qf::test::readAll(path("kept/layout.dbf")), "designs");

    ASSERT_TRUE(kept.secondName("layout.dbf", from, "found-layout.dbf"));
    errno = 0;
    EXPECT_FALSE(kept.secondName("layout.dbf", from, "found-layout.dbf"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(from.describe("found-layout.dbf").inode, kept.describe("layout.dbf").inode);

    setRenameFault([](const QString&, const QString& to) { return to.endsWith("moved.dbf"); });
    setLinkFault([](const QString&, const QString&) { return true; });
    errno = 0;
    EXPECT_FALSE(kept.rename("layout.dbf", from, "moved.dbf", Folder::Replace::Never));
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(kept.secondName("layout.dbf", from, "other.dbf"));
    EXPECT_EQ(errno, EPERM);
    setRenameFault({});
    setLinkFault({});
    EXPECT_EQ(kept.describe("layout.dbf").kind, NameOnDisk::File);
    EXPECT_EQ(from.describe("moved.dbf").kind, NameOnDisk::Nothing);
    EXPECT_EQ(from.describe("other.dbf").kind, NameOnDisk::Nothing);
    expectOutsideKept();
}

// The configured folder is walked name by name through the links on its
// way; a name that is no folder is refused saying what it is.
TEST_F(FolderTest, AConfiguredFolderIsResolvedOnceAndMustBeAFolder) {
    link(path("outside"), "share");
    link(path("outside/none"), "unmounted");
    writeFile("plain", "plain");
    QString why;
    const Folder share = openFolder(path("share"), &why);
    ASSERT_TRUE(share.isOpen()) << why.toStdString();
    EXPECT_EQ(share.path(), path("share"));
    EXPECT_EQ(share.describe("letter.txt").kind, NameOnDisk::File);
    const struct {
        const char* name;
        int cause;
        QString why;
    } refused[] = {
        {"plain", ENOTDIR, "it is not a folder but a file"},
        {"unmounted", ENOENT, "it is a link to " + path("outside/none") + ", which does not exist"},
        {"missing", ENOENT, std::strerror(ENOENT)},
        {"share/none", ENOENT, std::strerror(ENOENT)},
        {"share/letter.txt", ENOTDIR, "it is not a folder but a file"},
        {"plain/x", ENOTDIR, std::strerror(ENOTDIR)},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        errno = 0;
        EXPECT_FALSE(openFolder(path(r.name), &why).isOpen());
        EXPECT_EQ(errno, r.cause);
        EXPECT_EQ(why, r.why);
    }
}

// A folder made here, and a file made in it, get the group of their
// folder and, where that folder lets its group write, the group's right to
// write: any member can clear what another left. A file made to replace
// another takes that one's mode.
TEST_F(FolderTest, WhatIsMadeHereIsOpenToTheGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving a folder another group";
    constexpr gid_t kGroup = 100;
    ASSERT_EQ(::chown(QFile::encodeName(path("work")).constData(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("work")).constData(), 0775), 0);
    writeFile("work/settings.ini", "kept mode");
    ASSERT_EQ(::chmod(QFile::encodeName(path("work/settings.ini")).constData(), 0640), 0);
    const Folder folder = work();
    ASSERT_TRUE(folder.makeFolder(".qfstage-x"));
    const Folder stage = folder.folder(".qfstage-x");
    ASSERT_TRUE(stage.isOpen());
    const auto modeOf = [](int fd) {
        struct stat st {};
        EXPECT_EQ(::fstat(fd, &st), 0);
        return std::pair{st.st_mode & 07777, st.st_gid};
    };
    const auto [stageMode, stageGroup] = modeOf(stage.fd());
    EXPECT_EQ(stageMode & 0070, 0070u);
    EXPECT_EQ(stageGroup, kGroup);
    const Fd copy = openToWrite(stage, "layout.dbf", Held::Layouts, {Opening::New});
    ASSERT_TRUE(copy.valid());
    ASSERT_TRUE(stage.giveNewFileMode(copy.get()));
    const auto [copyMode, copyGroup] = modeOf(copy.get());
    EXPECT_EQ(copyMode & 0060, 0060u);
    EXPECT_EQ(copyGroup, kGroup);
    const Fd replacing =
        openToWrite(folder, "settings.ini", std::nullopt, {Opening::Afresh, ".settings.ini.new"});
    ASSERT_TRUE(folder.giveModeOf(replacing.get(), "settings.ini"));
    EXPECT_EQ(modeOf(replacing.get()).first, 0640u);
    EXPECT_FALSE(folder.makeFolder(".qfstage-x"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(folder.removeFolder(".qfstage-x"));
}

// A folder the program makes for its own work takes its rights from the
// folder it is made in, never from the umask: under each umask a clerk
// may have (002 as Ubuntu and Debian 13 give users with a group of their
// own, 022 as Debian 12 does, 077), whoever may make names in the folder
// made is, as the kernel answers, someone who may make names in its folder
// too, who may read it may read its folder too, the group's own writers
// and the sticky bit kept. A folder with a default access list gives what
// that list gives.
TEST_F(FolderTest, AFolderMadeForWorkTakesItsRightsFromItsFolderNotTheUmask) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: asking as other users";
    constexpr gid_t kGroup = 100;
    const struct {
        mode_t folder;
        const char* defaults;  // setfacl -d -m, none where empty
        mode_t made;
    } rows[] = {
        {0755, "", 0755},   {0700, "", 0700},   {0750, "", 0750},   {02775, "", 02775},
        {02770, "", 02770}, {03775, "", 03775}, {01777, "", 01775}, {0755, "g:100:rwx", 0775},
    };
    const mode_t before = ::umask(022);
    for (const auto& row : rows)
        for (const mode_t umask : {mode_t(002), mode_t(022), mode_t(077)}) {
            SCOPED_TRACE(QString("folder %1%2, umask %3")
                             .arg(row.folder, 4, 8, QChar('0'))
                             .arg(*row.defaults ? QString(" with ") + row.defaults : QString())
                             .arg(umask, 3, 8, QChar('0'))
                             .toStdString());
            QDir(path("work")).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(path("work")));
            const QByteArray at = QFile::encodeName(path("work"));
            ASSERT_EQ(::chown(at.constData(), 0, kGroup), 0);
            ASSERT_EQ(::chmod(at.constData(), row.folder), 0);
            if (*row.defaults) {
                ASSERT_EQ(QProcess::execute("setfacl", {"-d", "-m", row.defaults, path("work")}),
                          0);
            }
            ::umask(umask);
            const bool made = work().makeFolder("made");
            ::umask(022);
            ASSERT_TRUE(made);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path("work/made")).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, row.made);
            EXPECT_EQ(st.st_gid, kGroup);
            // The kernel's answer, as a member of the group and as a user
            // outside it: the made folder lets no one more than its folder.
            for (const gid_t as : {kGroup, gid_t(65534)}) {
                const auto may = [&](const QString& folder, int what) {
                    return qf::test::asOtherMember(as, [&] {
                               return ::access(QFile::encodeName(folder).constData(), what) == 0;
                           }) == 0;
                };
                for (const int what : {W_OK | X_OK, R_OK | X_OK})
                    if (may(path("work/made"), what)) {
                        EXPECT_TRUE(may(path("work"), what)) << as << " " << what;
                    }
            }
        }
    ::umask(before);
}

// A configured folder's links are followed where each leads, the last one
// and every one on the way, only as far as everyone who could have put it in
// its folder may go: a link in a group folder to a folder only root may
// write in is refused whoever made it, naming it, so that a member who puts
// a link there never moves the step into a folder the group may not write
// in; one to a folder the group may write in is followed whoever made it.
TEST_F(FolderTest, EachLinkOnAConfiguredPathIsJudgedWhereItLands) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kClerk = 65534, kOther = 4322, kFolderOwner = 4501;
    constexpr gid_t kGroup = 100;
    const QList<qf::test::KnownUser> known = {{"qfclerk2", kFolderOwner, {kFolderOwner, kGroup}},
                                              {"qfmember", kOther, {kOther, kGroup}}};
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    writeFile("group/letter.txt", "the group's letter");
    writeFile("group/photos/photo.jpg", "the group's photo");
    for (const char* folder : {"group", "group/photos"}) {
        ASSERT_EQ(::chown(QFile::encodeName(path(folder)).constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path(folder)).constData(), 02775), 0);
    }
    const QString shared = path("shared"), data = path("shared/data");
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), kFolderOwner, kGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
    const auto refusalBy = [&](const QString& makers) {
        return "a link to " + path("outside") + " that " + makers +
               " could have put in its folder " + shared +
               ", and not every member of the group users may make files in the folder ";
    };
    const QString refusal = refusalBy("the user qfclerk2 or any member of the group users");
    // The link's own owner counts too.
    const QString memberRefusal =
        refusalBy("the user qfclerk2, the user qfmember or any member of the group users");
    const struct {
        const char* what;
        uid_t linkOwner;
        const char* to;
        const char* asked;
        QString why;  // empty: followed
    } rows[] = {
        {"the clerk's own link, last", kClerk, "outside", "shared/data",
         "it is " + refusal + path("outside")},
        {"the folder owner's link, last", kFolderOwner, "outside", "shared/data",
         "it is " + refusal + path("outside")},
        {"root's link, last", 0, "outside", "shared/data", "it is " + refusal + path("outside")},
        {"another member's link, last", kOther, "outside", "shared/data",
         "it is " + memberRefusal + path("outside")},
        {"root's link on the way", 0, "outside", "shared/data/photos",
         "it leads to " + data + ", which is " + refusal + path("outside/photos")},
        {"another member's link to the group's folder, last", kOther, "group", "shared/data", {}},
        {"root's link to it, on the way", 0, "group", "shared/data/photos", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(data);
        link(path(row.to), "shared/data");
        ASSERT_EQ(::lchown(QFile::encodeName(data).constData(), row.linkOwner, kGroup), 0);
        EXPECT_EQ(
            qf::test::asMemberAmong(
                kGroup, known,
                [&] {
                    QString why, at;
                    const Folder folder = openFolder(path(row.asked), &why, &at);
                    const int cause = errno;
                    if (row.why.isEmpty())
                        return folder.isOpen() && folder.path() == path(row.asked) &&
                               folder.describe(QString::fromLatin1(row.asked).endsWith("photos")
                                                   ? "photo.jpg"
                                                   : "letter.txt")
                                       .kind == NameOnDisk::File;
                    const bool as = !folder.isOpen() && cause == EPERM && why == row.why &&
                                    at == data && remedyFor(FailCause::NoRight, at).contains(data);
                    if (!as) std::fprintf(stderr, "%s\n", qPrintable(why));
                    return as;
                }),
            0);
    }
    expectOutsideKept();
}

// What a name is, asked of its path, is asked through the folder the walk
// reaches: past another member's link on the way, in a folder others may
// write in, nothing is told of what lies where it leads; past a link of this
// user's in a folder only this user writes in, the file is told.
TEST_F(FolderTest, WhatANamedPathIsIsAskedThroughTheWalk) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: another user's link";
    ASSERT_EQ(::chmod(QFile::encodeName(path("outside")).constData(), 0700), 0);
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    ASSERT_EQ(::chmod(QFile::encodeName(path("shared")).constData(), 0777), 0);
    link(path("outside"), "work/own");
    link(path("outside"), "shared/member");
    ASSERT_EQ(::lchown(QFile::encodeName(path("shared/member")).constData(), 4322, 4322), 0);
    const struct {
        const char* name;
        NameOnDisk::Kind kind;
    } rows[] = {
        {"work/own/letter.txt", NameOnDisk::File},
        {"work/own/photos", NameOnDisk::Folder},
        {"shared/member/letter.txt", NameOnDisk::Nothing},
        {"shared/member/photos", NameOnDisk::Nothing},
        {"shared/member", NameOnDisk::Link},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(nameOnDisk(path(row.name)).kind, row.kind);
        EXPECT_EQ(nameTaken(path(row.name)), row.kind != NameOnDisk::Nothing);
    }
    expectOutsideKept();
}

// Where another member could have put a folder on the way (its own real
// folder in place of the clerk's in a group folder, or one it made first
// under a name the clerk then uses in a sticky one), that member is among
// those who could have put each link in it, and in a group folder that is
// not sticky every member of the group is among those who could have put
// the folder itself there: a link in it to the clerk's own folder is
// refused, whoever made it, naming the link or the folder and who may not
// go where it leads; its plain files are read as before, and in a sticky
// group folder its links to what its owner may reach anyway are followed,
// and the clerk's own.
TEST_F(FolderTest, AFolderAnotherMemberPutThereLeadsOnlyWhereThatMemberMayGo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kClerk = 65534, kOther = 4322, kFolderOwner = 0;
    constexpr gid_t kGroup = 100;
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    // The clerk's own photos, that only the clerk may write.
    ASSERT_EQ(::chown(QFile::encodeName(path("outside")).constData(), kClerk, kClerk), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path("outside/photos")).constData(), kClerk, kClerk), 0);
    writeFile("theirs/photo.jpg", "the member's photo");
    ASSERT_EQ(::chown(QFile::encodeName(path("theirs")).constData(), kOther, kOther), 0);
    const QString shared = path("shared"), data = path("shared/data"),
                  photos = path("shared/data/photos");
    const auto own = [](const QString& name, uid_t uid, mode_t mode) {
        return ::lchown(QFile::encodeName(name).constData(), uid, kGroup) == 0 &&
               (mode == 0 || ::chmod(QFile::encodeName(name).constData(), mode) == 0);
    };
    const QString makeFiles = " make files in the folder " + path("outside/photos");
    const auto refusal = [&](const QString& makers, const QString& who) {
        return "it is a link to " + path("outside/photos") + " that " + makers +
               " could have put in its folder " + data + ", and " + who + makeFiles;
    };
    const QString member = "the user number 4322 may not",
                  group = "not every member of the group users may";
    // The member is a user number this computer knows no account of.
    const QString unknown = "the user number 4322, whom this computer does not know";
    // The folder moved there by any member of the group, or made there by
    // the member who owns it.
    const auto movedBy = [&](const QString& makers) {
        return makers + " could have put " + data + " where it lies, in its folder " + shared +
               ", and not every member of the group users may" + makeFiles;
    };
    const QString moved =
                      movedBy("the user root, " + unknown + ", or any member of the group users"),
                  clerksMoved = movedBy("the user root or any member of the group users");
    const struct {
        const char* what;
        mode_t parent;
        uid_t dataOwner;
        mode_t dataMode;
        uid_t linkOwner;
        const char* to;
        QString why;  // empty: followed
        QString at;   // the link or the folder refused
    } rows[] = {
        {"another member's private folder in a group folder", 02775, kOther, 0755, kOther,
         "outside/photos", moved, data},
        {"another member's folder made first in a sticky group folder", 03775, kOther, 0755, kOther,
         "outside/photos", refusal(unknown + ",", member), photos},
        {"another member's group folder in a group folder", 02775, kOther, 02775, kOther,
         "outside/photos", refusal(unknown + ", or any member of the group users", group), photos},
        {"root's link in another member's folder", 02775, kOther, 0755, 0, "outside/photos", moved,
         data},
        {"the clerk's own link in another member's group folder", 02775, kOther, 02775, kClerk,
         "outside/photos", refusal(unknown + ", or any member of the group users", group), photos},
        {"the clerk's own folder in a group folder", 02775, kClerk, 0755, kClerk, "outside/photos",
         clerksMoved, data},
        {"the member's link to its own folder, in a sticky group folder",
         03775,
         kOther,
         0755,
         kOther,
         "theirs",
         {},
         {}},
        {"the clerk's own link in the clerk's own folder, in a sticky group folder",
         03775,
         kClerk,
         0755,
         kClerk,
         "outside/photos",
         {},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(data).removeRecursively();
        writeFile("shared/data/notes.txt", "the member's notes");
        link(path(row.to), "shared/data/photos");
        ASSERT_TRUE(own(photos, row.linkOwner, 0));
        ASSERT_TRUE(own(path("shared/data/notes.txt"), row.dataOwner, 0664));
        ASSERT_TRUE(own(data, row.dataOwner, row.dataMode));
        ASSERT_TRUE(own(shared, kFolderOwner, row.parent));
        EXPECT_EQ(
            qf::test::asOtherMember(
                kGroup,
                [&] {
                    // The folder itself and its plain files are reached as before.
                    const Folder folder = openFolder(data, nullptr, nullptr, Reach::Read);
                    if (!folder.isOpen() || folder.describe("notes.txt").kind != NameOnDisk::File)
                        return false;
                    QString why, at;
                    const Folder through = openFolder(photos, &why, &at);
                    const int cause = errno;
                    if (row.why.isEmpty())
                        return through.isOpen() &&
                               through.describe("photo.jpg").kind == NameOnDisk::File;
                    const bool as =
                        !through.isOpen() && cause == EPERM && why == row.why && at == row.at;
                    if (!as) std::fprintf(stderr, "%s\n", qPrintable(why));
                    return as;
                }),
            0);
    }
    EXPECT_EQ(qf::test::readAll(path("outside/photos/photo.jpg")), "photo");
    EXPECT_EQ(qf::test::readAll(path("outside/letter.txt")), "the clerk's letter");
}

}  // namespace
