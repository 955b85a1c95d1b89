// Locks and appends between processes: forked children using the engine and
// a Python program holding plain OFD locks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QSet>

#include "harness/startfolderfixture.h"
#include "runtime/table/table.h"
#include "runtime/table/tablelocks.h"

using qf::rt::Table;

namespace {

// A child process that runs `work` and then waits until the parent writes to
// `release`; it writes one byte to `ready` when `work` is done.
class Child {
public:
    // The child never leaves this constructor: it ends in _exit, which skips destructors and exit
    // handlers, so the test program's own cleanup and report run only in the parent.
    template <typename Work>
    explicit Child(Work work) {
        int ready[2], release[2];
        // Without pipes there is no child: pid_ and the descriptors stay -1, waitReady answers
        // false and finish does nothing.
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // Locals of `work` are destroyed before this byte is sent. Work that must go on
            // holding a lock therefore keeps its Table static.
            const char ok = work() ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        readyFd_ = ready[0];
        releaseFd_ = release[1];
    }
    // Whether the child's work succeeded, once it is done.
    bool waitReady() {
        // A child that dies before it answers leaves the pipe at its end, so the read gives 0 and
        // the result is false. This relies on the parent having closed its own write end.
        char c = 'n';
        return ::read(readyFd_, &c, 1) == 1 && c == 'y';
    }
    // May be called more than once, since pid_ is 0 after the first time; the destructor counts on
    // that. When it returns the child has ended, so the system has dropped its locks and the test
    // may expect them free.
    void finish() {
        if (pid_ <= 0) return;
        // A byte, not the end of the pipe: later children hold copies of it.
        const char go = 'x';
        (void)!::write(releaseFd_, &go, 1);
        ::close(releaseFd_);
        ::close(readyFd_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }
    ~Child() { finish(); }

private:
    // Above 0 while a child is to be waited for, -1 when none was started, 0 once it is finished.
    pid_t pid_ = -1;
    int readyFd_ = -1, releaseFd_ = -1;
};

class TableProcessTest : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        QString error;
        ASSERT_TRUE(Table::create("shared", {{"NAME", 'C', 20, 0}, {"NOTE", 'M', 10, 0}}, &error));
        // Opened exclusively, so it must be gone before a test opens the table; it ends with this
        // function.
        Table t;
        ASSERT_TRUE(t.open("shared", {false, false}));
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(t.append());
            // The names r1 to r3 start with a letter that no appending child uses, which lets the
            // append test tell these records apart.
            ASSERT_TRUE(t.fieldPut("NAME", QString("r%1").arg(i)));
        }
    }
};

TEST_F(TableProcessTest, ARecordLockedByAnotherProcessIsRefused) {
    const QString file = path("shared.dbf");
    Child holder([file] {
        static Table t;  // lives until the child exits
        // Without an argument rlock takes the current record, the first one after an open.
        return t.open(file, {true, false}) && t.rlock();
    });
    ASSERT_TRUE(holder.waitReady());
    Table t;
    ASSERT_TRUE(t.open("shared", {true, false}));
    EXPECT_FALSE(t.rlock());
    // A lock held by someone else is a plain refusal and leaves no error text.
    EXPECT_TRUE(t.lastError().isEmpty());
    EXPECT_TRUE(t.rlock(2));
    Table excl;
    EXPECT_FALSE(excl.open("shared", {false, false}));
    EXPECT_TRUE(excl.refused());
    holder.finish();
    // Back to the first record, the one the child had locked.
    t.goTop();
    EXPECT_TRUE(t.rlock());
}

TEST_F(TableProcessTest, AFileLockOfAnotherProcessIsRefusedUntilReleased) {
    const QString file = path("shared.dbf");
    Child holder([file] {
        static Table t;
        return t.open(file, {true, false}) && t.flock();
    });
    ASSERT_TRUE(holder.waitReady());
    Table t;
    ASSERT_TRUE(t.open("shared", {true, false}));
    EXPECT_FALSE(t.flock());
    EXPECT_FALSE(t.rlock());
    EXPECT_FALSE(t.append());
    EXPECT_TRUE(t.lastError().isEmpty());
    holder.finish();
    EXPECT_TRUE(t.flock());
    // Gives up the file lock so that the record lock is tried by itself.
    t.unlock();
    t.goTop();  // the refused append left the table at its end
    EXPECT_TRUE(t.rlock());
}

TEST_F(TableProcessTest, AnExclusiveHolderInAnotherProcessRefusesEveryOpen) {
    const QString file = path("shared.dbf");
    Child holder([file] {
        static Table t;
        return t.open(file, {false, false});
    });
    ASSERT_TRUE(holder.waitReady());
    // Both modes are read-only: even a reader is kept out while the other process has the table to
    // itself.
    for (bool shared : {true, false}) {
        Table t;
        EXPECT_FALSE(t.open("shared", {shared, true}));
        EXPECT_TRUE(t.refused());
        EXPECT_TRUE(t.lastError().isEmpty());
    }
    holder.finish();
    Table t;
    EXPECT_TRUE(t.open("shared", {false, false}));
}

TEST_F(TableProcessTest, LocksOfAnotherProgramAreRespected) {
    using namespace qf::rt::tablelock;
    // The helper locks `range` in the way `kind` says. The flags are what our opens and locks must
    // then answer; rlockOne stands for the file lock as well.
    struct Case {
        const char* kind;
        Range range;
        bool exclusiveOpens, sharedOpens, rlockOne;
    };
    // Locks on records or on the whole file leave both opens possible and refuse only our locks. A
    // lock on the open-mode range decides about the opens themselves.
    const Case cases[] = {
        {"write", record(1), true, true, false},                       // another user's record lock
        {"read", openMode(), false, true, true},                       // another shared user
        {"write", openMode(), false, false, false},                    // another exclusive user
        {"write", {1'000'000'000, 1'000'000'000}, true, true, false},  // a DBFNTX file lock
    };
    const QString root =
        qEnvironmentVariable("QF_SOURCE_DIR", QStringLiteral(QF_SOURCE_DIR_DEFAULT));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " at " + std::to_string(c.range.offset));
        QProcess helper;
        helper.start("/usr/bin/python3",
                     {root + "/tests/runtime/table/tools/ofd_lock.py", path("shared.dbf"), c.kind,
                      QString::number(c.range.offset), QString::number(c.range.length)});
        // The helper prints its line once it holds the lock; going on earlier would race with it.
        ASSERT_TRUE(helper.waitForReadyRead(20000)) << helper.readAllStandardError().toStdString();
        ASSERT_EQ(helper.readLine().trimmed(), "locked");
        Table excl;
        EXPECT_EQ(excl.open("shared", {false, false}), c.exclusiveOpens);
        // If the exclusive open succeeded, it would itself refuse the shared open that follows.
        excl.close();
        Table t;
        EXPECT_EQ(t.open("shared", {true, false}), c.sharedOpens);
        if (c.sharedOpens) {
            EXPECT_EQ(t.rlock(), c.rlockOne);
            EXPECT_EQ(t.flock(), c.rlockOne);
        }
        t.close();
        // The end of its input tells the helper to stop. Waiting for its exit makes sure that the
        // lock is gone before the last open.
        helper.closeWriteChannel();
        ASSERT_TRUE(helper.waitForFinished(20000));
        EXPECT_TRUE(excl.open("shared", {false, false})) << "free again";
    }
}

TEST_F(TableProcessTest, AppendsFromTwoProcessesAllSurvive) {
    const QString file = path("shared.dbf");
    constexpr int kEach = 300;
    const auto appender = [file](char who) {
        return [file, who] {
            // A local Table will do here, because nothing has to stay locked after the work.
            Table t;
            if (!t.open(file, {true, false})) return false;
            for (int i = 0; i < kEach; ++i) {
                // The repeat count runs from 1 to 40, so the memos range from 9 to 440 characters
                // and each names its writer and number. A memo attached to the wrong record is
                // thus noticed.
                if (!t.append() || !t.fieldPut("NAME", QString("%1-%2").arg(who).arg(i)) ||
                    !t.fieldPut("NOTE",
                                QString("memo %1 %2 ").arg(who).arg(i).repeated(i % 40 + 1)) ||
                    !t.commit())
                    return false;
            }
            return t.close();
        };
    };
    // Both children start before either is waited for, so their appends can overlap.
    Child a(appender('a')), b(appender('b'));
    ASSERT_TRUE(a.waitReady());
    ASSERT_TRUE(b.waitReady());
    a.finish();
    b.finish();
    Table t;
    ASSERT_TRUE(t.open("shared", {true, true}));
    EXPECT_EQ(t.recCount(), 3u + 2 * kEach);
    // The record count alone would miss a record written over by another; equal names fall
    // together in the set, and both counts must come to 603.
    QSet<QString> names;
    for (t.goTop(); !t.eof(); t.skip()) {
        const QString name = t.fieldGet("NAME").toString().trimmed();
        names.insert(name);
        if (name.startsWith("r")) continue;
        const QStringList parts = name.split('-');
        ASSERT_EQ(parts.size(), 2);
        // The memo is rebuilt from the name: "b-57" must carry "memo b 57 " 18 times, as 57 % 40 +
        // 1 is 18.
        EXPECT_EQ(
            t.fieldGet("NOTE").toString(),
            QString("memo %1 %2 ").arg(parts[0], parts[1]).repeated(parts[1].toInt() % 40 + 1));
    }
    EXPECT_EQ(names.size(), 3 + 2 * kEach);
}

}  // namespace
