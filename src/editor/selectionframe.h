#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <Qt>
#include <array>
#include <optional>

// Geometry of the selection frame, its five sizing handles and the mouse
// drag that moves or sizes it. Everything is in canvas pixels: origin at the
// bottom left, Y up, a QRect's y() being its bottom edge.

namespace qf {

// What a left press arms (NRECTNUM); the values are the stored numbers.
enum class DragPart { None = 0, Move = 1, Top = 2, Right = 3, Corner = 4, Bottom = 5, Left = 6 };

inline constexpr int kFrameMargin = 2;  // the frame line runs this far outside the object
inline constexpr int kHandleSize = 4;

// The frame around an object box, and the box inside a frame.
QRect frameAround(const QRect& box);
QRect boxInFrame(const QRect& frame);

// A sizing handle of `frame` (Top, Right, Bottom, Left or Corner): a 4 x 4
// box just outside the object, starting at the middle of its side. An empty
// rectangle for None and Move.
QRect handleRect(const QRect& frame, DragPart handle);

// Whether a canvas point lies in a box: left and bottom edges inside, right
// and top edges outside, for object boxes and handles alike.
bool boxContains(const QRect& box, const QPoint& point);

// What a left press at `point` arms on the selection: the first handle that
// holds it in the order top, right, corner, bottom, left; else Move inside
// the frame; else None.
DragPart pressedPart(const QRect& frame, const QPoint& point);
// The handle under a hovering pointer, tested in the order top, right,
// bottom, left, corner; None elsewhere.
DragPart hoveredHandle(const QRect& frame, const QPoint& point);
// The sizing pointer shown over a handle (the arrow elsewhere).
Qt::CursorShape handleCursor(DragPart handle);

// The selection: the frame around the selected object and its five sizing
// handles, which follow from the frame and so never disagree with it.
struct SelectionFrame {
    QRect rect;           // the frame line
    bool sizable = true;  // false: no handles; a press inside moves

    static SelectionFrame around(const QRect& box) { return {frameAround(box)}; }
    QRect box() const { return boxInFrame(rect); }
    QRect handle(DragPart part) const { return handleRect(rect, part); }
    // Top, right, bottom, left and corner, the order they are drawn in.
    std::array<QRect, 5> handles() const;

    bool operator==(const SelectionFrame&) const = default;
};

// What a press armed: the part, the frame at the press and the origin of
// what is dragged (the handle's origin, or the frame's for a move).
struct DragStart {
    DragPart part = DragPart::None;
    QRect frame;
    QPoint origin;
    QPoint press;
};
DragStart startDrag(const QRect& frame, DragPart part, const QPoint& press);

// One drag step with the pointer at `pointer`: the frame afterwards, kept
// inside `canvas` (width NENDX, height NTOPY) with its line at least 2 pixels
// from every edge, and never smaller than an object of kMinObjectSize plus
// the frame's margins. No value when the pointer lies where this part does
// not drag (the frame then stays where the last step put it).
std::optional<QRect> dragFrame(const DragStart& start, const QRect& current, const QPoint& pointer,
                               const QSize& canvas);

// The status-bar text for a frame: "Position: " X "," Y "  Size: " W "," H
// of the object inside it, X and W right-aligned in 4 characters.
QString positionText(const QRect& frame);

}  // namespace qf
