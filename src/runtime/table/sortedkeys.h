#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

#include "runtime/table/recordorder.h"

namespace qf::rt {

// A table's entries in key order, held in memory: keys compared byte by
// byte (reversed when descending), equal keys by record number, one entry
// per key when unique (the lowest record number of a build, the first given
// after it). Movement and seeks answer as an index file's tree does.
class SortedKeys {
public:
    using Entry = RecordOrder::Entry;

    SortedKeys(int keyLength, bool unique, bool descending);

    // Takes `entries` (any order) as the whole order. False with `why` set
    // where an entry has no record or a key of another length.
    bool take(std::vector<Entry> entries, QString* why);

    size_t size() const { return order_.size(); }
    // The entry at place `pos` in the order, its key and record number.
    const char* keyAt(size_t pos) const { return keyOfItem(order_[pos]); }
    quint32 recnoAt(size_t pos) const { return recnos_[size_t(order_[pos])]; }

    Entry first() const { return at(0); }
    Entry last() const;
    Entry next(const Entry& at) const;
    Entry previous(const Entry& at) const;
    // The first entry whose key, cut to the length of `key`, does not come
    // before `key`.
    Entry seek(QByteArrayView key) const;
    // An entry held already needs nothing, nor a second key in a unique
    // order. False with `why` set where no more entries can be held.
    bool insert(const Entry& e, QString* why);
    // An entry not held needs nothing.
    void remove(const Entry& e);

    // Key order of `length` bytes.
    int compareKeys(const char* a, const char* b, int length) const;

private:
    const char* keyOfItem(int item) const {
        return keys_.constData() + qsizetype(item) * keyLength_;
    }
    Entry at(size_t pos) const;
    int compare(const char* key, quint32 recno, QByteArrayView other, quint32 otherRecno) const;
    // The first place where `before(key, recno)` turns false.
    template <class Before>
    size_t bound(Before before) const;
    // Where `e` belongs, and whether it is there.
    size_t place(const Entry& e, bool* held) const;

    int keyLength_;
    bool unique_;
    bool descending_;
    // Keys side by side (one allocation, not one per key) with their record
    // numbers, and their places in key order.
    QByteArray keys_;
    std::vector<quint32> recnos_;
    std::vector<int> order_;
};

}  // namespace qf::rt
