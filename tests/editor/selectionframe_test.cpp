/*
 * Checks the geometry of selecting and dragging an object on a canvas whose y grows upward, so a
 * QRect's y is the lower edge on screen and the Top handle lies at y plus height. Data takes one
 * path: an object's box becomes a frame, a press on the frame is turned into a drag part, the part
 * and press point start a drag, and each pointer position then yields a new frame or no value. The
 * tests share only the constant box and canvas, so they may run in any order. Expected values are
 * literal pixels, so a change to a margin, handle size or minimum shows up in several tests at
 * once.
 */
#include "editor/selectionframe.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

namespace qf {

// All cases use an object at (40, 40) sized 120 x 60 on a 300 x 400 canvas:
// its frame is (38, 38) sized 124 x 64.
const QRect kBox(40, 40, 120, 60);
// Pointer positions inside this canvas run from 0 to 299 across and 0 to 399 up, which is why the
// drag cases use 299 and 399 as the last pixels and 300 and 400 as outside.
const QSize kCanvas(300, 400);

TEST(SelectionFrame, FrameAndHandlesLieJustOutsideTheObject) {
    const QRect frame = frameAround(kBox);
    EXPECT_EQ(frame, QRect(38, 38, 124, 64));
    EXPECT_EQ(boxInFrame(frame), kBox);
    // The arithmetic beside the rows uses the object's box, not its frame: Right is at 40 + 120 =
    // 160 and 40 + 30 = 70. Bottom and Left start 4 pixels before the box, at 40 - 4 = 36, so
    // those handles end where the object begins. Move has no handle and gives a null rectangle.
    const struct {
        DragPart part;
        QRect rect;
    } handles[] = {
        {DragPart::Top, {100, 100, 4, 4}},   // x + w/2, y + h
        {DragPart::Right, {160, 70, 4, 4}},  // x + w, y + h/2
        {DragPart::Bottom, {100, 36, 4, 4}},  {DragPart::Left, {36, 70, 4, 4}},
        {DragPart::Corner, {160, 100, 4, 4}}, {DragPart::Move, {}},
    };
    for (const auto& h : handles) EXPECT_EQ(handleRect(frame, h.part), h.rect) << int(h.part);

    // The selection value holds the same frame, box and handles, drawn top,
    // right, bottom, left, corner.
    const SelectionFrame selection = SelectionFrame::around(kBox);
    EXPECT_EQ(selection.rect, frame);
    EXPECT_EQ(selection.box(), kBox);
    for (const auto& h : handles) EXPECT_EQ(selection.handle(h.part), h.rect) << int(h.part);
    // Move is left out here because it has nothing to draw; the order matters, as the arrays are
    // compared element by element.
    const std::array<QRect, 5> drawn = {handles[0].rect, handles[1].rect, handles[2].rect,
                                        handles[3].rect, handles[4].rect};
    EXPECT_EQ(selection.handles(), drawn);
}

// Handles win over the frame: (161, 101) is the frame's last pixel inside, yet it arms Corner.
// Ranges are half-open, so Corner, 4 pixels from (160, 100), no longer covers (164, 104).
TEST(SelectionFrame, PressArmsAHandleTheFrameOrNothing) {
    const QRect frame = frameAround(kBox);
    const struct {
        QPoint point;
        DragPart part;
    } cases[] = {
        {{101, 101}, DragPart::Top},    {{163, 73}, DragPart::Right},
        {{160, 100}, DragPart::Corner}, {{102, 37}, DragPart::Bottom},
        {{36, 70}, DragPart::Left},     {{80, 60}, DragPart::Move},
        {{38, 38}, DragPart::Move},     {{161, 101}, DragPart::Corner},
        {{164, 104}, DragPart::None},   {{10, 10}, DragPart::None},
        {{162, 60}, DragPart::None},  // the right edge of the frame is outside
    };
    for (const auto& c : cases)
        EXPECT_EQ(pressedPart(frame, c.point), c.part) << c.point.x() << "," << c.point.y();
}

// An empty box at (50, 50) gets the frame (48, 48) sized 4 x 4, and Top, Right and Corner all fall
// on (50, 50), so the order of testing decides. The point (49, 49) lies in the frame but on no
// handle: a press moves the object, while hovering reports None.
TEST(SelectionFrame, OverlappingHandlesOfATinyObjectGoToTheTopHandleFirst) {
    const QRect frame = frameAround(QRect(50, 50, 0, 0));
    EXPECT_EQ(pressedPart(frame, {51, 51}), DragPart::Top);
    EXPECT_EQ(hoveredHandle(frame, {51, 51}), DragPart::Top);
    EXPECT_EQ(pressedPart(frame, {47, 51}), DragPart::Left);
    EXPECT_EQ(pressedPart(frame, {49, 49}), DragPart::Move);
    EXPECT_EQ(hoveredHandle(frame, {49, 49}), DragPart::None);
}

TEST(SelectionFrame, HoverCursors) {
    EXPECT_EQ(handleCursor(DragPart::Top), Qt::SizeVerCursor);
    EXPECT_EQ(handleCursor(DragPart::Bottom), Qt::SizeVerCursor);
    EXPECT_EQ(handleCursor(DragPart::Right), Qt::SizeHorCursor);
    EXPECT_EQ(handleCursor(DragPart::Left), Qt::SizeHorCursor);
    // The corner handle sits at the upper right, so its cursor is the diagonal rising to the
    // right.
    EXPECT_EQ(handleCursor(DragPart::Corner), Qt::SizeBDiagCursor);
    EXPECT_EQ(handleCursor(DragPart::Move), Qt::ArrowCursor);
}

struct DragCase {
    const char* name;
    QPoint press;
    QPoint pointer;
    std::optional<QRect> frame;  // none: the step does not run
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DragCase; failures then show the case's name.
void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

class DragClamps : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragClamps, OneStepFromThePress) {
    const DragCase& c = GetParam();
    const QRect frame = frameAround(kBox);
    // The part comes from the press point itself, so a case whose press misses its handle tests
    // another drag than its name says.
    const DragStart start = startDrag(frame, pressedPart(frame, c.press), c.press);
    EXPECT_EQ(dragFrame(start, frame, c.pointer, kCanvas), c.frame);
}

// Frames stay 2 pixels inside the canvas: MoveRightEdge stops at x = 300 - 2 - 124 = 174. A resize
// keeps the opposite edge fixed and the frame at least 8 pixels a side: BottomSmallest ends at y =
// 94, where 94 + 8 is still the old upper edge, 102. A move still runs with the pointer at x =
// -100 or y = 1000, but not at y = 0 or x = 300. The names become test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    EveryEdge, DragClamps,
    ::testing::Values(DragCase{"MoveFree", {80, 60}, {90, 65}, QRect(48, 43, 124, 64)},
                      DragCase{"MoveRightEdge", {80, 60}, {299, 60}, QRect(174, 38, 124, 64)},
                      DragCase{"MoveLeftEdge", {80, 60}, {-100, 60}, QRect(2, 38, 124, 64)},
                      DragCase{"MoveBottomEdge", {80, 60}, {80, 1}, QRect(38, 2, 124, 64)},
                      DragCase{"MoveTopEdge", {80, 60}, {80, 1000}, QRect(38, 334, 124, 64)},
                      DragCase{"MovePointerOnBottom", {80, 60}, {80, 0}, std::nullopt},
                      DragCase{"MovePointerRightOfCanvas", {80, 60}, {300, 60}, std::nullopt},
                      DragCase{"TopFree", {101, 101}, {101, 50}, QRect(38, 38, 124, 13)},
                      DragCase{"TopSmallest", {101, 101}, {101, 20}, QRect(38, 38, 124, 8)},
                      DragCase{"TopCanvasTop", {101, 101}, {101, 399}, QRect(38, 38, 124, 360)},
                      DragCase{"TopPointerBelowCanvas", {101, 101}, {101, 0}, std::nullopt},
                      DragCase{"RightFree", {161, 71}, {181, 71}, QRect(38, 38, 144, 64)},
                      DragCase{"RightCanvasEdge", {161, 71}, {299, 71}, QRect(38, 38, 260, 64)},
                      DragCase{"RightSmallest", {161, 71}, {10, 71}, QRect(38, 38, 8, 64)},
                      DragCase{"RightPointerOutside", {161, 71}, {300, 71}, std::nullopt},
                      DragCase{"CornerFree", {161, 101}, {171, 91}, QRect(38, 38, 134, 54)},
                      DragCase{"CornerSmallest", {161, 101}, {1, 1}, QRect(38, 38, 8, 8)},
                      DragCase{
                          "CornerCanvasTopRight", {161, 101}, {299, 399}, QRect(38, 38, 260, 360)},
                      DragCase{"CornerPointerBelow", {161, 101}, {100, 0}, std::nullopt},
                      DragCase{"BottomFree", {101, 37}, {101, 27}, QRect(38, 28, 124, 74)},
                      DragCase{"BottomCanvasBottom", {101, 37}, {101, 1}, QRect(38, 2, 124, 100)},
                      DragCase{"BottomSmallest", {101, 37}, {101, 399}, QRect(38, 94, 124, 8)},
                      DragCase{"BottomPointerOnLeftEdge", {101, 37}, {0, 50}, std::nullopt},
                      DragCase{"BottomPointerAboveCanvas", {101, 37}, {101, 400}, std::nullopt},
                      DragCase{"LeftFree", {37, 71}, {27, 71}, QRect(28, 38, 134, 64)},
                      DragCase{"LeftCanvasEdge", {37, 71}, {1, 71}, QRect(2, 38, 160, 64)},
                      DragCase{"LeftSmallest", {37, 71}, {299, 71}, QRect(154, 38, 8, 64)},
                      DragCase{"LeftPointerOutside", {37, 71}, {0, 71}, std::nullopt}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST(SelectionFrame, StepsFollowThePointerFromThePressNotFromTheLastStep) {
    const QRect frame = frameAround(kBox);
    const DragStart start = startDrag(frame, DragPart::Bottom, {101, 37});
    QRect current = frame;
    // Each result feeds the next step, yet only the last pointer counts: 25 - 37 = -12 takes y
    // from 38 to 26 and the height from 64 to 76. The dereference needs every point here to lie
    // where a step runs.
    for (int y : {30, 20, 60, 25}) current = *dragFrame(start, current, {101, y}, kCanvas);
    EXPECT_EQ(current, QRect(38, 26, 124, 76));  // 12 pixels lower than at the press
    // A step that does not run leaves the frame for the next one.
    EXPECT_FALSE(dragFrame(start, current, {101, 0}, kCanvas));
    const DragStart move = startDrag(frame, DragPart::Move, {80, 60});
    current = frame;
    for (QPoint p : {QPoint(90, 70), QPoint(70, 50), QPoint(85, 61)})
        current = *dragFrame(move, current, p, kCanvas);
    EXPECT_EQ(current, QRect(43, 39, 124, 64));
}

TEST(SelectionFrame, NoHandleLeavesAnObjectBelowTheMinimumSize) {
    // Dragged past the opposite side in every direction, from a small object.
    const QRect frame = frameAround(QRect(100, 100, 10, 10));
    const struct {
        DragPart part;
        QPoint pointer;
    } cases[] = {{DragPart::Top, {0, -500}},
                 {DragPart::Bottom, {0, 500}},
                 {DragPart::Left, {500, 0}},
                 {DragPart::Right, {-500, 0}},
                 {DragPart::Corner, {-500, -500}}};
    for (const auto& c : cases) {
        const QPoint press = handleRect(frame, c.part).center();
        const DragStart start = startDrag(frame, c.part, press);
        // Clamped to pixels where a step runs, since a pointer on 0, 300 or 400 could give no
        // frame and leave the minimum untested. For Right, the press at x = 111 minus 500 becomes
        // 1.
        const QPoint pointer(std::clamp(press.x() + c.pointer.x(), 1, 299),
                             std::clamp(press.y() + c.pointer.y(), 1, 399));
        const auto result = dragFrame(start, frame, pointer, kCanvas);
        ASSERT_TRUE(result) << int(c.part);
        const QRect box = boxInFrame(*result);
        // The smallest frame of 8 less the 2 pixel margin on both sides leaves an object of 4.
        EXPECT_GE(box.width(), 4) << int(c.part);
        EXPECT_GE(box.height(), 4) << int(c.part);
    }
}

// The x and the width are right-aligned in five columns after their colons, while y and height
// follow the comma unpadded. The numbers are the object's own, not the frame's: 40,40 rather than
// 38,38.
TEST(SelectionFrame, PositionTextPadsXAndWidthOnly) {
    EXPECT_EQ(positionText(frameAround(kBox)), "Position:   40,40  Size:  120,60");
    EXPECT_EQ(positionText(frameAround(QRect(5, 1234, 8, 9))), "Position:    5,1234  Size:    8,9");
}

}  // namespace qf
