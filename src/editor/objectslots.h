#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>

#include "editor/objectdescriptor.h"

namespace qf {

struct LayoutRecord;

// One object of the open design: its descriptor, its control on the canvas
// (none while it has not been built, or for a kind without a control) and
// its object text.
struct Slot {
    ObjectDescriptor descriptor;
    QPointer<QWidget> control;
    QString text;

    // Free: a blank descriptor. Empty (for compaction): free and no control.
    bool isFree() const { return descriptor.isFree(); }
    bool isEmpty() const { return descriptor.isFree() && control.isNull(); }
};

// The 42 object slots of a design (ALAYOUT). Slot order is stacking order:
// slot 1 is the front. Slots are numbered 1..42; a number out of range reads
// a free slot and changes nothing.
class ObjectSlots {
public:
    static constexpr int kCount = 42;

    const Slot& at(int n) const;
    Slot& operator[](int n);
    const Slot& operator[](int n) const { return at(n); }

    // The first free slot, 0 when all 42 are taken.
    int firstFree() const;
    // The slot whose control is `control`, 0 when none.
    int slotOf(const QWidget* control) const;
    int filledCount() const;

    // Empty slots go to the end; the others keep their order at the front.
    void compress();
    // Slot n's entry goes to slot 1; slots 1..n-1 move one back.
    void moveToFront(int n);
    // Slot n's entry goes to slot 42; the slots after it move one forward.
    void moveToBack(int n);
    // Slot n becomes a fresh free slot (its control is not destroyed here).
    void clear(int n);
    // All 42 slots free, controls forgotten.
    void clearAll();

    // Slot n = descriptor OBn and text OTn of the record, no controls.
    static ObjectSlots fromRecord(const LayoutRecord& record);
    // Descriptors and texts into the record's 42 objects.
    void toRecord(LayoutRecord& record) const;

private:
    bool valid(int n) const { return n >= 1 && n <= kCount; }
    std::array<Slot, kCount> slots_;
};

}  // namespace qf
