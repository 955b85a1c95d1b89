#pragma once

#include <memory>

#include "runtime/table/keyexpr.h"
#include "runtime/table/recordorder.h"
#include "runtime/table/sortedkeys.h"

namespace qf::rt {

// An order with no file: the table's entries on a key expression, sorted in
// memory for this table object alone (a list's sort order where its index
// file may not be written or made). Read again at every walk from an end, it
// sees what other users wrote; kept up to date with this table object's own
// changes. Memory dies with the process, so nothing is ever left half-done
// for another user.
class MemoryOrder final : public KeyOrder {
public:
    // The order over the entries `collect` reads; `path` names it in
    // messages. Null with `error` set where the entries cannot be sorted; a
    // false from `collect` answers nullptr with `error` empty.
    static std::unique_ptr<MemoryOrder> make(const QString& path, const KeyExpression& key,
                                             bool unique, const Collect& collect, QString* error);

    const QString& path() const override { return path_; }
    const KeyExpression& expression() const override { return key_; }
    bool rebuild(quint32 tableStamp, const Collect& collect, QString* error) override;
    // Nothing to compare with: read again.
    bool makeGood(quint32 tableStamp, const Collect& collect, QString* error) override {
        return rebuild(tableStamp, collect, error);
    }

    QByteArray keyOf(QByteArrayView record) const override { return key_.keyOf(record); }
    bool isUnique() const override { return unique_; }
    Entry first() override { return sorted_.first(); }
    Entry last() override { return sorted_.last(); }
    Entry next(const Entry& at) override { return sorted_.next(at); }
    Entry previous(const Entry& at) override { return sorted_.previous(at); }
    Entry seek(QByteArrayView key) override { return sorted_.seek(key); }
    bool insert(const Entry& e, QString* error) override;
    bool remove(const Entry& e, QString* error) override;

private:
    MemoryOrder(QString path, KeyExpression key, bool unique);
    bool fail(const QString& text, QString* error) const;

    QString path_;
    KeyExpression key_;
    bool unique_;
    SortedKeys sorted_;
};

}  // namespace qf::rt
