#include "products/yahrzeit/yahrzeitextension.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "dialogs/contextmenus.h"
#include "editor/guides.h"
#include "editor/layouteditor.h"
#include "editor/printplan.h"
#include "products/yahrzeit/yahrzeitfields.h"

namespace qf {

namespace {

const QColor kBandGrey(242, 242, 242);

// The field menu's dedication items, by code "1" to "4".
constexpr int kDedicationItems[] = {28166, 28167, 28168, 28169};

}  // namespace

int yahrzeitBandWidth(int canvasWidth, double itemWidth) {
    if (!(itemWidth > 0)) return 0;
    // A tiny item width would give a band far wider than any canvas.
    const double band = std::min(canvasWidth / itemWidth / 4.0, 1.0e6);
    return static_cast<int>(std::lround(band));
}

QList<int> yahrzeitFoldLines(const QString& format, int canvasWidth) {
    if (format == u"YZ04") return {static_cast<int>(canvasWidth / 2.0)};
    if (format == u"YZ09") {
        const double third = canvasWidth / 3.0;
        return {static_cast<int>(third), static_cast<int>(third * 2)};
    }
    return {};
}

void YahrzeitExtension::paintUnder(QPainter& painter, const QSize& canvas, int,
                                   const QString& format) {
    const int wide = canvas.width();
    const int high = canvas.height();
    const double itemWidth = editor() ? editor()->APRINTS.SUBW() : 0.0;
    const int band = yahrzeitBandWidth(wide, itemWidth);
    const int half = band >> 1;

    if (format != u"YZ07") {
        // Each line's outer side lies on its canvas edge.
        const QPen pen = guidePen(kBandGrey, GuideSolid, band);
        drawGuide(painter, pen, QPoint(wide - half, 0), QPoint(wide - half, high), high);
        drawGuide(painter, pen, QPoint(0, high - half), QPoint(wide, high - half), high);
        drawGuide(painter, pen, QPoint(0, half), QPoint(wide, half), high);
        drawGuide(painter, pen, QPoint(half, 0), QPoint(half, high), high);
    }
    for (int x : yahrzeitFoldLines(format, wide)) {
        drawGuide(painter, guidePen(kBandGrey, GuideSolid, band * 2), QPoint(x, 0), QPoint(x, high),
                  high);
        drawGuide(painter, guidePen(GuideBroken), QPoint(x, 0), QPoint(x, high), high);
    }
}

void YahrzeitExtension::prepareMenu(ContextMenu& menu, int slot) {
    if (menu.menuClass() != u"YDMENU" || !editor()) return;
    const int code = dedicationCode(editor()->ALAYOUT.at(slot).descriptor).digitValue();
    if (code >= 1 && code <= 4) menu.CHECKITEM(kDedicationItems[code - 1]);
}

void YahrzeitExtension::preparePlan(PrintPlan& plan, const PrintSettings&) {
    plan.inset = 0;
    plan.fixedEdge = true;
}

}  // namespace qf
