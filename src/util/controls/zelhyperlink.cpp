#include "util/controls/zelhyperlink.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include "runtime/gui/dispatch.h"

namespace qf::util {

namespace {

// The text is opened only when it is a web or mail address: a local file or
// program is never started from a link.
void openAddress(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
    const bool mail = scheme == u"mailto" && !url.path().isEmpty();
    if (url.isValid() && (web || mail)) QDesktopServices::openUrl(url);
}

}  // namespace

CURSOR_HAND::CURSOR_HAND()
    : QCursor(QPixmap(QStringLiteral(":/util/controls/cursor_hand.png")), 12, 1) {}

ZELHYPERLINK::ZELHYPERLINK(QWidget* owner) : ZELCUSTOMTEXTCNTRL(owner) {
    show();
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
    if (!action.trimmed().isEmpty()) {
        openAddress(action);
        return;
    }
    const QByteArray name = objectName().toLatin1();
    if (QWidget* owner = parentWidget(); owner && !name.isEmpty() && rt::hasMethod(owner, name)) {
        rt::invokeMethod(owner, name);
        return;
    }
    openAddress(CAPTION());
}

}  // namespace qf::util
