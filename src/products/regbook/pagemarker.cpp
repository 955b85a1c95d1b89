#include "products/regbook/pagemarker.h"

#include <algorithm>
#include <cmath>

namespace qf::pagemarker {

QRect square(const QPoint& origin) {
    return QRect(origin, QSize(kSize, kSize));
}

QPoint keepOnCanvas(const QPoint& origin, const QSize& canvas) {
    // Upper bounds first, so a canvas too small for the marker still gets
    // an origin of 1.
    const int gap = 2 + kSize;
    return QPoint(std::max(1, std::min(origin.x(), canvas.width() - gap)),
                  std::max(1, std::min(origin.y(), canvas.height() - gap)));
}

std::optional<QPoint> dragged(const QPoint& pressOrigin, const QPoint& pressPoint,
                              const QPoint& mouse, const QSize& canvas) {
    if (mouse.x() >= canvas.width() || mouse.y() <= 0) return std::nullopt;
    return keepOnCanvas(pressOrigin + (mouse - pressPoint), canvas);
}

QSizeF pressSize(const QPoint& origin, const QSize& canvas) {
    const double across = double(origin.x() + kSize) / canvas.width();
    const double down = double(canvas.height() - origin.y()) / canvas.height();
    return QSizeF(8.5 * across, 11.0 * down);
}

QSizeF pageSize(const QPoint& origin, const QSize& canvas) {
    const double across = double(origin.x() + kSize) / canvas.width();
    const double down = double(canvas.height() - origin.y()) / canvas.height();
    return QSizeF(8.0 * across + 0.5, 10.5 * down + 0.5);
}

QString sizeText(const QSizeF& inches) {
    // Rounded half away from zero to three decimals, as the runtime's
    // number-to-text conversion does.
    const auto number = [](double v) {
        return QString::asprintf("%6.3f", std::round(v * 1000.0) / 1000.0).trimmed();
    };
    return QStringLiteral("Approximate page size   Width=") + number(inches.width()) +
           QStringLiteral("    Height=") + number(inches.height());
}

QRect pageFrame(const QPoint& origin, const QSize& canvas) {
    const int top = origin.y() + kSize;
    return QRect(0, top, origin.x(), canvas.height() - top);
}

std::optional<int> marginGuideX(double margin, double formatWidth, int canvasWidth) {
    if (!(margin > 0) || !(formatWidth > 0)) return std::nullopt;
    return static_cast<int>(margin / formatWidth * canvasWidth);
}

}  // namespace qf::pagemarker
