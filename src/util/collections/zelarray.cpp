/*
 * A list counted from 1 with a cursor, kept over a QVariantList that can be shared with other
 * holders. Methods that take a position mostly move the cursor with GOTO and then read or write
 * through CURRENT, so even GET changes the state. The object keeps its own element count beside
 * the list, and the two flags note an attempt to move beyond either end. Searches leave the cursor
 * alone, and SORT rearranges the shared list itself.
 */
#include "util/collections/zelarray.h"

#include <QDate>
#include <algorithm>

#include "util/collections/valuetext.h"

namespace qf::util {

namespace {

// Kinds in the order an ascending sort puts values of different kinds.
int kindRank(const QVariant& v) {
    if (!v.isValid()) return 0;
    if (v.typeId() == QMetaType::Bool) return 1;
    if (isNumber(v)) return 2;
    if (v.typeId() == QMetaType::QDate) return 3;
    if (v.typeId() == QMetaType::QString) return 4;
    return 5;
}

// Values of different kinds are ordered by rank alone. NIL values, and values of the last rank,
// count as equal among themselves, so the merge in SORT leaves them in their earlier order.
bool ascending(const QVariant& a, const QVariant& b) {
    const int ra = kindRank(a);
    const int rb = kindRank(b);
    if (ra != rb) return ra < rb;
    switch (ra) {
        case 1:
            return !a.toBool() && b.toBool();
        case 2:
            return a.toDouble() < b.toDouble();
        case 3:
            return a.toDate() < b.toDate();
        case 4:
            return a.toString() < b.toString();
        default:
            return false;
    }
}

// The runtime's ordinary equality with its exact-comparison setting off: a
// text equals every text it begins with.
bool ordinaryEqual(const QVariant& element, const QVariant& value) {
    // The test runs one way: the element "Smithson" matches the value "Smith", but the element
    // "Smith" does not match "Smithson". A text does not equal a value of another kind.
    const bool elementText = element.typeId() == QMetaType::QString;
    const bool valueText = value.typeId() == QMetaType::QString;
    if (elementText || valueText)
        return elementText && valueText && element.toString().startsWith(value.toString());
    if (isNumber(element) || isNumber(value))
        return isNumber(element) && isNumber(value) && element.toDouble() == value.toDouble();
    return element == value;
}

// Numbers compare by value across kinds, so an integer 1 equals a double 1.0; other values also
// need the same type.
bool exactEqual(const QVariant& element, const QVariant& value) {
    if (isNumber(element) && isNumber(value)) return element.toDouble() == value.toDouble();
    return element.typeId() == value.typeId() && element == value;
}

}  // namespace

ZELARRAY::ZELARRAY() : elements_(std::make_shared<QVariantList>()) {}

ZELARRAY::ZELARRAY(const SharedArray& contents) : ZELARRAY() {
    CONTENTS(contents);
}

// Both limits are needed: another holder of the shared list can shorten it while the count here
// stays as it was.
bool ZELARRAY::holds(int position) const {
    return position >= 1 && position <= nElements_ && position <= elements_->size();
}

bool ZELARRAY::ADDVALUE(const QVariant& value) {
    if (nElements_ >= kMaxElements) return false;
    elements_->append(value);
    ++nElements_;
    if (cursorPos_ == 0) cursorPos_ = 1;
    atPastBottom_ = false;
    atPastTop_ = false;
    return true;
}

bool ZELARRAY::APPEND() {
    return ADDVALUE(QVariant());
}

bool ZELARRAY::INS(const QVariant& value, std::optional<qint64> position) {
    if (nElements_ >= kMaxElements) return false;
    // The cursor keeps its number, not its element. With the cursor on 2 and no position given,
    // the value takes place 2, the old second element moves to 3, and the cursor is on the new
    // value.
    const quint16 remembered = cursorPos_;
    qint64 p = position.value_or(cursorPos_);
    // Raised before the clamp so that the place after the last element is allowed: with three
    // elements, position 9 becomes 4 and the value goes to the end.
    ++nElements_;
    // With no element under the cursor, or a place before the first, the
    // value goes first.
    p = std::clamp<qint64>(p, 1, nElements_);
    elements_->insert(std::min<qint64>(p - 1, elements_->size()), value);
    cursorPos_ = remembered == 0 ? 1 : remembered;
    return true;
}

// Position 0 writes to the element under the cursor. The given value comes back even when the
// position is out of range and nothing was stored; REPLACE returns the old value instead.
QVariant ZELARRAY::PUT(quint32 position, const QVariant& value) {
    if (GOTO(position)) CURRENT(value);
    return value;
}

QVariant ZELARRAY::REPLACE(const QVariant& value, quint32 position) {
    if (!GOTO(position)) return {};
    return CURRENT(value);
}

QVariant ZELARRAY::GET(quint32 position) {
    if (!GOTO(position)) return {};
    return CURRENT();
}

QVariant ZELARRAY::CURRENT() const {
    if (!holds(cursorPos_)) return {};
    return elements_->at(cursorPos_ - 1);
}

QVariant ZELARRAY::CURRENT(const QVariant& value) {
    if (!holds(cursorPos_)) return {};
    QVariant old = elements_->at(cursorPos_ - 1);
    (*elements_)[cursorPos_ - 1] = value;
    return old;
}

QVariant ZELARRAY::DELETECURRENT() {
    if (nElements_ == 0) return {};
    QVariant value = CURRENT();
    --nElements_;
    if (cursorPos_ >= 1 && cursorPos_ <= elements_->size()) elements_->removeAt(cursorPos_ - 1);
    if (nElements_ == 0) PASTBOTTOM();
    // After the last element is deleted the cursor falls back to the new last one; otherwise it
    // keeps its number and is on the element that followed.
    if (cursorPos_ > nElements_) cursorPos_ = nElements_;
    atPastBottom_ = nElements_ == 0;
    return value;
}

QVariant ZELARRAY::DEL(quint32 position) {
    const quint16 remembered = cursorPos_;
    if (!GOTO(position)) return {};
    QVariant value = DELETECURRENT();
    // Restores the number the cursor had: on 3 of 5, deleting the first leaves it at 3, on the
    // former fourth element. On 5 of 5 it becomes 4.
    cursorPos_ = std::min(remembered, nElements_);
    return value;
}

// Position 0 means the current place and succeeds without moving, even on an empty list. The range
// is checked before the cast to 16 bits, so a large position cannot wrap round to a valid one.
bool ZELARRAY::GOTO(quint32 position) {
    if (position == 0) {
        atPastBottom_ = false;
        return true;
    }
    if (position > nElements_) return false;
    cursorPos_ = quint16(position);
    atPastBottom_ = false;
    return true;
}

bool ZELARRAY::GOTOP() {
    if (nElements_ > 0) {
        cursorPos_ = 1;
        atPastBottom_ = false;
    }
    return cursorPos_ == 1;
}

bool ZELARRAY::GOBOTTOM() {
    cursorPos_ = nElements_;
    atPastBottom_ = false;
    return cursorPos_ > 0;
}

bool ZELARRAY::SKIP(qint64 count) {
    // Computed in 64 bits so that a step below zero shows as negative. From 2, a skip of -5 gives
    // -3: the cursor stops at 1 and the result is false.
    const qint64 target = qint64(cursorPos_) + count;
    if (target < 1) {
        PASTTOP();
    } else if (target > nElements_) {
        PASTBOTTOM();
    } else {
        cursorPos_ = quint16(target);
        atPastBottom_ = false;
        atPastTop_ = false;
    }
    return target >= 1 && target <= nElements_;
}

void ZELARRAY::PASTBOTTOM() {
    atPastBottom_ = true;
    cursorPos_ = nElements_;
}

void ZELARRAY::PASTTOP() {
    atPastTop_ = true;
    // The cursor is 1 even on an empty list; holds then keeps CURRENT from reaching for an
    // element.
    cursorPos_ = 1;
}

// Takes over the list itself, not a copy, so changes to its elements are seen by each holder. A
// null or oversized list is ignored and the present one stays.
void ZELARRAY::CONTENTS(const SharedArray& array) {
    if (!array || array->size() > kMaxElements) return;
    elements_ = array;
    nElements_ = quint16(array->size());
    cursorPos_ = 1;
    atPastBottom_ = false;
}

SharedArray ZELARRAY::FILLUSING(const SharedArray& array) {
    // Held before CONTENTS replaces the pointer. If the new list is refused, the returned list is
    // still the one in use.
    SharedArray before = elements_;
    CONTENTS(array);
    return before;
}

int ZELARRAY::SCAN(const QVariant& value, quint32 start) const {
    return SCAN([&value](const QVariant& element) { return ordinaryEqual(element, value); }, start);
}

// Returns the position counted from 1, or 0 when nothing matches; a start of 0 counts as 1.
int ZELARRAY::SCAN(const ScanBlock& block, quint32 start) const {
    const qsizetype from = std::max<qsizetype>(start, 1);
    for (qsizetype i = from; i <= elements_->size(); ++i)
        if (block(elements_->at(i - 1))) return int(i);
    return 0;
}

int ZELARRAY::SCANEXACT(const QVariant& value) const {
    return SCAN([&value](const QVariant& element) { return exactEqual(element, value); }, 1);
}

void ZELARRAY::SORT(const SortBlock& block) {
    // A bottom-up merge sort: std::merge checks both runs' ends at every
    // step, so a block that gives no consistent order still never reaches
    // outside the array, which the standard sorts do not promise.
    const SortBlock before = block ? block : SortBlock(ascending);
    QVariantList& a = *elements_;
    QVariantList buffer(a.size());
    // Sorted runs double in length with each pass: five elements take passes of width 1, 2 and 4.
    // At width 2 the fifth element has no partner run, since mid and hi are both cut to 5, and is
    // simply copied.
    for (qsizetype width = 1; width < a.size(); width *= 2) {
        for (qsizetype lo = 0; lo < a.size(); lo += 2 * width) {
            const qsizetype mid = std::min(lo + width, a.size());
            const qsizetype hi = std::min(lo + 2 * width, a.size());
            std::merge(a.begin() + lo, a.begin() + mid, a.begin() + mid, a.begin() + hi,
                       buffer.begin() + lo, before);
        }
        // The buffer now holds the longer runs and becomes the input of the next pass; the last
        // swap leaves the result in the shared list.
        a.swap(buffer);
    }
}

bool ZELARRAY::CLEAR() {
    // A new list is made instead of emptying the old one, so other holders keep their elements.
    elements_ = std::make_shared<QVariantList>();
    nElements_ = 0;
    cursorPos_ = 0;
    atPastBottom_ = true;
    atPastTop_ = true;
    return true;
}

}  // namespace qf::util
