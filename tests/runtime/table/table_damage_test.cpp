// Faults that must not turn into wrong data: a full disk during an append,
// a memo text longer than a reader takes, an index whose record numbers
// another program swapped, a header that counts a record the file lacks, and
// two processes adding the same name at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <functional>

#include "harness/filebytes.h"
#include "harness/race.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/filesizelimit.h"
#include "runtime/table/memofile.h"
#include "runtime/table/table.h"
#include "runtime/table/tablereplace.h"

using qf::rt::MemoFile;
using qf::rt::Table;

using qf::test::readAll;
using qf::test::writeAll;

namespace {

// The table as python3-dbfread reads it (JSON), or the tool's complaint.
QByteArray dbfread(const QString& dbf) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QF_TABLE_TOOLS) + QStringLiteral("/dbfread_dump.py"), dbf});
    if (!python.waitForFinished(60000)) return "timed out";
    return python.exitCode() == 0 ? python.readAllStandardOutput()
                                  : "failed: " + python.readAllStandardError();
}

// Runs `work` in a forked child; its answer is the child's exit status.
template <typename Work>
bool inChild(Work work) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class TableDamageTest : public qf::test::StartFolderTest {
protected:
    // "n000".."n<count-1>", each with a memo text.
    void makeNames(int count) {
        QString error;
        ASSERT_TRUE(Table::create("names", {{"NAME", 'C', 12, 0}, {"NOTE", 'M', 10, 0}}, &error));
        Table t;
        ASSERT_TRUE(t.open("names", {false, false}));
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("NAME", QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'))));
            ASSERT_TRUE(t.fieldPut("NOTE", QStringLiteral("note %1").arg(i)));
        }
        ASSERT_TRUE(t.close());
    }
};

TEST_F(TableDamageTest, AnAppendOnAFullDiskLeavesTheFileAsItWas) {
    makeNames(6);
    const QByteArray bytes = readAll(path("names.dbf"));
    const QByteArray seen = dbfread(path("names.dbf"));
    ASSERT_TRUE(seen.startsWith("{")) << seen.toStdString();
    const qint64 recordLength = qFromLittleEndian<quint16>(bytes.constData() + 10);
    // Room for nothing more, and room for half a record: the write fails at
    // once or after a part of the record is on disk.
    for (const qint64 room : {qint64(0), recordLength / 2}) {
        SCOPED_TRACE(room);
        const bool refused = inChild([&] {
            // Started as the program starts, from the default disposition.
            ::signal(SIGXFSZ, SIG_DFL);
            qf::rt::failWritesPastTheFileSizeLimit();
            const rlimit limit{rlim_t(bytes.size() + room), RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
            Table t;
            return t.open("names", {true, false}) && !t.append() &&
                   t.lastError().contains("Cannot write") && t.eof() && t.recCount() == 6;
        });
        EXPECT_TRUE(refused);
        EXPECT_EQ(readAll(path("names.dbf")), bytes);
        EXPECT_EQ(dbfread(path("names.dbf")), seen);
    }
    Table t;  // and the next append goes where the failed one would have
    ASSERT_TRUE(t.open("names", {true, false}));
    ASSERT_TRUE(t.append());
    EXPECT_EQ(t.recNo(), 7u);
}

TEST_F(TableDamageTest, AMemoTextLongerThanAReaderTakesIsRefusedAndTheOldOneStays) {
    makeNames(2);
    const QString tooLong(MemoFile::kMaxText + 1, u'x');
    {
        Table t;
        ASSERT_TRUE(t.open("names", {true, false}));
        ASSERT_TRUE(t.rlock());
        EXPECT_FALSE(t.fieldPut("NOTE", tooLong));
        EXPECT_TRUE(t.lastError().contains("at most 16777216 bytes"))
            << t.lastError().toStdString();
        EXPECT_TRUE(t.commit());
        // The longest text a reader takes is stored and read back.
        ASSERT_TRUE(t.skip());
        ASSERT_TRUE(t.rlock());
        ASSERT_TRUE(t.fieldPut("NOTE", QString(MemoFile::kMaxText, u'y')));
        ASSERT_TRUE(t.commit()) << t.lastError().toStdString();
    }
    Table t;
    ASSERT_TRUE(t.open("names", {true, true}));
    EXPECT_EQ(t.fieldGet("NOTE").toString(), "note 0");
    ASSERT_TRUE(t.skip());
    EXPECT_EQ(t.fieldGet("NOTE").toString().size(), MemoFile::kMaxText);

    // The memo file itself refuses too, and writes nothing.
    const QByteArray dbt = readAll(path("names.dbt"));
    MemoFile memo;
    QString error;
    ASSERT_TRUE(memo.open(path("names.dbt"), true, &error));
    EXPECT_FALSE(memo.write(tooLong.toLatin1(), &error).has_value());
    EXPECT_TRUE(error.contains("names.dbt")) << error.toStdString();
    EXPECT_EQ(readAll(path("names.dbt")).size(), dbt.size());
}

// The text at block 1 of a memo file as other writers leave it: a lone
// 0x1A is part of the text, the end is the first pair, wherever the reads
// split it; the last text may end with one mark before the end of the file.
TEST_F(TableDamageTest, AMemoTextEndsAtItsFirstPairOfEndMarks) {
    const QByteArray longText(1023, 'x');
    const struct {
        const char* what;
        QByteArray block;  // from block 1 to the end of the file
        QByteArray text;
    } rows[] = {
        {"a lone mark inside",
         QByteArray("ab\x1a"
                    "cd\x1a\x1a",
                    7) +
             QByteArray(505, '\0'),
         QByteArray("ab\x1a"
                    "cd",
                    5)},
        {"the pair split across two reads, another text after it",
         longText + QByteArray("\x1a\x1anext\x1a\x1a", 8), longText},
        {"one mark at the end of the file", QByteArray("last\x1a", 5) + QByteArray(507, '\0'),
         QByteArray("last")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        writeAll(path("notes.dbt"), MemoFile::emptyFile() + r.block);
        MemoFile memo;
        QString error;
        ASSERT_TRUE(memo.open(path("notes.dbt"), false, &error)) << error.toStdString();
        const std::optional<QByteArray> text = memo.read(1, &error);
        ASSERT_TRUE(text.has_value()) << error.toStdString();
        EXPECT_EQ(*text, r.text);
    }
}

// A walk first brings the index into step with the table (the file built
// anew where this user may write it): a seek never lands on the record
// another program swapped in.
TEST_F(TableDamageTest, ASeekThroughSwappedRecordNumbersNeverLandsOnTheWrongRecord) {
    makeNames(5);
    {
        Table t;
        ASSERT_TRUE(t.open("names", {false, false}));
        ASSERT_TRUE(t.createIndex("names.ntx", "NAME"));
    }
    // Another program swaps the record numbers of n000 and n001 in the leaf:
    // each entry is a page offset, a record number and the key.
    QByteArray ntx = readAll(path("names.ntx"));
    const qsizetype first = ntx.indexOf("n000        ") - 4;
    const qsizetype second = ntx.indexOf("n001        ") - 4;
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    const QByteArray a = ntx.mid(first, 4), b = ntx.mid(second, 4);
    ASSERT_EQ(qFromLittleEndian<quint32>(a.constData()), 1u);
    ntx.replace(first, 4, b).replace(second, 4, a);
    writeAll(path("names.ntx"), ntx);

    Table t;
    ASSERT_TRUE(t.open("names", {true, true}));
    ASSERT_TRUE(t.setIndex("names.ntx")) << t.lastError().toStdString();
    for (const quint32 recno : {1u, 2u, 4u}) {
        const QString key = QStringLiteral("n%1").arg(recno - 1, 3, 10, QLatin1Char('0'));
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(t.seek(key)) << t.lastError().toStdString();
        EXPECT_EQ(t.recNo(), recno);
    }
    EXPECT_NE(readAll(path("names.ntx")), ntx);
}

TEST_F(TableDamageTest, AHeaderCountingARecordTheFileLacksSaysHowManyItHolds) {
    const struct {
        int held;
        quint32 counted;
        const char* said;
    } cases[] = {
        {6, 7, "its header counts 7 records of 23 bytes, but the file holds only 6 whole records."},
        {1, 2, "its header counts 2 records of 23 bytes, but the file holds only 1 whole record."},
        {0, 1, "its header counts 1 record of 23 bytes, but the file holds only 0 whole records."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        QFile::remove(path("names.dbf"));
        makeNames(c.held);
        QByteArray dbf = readAll(path("names.dbf"));
        qToLittleEndian<quint32>(c.counted, dbf.data() + 4);
        writeAll(path("names.dbf"), dbf);
        Table t;
        EXPECT_FALSE(t.open("names", {true, false}));
        EXPECT_EQ(t.lastError(),
                  QStringLiteral("The table file %1 is damaged: ").arg(path("names.dbf")) +
                      QString::fromLatin1(c.said));
        EXPECT_EQ(readAll(path("names.dbf")), dbf);
    }
}

// Two processes look a name up and add it when missing, at the same moment:
// under the append lock the second one finds the first one's record.
TEST_F(TableDamageTest, TwoProcessesAddingOneNameAtOnceMakeOneRecord) {
    makeNames(1);
    constexpr int kTrials = 12;
    for (int trial = 0; trial < kTrials; ++trial) {
        const QString name = QStringLiteral("t%1").arg(trial);
        const QByteArray said = qf::test::raceTwo([&](const std::function<bool()>& start) {
            Table t;
            char c = 'e';
            if (t.open("names", {true, false}) && start() && t.holdAppends()) {
                t.goTop();
                const bool there = t.locate(
                    [&](Table& r) { return r.fieldGet("NAME").toString().trimmed() == name; });
                c = there ? 'f' : t.append() && t.fieldPut("NAME", name) && t.commit() ? 'a' : 'e';
                t.releaseAppends();
            }
            return c;
        });
        EXPECT_EQ(said, "af") << name.toStdString();
    }
    Table t;
    ASSERT_TRUE(t.open("names", {true, true}));
    EXPECT_EQ(t.recCount(), 1u + kTrials);
}

}  // namespace

TEST_F(TableDamageTest, VerifyReadsEveryMemoTextAndNamesTheFirstUnreadable) {
    const struct {
        const char* damage;
        std::function<void()> apply;
        QString error;  // empty: whole
    } cases[] = {
        {"none", [] {}, ""},
        {"a pointer past the end",
         [this] {
             QByteArray bytes = readAll(path("names.dbf"));
             bytes.replace(bytes.indexOf(" n003") + 13, 10, "       900");
             writeAll(path("names.dbf"), bytes);
         },
         "refers to block 900, past its end"},
        {"a deleted record's pointer past the end",
         [this] {
             Table names;
             ASSERT_TRUE(names.open(path("names.dbf"), {false, false}));
             ASSERT_TRUE(names.goTo(2));
             ASSERT_TRUE(names.deleteRecord());
             ASSERT_TRUE(names.close());
             QByteArray bytes = readAll(path("names.dbf"));
             const qint64 at = bytes.indexOf("*n001") + 13;
             bytes.replace(at, 10, "      9999");
             writeAll(path("names.dbf"), bytes);
         },
         "refers to block 9999, past its end"},
        {"the memo file cut inside its last text",
         [this] {
             QFile f(path("names.dbt"));
             ASSERT_TRUE(f.resize(f.size() - 510));
         },
         "has no end mark"},
        {"a pointer that is no number",
         [this] {
             QByteArray bytes = readAll(path("names.dbf"));
             bytes.replace(bytes.indexOf(" n003") + 13, 10, "   12ab   ");
             writeAll(path("names.dbf"), bytes);
         },
         "field NOTE of record 4 holds no memo block number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        makeNames(6);
        c.apply();
        Table names;
        ASSERT_TRUE(names.open(path("names.dbf"), {true, true})) << names.lastError().toStdString();
        const bool whole = names.verify();
        EXPECT_EQ(whole, c.error.isEmpty());
        EXPECT_TRUE(names.lastError().contains(c.error)) << names.lastError().toStdString();
        if (!whole) {
            EXPECT_TRUE(names.lastError().contains(path("names.db")))
                << names.lastError().toStdString();
        }
    }
}

TEST_F(TableDamageTest, AnExclusiveHoldIsRefusedOnlyByAnotherUser) {
    makeNames(3);
    {
        Table other;  // another window's use of the table
        ASSERT_TRUE(other.open("names", {}));
        qf::rt::tablereplace::ExclusiveHold hold;
        QString why = "unchanged";
        EXPECT_FALSE(hold.take(path("names.dbf"), path("names.dbt"), &why));
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    }
    // A table too damaged to open is held all the same, and nobody opens it meanwhile.
    QFile(path("names.dbf")).resize(40);
    qf::rt::tablereplace::ExclusiveHold hold;
    QString why;
    ASSERT_TRUE(hold.take(path("names.dbf"), path("names.dbt"), &why)) << why.toStdString();
    Table other;
    EXPECT_FALSE(other.open("names", {true, true}));
    EXPECT_TRUE(other.refused());
    hold.release();
    EXPECT_FALSE(other.open("names", {true, true}));
    EXPECT_FALSE(other.refused()) << "now it is the damage that refuses";
    EXPECT_TRUE(other.lastError().contains("is damaged")) << other.lastError().toStdString();
}
