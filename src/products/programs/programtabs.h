#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

namespace qf {

// The tab of the tabbed program formats: a strip of a chosen width along
// the left or right edge of the sheet, so the sheet folds in the middle of
// what remains. The code is one character: "1".."7" a left tab, "A".."G" a
// right tab of 1, 2, 2.5, 3, 3.5, 3.67 or 4.67 inches; any other value,
// the empty code included, is no tab.
struct TabState {
    QString CTABSIZE = QStringLiteral("D");  // a new design: 3 inches on the right
    bool LSETTABSLEFT = false;               // the ruler works on the left edge
    bool LNOLINE = false;                    // the fold line is hidden
};

// The ruler: box 0 (no tab), boxes 1..7 (the widths), box 8 (fold line).
inline constexpr int kRulerBoxes = 9;
inline constexpr int kNoTabBox = 0;
inline constexpr int kFoldLineBox = 8;

// Everything below is pure arithmetic on a format code, the canvas width
// NENDX and height NTOPY in pixels, and the tab state; canvas points have
// their origin at the bottom left, Y up.
namespace tabs {

// "PG04" and "PG05", compared as stored.
bool isTabbed(const QString& format);
// Whether `code` is one of the left-side codes "1".."7".
bool isLeftCode(const QString& code);
// The sheet's width in inches: 14 for "PG05" (trimmed), else 11.
double sheetInches(const QString& format);
// The width box (1..7) of one of the fourteen codes; 0 for any other value.
int widthBoxOf(const QString& code);
// The width in inches of width box 1..7.
double widthInches(int box);
// The tab of `inches` in canvas pixels: (inches / sheet) * NENDX, cut
// toward zero.
int tabPixels(double inches, const QString& format, int nendx);
// The fold line's x: the middle of the width the tab leaves, for a code of
// the side the ruler is on; NENDX div 2 otherwise.
int foldX(const QString& format, int nendx, const TabState& state);
// The tab line's x at the tab's inner edge, when the code belongs to the
// side the ruler is on.
std::optional<int> tabLineX(const QString& format, int nendx, const TabState& state);
// Ruler box `box` (0..8): the canvas pixels it covers, five by five, from
// x (3 left of the line it marks) and y NTOPY - 8.
QRect rulerBox(int box, const QString& format, int nendx, int ntopy, const TabState& state);
// The first box (0..8) holding `point`; -1 when none does.
int rulerBoxAt(const QPoint& point, const QString& format, int nendx, int ntopy,
               const TabState& state);
// The code a width box sets on a side: a digit on the left, a letter on
// the right.
QString codeOf(int widthBox, bool left);
// A press on a box: 0 clears the code, 1..7 set the box's code on the
// ruler's side, 8 shows or hides the fold line.
void pressBox(TabState& state, int box);
// Moves the tab to the other side with a 3-inch width ("4" or "D").
void switchSide(TabState& state);
// What a left click on a box does, as its tip says it.
QString tipText(int box);

// The layout record keeps the code in XTRA and the hidden fold line in
// MSIZ. No tab is kept as "0", since a blank XTRA reads as "leave the new
// design's code".
QString storedCode(const QString& code);
// A stored record over a new editor's state: a non-blank XTRA replaces the
// code ("0" is no tab), a non-zero MSIZ hides the fold line, and the side
// follows the code.
void loadStored(TabState& state, const QString& xtra, double msiz);

}  // namespace tabs

}  // namespace qf
