/*
 * Converts between the bytes of a .dbf file and the program's values, at two levels: the header
 * with its field list, and the single field inside a record. A DbfHeader is built from existing
 * bytes by parse or from a wanted structure by fromStructure, and serialize turns it back into
 * bytes. Both builders find each field's offset by adding up the lengths before it. The codec
 * functions then take such a FieldLayout to learn type, width and decimals.
 */
#include "runtime/table/dbfformat.h"

#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/table/fileio.h"
#include "runtime/text/cp1252.h"

namespace qf::rt {

namespace {

constexpr int kMaxRecordLength = 65535;

using fileio::fail;

// Expects a name already trimmed and in upper case. Ten characters is the limit because a
// descriptor has eleven bytes for the name and the last one stays zero.
bool validName(const QString& name) {
    if (name.isEmpty() || name.size() > 10 || !name[0].isLetter()) return false;
    // The loop covers the first character again, so a letter outside ASCII that passes isLetter
    // above is still refused here.
    for (QChar c : name)
        if (!(c.isDigit() || c == u'_' || (c.unicode() < 128 && c.isLetter()))) return false;
    return true;
}

// The length and decimals a field of this type may have; the message when not.
QString checkWidth(char type, int length, int decimals) {
    switch (type) {
        case 'C':
            if (length < 1 || length > 254 || decimals != 0)
                return QStringLiteral("1 to 254 characters, no decimals");
            return {};
        case 'N':
        case 'F':
            // Decimals need room for one digit and the point: length 5 allows 3 decimals, as in
            // 0.125, but not 4. Without decimals, lengths 1 and 2 pass too.
            if (length < 1 || length > 20 || decimals < 0 || decimals > 15 ||
                (decimals > 0 && decimals > length - 2))
                return QStringLiteral("1 to 20 digits, decimals at most the length less 2");
            return {};
        case 'L':
            return length == 1 && decimals == 0 ? QString() : QStringLiteral("length 1");
        case 'D':
            return length == 8 && decimals == 0 ? QString() : QStringLiteral("length 8");
        case 'M':
            return length == 10 && decimals == 0 ? QString() : QStringLiteral("length 10");
        default:
            return QStringLiteral("one of the types C, N, F, L, D, M");
    }
}

}  // namespace

bool DbfHeader::hasMemo() const {
    for (const FieldLayout& f : fields)
        if (f.type == 'M') return true;
    return false;
}

// The checks build on each other: the sizes must hold before the loop may read descriptors at p +
// pos. The first failure ends the parse with nullopt, so a partly filled header never reaches the
// caller.
std::optional<DbfHeader> DbfHeader::parse(QByteArrayView bytes, qint64 fileSize,
                                          const QString& file, QString* error) {
    const auto damaged = [&](const QString& why) {
        fail(error, QStringLiteral("The table file %1 is damaged: %2.").arg(file, why));
        return std::nullopt;
    };
    if (bytes.size() < kPrefixSize || fileSize < kPrefixSize)
        return damaged(QStringLiteral("it is shorter than a table header"));
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    DbfHeader h;
    h.version = p[0];
    // The year is one byte counted from 1900, so 124 means 2024. An impossible date is not treated
    // as damage; serialize writes today's date in its place.
    h.lastUpdate = QDate(1900 + p[1], p[2], p[3]);
    h.recordCount = qFromLittleEndian<quint32>(p + dbfprefix::kRecordCount);
    h.headerLength = qFromLittleEndian<quint16>(p + 8);
    h.recordLength = qFromLittleEndian<quint16>(p + 10);
    h.packStamp = qFromLittleEndian<quint32>(p + dbfprefix::kPackStamp);
    if ((h.version & 0x07) != 0x03)
        return damaged(QStringLiteral("version byte 0x%1 is not that of a dBASE table")
                           .arg(h.version, 2, 16, QLatin1Char('0')));
    // The smallest header is 32 + 32 + 1 = 65 bytes: the prefix, one field and the end mark.
    if (h.headerLength < kPrefixSize + kDescriptorSize + 1 || h.headerLength > fileSize)
        return damaged(QStringLiteral("header length %1 does not fit the file size %2")
                           .arg(h.headerLength)
                           .arg(fileSize));
    // The bytes may be just the start of the file, but must hold the whole header, because the
    // loop below bounds its reads by headerLength alone.
    if (bytes.size() < h.headerLength) return damaged(QStringLiteral("the header is cut short"));
    if (h.recordLength < 2)
        return damaged(QStringLiteral("record length %1 is too small").arg(h.recordLength));
    // The product is taken in 64 bits, since a 32-bit count times a 16-bit length can pass 32
    // bits. 100 records of 50 bytes after a 97-byte header need 5097 bytes; a longer file is
    // accepted.
    if (qint64(h.recordCount) * h.recordLength > fileSize - h.headerLength) {
        const auto records = [](qint64 n, const char* what) {
            return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(what)).arg(n == 1 ? "" : "s");
        };
        return damaged(
            QStringLiteral("its header counts %1 of %2 bytes, but the file holds only %3")
                .arg(records(h.recordCount, "record"))
                .arg(h.recordLength)
                .arg(records((fileSize - h.headerLength) / h.recordLength, "whole record")));
    }

    QSet<QByteArray> names;
    // Byte 0 of a record is the deletion mark, so the first field starts at 1.
    int offset = 1;
    int pos = kPrefixSize;
    for (;;) {
        if (pos >= h.headerLength) return damaged(QStringLiteral("the field list has no end mark"));
        if (p[pos] == 0x0D) break;
        if (pos + kDescriptorSize > h.headerLength)
            return damaged(QStringLiteral("a field entry runs past the header"));
        const char* d = bytes.data() + pos;
        FieldLayout f;
        // A name that fills all eleven bytes has no closing zero, so its length is bounded before
        // the copy.
        f.name = QByteArray(d, int(qstrnlen(d, 11))).trimmed().toUpper();
        f.type = char(QChar::toUpper(uint(uchar(d[11]))));
        f.length = uchar(d[16]);
        f.decimals = uchar(d[17]);
        f.offset = offset;
        if (f.name.isEmpty())
            return damaged(QStringLiteral("field %1 has no name").arg(h.fields.size() + 1));
        // The decimals of N and F fields are passed as 0 and so are not judged: a file with an N
        // field of length 5 and 4 decimals opens, although fromStructure would refuse it.
        const QString widthRule =
            checkWidth(f.type, f.length, f.type == 'N' || f.type == 'F' ? 0 : f.decimals);
        if (!widthRule.isEmpty())
            return damaged(QStringLiteral("field %1 has type '%2' and length %3 (expected %4)")
                               .arg(QString::fromLatin1(f.name), QString(QChar::fromLatin1(f.type)))
                               .arg(f.length)
                               .arg(widthRule));
        if (names.contains(f.name))
            return damaged(
                QStringLiteral("field %1 appears twice").arg(QString::fromLatin1(f.name)));
        names.insert(f.name);
        offset += f.length;
        h.fields.append(f);
        pos += kDescriptorSize;
    }
    if (h.fields.isEmpty()) return damaged(QStringLiteral("it declares no fields"));
    // By now offset is 1 plus all the lengths: fields of 20 and 8 bytes give 29. With another
    // record length, offsets and records would disagree.
    if (offset != h.recordLength)
        return damaged(QStringLiteral("record length %1 is not the sum of its fields plus one (%2)")
                           .arg(h.recordLength)
                           .arg(offset));
    return h;
}

// Uses the width rules of parse, but here the decimals of N and F fields count too. recordCount
// and packStamp keep their zero defaults.
std::optional<DbfHeader> DbfHeader::fromStructure(const QList<FieldDef>& structure,
                                                  QString* error) {
    if (structure.isEmpty()) {
        fail(error, QStringLiteral("A table needs at least one field."));
        return std::nullopt;
    }
    DbfHeader h;
    QSet<QByteArray> names;
    int offset = 1;
    for (const FieldDef& d : structure) {
        const QString name = d.name.trimmed().toUpper();
        const char type = char(QChar::toUpper(uint(uchar(d.type))));
        if (!validName(name)) {
            fail(error, QStringLiteral("\"%1\" is not a valid field name (a letter, then up to 9 "
                                       "letters, digits or '_').")
                            .arg(d.name));
            return std::nullopt;
        }
        const QString widthRule = checkWidth(type, d.length, d.decimals);
        if (!widthRule.isEmpty()) {
            fail(error, QStringLiteral(
                            "Field %1 of type '%2' with length %3.%4 is not valid (expected %5).")
                            .arg(name, QString(QChar::fromLatin1(type)))
                            .arg(d.length)
                            .arg(d.decimals)
                            .arg(widthRule));
            return std::nullopt;
        }
        FieldLayout f{name.toLatin1(), type, offset, d.length, d.decimals};
        // Names are compared after trimming and upper-casing, so "Id" and " ID" are the same
        // field.
        if (names.contains(f.name)) {
            fail(error, QStringLiteral("Field %1 appears twice.").arg(name));
            return std::nullopt;
        }
        names.insert(f.name);
        offset += f.length;
        h.fields.append(f);
    }
    const qint64 headerLength = kPrefixSize + qint64(h.fields.size()) * kDescriptorSize + 1;
    // Both lengths are stored in 16 bits and would be cut without this check. The header allows
    // 2046 fields, 33 + 32 * 2046 = 65505 bytes, and not one more.
    if (offset > kMaxRecordLength || headerLength > 65535) {
        fail(error,
             QStringLiteral("The table's records would be too long (%1 bytes).").arg(offset));
        return std::nullopt;
    }
    h.recordLength = offset;
    h.headerLength = int(headerLength);
    h.version = h.hasMemo() ? 0x83 : 0x03;
    h.lastUpdate = QDate::currentDate();
    return h;
}

// headerLength must already cover the prefix, the fields and the end mark, as it does after parse
// and fromStructure, because it alone sizes the buffer. Bytes not set here stay zero, so anything
// a parsed file had after its end mark is not carried over.
QByteArray DbfHeader::serialize() const {
    QByteArray out(headerLength, '\0');
    auto* p = reinterpret_cast<uchar*>(out.data());
    p[0] = version;
    const QDate d = lastUpdate.isValid() ? lastUpdate : QDate::currentDate();
    p[1] = uchar(d.year() - 1900);
    p[2] = uchar(d.month());
    p[3] = uchar(d.day());
    qToLittleEndian<quint32>(recordCount, p + dbfprefix::kRecordCount);
    qToLittleEndian<quint16>(quint16(headerLength), p + 8);
    qToLittleEndian<quint16>(quint16(recordLength), p + 10);
    qToLittleEndian<quint32>(packStamp, p + dbfprefix::kPackStamp);
    int pos = kPrefixSize;
    for (const FieldLayout& f : fields) {
        std::memcpy(out.data() + pos, f.name.constData(),
                    size_t(qMin<qsizetype>(f.name.size(), 10)));
        out[pos + 11] = f.type;
        p[pos + 16] = uchar(f.length);
        p[pos + 17] = uchar(f.decimals);
        pos += kDescriptorSize;
    }
    out[pos] = 0x0D;
    return out;
}

QList<FieldDef> DbfHeader::structure() const {
    QList<FieldDef> out;
    out.reserve(fields.size());
    for (const FieldLayout& f : fields)
        out.append({QString::fromLatin1(f.name), f.type, f.length, f.decimals});
    return out;
}

namespace fieldcodec {

namespace {

// Plain "[-]digits[.digits]" with at most 15 digits: the digits as an integer
// divided by an exact power of ten is the correctly rounded value, the same
// double the general parser gives.
std::optional<double> readPlainNumber(QByteArrayView t) {
    // At most 15 digits are counted, so decimals is at most 15 and stays inside the table.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    qsizetype i = 0;
    const bool negative = t[0] == '-';
    if (negative) ++i;
    qint64 digits = 0;
    int count = 0;
    int decimals = -1;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            if (++count > 15) return std::nullopt;
            digits = digits * 10 + (c - '0');
            if (decimals >= 0) ++decimals;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0) return std::nullopt;
    // For "-12.50" digits is 1250 and decimals is 2, which gives 12.5 and then -12.5.
    const double v = double(digits) / kPow10[qMax(decimals, 0)];
    return negative ? -v : v;
}

double readNumber(QByteArrayView raw) {
    const QByteArrayView t = raw.trimmed();
    if (t.isEmpty()) return 0.0;
    if (const auto plain = readPlainNumber(t)) return *plain;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// "YYYYMMDD" read straight from its digits; anything else goes to the general
// parser so damaged dates read as they always did.
QDate readDate(QByteArrayView raw) {
    if (raw.size() == 8 &&
        std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const auto num = [&](int from, int n) {
            int v = 0;
            for (int i = from; i < from + n; ++i) v = v * 10 + (raw[i] - '0');
            return v;
        };
        // Digits that name no real day, such as 20240231, give an invalid QDate.
        return QDate(num(0, 4), num(4, 2), num(6, 2));
    }
    if (raw.trimmed().isEmpty()) return QDate();
    return QDate::fromString(QString::fromLatin1(raw), QStringLiteral("yyyyMMdd"));
}

// Blank text counts as 0, which matches what readNumber gives for a blank field. A bool is
// refused, although QVariant would turn it into 1 or 0.
std::optional<double> toNumber(const QVariant& value) {
    bool ok = false;
    double v = 0.0;
    switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            const QString t = value.toString().trimmed();
            if (t.isEmpty()) return 0.0;
            v = t.toDouble(&ok);
            break;
        }
        case QMetaType::Bool:
            return std::nullopt;
        default:
            v = value.toDouble(&ok);
    }
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString describe(const FieldLayout& f) {
    return QStringLiteral("%1 (%2 %3.%4)")
        .arg(QString::fromLatin1(f.name), QString(QChar::fromLatin1(f.type)))
        .arg(f.length)
        .arg(f.decimals);
}

}  // namespace

QVariant text(QByteArrayView raw) {
    // The text is moved into a value made with an empty one: a copy would
    // count its users up and down again, which a scan pays for every field.
    QVariant value{QString()};
    value.setValue(cp1252::decode(raw));
    return value;
}

// Expects the field's own bytes, already cut out of the record, as f.offset is not applied here. A
// memo field gives an invalid QVariant.
QVariant decode(const FieldLayout& f, QByteArrayView raw) {
    switch (f.type) {
        case 'C':
            return text(raw);
        case 'N':
        case 'F':
            return readNumber(raw);
        case 'L': {
            const char c = raw.isEmpty() ? ' ' : raw[0];
            return c == 'T' || c == 't' || c == 'Y' || c == 'y';
        }
        case 'D':
            return readDate(raw);
        default:
            return QVariant();
    }
}

// Rounds to the decimals and pads with blanks on the left to exactly the length, so 3.14159 at
// length 6 with 2 decimals becomes two blanks and 3.14. encode and KeyExpression::numberKey share
// it, so both round alike.
std::optional<QByteArray> formatNumber(double value, int length, int decimals) {
    if (!std::isfinite(value)) return std::nullopt;
    QByteArray text = QByteArray::number(value, 'f', decimals);
    // The sign goes before the length is tested: -0.004 with 2 decimals gives "-0.00", then
    // "0.00", which fits a length of 4.
    if (text.startsWith('-') &&
        std::all_of(text.begin() + 1, text.end(), [](char c) { return c == '0' || c == '.'; }))
        text.remove(0, 1);  // no "-0.00"
    if (text.size() > length) return std::nullopt;
    return QByteArray(length - text.size(), ' ') + text;
}

// The caller's buffer must have room for f.length bytes. Each case converts the value first and
// writes last, which is what keeps the old bytes on a failure.
bool encode(const FieldLayout& f, const QVariant& value, char* out, QString* error) {
    switch (f.type) {
        case 'C': {
            QString why;
            const auto bytes = cp1252::encode(value.toString(), &why);
            if (!bytes) return fail(error, QStringLiteral("Field %1: %2").arg(describe(f), why));
            // Text longer than the field is cut to its length without an error, and shorter text
            // is filled up with blanks.
            const int n = int(qMin<qsizetype>(bytes->size(), f.length));
            std::memcpy(out, bytes->constData(), size_t(n));
            std::memset(out + n, ' ', size_t(f.length - n));
            return true;
        }
        case 'N':
        case 'F': {
            const auto v = toNumber(value);
            if (!v)
                return fail(error, QStringLiteral("Field %1: \"%2\" is not a number.")
                                       .arg(describe(f), value.toString()));
            const auto text = formatNumber(*v, f.length, f.decimals);
            if (!text)
                return fail(error, QStringLiteral("Field %1: the number %2 does not fit.")
                                       .arg(describe(f), QString::number(*v, 'g', 17)));
            std::memcpy(out, text->constData(), size_t(f.length));
            return true;
        }
        case 'L': {
            bool b = false;
            // Text is judged by its first letter, because toBool takes text other than an empty
            // one, "0" or "false" as true, and so "N" too.
            if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
                const QString s = value.toString().trimmed();
                b = !s.isEmpty() && QStringLiteral("TtYy").contains(s[0]);
            } else {
                b = value.toBool();
            }
            out[0] = b ? 'T' : 'F';
            return true;
        }
        case 'D': {
            QDate d;
            if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime) {
                d = value.toDate();
            } else if (!value.toString().trimmed().isEmpty()) {
                // Values of other types arrive here as text too, so the number 20240131 is read as
                // a date.
                d = QDate::fromString(value.toString().trimmed(), QStringLiteral("yyyyMMdd"));
                if (!d.isValid())
                    return fail(error, QStringLiteral("Field %1: \"%2\" is not a date.")
                                           .arg(describe(f), value.toString()));
            }
            // The field has four digits for the year, and a year outside this range would not give
            // a text of 8 bytes.
            if (d.isValid() && (d.year() < 1 || d.year() > 9999))
                return fail(error, QStringLiteral("Field %1: the year of %2 cannot be stored.")
                                       .arg(describe(f), d.toString(Qt::ISODate)));
            const QByteArray text = d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")).toLatin1()
                                                : QByteArray(8, ' ');
            std::memcpy(out, text.constData(), 8);
            return true;
        }
        default:
            return fail(error,
                        QStringLiteral("Field %1 cannot be written this way.").arg(describe(f)));
    }
}

std::optional<quint32> memoBlock(QByteArrayView raw) {
    const QByteArrayView t = raw.trimmed();
    if (t.isEmpty()) return 0u;
    quint64 v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + quint64(c - '0');
        // Testing after each digit keeps v below 2^32 before the next multiplication, so it cannot
        // overflow however long the input is.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return quint32(v);
}

// Aligns the number to the right: 12 becomes eight blanks and 12. The largest block number,
// 4294967295, has exactly ten digits and still fits.
void setMemoBlock(quint32 block, char* out) {
    std::memset(out, ' ', 10);
    if (block == 0) return;
    const QByteArray digits = QByteArray::number(block);
    std::memcpy(out + 10 - digits.size(), digits.constData(), size_t(digits.size()));
}

}  // namespace fieldcodec

}  // namespace qf::rt
