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
