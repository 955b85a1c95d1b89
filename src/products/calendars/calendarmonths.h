#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <functional>

namespace qf {

// The twelve months a calendar shows from its start month, as day cells:
// for each month 42 cells, six weeks of seven days, Sunday first. A cell is
// " " where no day of the month falls, the day right-aligned in two
// characters (" 1" .. "31"), or "B" and those two characters for a
// highlighted day.
struct CalendarMonths {
    std::array<QDate, 12> ARAMO;                  // the first day of each month
    std::array<std::array<QString, 42>, 12> ARA;  // the day cells of each month
};

// Whether a date is highlighted; none highlights nothing.
using HighlightTest = std::function<bool(const QDate&)>;

// The months from `startMonth` (1-12) of `startYear`, running on across the
// end of the year.
CalendarMonths monthTable(int startMonth, int startYear, const HighlightTest& highlighted = {});

// The calendar's title: the start year, or "2024 / 2025" when the months
// cross into the next year (a start month after January).
QString calendarTitle(int startMonth, int startYear);

// Whether a day cell is drawn highlighted: its text, trimmed, begins "B".
bool isHighlightedCell(const QString& cell);

// A date as the calendar writes it: "MM/DD/YYYY".
QString calendarDateText(const QDate& date);

// The highlighted dates as an object text: each date "MM/DD/YYYY" and CR LF,
// in list order; empty for no dates.
QString highlightedDatesText(const QList<QDate>& dates);
// The dates of such a text in order: lines that hold no date are skipped,
// a missing last CR LF is no matter, repeated dates stay repeated.
QList<QDate> highlightedDatesFrom(const QString& text);

}  // namespace qf
