/*
 * Turns dynamic values into text and tells which kinds are numbers. textForm chooses by type id
 * and uses isNumber for integer kinds without a case of their own, so a kind added to isNumber
 * alone is written as a signed integer.
 */
#include "util/collections/valuetext.h"

#include <QDate>
#include <QLocale>

#include "common/datehelpers.h"

namespace qf::util {

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Float:
        case QMetaType::Double:
            return true;
        default:
            return false;
    }
}

QString textForm(const QVariant& value) {
    if (!value.isValid()) return QStringLiteral("NIL");
    switch (value.typeId()) {
        case QMetaType::QString:
            return value.toString();
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
        case QMetaType::QDate:
            return value.toDate().toString(QLatin1String(kDateFormat));
        case QMetaType::Float:
        case QMetaType::Double:
            // The shortest digits that give the same double back, without an exponent: 0.1 gives
            // "0.1". A float is widened first and can show more digits.
            return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::ULong:
            // Kept apart from the signed kinds, because values above the signed 64-bit maximum
            // would come out negative through toLongLong.
            return QString::number(value.toULongLong());
        default:
            if (isNumber(value)) return QString::number(value.toLongLong());
            return value.toString();
    }
}

}  // namespace qf::util
