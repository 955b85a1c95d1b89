#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace qf::util {

// The 32-bit value high * 65536 + low of two 16-bit halves (each argument is
// cut to its low 16 bits), as a signed number.
qint32 MAKELONG_LONG(quint32 low, quint32 high);

// The DOS date word of `date`: day + 32 * month + 512 * (year - 1980).
// 0 for an empty date and for years before 1980 or after 2107, which the
// word cannot hold.
quint16 DATETODOSDATE(const QDate& date);

// The DOS time word of an "hh:mm:ss" text: 2048 * hours + 32 * minutes +
// seconds / 2, so an odd second becomes the even one below. The separators
// are not looked at; a field that is not a number counts as 0.
quint16 TIMETODOSTIME(const QString& time);

// The local date and time that a combined value (date word high, time word
// low) stands for; nothing when a field is out of range (month 13, hour 24,
// a 30 February ...).
std::optional<QDateTime> fromDosDateTime(quint32 dateTime);

// The combined value of a local date and time; 0 when it lies outside the
// years 1980 to 2107.
quint32 toDosDateTime(const QDateTime& local);

}  // namespace qf::util
