#include "editor/printplan.h"

#include <cstdlib>

#include "common/printsetup.h"

namespace qf {

namespace {

// The step of the print adjustment's moves, in inches.
constexpr double kAdjustStep = 0.03125;

// Inches to device pixels, cut toward zero like every term of the placement.
int px(double inches, int dpi) {
    return static_cast<int>(inches * dpi);
}

}  // namespace

int PrintPlan::itemsOnSheet(const FormatArray& format) {
    const int n = format.NSUB();
    return n >= 1 && n <= FormatArray::kItems ? n : 1;
}

int PrintPlan::sheetsFor(int count) const {
    if (positions.isEmpty() || count < 1) return 0;
    return int((count + positions.size() - 1) / positions.size());
}

PrintPlan PrintPlan::make(const FormatArray& preparedCopy, const QString& formatCode,
                          const PrintRequest& request, const PrintSettings& settings) {
    PrintPlan plan;
    plan.format = preparedCopy;
    plan.formatCode = formatCode;
    plan.form = request.NFORM >= 2 ? request.NFORM : 1;
    plan.copies = request.copies;
    plan.landscape = request.landscape;
    // Adjustments outside their ranges are ignored, not clipped.
    if (std::abs(request.NSADJ) > 0 && std::abs(request.NSADJ) <= 20) plan.sAdjust = request.NSADJ;
    if (std::abs(request.NHADJ) > 0 && std::abs(request.NHADJ) <= 64) plan.hAdjust = request.NHADJ;
    if (std::abs(request.NVADJ) > 0 && std::abs(request.NVADJ) <= 64) plan.vAdjust = request.NVADJ;
    plan.scale = 1.0 + plan.sAdjust / 100.0;
    plan.hOffset = plan.hAdjust * kAdjustStep;
    plan.vOffset = plan.vAdjust * kAdjustStep;
    if (preparedCopy.SCAL() > 0) plan.canvasScale = preparedCopy.SCAL();
    for (int k = 1; k <= plan.items(); ++k) plan.positions << k;

    // A sheet smaller than the paper the printer feeds is moved to where the
    // feed puts it, unless the program sets the paper to the sheet's size.
    const double high = preparedCopy.FHIG();
    const double wide = preparedCopy.FWID();
    if (settings.setPaperSize) {
        plan.paperLength = int((plan.landscape ? wide : high) * 254);
        plan.paperWidth = int((plan.landscape ? high : wide) * 254);
    } else if (plan.landscape) {
        if (wide > 0 && wide < 11 && settings.rightEdgeFirst) plan.hOffset += 11 - wide;
        if (settings.manualFeedEdge) {
            if (settings.rightEdgeFirst && high > 0 && high < 8.5) plan.vOffset += 8.5 - high;
        } else if (high > 0 && high < 8.5) {
            plan.vOffset += (8.5 - high) / 2;
        }
    } else {
        if (high > 0 && high < 11) plan.vOffset += 11 - high;
        if (!settings.manualFeedEdge && wide > 0 && wide < 8.5) plan.hOffset += (8.5 - wide) / 2;
    }
    return plan;
}

PrintPlan PrintPlan::withoutAdjustment() const {
    PrintPlan plain = *this;
    plain.hOffset -= hAdjust * kAdjustStep;
    plain.vOffset -= vAdjust * kAdjustStep;
    plain.scale = scale / (1.0 + sAdjust / 100.0);
    plain.hAdjust = plain.vAdjust = plain.sAdjust = 0;
    return plain;
}

QSizeF PrintPlan::fileSheet() const {
    const double wide = landscape ? format.FHIG() : format.FWID();
    const double high = landscape ? format.FWID() : format.FHIG();
    return fileSheetFor(QSizeF(wide, high));
}

ItemPlacement PrintPlan::place(int k, int dpiX, int dpiY, const QSize& page) const {
    ItemPlacement p;
    p.item = k;
    p.form = form;
    p.format = formatCode;
    p.dpiX = dpiX;
    p.dpiY = dpiY;
    p.page = page;
    // Each axis by its own resolution; the item's bottom-left corner sits at
    // its origin measured up from the bottom of the page, and scaling grows
    // it up and to the right from there.
    const int marginX = fixedEdge ? px(kFixedEdge, dpiX)
                                  : static_cast<int>(margin * (dpiX / 300.0 * scale * canvasScale));
    const int marginY = fixedEdge ? px(kFixedEdge, dpiY)
                                  : static_cast<int>(margin * (dpiY / 300.0 * scale * canvasScale));
    const int x = px(format.itemX(k), dpiX) + px(hOffset, dpiX) - marginX;
    const int y = px(format.itemY(k), dpiY) + px(vOffset, dpiY) - marginY;
    const int w = static_cast<int>((format.SUBW() - inset) * dpiX * scale);
    const int h = static_cast<int>((format.SUBH() - inset) * dpiY * scale);
    p.rect = QRect(x, page.height() - (y + h), w, h);
    return p;
}

}  // namespace qf
