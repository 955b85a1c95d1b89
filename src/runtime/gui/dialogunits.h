#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace qf::rt {

// The program's dialog font, which the application sets for every window:
// a face with the metrics of the common Windows sans serif, so that texts
// fit the controls that dialog units size for them.
QFont dialogFont();

// Dialog layouts are given in dialog units: a quarter of the dialog font's
// average character width across, an eighth of its height down.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& dialogFont);

    int x(int du) const;
    int y(int du) const;
    QPoint point(int dx, int dy) const { return {x(dx), y(dy)}; }
    QSize size(int dw, int dh) const { return {x(dw), y(dh)}; }
    QRect rect(int dx, int dy, int dw, int dh) const { return {point(dx, dy), size(dw, dh)}; }

    int baseWidth() const { return baseX_; }
    int baseHeight() const { return baseY_; }

private:
    int baseX_;
    int baseY_;
};

}  // namespace qf::rt
