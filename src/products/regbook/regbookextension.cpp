#include "products/regbook/regbookextension.h"

#include <QPainter>
#include <QStatusBar>

#include "controls/canvascoords.h"
#include "dialogs/contextmenus.h"
#include "editor/guides.h"
#include "editor/layoutrecord.h"
#include "products/regbook/pagemarker.h"
#include "products/regbook/regbook.h"

namespace qf {

REGBOOK* RegBookExtension::regBook() const {
    return qobject_cast<REGBOOK*>(editor());
}

void RegBookExtension::paintUnder(QPainter& painter, const QSize& canvas, int, const QString&) {
    const REGBOOK* book = regBook();
    if (!book) return;
    const int high = canvas.height();
    if (book->ORECTP) {
        // The marker, then the page's right edge up from it (at X + 3) and
        // its bottom edge back to the left edge.
        const QPoint o = *book->ORECTP;
        painter.fillRect(canvasToWidget(pagemarker::square(o), high), Qt::black);
        const QPen edge = guidePen(GuideSolid, GuideBlack, 2);
        drawGuide(painter, edge, QPoint(o.x() + 3, o.y()), QPoint(o.x() + 3, book->NTOPY), high);
        drawGuide(painter, edge, o, QPoint(0, o.y()), high);
    }
    if (book->OGUIDELINE) {
        const int x = *book->OGUIDELINE;
        drawGuide(painter, guidePen(GuideBroken, GuideMarked), QPoint(x, 0), QPoint(x, book->NTOPY),
                  high);
    }
}

bool RegBookExtension::onMarker(const REGBOOK& book, const QPoint& point) const {
    return book.LEDLAY && book.ORECTP && !book.LPAGELOCK &&
           pagemarker::square(*book.ORECTP).contains(point);
}

void RegBookExtension::showSize(const QString& text) const {
    if (const REGBOOK* book = regBook(); book && book->SHELL())
        book->SHELL()->statusBar()->showMessage(text);
}

bool RegBookExtension::mouse(MousePhase phase, const CanvasMouse& event) {
    REGBOOK* book = regBook();
    if (!book) return false;
    if (phase == MousePhase::After && event.kind == CanvasMouse::Move) {
        // After the editor has set the pointer for the handles.
        if (onMarker(*book, event.point)) book->CANVAS()->setCursor(Qt::SizeFDiagCursor);
        return false;
    }
    if (phase == MousePhase::After && event.kind == CanvasMouse::Press) {
        // Only a press that selected nothing grabs the marker.
        if (event.button != Qt::LeftButton || book->NRECTNUM != 0 || !onMarker(*book, event.point))
            return false;
        pressPoint_ = event.point;
        ODRAGORI = *book->ORECTP;
        showSize(pagemarker::sizeText(pagemarker::pressSize(ODRAGORI, book->canvasSize())));
        return true;
    }
    if (phase == MousePhase::Claimed && event.kind == CanvasMouse::Drag) {
        if (!(event.buttons & Qt::LeftButton) || !book->LEDLAY || !book->ORECTP) return true;
        const std::optional<QPoint> to =
            pagemarker::dragged(ODRAGORI, pressPoint_, event.point, book->canvasSize());
        if (!to) return true;
        book->ORECTP = *to;
        book->LCHANGE = true;
        book->CANVAS()->update();
        showSize(pagemarker::sizeText(pagemarker::pageSize(*to, book->canvasSize())));
        return true;
    }
    return false;
}

void RegBookExtension::prepareCanvasMenu(ContextMenu& menu, int) {
    const REGBOOK* book = regBook();
    if (!book) return;
    book->LPAGELOCK ? menu.CHECKITEM(kLockItem) : menu.UNCHECKITEM(kLockItem);
}

void RegBookExtension::loadExtras(const LayoutRecord& record) {
    REGBOOK* book = regBook();
    if (!book) return;
    // A column holding its value for none leaves the editor's value alone.
    const int x = record.XSIZ.value_or(0);
    const int y = record.YSIZ.value_or(0);
    if (x != 0 && y != 0) book->setMarker(QPoint(x, y));
    if (const double margin = record.MSIZ.value_or(0.0); margin != 0) book->setMargin(margin);
    if (record.XTRA == QStringLiteral("L")) book->LPAGELOCK = true;
}

void RegBookExtension::saveExtras(LayoutRecord& record) {
    const REGBOOK* book = regBook();
    if (!book) return;
    record.XSIZ = book->ORECTP ? book->ORECTP->x() : 0;
    record.YSIZ = book->ORECTP ? book->ORECTP->y() : 0;
    record.MSIZ = book->NLMARGIN > 0 ? book->NLMARGIN : 0.0;
    record.XTRA = book->LPAGELOCK ? QStringLiteral("L") : QStringLiteral(" ");
}

void RegBookExtension::prepareSheet(FormatArray& copy, const QString&, int, bool) {
    // The marker's page on this print's paper and item only: without it the
    // next print is on the format's size again.
    const REGBOOK* book = regBook();
    if (!book || !book->ORECTP) return;
    const QSizeF page = pagemarker::pageSize(*book->ORECTP, book->canvasSize());
    copy.set(FormatArray::kSUBH, page.height());
    copy.set(FormatArray::kFHIG, page.height());
    copy.set(FormatArray::kSUBW, page.width());
    copy.set(FormatArray::kFWID, page.width());
}

void RegBookExtension::pictureFrame(QRect& frame) {
    const REGBOOK* book = regBook();
    if (book && book->ORECTP) frame = pagemarker::pageFrame(*book->ORECTP, book->canvasSize());
}

}  // namespace qf
