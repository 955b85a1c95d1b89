#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

namespace qf {

// The register book's page-size marker as numbers, without a window. The
// marker is a 4 x 4 pixel square whose origin (its bottom-left corner, canvas
// pixels, origin bottom left) stands for the page's bottom-right corner; the
// page's top-left corner is the design area's. `canvas` is the design area,
// NENDX x NTOPY.
namespace pagemarker {

inline constexpr int kSize = 4;

// The marker's square in canvas pixels.
QRect square(const QPoint& origin);

// The origin kept where a stored marker reloads and the page is never
// empty: x in 1..NENDX - 6, y in 1..NTOPY - 6 (2 pixels inside the right
// and top ends, as a drag stops it).
QPoint keepOnCanvas(const QPoint& origin, const QSize& canvas);

// Where a drag puts the marker: its origin at the press moved by the total
// displacement of the mouse since the press, kept on the canvas. None when
// the mouse is at or right of NENDX or at or below y 0: the step is ignored.
std::optional<QPoint> dragged(const QPoint& pressOrigin, const QPoint& pressPoint,
                              const QPoint& mouse, const QSize& canvas);

// The page size shown at the press: the canvas counted as 8.5 x 11 inches.
QSizeF pressSize(const QPoint& origin, const QSize& canvas);
// The page size of a drag and of printing: the canvas counted as 8 x 10.5
// inches, plus half an inch each way.
QSizeF pageSize(const QPoint& origin, const QSize& canvas);
// "Approximate page size   Width=W    Height=H", each number to three
// decimals without padding.
QString sizeText(const QSizeF& inches);

// The region of the canvas the printed page shows, canvas pixels (origin
// bottom left): from the design area's top-left corner to the marker's
// top-left corner.
QRect pageFrame(const QPoint& origin, const QSize& canvas);

// The x of the left-margin guide for a margin in inches on a format
// `formatWidth` inches wide drawn `canvasWidth` pixels wide: the quotient
// first, then the product, cut toward zero. None without a margin (0 or
// less) or without a format width.
std::optional<int> marginGuideX(double margin, double formatWidth, int canvasWidth);

}  // namespace pagemarker

}  // namespace qf
