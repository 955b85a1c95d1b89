/*
 * Draws a scaled, possibly mirrored picture into a 32-bit image by nearest-pixel sampling. The
 * target rectangle is mapped to pixels, one table per axis gives the source column or row of each
 * target pixel, and the clipped rows are then copied, ANDed or colour-keyed.
 */
#include "runtime/image/rastersurface.h"

#include <QPointF>
#include <cmath>
#include <new>
#include <vector>

namespace qf::rt {

namespace {

// Source index for each of `count` destination pixels spread over `span`
// source pixels from `first`, reversed when mirrored.
std::vector<int> sampleTable(int count, int first, int span, bool mirrored) {
    // Samples at pixel centres: 2 pixels over a span of 4 take 1 and 3, mirrored 2 and 0. The
    // 64-bit product keeps large sizes from overflowing.
    std::vector<int> table(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int s = int((qint64(i) * 2 + 1) * span / (qint64(count) * 2));
        s = qBound(0, s, span - 1);
        table[size_t(i)] = first + (mirrored ? span - 1 - s : s);
    }
    return table;
}

}  // namespace

RasterSurface::RasterSurface(QImage& pixels, const QTransform& toPixels)
    : pixels_(pixels), toPixels_(toPixels) {
    // drawPicture() writes rows as QRgb words, which needs this layout.
    if (pixels_.format() != QImage::Format_RGB32) pixels_.convertTo(QImage::Format_RGB32);
}

bool RasterSurface::drawPicture(int x, int y, int width, int height, const QImage& picture,
                                PictureBlend blend, QRgb key, const QRect& source) {
    if (picture.isNull() || width == 0 || height == 0) return false;
    // A source reaching past the picture is cut, and what remains fills the whole target
    // rectangle.
    const QRect src = (source.isNull() ? picture.rect() : source.normalized()) & picture.rect();
    if (src.isEmpty()) return false;

    const QPointF a = toPixels_.map(QPointF(x, y));
    const QPointF b = toPixels_.map(QPointF(qreal(x) + width, qreal(y) + height));
    // Edges are rounded, not sizes, so pictures sharing an edge meet without gap or overlap: 10.4
    // to 20.6 covers pixels 10 to 20.
    const int left = int(std::lround(qMin(a.x(), b.x())));
    const int right = int(std::lround(qMax(a.x(), b.x())));
    const int top = int(std::lround(qMin(a.y(), b.y())));
    const int bottom = int(std::lround(qMax(a.y(), b.y())));
    if (right <= left || bottom <= top) return false;

    const QImage pic =
        picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
            ? picture
            : picture.convertToFormat(QImage::Format_RGB32);
    if (pic.isNull()) throw std::bad_alloc();
    // A negative width and a mirroring transform each swap the corners; together they cancel out.
    const std::vector<int> cols = sampleTable(right - left, src.x(), src.width(), b.x() < a.x());
    const std::vector<int> rows = sampleTable(bottom - top, src.y(), src.height(), b.y() < a.y());

    // Only the loops are clipped, the tables are not: with left at -3, pixel 0 reads entry 3.
    const int x0 = qMax(left, 0);
    const int x1 = qMin(right, pixels_.width());
    const int y0 = qMax(top, 0);
    const int y1 = qMin(bottom, pixels_.height());
    const QRgb rgbKey = key & RGB_MASK;
    for (int py = y0; py < y1; ++py) {
        const QRgb* in = reinterpret_cast<const QRgb*>(pic.constScanLine(rows[size_t(py - top)]));
        QRgb* out = reinterpret_cast<QRgb*>(pixels_.scanLine(py));
        const int* col = cols.data();
        switch (blend) {
            case PictureBlend::Copy:
                for (int px = x0; px < x1; ++px) out[px] = in[col[px - left]] | ~RGB_MASK;
                break;
            case PictureBlend::And:
                // The source's alpha bits are set so that the AND leaves the target's alpha alone;
                // white keeps the target, black clears it.
                for (int px = x0; px < x1; ++px) out[px] &= in[col[px - left]] | ~RGB_MASK;
                break;
            case PictureBlend::KeyColor:
                for (int px = x0; px < x1; ++px) {
                    const QRgb s = in[col[px - left]];
                    if ((s & RGB_MASK) != rgbKey) out[px] = s | ~RGB_MASK;
                }
                break;
        }
    }
    // Also true when clipping left no pixel to draw.
    return true;
}

}  // namespace qf::rt
