#include "products/programs/programsextension.h"

#include <QPainter>

#include "dialogs/contextmenus.h"
#include "editor/guides.h"
#include "editor/layouteditor.h"
#include "editor/layoutrecord.h"
#include "editor/printplan.h"

namespace qf {

namespace {

constexpr int kSetTabLeftItem = 10615;

void verticalGuide(QPainter& painter, const QPen& pen, int x, int from, int to, int canvasHeight) {
    drawGuide(painter, pen, QPoint(x, from), QPoint(x, to), canvasHeight);
}

}  // namespace

bool ProgramsExtension::__ISTAB() const {
    return editor() && tabs::isTabbed(editor()->CFORMAT);
}

bool ProgramsExtension::__GETTABSPOS() const {
    return tabs::isLeftCode(tabs.CTABSIZE);
}

int ProgramsExtension::__GETCENTER() const {
    return editor() ? tabs::foldX(editor()->CFORMAT, editor()->NENDX, tabs) : 0;
}

std::optional<int> ProgramsExtension::OLO() const {
    if (!editor()) return std::nullopt;
    return tabs::tabLineX(editor()->CFORMAT, editor()->NENDX, tabs);
}

QRect ProgramsExtension::OTREC(int box) const {
    if (!editor()) return QRect();
    return tabs::rulerBox(box, editor()->CFORMAT, editor()->NENDX, editor()->NTOPY, tabs);
}

void ProgramsExtension::SETTABSLEFT() {
    tabs::switchSide(tabs);
    if (LayoutEditor* e = editor()) {
        e->LCHANGE = true;  // the side and code are saved with the design
        e->CANVAS()->update();
    }
}

void ProgramsExtension::paintUnder(QPainter& painter, const QSize& canvas, int,
                                   const QString& format) {
    const LayoutEditor* e = editor();
    if (!e) return;
    // Measured from the design's width, down through the whole canvas.
    const int width = e->NENDX;
    const int top = e->NTOPY;
    const int height = canvas.height();
    if (format == u"PG02" || format == u"PG03") {
        const QPen pen = guidePen(GuideSolid);
        verticalGuide(painter, pen, width / 3, -1, top, height);
        verticalGuide(painter, pen, 2 * (width / 3) + 2, -1, top, height);
    } else if (__ISTAB()) {
        if (!tabs.LNOLINE)
            verticalGuide(painter, guidePen(QColor(230, 230, 230)), __GETCENTER(), -1, top, height);
    } else {
        verticalGuide(painter, guidePen(GuideSolid), width / 2, -1, top, height);
    }
}

void ProgramsExtension::paintOver(QPainter& painter, const QSize& canvas, int, const QString&) {
    const LayoutEditor* e = editor();
    if (!e || !__ISTAB()) return;
    const int height = canvas.height();
    if (const std::optional<int> x = OLO())
        verticalGuide(painter, guidePen(GuideBroken), *x, 0, e->NTOPY, height);
    if (!e->LEDLAY) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(guidePen(GuideSolid, GuideBlack));
    for (int box = 0; box < kRulerBoxes; ++box) {
        const QRect r = OTREC(box);
        // The outline covers one pixel more than the rectangle on each axis.
        const QRect onWidget(r.left(), height - 1 - r.bottom(), r.width() - 1, r.height() - 1);
        painter.setBrush(box == kNoTabBox ? QBrush(Qt::NoBrush) : QBrush(Qt::black));
        painter.drawRect(onWidget);
    }
    painter.restore();
}

int ProgramsExtension::rulerBoxAt(const QPoint& point) const {
    const LayoutEditor* e = editor();
    if (!e || !e->LEDLAY || !__ISTAB()) return -1;
    return tabs::rulerBoxAt(point, e->CFORMAT, e->NENDX, e->NTOPY, tabs);
}

bool ProgramsExtension::mouse(MousePhase phase, const CanvasMouse& event) {
    LayoutEditor* e = editor();
    if (!e) return false;
    if (phase == MousePhase::Before) {
        // A drag with the left button closes the tip before anything moves.
        if (event.kind == CanvasMouse::Drag && (event.buttons & Qt::LeftButton) && e->LEDLAY &&
            __ISTAB())
            closeTip();
        return false;
    }
    if (phase != MousePhase::After) return false;
    if (event.kind == CanvasMouse::Press) {
        // Any mouse button: a right press has had its menu first. The menu
        // key only opens the menu; it never sets the tab under the pointer.
        if (event.menuKey) return false;
        const int box = rulerBoxAt(event.point);
        if (box < 0) return false;
        tabs::pressBox(tabs, box);
        e->LCHANGE = true;
        e->CANVAS()->update();
    } else if (event.kind == CanvasMouse::Move && e->LEDLAY && __ISTAB()) {
        const int box = rulerBoxAt(event.point);
        if (box < 0) {
            closeTip();
            return false;
        }
        // Over the sizing pointer a handle below may have set.
        e->CANVAS()->setCursor(Qt::ArrowCursor);
        if (!OTABMSG) showTip(box, event.point);
    }
    return false;
}

void ProgramsExtension::showTip(int box, const QPoint& point) {
    LayoutEditor* e = editor();
    auto* tip = new TABMSG(e, tabs::tipText(box));
    // Below and to the left of the pointer: the tip's top-right corner two
    // pixels left of it and two below.
    const QPoint at = e->CANVAS()->mapToGlobal(e->CANVAS()->toWidget(point));
    tip->move(at.x() - 2 - tip->width(), at.y() + 2);
    tip->show();
    OTABMSG = tip;
    e->setFocus();
}

void ProgramsExtension::closeTip() {
    delete OTABMSG.data();
}

void ProgramsExtension::prepareCanvasMenu(ContextMenu& menu, int) {
    if (tabs.LSETTABSLEFT)
        menu.CHECKITEM(kSetTabLeftItem);
    else
        menu.UNCHECKITEM(kSetTabLeftItem);
}

void ProgramsExtension::loadExtras(const LayoutRecord& record) {
    tabs::loadStored(tabs, record.XTRA.value_or(QString()), record.MSIZ.value_or(0.0));
}

void ProgramsExtension::saveExtras(LayoutRecord& record) {
    // Every program format keeps them, tabbed or not.
    record.XTRA = tabs::storedCode(tabs.CTABSIZE);
    record.MSIZ = tabs.LNOLINE ? 1.0 : 0.0;
}

void ProgramsExtension::preparePlan(PrintPlan& plan, const PrintSettings& settings) {
    if (settings.setPaperSize) return;  // the sheet's own size is set instead
    // A sheet 8.5 inches wide and 14 high as the format states it for its
    // orientation goes on legal paper. The feed offsets of smaller sheets
    // never apply to it, so the plan holds the user's adjustments alone.
    const double high = plan.format.FHIG();
    const double wide = plan.format.FWID();
    const bool legal = plan.landscape ? high == 8.5 && wide == 14.0 : wide == 8.5 && high == 14.0;
    if (legal) plan.standardPaper = QPageSize::Legal;
}

}  // namespace qf
