#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "runtime/table/recordorder.h"

namespace qf::rt {

// An index key expression: character field names joined by "+", such as
// "PRNAME" or "LASTNAME+FIRSTNAME". The key is the fields' raw bytes, as
// stored, one after the other.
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

    // The key of a raw record (delete flag first). Bytes the record lacks
    // read as blanks.
    QByteArray keyOf(QByteArrayView record) const;

private:
    struct Part {
        int offset;
        int length;
    };
    QByteArray text_;
    std::vector<Part> parts_;
    int length_ = 0;
};

}  // namespace qf::rt
