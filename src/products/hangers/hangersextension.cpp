#include "products/hangers/hangersextension.h"

#include <QPainter>
#include <cmath>

#include "controls/canvascoords.h"
#include "controls/picturecontrols.h"
#include "editor/editormode.h"
#include "editor/formatarray.h"
#include "editor/guides.h"
#include "editor/layouteditor.h"
#include "editor/printplan.h"

namespace qf {

namespace {

const QColor kLightGrey(242, 242, 242);

// The whole part of `inches` at `perInch` canvas pixels an inch.
int at(double inches, int perInch) {
    return static_cast<int>(inches * perInch);
}

}  // namespace

void drawDieCutGuides(QPainter& painter, const QSize& canvas, const QString& format,
                      double itemWidth) {
    if (!(itemWidth > 0)) return;
    const int wide = canvas.width();
    const int high = canvas.height();
    const QString code = format.trimmed();
    const bool twoHoles = code == u"HA02" || code == u"HA04";
    const bool highLowerLine = code == u"HA01" || code == u"HA02";

    // The band comes from the unrounded pixels an inch, not from the inch
    // scale: 101.6 gives 102 and a band of 25, not 26.
    const double perInch = wide / itemWidth;
    const int scale = static_cast<int>(std::floor(perInch + 0.5));
    const int band = static_cast<int>(std::floor(perInch / 4 + 0.5));
    const int halfBand = band / 2;

    const QPen bandPen = guidePen(kLightGrey, GuideSolid, band);
    drawGuide(painter, bandPen, {wide - halfBand, 0}, {wide - halfBand, high}, high);
    drawGuide(painter, bandPen, {0, high - halfBand}, {wide, high - halfBand}, high);
    drawGuide(painter, bandPen, {0, halfBand}, {wide, halfBand}, high);
    drawGuide(painter, bandPen, {halfBand, 0}, {halfBand, high}, high);

    const int radius = at(0.625, scale);
    const int diameter = at(1.25, scale);
    const int slitTop = high - at(1.25, scale);
    const int holeBottom = high - at(1.875, scale);
    const QPen slitPen = guidePen(kLightGrey, GuideSolid, 2);
    // A hole at centre column c, and its slit from the hole's outer side
    // down to the nearer side edge.
    const auto hole = [&](int c, bool slitRight) {
        const QRect box = canvasToWidget(QRect(c - radius, holeBottom, diameter, diameter), high);
        // The outline runs through the box's outer pixels, so the hole
        // covers the box and no more.
        painter.save();
        painter.setPen(guidePen(kLightGrey));
        painter.setBrush(kLightGrey);
        painter.drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
        if (slitRight)
            drawGuide(painter, slitPen, {c + radius, slitTop}, {wide, holeBottom}, high);
        else
            drawGuide(painter, slitPen, {c - radius, slitTop}, {0, holeBottom}, high);
    };
    const QPen dashed = guidePen(Qt::black, GuideBroken);
    if (twoHoles) {
        const int quarter = wide / 4;
        hole(quarter, false);
        hole(3 * quarter, true);
        drawGuide(painter, dashed, {wide / 2, high}, {wide / 2, 0}, high);
    } else {
        hole(wide / 2, false);
    }
    const int lower = at(highLowerLine ? 2.5 : 2.25, scale);
    drawGuide(painter, dashed, {0, lower}, {wide, lower}, high);
}

void HangersExtension::paintUnder(QPainter& painter, const QSize& canvas, int,
                                  const QString& format) {
    // An item width of 0 leaves out the guides alone; the design is still
    // painted over the canvas.
    if (editor()) drawDieCutGuides(painter, canvas, format, editor()->APRINTS.SUBW());
}

void HangersExtension::enterMode(int mode) {
    // The text commands work on the first text before the user clicks into
    // one, whether or not the window had the keyboard focus to notice it.
    if (mode != TextMode || !editor()) return;
    if (QWidget* first = editor()->__GETFIRSTTEXTOBJECT()) editor()->OSELEDIT = first;
}

void HangersExtension::prepareSheet(FormatArray& copy, const QString&, int form, bool) {
    // A single tag: its own width sets the paper and the feed centring.
    if (form == 2) copy.set(FormatArray::kFWID, copy.SUBW());
}

void HangersExtension::preparePlan(PrintPlan& plan, const PrintSettings&) {
    plan.inset = 0;
    plan.fixedEdge = true;
    switch (plan.form) {
        case 2:
            plan.positions = {1};
            break;
        case 3:
            plan.positions.removeAll(2);
            break;
        case 4:
            plan.positions.removeAll(1);
            break;
        default:
            break;
    }
}

void HangersExtension::__REDRAWTEXT() {
    LayoutEditor* e = editor();
    if (!e) return;
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        QWidget* control = e->ALAYOUT[n].control;
        if (control && !qobject_cast<ACONTROL*>(control)) control->update();
    }
}

}  // namespace qf
