// Files made anew in a folder that a group shares, and the work files a
// stopped process leaves there.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include "harness/filebytes.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/atomicfile.h"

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
    clearStaleWorkFiles(dir_.path(), ".qfwork-", ".d");
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(nameTaken(link));
    EXPECT_EQ(qf::test::readAll(path("letters/letter.txt")), "letter");
    EXPECT_EQ(qf::test::readAll(path("letters/photos/photo.jpg")), "photo");
}

}  // namespace
