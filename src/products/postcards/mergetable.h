#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qf {

// One addressee of merge.dbf as the address list prints it: TYPE, then the
// nine values of the merge record, blanks trimmed.
using ListRecord = QStringList;

// The merge record of a list record (its values without TYPE).
QStringList cardRecord(const ListRecord& row);

// Records 1..count of the merge work table merge.dbf in the start folder,
// read once, the table held exclusively only while it is read. Nullopt,
// with `error` saying why, when the table cannot be opened or one of the
// records is missing or lacks a column.
std::optional<QList<ListRecord>> readMergeTable(int count, QString* error);

}  // namespace qf
