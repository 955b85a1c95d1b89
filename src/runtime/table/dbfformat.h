#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "runtime/table/recordorder.h"

namespace qf::rt {

// One row of a table's structure: what DBCREATE takes and the structure
// listing gives back.
struct FieldDef {
    QString name;  // up to 10 characters, stored in upper case
    char type = 'C';
    int length = 0;
    int decimals = 0;
    bool operator==(const FieldDef&) const = default;
};

// The fixed part of a .dbf file: everything before the first record.
struct DbfHeader {
    static constexpr int kPrefixSize = 32;
    static constexpr int kDescriptorSize = 32;
    static constexpr char kEndOfFile = 0x1A;

    quint8 version = 0x03;  // 0x83 when the table has a memo file
    QDate lastUpdate;
    quint32 recordCount = 0;
    int headerLength = 0;
    int recordLength = 0;
    // Set anew by every pack and zap, in reserved bytes that dBASE readers
    // ignore; an index built before the last pack carries another one.
    quint32 packStamp = 0;
    QList<FieldLayout> fields;

    bool hasMemo() const;

    // Reads and checks a header. `fileSize` is the size of the whole file,
    // `file` names it in the error.
    static std::optional<DbfHeader> parse(QByteArrayView bytes, qint64 fileSize,
                                          const QString& file, QString* error);
    // Lays out a new table's header from its structure; answers nullopt and
    // an error for a structure that dBASE readers would not accept.
    static std::optional<DbfHeader> fromStructure(const QList<FieldDef>& structure, QString* error);

    QByteArray serialize() const;
    QList<FieldDef> structure() const;
};

// Byte offsets inside the 32-byte prefix that writers update in place.
namespace dbfprefix {
constexpr int kDate = 1;         // three bytes: year - 1900, month, day
constexpr int kRecordCount = 4;  // little-endian 32 bits
constexpr int kPackStamp = 24;   // little-endian 32 bits, reserved in dBASE III
}  // namespace dbfprefix

// The one conversion between field bytes and values. Reads never fail:
// blanks and unreadable numbers read as 0, any other letter than T, t, Y or
// y as false. Writes fail with an error (and leave `out` alone) when the value
// cannot be stored as the field declares: text outside Windows-1252, a number
// that needs more room than the field has, a date that is no date.
namespace fieldcodec {

// C: the text with its padding; N and F: double; L: bool; D: QDate (null
// when blank). Memo fields are not decoded here (see memoBlock).
QVariant decode(const FieldLayout& f, QByteArrayView raw);
// The value of a C field's or a memo's Windows-1252 bytes.
QVariant text(QByteArrayView raw);
bool encode(const FieldLayout& f, const QVariant& value, char* out, QString* error);

// The text of a number as an N field of this width and decimals stores it.
std::optional<QByteArray> formatNumber(double value, int length, int decimals);

// The block number a memo field refers to; 0 for a blank reference; nullopt
// when the field holds something other than digits and blanks.
std::optional<quint32> memoBlock(QByteArrayView raw);
void setMemoBlock(quint32 block, char* out);  // 0 writes a blank reference

}  // namespace fieldcodec

}  // namespace qf::rt
