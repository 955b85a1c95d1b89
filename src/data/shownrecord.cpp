#include "data/shownrecord.h"

#include "runtime/table/table.h"

namespace qf::data {

void ShownRecord::take(rt::Table& table) {
    clear();
    if (!table.isOpen() || table.eof()) return;
    for (const QString& column : columns_) key_.append(table.fieldGet(column));
    recno_ = table.recNo();
}

void ShownRecord::clear() {
    recno_ = 0;
    key_.clear();
}

bool ShownRecord::findIn(rt::Table& table) const {
    const auto toEnd = [&table] {
        table.goBottom();
        if (!table.eof()) table.skip(1);
        return false;
    };
    if (!table.isOpen()) return false;
    if (!any()) return toEnd();
    // A number past the end stands at the end.
    if (!table.goTo(recno_) || table.eof() || table.deleted()) return toEnd();
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (table.fieldGet(columns_[i]) != key_[i]) return toEnd();
    return true;
}

}  // namespace qf::data
