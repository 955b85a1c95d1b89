// Indexes over numeric and date fields and in descending order, against a
// table written by Perl's XBase and index files laid out by hand from the
// NTX format with the keys other DBFNTX programs write.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <cmath>
#include <cstring>

#include "harness/startfolderfixture.h"
#include "runtime/table/ntxindex.h"
#include "runtime/table/table.h"

using namespace qf::rt;

namespace {

constexpr char kWriter[] = R"(use strict; use XBase;
my $t = XBase->create(name => $ARGV[0], field_names => ['NAME', 'AMOUNT', 'BORN'],
    field_types => ['C', 'N', 'D'], field_lengths => [10, 8, 8], field_decimals => [0, 2, 0])
    or die XBase->errstr;
my @rows = (['Baker', 12.5, '19991231'], ['Adams', -12.25, '20240229'], ['Cole', 0, ''],
    ['Dunn', -5, '19650704'], ['Ellis', 99999.99, '20000101'], ['Fox', 12.5, '19991231'],
    ['Gray', 3.75, '20240301']);
for my $i (0 .. $#rows) { $t->set_record($i, @{$rows[$i]}) or die $t->errstr; }
$t->close;
)";

// Every entry of an index as XBase::Index reads it with the table's field
// type: "recno<TAB>value", numeric and date keys turned into numbers.
constexpr char kKeyReader[] = R"(use strict; use XBase; use XBase::Index;
my ($dbf, $ntx) = @ARGV;
my $t = XBase->new(name => $dbf) or die XBase->errstr;
my $i = XBase::Index->new($ntx, dbf => $t) or die XBase::Index->errstr;
$i->prepare_select;
while (my ($k, $v) = $i->fetch) { print "$v\t", $k + 0, "\n"; }
)";

struct Item {
    quint32 recno;
    QByteArray key;
};

// An index file of one leaf page, as the format lays it out: the header page,
// then the page's count, its item offsets and the items (child, record, key).
QByteArray ntxFile(const QByteArray& expression, int keyLength, int decimals, bool descending,
                   const QList<Item>& items) {
    const int itemSize = keyLength + 8;
    const int maxItem = (1024 - 2) / (itemSize + 2) - 1;
    QByteArray file(2048, '\0');
    char* h = file.data();
    qToLittleEndian<quint16>(6, h);
    qToLittleEndian<quint16>(1, h + 2);
    qToLittleEndian<quint32>(1024, h + 4);
    qToLittleEndian<quint16>(quint16(itemSize), h + 12);
    qToLittleEndian<quint16>(quint16(keyLength), h + 14);
    qToLittleEndian<quint16>(quint16(decimals), h + 16);
    qToLittleEndian<quint16>(quint16(maxItem), h + 18);
    qToLittleEndian<quint16>(quint16(maxItem / 2), h + 20);
    std::memcpy(h + 22, expression.constData(), size_t(expression.size()));
    h[280] = descending ? 1 : 0;
    char* page = file.data() + 1024;
    qToLittleEndian<quint16>(quint16(items.size()), page);
    for (int i = 0; i <= maxItem; ++i) {
        const int at = 2 + 2 * (maxItem + 1) + i * itemSize;
        qToLittleEndian<quint16>(quint16(at), page + 2 + 2 * i);
        if (i < items.size()) {
            qToLittleEndian<quint32>(items[i].recno, page + at + 4);
            std::memcpy(page + at + 8, items[i].key.constData(), size_t(keyLength));
        }
    }
    return file;
}

class NtxKeys : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_EQ(perl({writeFile("writer.pl", kWriter), path("ledger.dbf")}).size(), 0);
    }

    QList<QByteArray> perl(const QStringList& args) {
        QProcess p;
        p.start("perl", args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    static QList<quint32> walk(Table& t) {
        QList<quint32> out;
        for (t.goTop(); !t.eof(); t.skip(1)) out << t.recNo();
        EXPECT_TRUE(t.lastError().isEmpty()) << t.lastError().toStdString();
        return out;
    }

    // Record number and key of every entry, in the index's order.
    static QList<std::pair<quint32, QByteArray>> entries(const QString& file) {
        Table t;
        EXPECT_TRUE(t.open("ledger", {true, true}));
        QString error;
        auto index = NtxIndex::open(file, t.layout(), true, &error);
        EXPECT_TRUE(index) << error.toStdString();
        QList<std::pair<quint32, QByteArray>> out;
        if (!index) return out;
        for (auto e = index->first(); e.valid(); e = index->next(e)) out.append({e.recno, e.key});
        return out;
    }

    // The header's key length, decimals, expression, unique and descending
    // bytes, which another program reads to use the file.
    QByteArray keyHeader(const QString& name) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.read(1024).mid(14, 281 - 14).remove(4, 4);  // without the page sizes
    }

    // The values XBase::Index reads from an index, in its order.
    QList<QByteArray> xbaseReads(const QString& name) {
        return perl({writeFile("reader.pl", kKeyReader), path("ledger.dbf"), path(name)});
    }
};

// The same table's keys as another DBFNTX program orders them.
const QList<Item> kAmounts = {{2, ",,,+*.*'"}, {4, ",,,,'.,,"}, {3, "00000.00"}, {7, "00003.75"},
                              {1, "00012.50"}, {6, "00012.50"}, {5, "99999.99"}};
const QList<Item> kBirthdays = {{3, "        "}, {4, "19650704"}, {1, "19991231"}, {6, "19991231"},
                                {5, "20000101"}, {2, "20240229"}, {7, "20240301"}};
const QList<Item> kAmountsDown = {{5, "99999.99"}, {1, "00012.50"}, {6, "00012.50"},
                                  {7, "00003.75"}, {3, "00000.00"}, {4, ",,,,'.,,"},
                                  {2, ",,,+*.*'"}};

}  // namespace

TEST_F(NtxKeys, ForeignIndexesOpenOrderAndSeekAndOursMatchThem) {
    struct Case {
        const char* file;
        const char* expression;
        int length, decimals;
        bool descending;
        QList<Item> items;
    } cases[] = {
        {"amount.ntx", "AMOUNT", 8, 2, false, kAmounts},
        {"born.ntx", "BORN", 8, 0, false, kBirthdays},
        {"amountd.ntx", "AMOUNT", 8, 2, true, kAmountsDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(c.file, ntxFile(c.expression, c.length, c.decimals, c.descending, c.items));
        QList<quint32> order;
        for (const Item& i : c.items) order << i.recno;

        Table t;
        ASSERT_TRUE(t.open("ledger", {true, false}));
        ASSERT_TRUE(t.setIndex(c.file)) << t.lastError().toStdString();
        EXPECT_EQ(walk(t), order);

        // Our own build of the same key: the same entries and header.
        const QString ours = QStringLiteral("ours_") + c.file;
        ASSERT_TRUE(t.createIndex(ours, c.expression, false, c.descending))
            << t.lastError().toStdString();
        EXPECT_EQ(walk(t), order);
        EXPECT_EQ(entries(path(ours)), entries(path(c.file)));
        EXPECT_EQ(keyHeader(ours), keyHeader(c.file));
        // And XBase::Index reads our file as it reads theirs.
        EXPECT_EQ(xbaseReads(ours), xbaseReads(c.file));
    }
}

TEST_F(NtxKeys, SeekFindsNumbersAndDatesInEitherDirection) {
    writeFile("amount.ntx", ntxFile("AMOUNT", 8, 2, false, kAmounts));
    writeFile("born.ntx", ntxFile("BORN", 8, 0, false, kBirthdays));
    writeFile("amountd.ntx", ntxFile("AMOUNT", 8, 2, true, kAmountsDown));
    Table t;
    ASSERT_TRUE(t.open("ledger", {true, false}));
    ASSERT_TRUE(t.setIndexes({"amount", "born", "amountd"}));

    struct Case {
        int order;
        double number;  // NaN: seek the date
        QDate date;
        bool found;
        quint32 recno;  // where a found seek stands
    } cases[] = {
        {1, 12.5, {}, true, 1},
        {1, -5, {}, true, 4},
        {1, -12.25, {}, true, 2},
        {1, 0, {}, true, 3},
        {1, 99999.99, {}, true, 5},
        {1, 1, {}, false, 0},
        {1, -1e9, {}, false, 0},
        {3, 12.5, {}, true, 1},
        {3, -12.25, {}, true, 2},
        {3, 4, {}, false, 0},
        {2, NAN, {1999, 12, 31}, true, 1},
        {2, NAN, {}, true, 3},
        {2, NAN, {2024, 3, 1}, true, 7},
        {2, NAN, {2024, 3, 2}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("order %1, %2 %3")
                         .arg(c.order)
                         .arg(c.number)
                         .arg(c.date.toString(Qt::ISODate))
                         .toStdString());
        ASSERT_TRUE(t.setOrder(c.order));
        const bool found = std::isnan(c.number) ? t.seek(c.date) : t.seek(c.number);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(t.found(), c.found);
        EXPECT_TRUE(t.lastError().isEmpty()) << t.lastError().toStdString();
        if (c.found) {
            EXPECT_EQ(t.recNo(), c.recno);
        } else {
            EXPECT_TRUE(t.eof());
        }
    }
    // A number on a date order, a date on a numeric one, either in record order.
    ASSERT_TRUE(t.setOrder(2));
    EXPECT_FALSE(t.seek(12.5));
    EXPECT_FALSE(t.lastError().isEmpty());
    ASSERT_TRUE(t.setOrder(1));
    EXPECT_FALSE(t.seek(QDate(1999, 12, 31)));
    EXPECT_FALSE(t.lastError().isEmpty());
    ASSERT_TRUE(t.setOrder(0));
    EXPECT_FALSE(t.seek(12.5));
}

TEST_F(NtxKeys, ChangesAndReindexKeepNumericAndDescendingOrder) {
    writeFile("amountd.ntx", ntxFile("AMOUNT", 8, 2, true, kAmountsDown));
    const QByteArray header = keyHeader("amountd.ntx");
    Table t;
    ASSERT_TRUE(t.open("ledger", {true, false}));
    ASSERT_TRUE(t.setIndex("amountd"));
    // Record 4 moves from -5 to second place, a new record goes below -12.25.
    ASSERT_TRUE(t.seek(-5.0));
    ASSERT_TRUE(t.rlock());
    ASSERT_TRUE(t.fieldPut("AMOUNT", 50000));
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("AMOUNT", -800.5));
    ASSERT_TRUE(t.commit());
    t.unlock();
    const QList<quint32> order{5, 4, 1, 6, 7, 3, 2, 8};
    EXPECT_EQ(walk(t), order);
    ASSERT_TRUE(t.reindex());
    EXPECT_EQ(walk(t), order);
    EXPECT_EQ(keyHeader("amountd.ntx"), header) << "still a descending index on AMOUNT";
    ASSERT_TRUE(t.seek(-800.5));
    EXPECT_EQ(t.recNo(), 8u);

    QList<QByteArray> values;
    for (quint32 r : order) {
        t.goTo(r);
        values << QByteArray::number(t.fieldGet("AMOUNT").toDouble(), 'g', 15);
    }
    t.close();
    EXPECT_EQ(xbaseReads("amountd.ntx").size(), values.size());
    QList<QByteArray> read;
    for (const QByteArray& line : xbaseReads("amountd.ntx")) read << line.split('\t').value(1);
    EXPECT_EQ(read, values) << "XBase reads the keys as the field values";
}
