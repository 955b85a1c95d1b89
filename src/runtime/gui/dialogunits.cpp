/*
 * Derives two base sizes in pixels from a font and scales dialog units by them, rounding to the
 * nearest pixel.
 */
#include "runtime/gui/dialogunits.h"

#include <QFontMetrics>

namespace qf::rt {

QFont dialogFont() {
    return QFont(QStringLiteral("Liberation Sans"), 9);
}

DialogUnits::DialogUnits(const QFont& dialogFont) {
    const QFontMetrics fm(dialogFont);
    static const QString sample =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Average over the alphabet, rounded as the window system does.
    baseX_ = (fm.horizontalAdvance(sample) / 26 + 1) / 2;
    baseY_ = fm.height();
    if (baseX_ < 1) baseX_ = 1;
    if (baseY_ < 1) baseY_ = 1;
}

int DialogUnits::x(int du) const {
    return (du * baseX_ + 2) / 4;
}
int DialogUnits::y(int du) const {
    return (du * baseY_ + 4) / 8;
}

}  // namespace qf::rt
