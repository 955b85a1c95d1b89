/*
 * Packs dates and times into 16-bit DOS words and back; a combined value carries the date word in
 * its upper half, and a zero date word marks a date that cannot be stored.
 */
#include "util/files/dosdatetime.h"

#include <QTime>

namespace qf::util {

qint32 MAKELONG_LONG(quint32 low, quint32 high) {
    return qint32(((high & 0xFFFFu) << 16) | (low & 0xFFFFu));
}

quint16 DATETODOSDATE(const QDate& date) {
    if (!date.isValid() || date.year() < 1980 || date.year() > 2107) return 0;
    // 15 March 2024 gives 15 + 96 + 22528 = 22639.
    return quint16(date.day() + 32 * date.month() + 512 * (date.year() - 1980));
}

quint16 TIMETODOSTIME(const QString& time) {
    const auto field = [&](int at) {
        bool ok = false;
        const int v = time.mid(at, 2).toInt(&ok);
        return ok && v >= 0 ? v : 0;
    };
    // "13:45:31" gives 26624 + 1440 + 15 = 28079.
    return quint16(2048 * field(0) + 32 * field(3) + field(6) / 2);
}

std::optional<QDateTime> fromDosDateTime(quint32 dateTime) {
    const quint32 dateWord = dateTime >> 16;
    const quint32 timeWord = dateTime & 0xFFFFu;
    const QDate date(int(dateWord >> 9) + 1980, int((dateWord >> 5) & 0x0F), int(dateWord & 0x1F));
    // Stored seconds of 30 or 31 double to 60 or 62, which QTime rejects.
    const QTime time(int(timeWord >> 11), int((timeWord >> 5) & 0x3F), int(timeWord & 0x1F) * 2);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time);
}

quint32 toDosDateTime(const QDateTime& local) {
    const QDate date = local.date();
    const quint16 dateWord = DATETODOSDATE(date);
    // A storable date is never 0, since day and month start at 1.
    if (dateWord == 0) return 0;
    const QTime time = local.time();
    const quint32 timeWord = quint32(time.hour() * 2048 + time.minute() * 32 + time.second() / 2);
    return quint32(MAKELONG_LONG(timeWord, dateWord));
}

}  // namespace qf::util
