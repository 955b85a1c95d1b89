#include "runtime/table/keyexpr.h"

#include <gtest/gtest.h>

using namespace qf::rt;

namespace {

// The address table's layout: delete flag, then the fields in order.
QList<FieldLayout> addressFields() {
    return {{"TYPE", 'C', 1, 5},   {"FIRSTNAME", 'C', 6, 20}, {"LASTNAME", 'C', 26, 20},
            {"CITY", 'C', 46, 20}, {"STATE", 'C', 66, 2},     {"ZIP", 'C', 68, 10},
            {"LIST", 'L', 78, 1},  {"XSIZ", 'N', 79, 5},      {"NOTES", 'M', 84, 10}};
}

}  // namespace

TEST(KeyExpression, CompilesFieldNamesJoinedByPlus) {
    struct Case {
        const char* text;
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
        ASSERT_TRUE(expr) << c.text << ": " << error.toStdString();
        EXPECT_EQ(expr->text(), c.stored) << c.text;
        EXPECT_EQ(expr->length(), c.length) << c.text;
    }
}

TEST(KeyExpression, RefusesEverythingElseWithAMessage) {
    const char* bad[] = {"",
                         "+",
                         "LASTNAME+",
                         "UPPER(LASTNAME)",
                         "LASTNAME-FIRSTNAME",
                         "DTOS(DSTAMP)",
                         "LIST",
                         "XSIZ",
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
    EXPECT_FALSE(KeyExpression::parse(u"A+B", wide, &error));
    EXPECT_TRUE(error.contains("256")) << error.toStdString();
}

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
    EXPECT_EQ(expr->keyOf({}), QByteArray(40, ' '));
}
