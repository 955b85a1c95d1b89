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
#include <QFileInfo>
#include <functional>
#include <memory>

#include "harness/othermember.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"

using namespace qf::rt;

namespace {

// Each test works inside dir_, and path() turns a short name into a full one there. The two
// helpers look at files without going through the journal functions, so stored bytes and
// permission bits are checked independently of the code under test.
class Journal : public qf::test::StartFolderTest {
protected:
    // A file that cannot be opened gives the same empty result as an empty file, so comparing
    // against empty bytes would not prove that the file is there.
    QByteArray readAll(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // It uses stat, so a link is followed to its target. The mask 07777 drops the file type and
    // keeps the permission, set-id and sticky bits. If stat fails the test is marked failed and
    // the zeroed struct yields mode 0.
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
    // Hidden files are listed because the work files of a record begin with a dot. One left behind
    // by either write would show up here beside "j".
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"j"});
    ASSERT_TRUE(removeRecord(path("j")));
    // Removing a record that is already gone counts as success, so a cleanup may be repeated
    // without first asking whether the record exists.
    EXPECT_TRUE(removeRecord(path("j")));
    EXPECT_EQ(readRecord(path("j")).state, RecordRead::Absent);
}

// Whatever is not a record written to its end is damaged, never no record.
TEST_F(Journal, ADamagedOrUnfinishedRecordIsKnownAsSuch) {
    ASSERT_TRUE(writeRecord(path("whole"), "step 1\nstep 2\n"));
    // The raw file is taken, not the body that readRecord returns, because the cases below also
    // have to damage or drop the head line that writeRecord puts before the body.
    const QByteArray whole = readAll("whole");
    QByteArray flipped = whole;
    // Only one byte changes and the length stays the same, so a check of the size alone would pass
    // this case. It takes a check of the content to notice it.
    flipped[flipped.size() - 3] = 'X';
    // The cases cover a file with no bytes, one missing its last byte, one ending at its first
    // newline, one with a further step appended, one altered in place, and the bare body without
    // its head.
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
        // The body stays empty even where most of the steps are still readable, so a caller cannot
        // act on part of a record by overlooking the state.
        EXPECT_TRUE(read.body.isEmpty());
        EXPECT_TRUE(read.error.contains(path("damaged"))) << read.error.toStdString();
    }
    // A folder under the record's name is something other than a missing file, so it must not be
    // reported as Absent.
    ASSERT_TRUE(QDir().mkdir(path("folder")));
    EXPECT_EQ(readRecord(path("folder")).state, RecordRead::Damaged);
}

// Under a private umask the record and the lock file still open to the group
// of a folder the group may write.
TEST_F(Journal, RecordAndLockFileTakeTheFoldersGroupMode) {
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0770), 0);
    // With umask 077 a file created with 0666 would end up as 0600. Seeing 0660 below therefore
    // shows that the mode is set to suit the folder, whatever the umask. The umask belongs to the
    // whole process, so it is put back before the checks.
    const mode_t mask = ::umask(077);
    ASSERT_TRUE(writeRecord(path("j"), "x"));
    LiveLock lock;
    ASSERT_TRUE(lock.acquire(path("j.lock")));
    ::umask(mask);
    // The folder is 0770: its group may write, so the group gets read and write on the files, and
    // others get nothing, as on the folder.
    EXPECT_EQ(modeOf(path("j")), 0660u);
    EXPECT_EQ(modeOf(path("j.lock")), 0660u);
}

TEST_F(Journal, ALockIsHeldWhileItsOwnerLives) {
    EXPECT_FALSE(lockHeld(path("l")));
    {
        LiveLock lock;
        ASSERT_TRUE(lock.acquire(path("l")));
        EXPECT_TRUE(lockHeld(path("l")));
        // The second lock is in the same process as the first and must still be refused. Classic
        // POSIX record locks would not conflict here, since they belong to the process and not to
        // the open file.
        LiveLock second;
        QString error;
        EXPECT_FALSE(second.acquire(path("l"), &error));
        EXPECT_TRUE(error.contains("in use")) << error.toStdString();
    }
    // Leaving the scope destroys the holder, which both drops the lock and removes its file.
    EXPECT_FALSE(QFile::exists(path("l")));
    EXPECT_FALSE(lockHeld(path("l")));

    // A killed owner leaves the file, and no lock.
    int ready[2];
    // The pipe makes the parent wait until the child has tried to take the lock. Without it
    // lockHeld could run before the child got that far, and the result would depend on timing.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    // The child reports one byte and then sleeps with the lock held until it is killed. SIGKILL
    // runs no destructors, so the lock file stays behind, while the kernel drops the lock together
    // with the process.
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
    // The file's presence alone says nothing about a living owner; only the lock does. The
    // leftover file must not keep the next owner from acquiring it either.
    EXPECT_TRUE(QFile::exists(path("l")));
    EXPECT_FALSE(lockHeld(path("l")));
    LiveLock next;
    EXPECT_TRUE(next.acquire(path("l")));
}

TEST_F(Journal, ALockThatCannotBeTestedCountsAsHeld) {
    // The parent of "file/l" is a plain file, so the path fails in another way than a merely
    // missing lock file, which counts as not held. When the test itself fails the answer is held,
    // so nobody concludes that a writer is dead without evidence.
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
    // Root owns the folder and others have no access to it, so whatever the second user manages to
    // do here comes through the group bits.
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
        // The groups and the group id are set before the user id, because a process that has given
        // up root may no longer change them. Daemon is left as a supplementary group only. Each
        // failing step has its own exit code, so the status seen by the parent tells which one
        // broke, and _exit keeps the child from running the destructor of the inherited lock.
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
    // The record was made by root and replaced by the other user. Reading it back in the parent
    // shows that the new one is in place and open to the first writer as well.
    EXPECT_EQ(readRecord(path("j")).body, "nobody's");
}

TEST_F(Journal, ContentHashIsTheSameForEqualBytesWherever) {
    writeFile("a", "prayer");
    writeFile("sub/b", "prayer");
    writeFile("c", "prayers");
    const QByteArray a = contentHash(path("a"));
    // A good hash has a fixed, nonzero size, so the empty result expected below for a missing file
    // cannot be mistaken for the hash of some content.
    EXPECT_EQ(a.size(), 64);
    EXPECT_EQ(contentHash(path("sub/b")), a);
    EXPECT_NE(contentHash(path("c")), a);
    QString error;
    EXPECT_TRUE(contentHash(path("missing"), &error).isEmpty());
    EXPECT_TRUE(error.contains(path("missing"))) << error.toStdString();
}

// A record, its work file and a lock file are names of the program's own: a
// link under one (to a file outside, with a whole record or a lock there) is
// never followed, whenever it is put there. A record that is a link reads as
// damaged, a write replaces the link itself, a removal removes the link; a
// work file swapped for a link is not put in place; a lock file that is a
// link, also one put there between the file's making and its lock, is
// refused as a name taken and stays; a folder renamed and a link put in its
// place is never entered by what holds its handle. The outside file stays
// byte for byte and unlocked.
TEST_F(Journal, ALinkUnderARecordOrALockIsNeverFollowed) {
    // The folder "outside" lies in the test's own folder. It is outside only in the sense that no
    // record or lock is meant to reach it through a link.
    const QString outside = path("outside/letter.txt");
    // An existing name is unlinked first because symlink fails when the name is taken; it does no
    // harm if there is nothing to unlink. The ASSERT leaves only this lambda, so the calling case
    // runs on after a failure.
    const auto linkTo = [&](const QString& to, const QString& name) {
        ::unlink(QFile::encodeName(path(name)).constData());
        ASSERT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(name)).constData()),
            0);
    };
    // lstat looks at the name itself. With stat the link would be followed and S_ISLNK would never
    // be true.
    const auto isLink = [&](const QString& name) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path(name)).constData(), &st) == 0 && S_ISLNK(st.st_mode);
    };
    const struct {
        const char* what;
        std::function<void()> check;
    } cases[] = {
        {"a record that is a link to a whole record",
         [&] {
             // The target is a valid record, so the Damaged state below can only come from the
             // link and not from what it points to.
             ASSERT_TRUE(writeRecord(path("outside/theirs"), "theirs"));
             linkTo(path("outside/theirs"), "r");
             const RecordRead read = readRecord(path("r"));
             EXPECT_EQ(read.state, RecordRead::Damaged);
             EXPECT_EQ(read.error, "Cannot read " + path("r") + ": it is a link to " +
                                       path("outside/theirs") + ", which is a file");
             QString error;
             ASSERT_TRUE(writeRecord(path("r"), "mine", &error)) << error.toStdString();
             EXPECT_FALSE(isLink("r"));
             EXPECT_EQ(readRecord(path("r")).body, "mine");
             linkTo(outside, "r");
             ASSERT_TRUE(removeRecord(path("r")));
             // QFileInfo::exists follows links and would say false for a link whose target is
             // missing, so isLink is asked as well to show that the name itself is gone.
             EXPECT_FALSE(QFileInfo::exists(path("r")) || isLink("r"));
         }},
        {"the work file of a record swapped for a link before it is put in place",
         [&] {
             ASSERT_TRUE(writeRecord(path("j"), "earlier"));
             // The hook runs with the name of the step and the path it concerns. Here it swaps the
             // finished work file for a link just before it would take the record's name. Putting
             // it in place unchecked would turn the record into a link to the letter.
             setStepHook([&](const QString& step, const QString& at) {
                 if (step != "work file written") return;
                 ::unlink(QFile::encodeName(at).constData());
                 ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                                     QFile::encodeName(at).constData()),
                           0);
             });
             QString error;
             const bool written = writeRecord(path("j"), "later", &error);
             setStepHook({});
             EXPECT_FALSE(written);
             // The comparison stops at the fixed beginning of the work file's name and leaves the
             // rest open. The earlier record must survive the refused write unchanged.
             EXPECT_TRUE(error.startsWith("Cannot replace " + path("j") + ": its work file " +
                                          path(".qfrecord-")))
                 << error.toStdString();
             EXPECT_EQ(readRecord(path("j")).body, "earlier");
         }},
        {"a lock file that is a link to a file",
         [&] {
             linkTo(outside, "l.lock");
             LiveLock lock;
             QString error;
             EXPECT_FALSE(lock.acquire(path("l.lock"), &error));
             EXPECT_EQ(lock.refusal(), LiveLock::Failed);
             // The cause is EEXIST, that of a name already taken, and it is what leads remedyFor
             // to the advice to remove the link.
             EXPECT_EQ(lock.cause(), EEXIST);
             EXPECT_EQ(error, "Cannot open " + path("l.lock") + ": it is a link to " + outside +
                                  ", which is a file");
             EXPECT_EQ(remedyFor(failCauseOf(lock.cause()), path("l.lock")),
                       "Remove the link " + path("l.lock") + ", then try again.");
             // A link is not a lock file at all, so it counts as not held, unlike a path that
             // cannot be tested.
             EXPECT_FALSE(lockHeld(path("l.lock")));
             EXPECT_TRUE(isLink("l.lock"));
         }},
        {"a link put under a lock file between its making and its lock",
         [&] {
             setStepHook([&](const QString& step, const QString& at) {
                 // linkTo expects a name relative to the test folder, while the hook gets a full
                 // path, so only the last part is passed on.
                 if (step == "lock file made") linkTo(outside, QFileInfo(at).fileName());
             });
             LiveLock lock;
             const bool taken = lock.acquire(path("m.lock"));
             setStepHook({});
             EXPECT_FALSE(taken);
             EXPECT_EQ(lock.cause(), EEXIST);
             EXPECT_TRUE(isLink("m.lock"));
             // Releasing a lock that was never taken must not delete what now has its name, since
             // the link was not put there by this object.
             lock.release();
             EXPECT_TRUE(isLink("m.lock"));
         }},
        {"the folder renamed and a link to another put in its place",
         [&] {
             ASSERT_TRUE(QDir().mkpath(path("held")));
             QString why;
             // The handle stays with the folder through the rename, whereas the path "held" leads
             // to "outside" once the link is made. Writing through the handle must therefore end
             // up in "real", which is why the checks below use that path.
             const Folder held = openFolder(path("held"), &why);
             ASSERT_TRUE(held.isOpen()) << why.toStdString();
             ASSERT_EQ(::rename(QFile::encodeName(path("held")).constData(),
                                QFile::encodeName(path("real")).constData()),
                       0);
             linkTo(path("outside"), "held");
             ASSERT_TRUE(writeRecord(held, "r", "body"));
             LiveLock lock;
             ASSERT_TRUE(lock.acquire(held, "r.lock"));
             EXPECT_TRUE(lockHeld(path("real/r.lock")));
             EXPECT_EQ(readRecord(path("real/r")).body, "body");
             EXPECT_EQ(contentHash(held, "r"), contentHash(path("real/r")));
             lock.release();
             ASSERT_TRUE(removeRecord(held, "r"));
             // Work files and lock files would be listed here too, so an empty list shows that
             // release and removal cleaned up through the handle. The next check shows that
             // nothing was put into the folder behind the link.
             EXPECT_EQ(QDir(path("real"))
                           .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot |
                                      QDir::System),
                       QStringList());
             EXPECT_EQ(QDir(path("outside"))
                           .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot |
                                      QDir::System),
                       QStringList{"letter.txt"});
             ::unlink(QFile::encodeName(path("held")).constData());
         }},
        {"a content hash of a link, and of the file the clerk's own link names",
         [&] {
             linkTo(outside, "h.txt");
             QString error;
             // Given a folder handle and a name, contentHash refuses a link. Given a plain path,
             // as below, it follows the link and hashes the target, so h.txt and copy.txt, both
             // holding "a letter", come out equal.
             EXPECT_TRUE(contentHash(openFolder(dir_.path()), "h.txt", &error).isEmpty());
             EXPECT_EQ(error, "Cannot read " + path("h.txt") + ": it is a link to " + outside +
                                  ", which is a file");
             writeFile("copy.txt", "a letter");
             EXPECT_EQ(contentHash(path("h.txt")), contentHash(path("copy.txt")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases may leave files in this folder, such as "theirs" from the first one, so each
        // starts with it rebuilt and holding just the letter.
        QDir(path("outside")).removeRecursively();
        writeFile("outside/letter.txt", "a letter");
        c.check();
        // A case left early by an ASSERT may not have cleared its hook. The hook refers to locals
        // of that case, so it must be gone before another step can call it.
        setStepHook({});
        EXPECT_EQ(readAll("outside/letter.txt"), "a letter");
        EXPECT_FALSE(lockHeld(outside));
        EXPECT_EQ(QDir(dir_.path())
                      .entryList({".qfrecord-*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
                  QStringList());
    }
}

}  // namespace

// Records and locks as other runs and other members meet them: a replaced
// record keeps its mode, shared holders keep the lock file until the last
// lets go, a lock file is removed only by its holder, a lock file this user
// cannot open is told as such, and a record in a folder that cannot be
// searched is never taken for none.
TEST_F(Journal, RecordsAndLocksAsOthersMeetThem) {
    const struct group* daemon = ::getgrnam("daemon");
    // The flag also requires the group to exist, so the cases marked needsRoot may use
    // daemon->gr_gid without a null check.
    const bool root = ::geteuid() == 0 && daemon;
    const QByteArray folder = QFile::encodeName(dir_.path());
    const struct {
        const char* what;
        bool needsRoot;
        std::function<void()> check;
    } cases[] = {
        {"a record rewritten under umask 077 keeps its mode", false,
         [&] {
             ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
             // The folder is 0755, so its group may not write and the first record gets the
             // ordinary 0666 less 022, which is 0644. The second write makes a new file under 077,
             // which alone would give 0600, so 0644 at the end must come from the record being
             // replaced.
             const mode_t mask = ::umask(022);
             ASSERT_TRUE(writeRecord(path("r1"), "first"));
             ::umask(077);
             ASSERT_TRUE(writeRecord(path("r1"), "second"));
             ::umask(mask);
             EXPECT_EQ(modeOf(path("r1")), 0644u);
             EXPECT_EQ(readRecord(path("r1")).body, "second");
         }},
        {"shared holders, then an exclusive one", false,
         [&] {
             // Held by pointer so that the first holder can be destroyed in the middle of the case
             // while the second lives on.
             auto first = std::make_unique<LiveLock>();
             LiveLock second;
             ASSERT_TRUE(first->acquire(path("s.lock"), nullptr, LiveLock::Shared));
             ASSERT_TRUE(second.acquire(path("s.lock"), nullptr, LiveLock::Shared));
             LiveLock writer;
             QString error;
             EXPECT_FALSE(writer.acquire(path("s.lock"), &error));
             EXPECT_EQ(writer.refusal(), LiveLock::InUse) << error.toStdString();
             first.reset();
             EXPECT_TRUE(QFile::exists(path("s.lock"))) << "the other holder's file stays";
             // One shared holder is enough to refuse an exclusive lock. Once the second lets go,
             // the file is removed and the writer can make it anew.
             EXPECT_FALSE(writer.acquire(path("s.lock")));
             second.release();
             EXPECT_FALSE(QFile::exists(path("s.lock")));
             EXPECT_TRUE(writer.acquire(path("s.lock")));
         }},
        {"a cleaner between a lock file's making and its lock", false,
         [&] {
             bool met = false;
             qf::rt::setStepHook([&](const QString& step, const QString& file) {
                 // The cleaner's own acquire may pass the same step, so met is set before it and
                 // lets the hook act only once. When the hook returns, the cleaner is destroyed
                 // and takes the lock file with it, so run must notice that the file it made no
                 // longer has the name and end up with one that does.
                 if (met || step != "lock file made" || file != path("m.lock")) return;
                 met = true;
                 LiveLock cleaner;
                 EXPECT_TRUE(cleaner.acquire(path("m.lock")));
             });
             LiveLock run;
             EXPECT_TRUE(run.acquire(path("m.lock")));
             qf::rt::setStepHook({});
             EXPECT_TRUE(met);
             EXPECT_TRUE(QFile::exists(path("m.lock")))
                 << "the run holds the file that has the name";
             EXPECT_TRUE(lockHeld(path("m.lock")));
         }},
        {"a stale lock file this user cannot open, and one it can read", true,
         [&] {
             ASSERT_EQ(::chown(folder.constData(), 0, daemon->gr_gid), 0);
             ASSERT_EQ(::chmod(folder.constData(), 0770), 0);
             writeFile("closed.lock", "");
             // With 0600 and root as owner the member cannot even open the file, so it cannot know
             // whether someone holds it. That is reported as CannotTell and not as InUse. The
             // other file, 0644, can be opened for reading, and that is enough to lock it.
             ASSERT_EQ(::chmod(QFile::encodeName(path("closed.lock")).constData(), 0600), 0);
             writeFile("readable.lock", "");
             ASSERT_EQ(::chmod(QFile::encodeName(path("readable.lock")).constData(), 0644), 0);
             EXPECT_EQ(qf::test::asOtherMember(daemon->gr_gid,
                                               [&] {
                                                   LiveLock lock;
                                                   QString error;
                                                   return !lock.acquire(path("closed.lock"),
                                                                        &error) &&
                                                          lock.refusal() == LiveLock::CannotTell &&
                                                          error.contains(path("closed.lock"));
                                               }),
                       0);
             EXPECT_EQ(qf::test::asOtherMember(daemon->gr_gid,
                                               [&] {
                                                   LiveLock lock;
                                                   return lock.acquire(path("readable.lock"));
                                               }),
                       0);
             EXPECT_FALSE(QFile::exists(path("readable.lock")));
         }},
        {"a lock file this user can only read, held shared by its owner", true,
         [&] {
             ASSERT_EQ(::chown(folder.constData(), 0, daemon->gr_gid), 0);
             ASSERT_EQ(::chmod(folder.constData(), 0770), 0);
             writeFile("reading.lock", "");
             ASSERT_EQ(::chmod(QFile::encodeName(path("reading.lock")).constData(), 0644), 0);
             LiveLock reader;
             ASSERT_TRUE(reader.acquire(path("reading.lock"), nullptr, LiveLock::Shared));
             // The member may write in the folder, so it could delete the file and make its own.
             // It must not do so while root's shared lock is on it, and the refusal has to be
             // InUse.
             EXPECT_EQ(qf::test::asOtherMember(daemon->gr_gid,
                                               [&] {
                                                   LiveLock lock;
                                                   return !lock.acquire(path("reading.lock")) &&
                                                          lock.refusal() == LiveLock::InUse;
                                               }),
                       0);
             EXPECT_TRUE(QFile::exists(path("reading.lock"))) << "taken from its holder";
             EXPECT_TRUE(lockHeld(path("reading.lock")));
         }},
        {"a killed owner's lock file made under umask 077, in a folder only it may write", true,
         [&] {
             ASSERT_EQ(::chown(folder.constData(), 0, daemon->gr_gid), 0);
             ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
             const pid_t owner = ::fork();
             ASSERT_GE(owner, 0);
             if (owner == 0) {
                 ::umask(077);
                 LiveLock lock;
                 // A child that fails to lock exits normally, so the WIFSIGNALED check in the
                 // parent catches it. Otherwise it kills itself with the lock held and the file
                 // stays.
                 if (!lock.acquire(path("k.lock"))) ::_exit(1);
                 ::kill(::getpid(), SIGKILL);
             }
             int status = 0;
             ASSERT_EQ(::waitpid(owner, &status, 0), owner);
             ASSERT_TRUE(WIFSIGNALED(status));
             // The mask 0044 picks the read bits of group and others. The result 0040 means that
             // the group may read and others may not, although umask 077 would have left neither.
             EXPECT_EQ(modeOf(path("k.lock")) & 0044, 0040u);
             EXPECT_EQ(qf::test::asOtherMember(daemon->gr_gid,
                                               [&] {
                                                   // The folder is 0755, so the member can neither
                                                   // replace nor remove the leftover file and has to
                                                   // lock it as it stands. lockHeld is asked while
                                                   // reader is still alive and so sees that lock.
                                                   LiveLock reader;
                                                   return reader.acquire(path("k.lock"), nullptr,
                                                                         LiveLock::Shared) &&
                                                          lockHeld(path("k.lock"));
                                               }),
                       0);
             LiveLock again;
             EXPECT_TRUE(again.acquire(path("k.lock")));
         }},
        {"two members who can only read a stale lock file, the second locking it between the "
         "first's test and its removal",
         true,
         [&] {
             ASSERT_EQ(::chown(folder.constData(), 0, daemon->gr_gid), 0);
             ASSERT_EQ(::chmod(folder.constData(), 0770), 0);
             writeFile("stale.lock", "");
             ASSERT_EQ(::chmod(QFile::encodeName(path("stale.lock")).constData(), 0644), 0);
             EXPECT_EQ(
                 qf::test::asOtherMember(
                     daemon->gr_gid,
                     [&] {
                         LiveLock reader;
                         bool met = false;
                         qf::rt::setStepHook([&](const QString& step, const QString& file) {
                             if (met || step != "stale lock tested" || file != path("stale.lock"))
                                 return;
                             // Here met records whether the reader got its lock, so the condition
                             // below fails both when the step was never reached and when the
                             // reader was refused. The writer must look again after its test, or
                             // it would remove a file that has just been locked.
                             met = reader.acquire(path("stale.lock"), nullptr, LiveLock::Shared);
                         });
                         LiveLock writer;
                         const bool written = writer.acquire(path("stale.lock"));
                         qf::rt::setStepHook({});
                         // Never both: the reader holds it, so the writer is refused.
                         return met && reader.held() && !written &&
                                writer.refusal() == LiveLock::InUse;
                     }),
                 0);
         }},
        {"a lock file this user may not make, the folder blamed, and its cause's remedy", true,
         [&] {
             ASSERT_EQ(::chown(folder.constData(), 0, daemon->gr_gid), 0);
             ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
             const QString want = "Cannot make " + path("ro.lock") +
                                  ": this user may not make or replace files in its folder " +
                                  QDir::cleanPath(dir_.path());
             // The remedy names root because the chown above made it the folder's owner. The cause
             // EACCES alone does not say who can help, so remedyFor is given the path too.
             const QString remedy = "Have the user root, who owns the folder " +
                                    QDir::cleanPath(dir_.path()) +
                                    ", let this user write in it, then try again.";
             EXPECT_EQ(qf::test::asOtherMember(daemon->gr_gid,
                                               [&] {
                                                   LiveLock lock;
                                                   QString error;
                                                   return !lock.acquire(path("ro.lock"), &error) &&
                                                          lock.refusal() == LiveLock::Failed &&
                                                          lock.cause() == EACCES && error == want &&
                                                          remedyFor(failCauseOf(lock.cause()),
                                                                    path("ro.lock")) == remedy;
                                               }),
                       0);
             EXPECT_FALSE(QFile::exists(path("ro.lock")));
         }},
        {"a record in a folder this user cannot search", true,
         [&] {
             ASSERT_TRUE(QDir().mkpath(path("shut")));
             ASSERT_TRUE(writeRecord(path("shut/r"), "x"));
             ASSERT_EQ(::chmod(QFile::encodeName(path("shut")).constData(), 0700), 0);
             EXPECT_EQ(qf::test::asOtherMember(
                           daemon->gr_gid,
                           [&] {
                               // Without search permission the member gets the same error for a
                               // record that exists and for one that does not, so both read as
                               // Damaged. Root can search the folder, and for it the missing one
                               // is plainly Absent.
                               return readRecord(path("shut/r")).state == RecordRead::Damaged &&
                                      readRecord(path("shut/none")).state == RecordRead::Damaged;
                           }),
                       0);
             EXPECT_EQ(readRecord(path("shut/none")).state, RecordRead::Absent);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue;
        c.check();
    }
    // The skip comes last, so without root the three ordinary cases have still run and can fail,
    // while the report shows that the others did not take place.
    if (!root) GTEST_SKIP() << "acting as another member of a group needs root and group daemon";
}
