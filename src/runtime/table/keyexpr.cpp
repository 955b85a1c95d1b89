/*
 * Turns a key text such as NAME+CITY into places in a record and builds index keys from them.
 * parse fixes the parts, the total length and the type; after that keyOf makes the key of a record
 * and keyOfValue the key of a single number or date. For a numeric or date field keyOf decodes the
 * bytes and goes through keyOfValue, so a stored value and one handed in directly take the same
 * path.
 */
#include "runtime/table/keyexpr.h"

#include <QDate>
#include <algorithm>
#include <cstring>

#include "runtime/table/dbfformat.h"

namespace qf::rt {

namespace {

bool isNameStart(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}
bool isNameChar(QChar c) {
    return isNameStart(c) || (c >= u'0' && c <= u'9');
}

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

}  // namespace

std::optional<KeyExpression> KeyExpression::parse(QStringView text,
                                                  const QList<FieldLayout>& fields,
                                                  QString* error) {
    KeyExpression expr;
    // An empty text splits into one empty name, which the check below refuses, as it does the gap
    // in "A++B".
    const QList<QStringView> names = text.split(u'+');
    for (QStringView raw : names) {
        const QStringView name = raw.trimmed();
        bool valid = !name.isEmpty() && isNameStart(name.front());
        for (QChar c : name) valid = valid && isNameChar(c);
        if (!valid) {
            setError(error, QStringLiteral("The index key \"%1\" is not a list of field names "
                                           "joined by \"+\".")
                                .arg(text.toString()));
            return std::nullopt;
        }
        const QByteArray upper = name.toLatin1().toUpper();
        const FieldLayout* field = nullptr;
        for (const FieldLayout& f : fields)
            if (f.name.toUpper() == upper) field = &f;
        if (!field) {
            setError(error, QStringLiteral("The index key \"%1\" names the field %2, which the "
                                           "table does not have.")
                                .arg(text.toString(), QString::fromLatin1(upper)));
            return std::nullopt;
        }
        const bool single = field->type == 'N' || field->type == 'D';
        if (field->type != 'C' && !single) {
            setError(error, QStringLiteral("The index key \"%1\" names the field %2, which is not "
                                           "a character, numeric or date field.")
                                .arg(text.toString(), QString::fromLatin1(upper)));
            return std::nullopt;
        }
        // Joined parts are copied as raw bytes, so a number or date, which needs a conversion of
        // its own, must stand alone.
        if (names.size() > 1 && single) {
            setError(error, QStringLiteral("The index key \"%1\" joins the field %2 to others; "
                                           "a numeric or date key is one field alone.")
                                .arg(text.toString(), QString::fromLatin1(upper)));
            return std::nullopt;
        }
        if (single) {
            expr.type_ = field->type;
            expr.decimals_ = field->type == 'N' ? field->decimals : 0;
        }
        if (field->length < 1 || field->offset < 1) {
            setError(error, QStringLiteral("The field %1 has no usable place in the record.")
                                .arg(QString::fromLatin1(upper)));
            return std::nullopt;
        }
        if (!expr.text_.isEmpty()) expr.text_ += '+';
        expr.text_ += upper;
        expr.parts_.push_back({field->offset, field->length});
        expr.length_ += field->length;
        if (expr.length_ > kMaxLength) {
            setError(error, QStringLiteral("The index key \"%1\" is longer than %2 characters.")
                                .arg(text.toString())
                                .arg(kMaxLength));
            return std::nullopt;
        }
    }
    return expr;
}

// For numbers that fit the width, the byte order of the keys is the order of the numbers. Leading
// blanks become zeros, so 12.5 at length 6 with 2 decimals is "012.50".
QByteArray KeyExpression::numberKey(double value, int length, int decimals) {
    const std::optional<QByteArray> text = fieldcodec::formatNumber(value, length, decimals);
    // A value that rounds to zero is written without its sign.
    const bool negative = text ? text->contains('-') : value < 0;
    if (!text) return QByteArray(length, negative ? ',' : '9');
    QByteArray key = *text;
    for (char& c : key) {
        if (!negative) {
            if (c != ' ') break;
            c = '0';
        } else if (c == ' ' || c == '-') {
            c = ',';
        } else if (c >= '0' && c <= '9') {
            // Mirrors the digits, '0' to ',' and '9' to '#', so that -50 sorts before -5. All of
            // these characters come before '0', which puts negative keys ahead of the others.
            c = char('\\' - c);
        }
    }
    return key;
}

std::optional<QByteArray> KeyExpression::keyOfValue(const QVariant& value) const {
    switch (type_) {
        case 'N': {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (!ok || value.typeId() == QMetaType::QString) return std::nullopt;
            return numberKey(number, length_, decimals_);
        }
        case 'D':
            if (value.typeId() != QMetaType::QDate) return std::nullopt;
            // An invalid date gives blanks, which sort before digits.
            return value.toDate().isValid() ? value.toDate().toString(u"yyyyMMdd").toLatin1()
                                            : QByteArray(length_, ' ');
        default:
            return std::nullopt;
    }
}

QByteArray KeyExpression::keyOf(QByteArrayView record) const {
    if (type_ != 'C') {
        const FieldLayout f{{}, type_, parts_[0].offset, parts_[0].length, decimals_};
        // Bytes past the end of a short record count as blanks: at offset 10 and length 8, a
        // record of 14 bytes gives 4 bytes and 4 blanks.
        const qsizetype available = std::clamp<qsizetype>(record.size() - f.offset, 0, f.length);
        const QByteArray raw =
            QByteArray(record.data() + f.offset, available).leftJustified(f.length, ' ');
        // There is a value to take here, because decode gives a double for N and a QDate for D
        // even when the field is blank, and keyOfValue accepts both.
        return *keyOfValue(fieldcodec::decode(f, raw));
    }
    QByteArray key(length_, ' ');
    char* out = key.data();
    for (const Part& p : parts_) {
        const qsizetype available = std::clamp<qsizetype>(record.size() - p.offset, 0, p.length);
        if (available > 0) std::memcpy(out, record.data() + p.offset, size_t(available));
        // Moves on by the full length even when less was copied, so later parts keep their place
        // in the key.
        out += p.length;
    }
    return key;
}

}  // namespace qf::rt
