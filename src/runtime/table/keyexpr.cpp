#include "runtime/table/keyexpr.h"

#include <algorithm>
#include <cstring>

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
        if (field->type != 'C') {
            setError(error, QStringLiteral("The index key \"%1\" names the field %2, which is not "
                                           "a character field.")
                                .arg(text.toString(), QString::fromLatin1(upper)));
            return std::nullopt;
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

QByteArray KeyExpression::keyOf(QByteArrayView record) const {
    QByteArray key(length_, ' ');
    char* out = key.data();
    for (const Part& p : parts_) {
        const qsizetype available = std::clamp<qsizetype>(record.size() - p.offset, 0, p.length);
        if (available > 0) std::memcpy(out, record.data() + p.offset, size_t(available));
        out += p.length;
    }
    return key;
}

}  // namespace qf::rt
