#include "util/controls/guiextensions.h"

#include <QFontInfo>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace qf::util {

QRect CANVASAREA(const QWidget& control) {
    return QRect(QPoint(0, 0), control.size());
}

LogicalFont describeFont(const QFont& font) {
    const QFontInfo info(font);
    LogicalFont d;
    d.height = -info.pixelSize();
    d.weight = font.weight();
    d.italic = font.italic();
    d.underline = font.underline();
    d.strikeOut = font.strikeOut();
    d.pitchAndFamily = info.fixedPitch() ? 1 : 2;
    d.faceName = font.family();
    return d;
}

QFont stockFont(StockFont which) {
    // Liberation Sans keeps the metrics of the sans-serif faces these stand for.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(which == StockFont::AnsiVariable ? 13 : 11);
    return font;
}

FONT& FONT::FROMHANDLE(const LogicalFont& handle) {
    description_ = handle;
    // A face name ends at its first NUL, as it does in the platform's record.
    description_.faceName = handle.faceName.left(handle.faceName.indexOf(QChar(0)));
    changed_ = true;
    return *this;
}

void FONT::setUNDERLINE(bool on) {
    if (description_.underline == on) return;
    description_.underline = on;
    changed_ = true;
}

QFont FONT::HANDLE() const {
    const LogicalFont& d = description_;
    QFont font(d.faceName);
    if (d.height != 0) font.setPixelSize(std::abs(d.height));
    // A weight outside Qt's range stays in the description; the realised
    // font takes the nearest one Qt has.
    if (d.weight > 0) font.setWeight(QFont::Weight(std::clamp(d.weight, 1, 1000)));
    font.setItalic(d.italic);
    font.setUnderline(d.underline);
    font.setStrikeOut(d.strikeOut);
    if (d.width > 0 && d.height != 0)
        font.setStretch(std::clamp(d.width * 200 / std::abs(d.height), 1, 4000));
    return font;
}

}  // namespace qf::util
