#include "runtime/hebrew/yahrzeitcalc.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "hebcaltool.h"

namespace {

using qf::rt::yahrzeitDates;

// hebcal's yahrzeit dates after the death, from 1 January of the start year:
// the first `count` of them.
QList<QDate> oracle(const QDate& death, int startYear, int count) {
    QList<QDate> dates;
    for (const QDate& d : qf::test::hebcalYahrzeits(death, startYear, count + 3))
        if (d > death && dates.size() < count) dates.append(d);
    return dates;
}

std::string show(const QList<QDate>& dates) {
    QStringList texts;
    for (const QDate& d : dates) texts << d.toString(Qt::ISODate);
    return texts.join(u' ').toStdString();
}

TEST(YahrzeitCalc, TwentyYearsAsHebcalListsThem) {
    struct Case {
        const char* what;
        QDate death;
        int startYear;
    };
    const Case cases[] = {
        {"Adar of a common year", {2025, 3, 14}, 2025},
        {"Adar II", {2024, 3, 24}, 2024},
        {"30 Adar I", {2024, 3, 10}, 2024},
        {"30 Heshvan, short Heshvan next year", {2024, 12, 1}, 2024},
        {"30 Heshvan, long Heshvan next year", {2019, 11, 28}, 2019},
        {"30 Kislev, short Kislev next year", {2024, 12, 31}, 2024},
        {"30 Kislev, long Kislev next year", {2021, 12, 4}, 2021},
        {"Tevet 10, December and January by turns", {2023, 12, 22}, 2023},
        {"Tevet 1, late December", {2022, 12, 25}, 2022},
        {"start year far after the death", {1950, 2, 1}, 2027},
        {"Tishri 1", {2024, 10, 3}, 2024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QDate> expected = oracle(c.death, c.startYear, 20);
        ASSERT_EQ(expected.size(), 20) << show(expected);
        EXPECT_EQ(show(yahrzeitDates(c.death, false, false, c.startYear, 20)), show(expected));
    }
}

TEST(YahrzeitCalc, SephardicRemembersAdarOfACommonYearInAdarII) {
    // Adar 14, 5785 by the Sephardic custom falls on the days that hebcal
    // gives a death on Adar II 14 (remembered in the last Adar of each year).
    const QDate adar(2025, 3, 14);
    const QList<QDate> sephardic = yahrzeitDates(adar, false, true, 2026, 20);
    EXPECT_EQ(show(sephardic), show(oracle(QDate(2024, 3, 24), 2026, 20)));
    // Ashkenazi and Sephardic part only in leap years, by Adar I's 30 days.
    const QList<QDate> ashkenazi = yahrzeitDates(adar, false, false, 2026, 20);
    ASSERT_EQ(ashkenazi.size(), 20);
    int leapYears = 0;
    for (int i = 0; i < 20; ++i) {
        const bool leap = qf::rt::isHebrewLeapYear(qf::rt::hebrewFromCivil(ashkenazi[i]).year);
        EXPECT_EQ(ashkenazi[i].daysTo(sephardic[i]), leap ? 30 : 0) << i;
        leapYears += leap;
    }
    EXPECT_EQ(leapYears, 7);
    // The custom matters only for a death in Adar of a common year.
    for (const QDate& death : {QDate(2024, 3, 24), QDate(2024, 2, 23), QDate(2025, 1, 15)})
        EXPECT_EQ(yahrzeitDates(death, false, true, 2025, 20),
                  yahrzeitDates(death, false, false, 2025, 20));
}

TEST(YahrzeitCalc, AfterSunsetCountsTheNextDayOnce) {
    const QDate deaths[] = {{2024, 12, 31}, {2025, 1, 15}, {2024, 3, 23}, {2024, 11, 30}};
    for (const QDate& death : deaths) {
        EXPECT_EQ(qf::rt::hebrewDateDigits(death, true),
                  qf::rt::hebrewDateDigits(death.addDays(1), false));
        EXPECT_EQ(yahrzeitDates(death, true, false, death.year(), 20),
                  yahrzeitDates(death.addDays(1), false, false, death.year(), 20));
    }
    // 15 January 2025 after sunset is Tevet 16; the list is hebcal's for 16 January.
    EXPECT_EQ(qf::rt::hebrewDateDigits({2025, 1, 15}, true), "10165785");
    EXPECT_EQ(show(yahrzeitDates({2025, 1, 15}, true, false, 2025, 20)),
              show(oracle({2025, 1, 16}, 2025, 20)));
}

// The anniversaries end with the calculation's last year: the latest start
// year is the last that still gives all twenty, as hebcal counts them, and
// later ones give fewer, none past 2999.
TEST(YahrzeitCalc, LatestStartYearKeepsTwentyAnniversariesInTheYearsCalculated) {
    const QDate deaths[] = {{1975, 6, 15}, {2022, 12, 25}, {2024, 12, 1}, {2023, 12, 22}};
    for (const QDate& death : deaths) {
        SCOPED_TRACE(death.toString(Qt::ISODate).toStdString());
        const int latest = qf::rt::lastYahrzeitStartYear(death, false, false, 20);
        ASSERT_GE(latest, 2978);
        ASSERT_LE(latest, 2981);
        const QList<QDate> last = yahrzeitDates(death, false, false, latest, 20);
        EXPECT_EQ(show(last), show(oracle(death, latest, 20)));
        EXPECT_LE(last.back().year(), 2999);
        const QList<QDate> beyond = oracle(death, latest + 1, 20);
        ASSERT_EQ(beyond.size(), 20);
        EXPECT_EQ(beyond.back().year(), 3000);
        EXPECT_EQ(show(yahrzeitDates(death, false, false, latest + 1, 20)),
                  show(beyond.mid(0, 19)));
        for (int startYear : {2999, 3000, 9999})
            for (const QDate& d : yahrzeitDates(death, false, false, startYear, 20))
                EXPECT_LE(d.year(), 2999) << startYear;
    }
    // A death too late for twenty anniversaries has no start year.
    EXPECT_EQ(qf::rt::lastYahrzeitStartYear({2990, 5, 1}, false, false, 20), 0);
    EXPECT_EQ(qf::rt::lastYahrzeitStartYear(QDate(), false, false, 20), 0);
}

TEST(YahrzeitCalc, HebrewDateDigitsInTheirRange) {
    struct Case {
        QDate date;
        const char* digits;
    };
    const Case cases[] = {
        {{2024, 10, 17}, "07155785"}, {{2024, 2, 23}, "12145784"},
        {{2024, 3, 24}, "13145784"},  {{2025, 3, 14}, "12145785"},
        {{2025, 1, 15}, "10155785"},  {{1584, 1, 1}, "10175344"},
        {{2999, 12, 31}, "10016760"}, {{1583, 12, 31}, ""},
        {{3000, 1, 1}, ""},           {QDate(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qf::rt::hebrewDateDigits(c.date, false), QByteArray(c.digits))
            << c.date.toString(Qt::ISODate).toStdString();
}

TEST(YahrzeitCalc, ExchangeFileBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ydate.txt"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stale\r\n");
    old.close();

    ASSERT_TRUE(qf::rt::YahrzeitCalculate(15, 1, 2025, false, false, 2025, 22, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QByteArray expected;
    for (const QDate& d : yahrzeitDates({2025, 1, 15}, false, false, 2025, 22))
        expected += d.toString(Qt::ISODate).toLatin1() + "\r\n";
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 22 * 12);
    EXPECT_TRUE(bytes.startsWith("2026-01-04\r\n2026-12-25\r\n")) << bytes.left(24).toStdString();

    // No date, no file: what was there stays.
    EXPECT_FALSE(qf::rt::YahrzeitCalculate(31, 2, 2025, false, false, 2025, 22, path));
    file.seek(0);
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_FALSE(qf::rt::YahrzeitCalculate(15, 1, 2025, false, false, 2025, 22,
                                           dir.filePath(QStringLiteral("none/ydate.txt"))));
}

}  // namespace
