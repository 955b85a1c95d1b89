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

// Makes sort `entry` the only order of `table` (entry 1: record order, no
// file): its index file is built anew where this user may write it, and the
// same order is kept in memory where not (rt::Table::createOrder), the file
// left as it is. False for an unknown entry, and where no order can be made
// (the records cannot be read): `why` then says so and what frees it, and the
// table is left in record order.
bool applySort(rt::Table& table, int entry, QString* why = nullptr);
// What the clerk is told where the addresses could not be sorted by `by`
// (a sort entry's text, or the columns named), `why` being the table's
// reason: the list shows them in record order, or (`printed`, a list that
// keeps an order of its own) they are printed so.
QString sortRefused(const QString& by, const QString& why, bool printed = false);

}  // namespace qf::addresses
