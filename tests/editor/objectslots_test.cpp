/*
 * Checks the table of 42 object slots, numbered from 1: reordering, closing gaps, finding free
 * slots and controls, and the copy to and from a LayoutRecord. Most cases turn a short string such
 * as "A.CD.E" into slots, apply operations and turn the slots back into a string to compare. Slot
 * numbers outside 1-42 are harmless to pass, and 0 also serves as the "not found" answer.
 */
#include "editor/objectslots.h"

#include <gtest/gtest.h>

#include "editor/layoutrecord.h"

namespace qf {
namespace {

// A filled slot whose text names it.
Slot object(const QString& name) {
    Slot s;
    ObjectDescriptor d;
    // A new descriptor is blank and reads free, so the type is what marks this one as used.
    d.setType(ObjectDescriptor::kRichText);
    s.descriptor = d;
    s.text = name;
    return s;
}

// Fills slots 1.. with the letters of `names` ('.' leaves a slot free).
ObjectSlots make(const QString& names) {
    ObjectSlots result;
    for (int i = 0; i < names.size(); ++i)
        if (names[i] != u'.') result[i + 1] = object(names[i]);
    return result;
}

// The texts of the slots, '.' for a free one, up to the last filled slot.
QString order(const ObjectSlots& slotList) {
    QString s;
    // A slot that is not free needs a text here, since its first character stands for it.
    for (int n = 1; n <= ObjectSlots::kCount; ++n)
        s += slotList.at(n).isFree() ? u'.' : slotList.at(n).text.at(0);
    while (s.endsWith(u'.')) s.chop(1);
    return s;
}

TEST(ObjectSlots, ReorderingKeepsTheOthersInOrder) {
    struct Case {
        const char* start;
        const char* op;
        int n;
        const char* result;
    } cases[] = {
        {"A.CD.E", "compress", 0, "ACDE"},       {"ABCDE", "front", 5, "EABCD"},
        {"ABCDE", "front", 1, "ABCDE"},          {"ABCDE", "front", 3, "CABDE"},
        {"ABCDE", "back+compress", 1, "BCDEA"},  {"ABC", "back+compress", 2, "ACB"},
        {"ABCDE", "clear+compress", 2, "ACDE"},  {"ABCDE", "front", 0, "ABCDE"},
        {"ABCDE", "back+compress", 43, "ABCDE"},
    };
    for (const Case& c : cases) {
        ObjectSlots s = make(c.start);
        const QString op = c.op;
        // The tests are not exclusive: "back+compress" matches two of them, so compress has to
        // come last to close the gap the move leaves.
        if (op == "front") s.moveToFront(c.n);
        if (op.startsWith("back")) s.moveToBack(c.n);
        if (op.startsWith("clear")) s.clear(c.n);
        if (op.endsWith("compress")) s.compress();
        EXPECT_EQ(order(s), c.result) << c.start << " " << c.op << " " << c.n;
    }
}

TEST(ObjectSlots, MoveToBackAloneGoesToTheLastSlot) {
    ObjectSlots s = make("ABC");
    // The move itself shifts B and C down to slots 1 and 2; slots 3-41 stay free until a compress
    // brings A to slot 3.
    s.moveToBack(1);
    EXPECT_EQ(s.at(42).text, "A");
    EXPECT_EQ(order(s), "BC" + QString(39, u'.') + "A");
}

TEST(ObjectSlots, CompressKeepsASlotWithAControlButNoDescriptor) {
    QWidget w;
    ObjectSlots s = make("A..B");
    s[3].control = &w;  // blank descriptor, live control: counts as filled
    s.compress();
    EXPECT_EQ(s.at(1).text, "A");
    EXPECT_EQ(s.at(2).control.data(), &w);
    EXPECT_EQ(s.at(3).text, "B");
    EXPECT_TRUE(s.at(4).isEmpty());
}

TEST(ObjectSlots, FreeSlotsAndControls) {
    ObjectSlots s;
    EXPECT_EQ(s.firstFree(), 1);
    s = make("AB.C");
    EXPECT_EQ(s.firstFree(), 3);
    EXPECT_EQ(s.filledCount(), 3);
    for (int n = 1; n <= 42; ++n) s[n] = object("X");
    // With all 42 slots filled there is no free number to give, so the answer is 0.
    EXPECT_EQ(s.firstFree(), 0);

    auto* w = new QWidget;
    s[7].control = w;
    EXPECT_EQ(s.slotOf(w), 7);
    // The other 41 slots hold no control, so a null pointer must be refused rather than matched to
    // the first of them.
    EXPECT_EQ(s.slotOf(nullptr), 0);
    delete w;  // the slot forgets a destroyed control
    EXPECT_TRUE(s.at(7).control.isNull());
    EXPECT_EQ(s.slotOf(w), 0);

    // Out-of-range slots read free and take no writes.
    s[0] = object("Z");
    s[43].text = "Z";
    EXPECT_TRUE(s.at(0).isFree());
    EXPECT_TRUE(s.at(43).text.isEmpty());
}

TEST(ObjectSlots, RecordRoundTrip) {
    LayoutRecord r;
    r.objects[0].descriptor = ObjectDescriptor(QString(79, u' ') + "R");
    r.objects[0].text = "{\\rtf1 keep  }";
    r.objects[41].descriptor = ObjectDescriptor(QString(79, u' ') + "I");
    r.objects[41].text = "rose.bmp";
    const ObjectSlots s = ObjectSlots::fromRecord(r);
    // The record counts from 0 and the slots from 1, so objects[0] is slot 1 and objects[41] is
    // slot 42. The double blank shows that text is not trimmed.
    EXPECT_EQ(s.at(1).text, "{\\rtf1 keep  }");
    EXPECT_EQ(s.at(42).descriptor.type(), u'I');
    EXPECT_TRUE(s.at(2).isFree());
    LayoutRecord back;
    s.toRecord(back);
    EXPECT_EQ(back.objects, r.objects);
}

}  // namespace
}  // namespace qf
