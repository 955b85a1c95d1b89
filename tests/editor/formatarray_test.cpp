/*
 * Checks a format's array of entries against the shipped formats table, and its behaviour as a
 * plain value when filled by hand. The table tests copy the shipped data into the start folder
 * first, then look records up by code, both as a whole array and as the canvas size alone.
 */
#include "editor/formatarray.h"

#include <gtest/gtest.h>

#include "data/tables.h"
#include "editor/shippedfolder.h"
#include "harness/startfolderfixture.h"
#include "runtime/table/table.h"

namespace qf {
namespace {

class FormatArrayTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
    }
};

TEST_F(FormatArrayTest, ReadsEveryEntryInItsFixedPlace) {
    data::FORMATS formats;
    ASSERT_TRUE(formats.isOpen());
    // The blanks around the code must not keep the record from being found.
    const auto a = FormatArray::read(formats, QStringLiteral(" PC01 "));
    ASSERT_TRUE(a);
    // PC01: landscape 8.5 x 11, items 4.25 x 2.5, 8 per sheet.
    EXPECT_EQ(a->FORI(), "L");
    EXPECT_TRUE(a->isLandscape());
    EXPECT_DOUBLE_EQ(a->FHIG(), 8.5);
    EXPECT_DOUBLE_EQ(a->FWID(), 11);
    EXPECT_DOUBLE_EQ(a->SUBH(), 4.25);
    EXPECT_DOUBLE_EQ(a->SUBW(), 2.5);
    EXPECT_EQ(a->NSUB(), 8);
    EXPECT_DOUBLE_EQ(a->SCAL(), 1.8);
    EXPECT_EQ(a->FODE().trimmed(), "2 1/2 x 4 1/4 (8 per sheet)");
    EXPECT_DOUBLE_EQ(a->FSCL().toDouble(), 1.8);
    // Item origins by number, and the same values by entry.
    const double xs[] = {0, 2.5, 5, 7.5, 0, 2.5, 5, 7.5};
    const double ys[] = {4.25, 4.25, 4.25, 4.25, 0, 0, 0, 0};
    for (int k = 1; k <= 8; ++k) {
        EXPECT_DOUBLE_EQ(a->itemX(k), xs[k - 1]) << k;
        EXPECT_DOUBLE_EQ(a->itemY(k), ys[k - 1]) << k;
        // The x values stand at the odd entries: item 4 is entry 7, which holds 7.5.
        EXPECT_DOUBLE_EQ(a->at(2 * k - 1).toDouble(), xs[k - 1]) << k;
    }
    EXPECT_EQ(a->at(FormatArray::kFODE), a->FODE());
    EXPECT_EQ(a->at(21).toString(), "L");
}

TEST_F(FormatArrayTest, UnknownCodeAndOtherCaseFindNothing) {
    data::FORMATS formats;
    // PC0 is the beginning of real codes, so a match by prefix would show up here.
    for (const char* code : {"PC99", "pc01", "", "PC0"}) {
        EXPECT_FALSE(FormatArray::read(formats, code)) << code;
        EXPECT_FALSE(FormatArray::canvasSize(formats, code)) << code;
    }
}

TEST_F(FormatArrayTest, CanvasSizeIsWidthByHeight) {
    data::FORMATS formats;
    // PC01's canvas is upright although its sheet is landscape, so swapped sides would be noticed.
    EXPECT_EQ(FormatArray::canvasSize(formats, "PC01"), QSize(192, 360));
    EXPECT_EQ(FormatArray::canvasSize(formats, "PC02"), QSize(360, 216));
}

TEST(FormatArray, EmptyEntriesAndCopiesAreIndependent) {
    FormatArray a;
    EXPECT_TRUE(a.isEmpty());
    EXPECT_FALSE(a.at(0).isValid());
    EXPECT_FALSE(a.at(33).isValid());
    a.set(33, 1);  // ignored
    EXPECT_TRUE(a.isEmpty());
    a.setXDEV(3);
    FormatArray copy = a;
    // A negative value set in the copy must leave the 3 in the source alone.
    copy.setXDEV(-5);
    copy.setSDEV(10);
    EXPECT_EQ(a.XDEV(), 3);
    EXPECT_EQ(a.SDEV(), 0);
    EXPECT_EQ(copy.at(FormatArray::kXDEV).toInt(), -5);
    EXPECT_FALSE(a == copy);
}

}  // namespace
}  // namespace qf
