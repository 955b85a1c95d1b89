/*
 * Runs a row in a process of its own by starting this same program again, filtered to the current
 * test, with the row's name in an environment variable. That variable tells the two processes
 * apart: where it is empty the process is the parent and may start a child, otherwise it is the
 * child and runs only the row named. A row for a child therefore needs a name that is not empty.
 */
#include "harness/childrun.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <csignal>

namespace qf::test {

namespace {

const char kRowVariable[] = "QF_CHILD_ROW";

// How the child run of the current test for `row` ended: "passed", "failed",
// or "ended by signal N", then its output.
QString runInChild(const QString& row) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kRowVariable, row);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // An ignored signal stays ignored in the program a process runs.
    child.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2")
             .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    if (!child.waitForFinished(100000)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("did not end\n") + QString::fromLocal8Bit(child.readAll());
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (child.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("ended by signal %1\n").arg(child.exitCode()) + output;
    // The exit code alone is not enough: a skipped test also ends with 0, but its summary counts
    // no passed test.
    const bool passed = child.exitCode() == 0 && output.contains("[  PASSED  ] 1 test.");
    return (passed ? QStringLiteral("passed\n") : QStringLiteral("failed\n")) + output;
}

}  // namespace

bool rowRunsHere(const QString& row, bool inChild) {
    const QString childRow = qEnvironmentVariable(kRowVariable);
    if (!inChild) return childRow.isEmpty();
    if (!childRow.isEmpty()) return childRow == row;
    const QString end = runInChild(row);
    EXPECT_TRUE(end.startsWith("passed\n")) << row.toStdString() << ": " << end.toStdString();
    return false;
}

bool limitThreads(int more) {
    // The limit counts threads per real user, so a user number made from the process id keeps
    // other processes out of the count: process 1234 becomes user 2000001234.
    const uid_t user = 2000000000 + uid_t(::getpid());
    if (::setresuid(user, 0, 0) != 0) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights[2]{};
    if (::syscall(SYS_capget, &header, rights) != 0) return false;
    // Either right would exempt the process from the limit. Rights lie in 32-bit words: number 24
    // is bit 24 of word 0.
    for (const int right : {CAP_SYS_RESOURCE, CAP_SYS_ADMIN})
        rights[right / 32].effective &= ~(1u << (right % 32));
    if (::syscall(SYS_capset, &header, rights) != 0) return false;
    const qsizetype threads =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    // With 3 threads running and `more` 2, the limit is 5. A count of 0 means the threads could
    // not be listed.
    const rlimit limit{rlim_t(threads + more), rlim_t(threads + more)};
    return threads > 0 && ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

}  // namespace qf::test
