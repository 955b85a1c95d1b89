/*
 * Tests how a key text such as LASTNAME+FIRSTNAME becomes the bytes stored in an index.
 * KeyExpression::parse checks the text against a list of field layouts and gives either an
 * expression or a message. The expression then builds keys in two ways, from a raw record buffer
 * and from a seek value, and both are held to the same forms so that a seek can match a stored
 * key. The records are put together by hand, so their byte positions must agree with the layouts
 * passed to parse.
 */
#include "runtime/table/keyexpr.h"

#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>

using namespace qf::rt;

namespace {

// The address table's layout: delete flag, then the fields in order.
QList<FieldLayout> addressFields() {
    // The numbers are start and length. Each field starts where the one before ends: TYPE at 1
    // with 5 bytes puts FIRSTNAME at 6, and NOTES ends the record at 84 + 10 = 94 bytes.
    return {{"TYPE", 'C', 1, 5},   {"FIRSTNAME", 'C', 6, 20}, {"LASTNAME", 'C', 26, 20},
            {"CITY", 'C', 46, 20}, {"STATE", 'C', 66, 2},     {"ZIP", 'C', 68, 10},
            {"LIST", 'L', 78, 1},  {"XSIZ", 'N', 79, 5},      {"NOTES", 'M', 84, 10}};
}

}  // namespace

TEST(KeyExpression, CompilesFieldNamesJoinedByPlus) {
    struct Case {
        const char* text;
        // What text() gives back: names in capitals without the blanks, so " State + Zip " becomes
        // STATE+ZIP, with length 2 + 10 = 12.
        const char* stored;
        int length;
    } cases[] = {
        {"LASTNAME", "LASTNAME", 20},
        {"LASTNAME+FIRSTNAME", "LASTNAME+FIRSTNAME", 40},
        {"city", "CITY", 20},
        {" State + Zip ", "STATE+ZIP", 12},
        {"ZIP+CITY+TYPE", "ZIP+CITY+TYPE", 35},
    };
    for (const Case& c : cases) {
        QString error;
        const auto expr =
            KeyExpression::parse(QString::fromLatin1(c.text), addressFields(), &error);
        // This has to be an ASSERT, because the lines below dereference expr.
        ASSERT_TRUE(expr) << c.text << ": " << error.toStdString();
        EXPECT_EQ(expr->text(), c.stored) << c.text;
        EXPECT_EQ(expr->length(), c.length) << c.text;
    }
}

TEST(KeyExpression, RefusesEverythingElseWithAMessage) {
    // Besides broken syntax and functions, the list holds logical and memo fields, and a numeric
    // field joined to another in either order. A numeric field alone is accepted, as the AMOUNT
    // test below shows.
    const char* bad[] = {"",
                         "+",
                         "LASTNAME+",
                         "UPPER(LASTNAME)",
                         "LASTNAME-FIRSTNAME",
                         "DTOS(DSTAMP)",
                         "LIST",
                         "XSIZ+LASTNAME",
                         "LASTNAME+XSIZ",
                         "NOTES",
                         "NOPE",
                         "LASTNAME FIRSTNAME",
                         "1ZIP",
                         "maildata->LASTNAME",
                         "LASTNAME+\"x\""};
    for (const char* text : bad) {
        QString error;
        EXPECT_FALSE(KeyExpression::parse(QString::fromLatin1(text), addressFields(), &error))
            << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // Keys longer than an index page can hold.
    QList<FieldLayout> wide{{"A", 'C', 1, 200}, {"B", 'C', 201, 100}};
    QString error;
    EXPECT_TRUE(KeyExpression::parse(u"A", wide, &error));
    // 200 + 100 = 300 bytes, over the limit of 256 that the message must name, while A alone with
    // 200 passes.
    EXPECT_FALSE(KeyExpression::parse(u"A+B", wide, &error));
    EXPECT_TRUE(error.contains("256")) << error.toStdString();
}

// LASTNAME leads the key although it lies behind FIRSTNAME in the record: the expression sets the
// order, not the layout. Cutting the record to 28 bytes leaves two bytes of LASTNAME, which starts
// at 26, and the whole of FIRSTNAME.
TEST(KeyExpression, KeyIsTheRawFieldBytesInOrder) {
    const auto expr = KeyExpression::parse(u"LASTNAME+FIRSTNAME", addressFields());
    ASSERT_TRUE(expr);
    QByteArray record(94, ' ');
    record.replace(6, 4, "Anna");
    record.replace(26, 5, "Baker");
    EXPECT_EQ(expr->keyOf(record),
              QByteArray("Baker").leftJustified(20) + "Anna" + QByteArray(16, ' '));
    // A short buffer never reads past its end; what it lacks is blank.
    EXPECT_EQ(expr->keyOf(record.left(28)),
              QByteArray("Ba").leftJustified(20) + QByteArray("Anna").leftJustified(20));
    // Even without a record the key has its full 40 bytes, so the key length never depends on the
    // buffer.
    EXPECT_EQ(expr->keyOf({}), QByteArray(40, ' '));
}

TEST(KeyExpression, NumericAndDateKeysAreTheTextsOtherDbfntxProgramsWrite) {
    const QList<FieldLayout> fields{
        {"AMOUNT", 'N', 1, 8, 2}, {"QTY", 'N', 9, 5, 0}, {"BORN", 'D', 14, 8, 0}};
    const auto amount = KeyExpression::parse(u"AMOUNT", fields);
    const auto qty = KeyExpression::parse(u"qty", fields);
    const auto born = KeyExpression::parse(u"BORN", fields);
    ASSERT_TRUE(amount && qty && born);
    EXPECT_EQ(amount->type(), 'N');
    EXPECT_EQ(amount->decimals(), 2);
    EXPECT_EQ(amount->length(), 8);
    EXPECT_EQ(born->type(), 'D');
    EXPECT_EQ(born->length(), 8);

    // STR() of the field; positives with leading zeros, negatives with the
    // blanks and sign as "," and each digit d as '\' - d.
    struct Case {
        const char* stored;  // the field as another program may have written it
        // For "  -12.25" the two blanks and the sign give ",,,", then 1 is '\' - '1' = '+', 2 is
        // '*' and 5 is an apostrophe, while the point stays: ",,,+*.*'". The digit 0 also becomes
        // a comma.
        const char* key;
    } amounts[] = {
        {"   12.50", "00012.50"}, {"    0.00", "00000.00"}, {"        ", "00000.00"},
        {"  12.5  ", "00012.50"}, {"00012.50", "00012.50"}, {"  -12.25", ",,,+*.*'"},
        {"   -5.00", ",,,,'.,,"}, {"99999.99", "99999.99"}, {"-9999.99", ",####.##"},
    };
    for (const Case& c : amounts) {
        // One byte of delete flag, 8 of AMOUNT, 5 of QTY and 8 of BORN, matching the starts 1, 9
        // and 14 above.
        const QByteArray record = " " + QByteArray(c.stored) + "   42" + "20240229";
        EXPECT_EQ(amount->keyOf(record), c.key) << c.stored;
    }
    const QByteArray record = " " + QByteArray(8, ' ') + "   -7" + "20240229";
    EXPECT_EQ(qty->keyOf(record), ",,,,%");
    EXPECT_EQ(born->keyOf(record), "20240229");
    // The first 14 bytes are the flag, AMOUNT and QTY, so only the date is replaced by blanks.
    EXPECT_EQ(born->keyOf(record.left(14) + QByteArray(8, ' ')), QByteArray(8, ' '));

    // Seek values take the same form; a value too wide for the field is all
    // nines, or all commas when negative.
    struct Value {
        double value;
        const char* key;
    } values[] = {{12.5, "00012.50"},  {-12.25, ",,,+*.*'"},     {-0.001, "00000.00"},
                  {0.004, "00000.00"}, {123456.789, "99999999"}, {-99999.99, ",,,,,,,,"}};
    for (const Value& v : values)
        EXPECT_EQ(amount->keyOfValue(v.value), QByteArray(v.key)) << v.value;
    EXPECT_EQ(born->keyOfValue(QDate(1999, 12, 31)), QByteArray("19991231"));
    EXPECT_EQ(born->keyOfValue(QDate()), QByteArray(8, ' '));
    // A value of another type than the field gives no key at all; it isn't converted, not even the
    // text "12" for a number.
    EXPECT_FALSE(born->keyOfValue(19991231.0));
    EXPECT_FALSE(amount->keyOfValue(QDate(1999, 12, 31)));
    EXPECT_FALSE(amount->keyOfValue(QStringLiteral("12")));

    // Byte order of the keys is numeric order, negatives included.
    QList<double> numbers{42, -100, 0, -7, 3, -5, 99999, -9999};
    QList<QByteArray> keys;
    for (double n : numbers) keys << KeyExpression::numberKey(n, 5, 0);
    // Numbers are sorted by value and keys by bytes, apart from each other, so they pair up only
    // if both orders agree. -100 sorts before -7 because its key ",+,," style digits shrink as the
    // magnitude grows, and a comma is below '0', which puts negatives before positives.
    std::sort(numbers.begin(), numbers.end());
    std::sort(keys.begin(), keys.end());
    for (qsizetype i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(keys[i], KeyExpression::numberKey(numbers[i], 5, 0)) << numbers[i];
}
