/*
 * Tests several parts of the user interface helpers, each on its own: the drawing area of a
 * control, fonts, brushes and pens made from existing ones, a tree addressed by item names, a
 * strip of toolbar pictures, and raising errors. The error tests share a fixture that swaps in a
 * handler that records what reaches it. They show how an error goes to the innermost recovery
 * point, to a block given with it, or to that handler.
 */
#include "util/controls/guiextensions.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QSet>
#include <QWidget>

#include "util/controls/zelerror.h"
#include "util/controls/zeltoolsbar1.h"
#include "util/controls/zeltreeview.h"

namespace {

using namespace qf::util;

TEST(GuiExtensionsTest, CanvasAreaIsTheClientAreaAtTheOrigin) {
    QWidget window;
    window.resize(400, 300);
    for (const QPoint at : {QPoint(0, 0), QPoint(37, 12), QPoint(250, 200)}) {
        // The control sits at different places in its window, but the area is in the control's own
        // coordinates and so starts at 0, 0 each time.
        QWidget control(&window);
        control.setGeometry(QRect(at, QSize(120, 40)));
        EXPECT_EQ(CANVASAREA(control), QRect(0, 0, 120, 40)) << at.x();
    }
}

TEST(GuiExtensionsTest, FontFromHandleTakesTheWholeDescription) {
    QFont bold(QStringLiteral("Liberation Serif"));
    bold.setPixelSize(20);
    bold.setBold(true);
    const LogicalFont handle = describeFont(bold);
    FONT font;
    font.CREATE();
    // Without this check a font that was already marked as changed would let the next expectation
    // pass for the wrong reason.
    ASSERT_FALSE(font.changed());
    font.FROMHANDLE(handle);
    EXPECT_TRUE(font.changed());
    EXPECT_EQ(font.description().faceName, "Liberation Serif");
    EXPECT_EQ(font.description().weight, 700);
    // A height below zero stands for the size of the characters in pixels, so 20 pixels become
    // -20.
    EXPECT_EQ(font.description().height, -20);
    // QFontInfo names the font really found, so this needs Liberation Serif on the machine that
    // runs the test.
    EXPECT_EQ(QFontInfo(font.HANDLE()).family(), "Liberation Serif");
    EXPECT_TRUE(font.HANDLE().bold());
    EXPECT_EQ(font.HANDLE().pixelSize(), 20);
    // The font that was given is left as it was.
    EXPECT_TRUE(bold.bold());
    EXPECT_FALSE(bold.underline());
}

TEST(GuiExtensionsTest, FontFromHandleKeepsNegativeValuesAndCutsTheFaceAtItsNul) {
    LogicalFont handle;
    handle.height = -16;
    handle.escapement = -900;
    handle.orientation = -900;
    handle.weight = -1;
    handle.faceName = QStringLiteral("Arial") + QChar(0) + QStringLiteral("junk");
    FONT font;
    font.FROMHANDLE(handle);
    EXPECT_EQ(font.description().escapement, -900);
    EXPECT_EQ(font.description().orientation, -900);
    // The description keeps the odd weight as given, while the font built from it falls back to
    // the normal weight.
    EXPECT_EQ(font.description().weight, -1);
    EXPECT_EQ(font.description().faceName, "Arial");
    EXPECT_EQ(font.HANDLE().pixelSize(), 16);
    EXPECT_EQ(font.HANDLE().weight(), QFont::Normal);
}

TEST(GuiExtensionsTest, CopiesOfAFontAreSeparateFonts) {
    FONT shared(stockFont(StockFont::AnsiVariable));
    FONT copy = shared;
    copy.setUNDERLINE(true);
    EXPECT_TRUE(copy.HANDLE().underline());
    EXPECT_FALSE(shared.UNDERLINE());
    // Checks the built font as well as the setting, since the two objects could still share one
    // built font after the copy.
    EXPECT_FALSE(shared.HANDLE().underline());
}

TEST(GuiExtensionsTest, BrushAndPenStandForTheGivenOnes) {
    const QBrush hatched(Qt::darkGreen, Qt::Dense4Pattern);
    EXPECT_EQ(BRUSH().FROMHANDLE(hatched).HANDLE(), hatched);
    const QPen dashed(Qt::red, 3, Qt::DashLine);
    EXPECT_EQ(PEN().FROMHANDLE(dashed).HANDLE(), dashed);
}

TEST(ZelTreeViewTest, InsertsByNameAndShowsExpandButtonsWhenAsked) {
    ZELTREEVIEW tree;
    EXPECT_TRUE(tree.ADDITEM({}, {"root", "Root"}, true));
    EXPECT_TRUE(tree.ADDITEM("root", {"b", "B"}, false));
    EXPECT_TRUE(tree.INSERTITEM("root", ZELTREEVIEW::kFirst, {"a", "A"}, true));
    // The children of "root" grow from B to A, B, then A, B, C, and the last insertion, after "a",
    // makes A, AB, B, C.
    EXPECT_TRUE(tree.INSERTITEM("root", "b", {"c", "C"}));
    EXPECT_TRUE(tree.INSERTITEM("root", "a", {"ab", "AB"}));

    // The rows are an unknown parent, an unknown item to follow, one that exists but under another
    // parent ("b" is no child of "a"), and names that can't be taken, such as "b", which is in
    // use.
    struct Refused {
        const char* parent;
        const char* after;
        const char* name;
    };
    for (const Refused& r :
         {Refused{"nowhere", "LAST", "x"}, Refused{"root", "nothing", "x"}, Refused{"a", "b", "x"},
          Refused{"root", "LAST", "b"}, Refused{"root", "LAST", ""}})
        EXPECT_FALSE(tree.INSERTITEM(r.parent, r.after, {r.name, "X"})) << r.parent << r.after;

    QTreeWidgetItem* root = tree.itemNamed("root");
    ASSERT_NE(root, nullptr);
    QStringList order;
    for (int i = 0; i < root->childCount(); ++i) order << root->child(i)->text(0);
    EXPECT_EQ(order, (QStringList{"A", "AB", "B", "C"}));

    struct Shown {
        const char* name;
        QTreeWidgetItem::ChildIndicatorPolicy policy;
    };
    // "a" has no children, as "ab" went in beside it, yet it shows the button because that was
    // asked for. "c" leaves the argument out and is treated like "b", which passed false.
    for (const Shown& s :
         {Shown{"root", QTreeWidgetItem::ShowIndicator}, Shown{"a", QTreeWidgetItem::ShowIndicator},
          Shown{"b", QTreeWidgetItem::DontShowIndicatorWhenChildless},
          Shown{"c", QTreeWidgetItem::DontShowIndicatorWhenChildless}})
        EXPECT_EQ(tree.itemNamed(s.name)->childIndicatorPolicy(), s.policy) << s.name;
}

TEST(ZelToolsBar1Test, StripHoldsFortySevenDifferentSixteenColourCells) {
    const ZELTOOLSBAR1 strip;
    // 47 cells of 16 pixels make the width of 752.
    ASSERT_EQ(strip.size(), QSize(752, 16));
    const QImage image = strip.toImage();
    QSet<QRgb> colours;
    QSet<QByteArray> cells;
    for (int cell = 0; cell < ZELTOOLSBAR1::kCells; ++cell) {
        const QImage picture =
            image.copy(cell * 16, 0, 16, 16).convertToFormat(QImage::Format_RGB32);
        // Equal pictures fall together in the set, so 47 entries mean that no two cells are alike.
        // Four bytes a pixel leave no padding at the row ends that could make equal pictures
        // differ.
        cells.insert(QByteArray(reinterpret_cast<const char*>(picture.constBits()),
                                int(picture.sizeInBytes())));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) colours.insert(picture.pixel(x, y));
    }
    EXPECT_EQ(cells.size(), ZELTOOLSBAR1::kCells);
    // The limit is for the strip as a whole, as the set gathers the colours of all the cells.
    EXPECT_LE(colours.size(), 16);
}

class ZelErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler captures the fixture, so it must not stay installed after the test; TearDown
        // puts back the one returned here.
        previous_ = setErrorHandler([this](ZELERROR& e) { handled_ << e.description(); });
    }
    void TearDown() override { setErrorHandler(previous_); }

    ErrorBlock previous_;
    QStringList handled_;
};

TEST_F(ZelErrorTest, RaiseBreaksToTheInnermostRecoveryPointElseReachesTheHandler) {
    QStringList recovered;
    QStringList reached;
    const bool outerDone = runRecoverable(
        [&] {
            const bool innerDone = runRecoverable(
                [&] {
                    reached << "inner";
                    // Leaves the inner body at once, so "after raise" is never recorded. The inner
                    // recovery block takes the error, its runRecoverable returns false, and the
                    // outer body goes on with its own recovery point still active.
                    ZELERROR("deep").RAISE();
                    reached << "after raise";
                },
                [&](ZELERROR& e) { recovered << "inner:" + e.description(); });
            EXPECT_FALSE(innerDone);
            EXPECT_TRUE(recoveryPointActive());
            reached << "outer";
        },
        [&](ZELERROR& e) { recovered << "outer:" + e.description(); });
    EXPECT_TRUE(outerDone);
    EXPECT_FALSE(recoveryPointActive());
    EXPECT_EQ(reached, (QStringList{"inner", "outer"}));
    EXPECT_EQ(recovered, QStringList{"inner:deep"});
    EXPECT_TRUE(handled_.isEmpty());

    ZELERROR outside("outside");
    // With no recovery point RAISE calls the handler and comes back, returning the same object.
    EXPECT_EQ(&outside.RAISE(), &outside);
    EXPECT_EQ(handled_, QStringList{"outside"});
}

TEST_F(ZelErrorTest, RaiseWithABlockAndBreakWithoutRecoveryPoint) {
    QStringList blocks;
    ZELERROR error("given");
    // A block given here runs in place of the handler, so the single entry in `handled_` comes
    // from the _RAISE after it.
    error.RAISE([&](ZELERROR& e) { blocks << e.description(); });
    error._RAISE();
    error._BREAK();  // nowhere to go: nothing happens
    EXPECT_EQ(blocks, QStringList{"given"});
    EXPECT_EQ(handled_, QStringList{"given"});

    // _RAISE inside a recovery point still runs its block and goes on.
    QStringList steps;
    // Unlike RAISE, _RAISE doesn't leave the body. The body runs to its end, the result is true
    // and the empty recovery block isn't needed.
    EXPECT_TRUE(runRecoverable(
        [&] {
            ZELERROR("inside")._RAISE([&](ZELERROR& e) { steps << e.description(); });
            steps << "went on";
        },
        {}));
    EXPECT_EQ(steps, (QStringList{"inside", "went on"}));
}

}  // namespace
