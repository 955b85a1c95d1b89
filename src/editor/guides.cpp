/*
 * Turns numeric pen codes into a QPen, the code overload handing over to the colour one, and draws
 * lines after flipping Y.
 */
#include "editor/guides.h"

#include <QPainter>

namespace qf {

QColor guideMarkedColour() {
    return QColor(0, 0, 255);
}

QPen guidePen(const QColor& colour, int style, int width) {
    // Negative widths become 0, a cosmetic pen in Qt.
    return QPen(colour, qMax(0, width), style == GuideBroken ? Qt::DashLine : Qt::SolidLine);
}

QPen guidePen(int style, int colour, int width) {
    return guidePen(colour == GuideMarked ? guideMarkedColour() : QColor(Qt::black), style, width);
}

void drawGuide(QPainter& painter, const QPen& pen, const QPoint& from, const QPoint& to,
               int canvasHeight) {
    // Canvas pixel (x, y) is the widget pixel (x, canvasHeight - 1 - y).
    const auto row = [canvasHeight](const QPoint& p) {
        // At height 100, y = 0 gives row 99 and y = 99 row 0.
        return QPoint(p.x(), canvasHeight - 1 - p.y());
    };
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(row(from), row(to));
    painter.restore();
}

}  // namespace qf
