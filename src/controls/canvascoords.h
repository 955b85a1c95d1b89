#pragma once

#include <QRect>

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

}  // namespace qf
