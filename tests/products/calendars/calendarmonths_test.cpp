// The calendar's months and its highlighted-date text, without a window.
// Every month from 1900 to 2100 is checked against python's calendar module.

#include "products/calendars/calendarmonths.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>

namespace qf {
namespace {

// The 42 cells python lays out for each month, by (year, month); day 0 is
// a blank cell.
QMap<QPair<int, int>, QList<int>> pythonMonths() {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QF_MONTH_TABLE_SCRIPT)});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) return {};
    QMap<QPair<int, int>, QList<int>> months;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 44) continue;
        QList<int> days;
        for (int j = 2; j < 44; ++j) days.append(fields[j].toInt());
        months.insert({fields[0].toInt(), fields[1].toInt()}, days);
    }
    return months;
}

QString cellOf(int day) {
    return day == 0 ? QStringLiteral(" ") : QStringLiteral("%1").arg(day, 2);
}

TEST(CalendarMonths, EveryStartMonthFrom1900To2100MatchesPython) {
    const auto expected = pythonMonths();
    ASSERT_EQ(expected.size(), 201 * 12);
    int mismatches = 0;
    for (int year = 1900; year <= 2100; ++year) {
        for (int start = 1; start <= 12; ++start) {
            const CalendarMonths months = monthTable(start, year);
            for (int i = 0; i < 12; ++i) {
                const int m = (start - 1 + i) % 12 + 1;
                const int y = year + (start - 1 + i) / 12;
                ASSERT_EQ(months.ARAMO[i], QDate(y, m, 1)) << year << "/" << start << " " << i;
                if (y > 2100) continue;
                const QList<int>& days = expected.value({y, m});
                for (int j = 0; j < 42; ++j) {
                    if (months.ARA[i][j] != cellOf(days.value(j))) {
                        ADD_FAILURE() << y << "-" << m << " cell " << j + 1 << ": \""
                                      << months.ARA[i][j].toStdString() << "\"";
                        if (++mismatches > 10) return;
                    }
                }
            }
        }
    }
}

TEST(CalendarMonths, CellsOfNamedMonths) {
    struct Case {
        int startMonth, startYear, month;  // month: 1-based index among the twelve
        int cell;                          // 1-based
        const char* text;
    };
    const Case cases[] = {
        // January 2025 starts on a Wednesday and ends in cell 34.
        {1, 2025, 1, 3, " "},
        {1, 2025, 1, 4, " 1"},
        {1, 2025, 1, 34, "31"},
        {1, 2025, 1, 35, " "},
        // November 2024 onwards: the fourth month is February 2025.
        {11, 2024, 4, 7, " 1"},
        // February 2024, a leap year, has 29 days, 2023 has 28.
        {2, 2024, 1, 33, "29"},
        {2, 2024, 1, 34, " "},
        {2, 2023, 1, 31, "28"},
        {2, 2023, 1, 32, " "},
        // August 2026 starts on a Saturday: its 31st takes cell 37.
        {8, 2026, 1, 7, " 1"},
        {8, 2026, 1, 37, "31"},
        // September 2024 starts on a Sunday.
        {9, 2024, 1, 1, " 1"},
    };
    for (const Case& c : cases) {
        const CalendarMonths months = monthTable(c.startMonth, c.startYear);
        EXPECT_EQ(months.ARA[c.month - 1][c.cell - 1], QString::fromLatin1(c.text))
            << c.startMonth << "/" << c.startYear << " month " << c.month << " cell " << c.cell;
    }
}

TEST(CalendarMonths, HighlightedDaysCarryTheirMarkOnlyInsideTheTwelveMonths) {
    const QList<QDate> dates = {QDate(2025, 2, 14), QDate(2025, 2, 14), QDate(2026, 1, 1)};
    const CalendarMonths months =
        monthTable(11, 2024, [&](const QDate& d) { return dates.contains(d); });
    // February 2025 is the fourth month; it starts on a Saturday, cell 7.
    EXPECT_EQ(months.ARA[3][19], QStringLiteral("B14"));
    EXPECT_TRUE(isHighlightedCell(months.ARA[3][19]));
    int marked = 0;
    for (const auto& month : months.ARA)
        for (const QString& cell : month) marked += isHighlightedCell(cell);
    EXPECT_EQ(marked, 1);  // shown once, and 2026 lies outside Nov 2024 - Oct 2025
    EXPECT_FALSE(isHighlightedCell(QStringLiteral(" 1")));
    EXPECT_FALSE(isHighlightedCell(QStringLiteral(" ")));
}

TEST(CalendarMonths, TitleNamesBothYearsWhenTheMonthsCrossIntoTheNext) {
    EXPECT_EQ(calendarTitle(1, 2025), QStringLiteral("2025"));
    EXPECT_EQ(calendarTitle(7, 2024), QStringLiteral("2024 / 2025"));
    EXPECT_EQ(calendarTitle(12, 2024), QStringLiteral("2024 / 2025"));
}

TEST(HighlightedDates, TextIsOneDatePerLineEachEndedByCrLf) {
    const QString text = highlightedDatesText({QDate(2018, 1, 5), QDate(2018, 2, 14)});
    EXPECT_EQ(text, QStringLiteral("01/05/2018\r\n02/14/2018\r\n"));
    EXPECT_EQ(text.size(), 24);
    EXPECT_EQ(highlightedDatesText({}), QString());
    EXPECT_TRUE(highlightedDatesFrom(QString()).isEmpty());
}

TEST(HighlightedDates, ReadingKeepsTheDatesOfValidLinesInOrder) {
    struct Case {
        const char* text;
        QList<QDate> dates;
    };
    const QDate a(2018, 1, 5), b(2018, 2, 14);
    const Case cases[] = {
        {"01/05/2018\r\n02/14/2018\r\n", {a, b}},
        {"01/05/2018\r\n\r\n  \r\n02/14/2018\r\n", {a, b}},
        {"01/05/2018\r\n02/14/2018", {a, b}},
        {"13/45/2020\r\n01/05/2018\r\nhello\r\n02/30/2020\r\n", {a}},
        {"02/14/2018\r\n01/05/2018\r\n02/14/2018\r\n", {b, a, b}},
        {" 01/05/2018 \r\n", {a}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(highlightedDatesFrom(QString::fromLatin1(c.text)), c.dates) << c.text;
}

}  // namespace
}  // namespace qf
