// The page-size marker's numbers without a window: the status texts of a
// press and a drag, where a drag puts the marker, the printed page's size and
// region, and the margin guide's column.
#include "products/regbook/pagemarker.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

using namespace pagemarker;

TEST(PageMarker, StatusTextsOfThePressAndTheDrag) {
    const struct {
        QSize canvas;
        QPoint origin;
        const char* press;
        const char* drag;
    } cases[] = {
        // The press counts the canvas as 8.5 x 11 inches, the drag as 8 x
        // 10.5 plus half an inch.
        {{800, 1000}, {396, 500}, "Width=4.250    Height=5.500", "Width=4.500    Height=5.750"},
        {{640, 840}, {476, 210}, "Width=6.375    Height=8.250", "Width=6.500    Height=8.375"},
        // 11 x 846 / 1056 = 8.8125 rounds up.
        {{816, 1056}, {476, 210}, "Width=5.000    Height=8.813", "Width=5.206    Height=8.912"},
        // A marker at the top right corner of a small canvas.
        {{100, 100}, {94, 94}, "Width=8.330    Height=0.660", "Width=8.340    Height=1.130"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        const QString prefix = QStringLiteral("Approximate page size   ");
        EXPECT_EQ(sizeText(pressSize(c.origin, c.canvas)), prefix + QLatin1String(c.press));
        EXPECT_EQ(sizeText(pageSize(c.origin, c.canvas)), prefix + QLatin1String(c.drag));
    }
}

TEST(PageMarker, PrintedPageSizeIsTheDragsUnrounded) {
    const QSizeF page = pageSize(QPoint(476, 210), QSize(640, 840));
    EXPECT_DOUBLE_EQ(page.width(), 6.5);
    EXPECT_DOUBLE_EQ(page.height(), 8.375);
}

TEST(PageMarker, DragMovesByTheTotalDisplacementAndStaysOnTheCanvas) {
    const QSize canvas(800, 1000);
    const QPoint origin(396, 500);
    const QPoint press(398, 502);
    const struct {
        QPoint mouse;
        std::optional<QPoint> to;
    } cases[] = {
        {{398, 502}, QPoint(396, 500)},  // back at the press: back at the start
        {{448, 452}, QPoint(446, 450)},
        {{799, 502}, QPoint(794, 500)},  // right end: 2 pixels inside, 800 - 6
        {{398, 999}, QPoint(396, 994)},  // top end: 1000 - 6
        {{0, 502}, QPoint(1, 500)},      // left edge: x kept at 1
        {{398, 1}, QPoint(396, 1)},      // bottom edge: y kept at 1
        {{-50, 1}, QPoint(1, 1)},        // beyond the left edge still counts
        {{800, 502}, std::nullopt},      // at NENDX: ignored
        {{900, 502}, std::nullopt},
        {{398, 0}, std::nullopt},  // at y 0: ignored
        {{398, -40}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mouse.x() << "," << c.mouse.y());
        EXPECT_EQ(dragged(origin, press, c.mouse, canvas), c.to);
    }
}

TEST(PageMarker, OriginKeptOnTheCanvas) {
    const QSize canvas(816, 1056);
    const struct {
        QPoint origin, kept;
    } cases[] = {
        {{476, 210}, {476, 210}},   {{0, 0}, {1, 1}},           {{-5, 2000}, {1, 1050}},
        {{810, 1050}, {810, 1050}}, {{811, 1051}, {810, 1050}}, {{900, -3}, {810, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(keepOnCanvas(c.origin, canvas), c.kept);
    // A canvas too small for the marker still gets a marker in it.
    EXPECT_EQ(keepOnCanvas(QPoint(3, 3), QSize(5, 5)), QPoint(1, 1));
}

TEST(PageMarker, FrameRunsFromTheTopLeftToTheMarkersTopLeftCorner) {
    // Canvas rectangles, origin bottom left: the region X wide and
    // NTOPY - Y - 4 high at the top of the canvas.
    EXPECT_EQ(pageFrame(QPoint(400, 96), QSize(576, 700)), QRect(0, 100, 400, 600));
    EXPECT_EQ(pageFrame(QPoint(476, 210), QSize(640, 840)), QRect(0, 214, 476, 626));
    // The smallest a kept marker makes is still a page.
    const QSize canvas(816, 1056);
    EXPECT_FALSE(pageFrame(keepOnCanvas(QPoint(0, 5000), canvas), canvas).isEmpty());
}

TEST(PageMarker, MarginGuideColumn) {
    const struct {
        double margin, formatWidth;
        int canvasWidth;
        std::optional<int> x;
    } cases[] = {
        {1.0, 8.5, 816, 96},           {1.25, 8.5, 595, 87},  // 87.5 cut
        {1.0, 8.5, 600, 70},           {1.0, 8.5, 400, 47},
        {0.3, 6.0, 600, 29},   // 0.3 / 6.0 x 600 is 29.999999999999996
        {9.0, 8.5, 816, 864},  // beyond the canvas, drawn all the same
        {0.0, 8.5, 816, std::nullopt}, {-1.0, 8.5, 816, std::nullopt},
        {1.0, 0.0, 816, std::nullopt},  // a format without a width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.margin << " / " << c.formatWidth);
        EXPECT_EQ(marginGuideX(c.margin, c.formatWidth, c.canvasWidth), c.x);
    }
}

}  // namespace
}  // namespace qf
