#include "common/datehelpers.h"

#include <gtest/gtest.h>

TEST(DateHelpersTest, MonthEndsWeekEndsAndYears) {
    EXPECT_EQ(qf::EOM(QDate(2024, 2, 10)), QDate(2024, 2, 29));
    EXPECT_EQ(qf::EOM(QDate(2023, 2, 10)), QDate(2023, 2, 28));
    EXPECT_EQ(qf::EOM(QDate(2023, 12, 31)), QDate(2023, 12, 31));
    EXPECT_FALSE(qf::EOM(QDate()).isValid());
    EXPECT_EQ(qf::EOW(QDate(2024, 6, 15)), QDate(2024, 6, 15));  // a Saturday
    EXPECT_EQ(qf::EOW(QDate(2024, 6, 16)), QDate(2024, 6, 22));
    EXPECT_EQ(qf::EOW(QDate(2024, 6, 14)), QDate(2024, 6, 15));
    EXPECT_FALSE(qf::EOW(QDate()).isValid());

    const QDate born(1950, 3, 15);
    EXPECT_EQ(qf::__GETYEARS(born, QDate(2000, 3, 14)), 49);
    EXPECT_EQ(qf::__GETYEARS(born, QDate(2000, 3, 15)), 50);
    EXPECT_EQ(qf::__GETYEARS(born, QDate(2000, 2, 20)), 49);
    EXPECT_EQ(qf::__GETYEARS(born, QDate(1949, 1, 1)), 0);
    EXPECT_EQ(qf::__GETYEARS(QDate(), QDate(2000, 1, 1)), 0);
}

TEST(DateHelpersTest, HebrewDatePartsAndTimes) {
    const struct {
        const char* text;
        const char* day;
        const char* month;
        const char* year;
    } cases[] = {{"7/15/5780", "15", "Nisan", "5780"},
                 {"12/1/5780", "1", "Elul", "5780"},
                 {"13/29/5784", "29", "Adar II", "5784"},
                 {"14/2/5784", "2", " ", "5784"},
                 {"1/9/5785 ", "9", "Tishri", "5785"}};
    for (const auto& c : cases) {
        EXPECT_EQ(qf::JDAYC(c.text), c.day) << c.text;
        EXPECT_EQ(qf::JMONC(c.text), c.month) << c.text;
        EXPECT_EQ(qf::JYERC(c.text), c.year) << c.text;
    }
    const struct {
        const char* text;
        const char* shown;
    } times[] = {{"0930a", "9:30 am"}, {"1215P", "12:15 Pm"}, {"1215p  ", "12:15 pm"},
                 {"0000a", ""},        {"930a", ""},          {"0930x", ""}};
    for (const auto& t : times) EXPECT_EQ(qf::SHOWTIMEA(t.text), t.shown) << t.text;
}

// The one reader of typed dates: its forms, and the century a two-digit
// year takes from today, near it or (for a date of death) on or before it,
// unless that was a slip for a day at most a year ahead.
TEST(DateHelpersTest, ReadDateFormsAndCenturies) {
    using qf::TwoDigitYear;
    const QDate june15(2025, 6, 15);
    const QDate newYear(2000, 1, 1);
    const QDate leapless(2100, 3, 1);
    const QDate december13(2026, 12, 13);
    const struct {
        const char* text;
        QDate today;
        TwoDigitYear rule;
        QDate read;
    } cases[] = {
        // Four-digit years and the forms, whatever the rule.
        {"3/5/2024", june15, TwoDigitYear::Near, {2024, 3, 5}},
        {"03-05-2024", june15, TwoDigitYear::Past, {2024, 3, 5}},
        {"3.5.2024", june15, TwoDigitYear::Near, {2024, 3, 5}},
        {"2024-03-05", june15, TwoDigitYear::Near, {2024, 3, 5}},
        {"0024-01-01", june15, TwoDigitYear::Past, {24, 1, 1}},
        {"12/31/2099", june15, TwoDigitYear::Past, {2099, 12, 31}},
        {" \t3/5/2024\r\n", june15, TwoDigitYear::Near, {2024, 3, 5}},
        // Near: from 50 years back to 49 ahead.
        {"12/31/99", june15, TwoDigitYear::Near, {1999, 12, 31}},
        {"1/1/45", june15, TwoDigitYear::Near, {2045, 1, 1}},
        {"1/1/74", june15, TwoDigitYear::Near, {2074, 1, 1}},
        {"1/1/75", june15, TwoDigitYear::Near, {1975, 1, 1}},
        {"12/31/49", newYear, TwoDigitYear::Near, {2049, 12, 31}},
        {"1/1/50", newYear, TwoDigitYear::Near, {1950, 1, 1}},
        // Past: the latest that is not after today.
        {"12/31/99", june15, TwoDigitYear::Past, {1999, 12, 31}},
        {"12-1-99", june15, TwoDigitYear::Past, {1999, 12, 1}},
        {"1/1/45", june15, TwoDigitYear::Past, {1945, 1, 1}},
        {"6/15/25", june15, TwoDigitYear::Past, {2025, 6, 15}},
        {"12/31/24", june15, TwoDigitYear::Past, {2024, 12, 31}},
        {"1/1/00", newYear, TwoDigitYear::Past, {2000, 1, 1}},
        {"2/29/00", leapless, TwoDigitYear::Past, {2000, 2, 29}},
        {"12/12/26", december13, TwoDigitYear::Past, {2026, 12, 12}},
        // Past, but a day at most a year ahead is that day: a slip of the
        // keys, never a century back.
        {"6/16/25", june15, TwoDigitYear::Past, {2025, 6, 16}},
        {"1/1/26", june15, TwoDigitYear::Past, {2026, 1, 1}},
        {"6/15/26", june15, TwoDigitYear::Past, {2026, 6, 15}},
        {"6/16/26", june15, TwoDigitYear::Past, {1926, 6, 16}},
        {"12/14/26", december13, TwoDigitYear::Past, {2026, 12, 14}},
        {"1/1/27", december13, TwoDigitYear::Past, {2027, 1, 1}},
        {"12/13/27", december13, TwoDigitYear::Past, {2027, 12, 13}},
        {"12/14/27", december13, TwoDigitYear::Past, {1927, 12, 14}},
        {"1/2/00", newYear, TwoDigitYear::Past, {2000, 1, 2}},
        {"12/31/00", newYear, TwoDigitYear::Past, {2000, 12, 31}},
        {"1/2/01", newYear, TwoDigitYear::Past, {1901, 1, 2}},
        {"1/1/00", QDate(2099, 12, 1), TwoDigitYear::Past, {2100, 1, 1}},
        // No date.
        {"2/29/25", june15, TwoDigitYear::Past, {}},
        {"13/1/24", june15, TwoDigitYear::Near, {}},
        {"3/5", june15, TwoDigitYear::Near, {}},
        {"3-5/2024", june15, TwoDigitYear::Near, {}},
        {"3/5/024", june15, TwoDigitYear::Near, {}},
        {"", june15, TwoDigitYear::Past, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QDate read = qf::readDate(QString::fromLatin1(c.text), c.today, c.rule);
        EXPECT_EQ(read.isValid(), c.read.isValid());
        if (c.read.isValid()) {
            EXPECT_EQ(read, c.read) << read.toString("MM/dd/yyyy").toStdString();
        }
    }
    // Whether the year was typed with two digits.
    for (const auto& [text, twoDigits] : {std::pair{"12/14/26", true},
                                          {"121426", false},
                                          {"12/14/2026", false},
                                          {"2026-12-14", false},
                                          {"3-5-99", true},
                                          {"x", false}}) {
        bool said = !twoDigits;
        qf::readDate(QString::fromLatin1(text), june15, TwoDigitYear::Past, &said);
        EXPECT_EQ(said, twoDigits) << text;
    }
}
