/*
 * Packs a key's last write into two 16-bit words on construction and unpacks them on request, so
 * the seconds read back are even.
 */
#include "util/settings/zelregkeyinfo.h"

#include "util/files/dosdatetime.h"

namespace qf::util {

QDate DOSDATETODATE(quint16 word) {
    // The zero low half is midnight, so only the date word decides whether this is empty.
    const std::optional<QDateTime> midnight = fromDosDateTime(quint32(word) << 16);
    return midnight ? midnight->date() : QDate();
}

QString DOSTIMETOSTRING(quint16 word) {
    // No range check: 0x6C8A gives "13:36:20", but 0xFFFF gives "31:63:62".
    return QStringLiteral("%1:%2:%3")
        .arg(word >> 11, 2, 10, QChar(u'0'))
        .arg((word >> 5) & 0x3F, 2, 10, QChar(u'0'))
        .arg((word & 0x1F) * 2, 2, 10, QChar(u'0'));
}

ZELREGKEYINFO::ZELREGKEYINFO(quint32 subkeys, quint32 maxSubkeyLen, quint32 values,
                             quint32 maxValueNameLen, quint32 maxValueLen,
                             const QDateTime& lastWrite)
    : subkeys_(subkeys),
      maxSubkeyLen_(maxSubkeyLen),
      values_(values),
      maxValueNameLen_(maxValueNameLen),
      maxValueLen_(maxValueLen) {
    // A derived override cannot run during construction; the qualified name makes that plain.
    ZELREGKEYINFO::_SETDATETIME(lastWrite);
}

ZELREGKEYINFO& ZELREGKEYINFO::_SETDATETIME(const QDateTime& lastWrite) {
    const quint32 dateTime = lastWrite.isValid() ? toDosDateTime(lastWrite.toLocalTime()) : 0;
    lastWriteDosTime_ = quint16(dateTime & 0xFFFFu);
    lastWriteDosDate_ = quint16(dateTime >> 16);
    return *this;
}

}  // namespace qf::util
