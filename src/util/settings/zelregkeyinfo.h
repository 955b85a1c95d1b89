#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace qf::util {

// The date a DOS date word names (day bits 0-4, month bits 5-8, year - 1980
// bits 9-15); an empty date when the word names no day (0 among them).
QDate DOSDATETODATE(quint16 word);
// "hh:mm:ss" of a DOS time word (hours bits 11-15, minutes bits 5-10,
// seconds / 2 bits 0-4), each field as two digits as it stands.
QString DOSTIMETOSTRING(quint16 word);

// What the registry reports about one key: counts, the longest names and
// data, and the last write as DOS date and time words in local time. A
// snapshot: it does not refer back to the key.
class ZELREGKEYINFO {
public:
    // The five figures in this order and the last write (UTC). A time the
    // words cannot hold (local time before 1980 or after 2107, or unknown)
    // leaves both words 0.
    ZELREGKEYINFO(quint32 subkeys, quint32 maxSubkeyLen, quint32 values, quint32 maxValueNameLen,
                  quint32 maxValueLen, const QDateTime& lastWrite);
    virtual ~ZELREGKEYINFO() = default;

    virtual QString LASTWRITETIME() const { return DOSTIMETOSTRING(lastWriteDosTime_); }
    virtual QDate LASTWRITEDATE() const { return DOSDATETODATE(lastWriteDosDate_); }
    // The figures read as signed 32-bit numbers.
    virtual qint32 SUBKEYS() const { return qint32(subkeys_); }
    virtual qint32 MAXSUBKEYLEN() const { return qint32(maxSubkeyLen_); }
    virtual qint32 VALUES() const { return qint32(values_); }
    virtual qint32 MAXVALUENAMELEN() const { return qint32(maxValueNameLen_); }
    virtual qint32 MAXVALUELEN() const { return qint32(maxValueLen_); }

protected:
    virtual ZELREGKEYINFO& _SETDATETIME(const QDateTime& lastWrite);

private:
    quint16 lastWriteDosTime_ = 0;
    quint16 lastWriteDosDate_ = 0;
    quint32 subkeys_;
    quint32 maxSubkeyLen_;
    quint32 values_;
    quint32 maxValueNameLen_;
    quint32 maxValueLen_;
};

}  // namespace qf::util
