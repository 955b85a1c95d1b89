#include "runtime/hebrew/hebrewcalendar.h"

namespace qf::rt {

// The fixed arithmetic of the Hebrew calendar: the year begins at the mean
// new moon of Tishri (the molad, counted in parts of 1/1080 hour), put off by
// the rules that keep it from Sunday, Wednesday and Friday and the year
// lengths at 353-355 or 383-385 days. Days are Julian day numbers, the same
// count QDate::toJulianDay() gives, so civil dates never pass through a
// calendar with a Julian past.
//
// ICU's Hebrew calendar was the first choice; ICU 72 starts six years
// between 1584 and 2999 a day late (5462, 5560, 5807, 6054, 6399, 6646), which
// shifts a year of dates each time, so the calendar is computed here.

namespace {

constexpr qint64 kEpoch = 347998;  // 1 Tishri of year 1, as a Julian day number

// Days from the epoch to the molad of Tishri of `year`, put off from
// Sunday, Wednesday and Friday.
qint64 elapsedDays(int year) {
    const qint64 months = (235 * qint64(year) - 234) / 19;
    const qint64 parts = 12084 + 13753 * months;
    qint64 day = 29 * months + parts / 25920;
    if ((3 * (day + 1)) % 7 < 3) ++day;
    return day;
}

// Further delay that keeps a year from having 356 days, or the year before
// from having 382.
int yearLengthCorrection(int year) {
    const qint64 before = elapsedDays(year - 1);
    const qint64 start = elapsedDays(year);
    const qint64 after = elapsedDays(year + 1);
    if (after - start == 356) return 2;
    if (start - before == 382) return 1;
    return 0;
}

qint64 newYear(int year) {
    return kEpoch + elapsedDays(year) + yearLengthCorrection(year);
}

int daysInYear(int year) {
    return int(newYear(year + 1) - newYear(year));
}

int lastMonth(int year) {
    return isHebrewLeapYear(year) ? kAdarII : kAdar;
}

// Julian day number of the first day of the month.
qint64 monthStart(int year, int month) {
    if (month == kAdarII && !isHebrewLeapYear(year)) month = kAdar;
    qint64 day = newYear(year);
    if (month < kTishri) {
        for (int m = kTishri; m <= lastMonth(year); ++m) day += hebrewMonthLength(year, m);
        for (int m = kNisan; m < month; ++m) day += hebrewMonthLength(year, m);
    } else {
        for (int m = kTishri; m < month; ++m) day += hebrewMonthLength(year, m);
    }
    return day;
}

}  // namespace

bool isHebrewLeapYear(int year) {
    return ((7 * year + 1) % 19 + 19) % 19 < 7;
}

int hebrewMonthLength(int year, int month) {
    switch (month) {
        case kIyar:
        case kTammuz:
        case kElul:
        case kTevet:
        case kAdarII:
            return 29;
        case kAdar:
            return isHebrewLeapYear(year) ? 30 : 29;
        case kHeshvan:
            return daysInYear(year) % 10 == 5 ? 30 : 29;  // only a full year has 30
        case kKislev:
            return daysInYear(year) % 10 == 3 ? 29 : 30;  // only a short year has 29
        default:
            return month >= 1 && month <= 13 ? 30 : 0;
    }
}

HebrewDate hebrewFromCivil(const QDate& date) {
    if (!date.isValid()) return {};
    const qint64 day = date.toJulianDay();
    if (day < kEpoch) return {};
    // The mean year is 35975351/98496 days; the guess is off by a year or two
    // at most, as the new year is put off from the molad.
    int year = qMax(1, int((day - kEpoch) * 98496 / 35975351));
    while (newYear(year + 1) <= day) ++year;
    while (year > 1 && newYear(year) > day) --year;
    int month = day < monthStart(year, kNisan) ? kTishri : kNisan;
    while (day >= monthStart(year, month) + hebrewMonthLength(year, month))
        month = month == lastMonth(year) ? kNisan : month + 1;
    return {year, month, int(day - monthStart(year, month)) + 1};
}

QDate civilFromHebrew(const HebrewDate& date) {
    if (!date.isValid()) return {};
    return QDate::fromJulianDay(monthStart(date.year, date.month) + date.day - 1);
}

}  // namespace qf::rt
