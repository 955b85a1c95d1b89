#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

namespace qf {

// The smallest width and height of an object's box: the sizing handles
// leave no less, and a box without area could no longer be hit or sized.
inline constexpr int kMinObjectSize = 4;

// Places a control over its canvas box: `origin` is the box's bottom-left
// corner in canvas coordinates of the control's parent (the canvas, whose
// height is the canvas height). Sizes below kMinObjectSize are raised to it.
void placeOnCanvas(QWidget* control, const QPoint& origin, const QSize& size);
// The bottom-left corner of a placed control in canvas coordinates.
QPoint canvasOrigin(const QWidget* control);

// Controls on the canvas take the mouse only while enabled: a disabled one
// lets presses through to the editor window beneath it. Call from the
// control's constructor and its changeEvent().
void passMouseWhileDisabled(QWidget* control);

}  // namespace qf
