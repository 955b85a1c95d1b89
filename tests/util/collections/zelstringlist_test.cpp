/*
 * Checks a list of text lines built on the cursor array: how a text is cut into lines and joined
 * again, and what each way of storing does to line breaks and tabs. Text goes in through the
 * constructor, TEXTVALUE or FILLUSING and is read back with a CR LF after each element. Several
 * tests write through a reference to the base class, where the list's own storing rules must still
 * hold. Reading the text also moves the cursor, so the tests look at the position afterwards.
 */
#include "util/collections/zelstringlist.h"

#include <gtest/gtest.h>

#include <QDate>

using qf::util::STRINGSPLIT;
using qf::util::ZELARRAY;
using qf::util::ZELSTRINGLIST;

TEST(StringSplit, CutsAtEachSeparatorAndDropsABlankTail) {
    struct Case {
        QString text;
        QString separator;
        QStringList parts;
    };
    // Only the part after the last separator is dropped when blank. "a\r\nb\r\n\r\n" has two empty
    // parts after "b" and loses just the second. A text without any separator is all tail, so
    // spaces alone leave no part.
    const Case cases[] = {
        {"", ",", {}},
        {"a", ",", {"a"}},
        {"a,b", ",", {"a", "b"}},
        {"a,b,", ",", {"a", "b"}},            // no empty last element
        {",a", ",", {"", "a"}},               // an empty first one
        {"a,,b", ",", {"a", "", "b"}},        // and one between two separators
        {"a, \t,b", ",", {"a", " \t", "b"}},  // a blank part in the middle stays
        {"a,  ", ",", {"a"}},                 // a blank tail goes
        {"a,\r\n", ",", {"a"}},
        {"a<>b<>c", "<>", {"a", "b", "c"}},
        {"a\r\nb\r\n\r\n", "\r\n", {"a", "b", ""}},
        {"a,b", "", {"a,b"}},  // an empty separator never matches
        {"   ", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(STRINGSPLIT(c.text, c.separator), c.parts) << c.text.toStdString();
}

TEST(ZelStringList, TextValueRoundTripsLinesWithCrLf) {
    struct Case {
        QString text;
        QStringList lines;
        QString readBack;
    };
    const Case cases[] = {
        {"one\r\ntwo", {"one", "two"}, "one\r\ntwo\r\n"},
        {"one\r\ntwo\r\n", {"one", "two"}, "one\r\ntwo\r\n"},
        {"one\r\ntwo\r\n\r\n", {"one", "two", ""}, "one\r\ntwo\r\n\r\n"},
        {"one\r\n   ", {"one"}, "one\r\n"},  // a blank last line goes
        {"one\r\n   \r\ntwo", {"one", "   ", "two"}, "one\r\n   \r\ntwo\r\n"},
        {"", {}, ""},
        {"a\nb\rc", {"a\nb\rc"}, "a\nb\rc\r\n"},  // lone breaks are no line ends
    };
    for (const Case& c : cases) {
        ZELSTRINGLIST list;
        // The assignment returns the text as it reads back, not as given: "one\r\ntwo" gains a CR
        // LF at its end.
        EXPECT_EQ(list.TEXTVALUE(c.text), c.readBack) << c.text.toStdString();
        QStringList lines;
        for (const QVariant& v : *list.CONTENTS()) lines.append(v.toString());
        EXPECT_EQ(lines, c.lines) << c.text.toStdString();
        EXPECT_EQ(list.COUNT(), c.lines.size());
        EXPECT_EQ(list.TEXTVALUE(), c.readBack);
        EXPECT_FALSE(list.ISPASTBOTTOM());
    }
}

TEST(ZelStringList, ReadingTheTextLeavesTheCursorOnTheLastLine) {
    ZELSTRINGLIST list("a\r\nb\r\nc");
    list.GOTOP();
    list.SKIPNEXT();
    list.SKIPNEXT();
    // The third step fails on the last line and sets past-bottom, the state that reading the text
    // must clear again.
    list.SKIPNEXT();
    ASSERT_TRUE(list.ISPASTBOTTOM());
    list.TEXTVALUE();
    EXPECT_EQ(list.POS(), 3);
    EXPECT_FALSE(list.ISPASTBOTTOM());

    ZELSTRINGLIST empty;
    EXPECT_EQ(empty.TEXTVALUE(), "");
    // With no line to go to, reading moves nothing and leaves past-bottom as a new list has it.
    EXPECT_EQ(empty.POS(), 0);
    EXPECT_TRUE(empty.ISPASTBOTTOM());
}

TEST(ZelStringList, StoredTextLosesLineBreaksAndTabsAsConfigured) {
    for (bool tabsToSpaces : {false, true}) {
        const QString tab = tabsToSpaces ? " " : "\t";
        ZELSTRINGLIST list("x\ty\r\nb", tabsToSpaces);
        EXPECT_EQ(list.TABSTOSPACES(), tabsToSpaces);
        EXPECT_EQ(list.GET(1), "x" + tab + "y");
        list.GOTO(2);
        // Returns the old element "b". Of the new text only the pair CR LF is removed, which joins
        // "c" and "d"; a lone CR or LF stays.
        EXPECT_EQ(list.CURRENT("c\r\nd\te\rf\ng"), "b");
        EXPECT_EQ(list.CURRENT(), "cd" + tab + "e\rf\ng");
        // Through the base class's writes, which store through CURRENT.
        ZELARRAY& base = list;
        base.PUT(1, "p\r\nq\t");
        EXPECT_EQ(list.GET(1), "pq" + tab);
        base.ITEM("i\r\n\t", 2);
        EXPECT_EQ(list.GET(2), "i" + tab);
        EXPECT_EQ(base.REPLACE("r\r\ns\t", 1), "pq" + tab);
        EXPECT_EQ(list.GET(1), "rs" + tab);
        // INS removes line breaks and keeps tabs.
        base.INS("u\r\nv\tw", 1);
        EXPECT_EQ(list.GET(1), "uv\tw");
        // ADDVALUE and CONTENTS store what they get.
        list.ADDVALUE("k\r\nl\t");
        EXPECT_EQ(list.GET(4), "k\r\nl\t");
        // ADDVALUE kept the CR LF inside the fourth element, so these four elements would come
        // back as five lines if the text were assigned again.
        EXPECT_EQ(list.TEXTVALUE(), "uv\tw\r\nrs" + tab + "\r\ni" + tab + "\r\nk\r\nl\t\r\n");
    }
}

TEST(ZelStringList, AddValueStoresTextFormsAndAppendAnEmptyText) {
    ZELSTRINGLIST list;
    list.ADDVALUE(42);
    list.ADDVALUE(-2.5);
    list.ADDVALUE(true);
    list.ADDVALUE(QDate(2024, 1, 31));
    ZELARRAY& base = list;
    // Called through the base class, APPEND still stores an empty text here, where a plain array
    // stores an invalid QVariant.
    base.APPEND();
    EXPECT_EQ(*list.CONTENTS(), (QVariantList{"42", "-2.5", ".T.", "01/31/2024", ""}));
    EXPECT_EQ(list.TEXTVALUE(), "42\r\n-2.5\r\n.T.\r\n01/31/2024\r\n\r\n");
}

TEST(ZelStringList, FillingTakesOnlyText) {
    ZELSTRINGLIST list("a\r\nb");
    EXPECT_EQ(list.FILLUSING(QString("c\r\nd\r\ne")), "a\r\nb\r\n");
    EXPECT_EQ(list.COUNT(), 3);
    EXPECT_EQ(list.POS(), 3);

    const qf::util::SharedArray held = list.CONTENTS();
    // Moves the cursor to 1 first, so that its end on 3 shows the refused fill still moved it.
    list.GOTOP();
    ZELARRAY& base = list;
    // An array isn't taken: the result is the list that is held already, and it stays in place.
    EXPECT_EQ(base.FILLUSING(std::make_shared<QVariantList>(QVariantList{"z"})), held);
    EXPECT_EQ(list.CONTENTS(), held);
    EXPECT_EQ(list.POS(), 3);  // ends as after reading the text

    // CONTENTS takes an array as it is.
    list.CONTENTS(std::make_shared<QVariantList>(QVariantList{"x\r\ny"}));
    // The one element holds a CR LF of its own, so the count is 1 although its text reads as two
    // lines.
    EXPECT_EQ(list.COUNT(), 1);
    EXPECT_EQ(list.TEXTVALUE(), "x\r\ny\r\n");
}

TEST(ZelStringList, ScanLowerFindsALineWithoutRegardToCase) {
    ZELSTRINGLIST list("Alpha\r\nBETA\r\nbeta two");
    list.GOTO(2);
    // Case is ignored on both sides: a value in capitals finds "BETA", and a small one finds
    // "Alpha".
    EXPECT_EQ(list.SCANLOWER("BETA"), 2);
    EXPECT_EQ(list.SCANLOWER("alpha"), 1);
    EXPECT_EQ(list.SCANLOWER("Beta Two"), 3);
    EXPECT_EQ(list.SCANLOWER("bet"), 0);  // whole lines only
    EXPECT_EQ(list.POS(), 2);
    EXPECT_EQ(ZELSTRINGLIST().SCANLOWER("x"), 0);
}

TEST(ZelStringList, TooManyLinesChangeNothing) {
    ZELSTRINGLIST list("kept");
    QString text;
    // Makes 65536 lines, one more than an array may hold. The assignment is refused as a whole and
    // returns the old text.
    for (int i = 0; i < ZELARRAY::kMaxElements + 1; ++i) text += "x\r\n";
    EXPECT_EQ(list.TEXTVALUE(text), "kept\r\n");
    EXPECT_EQ(list.COUNT(), 1);
    text.chop(2 * 3);  // 65534 lines
    list.TEXTVALUE(text);
    EXPECT_EQ(list.COUNT(), 65534);
}
