// The record a change of several files writes before it acts, the lock that
// tells the group its writer still works, and the identity of a file's bytes.
#include "runtime/fs/journal.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "harness/startfolderfixture.h"

using namespace qf::rt;

namespace {

class Journal : public qf::test::StartFolderTest {
protected:
    QByteArray readAll(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static mode_t modeOf(const QString& file) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        return st.st_mode & 07777;
    }
};

TEST_F(Journal, ARecordReadsBackAsWrittenAndIsReplacedWhole) {
    EXPECT_EQ(readRecord(path("j")).state, RecordRead::Absent);
    ASSERT_TRUE(writeRecord(path("j"), "first\n"));
    ASSERT_TRUE(writeRecord(path("j"), "second"));
    const RecordRead read = readRecord(path("j"));
    EXPECT_EQ(read.state, RecordRead::Whole);
    EXPECT_EQ(read.body, "second");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"j"});
    ASSERT_TRUE(removeRecord(path("j")));
    EXPECT_TRUE(removeRecord(path("j")));
    EXPECT_EQ(readRecord(path("j")).state, RecordRead::Absent);
}

// Whatever is not a record written to its end is damaged, never no record.
TEST_F(Journal, ADamagedOrUnfinishedRecordIsKnownAsSuch) {
    ASSERT_TRUE(writeRecord(path("whole"), "step 1\nstep 2\n"));
    const QByteArray whole = readAll("whole");
    QByteArray flipped = whole;
    flipped[flipped.size() - 3] = 'X';
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"cut short", whole.left(whole.size() - 1)},
        {"head only", whole.left(whole.indexOf('\n') + 1)},
        {"grown", whole + "step 3\n"},
        {"altered", flipped},
        {"no head", "step 1\nstep 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("damaged", c.bytes);
        const RecordRead read = readRecord(path("damaged"));
        EXPECT_EQ(read.state, RecordRead::Damaged);
        EXPECT_TRUE(read.body.isEmpty());
        EXPECT_TRUE(read.error.contains(path("damaged"))) << read.error.toStdString();
    }
    ASSERT_TRUE(QDir().mkdir(path("folder")));
    EXPECT_EQ(readRecord(path("folder")).state, RecordRead::Damaged);
}

// Under a private umask the record and the lock file still open to the group
// of a folder the group may write.
TEST_F(Journal, RecordAndLockFileTakeTheFoldersGroupMode) {
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0770), 0);
    const mode_t mask = ::umask(077);
    ASSERT_TRUE(writeRecord(path("j"), "x"));
    LiveLock lock;
    ASSERT_TRUE(lock.acquire(path("j.lock")));
    ::umask(mask);
    EXPECT_EQ(modeOf(path("j")), 0660u);
    EXPECT_EQ(modeOf(path("j.lock")), 0660u);
}

TEST_F(Journal, ALockIsHeldWhileItsOwnerLives) {
    EXPECT_FALSE(lockHeld(path("l")));
    {
        LiveLock lock;
        ASSERT_TRUE(lock.acquire(path("l")));
        EXPECT_TRUE(lockHeld(path("l")));
        LiveLock second;
        QString error;
        EXPECT_FALSE(second.acquire(path("l"), &error));
        EXPECT_TRUE(error.contains("in use")) << error.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("l")));
    EXPECT_FALSE(lockHeld(path("l")));

    // A killed owner leaves the file, and no lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        LiveLock lock;
        const char done = lock.acquire(path("l")) ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    EXPECT_EQ(done, 'y');
    EXPECT_TRUE(lockHeld(path("l")));
    ::kill(owner, SIGKILL);
    ::waitpid(owner, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(QFile::exists(path("l")));
    EXPECT_FALSE(lockHeld(path("l")));
    LiveLock next;
    EXPECT_TRUE(next.acquire(path("l")));
}

TEST_F(Journal, ALockThatCannotBeTestedCountsAsHeld) {
    writeFile("file", "x");
    EXPECT_TRUE(lockHeld(path("file/l")));
}

// Another member of the group reads the record and tests the lock of a
// writer whose umask keeps its files to itself, and writes the next record.
TEST_F(Journal, AnotherMemberOfTheGroupReadsTheRecordAndTestsTheLock) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    const struct group* daemon = ::getgrnam("daemon");
    if (!daemon) GTEST_SKIP() << "no group daemon";
    const gid_t gid = daemon->gr_gid;
    const QByteArray folder = QFile::encodeName(dir_.path());
    ASSERT_EQ(::chown(folder.constData(), 0, gid), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0770), 0);
    const mode_t mask = ::umask(077);
    ASSERT_TRUE(writeRecord(path("j"), "root's"));
    LiveLock lock;
    ASSERT_TRUE(lock.acquire(path("j.lock")));
    ::umask(mask);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (::setgroups(1, &gid) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const RecordRead read = readRecord(path("j"));
        if (read.state != RecordRead::Whole || read.body != "root's") ::_exit(4);
        if (!lockHeld(path("j.lock"))) ::_exit(5);
        ::_exit(writeRecord(path("j"), "nobody's") ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readRecord(path("j")).body, "nobody's");
}

TEST_F(Journal, ContentHashIsTheSameForEqualBytesWherever) {
    writeFile("a", "prayer");
    writeFile("sub/b", "prayer");
    writeFile("c", "prayers");
    const QByteArray a = contentHash(path("a"));
    EXPECT_EQ(a.size(), 64);
    EXPECT_EQ(contentHash(path("sub/b")), a);
    EXPECT_NE(contentHash(path("c")), a);
    QString error;
    EXPECT_TRUE(contentHash(path("missing"), &error).isEmpty());
    EXPECT_TRUE(error.contains(path("missing"))) << error.toStdString();
}

}  // namespace
