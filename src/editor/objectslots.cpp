/*
 * Keeps a design's slots in a fixed array and copies them from and into a layout record. Callers
 * count from 1 and the array from 0, so an index is range-checked or comes from a 1..kCount loop
 * before one is subtracted. Reordering moves whole entries, keeping descriptor, control pointer
 * and text together.
 */
#include "editor/objectslots.h"

#include <algorithm>

#include "editor/layoutrecord.h"

namespace qf {

const Slot& ObjectSlots::at(int n) const {
    static const Slot none;
    return valid(n) ? slots_[size_t(n - 1)] : none;
}

Slot& ObjectSlots::operator[](int n) {
    // Out of range writes go to a scratch slot that is reset at every use.
    static Slot scratch;
    if (!valid(n)) {
        // Non-const reads end here too; a reference kept from one bad index is wiped by the next.
        scratch = Slot();
        return scratch;
    }
    return slots_[size_t(n - 1)];
}

int ObjectSlots::firstFree() const {
    for (int n = 1; n <= kCount; ++n)
        if (at(n).isFree()) return n;
    return 0;
}

int ObjectSlots::slotOf(const QWidget* control) const {
    // A null would otherwise match the first slot without a control.
    if (!control) return 0;
    for (int n = 1; n <= kCount; ++n)
        if (at(n).control.data() == control) return n;
    return 0;
}

int ObjectSlots::filledCount() const {
    return int(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.isFree(); }));
}

void ObjectSlots::compress() {
    std::stable_partition(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.isEmpty(); });
    // isEmpty() ignores the text, so a leftover one is wiped here.
    for (Slot& s : slots_)
        if (s.isEmpty()) s = Slot();
}

void ObjectSlots::moveToFront(int n) {
    if (!valid(n)) return;
    // With n = 3, A B C D becomes C A B D.
    std::rotate(slots_.begin(), slots_.begin() + (n - 1), slots_.begin() + n);
}

void ObjectSlots::moveToBack(int n) {
    if (!valid(n)) return;
    std::rotate(slots_.begin() + (n - 1), slots_.begin() + n, slots_.end());
}

void ObjectSlots::clear(int n) {
    if (valid(n)) slots_[size_t(n - 1)] = Slot();
}

void ObjectSlots::clearAll() {
    slots_.fill(Slot());
}

ObjectSlots ObjectSlots::fromRecord(const LayoutRecord& record) {
    ObjectSlots s;
    for (int n = 1; n <= kCount; ++n) {
        s.slots_[size_t(n - 1)].descriptor = record.objects[size_t(n - 1)].descriptor;
        s.slots_[size_t(n - 1)].text = record.objects[size_t(n - 1)].text;
    }
    return s;
}

void ObjectSlots::toRecord(LayoutRecord& record) const {
    for (int n = 1; n <= kCount; ++n) {
        // Only descriptor and text are written; the record's other fields keep their values.
        record.objects[size_t(n - 1)].descriptor = slots_[size_t(n - 1)].descriptor;
        record.objects[size_t(n - 1)].text = slots_[size_t(n - 1)].text;
    }
}

}  // namespace qf
