// The shown record: what a window read, and what the record holds now.

#include "data/shownrecord.h"

#include <gtest/gtest.h>

#include <functional>

#include "harness/startfolderfixture.h"
#include "runtime/table/table.h"

namespace {

using qf::data::ShownRecord;
using qf::rt::Table;
using Now = ShownRecord::Now;

class ShownRecordTest : public qf::test::StartFolderTest {
protected:
    // Three records "A", "B", "C" with texts "Text of <name>".
    void make() {
        QString why;
        ASSERT_TRUE(
            Table::create(path("t.dbf"),
                          {{"NAME", 'C', 10, 0}, {"CITY", 'C', 10, 0}, {"TEXT", 'M', 10, 0}}, &why))
            << why.toStdString();
        Table t;
        ASSERT_TRUE(t.open(path("t.dbf"), {false, false}));
        for (const char* name : {"A", "B", "C"}) {
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("NAME", name));
            ASSERT_TRUE(t.fieldPut("TEXT", QStringLiteral("Text of %1").arg(name)));
        }
        ASSERT_TRUE(t.close());
    }
    // Runs `change` on record `recno` through a table of its own, as another
    // workstation would.
    void elsewhere(quint32 recno, const std::function<void(Table&)>& change) {
        Table t;
        ASSERT_TRUE(t.open(path("t.dbf"), {false, false}));
        ASSERT_TRUE(t.goTo(recno));
        change(t);
        ASSERT_TRUE(t.close());
    }
};

TEST_F(ShownRecordTest, TellsWhatTheRecordReadHoldsNow) {
    const struct {
        const char* what;
        std::function<void(Table&)> change;
        Now now;
    } rows[] = {
        {"untouched", [](Table&) {}, Now::AsShown},
        {"another column", [](Table& t) { ASSERT_TRUE(t.fieldPut("CITY", "Elsewhere")); },
         Now::Changed},
        {"its memo text", [](Table& t) { ASSERT_TRUE(t.fieldPut("TEXT", "Another text")); },
         Now::Changed},
        // A new block for the same text: the record's bytes differ, its text not.
        {"its memo written again as it was",
         [](Table& t) { ASSERT_TRUE(t.fieldPut("TEXT", "Text of B")); }, Now::AsShown},
        {"deleted", [](Table& t) { ASSERT_TRUE(t.deleteRecord()); }, Now::Gone},
        {"its key", [](Table& t) { ASSERT_TRUE(t.fieldPut("NAME", "Z")); }, Now::Gone},
        // A pack moves its memo block and keeps its number and text.
        {"C deleted and packed",
         [](Table& t) {
             ASSERT_TRUE(t.fieldPut("TEXT", "Text of B"));
             ASSERT_TRUE(t.goTo(3) && t.deleteRecord() && t.pack());
         },
         Now::AsShown},
        // Another record at its number.
        {"A deleted and packed",
         [](Table& t) { ASSERT_TRUE(t.goTo(1) && t.deleteRecord() && t.pack()); }, Now::Gone},
        {"every record gone", [](Table& t) { ASSERT_TRUE(t.zap()); }, Now::Gone},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        make();
        Table window;
        ASSERT_TRUE(window.open(path("t.dbf"), {true, false}));
        ASSERT_TRUE(window.goTo(2));
        ShownRecord shown({QStringLiteral("NAME")});
        shown.take(window);
        ASSERT_EQ(shown.recNo(), 2u);
        EXPECT_EQ(shown.key().value(0).toString().trimmed(), "B");
        window.close();  // as a put-right lets go of it
        elsewhere(2, row.change);
        ASSERT_TRUE(window.open(path("t.dbf"), {true, false}));
        EXPECT_EQ(shown.now(window), row.now);
        // On the record, or at the end where it is gone.
        EXPECT_EQ(window.eof(), row.now == Now::Gone);
        if (row.now != Now::Gone) {
            EXPECT_EQ(window.recNo(), 2u);
        }
        EXPECT_EQ(shown.findIn(window), row.now != Now::Gone);
    }
}

// Without key columns a record is known by its bytes alone; none shown is
// gone.
TEST_F(ShownRecordTest, WithoutAKeyAnyOtherBytesAreAChange) {
    make();
    Table window;
    ASSERT_TRUE(window.open(path("t.dbf"), {true, false}));
    ShownRecord none;
    EXPECT_EQ(none.now(window), Now::Gone);
    ASSERT_TRUE(window.goTo(2));
    ShownRecord shown;
    shown.take(window);
    Table other;
    ASSERT_TRUE(other.open(path("t.dbf"), {true, false}));
    ASSERT_TRUE(other.goTo(2) && other.rlock());
    ASSERT_TRUE(other.fieldPut("NAME", "Z") && other.commit());
    EXPECT_EQ(shown.now(window), Now::Changed);
}

}  // namespace
