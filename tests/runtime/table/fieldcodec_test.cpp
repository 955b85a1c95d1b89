// Field reads take shortcuts for the common forms; they must give exactly
// what the general parsers give.
#include <gtest/gtest.h>

#include <QDate>
#include <random>

#include "runtime/table/dbfformat.h"

using qf::rt::FieldLayout;
namespace fieldcodec = qf::rt::fieldcodec;

namespace {

// The field's place in the record is left unset, since these tests hand decode the field's own
// bytes and not a whole record.
FieldLayout field(char type, int length, int decimals = 0) {
    FieldLayout f;
    f.name = "F";
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

// The reference for dates: a blank field is a null date, and any other text goes to Qt untrimmed,
// so a blank inside eight characters, as in "2000 101", is judged by QDate itself.
QDate parsed(const QByteArray& raw) {
    if (raw.trimmed().isEmpty()) return QDate();
    return QDate::fromString(QString::fromLatin1(raw), QStringLiteral("yyyyMMdd"));
}

double parsedNumber(const QByteArray& raw) {
    bool ok = false;
    const double v = raw.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

}  // namespace

TEST(FieldCodec, DatesAgreeWithTheGeneralParserEveryDayFrom1900To2100) {
    const FieldLayout d = field('D', 8);
    // The range takes in 1900 and 2100, which have no 29 February, and 2000, which has one. The
    // expected value is the day itself, so this test doesn't depend on parsed().
    for (QDate day(1900, 1, 1); day <= QDate(2100, 12, 31); day = day.addDays(1)) {
        const QByteArray raw = day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        ASSERT_EQ(fieldcodec::decode(d, raw).toDate(), day) << raw.constData();
    }
}

TEST(FieldCodec, BlankAndDamagedDatesReadAsTheGeneralParserReadsThem) {
    const FieldLayout d = field('D', 8);
    for (const char* raw :
         {"        ", "00000000", "00000101", "19991301", "19990001",
          "20000230", "19000229", "20000229", "99991231", "2000 101",
          " 2000101", "200001  ", "abcdefgh", "2000-1-1", "20000101\0",
          "1999123",  "0001010",  "+2000101", "2000010a", "\xff\xff\xff\xff\xff\xff\xff\xff"}) {
        // The length is that of the text, so "1999123" arrives as seven bytes, one fewer than the
        // field's declared length.
        const QByteArray bytes(raw, qsizetype(std::strlen(raw)));
        const QVariant got = fieldcodec::decode(d, bytes);
        EXPECT_EQ(got.toDate(), parsed(bytes)) << raw;
        EXPECT_EQ(got.toDate().isValid(), parsed(bytes).isValid()) << raw;
    }
}

TEST(FieldCodec, NumbersAgreeWithTheGeneralParser) {
    std::vector<QByteArray> cases = {"",
                                     "   ",
                                     "0",
                                     "-0",
                                     "  -0.00",
                                     "1",
                                     "-1",
                                     "12.5",
                                     "0.1",
                                     "0.3",
                                     "123456789012345",
                                     "1234567890123456",
                                     "99999999999999.9",
                                     "-0.000000000000001",
                                     "1.",
                                     ".5",
                                     "-.5",
                                     "1e5",
                                     "+3",
                                     "1 2",
                                     "**********",
                                     "-",
                                     ".",
                                     "--1",
                                     "1.2.3",
                                     "0.12345678901234567",
                                     "3.14159265358979",
                                     "  42",
                                     "42  ",
                                     "1,5"};
    // The fixed seed gives the same numbers on each run, so a failing case can be repeated.
    std::mt19937_64 rng(2026);
    for (int i = 0; i < 20000; ++i) {
        const int decimals = int(rng() % 8);
        // The remainder is made signed before the subtraction, giving whole numbers from
        // -1000000000000 to 999999999999. The division then places the point: 123456 with 3
        // decimals becomes 123.456.
        const double value =
            double(qint64(rng() % 2000000000000ull) - 1000000000000ll) / std::pow(10.0, decimals);
        cases.push_back(QByteArray::number(value, 'f', decimals));
    }
    for (const QByteArray& raw : cases) {
        const FieldLayout n = field('N', 20, 4);
        const double got = fieldcodec::decode(n, raw).toDouble();
        const double want = parsedNumber(raw);
        // The comparison is exact, with no tolerance: a result off by the last bit fails.
        ASSERT_EQ(got, want) << raw.constData();
        // -0.0 compares equal to 0.0, so only the sign bit shows whether "-0" and "  -0.00" kept
        // their minus.
        ASSERT_EQ(std::signbit(got), std::signbit(want)) << raw.constData();
    }
}
