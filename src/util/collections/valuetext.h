#pragma once

#include <QString>
#include <QVariant>

namespace qf::util {

// The text form of a dynamic value, the one conversion the stores and lists
// use when they turn any value into text: a text as it is, a logical ".T." or
// ".F.", a number as plain decimal digits (no exponent, no padding), a date
// as the program shows it (MM/dd/yyyy), NIL (an invalid QVariant) as "NIL",
// anything else as QVariant gives it.
QString textForm(const QVariant& value);

// True for the numeric kinds of QVariant (integers of every width, float,
// double).
bool isNumber(const QVariant& value);

}  // namespace qf::util
