#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace qf {

// The one conversion between canvas coordinates (origin at the bottom left,
// Y up, as designs store them) and widget coordinates (origin at the top
// left, Y down). A box with its bottom-left corner at canvas (x, y) and
// height h has its top edge at canvasHeight - y - h. The same formula turns
// a widget rectangle back into its canvas box.
inline QRect canvasToWidget(const QRect& box, int canvasHeight) {
    return QRect(box.x(), canvasHeight - box.y() - box.height(), box.width(), box.height());
}
inline QRect widgetToCanvas(const QRect& rect, int canvasHeight) {
    return canvasToWidget(rect, canvasHeight);
}

// The smallest width and height of an object's box: the sizing handles
// leave no less, and a box without area could no longer be hit or sized.
inline constexpr int kMinObjectSize = 4;

// Places a control over its canvas box: `origin` is the box's bottom-left
// corner in canvas coordinates of the control's parent (the canvas, whose
// height is the canvas height). Sizes below kMinObjectSize are raised to it.
void placeOnCanvas(QWidget* control, const QPoint& origin, const QSize& size);
// The bottom-left corner of a placed control in canvas coordinates.
QPoint canvasOrigin(const QWidget* control);

}  // namespace qf

namespace qf {

// Controls on the canvas take the mouse only while enabled: a disabled one
// lets presses through to the editor window beneath it. Call from the
// control's constructor and its changeEvent().
void passMouseWhileDisabled(QWidget* control);

}  // namespace qf
