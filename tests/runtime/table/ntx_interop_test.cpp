// Our index files read by Perl's XBase::Index, a reader nobody here wrote:
// the same entries in the same order, and the same answers to seeks.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>

#include "harness/startfolderfixture.h"
#include "runtime/table/ntxindex.h"

using namespace qf::rt;
using Entry = RecordOrder::Entry;

namespace {

// Builds indexes with NtxIndex, walks and seeks them in process, then has a Perl script do the
// same on the file on disk. Both sides turn each answer into a line "recno<TAB>key", or "EOF" for
// a seek that finds nothing, so agreement is plain equality of two lists. The index object is
// still open while Perl reads, so its changes must have reached the file by then.
constexpr char kReader[] = R"(use strict; use XBase::Index;
my ($file, @seeks) = @ARGV;
my $i = XBase::Index->new($file, type => 'C') or die XBase::Index->errstr;
$i->prepare_select;
while (my ($k, $v) = $i->fetch) { print "$v\t$k\n"; }
for my $s (@seeks) {
    $i->prepare_select_eq($s);
    my ($k, $v) = $i->fetch;
    print defined $v ? "$v\t$k\n" : "EOF\n";
}
)";

class NtxInterop : public qf::test::StartFolderTest {
protected:
    // Lines "recno<TAB>key" for every entry in order, then one per seek.
    QList<QByteArray> readWithXBase(const QString& file, const QList<QByteArray>& seeks) {
        const QString script = writeFile("reader.pl", kReader);
        QStringList args{script, file};
        for (const QByteArray& s : seeks) args << QString::fromLatin1(s);
        QProcess perl;
        perl.start("perl", args);
        // EXPECT and not ASSERT, since a function that returns a value can't use gtest's fatal
        // checks.
        EXPECT_TRUE(perl.waitForFinished(60000));
        EXPECT_EQ(perl.exitCode(), 0) << perl.readAllStandardError().constData();
        QList<QByteArray> lines = perl.readAllStandardOutput().split('\n');
        // The script ends each line with a newline, so split leaves an empty last piece: "1\tA\n"
        // gives "1\tA" and "".
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

    static QByteArray line(const Entry& e) {
        return e.valid() ? QByteArray::number(e.recno) + '\t' + e.key : QByteArray("EOF");
    }

    void expectXBaseAgrees(NtxIndex& index, const QList<QByteArray>& seeks) {
        QList<QByteArray> ours;
        for (Entry e = index.first(); e.valid(); e = index.next(e)) ours << line(e);
        // Taken before the seeks are appended, to tell the two kinds apart in a failure message;
        // seeks are numbered on from the entries.
        const qsizetype entries = ours.size();
        for (const QByteArray& s : seeks) ours << line(index.seek(s));
        const QList<QByteArray> theirs = readWithXBase(index.path(), seeks);
        // Equal sizes keep theirs[i] in range below.
        ASSERT_EQ(theirs.size(), ours.size());
        for (qsizetype i = 0; i < ours.size(); ++i)
            ASSERT_EQ(theirs[i], ours[i]) << (i < entries ? "entry " : "seek ") << i;
    }
};

// Numbers aren't zero-padded, so keys sort as text: N10 comes before N2.
QByteArray name(int n) {
    return ("N" + QByteArray::number(n)).leftJustified(30);
}

}  // namespace

TEST_F(NtxInterop, XBaseReadsBuiltAndUpdatedFilesAlike) {
    const QList<FieldLayout> fields{{"PRNAME", 'C', 1, 30}};
    const KeyExpression key = *KeyExpression::parse(u"PRNAME", fields);
    std::vector<Entry> entries;
    // 7919 and 1000 share no factor, so each name comes three times and out of order: N0 is
    // records 1, 1001 and 2001.
    for (int i = 0; i < 3000; ++i) entries.push_back({name(i * 7919 % 1000), quint32(i + 1)});
    QString error;
    auto index = NtxIndex::create(path("prname.ntx"), key, false, entries, &error);
    ASSERT_TRUE(index) << error.toStdString();
    QList<QByteArray> seeks{"N5", "N999", "N0", "N", "A", "Z", "N50", "N500", name(123), "N12"};
    expectXBaseAgrees(*index, seeks);

    // Splits, merges and reused free pages leave a file it reads the same way.
    QRandomGenerator rng(3);
    for (int i = 0; i < 4000; ++i) {
        if (rng.bounded(2)) {
            // Numbers from 5000 up can't collide with the first 3000 records.
            ASSERT_TRUE(index->insert({name(rng.bounded(2000)), quint32(5000 + i)}, &error));
        } else {
            // The name may be used up by now; removing the entry that seek returned, not the name
            // asked for, still works.
            const Entry e = index->seek(name(rng.bounded(1000)));
            if (e.valid()) {
                ASSERT_TRUE(index->remove(e, &error));
            }
        }
    }
    for (int i = 0; i < 20; ++i) seeks << "N" + QByteArray::number(rng.bounded(2000));
    expectXBaseAgrees(*index, seeks);
}

TEST_F(NtxInterop, XBaseReadsCompositeKeysAndEmptyIndexes) {
    const QList<FieldLayout> fields{{"LASTNAME", 'C', 1, 20}, {"FIRSTNAME", 'C', 21, 20}};
    const KeyExpression key = *KeyExpression::parse(u"LASTNAME+FIRSTNAME", fields);
    auto empty = NtxIndex::create(path("empty.ntx"), key, true, {});
    ASSERT_TRUE(empty);
    expectXBaseAgrees(*empty, {"A"});

    std::vector<Entry> entries;
    const char* people[][2] = {{"Baker", "Anna"}, {"Adams", "Zoe"}, {"Baker", "Al"},
                               {"Cole", "Ben"},   {"Adams", "Zoe"}, {"baker", "anna"}};
    quint32 recno = 0;
    for (const auto& p : people) {
        // The leading blank is the deletion flag at byte 0, which is why the fields start at 1 and
        // 21.
        QByteArray record =
            " " + QByteArray(p[0]).leftJustified(20) + QByteArray(p[1]).leftJustified(20);
        entries.push_back({key.keyOf(record), ++recno});
    }
    auto unique = NtxIndex::create(path("lname.ntx"), key, true, entries);
    ASSERT_TRUE(unique);
    // Baker with a first name from "B" on lies past Al and Anna, so the answer is Cole, record 4;
    // "b" sorts after the capitals and reaches record 6.
    expectXBaseAgrees(*unique, {"Baker", QByteArray("Baker").leftJustified(20) + "B", "C", "b"});
}
