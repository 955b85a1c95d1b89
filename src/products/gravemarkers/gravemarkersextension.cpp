#include "products/gravemarkers/gravemarkersextension.h"

#include <QPainter>
#include <algorithm>

#include "editor/formatarray.h"
#include "editor/guides.h"
#include "editor/layouteditor.h"
#include "editor/printplan.h"
#include "runtime/gui/designpicture.h"

namespace qf {

bool isFoldOver(const QString& format) {
    return format == u"GM03" || format == u"GM04";
}

void paintTentCopy(QPainter& painter, const QSize& canvas, int designHeight,
                   const rt::DesignPicture& design) {
    // The band from the top of the design area to the top of the canvas,
    // in widget rows; a half turn about its centre maps it onto itself.
    const int band = canvas.height() - designHeight;
    if (band <= 0 || design.isNull()) return;
    painter.save();
    painter.translate(canvas.width(), band);
    painter.rotate(180);
    design.play(painter, QRectF(0, 0, canvas.width(), band));
    painter.restore();
}

int GraveMarkersExtension::designHeight(const QSize& canvas, const QString& format) {
    return isFoldOver(format) ? canvas.height() >> 1 : canvas.height();
}

void GraveMarkersExtension::paintUnder(QPainter& painter, const QSize& canvas, int,
                                       const QString& format) {
    if (!isFoldOver(format)) return;
    // Along the top row of the lower half, the edge the tent-sign copy
    // turns about.
    const int y = designHeight(canvas, format) - 1;
    drawGuide(painter, guidePen(GuideSolid), QPoint(0, y), QPoint(canvas.width() - 1, y),
              canvas.height());
}

void GraveMarkersExtension::paintOver(QPainter& painter, const QSize& canvas, int,
                                      const QString& format) {
    // Only in preview: select, background and text mode show the half
    // being designed alone.
    LayoutEditor* e = editor();
    if (format != u"GM04" || !e || e->LEDLAY || e->LTEDIT) return;
    paintTentCopy(painter, canvas, e->NTOPY, e->METAGET());
}

bool GraveMarkersExtension::mouse(MousePhase phase, const CanvasMouse& event) {
    // A press above the design area of a fold-over format, with any button
    // in any mode, only closes the context menu: the selection, the grab
    // and the add point stay as they were.
    LayoutEditor* e = editor();
    if (phase != MousePhase::Before || event.kind != CanvasMouse::Press || !e ||
        !isFoldOver(e->CFORMAT) || event.point.y() <= e->NTOPY)
        return false;
    e->CONTEXTMENU.clear();
    if (ContextMenu* menu = e->shownMenu()) {
        menu->hide();
        menu->deleteLater();
    }
    return true;
}

void GraveMarkersExtension::prepareSheet(FormatArray& copy, const QString& format, int form, bool) {
    // The design picture of a fold-over format holds its lower half alone:
    // its item is that half, so the design keeps its proportions and the
    // tent sign's turned copy fills the other half.
    if (isFoldOver(format)) copy.set(FormatArray::kSUBH, copy.SUBH() / 2);
    // Form 3 is a 5 1/2 x 8 1/2 inch form, printed in landscape.
    if (form == 3) {
        copy.set(FormatArray::kFHIG, 5.5);
        copy.set(FormatArray::kFWID, 8.5);
    }
}

void GraveMarkersExtension::preparePlan(PrintPlan& plan, const PrintSettings&) {
    // A landscape sheet holds one marker; form 2 prints the upper marker of
    // each pair (the even positions), only those the sheet has, and in
    // landscape the first pair's alone.
    const int last = plan.items();
    plan.positions.clear();
    if (plan.form == 2) {
        for (int k = 2; k <= std::min(plan.landscape ? 2 : last, last); k += 2) plan.positions << k;
    } else {
        for (int k = 1; k <= (plan.landscape ? 1 : last); ++k) plan.positions << k;
    }
    plan.turnedCopy = plan.formatCode == u"GM04";
}

void GraveMarkersExtension::placeItem(ItemPlacement& item) {
    // The sheet folds across the middle of the paper, which is the middle
    // of the printable area on a printer with even margins, whatever their
    // width. A fold-over item hangs from there, centred across, so the design
    // keeps the distance from the fold it has on screen and the tent sign's
    // turned copy meets it at the fold, face over face. The format's origin
    // and the adjustments move it from there as from the page's corner.
    if (!isFoldOver(item.format)) return;
    const int fold = item.page.height() / 2;
    item.rect.translate((item.page.width() - item.rect.width()) / 2,
                        fold - (item.page.height() - item.rect.height()));
}

}  // namespace qf
