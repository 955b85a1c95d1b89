#pragma once

#include <QDate>
#include <QList>
#include <QMap>

#include "runtime/hebrew/hebrewcalendar.h"

namespace qf::test {

// What Debian's hebcal answers, read from its output. Each fails the test
// when the tool does.

// The Hebrew date of every day of the civil years `from` to `to`.
QMap<QDate, rt::HebrewDate> hebcalDays(int from, int to);

// The yahrzeit dates hebcal lists for a death on the civil day `death` (the
// day the death counts for, after any sunset shift) over `years` civil years
// from `startYear`, in order. The list includes the day of death itself when
// it lies in that range.
QList<QDate> hebcalYahrzeits(const QDate& death, int startYear, int years);

}  // namespace qf::test
