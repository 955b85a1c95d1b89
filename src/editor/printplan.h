#pragma once

#include <QList>
#include <QPageSize>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

#include "editor/formatarray.h"
#include "editor/productextension.h"

namespace qf {

// What the print dialog hands back for one print, plus the orientation the
// printing device has after the dialog (its Setup may have changed it).
struct PrintRequest {
    int NCARDS = 0;
    int NFORM = 0;
    int NSADJ = 0;  // scale, percent
    int NHADJ = 0;  // 1/32 inch, positive to the right
    int NVADJ = 0;  // 1/32 inch, positive upward
    bool LLAND = false;
    bool landscape = false;
    int copies = 1;
};

// The three printer settings of the workstation (GLPSETSIZ, GLPMFEDGE,
// GLRITEDGE), read at every print.
struct PrintSettings {
    bool setPaperSize = false;
    bool manualFeedEdge = true;
    bool rightEdgeFirst = true;
};

// Everything the sheet printer needs, worked out once from a copy of the
// format array (already prepared by the product for this print), the dialog's
// values and the settings. Printing never writes back into the editor's array.
struct PrintPlan {
    FormatArray format;
    QString formatCode;
    int form = 1;
    int copies = 1;
    bool landscape = false;
    double scale = 1.0;    // 1 + NSADJ / 100 when 0 < |NSADJ| <= 20
    double hOffset = 0.0;  // inches, adjustment plus sheet offset
    double vOffset = 0.0;  // inches, upward
    // The print adjustment as it was taken (NHADJ, NVADJ in 1/32 inch,
    // NSADJ in percent), 0 where it was out of its range.
    int hAdjust = 0;
    int vAdjust = 0;
    int sAdjust = 0;
    double canvasScale = 1.8;  // SCAL, 1.8 when not above 0
    int margin = 0;            // the editor's NMARGIN, canvas pixels
    // The sheet's paper length and width in tenths of a millimetre, for
    // _SETPAPERSIZE, when the settings ask the program to set it; else 0.
    int paperLength = 0;
    int paperWidth = 0;
    bool setsPaper() const { return paperLength > 0 && paperWidth > 0; }

    // What the product's preparePlan may change after make():
    // inches taken off SUBW and SUBH for the drawn item;
    double inset = 0.5;
    // a fixed edge allowance of kFixedEdge inches instead of NMARGIN scaled
    // like the item;
    bool fixedEdge = false;
    static constexpr double kFixedEdge = 0.25;
    // the positions printed on each sheet, 1-based (1..items() by default);
    // the sheet count follows from them;
    QList<int> positions;
    // each printed item played again turned 180 degrees about the centre
    // of the printable area;
    bool turnedCopy = false;
    // the paper of the job when the settings do not set the paper size.
    std::optional<QPageSize::PageSizeId> standardPaper;

    // The paper of a job printed to a file when the plan sets none: the
    // letter paper the sheet offsets are worked out for, grown to the sheet
    // where the sheet is larger. Portrait width and length in inches.
    QSizeF fileSheet() const;

    static PrintPlan make(const FormatArray& preparedCopy, const QString& formatCode,
                          const PrintRequest& request, const PrintSettings& settings);
    // The same plan without its print adjustment.
    PrintPlan withoutAdjustment() const;

    // Items on the sheet: NSUB when it lies in 1..10, else 1.
    int items() const { return itemsOnSheet(format); }
    static int itemsOnSheet(const FormatArray& format);
    // Sheets for `count` items over the positions printed; 0 when it
    // prints no position.
    int sheetsFor(int count) const;

    // Item k (1-based) on a printable page of `page` device pixels at the
    // given resolutions, before the product's placement hook: rect in device
    // pixels, origin at the top left of the printable page, Y down.
    ItemPlacement place(int k, int dpiX, int dpiY, const QSize& page) const;
};

}  // namespace qf
