// Files made anew in a folder that a group shares, and the work files a
// stopped process leaves there.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>

#include "harness/filebytes.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/resolve.h"

using namespace qf::rt;

namespace {

class NewFiles : public qf::test::StartFolderTest {
protected:
    static struct stat statOf(const QString& file) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        return st;
    }
};

// A file or folder made anew gets the folder's group and, where the folder
// lets its group write, read and write for it; the umask still rules the
// rest.
TEST_F(NewFiles, TakeTheFoldersGroupAndItsWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving a folder another group";
    const struct group* users = ::getgrnam("users");
    if (!users) GTEST_SKIP() << "no group users";
    const mode_t mask = ::umask(022);
    const struct {
        const char* folder;
        mode_t folderMode;
        mode_t file;
        mode_t subfolder;
    } cases[] = {
        {"shared", 0775, 0664, 0775},
        {"private", 0755, 0644, 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = path(c.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, users->gr_gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        ASSERT_TRUE(atomicWrite(folder + "/written.txt", "x"));
        ASSERT_TRUE(createWhole(folder + "/created.bmp", "x"));
        ASSERT_TRUE(makeSharedFolder(folder + "/sub"));
        for (const char* f : {"written.txt", "created.bmp"}) {
            const struct stat st = statOf(folder + '/' + f);
            EXPECT_EQ(st.st_gid, users->gr_gid) << f;
            EXPECT_EQ(st.st_mode & 07777, c.file) << f;
        }
        const struct stat sub = statOf(folder + "/sub");
        EXPECT_EQ(sub.st_gid, users->gr_gid);
        EXPECT_EQ(sub.st_mode & 07777, c.subfolder);
    }
    ::umask(mask);
}

// In a folder with a default access list a file made anew has the bits the
// system gives any file made there, whatever the umask: asked of the kernel
// by making one beside it. The folder's own group may not write in it, so
// that nothing is added for a group that shares it.
TEST_F(NewFiles, InAFolderWithADefaultAccessListTakeWhatTheSystemGives) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving a folder another group";
    const mode_t mask = ::umask(077);
    const char* const defaults[] = {
        "g:100:rwx",                   // a group named, the mask all it grants
        "g:100:rw,m::r",               // a mask narrower than the group's entry
        "m::rwx",                      // a mask and no named entry
        "u::rwx,g::r,o::r",            // bits alone
        "u::rw,g::rw,o::rw",           // everyone's read and write
        "u:65534:rw,g::-,o::-,m::rw",  // a user named, nothing for the rest
    };
    int n = 0;
    for (const char* entries : defaults) {
        SCOPED_TRACE(entries);
        const QString folder = path(QString("acl%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        ASSERT_EQ(QProcess::execute("setfacl", {"-d", "-m", entries, folder}), 0);
        const int made = ::open(QFile::encodeName(folder + "/bythesystem").constData(),
                                O_WRONLY | O_CREAT | O_EXCL, 0666);
        ASSERT_GE(made, 0);
        ::close(made);
        ASSERT_TRUE(atomicWrite(folder + "/written.txt", "x"));
        EXPECT_EQ(statOf(folder + "/written.txt").st_mode & 07777,
                  statOf(folder + "/bythesystem").st_mode & 07777);
    }
    ::umask(mask);
}

// A file made anew takes only a name nothing has: a file there, a link to
// one, or a link to nothing are each left as they were, told as in the way,
// and nothing is made where a link points; no work file is left.
TEST_F(NewFiles, ANewFileTakesOnlyAFreeName) {
    writeFile("outside/letter.txt", "letter");
    writeFile("taken.bmp", "earlier");
    ASSERT_TRUE(QFile::link(path("outside/letter.txt"), path("toFile.bmp")));
    ASSERT_TRUE(QFile::link(path("outside/new.bmp"), path("toNothing.bmp")));
    const Folder folder = openFolder(dir_.path());
    ASSERT_TRUE(folder.isOpen());
    const struct {
        const char* name;
        bool made;
    } cases[] = {
        {"free.bmp", true},
        {"taken.bmp", false},
        {"toFile.bmp", false},
        {"toNothing.bmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NameOnDisk before = folder.describe(c.name);
        bool exists = false;
        QString error;
        EXPECT_EQ(createWhole(folder, c.name, "picture", &exists, &error), c.made)
            << error.toStdString();
        EXPECT_EQ(exists, !c.made);
        if (c.made) {
            EXPECT_EQ(qf::test::readAll(path(c.name)), "picture");
            continue;
        }
        EXPECT_TRUE(error.startsWith("Cannot write " + path(c.name) + ": the name " + path(c.name) +
                                     " is taken by " + before.what()))
            << error.toStdString();
        const NameOnDisk after = folder.describe(c.name);
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.kind, before.kind);
    }
    EXPECT_EQ(qf::test::readAll(path("taken.bmp")), "earlier");
    EXPECT_EQ(qf::test::readAll(path("outside/letter.txt")), "letter");
    EXPECT_FALSE(QFile::exists(path("outside/new.bmp")));
    EXPECT_EQ(QDir(dir_.path()).entryList({".qfnew-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());
}

// What a stopped write of this host left is cleared by the next write in the
// folder; another host's stays, it may still be working, also where that
// host's name is this one's followed by '-' and a number.
TEST_F(NewFiles, WorkFilesOfStoppedProcessesAreCleared) {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const QString host = QSysInfo::machineHostName();
    const struct {
        QString name;
        bool stays;
    } cases[] = {
        {QString(".qfnew-%1-%2-abc").arg(host).arg(gone), false},
        {QString(".qfnew-%1-%2-abc").arg(host).arg(::getpid()), true},
        {QString(".qfnew-other%1-%2-abc").arg(host).arg(gone), true},
        {QString(".qfnew-%1-%2-%3-abc").arg(host).arg(gone).arg(::getpid()), true},
    };
    for (const auto& c : cases) writeFile(c.name, "part");
    ASSERT_TRUE(createWhole(path("scan.bmp"), "picture"));
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(path(c.name)), c.stays) << c.name.toStdString();

    // A work folder of a stopped process goes with what it holds; a link
    // under such a name goes as the link, and what it leads to stays.
    const QString folder = path(QString(".qfwork-%1-%2.d").arg(host).arg(gone));
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    writeFile(QFileInfo(folder).fileName() + "/sub/part", "part");
    ASSERT_TRUE(QDir().mkpath(path("letters/photos")));
    writeFile("letters/letter.txt", "letter");
    writeFile("letters/photos/photo.jpg", "photo");
    const pid_t alsoGone = ::fork();
    if (alsoGone == 0) ::_exit(0);
    ASSERT_GT(alsoGone, 0);
    ::waitpid(alsoGone, nullptr, 0);
    const QString link = path(QString(".qfwork-%1-%2.d").arg(host).arg(alsoGone));
    ASSERT_TRUE(QFile::link(path("letters"), link));
    const HeldName work(HeldName::Kind::Work, HeldName::Form::Work, ".qfwork-", ".d",
                        "a work folder of the test");
    clearStaleWorkFiles(openFolder(dir_.path()), work);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(nameTaken(link));
    EXPECT_EQ(qf::test::readAll(path("letters/letter.txt")), "letter");
    EXPECT_EQ(qf::test::readAll(path("letters/photos/photo.jpg")), "photo");
}

}  // namespace
