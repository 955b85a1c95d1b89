#include "products/regbook/regbook.h"

#include "dialogs/smalldialogs.h"
#include "products/regbook/pagemarker.h"

namespace qf {

REGBOOK::REGBOOK(const ProductProfile& profile, const QString& startKey,
                 shell::STANDARDSHELLWINDOW* shell, QWidget* parent)
    : LayoutEditor(profile, startKey, shell, parent) {}

void REGBOOK::setMarker(const QPoint& origin) {
    ORECTP = pagemarker::keepOnCanvas(origin, canvasSize());
}

void REGBOOK::setMargin(double inches) {
    NLMARGIN = inches;
    OGUIDELINE = pagemarker::marginGuideX(NLMARGIN, APRINTS.FWID(), NENDX);
}

void REGBOOK::SETSIZE() {
    setMarker(OADPOINT.value_or(QPoint(200, NTOPY - 200)));
    LCHANGE = true;
    CANVAS()->update();
}

void REGBOOK::CLEARSIZE() {
    if (!ORECTP) return;
    ORECTP.reset();
    LCHANGE = true;
    CANVAS()->update();
}

void REGBOOK::SETPAGELOCK() {
    LPAGELOCK = !LPAGELOCK;
    LCHANGE = true;
}

void REGBOOK::SETMARGIN() {
    MARGINSET dialog(this);
    dialog.exec();
    if (dialog.RESULT != 1) return;
    setMargin(dialog.NMSET);
    LCHANGE = true;
    CANVAS()->update();
}

}  // namespace qf
