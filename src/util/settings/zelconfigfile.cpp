/*
 * Converts typed values to and from the texts of a settings store. Writing turns the value into
 * text and passes it to WRITESTRING; reading fetches text through GETSTRING, with the default
 * already converted to text, and then parses it by a type code. That code comes from the caller or
 * from the default's own type, so the default also decides the kind of the answer. Parsing is
 * lenient: a text without a number gives 0 instead of an error.
 */
#include "util/settings/zelconfigfile.h"

#include <QDate>
#include <cmath>

#include "util/collections/valuetext.h"

namespace qf::util {

namespace {

// A whole number of `T`'s width from `number`, cut towards zero and wrapped
// as the runtime stores it; a number beyond 64 bits gives 0.
template <typename T>
T wholeNumber(double number) {
    // The bound lies just under 2^63 (about 9.223e18), so the cast to qint64 below stays defined;
    // infinities and NaN are turned away as well.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return T(0);
    // The first cast drops the fraction, the second keeps the low bits: 300 as quint8 gives 44,
    // 70000 as qint16 gives 4464, and -1.9 as quint8 becomes -1 and then 255.
    return T(qint64(number));
}

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

}  // namespace

int typeCode(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QString:
            return kTypeText;
        case QMetaType::QDate:
            return kTypeDate;
        case QMetaType::Bool:
            return kTypeLogical;
        case QMetaType::Int:
        // A long long default therefore selects a 32-bit read in GETVALUE: the text "4294967297"
        // comes back as 1.
        case QMetaType::LongLong:
            return kTypeLong;
        case QMetaType::Double:
            return kTypeFloat;
        case QMetaType::Float:
            return kTypeReal4;
        case QMetaType::UChar:
            return kTypeByte;
        case QMetaType::Short:
            return kTypeShort;
        case QMetaType::UShort:
            return kTypeWord;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return kTypeDword;
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return kTypeArray;
        default:
            return 0;
    }
}

double readNumber(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    // The prefix is looked for before any sign, so "0x1F" gives 1 * 16 + 15 = 31, while "-0x10"
    // takes the decimal way and stops at the x with zero.
    if (text.sliced(i).startsWith(u"0x", Qt::CaseInsensitive)) {
        double n = 0;
        for (i += 2; i < text.size() && hexDigit(text[i]) >= 0; ++i) n = n * 16 + hexDigit(text[i]);
        return n;
    }
    double sign = 1;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) sign = text[i++] == u'-' ? -1 : 1;
    double n = 0;
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give
    // nonsense; the bound of 128 keeps to ASCII.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i)
        n = n * 10 + (text[i].unicode() - u'0');
    if (i < text.size() && text[i] == u'.') {
        // Each further digit weighs a tenth of the one before: "-12.5" gives 12, then adds 5 *
        // 0.1, then takes the sign. There is no exponent, so "1e3" reads as 1.
        double scale = 0.1;
        for (++i; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
            n += (text[i].unicode() - u'0') * scale;
            scale /= 10;
        }
    }
    return sign * n;
}

QString ZELCONFIGFILE::settingsText(const QVariant& value) {
    if (value.typeId() == QMetaType::QDate) return value.toDate().toString(u"yyyyMMdd");
    return textForm(value);
}

QString ZELCONFIGFILE::GETSTRINGUPPER(const QString& section, const QString& entry,
                                      const QString& defaultText) {
    return GETSTRING(section, entry, defaultText).toUpper();
}

QVariant ZELCONFIGFILE::GETVALUE(const QString& section, const QString& entry,
                                 const QVariant& defaultValue, std::optional<int> type) {
    // Without a default the fallback is a text, so a call that gives no type either answers text.
    const QVariant fallback = defaultValue.isValid() ? defaultValue : QVariant(QStringLiteral(" "));
    const int code = type.value_or(typeCode(fallback));
    // The store is asked before the code is looked at, so a store that creates absent entries, as
    // ZELINIFILE does, creates one even when the code is unknown and the answer is NIL.
    const QString text = GETSTRING(section, entry, settingsText(fallback));
    switch (code) {
        case kTypeText:
            return text;
        case kTypeDate:
            // Characters after the eighth are ignored; a text that is no date gives an invalid
            // QDate, not NIL.
            return QDate::fromString(text.left(8), u"yyyyMMdd");
        case kTypeLogical:
            // The comparison covers the whole text, so a leading blank makes the answer false.
            return text.toUpper() == QStringLiteral(".T.");
        case kTypeFloat:
        case kTypeReal8:
            return readNumber(text);
        case kTypeReal4:
            return float(readNumber(text));
        case kTypeLong:
            return wholeNumber<qint32>(readNumber(text));
        case kTypeByte:
            return QVariant::fromValue(wholeNumber<quint8>(readNumber(text)));
        case kTypeShort:
            return QVariant::fromValue(wholeNumber<qint16>(readNumber(text)));
        case kTypeWord:
            return QVariant::fromValue(wholeNumber<quint16>(readNumber(text)));
        case kTypeDword:
            return wholeNumber<quint32>(readNumber(text));
        // kTypeArray ends here too: typeCode gives it for lists, but there is no way back from
        // text to a list.
        default:
            return {};
    }
}

ZELCONFIGFILE& ZELCONFIGFILE::WRITEVALUE(const QString& section, const QString& entry,
                                         const QVariant& value) {
    return WRITESTRING(section, entry, settingsText(value));
}

ZELCONFIGFILE& ZELCONFIGFILE::WRITEBINARY(const QString& section, const QString& entry,
                                          QByteArrayView bytes) {
    return WRITESTRING(section, entry, QString::fromLatin1(bytes.toByteArray().toHex().toUpper()));
}

QString ZELCONFIGFILE::GETBINARY(const QString& section, const QString& entry,
                                 std::span<char> bytes) {
    const QString text = GETSTRING(section, entry, QString());
    // The size of `bytes` sets how much is read: "0AFF" into three bytes gives 0x0A, 0xFF and 0,
    // since mid() past the end is empty. Pairs beyond the span are left unread but remain in the
    // answered text.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const QStringView pair = QStringView(text).mid(qsizetype(2 * i), 2);
        // The prefix sends readNumber down its hexadecimal branch; two digits make at most 255,
        // which fits the byte.
        bytes[i] = char(quint8(readNumber(QStringLiteral("0x").append(pair))));
    }
    return text;
}

}  // namespace qf::util
