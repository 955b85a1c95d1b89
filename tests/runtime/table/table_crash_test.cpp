// The crash harness: the writer tool is killed at each fault point of pack
// and zap and at random points of edits, appends and index updates; after
// each kill the checker opens the table with the engine, python3-dbfread and
// Perl's XBase. In the same runs of pack and zap a second member puts links
// to a letter outside the folder under the replace's free names at the
// point before the kill, and one more under a free name of the replace
// between the kill and the checker's open: the letter stays byte for byte.
// QF_CRASH_TRIALS sets the number of random trials (the full run uses
// hundreds).
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <csignal>

#include "harness/filebytes.h"
#include "harness/plantedlink.h"
#include "harness/startfolderfixture.h"

using qf::test::readAll;
using qf::test::writeAll;

namespace {

// Runs the writer tool to its end. On a busy machine a start can fail for
// want of resources; that is no finding about the engine, so it is tried again.
bool runToEnd(QProcess& p, const QStringList& args) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        p.start(QStringLiteral(QF_CRASHWRITER), args);
        if (p.waitForStarted(60000) || p.error() != QProcess::FailedToStart) break;
    }
    return p.state() == QProcess::NotRunning ? p.error() != QProcess::FailedToStart
                                             : p.waitForFinished(120000);
}

class TableCrashTest : public qf::test::StartFolderTest {
protected:
    struct Run {
        bool killed = false;
        bool refused = false;  // ended with a message, where a refusal may be the answer
        long points = 0;
        QString output;
    };

    static Run writer(const QStringList& args, long killAt, bool mayRefuse = false) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (killAt > 0) env.insert(QStringLiteral("QF_TABLE_KILL_AT"), QString::number(killAt));
        p.setProcessEnvironment(env);
        Run run;
        if (!runToEnd(p, args)) {
            ADD_FAILURE() << "the writer did not finish: " << args.join(' ').toStdString() << ": "
                          << p.errorString().toStdString();
            return run;
        }
        run.output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        // Only the fault point kills it; any other end by a signal is a crash.
        run.killed = p.exitStatus() == QProcess::CrashExit && p.exitCode() == SIGKILL;
        if (p.exitStatus() == QProcess::CrashExit && !run.killed)
            ADD_FAILURE() << "the writer crashed with signal " << p.exitCode() << ": "
                          << args.join(' ').toStdString() << "\n"
                          << run.output.toStdString();
        else if (!run.killed && p.exitCode() != 0 && mayRefuse)
            run.refused = true;
        else if (!run.killed && p.exitCode() != 0)
            ADD_FAILURE() << "the writer failed: " << args.join(' ').toStdString() << "\n"
                          << run.output.toStdString();
        const qsizetype at = run.output.indexOf(QStringLiteral("fault points "));
        if (at >= 0) run.points = run.output.mid(at + 13).trimmed().toLong();
        return run;
    }

    // A fresh copy of the table the trials start from.
    QString trialFolder() {
        const QString templ = path("template");
        if (!QFileInfo::exists(templ)) {
            EXPECT_TRUE(QDir().mkpath(templ));
            writer({QStringLiteral("setup"), templ, QStringLiteral("120")}, 0);
        }
        const QString trial = path("trial");
        QDir(trial).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(trial));
        // A folder the group shares, where another member may put a link,
        // holding the group's tables.
        EXPECT_TRUE(
            QFile::setPermissions(trial, QFile::permissions(trial) | QFileDevice::WriteGroup));
        for (const QString& name : QDir(templ).entryList(QDir::Files)) {
            const QString copy = trial + '/' + name;
            EXPECT_TRUE(QFile::copy(templ + '/' + name, copy));
            EXPECT_TRUE(
                QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteGroup));
        }
        return trial;
    }

    // Opens what the kill left with the engine and the two outside readers.
    // Where the open refuses for the link `planted` (a name the open takes),
    // it names the link and what frees it; the test frees it so and opens
    // again.
    static void check(const QString& folder, const std::string& trial,
                      const QString& planted = QString()) {
        QProcess p;
        ASSERT_TRUE(runToEnd(p, {QStringLiteral("check"), folder, QStringLiteral(QF_TABLE_TOOLS)}))
            << trial << ": " << p.errorString().toStdString();
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        if (!planted.isEmpty() && p.exitCode() == 2 && said.contains(planted)) {
            EXPECT_EQ(said.count(QRegularExpression("([Rr]emove the link |make the link )" +
                                                    QRegularExpression::escape(planted) + "\\b")),
                      1)
                << trial << ": " << said.toStdString();
            ASSERT_TRUE(QFileInfo(planted).isSymLink())
                << trial << ": refused for a link that went";
            ASSERT_TRUE(QFile::remove(planted)) << trial;
            return check(folder, trial);
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << trial;
        EXPECT_EQ(p.exitCode(), 0)
            << trial << ":\n"
            << (p.readAllStandardOutput().toStdString() + said.toStdString());
        // A link at a name the open had no use for is none of the table's
        // files: it stays as the member made it, for the member to take away.
        if (!planted.isEmpty() && QFileInfo(planted).isSymLink()) {
            EXPECT_TRUE(QFile::remove(planted)) << trial;
        }
        // Work files and marker were used or removed by that open.
        EXPECT_EQ(
            QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")),
            QStringList())
            << trial;
    }

    // Kills `op` before each of its writes and after each of its renames,
    // the replace's free names made links to a letter outside the folder at
    // the point before: the run ends killed, leaving the old or the new
    // table, or refused naming such a link; the letter stays as it was.
    void killAtEveryPoint(const QString& op) {
        const Run whole = writer({op, trialFolder()}, 0);
        ASSERT_GT(whole.points, 2) << whole.output.toStdString();
        const QString letter = path("outside/letter.txt");
        const QByteArray words = "Dear family, the service is on Friday.\n";
        ASSERT_TRUE(QDir().mkpath(path("outside")));
        writeAll(letter, words);
        int writerLinks = 0, afterLinks = 0;
        for (long n = 1; n <= whole.points; ++n) {
            const QString folder = trialFolder();
            const Run run =
                writer({op, folder, QString::number(n - 1), letter}, n, /*mayRefuse=*/true);
            // The open after the kill takes the replace's names: one that is
            // free gets a link too, the kill point choosing which.
            const QString planted =
                qf::test::plantLink({folder + "/.crash.dbf.new", folder + "/.crash.dbt.new",
                                     folder + "/.crash.dbf.replace", folder + "/.crash.ntx.new"},
                                    n, letter)
                    .name;
            const std::string trial =
                QStringLiteral("%1 killed at point %2, linked at the one before and at %3")
                    .arg(op)
                    .arg(n)
                    .arg(planted.isEmpty() ? QStringLiteral("no free name") : planted)
                    .toStdString();
            // Each kill point meets a link, planted by the writer at the
            // point before where a name was free, or after the kill.
            const bool writerLinked = run.output.contains(QRegularExpression("linked \\S"));
            writerLinks += writerLinked;
            afterLinks += !planted.isEmpty();
            EXPECT_TRUE(writerLinked || !planted.isEmpty()) << trial << ": no link was planted";
            if (run.refused) {
                EXPECT_TRUE(run.output.contains(QRegularExpression(R"(/\.crash\.(dbf|dbt)\.)")))
                    << trial << ": " << run.output.toStdString();
            } else {
                EXPECT_TRUE(run.killed) << trial;
            }
            check(folder, trial, planted);
            EXPECT_EQ(readAll(letter), words) << trial;
            EXPECT_TRUE(QFileInfo(letter).isFile() && !QFileInfo(letter).isSymLink()) << trial;
            if (HasFailure()) return;
        }
        EXPECT_GT(writerLinks, 0);
        EXPECT_GT(afterLinks, 0);
        RecordProperty(op.toStdString() + "_kills", int(whole.points));
        std::printf("%s: %ld kills checked\n", qPrintable(op), whole.points);
    }
};

TEST_F(TableCrashTest, AKillAtAnyPointOfPackLeavesTheOldOrTheNewTable) {
    killAtEveryPoint(QStringLiteral("pack"));
}

TEST_F(TableCrashTest, AKillAtAnyPointOfZapLeavesTheOldOrTheNewTable) {
    killAtEveryPoint(QStringLiteral("zap"));
}

// The random trials, a third of them a test, each trial's kill point drawn
// from a generator of its own so that a slice runs the same trials alone.
constexpr int kTrialSlices = 3;

class TableCrashTrialsTest : public TableCrashTest, public ::testing::WithParamInterface<int> {};

TEST_P(TableCrashTrialsTest, AKillDuringEditsAppendsAndIndexUpdatesLosesNothingCommitted) {
    const int trials = qEnvironmentVariableIsSet("QF_CRASH_TRIALS")
                           ? qEnvironmentVariableIntValue("QF_CRASH_TRIALS")
                           : 12;
    int killed = 0;
    for (int trial = GetParam(); trial < trials; trial += kTrialSlices) {
        QRandomGenerator random(quint32(20261212 + trial));
        const QString seed = QString::number(trial + 1);
        const QString operations = QStringLiteral("40");
        const Run whole = writer({QStringLiteral("work"), trialFolder(), seed, operations}, 0);
        ASSERT_GT(whole.points, 0) << whole.output.toStdString();
        const long at = 1 + long(random.bounded(quint32(whole.points)));
        const QString folder = trialFolder();
        const Run run = writer({QStringLiteral("work"), folder, seed, operations}, at);
        const std::string name = QStringLiteral("work seed %1 killed at point %2 of %3")
                                     .arg(seed)
                                     .arg(at)
                                     .arg(whole.points)
                                     .toStdString();
        EXPECT_TRUE(run.killed) << name;
        killed += run.killed ? 1 : 0;
        check(folder, name);
        if (HasFailure()) return;
    }
    std::printf("work: %d kills checked\n", killed);
}

INSTANTIATE_TEST_SUITE_P(Slices, TableCrashTrialsTest, ::testing::Range(0, kTrialSlices));

}  // namespace
