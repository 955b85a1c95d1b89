/*
 * Drives an array that keeps a cursor counted from 1, its own element count and two flags for a
 * step past either end, over a list held by shared pointer. Two tables run single operations from
 * a prepared start and compare the result or the flags, the first of them the whole state too. The
 * other tests follow sequences where the order matters: empty arrays, several holders of one list,
 * the element limit, searching and sorting. Position, count and flags belong to the object, while
 * the elements belong to whoever holds the list, and many of the expectations turn on that
 * difference.
 */
#include "util/collections/zelarray.h"

#include <gtest/gtest.h>

#include <functional>

using qf::util::SharedArray;
using qf::util::ZELARRAY;

namespace {

// Makes a new list on each call, so arrays built by separate calls share nothing; copying the
// returned pointer is what lets two holders see one list.
SharedArray arrayOf(std::initializer_list<QVariant> values) {
    return std::make_shared<QVariantList>(values);
}

// What a test checks of an array after an operation.
struct State {
    // Counted from 1; 0 means that the cursor stands on no element.
    int pos;
    // The object's own count, which can differ from the length of `elements` when another holder
    // changes the list.
    int size;
    bool pastTop;
    bool pastBottom;
    QVariantList elements;
};

// Reads through const calls alone and uses EXPECT rather than ASSERT, so one wrong value doesn't
// hide the others. The list is compared by its elements, not by its pointer, and `name` tells
// which row failed.
void expectState(const ZELARRAY& a, const State& want, const char* name) {
    EXPECT_EQ(a.POS(), want.pos) << name;
    EXPECT_EQ(a.SIZE(), want.size) << name;
    EXPECT_EQ(a.ISPASTTOP(), want.pastTop) << name;
    EXPECT_EQ(a.ISPASTBOTTOM(), want.pastBottom) << name;
    EXPECT_EQ(*a.CONTENTS(), want.elements) << name;
}

// An array of "a", "b", "c" with the cursor on `pos` and both flags FALSE.
void standOn(ZELARRAY& a, int pos) {
    // The order matters. Filling puts the cursor on 1 and clears past-bottom, and GOTO then picks
    // the element, but neither clears past-top, which a new array has set. SKIP(0) does: it counts
    // as a step that lands, on the element where the cursor already is.
    a.CONTENTS(arrayOf({"a", "b", "c"}));
    a.GOTO(pos);
    a.SKIP(0);
}

}  // namespace

TEST(ZelArray, NewArrayIsEmptyWithBothFlagsSet) {
    ZELARRAY a;
    expectState(a, {0, 0, true, true, {}}, "new");
    EXPECT_TRUE(a.ISEMPTYARRAY());
    EXPECT_FALSE(a.CURRENT().isValid());
    EXPECT_FALSE(a.GET(1).isValid());
    EXPECT_FALSE(a.GOTOP());
    EXPECT_FALSE(a.GOBOTTOM());
    // The two failed moves have cleared past-bottom though there is still no element and the
    // position is 0. A FALSE past-bottom is therefore no sign that the cursor stands on something.
    expectState(a, {0, 0, true, false, {}}, "after GOBOTTOM");
    // Nothing to store or delete under a cursor that stands on nothing.
    EXPECT_FALSE(a.CURRENT("x").isValid());
    EXPECT_FALSE(a.DEL().isValid());
    expectState(a, {0, 0, true, false, {}}, "after CURRENT and DEL");
}

TEST(ZelArray, AppendPutsTheCursorOnTheFirstElementOnly) {
    ZELARRAY a;
    a.APPEND();
    // The first append takes the cursor from 0 to 1 and clears both flags; the later ones leave it
    // on 1, so an array can be filled and then read from its start.
    expectState(a, {1, 1, false, false, {QVariant()}}, "first APPEND");
    a.ADDVALUE("b");
    a.ADDVALUE("c");
    expectState(a, {1, 3, false, false, {QVariant(), "b", "c"}}, "further ADDVALUEs");
    // APPEND stored an invalid QVariant, so an invalid result here comes from a real element.
    // Callers can't use it alone to tell that the cursor stands on nothing.
    EXPECT_FALSE(a.CURRENT().isValid());
}

// Each operation on "a", "b", "c" with the cursor on `from`.
TEST(ZelArray, OperationsMoveTheCursorAndFlagsAsTabled) {
    // `op` returns a QVariant so that truth values, positions and elements fit one `result`
    // column. `after` is the full state, which also catches an operation that returns the right
    // value but moves the cursor or changes a flag.
    struct Case {
        const char* name;
        int from;
        std::function<QVariant(ZELARRAY&)> op;
        QVariant result;
        State after;
    };
    const QVariantList abc{"a", "b", "c"};
    // Deleting and inserting treat the cursor differently. DEL(1) with the cursor on 3 moves it to
    // 2, so it stays on "c"; INS at 1 with the cursor on 2 keeps the number 2, so it now stands on
    // "a" instead of "b". Results differ too: PUT hands back the value it was given, even for
    // position 9 where it stores nothing, while REPLACE and CURRENT hand back the element they
    // replaced.
    const Case cases[] = {
        {"SKIPNEXT on the last",
         3,
         [](ZELARRAY& a) { return QVariant(a.SKIPNEXT()); },
         false,
         {3, 3, false, true, abc}},
        {"SKIPPREVIOUS on the first",
         1,
         [](ZELARRAY& a) { return QVariant(a.SKIPPREVIOUS()); },
         false,
         {1, 3, true, false, abc}},
        {"SKIP(-5) stops on the first",
         3,
         [](ZELARRAY& a) { return QVariant(a.SKIP(-5)); },
         false,
         {1, 3, true, false, abc}},
        {"SKIP(2) lands",
         1,
         [](ZELARRAY& a) { return QVariant(a.SKIP(2)); },
         true,
         {3, 3, false, false, abc}},
        {"GOTO(0) stays",
         2,
         [](ZELARRAY& a) { return QVariant(a.GOTO(0)); },
         true,
         {2, 3, false, false, abc}},
        {"GOTO(4) fails",
         2,
         [](ZELARRAY& a) { return QVariant(a.GOTO(4)); },
         false,
         {2, 3, false, false, abc}},
        {"GOTO(-1) is past the end",
         2,
         [](ZELARRAY& a) { return QVariant(a.GOTO(quint32(-1))); },
         false,
         {2, 3, false, false, abc}},
        {"GET(2) moves", 1, [](ZELARRAY& a) { return a.GET(2); }, "b", {2, 3, false, false, abc}},
        {"GET(9) stays",
         1,
         [](ZELARRAY& a) { return a.GET(9); },
         QVariant(),
         {1, 3, false, false, abc}},
        {"GET() reads the current",
         3,
         [](ZELARRAY& a) { return a.GET(); },
         "c",
         {3, 3, false, false, abc}},
        {"PUT(9, x) stores nothing",
         1,
         [](ZELARRAY& a) { return a.PUT(9, "x"); },
         "x",
         {1, 3, false, false, abc}},
        {"PUT(2, x)",
         1,
         [](ZELARRAY& a) { return a.PUT(2, "x"); },
         "x",
         {2, 3, false, false, {"a", "x", "c"}}},
        {"PUTVALUE(x, 3)",
         1,
         [](ZELARRAY& a) { return a.PUTVALUE("x", 3); },
         "x",
         {3, 3, false, false, {"a", "b", "x"}}},
        {"ITEM assignment",
         3,
         [](ZELARRAY& a) { return a.ITEM("x", 1); },
         "x",
         {1, 3, false, false, {"x", "b", "c"}}},
        {"ELEMENT assignment",
         1,
         [](ZELARRAY& a) { return a.ELEMENT("x", 2); },
         "x",
         {2, 3, false, false, {"a", "x", "c"}}},
        {"REPLACE(x, 9)",
         2,
         [](ZELARRAY& a) { return a.REPLACE("x", 9); },
         QVariant(),
         {2, 3, false, false, abc}},
        {"REPLACE(x) of the current",
         2,
         [](ZELARRAY& a) { return a.REPLACE("x"); },
         "b",
         {2, 3, false, false, {"a", "x", "c"}}},
        {"CURRENT assignment",
         3,
         [](ZELARRAY& a) { return a.CURRENT("x"); },
         "c",
         {3, 3, false, false, {"a", "b", "x"}}},
        {"INS(x, 10) appends",
         2,
         [](ZELARRAY& a) { return QVariant(a.INS("x", 10)); },
         true,
         {2, 4, false, false, {"a", "b", "c", "x"}}},
        {"INS(x, 1) before the cursor",
         2,
         [](ZELARRAY& a) { return QVariant(a.INS("x", 1)); },
         true,
         {2, 4, false, false, {"x", "a", "b", "c"}}},
        {"INS(x) at the cursor",
         2,
         [](ZELARRAY& a) { return QVariant(a.INSERT("x")); },
         true,
         {2, 4, false, false, {"a", "x", "b", "c"}}},
        {"INS(x, 0) goes first",
         3,
         [](ZELARRAY& a) { return QVariant(a.INS("x", 0)); },
         true,
         {3, 4, false, false, {"x", "a", "b", "c"}}},
        {"INS(x, -2) goes first",
         3,
         [](ZELARRAY& a) { return QVariant(a.INS("x", -2)); },
         true,
         {3, 4, false, false, {"x", "a", "b", "c"}}},
        {"DEL(1) before the cursor",
         3,
         [](ZELARRAY& a) { return a.DEL(1); },
         "a",
         {2, 2, false, false, {"b", "c"}}},
        {"DEL(3) after the cursor",
         1,
         [](ZELARRAY& a) { return a.DELETE(3); },
         "c",
         {1, 2, false, false, {"a", "b"}}},
        {"DEL() of the last",
         3,
         [](ZELARRAY& a) { return a.DEL(); },
         "c",
         {2, 2, false, false, {"a", "b"}}},
        {"DEL(9) deletes nothing",
         2,
         [](ZELARRAY& a) { return a.DEL(9); },
         QVariant(),
         {2, 3, false, false, abc}},
        {"GOTOP",
         3,
         [](ZELARRAY& a) { return QVariant(a.GOTOP()); },
         true,
         {1, 3, false, false, abc}},
        {"GOBOTTOM",
         1,
         [](ZELARRAY& a) { return QVariant(a.GOBOTTOM()); },
         true,
         {3, 3, false, false, abc}},
        {"SCAN leaves the cursor",
         1,
         [](ZELARRAY& a) { return QVariant(a.SCAN("c")); },
         3,
         {1, 3, false, false, abc}},
        {"SEEK leaves the cursor",
         2,
         [](ZELARRAY& a) { return QVariant(a.SEEK("a")); },
         1,
         {2, 3, false, false, abc}},
        {"SCANEXACT leaves the cursor",
         3,
         [](ZELARRAY& a) { return QVariant(a.SCANEXACT("b")); },
         2,
         {3, 3, false, false, abc}},
        {"SORT keeps the number",
         1,
         [](ZELARRAY& a) {
             // The block answers whether x goes before y, so "greater than" sorts downwards to
             // "c", "b", "a". SORT's own result isn't looked at; the invalid QVariant only fills
             // the column.
             a.SORT(
                 [](const QVariant& x, const QVariant& y) { return x.toString() > y.toString(); });
             return QVariant();
         },
         QVariant(),
         {1, 3, false, false, {"c", "b", "a"}}},
        {"ZAP", 2, [](ZELARRAY& a) { return QVariant(a.ZAP()); }, true, {0, 0, true, true, {}}},
    };
    // Each row gets its own array, since many operations change the elements. The operation runs
    // once, inside the first comparison, and must come before the state is read.
    for (const Case& c : cases) {
        ZELARRAY a;
        standOn(a, c.from);
        EXPECT_EQ(c.op(a), c.result) << c.name;
        expectState(a, c.after, c.name);
    }
}

// From both flags set: only a move that goes through GOTO clears past-bottom
// (reading the text of a string list relies on it), and only a step that
// lands, an append or a clear touches past-top.
TEST(ZelArray, FlagsChangeOnlyWhereTheOperationSetsThem) {
    struct Case {
        const char* name;
        std::function<void(ZELARRAY&)> op;
        bool pastTop;
        bool pastBottom;
    };
    // The cursor starts on 3 of 3. SKIP(-1) lands on 2 and clears both flags, while SKIP(1) would
    // need a fourth element, stays on 3 and leaves both set. GET, PUT and REPLACE move through
    // GOTO and clear past-bottom only; assigning through CURRENT makes no move and clears neither.
    const Case cases[] = {
        {"INS", [](ZELARRAY& a) { a.INS("x", 2); }, true, true},
        {"CURRENT assignment", [](ZELARRAY& a) { a.CURRENT("x"); }, true, true},
        {"SCAN", [](ZELARRAY& a) { a.SCAN("b"); }, true, true},
        {"SORT", [](ZELARRAY& a) { a.SORT(); }, true, true},
        {"GOTO failing", [](ZELARRAY& a) { a.GOTO(7); }, true, true},
        {"GET", [](ZELARRAY& a) { a.GET(2); }, true, false},
        {"PUT", [](ZELARRAY& a) { a.PUT(2, "x"); }, true, false},
        {"REPLACE", [](ZELARRAY& a) { a.REPLACE("x"); }, true, false},
        {"GOTOP", [](ZELARRAY& a) { a.GOTOP(); }, true, false},
        {"CONTENTS assignment", [](ZELARRAY& a) { a.CONTENTS(arrayOf({"z"})); }, true, false},
        {"DEL of one of three", [](ZELARRAY& a) { a.DEL(1); }, true, false},
        {"SKIP landing", [](ZELARRAY& a) { a.SKIP(-1); }, false, false},
        {"SKIP past the end", [](ZELARRAY& a) { a.SKIP(1); }, true, true},
        {"ADDVALUE", [](ZELARRAY& a) { a.ADDVALUE("x"); }, false, false},
    };
    for (const Case& c : cases) {
        ZELARRAY a(arrayOf({"a", "b", "c"}));
        // Both flags can be set together because a step that fails sets its own flag and leaves
        // the other. SKIP(-9) stops on 1 with past-top set, then SKIP(9) stops on 3 and adds
        // past-bottom.
        a.SKIP(-9);
        a.SKIP(9);
        // Stops the test if the start is wrong, as the rows that expect a flag to stay set or be
        // cleared would otherwise prove nothing.
        ASSERT_TRUE(a.ISPASTTOP() && a.ISPASTBOTTOM());
        c.op(a);
        EXPECT_EQ(a.ISPASTTOP(), c.pastTop) << c.name;
        EXPECT_EQ(a.ISPASTBOTTOM(), c.pastBottom) << c.name;
    }
}

// GOTOP and GOTO(2) both succeed and still leave past-top set from the failed step back. The step
// from 2 to 3 is the first that lands, and it clears the flag. After a jump, past-top says nothing
// about where the cursor stands.
TEST(ZelArray, PastTopStaysUntilAStepLandsOnAnElement) {
    ZELARRAY a;
    standOn(a, 1);
    EXPECT_FALSE(a.SKIPPREVIOUS());
    EXPECT_TRUE(a.GOTOP());
    EXPECT_TRUE(a.ISPASTTOP());
    EXPECT_TRUE(a.GOTO(2));
    EXPECT_TRUE(a.ISPASTTOP());
    EXPECT_TRUE(a.SKIPNEXT());
    EXPECT_FALSE(a.ISPASTTOP());
    EXPECT_EQ(a.CURRENT(), "c");
}

TEST(ZelArray, SkipOnAnEmptyArrayEndsPastAnEnd) {
    ZELARRAY a;
    a.CLEAR();
    EXPECT_FALSE(a.SKIP(1));
    EXPECT_TRUE(a.ISPASTBOTTOM());
    EXPECT_EQ(a.POS(), 0);
    EXPECT_FALSE(a.SKIP(-1));
    EXPECT_TRUE(a.ISPASTTOP());
    // The failed step back leaves the cursor on 1 although the array has no element, whereas the
    // failed step forward left it on 0. This is why GOTOP can return TRUE here while CURRENT is
    // still invalid.
    EXPECT_EQ(a.POS(), 1);
    EXPECT_TRUE(a.GOTOP());  // the cursor is 1 on an empty array
    EXPECT_FALSE(a.CURRENT().isValid());
}

TEST(ZelArray, WalkFromTopToBottomReadsEveryElementOnce) {
    ZELARRAY a(arrayOf({1, 2, 3, 4}));
    QVariantList seen;
    // SKIPNEXT on the last element returns FALSE and sets past-bottom but leaves the cursor on 4.
    // A loop that went by the position alone would read the last element again.
    for (bool more = a.GOTOP(); more && !a.ISPASTBOTTOM(); more = a.SKIPNEXT())
        seen.append(a.CURRENT());
    EXPECT_EQ(seen, (QVariantList{1, 2, 3, 4}));
    EXPECT_TRUE(a.ISPASTBOTTOM());
    EXPECT_EQ(a.CURRENT(), 4);
}

TEST(ZelArray, DeletingTheOnlyElementLeavesNoCursor) {
    ZELARRAY a;
    a.ADDVALUE("x");
    EXPECT_EQ(a.DEL(1), "x");
    // Past-top is FALSE here, unlike in a new array, because ADDVALUE cleared it and the deletion
    // leaves it alone. Past-bottom is set and the position falls back to 0, so the next ADDVALUE
    // puts the cursor on 1 again and DEL without a position finds "y".
    expectState(a, {0, 0, false, true, {}}, "DEL(1)");
    a.ADDVALUE("y");
    EXPECT_EQ(a.DEL(), "y");
    expectState(a, {0, 0, false, true, {}}, "DEL()");
}

// With no element under the cursor an insertion without a position, or at
// a position below 1, goes first and puts the cursor on it.
TEST(ZelArray, InsertOnAnEmptyArrayGoesFirst) {
    const std::optional<qint64> positions[] = {std::nullopt, 0, -1, 1, 5};
    for (const std::optional<qint64>& p : positions) {
        ZELARRAY a;
        ASSERT_TRUE(a.INS("x", p));
        // Any position ends up as 1 in an empty array. Both flags stay set although the cursor now
        // stands on "x", since an insertion doesn't touch them.
        expectState(a, {1, 1, true, true, {"x"}}, "empty");
        ASSERT_TRUE(a.INS("y", p));
        EXPECT_EQ(a.SIZE(), 2);
        // The cursor stays on 1 in the second insertion. Position 5 lies past the end, so "y" is
        // appended and "x" remains under the cursor; the other positions put "y" first.
        EXPECT_EQ(a.CURRENT(), p.value_or(1) == 5 ? "x" : "y");
    }
}

TEST(ZelArray, FillingSharesTheArrayAndPutsTheCursorOnOne) {
    ZELARRAY a;
    const SharedArray empty = arrayOf({});
    EXPECT_TRUE(a.FILLUSING(empty)->isEmpty());
    // A fill puts the cursor on 1 even when the list has no element.
    expectState(a, {1, 0, true, false, {}}, "FILLUSING(empty)");

    const SharedArray mine = arrayOf({"a", "b"});
    const SharedArray before = a.FILLUSING(mine);
    // Compares the pointers: the fill hands back the very list that was held before, not one with
    // equal elements.
    EXPECT_EQ(before, empty);
    a.GOTO(2);
    a.CURRENT("B");
    EXPECT_EQ(mine->at(1), "B");  // the caller's array is the object's
    mine->replace(0, "A");
    EXPECT_EQ(a.GET(1), "A");

    // A null array is no array and changes nothing.
    a.CONTENTS(SharedArray());
    EXPECT_EQ(a.CONTENTS(), mine);
    EXPECT_EQ(a.POS(), 1);

    // CLEAR leaves the old array to its other holders.
    a.CLEAR();
    EXPECT_EQ(*mine, (QVariantList{"A", "B"}));
    EXPECT_TRUE(a.CONTENTS()->isEmpty());
}

TEST(ZelArray, TwoObjectsOnOneArraySeeEachOthersElements) {
    ZELARRAY first(arrayOf({"a", "b"}));
    ZELARRAY second;
    second.CONTENTS(first);
    EXPECT_EQ(second.CONTENTS(), first.CONTENTS());
    first.ADDVALUE("c");
    second.ADDVALUE("d");
    EXPECT_EQ(*first.CONTENTS(), (QVariantList{"a", "b", "c", "d"}));
    // Each keeps the count of its own changes.
    EXPECT_EQ(first.SIZE(), 3);
    EXPECT_EQ(second.SIZE(), 3);
    EXPECT_EQ(first.GET(3), "c");
    // The range check goes by the object's count of 3, so the fourth element can't be reached
    // until a new fill counts the list again.
    EXPECT_FALSE(first.GOTO(4));
    // A fill counts again.
    first.CONTENTS(second);
    EXPECT_EQ(first.SIZE(), 4);
}

// An array shortened by another holder is never read or written past its
// real end, whatever the object's own count says.
TEST(ZelArray, ShortenedSharedArrayIsNeverReachedPastItsEnd) {
    ZELARRAY a(arrayOf({"a", "b", "c"}));
    ZELARRAY other;
    other.CONTENTS(a);
    a.GOTO(3);
    // Both deletions take the first element, so only "c" is left, while `a` still counts 3 and has
    // its cursor on 3. Reads past the real end come back invalid, and PUT returns its value
    // without storing it.
    other.DEL(1);
    other.DEL(1);
    ASSERT_EQ(a.SIZE(), 3);
    ASSERT_EQ(a.CONTENTS()->size(), 1);
    EXPECT_FALSE(a.CURRENT().isValid());
    EXPECT_FALSE(a.GET(2).isValid());
    EXPECT_EQ(a.PUT(3, "x"), "x");
    EXPECT_FALSE(a.REPLACE("y", 2).isValid());
    EXPECT_EQ(a.GET(1), "c");
    a.GOTO(3);
    EXPECT_FALSE(a.DEL().isValid());
    EXPECT_EQ(*a.CONTENTS(), QVariantList{"c"});
    // Position 3 is within the stale count but past the one real element, so "z" goes to the real
    // end.
    EXPECT_TRUE(a.INS("z", 3));
    EXPECT_EQ(*a.CONTENTS(), (QVariantList{"c", "z"}));
}

TEST(ZelArray, MoreThan65535ElementsAreRefused) {
    QVariantList full(ZELARRAY::kMaxElements, 0);
    ZELARRAY a(std::make_shared<QVariantList>(full));
    ASSERT_EQ(a.SIZE(), 65535);
    // Puts the cursor on the last element, so that a refused addition that still moved it would
    // show in the position.
    a.GOBOTTOM();
    EXPECT_FALSE(a.ADDVALUE(1));
    EXPECT_FALSE(a.APPEND());
    EXPECT_FALSE(a.INS(1, 1));
    EXPECT_EQ(a.SIZE(), 65535);
    EXPECT_EQ(a.CONTENTS()->size(), 65535);
    EXPECT_EQ(a.POS(), 65535);

    ZELARRAY b;
    b.ADDVALUE("kept");
    // One element more than the limit: the whole fill is refused, not cut to length, and the old
    // list stays.
    const SharedArray tooLong = std::make_shared<QVariantList>(65536, 0);
    b.CONTENTS(tooLong);
    EXPECT_EQ(*b.CONTENTS(), QVariantList{"kept"});
    EXPECT_EQ(b.SIZE(), 1);

    // Deleting one leaves 65534, so exactly one more fits: the refusals follow the present count
    // and don't last.
    EXPECT_TRUE(a.DEL(1).isValid());
    EXPECT_TRUE(a.ADDVALUE(2));
    EXPECT_EQ(a.SIZE(), 65535);
}

TEST(ZelArray, ScansCompareAsTheRuntimeDoes) {
    ZELARRAY a(arrayOf({"apple", "ap", 3, 3.0, QDate(2024, 1, 31), true, "Ap"}));
    // `scan` is the expected position when a text may match by its beginning, `exact` when the
    // whole text must match; 0 means not found. For "ap" they differ: "apple" at 1 begins with it,
    // but only position 2 equals it.
    struct Case {
        QVariant value;
        quint32 start;
        int scan;
        int exact;
    };
    const Case cases[] = {
        {"ap", 1, 1, 2},      // a text matches every text it begins
        {"ap", 2, 2, 2},      // from a start position
        {"apple", 1, 1, 1},   //
        {"apples", 1, 0, 0},  // never a longer text
        {"AP", 1, 0, 0},      // case counts
        {3.0, 1, 3, 3},       // numbers by value, of any width
        {"3", 1, 0, 0},       // a text is no number
        {QDate(2024, 1, 31), 1, 5, 5},
        {true, 1, 6, 6},
        {QVariant(), 1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a.SCAN(c.value, c.start), c.scan) << c.value.toString().toStdString();
        // SCANEXACT is called without a start position, so its column holds only for rows that
        // start at 1.
        if (c.start == 1) {
            EXPECT_EQ(a.SCANEXACT(c.value), c.exact) << c.value.toString().toStdString();
        }
    }
    // The block can tell the double at 4 from the integer at 3, which a search by value treats as
    // equal.
    EXPECT_EQ(a.SEEK([](const QVariant& v) { return v.typeId() == QMetaType::Double; }), 4);
    EXPECT_EQ(a.SCAN([](const QVariant& v) { return v.toString() == "Ap"; }, 7), 7);
    // The array has seven elements, so a start at 8 finds nothing.
    EXPECT_EQ(a.SCAN("ap", 8), 0);
}

TEST(ZelArray, SortOrdersAscendingOrByTheBlock) {
    ZELARRAY a(
        arrayOf({"pear", 10, "apple", 2.5, QDate(2020, 5, 1), false, true, QDate(2019, 1, 1)}));
    a.GOTO(3);
    a.SORT();
    // Elements of different kinds sort in groups: truth values, numbers, dates, then texts, each
    // ascending within its group. The cursor keeps its number, not its element: 3 held "apple"
    // before and holds 2.5 now.
    EXPECT_EQ(*a.CONTENTS(), (QVariantList{false, true, 2.5, 10, QDate(2019, 1, 1),
                                           QDate(2020, 5, 1), "apple", "pear"}));
    EXPECT_EQ(a.POS(), 3);
    EXPECT_EQ(a.CURRENT(), 2.5);

    // Equal elements keep their order.
    ZELARRAY b(arrayOf({"b1", "a1", "b2", "a2", "b3"}));
    // Only the first letters are compared, so "b1", "b2" and "b3" count as equal and must come out
    // in the order they went in.
    b.SORT([](const QVariant& x, const QVariant& y) { return x.toString()[0] < y.toString()[0]; });
    EXPECT_EQ(*b.CONTENTS(), (QVariantList{"a1", "a2", "b1", "b2", "b3"}));

    // A block that gives no consistent order still leaves every element.
    QVariantList many;
    for (int i = 0; i < 1000; ++i) many.append(i);
    ZELARRAY c(std::make_shared<QVariantList>(many));
    // Answering TRUE for every pair is no valid ordering, and std::sort has undefined behaviour
    // with such a block. A change of the sorting method must keep coping with it.
    c.SORT([](const QVariant&, const QVariant&) { return true; });
    QVariantList sorted = *c.CONTENTS();
    c.CONTENTS(std::make_shared<QVariantList>(sorted));
    // Sorting the result by value must bring back 0 to 999, which shows that no element was lost
    // or doubled, whatever order the first sort left.
    c.SORT([](const QVariant& x, const QVariant& y) { return x.toInt() < y.toInt(); });
    EXPECT_EQ(*c.CONTENTS(), many);
}
