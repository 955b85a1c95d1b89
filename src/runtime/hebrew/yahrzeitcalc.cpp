/*
 * Turns a civil date of death into a Hebrew date, finds its anniversaries in later Hebrew years
 * and writes them out as text lines. The sunset shift and the conversion to a Hebrew date come
 * first; yahrzeitDates then walks the Hebrew years through yahrzeitInYear, and both the search for
 * a last start year and the export rest on the list it returns. An invalid date travels through as
 * an empty result, and no state is kept between calls.
 */
#include "runtime/hebrew/yahrzeitcalc.h"

#include "runtime/fs/atomicfile.h"

namespace qf::rt {

namespace {

// January of a civil year lies in the Hebrew year 3760 later; the Hebrew year
// before that still has anniversaries from the autumn on.
constexpr int kCivilToHebrewYear = 3760;

// An invalid `death` stays invalid through addDays, so callers need to test just the Hebrew date
// that comes back.
HebrewDate hebrewDeath(const QDate& death, bool afterSunset) {
    return hebrewFromCivil(afterSunset ? death.addDays(1) : death);
}

}  // namespace

QByteArray hebrewDateDigits(const QDate& death, bool afterSunset) {
    // The range is tested on the civil date as given, before the sunset shift: 31 December 2999
    // after sunset still gets its digits.
    if (!death.isValid() || death.year() < kFirstHebrewDateYear ||
        death.year() > kLastHebrewDateYear)
        return {};
    const HebrewDate h = hebrewDeath(death, afterSunset);
    if (!h.isValid()) return {};
    return QByteArray::number(h.month).rightJustified(2, '0') +
           QByteArray::number(h.day).rightJustified(2, '0') +
           QByteArray::number(h.year).rightJustified(4, '0');
}

QDate yahrzeitInYear(const HebrewDate& death, int year, bool sephardic) {
    if (!death.isValid()) return {};
    // The first of the next month less one day is the month's last day, whether `year` gives the
    // month 29 or 30 days.
    if (death.month == kHeshvan && death.day == 30 &&
        hebrewMonthLength(death.year + 1, kHeshvan) < 30)
        return civilFromHebrew({year, kKislev, 1}).addDays(-1);
    if (death.month == kKislev && death.day == 30 &&
        hebrewMonthLength(death.year + 1, kKislev) < 30)
        return civilFromHebrew({year, kTevet, 1}).addDays(-1);
    HebrewDate day{year, death.month, death.day};
    if (death.month == kAdarII) {
        day.month = isHebrewLeapYear(year) ? kAdarII : kAdar;
    } else if (death.month == kAdar && death.day == 30 && !isHebrewLeapYear(year)) {
        // Day 30 is kept, as Shevat has 30 days; left in a common year's Adar of 29 it would run
        // on to 1 Nisan.
        day.month = kShevat;
    } else if (death.month == kAdar && !isHebrewLeapYear(death.year) && isHebrewLeapYear(year)) {
        day.month = sephardic ? kAdarII : kAdar;
    }
    return civilFromHebrew(day);
}

QList<QDate> yahrzeitDates(const QDate& death, bool afterSunset, bool sephardic, int startYear,
                           int count) {
    QList<QDate> dates;
    const HebrewDate h = hebrewDeath(death, afterSunset);
    if (!h.isValid()) return dates;
    const QDate from(startYear, 1, 1);
    // For `startYear` 2024 this begins at 5783, which ends before January 2024; an autumn
    // anniversary in 5784 is too early as well, hence the two spare rounds of the loop.
    const int first = qMax(h.year + 1, startYear + kCivilToHebrewYear - 1);
    // At most the first two years looked at end before `from`.
    for (int year = first; dates.size() < count && year < first + count + 2; ++year) {
        const QDate date = yahrzeitInYear(h, year, sephardic);
        // Later Hebrew years give later dates, so the first one past the limit ends the search and
        // the list stays shorter than `count`.
        if (!date.isValid() || date.year() > kLastHebrewDateYear) break;
        if (date >= from) dates.append(date);
    }
    return dates;
}

int lastYahrzeitStartYear(const QDate& death, bool afterSunset, bool sephardic, int count) {
    if (!death.isValid()) return 0;
    // Counting down makes the first year with a full list the latest one.
    for (int year = kLastHebrewDateYear; year >= death.year(); --year)
        if (yahrzeitDates(death, afterSunset, sephardic, year, count).size() == count) return year;
    return 0;
}

bool YahrzeitCalculate(int day, int month, int year, bool afterSunset, bool sephardic,
                       int startYear, int count, const QString& path, QString* error) {
    const QDate death(year, month, day);
    const QList<QDate> dates = yahrzeitDates(death, afterSunset, sephardic, startYear, count);
    if (dates.isEmpty()) {
        if (error)
            *error = QStringLiteral("Nothing was written to %1: the date of death is not valid.")
                         .arg(path);
        return false;
    }
    QByteArray text;
    for (const QDate& date : dates)
        text += date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + "\r\n";
    // The exchange file is this write's own: a table's name is refused.
    return atomicWrite(path, text, error, Held::YahrzeitExchange);
}

}  // namespace qf::rt
