#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include "runtime/hebrew/hebrewcalendar.h"

namespace qf::rt {

// The yahrzeit calculation: the Hebrew date of a death and the civil dates of
// its yearly anniversaries. A death after sunset belongs to the next civil
// day; both calls take that shift on themselves, so callers pass the civil
// date as it was.

// The civil years whose Hebrew dates are calculated.
inline constexpr int kFirstHebrewDateYear = 1584;
inline constexpr int kLastHebrewDateYear = 2999;

// The Hebrew date of death as eight digits: month (1 Nisan ... 13 Adar II),
// day, year ("07155785"). Empty for an invalid date or a year outside
// kFirstHebrewDateYear-kLastHebrewDateYear.
QByteArray hebrewDateDigits(const QDate& death, bool afterSunset);

// The civil date of the anniversary of `death` in the Hebrew year `year`:
// - 30 Heshvan and 30 Kislev follow the first anniversary: when the year after
//   the death has no 30th of that month, the anniversary is the month's last day;
// - a death in Adar II is remembered in the year's last Adar;
// - 30 Adar I becomes 30 Shevat in a common year;
// - a death in Adar of a common year is remembered in Adar I of a leap year,
//   or in Adar II by the Sephardic custom.
QDate yahrzeitInYear(const HebrewDate& death, int year, bool sephardic);

// `count` anniversaries, one per Hebrew year, from the first year after the
// death whose anniversary falls on or after 1 January of `startYear`; fewer
// where they would run past kLastHebrewDateYear. Empty for an invalid date.
QList<QDate> yahrzeitDates(const QDate& death, bool afterSunset, bool sephardic, int startYear,
                           int count);

// The latest start year from which yahrzeitDates gives all `count`
// anniversaries of the death; 0 when not even the year of death does.
int lastYahrzeitStartYear(const QDate& death, bool afterSunset, bool sephardic, int count);

// Writes the anniversaries of the death on the civil date day.month.year as
// "YYYY-MM-DD" lines, each ended by CR LF, to `path`, replacing the file at
// once (atomicWrite: through a link the link rule follows, the link kept).
// False, with nothing written or removed, for an invalid date or a file
// that cannot be written; `error` then says why, naming the file.
bool YahrzeitCalculate(int day, int month, int year, bool afterSunset, bool sephardic,
                       int startYear, int count, const QString& path, QString* error = nullptr);

}  // namespace qf::rt
