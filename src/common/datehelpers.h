#pragma once

#include <QDate>
#include <QString>

namespace qf {

// Dates as the program writes them: month, day and year with the century.
inline constexpr const char* kDateFormat = "MM/dd/yyyy";

// The century a two-digit year takes, counted from today.
enum class TwoDigitYear {
    Near,  // the year within 50 years of today: from 50 years back to 49 ahead
    // The latest that puts the date on or before today (a date of death),
    // unless the date falls at most a year after today: that is a slip of
    // the keys, read as the coming date so that the caller refuses it.
    Past,
};

// The year ending in `twoDigits` (0-99) that the Near rule picks.
int nearYear(int twoDigits, const QDate& today);

// A date as people type it: month, day and year separated by "/", "-" or
// "." (3/5/2024, 03/05/24, 3-5-2024), or year, month and day with "-"
// (2024-03-05); blanks and line ends around are ignored, and a two-digit
// year takes its century from `today` by `rule`. An invalid date for
// anything else. `twoDigitYear`, when given, tells whether the year was
// typed with two digits.
QDate readDate(const QString& text, const QDate& today, TwoDigitYear rule = TwoDigitYear::Near,
               bool* twoDigitYear = nullptr);

// The last day of the date's month; an invalid date for an invalid one.
QDate EOM(const QDate& date);
// The first Saturday on or after the date; an invalid date for an invalid one.
QDate EOW(const QDate& date);
// Whole years from `from` to `to` (an age); 0 when either is invalid or
// `to` lies before `from`.
int __GETYEARS(const QDate& from, const QDate& to);

// Parts of a Hebrew date written month/day/year ("7/15/5780"): the day as
// text, the month's name (" " for a month outside 1-13), the year as text.
QString JDAYC(const QString& hebrewDate);
QString JMONC(const QString& hebrewDate);
QString JYERC(const QString& hebrewDate);

// "0930a" as "9:30 am"; empty for "0000..." and anything not of that form.
QString SHOWTIMEA(const QString& time);

}  // namespace qf
