/*
 * Sets the link's look in the constructor, fits and paints it in DRAW, and turns a left click into
 * one of three targets. mouseReleaseEvent hands a qualifying release to click, which stops at the
 * first target that applies.
 */
#include "util/controls/zelhyperlink.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "runtime/gui/dispatch.h"
#include "runtime/gui/weblink.h"

namespace qf::util {

CURSOR_HAND::CURSOR_HAND()
    : QCursor(QPixmap(QStringLiteral(":/util/controls/cursor_hand.png")), 12, 1) {}

ZELHYPERLINK::ZELHYPERLINK(QWidget* owner) : ZELCUSTOMTEXTCNTRL(owner) {
    show();
    // With no font held and none set on the owner, this gives the window the stock ANSI variable
    // font, which the read below then picks up.
    FONT(std::nullopt);
    // The font read may be a copy of the owner's; underlining it leaves the
    // owner's font as it was.
    FontObject underlined = FONT();
    underlined.setUNDERLINE(true);
    setFONT(underlined);
    setTEXTCOLOR(QColor(0, 0, 255));
    setCursor(linkCursor_);
    UPDATE();
}

bool ZELHYPERLINK::setTRANSPARENT(bool on) {
    transparent_ = on;
    UPDATE();
    return on;
}

void ZELHYPERLINK::DRAW(QPainter& dc) {
    const QFont font = paintFont();
    dc.setFont(font);
    const QString text = CAPTION();
    if (autoSize_) {
        const QFontMetrics metrics(font);
        const QSize extent(metrics.horizontalAdvance(text), metrics.height());
        // The comparison keeps a paint that already fits from resizing again, which would ask for
        // yet another paint.
        if (size() != extent) resize(extent);
    }
    __SETCOLORS(dc);
    if (!transparent_) dc.fillRect(rect(), dc.background().color());
    const QFontMetrics metrics(font);
    dc.drawText(QPoint(0, metrics.ascent()), text);
}

void ZELHYPERLINK::mouseReleaseEvent(QMouseEvent* event) {
    ZELCUSTOMTEXTCNTRL::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

void ZELHYPERLINK::click() {
    const QString action = ACTION();
    // An action made only of blanks counts as none.
    if (!action.trimmed().isEmpty()) {
        rt::openWebOrMailAddress(action);
        return;
    }
    const QByteArray name = objectName().toLatin1();
    if (QWidget* owner = parentWidget(); owner && !name.isEmpty() && rt::hasMethod(owner, name)) {
        rt::invokeMethod(owner, name);
        return;
    }
    rt::openWebOrMailAddress(CAPTION());
}

}  // namespace qf::util
