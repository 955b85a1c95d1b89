#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "runtime/table/recordorder.h"

namespace qf::rt {

// An index key expression: character field names joined by "+", such as
// "PRNAME" or "LASTNAME+FIRSTNAME", or one numeric or date field. Keys are
// the texts other DBFNTX programs write:
// - character fields: their raw bytes, as stored, one after the other;
// - a date field: DTOS, "YYYYMMDD", blanks for an empty date;
// - a numeric field: STR() of its value to the field's width and decimals,
//   with leading blanks as "0"; a negative number has its blanks and sign
//   as "," and each digit d as '\' - d, so that it sorts below every
//   positive one and below smaller negative ones. A value too wide for the
//   field is all "9" (all "," when negative).
class KeyExpression {
public:
    // The longest key an index page can hold.
    static constexpr int kMaxLength = 256;

    // Compiles `text` against a table's fields. Names match without regard to
    // case; blanks around names are allowed. Anything else (an operator, a
    // function, a missing or non-character field, an over-long key) fails
    // with a message in `error`.
    static std::optional<KeyExpression> parse(QStringView text, const QList<FieldLayout>& fields,
                                              QString* error = nullptr);

    // The expression as an index header stores it: upper case, no blanks.
    const QByteArray& text() const { return text_; }
    int length() const { return length_; }
    // 'C' for character keys, else the type of the one numeric or date field.
    char type() const { return type_; }
    // The decimals of a numeric key, as the index header keeps them.
    int decimals() const { return decimals_; }

    // Descending keys are ordered from the highest down; equal keys stay in
    // record order. A property of the index, kept in its header.
    bool descending() const { return descending_; }
    void setDescending(bool descending) { descending_ = descending; }

    // The key of a raw record (delete flag first). Bytes the record lacks
    // read as blanks.
    QByteArray keyOf(QByteArrayView record) const;
    // The key a value has in this order, as SEEK looks for it: a number for
    // a numeric key, a date for a date key. Nullopt for a value of another
    // type.
    std::optional<QByteArray> keyOfValue(const QVariant& value) const;
    // The key text of a number in an order over an N field of `length` and
    // `decimals`.
    static QByteArray numberKey(double value, int length, int decimals);

private:
    struct Part {
        int offset;
        int length;
    };
    QByteArray text_;
    std::vector<Part> parts_;
    int length_ = 0;
    char type_ = 'C';
    int decimals_ = 0;
    bool descending_ = false;
};

}  // namespace qf::rt
