/*
 * Keeps a key order in memory by handing entries to a SortedKeys, with building and rebuilding
 * sharing one path and failures worded around the order's path.
 */
#include "runtime/table/memoryorder.h"

#include <utility>

namespace qf::rt {

// The key is moved into key_ first, so sorted_ must read its length and direction from key_, which
// has to stay declared before sorted_.
MemoryOrder::MemoryOrder(QString path, KeyExpression key, bool unique)
    : path_(std::move(path)),
      key_(std::move(key)),
      unique_(unique),
      sorted_(key_.length(), unique, key_.descending()) {}

std::unique_ptr<MemoryOrder> MemoryOrder::make(const QString& path, const KeyExpression& key,
                                               bool unique, const Collect& collect,
                                               QString* error) {
    auto order = std::unique_ptr<MemoryOrder>(new MemoryOrder(path, key, unique));
    // The stamp 0 is arbitrary, since rebuild() ignores it.
    if (!order->rebuild(0, collect, error)) return nullptr;
    return order;
}

bool MemoryOrder::fail(const QString& text, QString* error) const {
    if (error) *error = QStringLiteral("The index %1 %2").arg(path_, text);
    return false;
}

bool MemoryOrder::rebuild(quint32, const Collect& collect, QString* error) {
    std::vector<Entry> entries;
    if (!collect(&entries)) {
        if (error) error->clear();
        return false;
    }
    QString why;
    return sorted_.take(std::move(entries), &why) || fail(why, error);
}

bool MemoryOrder::insert(const Entry& e, QString* error) {
    if (e.key.size() != key_.length() || e.recno == 0)
        return fail(QStringLiteral("cannot take a key of %1 bytes").arg(e.key.size()), error);
    QString why;
    return sorted_.insert(e, &why) || fail(why, error);
}

bool MemoryOrder::remove(const Entry& e, QString*) {
    // An entry of the wrong key length or with record number 0, which insert() refuses, is skipped
    // and still counts as success.
    if (e.key.size() == key_.length() && e.recno != 0) sorted_.remove(e);
    return true;
}

}  // namespace qf::rt
