/*
 * Builds the address table that tests run against and gives them independent ways to look at it.
 * Setup creates the layouts table, then hands the fixture rows to a Perl script as tab-separated
 * text. Other helpers work out the expected record order in memory, read an index's order through
 * a second script, or open the table again to change, lock or miscount it. Record numbers start at
 * 1, so row i of a list is record i + 1.
 */
#include "addressfolder.h"

#include <QFile>
#include <QProcess>
#include <algorithm>

#include "data/dbfreadtool.h"
#include "data/tables.h"
#include "runtime/table/table.h"

namespace qf::test {

using rt::Table;

namespace {

const QStringList kFields = {"TYPE", "FIRSTNAME", "LASTNAME", "COMPANY", "ADDRESS1", "ADDRESS2",
                             "CITY", "STATE",     "ZIP",      "PHONE",   "EMAIL",    "LIST"};
// Widths in the order of kFields; both lists must change together, since sortedBy() indexes them
// with the same column.
const int kWidths[] = {5, 20, 20, 35, 35, 35, 20, 2, 10, 12, 42, 1};

}  // namespace

QString AddressFolder::sourceDir() {
    return qEnvironmentVariable("QF_SOURCE_DIR", QStringLiteral(QF_SOURCE_DIR_DEFAULT));
}

const QList<QStringList>& AddressFolder::addresses() {
    static const QList<QStringList> rows = {
        {"FAM", "Ruth", "Zimmer", "", "12 Oak St", "", "Lancaster", "PA", "17601", "717-555-0101",
         "ruth@example.org", "F"},
        {"CLG", "Adam", "Baker", "Baker & Sons", "4 Elm Rd", "Suite 2", "Albany", "NY", "12207", "",
         "", "F"},
        {"FAM", "Carla", "Moreno", "", "88 Pine Ave", "", "Trenton", "NJ", "08608", "609-555-0199",
         "", "T"},
        {"VND", "", "", "Hillside Florist", "9 Main St", "", "Dover", "DE", "19901-2233",
         "302-555-0123", "", "F"},
        {"CLG", "Dov", "Abrams", "", "1 Park Pl", "", "Newark", "NJ", "07102", "", "", "T"},
        {"FAM", "Eve", "Lindqvist-Montgomery", "", "5 Bay Ct", "", "Cape May", "NJ", "08204", "",
         "", "F"},
        {"AAA", "Joost", "de Vries", "", "70 Canal St", "", "Albany", "NY", "12210", "", "", "F"},
        {"FAM", "Sam", "Moreno", "", "3 Hill Rd", "", "Camden", "NJ", "08102", "", "", "F"},
    };
    return rows;
}

// Answers -1 for a name not in kFields; sortedBy() uses the result as an index unchecked.
int AddressFolder::columnOf(const QString& field) {
    return int(kFields.indexOf(field));
}

void AddressFolder::SetUp() {
    StartFolderTest::SetUp();
    Table::setDeletedHidden(true);
    QString why;
    ASSERT_TRUE(
        Table::create(path("layout.dbf"), data::toStructure(data::LAYOUTS::columns()), &why))
        << why.toStdString();
    // A fatal failure in here also fails SetUp(), so googletest skips the test body.
    writeAddresses(addresses());
}

void AddressFolder::writeAddresses(const QList<QStringList>& rows, const QString& file) {
    QByteArray lines;
    // Nothing is escaped: a tab or line break inside a value would shift the columns or split the
    // record.
    for (const QStringList& row : rows) lines += row.join(u'\t').toLatin1() + '\n';
    const QString input = writeFile("rows.tsv", lines);
    QFile::remove(path(file));
    QProcess perl;
    perl.start("perl",
               {sourceDir() + "/tests/addresses/tools/maildata_write.pl", path(file), input});
    ASSERT_TRUE(perl.waitForFinished(60000));
    ASSERT_EQ(perl.exitCode(), 0) << perl.readAllStandardError().constData();
}

QList<quint32> AddressFolder::sortedBy(const QList<QStringList>& rows, const QString& field) {
    const int c = columnOf(field);
    QList<quint32> order;
    for (qsizetype i = 0; i < rows.size(); ++i) order << quint32(i + 1);
    // Padded bytes are compared, so blanks come first and capitals precede small letters. The
    // fixture by LASTNAME gives 4, 5, 2, 6, 3, 8, 1, 7: "de Vries" follows "Zimmer", and the
    // stable sort keeps the two Morenos as 3, 8.
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        return rows[a - 1][c].leftJustified(kWidths[c]).toLatin1() <
               rows[b - 1][c].leftJustified(kWidths[c]).toLatin1();
    });
    return order;
}

QJsonObject AddressFolder::readBack() const {
    return readWithDbfread(path("maildata.dbf"));
}

QList<quint32> AddressFolder::xbaseIndexOrder(const QString& ntx) const {
    QProcess perl;
    perl.start("perl", {sourceDir() + "/tests/runtime/table/tools/ntx_xbase_table.pl",
                        path("maildata.dbf"), path(ntx)});
    // EXPECT, since ASSERT cannot return from a function that has a value.
    EXPECT_TRUE(perl.waitForFinished(60000));
    EXPECT_EQ(perl.exitCode(), 0) << perl.readAllStandardError().constData();
    QList<quint32> order;
    // The record number is the text before the first tab; the empty piece after the last line
    // break is skipped.
    for (const QByteArray& line : perl.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) order << line.split('\t').first().toUInt();
    return order;
}

void AddressFolder::addAndRenameElsewhere(const QStringList& added, quint32 recno,
                                          const QString& lastName) const {
    rt::Table other;
    ASSERT_TRUE(other.open(path("maildata.dbf"), {true, false}));
    ASSERT_TRUE(other.append());
    // Fields count from 1 but `added` from 0; stopping at 11 leaves LIST unset.
    for (int c = 0; c < 11; ++c) ASSERT_TRUE(other.fieldPut(c + 1, added[c]));
    ASSERT_TRUE(other.commit());
    ASSERT_TRUE(other.goTo(recno) && other.rlock());
    ASSERT_TRUE(other.fieldPut("LASTNAME", lastName) && other.commit());
    ASSERT_TRUE(other.close());
}

void AddressFolder::cutShort(quint32 records) const {
    QFile file(path("maildata.dbf"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(4));
    const quint32 count = records + 1;
    // A DBF header keeps its record count in bytes 4 to 7, low byte first: 8 records are written
    // as 9, 0, 0, 0.
    const char bytes[4] = {char(count), char(count >> 8), char(count >> 16), char(count >> 24)};
    ASSERT_EQ(file.write(bytes, 4), 4);
}

bool AddressFolder::holdElsewhere(Table& other, quint32 recno) const {
    return other.open(path("maildata.dbf"), {true, false}) && other.goTo(recno) && other.rlock();
}

}  // namespace qf::test
