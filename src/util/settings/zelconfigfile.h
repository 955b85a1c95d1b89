#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <optional>
#include <span>

namespace qf::util {

// The type codes GETVALUE takes, as the runtime numbers its kinds.
enum ValueType : int {
    kTypeLong = 1,  // 32-bit integer
    kTypeDate = 2,
    kTypeFloat = 3,
    kTypeArray = 5,
    kTypeText = 7,
    kTypeLogical = 8,
    kTypeByte = 11,
    kTypeShort = 12,
    kTypeWord = 13,
    kTypeDword = 14,
    kTypeReal4 = 15,
    kTypeReal8 = 16,
};

// The type code of a value (0 for NIL and for kinds without one): int and
// long long kTypeLong, double kTypeFloat, float kTypeReal4, unsigned char
// kTypeByte, short kTypeShort, unsigned short kTypeWord, unsigned int and
// unsigned long long kTypeDword, a list kTypeArray.
int typeCode(const QVariant& value);

// A number at the start of `text`, as the runtime reads one: blanks, a sign,
// digits with a decimal point, or hexadecimal digits after "0x"; 0 when there
// is none.
double readNumber(QStringView text);

// A settings store: texts addressed by section and entry. A concrete store
// gives GETSTRING and WRITESTRING; the conversions here reach the store only
// through them. Writes answer the store whatever happened; a read of an
// absent entry answers its default.
class ZELCONFIGFILE {
public:
    virtual ~ZELCONFIGFILE() = default;

    virtual QString GETSTRING(const QString& section, const QString& entry,
                              const QString& defaultText = QStringLiteral(" ")) = 0;
    virtual ZELCONFIGFILE& WRITESTRING(const QString& section, const QString& entry,
                                       const QString& text) = 0;
    ZELCONFIGFILE& SETSTRING(const QString& section, const QString& entry, const QString& text) {
        return WRITESTRING(section, entry, text);
    }
    QString GETSTRINGUPPER(const QString& section, const QString& entry,
                           const QString& defaultText = QStringLiteral(" "));

    // The entry read as the kind `type` gives (left out: the default's): a
    // text, a date from YYYYMMDD, a logical TRUE exactly for ".T." in any
    // case, a number of the numeric kind. NIL for any other type code. The
    // default (NIL: " ") is handed to GETSTRING in the text WRITEVALUE
    // writes.
    QVariant GETVALUE(const QString& section, const QString& entry,
                      const QVariant& defaultValue = QVariant(),
                      std::optional<int> type = std::nullopt);
    // Writes a date as YYYYMMDD (an empty date as an empty text), a logical
    // as ".T." or ".F.", a number as decimal digits, anything else in its
    // text form.
    ZELCONFIGFILE& WRITEVALUE(const QString& section, const QString& entry, const QVariant& value);
    ZELCONFIGFILE& SETVALUE(const QString& section, const QString& entry, const QVariant& value) {
        return WRITEVALUE(section, entry, value);
    }

    // Writes the bytes as hexadecimal pairs, first byte first, upper case.
    ZELCONFIGFILE& WRITEBINARY(const QString& section, const QString& entry, QByteArrayView bytes);
    // Fills every byte of `bytes` from the entry's hexadecimal pairs (either
    // case); a pair missing or not hexadecimal gives 0. Answers the text
    // read.
    QString GETBINARY(const QString& section, const QString& entry, std::span<char> bytes);

    // The text WRITEVALUE stores for `value`.
    static QString settingsText(const QVariant& value);
};

}  // namespace qf::util
