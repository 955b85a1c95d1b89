/*
 * Draws the splash pictures of two branded editions in memory and paints them centred on a grey
 * ground. Each edition's class hands its finished picture to the shared base class, which keeps
 * it, so a repaint only copies it instead of drawing it anew. The window starts hidden: whoever
 * creates it sets its geometry and shows it.
 */
#include "shell/splashwindow.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "shell/qflogo.h"

namespace qf::shell {

namespace {

// The splash's one fixed background colour, a light grey.
const QColor kBackground(0xC0, 0xC0, 0xC0);

// Sizes are in pixels, not points, so the text fits the fixed pixel rectangles whatever the
// screen's resolution.
QFont serif(int pixelSize, bool bold = false, bool italic = false) {
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

}  // namespace

SplashWindow::SplashWindow(QWidget* owner, const QImage& picture)
    : QWidget(owner), picture_(picture) {
    // Qt then skips erasing the background, so paintEvent must cover every pixel itself, which its
    // fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const QRect r(QPoint(0, 0), picture_.size());
    // Moves the picture's centre onto the window's: at 1000 x 700 the 667 x 385 picture starts at
    // (499 - 333, 349 - 192) = (166, 157). In a smaller window the offset turns negative and both
    // sides are cut off.
    p.drawImage(r.translated(rect().center() - r.center()), picture_);
}

OPENSHOW::OPENSHOW(QWidget* owner) : SplashWindow(owner, IDT_HARWICK()) {
    setObjectName(QStringLiteral("OPENSHOW"));
}

QImage OPENSHOW::IDT_HARWICK() {
    QImage img(667, 385, QImage::Format_RGB32);
    img.fill(QColor(0xF7, 0xF3, 0xE8));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A double rule frame, as on a printed memorial card.
    p.setPen(QPen(QColor(0x5A, 0x3E, 0x1B), 3));
    p.drawRect(QRectF(14, 14, 639, 357));
    p.setPen(QPen(QColor(0x5A, 0x3E, 0x1B), 1));
    p.drawRect(QRectF(22, 22, 623, 341));
    p.drawPixmap(QRect(301, 48, 64, 64), QFLOGO::picture());
    p.setPen(QColor(0x3B, 0x2A, 0x12));
    p.setFont(serif(44, true));
    p.drawText(QRect(0, 130, 667, 60), Qt::AlignCenter, QStringLiteral("The Harwick Company"));
    p.setFont(serif(24, false, true));
    p.drawText(QRect(0, 195, 667, 40), Qt::AlignCenter, QStringLiteral("Edition of Quillfern"));
    p.setPen(QPen(QColor(0x8A, 0x6A, 0x2E), 1));
    p.drawLine(QPointF(213, 250), QPointF(454, 250));
    p.setPen(QColor(0x5A, 0x3E, 0x1B));
    p.setFont(serif(18));
    p.drawText(QRect(0, 265, 667, 60), Qt::AlignCenter,
               QStringLiteral("Memorial stationery, designed and printed with care"));
    return img;
}

OPENSHOW_1::OPENSHOW_1(QWidget* owner) : SplashWindow(owner, IDT_SELBROOK()) {
    setObjectName(QStringLiteral("OPENSHOW_1"));
}

QImage OPENSHOW_1::IDT_SELBROOK() {
    QImage img(765, 153, QImage::Format_RGB32);
    QLinearGradient band(0, 0, 0, 153);
    band.setColorAt(0, QColor(0x1E, 0x2F, 0x4F));
    band.setColorAt(1, QColor(0x2F, 0x4A, 0x78));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A new QImage holds undefined pixels, so this fill must cover the whole picture before the
    // rest is drawn.
    p.fillRect(img.rect(), band);
    p.setPen(QPen(QColor(0xD8, 0xC3, 0x7E), 2));
    p.drawLine(QPointF(0, 10), QPointF(765, 10));
    p.drawLine(QPointF(0, 143), QPointF(765, 143));
    p.drawPixmap(QRect(40, 44, 64, 64), QFLOGO::picture());
    p.setPen(Qt::white);
    p.setFont(serif(50, true));
    p.drawText(QRect(130, 20, 620, 70), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Selbrook Press"));
    p.setPen(QColor(0xD8, 0xC3, 0x7E));
    p.setFont(serif(22, false, true));
    p.drawText(QRect(132, 88, 620, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Edition of Quillfern"));
    return img;
}

}  // namespace qf::shell
