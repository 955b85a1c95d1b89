#pragma once

#include <QString>

namespace qf::rt {
class Table;
}

namespace qf::addresses {

// The address book's sort choices, entry 1 to 7: "<none>" (record order),
// then one per key column with the index file that each choice rebuilds.
struct SortChoice {
    const char* text;
    const char* key;   // empty for record order
    const char* file;  // named without a folder: it lies in the start folder
};
const SortChoice* sortChoice(int entry);   // null outside 1 to 7
int sortEntryOf(const QString& text);      // 0 when no entry has that text
inline constexpr int kSortByLastName = 5;  // the choice a new list starts with

// A stored text without the blanks that pad it to its column.
QString trimmedRight(QString text);

// Rebuilds the index file of sort `entry` over `table` and makes it the only
// order (entry 1: record order, no file). False for an unknown entry or a
// failed rebuild.
bool applySort(rt::Table& table, int entry);

}  // namespace qf::addresses
