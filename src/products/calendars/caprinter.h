#pragma once

#include "editor/printplan.h"

class QPaintDevice;
class QPainter;

namespace qf {

class CALENDAR1;

// The calendar printer's own drawing of a calendar straight onto a printer
// page, apart from the design picture that the sheet printer plays for
// calendar designs. Lengths go from canvas pixels to device pixels by the
// printer's scale factor; font sizes are points times 0.65 times the print
// scale.
class CAPRINTER {
public:
    // The print scale (NSC) from the plan; the scale factor is NSC times the
    // device's vertical resolution over 300 times the format's scale (SCAL).
    CAPRINTER(const PrintPlan& plan, const QPaintDevice& device);

    double NSC = 1.0;
    double scaleFactor = 1.0;  // device pixels per canvas pixel

    // Draws `calendar` where it stands on its canvas, the canvas's top left
    // at the painter's origin: title, the twelve month boxes with their
    // names, weekday letters and day cells as stored, no day marked. The
    // painter's state is kept.
    void CAEXPOSE(QPainter& page, const CALENDAR1& calendar) const;
};

}  // namespace qf
