#include "shell/qflogo.h"

#include <QPainter>
#include <QPainterPath>

namespace qf::shell {

QFLOGO::QFLOGO() : QIcon(picture()) {}

QPixmap QFLOGO::picture() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1F, 0x3D, 0x28), 1));
    p.setBrush(QColor(0x2E, 0x6B, 0x3F));
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 5, 5);

    // The vane of the quill, curving from the tip at the top right down to
    // the shaft at the bottom left.
    QPainterPath vane;
    vane.moveTo(27, 4);
    vane.cubicTo(18, 5, 10, 13, 9, 22);
    vane.lineTo(12, 20);
    vane.cubicTo(17, 18, 24, 12, 27, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(vane);
    p.setPen(QPen(QColor(0xE8, 0xE0, 0xC8), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(26, 5), QPointF(6, 27));
    // The ink line the nib leaves behind.
    p.setPen(QPen(QColor(0xF2, 0xD4, 0x7A), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 27), QPointF(14, 27));
    return pm;
}

}  // namespace qf::shell
