/*
 * Computes the selection frame, its handle boxes and the steps of a mouse drag, as pure functions
 * that keep no state. A press is classed by pressedPart and recorded by startDrag; dragFrame then
 * takes that same record with the current frame for each pointer position. Its result becomes the
 * next current frame, and when it gives none the caller keeps the one it has.
 */
#include "editor/selectionframe.h"

#include <algorithm>
#include <array>

#include "controls/canvascontrol.h"

namespace qf {

namespace {

// The smallest frame a drag leaves: around an object of the minimum size.
constexpr int kMinFrame = kMinObjectSize + 2 * kFrameMargin;

// One past the last pixel, unlike QRect::right(), which is one less; the size arithmetic below
// relies on this.
int right(const QRect& r) {
    return r.x() + r.width();
}
// With Y up the top edge is y plus height; QRect::top() would give y, here the bottom edge.
int top(const QRect& r) {
    return r.y() + r.height();
}

// Handles of a small frame can overlap, so the order given decides which one wins.
DragPart firstHandleAt(const QRect& frame, const QPoint& point,
                       const std::array<DragPart, 5>& order) {
    for (DragPart part : order)
        if (boxContains(handleRect(frame, part), point)) return part;
    return DragPart::None;
}

}  // namespace

QRect frameAround(const QRect& box) {
    return box.adjusted(-kFrameMargin, -kFrameMargin, kFrameMargin, kFrameMargin);
}

QRect boxInFrame(const QRect& frame) {
    return frame.adjusted(kFrameMargin, kFrameMargin, -kFrameMargin, -kFrameMargin);
}

std::array<QRect, 5> SelectionFrame::handles() const {
    return {handle(DragPart::Top), handle(DragPart::Right), handle(DragPart::Bottom),
            handle(DragPart::Left), handle(DragPart::Corner)};
}

// An object at 10,10 sized 20 x 10 has the frame 8,8 sized 24 x 14. Its right handle then starts
// at x = 8 + 24 - 2 = 30, the object's own right edge, and its bottom handle at y = 8 - 2 = 6,
// ending where the object begins. Handles thus straddle the frame line, two pixels to either side.
QRect handleRect(const QRect& f, DragPart handle) {
    const int midX = f.x() + f.width() / 2;
    const int midY = f.y() + f.height() / 2;
    const int inRight = right(f) - kFrameMargin;
    const int inTop = top(f) - kFrameMargin;
    const QSize size(kHandleSize, kHandleSize);
    switch (handle) {
        case DragPart::Top:
            return QRect(QPoint(midX, inTop), size);
        case DragPart::Right:
            return QRect(QPoint(inRight, midY), size);
        case DragPart::Bottom:
            return QRect(QPoint(midX, f.y() - kFrameMargin), size);
        case DragPart::Left:
            return QRect(QPoint(f.x() - kFrameMargin, midY), size);
        case DragPart::Corner:
            return QRect(QPoint(inRight, inTop), size);
        case DragPart::None:
        case DragPart::Move:
            break;
    }
    return QRect();
}

bool boxContains(const QRect& box, const QPoint& p) {
    return p.x() >= box.x() && p.x() < right(box) && p.y() >= box.y() && p.y() < top(box);
}

// Handles come before the frame because their inner halves lie inside it: tested the other way
// round, a press there would move the object instead of sizing it.
DragPart pressedPart(const QRect& frame, const QPoint& point) {
    const DragPart handle = firstHandleAt(
        frame, point,
        {DragPart::Top, DragPart::Right, DragPart::Corner, DragPart::Bottom, DragPart::Left});
    if (handle != DragPart::None) return handle;
    return boxContains(frame, point) ? DragPart::Move : DragPart::None;
}

DragPart hoveredHandle(const QRect& frame, const QPoint& point) {
    return firstHandleAt(
        frame, point,
        {DragPart::Top, DragPart::Right, DragPart::Bottom, DragPart::Left, DragPart::Corner});
}

Qt::CursorShape handleCursor(DragPart handle) {
    switch (handle) {
        case DragPart::Top:
        case DragPart::Bottom:
            return Qt::SizeVerCursor;
        case DragPart::Right:
        case DragPart::Left:
            return Qt::SizeHorCursor;
        // The corner handle sits at the top right, so its pointer is the diagonal rising to the
        // right.
        case DragPart::Corner:
            return Qt::SizeBDiagCursor;
        case DragPart::None:
        case DragPart::Move:
            break;
    }
    return Qt::ArrowCursor;
}

DragStart startDrag(const QRect& frame, DragPart part, const QPoint& press) {
    DragStart start;
    start.part = part;
    start.frame = frame;
    start.press = press;
    // topLeft() is the corner at x and y, which is the bottom left on this canvas.
    start.origin = part == DragPart::Move ? frame.topLeft() : handleRect(frame, part).topLeft();
    return start;
}

std::optional<QRect> dragFrame(const DragStart& start, const QRect& f, const QPoint& pointer,
                               const QSize& canvas) {
    const int endX = canvas.width();   // NENDX
    const int topY = canvas.height();  // NTOPY
    const int px = pointer.x();
    const int py = pointer.y();
    const QSize s = start.frame.size();
    const QPoint d = start.origin;
    // Measured from the press, not from the last step, so clamped steps add up no error: bringing
    // the pointer back to the press restores the starting frame.
    QPoint n = d + (pointer - start.press);  // where the dragged handle or frame wants to go

    // The clamps below keep the frame inside the canvas as the drag table
    // has it; the last bound of each sizing case keeps the object at least
    // kMinObjectSize, so it can still be hit and sized.
    switch (start.part) {
        case DragPart::Top: {
            if (py <= 0) return std::nullopt;
            // On a canvas 400 high the handle stops at y = 396, which puts the frame's top at 398,
            // two pixels inside.
            if (n.y() + kHandleSize >= topY) n.setY(topY - kHandleSize);
            // This bound is where the handle of a frame kMinFrame high would sit. Applied last, it
            // wins if it conflicts with the canvas bound.
            n.setY(std::max(n.y(), f.y() + kMinFrame - kFrameMargin));
            return QRect(f.topLeft(), QSize(s.width(), s.height() + n.y() - d.y()));
        }
        case DragPart::Right: {
            if (px <= 0 || px >= endX) return std::nullopt;
            if (n.x() + kHandleSize > endX) n.setX(endX - kHandleSize);
            n.setX(std::max(n.x(), f.x() + kMinFrame - kFrameMargin));
            return QRect(f.topLeft(), QSize(s.width() + n.x() - d.x(), s.height()));
        }
        // Width and height are clamped separately, so one can rest at its limit while the other
        // still follows the pointer.
        case DragPart::Corner: {
            if (px <= 0 || px >= endX || py <= 0) return std::nullopt;
            if (n.x() + kHandleSize > endX) n.setX(endX - kHandleSize);
            n.setX(std::max(n.x(), f.x() + kMinFrame - kFrameMargin));
            if (n.y() + kHandleSize >= topY) n.setY(topY - kHandleSize);
            n.setY(std::max(n.y(), f.y() + kMinFrame - kFrameMargin));
            return QRect(f.topLeft(), QSize(s.width() + n.x() - d.x(), s.height() + n.y() - d.y()));
        }
        case DragPart::Bottom: {
            if (py <= 0 || py >= topY || px <= 0) return std::nullopt;
            n.setY(std::max(n.y(), 0));
            n.setY(std::min(n.y(), top(f) - kMinFrame - kFrameMargin));
            // The top edge must stay put, so height gains what y loses: with y 10, height 50 and
            // the handle dragged from 8 to 3, the frame gets y 5 and height 55, and its top
            // remains 60.
            return QRect(QPoint(f.x(), n.y() + kFrameMargin),
                         QSize(s.width(), s.height() + d.y() - n.y()));
        }
        case DragPart::Left: {
            if (px <= 0 || px >= endX) return std::nullopt;
            n.setX(std::max(n.x(), 0));
            n.setX(std::min(n.x(), right(f) - kMinFrame - kFrameMargin));
            // Likewise the right edge stays: x 20 and width 30, dragged 6 to the left, become x 14
            // and width 36, still ending at 50.
            return QRect(QPoint(n.x() + kFrameMargin, f.y()),
                         QSize(s.width() + d.x() - n.x(), s.height()));
        }
        case DragPart::Move: {
            if (px >= endX || py <= 0) return std::nullopt;
            // The right limit is tested first, so a frame too wide for both limits is held by its
            // right edge. On a canvas 300 wide, a frame of width 50 stops at x = 248.
            if (n.x() + f.width() > endX - kFrameMargin)
                n.setX(endX - kFrameMargin - f.width());
            else if (n.x() < kFrameMargin)
                n.setX(kFrameMargin);
            if (n.y() + f.height() > topY - kFrameMargin)
                n.setY(topY - kFrameMargin - f.height());
            else if (n.y() < kFrameMargin)
                n.setY(kFrameMargin);
            return QRect(n, f.size());
        }
        case DragPart::None:
            break;
    }
    return std::nullopt;
}

// Reports the object and not the frame line: frame 8,8 sized 24 x 14 reads as position 10,10 and
// size 20,10.
QString positionText(const QRect& frame) {
    const QRect box = boxInFrame(frame);
    return QStringLiteral("Position: %1,%2  Size: %3,%4")
        .arg(box.x(), 4)
        .arg(box.y())
        .arg(box.width(), 4)
        .arg(box.height());
}

}  // namespace qf
