/*
 * Keeps a sorted set of (key, record number) pairs as item numbers in order_, which point into the
 * unsorted keys_ and recnos_. take() loads and sorts the whole set; later inserts append an item
 * and place its number, and removals drop only the number. Lookups are binary searches for a
 * boundary in order_, so a position passed to next() or previous() need not be held any more.
 */
#include "runtime/table/sortedkeys.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qf::rt {

SortedKeys::SortedKeys(int keyLength, bool unique, bool descending)
    : keyLength_(keyLength), unique_(unique), descending_(descending) {}

// Works on local arrays until each entry has passed, so a refusal leaves the former order intact.
bool SortedKeys::take(std::vector<Entry> entries, QString* why) {
    const size_t count = entries.size();
    QByteArray keys(qsizetype(count) * keyLength_, Qt::Uninitialized);
    std::vector<quint32> recnos(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        if (e.key.size() != keyLength_ || e.recno == 0) {
            if (why) *why = QStringLiteral("cannot take a key of %1 bytes").arg(e.key.size());
            return false;
        }
        std::memcpy(keys.data() + qsizetype(i) * keyLength_, e.key.constData(), size_t(keyLength_));
        recnos[i] = e.recno;
    }
    // The keys are copied by now, so this hold on the separate key arrays is dropped before
    // sorting.
    entries = {};
    keys_ = std::move(keys);
    recnos_ = std::move(recnos);
    order_.resize(count);
    for (size_t i = 0; i < count; ++i) order_[i] = int(i);
    // Sorts item numbers, not keys. Descending reverses the keys but not the record numbers: B5,
    // A2, B3 become B3, B5, A2. The final a < b settles entries equal in both.
    std::sort(order_.begin(), order_.end(), [&](int a, int b) {
        const int c = compareKeys(keyOfItem(a), keyOfItem(b), keyLength_);
        if (c != 0) return c < 0;
        return recnos_[size_t(a)] != recnos_[size_t(b)] ? recnos_[size_t(a)] < recnos_[size_t(b)]
                                                        : a < b;
    });
    if (unique_)
        order_.erase(std::unique(order_.begin(), order_.end(),
                                 [&](int a, int b) {
                                     // Equal keys are neighbours with the lowest record number
                                     // first, and std::unique keeps the first: B3, B5, A2 become
                                     // B3, A2. Dropped items stay in keys_, unreferenced.
                                     return std::memcmp(keyOfItem(a), keyOfItem(b),
                                                        size_t(keyLength_)) == 0;
                                 }),
                     order_.end());
    return true;
}

int SortedKeys::compareKeys(const char* a, const char* b, int length) const {
    const int c = std::memcmp(a, b, size_t(length));
    return descending_ ? -c : c;
}

// Reads keyLength_ bytes of `other`, so a shorter key must be padded before it comes here.
int SortedKeys::compare(const char* key, quint32 recno, QByteArrayView other,
                        quint32 otherRecno) const {
    const int c = compareKeys(key, other.data(), keyLength_);
    if (c != 0) return c;
    return recno < otherRecno ? -1 : (recno > otherRecno ? 1 : 0);
}

RecordOrder::Entry SortedKeys::at(size_t pos) const {
    if (pos >= order_.size()) return {};
    return Entry{QByteArray(keyAt(pos), keyLength_), recnoAt(pos)};
}

// Needs `before` to be true for a leading run of order_ and false from there on; otherwise the
// binary search has no meaning.
template <class Before>
size_t SortedKeys::bound(Before before) const {
    const auto at = std::partition_point(order_.begin(), order_.end(), [&](int item) {
        return before(keyOfItem(item), recnos_[size_t(item)]);
    });
    return size_t(at - order_.begin());
}

RecordOrder::Entry SortedKeys::last() const {
    return order_.empty() ? Entry{} : at(order_.size() - 1);
}

RecordOrder::Entry SortedKeys::next(const Entry& e) const {
    if (!e.valid()) return {};
    // Pads with zero bytes or cuts to the exact length compare() reads. The search then passes
    // whatever is not after `e`: with A1 and A3 held, the next of A2 is A3.
    const QByteArray key = e.key.leftJustified(keyLength_, '\0', true);
    return at(
        bound([&](const char* k, quint32 recno) { return compare(k, recno, key, e.recno) <= 0; }));
}

RecordOrder::Entry SortedKeys::previous(const Entry& e) const {
    if (!e.valid()) return {};
    const QByteArray key = e.key.leftJustified(keyLength_, '\0', true);
    const size_t pos =
        bound([&](const char* k, quint32 recno) { return compare(k, recno, key, e.recno) < 0; });
    // At place 0 nothing comes before, so the size is passed to make at() answer the empty entry.
    return at(pos > 0 ? pos - 1 : order_.size());
}

RecordOrder::Entry SortedKeys::seek(QByteArrayView key) const {
    const int n = int(std::min<qsizetype>(key.size(), keyLength_));
    // An entry is before the key when its first bytes sort lower; a key longer
    // than the order's sorts after an entry equal to its first bytes.
    return at(bound([&](const char* k, quint32) {
        // With 3-byte keys ABA, ABC and ACA, "AB" finds ABA, while "ABCD" passes ABC, equal in its
        // 3 bytes, and finds ACA.
        const int c = compareKeys(k, key.data(), n);
        return c < 0 || (c == 0 && key.size() > keyLength_);
    }));
}

// The key of `e` must have exactly keyLength_ bytes; it is compared unpadded, and insert() appends
// it to keys_ as it is.
size_t SortedKeys::place(const Entry& e, bool* held) const {
    const size_t pos =
        bound([&](const char* k, quint32 recno) { return compare(k, recno, e.key, e.recno) < 0; });
    *held = pos < order_.size() && recnoAt(pos) == e.recno &&
            std::memcmp(keyAt(pos), e.key.constData(), size_t(keyLength_)) == 0;
    return pos;
}

bool SortedKeys::insert(const Entry& e, QString* why) {
    bool held = false;
    const size_t pos = place(e, &held);
    if (held) return true;
    // A unique order keeps one record of each key, the first it was given;
    // equal keys lie side by side.
    const auto keyAtPlace = [&](size_t p) {
        return p < order_.size() &&
               std::memcmp(keyAt(p), e.key.constData(), size_t(keyLength_)) == 0;
    };
    // An equal key may lie on either side, depending on its record number: with A5 held, A3
    // belongs at its place and A9 just after it. Both are ignored, so even a lower number does not
    // replace the held one.
    if (unique_ && (keyAtPlace(pos) || (pos > 0 && keyAtPlace(pos - 1)))) return true;
    // order_ stores item numbers as int. Removed items still count, since recnos_ shrinks only in
    // take().
    if (recnos_.size() >= size_t(std::numeric_limits<int>::max())) {
        if (why) *why = QStringLiteral("cannot hold more entries");
        return false;
    }
    keys_.append(e.key);
    recnos_.push_back(e.recno);
    order_.insert(order_.begin() + qsizetype(pos), int(recnos_.size() - 1));
    return true;
}

void SortedKeys::remove(const Entry& e) {
    bool held = false;
    const size_t pos = place(e, &held);
    // Key and record number stay stored, because closing the gap would renumber the items that
    // order_ refers to.
    if (held) order_.erase(order_.begin() + qsizetype(pos));
}

}  // namespace qf::rt
