#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <optional>
#include <utility>

#include "editor/objectdescriptor.h"

namespace qf::rt {
class Table;
}

namespace qf {

// One object slot as stored: descriptor OBn and text OTn (rich text in RTF,
// a picture's file name, a rotated text's plain text, a calendar's dates).
struct LayoutObject {
    ObjectDescriptor descriptor;
    QString text;

    bool operator==(const LayoutObject&) const = default;
};

// One design: a row of layout.dbf. The slot order is the drawing order.
struct LayoutRecord {
    static constexpr int kSlots = 42;
    static constexpr int kNameLength = 40;   // LODE
    static constexpr int kFormatLength = 4;  // FOID

    QString FOID;  // format code, trimmed
    QString LODE;  // design name, trimmed
    std::array<LayoutObject, kSlots> objects;
    // Product extras. Reading fills all four; writing writes only those that
    // hold a value, so a product that keeps none leaves the columns alone.
    std::optional<QString> XTRA;
    std::optional<int> XSIZ;
    std::optional<int> YSIZ;
    std::optional<double> MSIZ;
    QString DSTAMP;  // "YYYYMMDD"
    QString TSTAMP;  // "HH:MM:SS"

    // Sets both stamps from a moment of local time.
    void stamp(const QDateTime& when);

    // Whether FOID and LODE are written too: only when the record is new.
    enum class Identity { Keep, Write };

    // Stands on the first record whose trimmed FOID and LODE equal the trimmed
    // format code and name exactly, letter case included; answers false and
    // stands at the end when there is none.
    static bool locate(rt::Table& table, const QString& format, const QString& name);

    // The table's current record; nullopt with an error at the end of the
    // table or when a memo text cannot be read.
    static std::optional<LayoutRecord> read(rt::Table& table, QString* error);

    // Whether write() would store every value: the columns exist and each
    // value fits its column. Needs no current record.
    bool check(rt::Table& table, Identity identity, QString* error) const;

    // Writes every slot, the stamps and the extras that hold a value into the
    // current record, which the caller has locked; FOID and LODE as well with
    // Identity::Write. Every value is checked before the first one is put, so
    // a value the table cannot store (a name over 40 characters, a character
    // outside Windows-1252, a number too wide for its column) writes nothing.
    // The caller commits.
    bool write(rt::Table& table, Identity identity, QString* error) const;

    bool operator==(const LayoutRecord&) const = default;

private:
    // Every column write() puts, with its value, in order.
    QList<std::pair<QString, QVariant>> values(Identity identity) const;
};

// "OB1".."OB42" and "OT1".."OT42": slot numbers without padding.
QString descriptorColumn(int slot);
QString textColumn(int slot);

}  // namespace qf
