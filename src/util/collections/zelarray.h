#pragma once

#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace qf::util {

// An array of dynamic values that several holders share: what one holder
// changes, every other one sees. NIL is an invalid QVariant.
using SharedArray = std::shared_ptr<QVariantList>;

// A test for SCAN and SEEK, and an order for SORT (true when the first value
// belongs before the second).
using ScanBlock = std::function<bool(const QVariant&)>;
using SortBlock = std::function<bool(const QVariant&, const QVariant&)>;

// A shared array with a cursor, walked like the records of a table: go to
// the top or the bottom, skip, test for having moved past either end, and
// work on the element under the cursor.
//
// With elements the cursor always stands on one (1 <= POS <= SIZE); past the
// bottom it stands on the last element, past the top on the first. The array
// is shared, never copied, with an array given to FILLUSING or CONTENTS and
// with the one CONTENTS hands out. The object counts its elements itself, so
// a change of length made through another holder leaves SIZE as it was until
// the next fill; reads and writes never reach past the array's real end, and
// answer as for a position past the end.
//
// Positions count from 1; position 0 means the current element. No operation
// reports a bad position other than by its answer. At most kMaxElements
// elements: an operation that would hold more changes nothing and says so.
class ZELARRAY {
public:
    static constexpr int kMaxElements = 65535;

    ZELARRAY();
    // Filled as by CONTENTS assignment.
    explicit ZELARRAY(const SharedArray& contents);
    ZELARRAY(const ZELARRAY&) = delete;
    ZELARRAY& operator=(const ZELARRAY&) = delete;
    virtual ~ZELARRAY() = default;

    // Appends the value; a cursor at 0 goes to 1, otherwise it stays. Both
    // flags go FALSE. False, nothing changed, when the array is full.
    virtual bool ADDVALUE(const QVariant& value);
    virtual bool APPEND();
    // Inserts at `position` (left out: the cursor; below 1: the first place;
    // past the end: appends). The cursor keeps its number (1 when it was 0),
    // not its element; the flags stay. False, nothing changed, when full.
    virtual bool INS(const QVariant& value, std::optional<qint64> position = std::nullopt);
    bool INSERT(const QVariant& value, std::optional<qint64> position = std::nullopt) {
        return INS(value, position);
    }

    // Goes to the position and stores the value there through CURRENT
    // assignment; a position past the end stores nothing. Answers the value.
    virtual QVariant PUT(quint32 position, const QVariant& value);
    QVariant PUTVALUE(const QVariant& value, quint32 position) { return PUT(position, value); }
    QVariant ITEM(const QVariant& value, quint32 position) { return PUT(position, value); }
    QVariant ELEMENT(const QVariant& value, quint32 position) { return PUT(position, value); }
    // Goes to the position and stores the value; answers the old value, or
    // NIL (nothing changed) for a position past the end.
    virtual QVariant REPLACE(const QVariant& value, quint32 position = 0);
    // Goes to the position and answers its element; NIL, cursor unmoved, for
    // a position past the end.
    QVariant GET(quint32 position = 0);
    QVariant ITEM(quint32 position) { return GET(position); }

    // The element under the cursor; NIL when there is none.
    QVariant CURRENT() const;
    // Stores the value under the cursor and answers the old one; NIL, nothing
    // stored, when there is no element.
    virtual QVariant CURRENT(const QVariant& value);

    // Deletes the element at the position and answers it; NIL, nothing
    // deleted, for a position past the end. The cursor keeps its number,
    // lowered to the new size.
    QVariant DEL(quint32 position = 0);
    QVariant DELETE(quint32 position = 0) { return DEL(position); }

    // Position 0 keeps the cursor; a position past the end changes nothing
    // and answers false.
    bool GOTO(quint32 position);
    bool GOTOP();
    bool GOBOTTOM();
    // True when the cursor lands on an element; otherwise it stops on the
    // first or last one and the past-top or past-bottom flag is set.
    bool SKIP(qint64 count = 1);
    bool SKIPNEXT() { return SKIP(1); }
    bool SKIPPREVIOUS() { return SKIP(-1); }

    bool ISPASTBOTTOM() const { return atPastBottom_; }
    bool ISPASTTOP() const { return atPastTop_; }
    int POS() const { return cursorPos_; }
    int SIZE() const { return nElements_; }
    int ELEMENTCOUNT() const { return nElements_; }
    bool ISEMPTYARRAY() const { return SIZE() == 0; }

    // The array itself, shared.
    SharedArray CONTENTS() const { return elements_; }
    // Takes the array itself (or the other object's), sets SIZE to its
    // length, the cursor to 1 and past-bottom FALSE. A null array, or one
    // longer than kMaxElements, changes nothing.
    void CONTENTS(const SharedArray& array);
    void CONTENTS(const ZELARRAY& other) { CONTENTS(other.elements_); }
    // CONTENTS assignment; answers the array held before.
    virtual SharedArray FILLUSING(const SharedArray& array);

    // Searches never move the cursor and answer the element number, 0 when
    // nothing matches. A value matches as the runtime's ordinary equality
    // has it: a text element that begins with the text, a number of equal
    // value, any other element equal to the value.
    int SCAN(const QVariant& value, quint32 start = 1) const;
    int SCAN(const ScanBlock& block, quint32 start = 1) const;
    int SEEK(const QVariant& value) const { return SCAN(value, 1); }
    int SEEK(const ScanBlock& block) const { return SCAN(block, 1); }
    // Matches only an element of the same kind and the same whole value.
    int SCANEXACT(const QVariant& value) const;
    // Sorts the array ascending, or in the order the block gives. The cursor
    // keeps its number.
    void SORT(const SortBlock& block = {});

    // A new empty array takes the place of the old one, which keeps its
    // elements for its other holders. Cursor 0, both flags TRUE.
    bool CLEAR();
    bool ZAP() { return CLEAR(); }

protected:
    QVariant DELETECURRENT();
    void PASTBOTTOM();
    void PASTTOP();

private:
    // Whether the real array holds the element at `position` (from 1).
    bool holds(int position) const;

    SharedArray elements_;
    quint16 cursorPos_ = 0;
    quint16 nElements_ = 0;
    bool atPastBottom_ = true;
    bool atPastTop_ = true;
};

}  // namespace qf::util
