// The grave markers' print plans, worked out without a window: the
// positions each form prints, the small landscape form's sheet and paper,
// and the tent sign's turned copy.
#include <gtest/gtest.h>

#include <QObject>
#include <vector>

#include "editor/formatarray.h"
#include "editor/printplan.h"
#include "products/gravemarkers/gravemarkersextension.h"
#include "products/gravemarkers/gravemarkersprofile.h"

namespace qf {
namespace {

// A letter sheet of `items` markers 5 1/2 inches high, one above the other.
FormatArray letterSheet(int items) {
    FormatArray f;
    f.set(FormatArray::kFHIG, 11.0);
    f.set(FormatArray::kFWID, 8.5);
    f.set(FormatArray::kSUBH, 5.5);
    f.set(FormatArray::kSUBW, 8.5);
    f.set(FormatArray::kNSUB, items);
    f.set(FormatArray::kSCAL, 1.8);
    for (int k = 1; k <= 10; ++k) {
        f.set(2 * k - 1, 0.0);
        f.set(2 * k, 5.5 * (k - 1));
    }
    return f;
}

struct Plan {
    PrintPlan plan;
    FormatArray sheet;
};

Plan planFor(const QString& format, int items, int form, bool landscape,
             const PrintSettings& settings = {}) {
    QObject owner;
    GraveMarkersExtension extension(&owner);
    Plan p;
    p.sheet = letterSheet(items);
    extension.prepareSheet(p.sheet, format, form, landscape);
    PrintRequest request;
    request.NFORM = form;
    request.landscape = landscape;
    p.plan = PrintPlan::make(p.sheet, format, request, settings);
    extension.preparePlan(p.plan, settings);
    return p;
}

TEST(GraveMarkerPlan, PositionsOfEachFormAndOrientation) {
    const struct {
        int items, form;
        bool landscape;
        std::vector<int> positions;
    } cases[] = {
        {2, 1, false, {1, 2}}, {2, 2, false, {2}},  // the upper marker alone
        {4, 2, false, {2, 4}}, {3, 2, false, {2}},  // no fourth marker to print
        {1, 2, false, {}},                          // a one-marker sheet has no upper marker
        {2, 1, true, {1}},     {2, 2, true, {2}},
        {2, 3, true, {1}},     {0, 1, false, {1}},  // items per sheet unusable: one
        {11, 1, false, {1}},
    };
    for (const auto& c : cases) {
        const PrintPlan plan = planFor("GM01", c.items, c.form, c.landscape).plan;
        EXPECT_EQ(std::vector<int>(plan.positions.cbegin(), plan.positions.cend()), c.positions)
            << c.items << " items, form " << c.form << (c.landscape ? " landscape" : "");
        // The sheets follow from the positions: three markers of form 2 on a
        // two-marker sheet are three sheets.
        if (c.positions.size() == 1) {
            EXPECT_EQ(plan.sheetsFor(3), 3);
        }
    }
}

TEST(GraveMarkerPlan, SmallFormIsAFiveAndAHalfByEightAndAHalfSheet) {
    // Set by the program: custom paper, long side first, no offsets.
    const Plan set = planFor("GM01", 2, 3, true, {true, true, true});
    EXPECT_DOUBLE_EQ(set.sheet.FHIG(), 5.5);
    EXPECT_DOUBLE_EQ(set.sheet.FWID(), 8.5);
    EXPECT_EQ(set.plan.paperLength, 2159);
    EXPECT_EQ(set.plan.paperWidth, 1397);
    EXPECT_DOUBLE_EQ(set.plan.hOffset, 0.0);
    EXPECT_DOUBLE_EQ(set.plan.vOffset, 0.0);

    // Fed on letter paper: moved to where the feed puts it.
    const struct {
        bool manualFeedEdge, rightEdgeFirst;
        double h, v;
    } feeds[] = {{true, true, 2.5, 3.0},
                 {false, true, 2.5, 1.5},
                 {false, false, 0, 1.5},
                 {true, false, 0, 0}};
    for (const auto& f : feeds) {
        const Plan fed = planFor("GM01", 2, 3, true, {false, f.manualFeedEdge, f.rightEdgeFirst});
        EXPECT_FALSE(fed.plan.setsPaper());
        EXPECT_DOUBLE_EQ(fed.plan.hOffset, f.h) << f.manualFeedEdge << f.rightEdgeFirst;
        EXPECT_DOUBLE_EQ(fed.plan.vOffset, f.v) << f.manualFeedEdge << f.rightEdgeFirst;
    }

    // The other forms keep the format's sheet.
    const Plan letter = planFor("GM01", 2, 2, false, {true, true, true});
    EXPECT_DOUBLE_EQ(letter.sheet.FHIG(), 11.0);
    EXPECT_EQ(letter.plan.paperLength, 2794);
}

TEST(GraveMarkerPlan, FoldOverItemsAreTheirLowerHalfAndOnlyTheTentSignTurns) {
    const struct {
        const char* format;
        double itemHigh;
        bool turnedCopy;
    } cases[] = {{"GM01", 5.5, false}, {"GM03", 2.75, false}, {"GM04", 2.75, true}};
    for (const auto& c : cases) {
        const Plan p = planFor(c.format, 1, 1, false);
        EXPECT_DOUBLE_EQ(p.sheet.SUBH(), c.itemHigh) << c.format;
        EXPECT_EQ(p.plan.turnedCopy, c.turnedCopy) << c.format;
    }
}

TEST(GraveMarkerPlan, OnlyTheFoldOverFormatsDesignTheLowerHalf) {
    QObject owner;
    GraveMarkersExtension extension(&owner);
    const struct {
        const char* format;
        QSize canvas;
        int height;
    } cases[] = {{"GM03", {816, 1056}, 528},
                 {"GM04", {816, 731}, 365},
                 {"GM01", {816, 528}, 528},
                 {"GM05", {816, 1056}, 1056}};
    for (const auto& c : cases)
        EXPECT_EQ(extension.designHeight(c.canvas, c.format), c.height) << c.format;
}

// Whatever the printer's margins, a fold-over item's upper edge lies on the
// middle row of the printable page, the fold, and it stands centred across;
// the adjustments move it from there. Other formats keep the rule's place.
TEST(GraveMarkerPlan, FoldOverItemsHangFromTheFold) {
    QObject owner;
    GraveMarkersExtension extension(&owner);
    const struct {
        const char* format;
        QSize page;
        QPoint adjusted;  // the rule's shift by the adjustments, device pixels
        QPoint topLeft;
    } cases[] = {
        {"GM04", {5100, 6600}, {0, 0}, {150, 3300}},    // no margins
        {"GM03", {4933, 6433}, {0, 0}, {66, 3216}},     // 10-point margins
        {"GM04", {4800, 6300}, {0, 0}, {0, 3150}},      // quarter-inch margins
        {"GM04", {4800, 6300}, {60, -30}, {60, 3120}},  // right and up
        {"GM01", {4800, 6300}, {60, -30}, {60, 6300 - 3000 - 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ItemPlacement item;
        item.format = QString::fromLatin1(c.format);
        item.page = c.page;
        // The rule's item at origin (0, 0): 8 x 5 inches at 600 dpi.
        item.rect = QRect(0, c.page.height() - 3000, 4800, 3000).translated(c.adjusted);
        extension.placeItem(item);
        EXPECT_EQ(item.rect.topLeft(), c.topLeft);
        EXPECT_EQ(item.rect.size(), QSize(4800, 3000));
    }
}

TEST(GraveMarkerPlan, OnlyTheTwoMarkerSheetOffersFormSizes) {
    const PrintForms two = graveMarkerForms("GM01");
    ASSERT_EQ(two.forms.size(), 3);
    EXPECT_EQ(two.preset, 2);
    for (const PrintForm& f : two.forms) {
        EXPECT_EQ(f.perSheet, f.number == 1 ? 2 : 1) << f.number;
        EXPECT_EQ(f.landscape, f.number == 3) << f.number;
    }
    for (const char* format : {"GM03", "GM04", "GM02"}) {
        const PrintForms none = graveMarkerForms(format);
        EXPECT_TRUE(none.forms.isEmpty()) << format;
        EXPECT_EQ(none.preset, 1) << format;
    }
}

}  // namespace
}  // namespace qf
