// The tab arithmetic of the program formats without a window: the fold
// line, the ruler boxes and the tab line for every side and code, the
// ruler's presses, the side command, what the layout record keeps, and the
// legal paper of the 8.5 x 14 inch sheet.
#include "products/programs/programtabs.h"

#include <gtest/gtest.h>

#include <QList>

#include "editor/formatarray.h"
#include "editor/layoutrecord.h"
#include "editor/printplan.h"
#include "products/programs/programsextension.h"
#include "products/programs/programsprofile.h"

namespace qf {
namespace {

TabState state(const char* code, bool left, bool noLine = false) {
    return {QString::fromLatin1(code), left, noLine};
}

TEST(ProgramTabs, TabbedFormatsAndLeftCodes) {
    for (const char* f : {"PG04", "PG05"}) EXPECT_TRUE(tabs::isTabbed(f)) << f;
    for (const char* f : {"PG01", "PG02", "PG03", "PG4", "", "AK04"})
        EXPECT_FALSE(tabs::isTabbed(f)) << f;
    for (const char* c : {"1", "4", "7"}) EXPECT_TRUE(tabs::isLeftCode(c)) << c;
    // The empty code is part of every string, and matches no code here.
    for (const char* c : {"", "D", "A", "G", "0", "8", "H", "a", "44", "4 "})
        EXPECT_FALSE(tabs::isLeftCode(c)) << c;
    for (const char* c : {"", "0", "H", "d", "12"}) EXPECT_EQ(tabs::widthBoxOf(c), 0) << c;
    EXPECT_EQ(tabs::widthBoxOf("F"), 6);
    EXPECT_EQ(tabs::widthBoxOf("6"), 6);
}

TEST(ProgramTabs, FoldLineSitsInTheMiddleOfWhatTheTabLeaves) {
    const struct {
        const char* format;
        int nendx;
        const char* code;
        bool left;
        int x;
    } cases[] = {
        {"PG04", 1056, "1", true, 576},
        {"PG04", 1056, "6", true, 704},  // 704.16
        {"PG04", 1056, "A", false, 480},
        {"PG04", 1056, "F", false, 351},  // 351.84, cut, not rounded
        {"PG04", 1056, "D", false, 384},
        {"PG04", 1056, "4", true, 672},
        {"PG05", 1344, "7", true, 896},
        {"PG05", 1344, "G", false, 447},  // 447.84
        {"PG05", 1344, "E", false, 504},
        {"PG05", 1344, "4", true, 816},
        {"PG05", 1344, "D", false, 528},
        // No tab, or a code of the other side: the plain middle.
        {"PG04", 1056, "", false, 528},
        {"PG04", 1056, "", true, 528},
        {"PG04", 1057, "", false, 528},
        {"PG04", 1056, "4", false, 528},
        {"PG04", 1056, "D", true, 528},
        {"PG04", 1056, "H", false, 528},
        // An untabbed format still answers with the 11-inch sheet.
        {"PG01", 1056, "4", true, 672},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.code + (c.left ? " left" : " right"));
        EXPECT_EQ(tabs::foldX(c.format, c.nendx, state(c.code, c.left)), c.x);
    }
}

TEST(ProgramTabs, RulerBoxesAndTabLineForEachSide) {
    const struct {
        const char* format;
        int nendx;
        const char* code;
        bool left;
        QList<int> boxes;  // x of boxes 0..8
        int line;          // -1: none
    } cases[] = {
        {"PG04", 1056, "4", true, {0, 93, 189, 237, 285, 333, 349, 445, 669}, 288},
        {"PG04", 1056, "D", false, {1048, 957, 861, 813, 765, 717, 701, 605, 381}, 768},
        {"PG05", 1344, "4", true, {0, 93, 189, 237, 285, 333, 349, 445, 813}, 288},
        {"PG05", 1344, "D", false, {1336, 1245, 1149, 1101, 1053, 1005, 989, 893, 525}, 1056},
        {"PG04", 1056, "", false, {1048, 957, 861, 813, 765, 717, 701, 605, 525}, -1},
        // A stored code that is no tab code: the right side, no line.
        {"PG04", 1056, "H", false, {1048, 957, 861, 813, 765, 717, 701, 605, 525}, -1},
    };
    constexpr int kTop = 816;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.code);
        const TabState s = state(c.code, c.left);
        for (int box = 0; box < kRulerBoxes; ++box) {
            const QRect r = tabs::rulerBox(box, c.format, c.nendx, kTop, s);
            EXPECT_EQ(r, QRect(c.boxes[box], kTop - 8, 5, 5)) << "box " << box;
        }
        const std::optional<int> line = tabs::tabLineX(c.format, c.nendx, s);
        EXPECT_EQ(line.value_or(-1), c.line);
    }
    // "PG05", "E": line at 1008, box 5 at 1005, box 8 at 501.
    const TabState e = state("E", false);
    EXPECT_EQ(tabs::tabLineX("PG05", 1344, e), 1008);
    EXPECT_EQ(tabs::rulerBox(5, "PG05", 1344, kTop, e).x(), 1005);
    EXPECT_EQ(tabs::rulerBox(8, "PG05", 1344, kTop, e).x(), 501);
}

TEST(ProgramTabs, PressOnAWidthBoxSetsTheCodeOfTheRulerSide) {
    const struct {
        const char* format;
        int nendx;
        int box;
        bool left;
        const char* code;
        int line;
    } cases[] = {
        // (3.67 / 14) * 1400 lies just below 367.
        {"PG05", 1400, 6, true, "6", 366}, {"PG05", 1400, 6, false, "F", 1034},
        {"PG05", 1400, 7, true, "7", 467}, {"PG05", 1400, 7, false, "G", 933},
        {"PG04", 1100, 6, true, "6", 367}, {"PG04", 1056, 4, false, "D", 768},
        {"PG04", 1056, 4, true, "4", 288}, {"PG04", 1056, 1, false, "A", 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " box " + std::to_string(c.box));
        TabState s = state("", c.left);
        tabs::pressBox(s, c.box);
        EXPECT_EQ(s.CTABSIZE, QString::fromLatin1(c.code));
        EXPECT_EQ(s.LSETTABSLEFT, c.left);
        EXPECT_EQ(tabs::tabLineX(c.format, c.nendx, s), c.line);
    }
}

TEST(ProgramTabs, NoTabBoxAndFoldLineBox) {
    TabState s;  // a new design: "D" on the right
    tabs::pressBox(s, kNoTabBox);
    EXPECT_EQ(s.CTABSIZE, QString());
    EXPECT_FALSE(s.LSETTABSLEFT);
    EXPECT_EQ(tabs::tabLineX("PG04", 1056, s), std::nullopt);
    EXPECT_EQ(tabs::rulerBox(kFoldLineBox, "PG04", 1056, 816, s).x(), 525);
    EXPECT_EQ(tabs::rulerBox(kNoTabBox, "PG04", 1056, 816, s).x(), 1048);

    const TabState before = s;
    tabs::pressBox(s, kFoldLineBox);
    EXPECT_TRUE(s.LNOLINE);
    EXPECT_EQ(s.CTABSIZE, before.CTABSIZE);
    tabs::pressBox(s, kFoldLineBox);
    EXPECT_FALSE(s.LNOLINE);
}

TEST(ProgramTabs, PressFindsTheFirstBoxHoldingThePoint) {
    const TabState s;  // right side, "D": box 4 covers x 765..769, y 808..812
    constexpr int kTop = 816;
    const struct {
        QPoint at;
        int box;
    } cases[] = {
        {{765, 808}, 4},  {{769, 812}, 4},  {{770, 810}, -1}, {{764, 810}, -1}, {{767, 807}, -1},
        {{767, 813}, -1}, {{1050, 810}, 0}, {{383, 810}, 8},  {{500, 400}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tabs::rulerBoxAt(c.at, "PG04", 1056, kTop, s), c.box)
            << c.at.x() << "," << c.at.y();
}

TEST(ProgramTabs, SideCommandTakesAThreeInchTabToTheOtherSide) {
    TabState s = state("6", true);
    tabs::switchSide(s);
    EXPECT_FALSE(s.LSETTABSLEFT);
    EXPECT_EQ(s.CTABSIZE, QStringLiteral("D"));

    TabState fresh;
    tabs::switchSide(fresh);
    EXPECT_TRUE(fresh.LSETTABSLEFT);
    EXPECT_EQ(fresh.CTABSIZE, QStringLiteral("4"));
    EXPECT_EQ(tabs::tabLineX("PG04", 1056, fresh), 288);
    tabs::switchSide(fresh);
    EXPECT_FALSE(fresh.LSETTABSLEFT);
    EXPECT_EQ(fresh.CTABSIZE, QStringLiteral("D"));
}

TEST(ProgramTabs, LayoutRecordKeepsCodeAndHiddenFoldLine) {
    const struct {
        TabState saved;
        const char* xtra;
        double msiz;
    } saves[] = {
        {state("B", false), "B", 0},
        {state("", false, true), "0", 1},  // no tab survives reopening
        {TabState(), "D", 0},
        {state("3", true, true), "3", 1},
    };
    for (const auto& c : saves) {
        SCOPED_TRACE(c.xtra);
        ProgramsExtension saving(nullptr);
        saving.tabs = c.saved;
        LayoutRecord record;
        saving.saveExtras(record);
        EXPECT_EQ(record.XTRA, QString::fromLatin1(c.xtra));
        EXPECT_EQ(record.MSIZ, c.msiz);

        ProgramsExtension loading(nullptr);
        loading.loadExtras(record);
        EXPECT_EQ(loading.tabs.CTABSIZE, c.saved.CTABSIZE);
        EXPECT_EQ(loading.tabs.LNOLINE, c.saved.LNOLINE);
        EXPECT_EQ(loading.tabs.LSETTABSLEFT, c.saved.LSETTABSLEFT);
    }

    // Records written elsewhere: blank keeps the new design's "D", zero
    // keeps the line shown, a code that is none opens on the right.
    const struct {
        const char* xtra;
        double msiz;
        const char* code;
        bool left;
        bool noLine;
    } loads[] = {
        {"", 0, "D", false, false}, {" ", 2, "D", false, true},  {"G", 0, "G", false, false},
        {"7", 0, "7", true, false}, {"H", 0, "H", false, false},
    };
    for (const auto& c : loads) {
        SCOPED_TRACE(c.xtra);
        TabState s;
        tabs::loadStored(s, QString::fromLatin1(c.xtra), c.msiz);
        EXPECT_EQ(s.CTABSIZE, QString::fromLatin1(c.code));
        EXPECT_EQ(s.LSETTABSLEFT, c.left);
        EXPECT_EQ(s.LNOLINE, c.noLine);
    }
}

TEST(ProgramPrinting, SheetOf8Point5By14InchesGoesOnLegalPaper) {
    const struct {
        const char* name;
        bool landscape;
        double high, wide;
        bool setPaperSize;
        bool legal;
        double vOffset;
    } cases[] = {
        {"landscape 14 wide", true, 8.5, 14, false, true, 0},
        {"portrait 14 high", false, 14, 8.5, false, true, 0},
        // The other orientation's sizes: portrait feed offset of 2.5 inches.
        {"portrait 14 wide", false, 8.5, 14, false, false, 2.5},
        {"just short of 14", false, 13.99, 8.5, false, false, 0},
        {"letter landscape", true, 8.5, 11, false, false, 0},
        // The paper-size setting sets the sheet's own size instead.
        {"paper size set", false, 14, 8.5, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormatArray format;
        format.set(FormatArray::kFHIG, c.high);
        format.set(FormatArray::kFWID, c.wide);
        PrintRequest request;
        request.landscape = c.landscape;
        const PrintSettings settings{c.setPaperSize, true, true};
        PrintPlan plan = PrintPlan::make(format, QStringLiteral("PG05"), request, settings);
        ProgramsExtension(nullptr).preparePlan(plan, settings);
        EXPECT_EQ(plan.standardPaper == QPageSize::Legal, c.legal);
        EXPECT_EQ(plan.hOffset, 0.0);
        EXPECT_DOUBLE_EQ(plan.vOffset, c.vOffset);
        EXPECT_EQ(plan.setsPaper(), c.setPaperSize);
    }
}

TEST(ProgramPrinting, SheetsAreTheCountWhenTheFormatGivesNoItemsPerSheet) {
    const ProductProfile& p = programsProfile();
    const struct {
        int n, itemsPerSheet, sheets;
    } cases[] = {{3, 0, 3}, {3, 12, 3}, {25, 4, 7}, {3, 1, 3}, {0, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(p.copies(QStringLiteral("PG01"), c.n, c.itemsPerSheet), c.sheets)
            << c.n << " of " << c.itemsPerSheet;
}

}  // namespace
}  // namespace qf
