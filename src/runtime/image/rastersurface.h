#pragma once

#include <QImage>
#include <QRect>
#include <QTransform>

namespace qf::rt {

// How a picture's pixels combine with those already on the surface.
enum class PictureBlend {
    Copy,     // the picture replaces what is there
    And,      // bitwise AND: white parts of the picture leave the surface as it is
    KeyColor  // the picture replaces what is there, except where it has the key colour
};

// A bitmap that pictures are drawn into, for the screen and for print alike:
// printers and PDF have no raster operations, so pictures are combined here at
// the output's own resolution and the result is drawn as one image. Callers
// work in their own logical units; `toPixels` (scaling and translation only)
// maps them to the bitmap's pixels. A transform with a negative vertical scale
// serves coordinates whose y axis points up.
class RasterSurface {
public:
    explicit RasterSurface(QImage& pixels, const QTransform& toPixels = QTransform());

    QImage& pixels() { return pixels_; }
    const QTransform& toPixels() const { return toPixels_; }

    // Draws `source` (the whole picture when null) of `picture` stretched
    // into the logical rectangle from (x, y) to (x + width, y + height): the
    // source's top-left pixel lands at the (x, y) corner and its bottom-right
    // pixel at the opposite one, so an extent whose sign points against the
    // pixel axes mirrors the picture. Pixels are picked nearest-neighbour and
    // the picture's alpha channel is ignored. Returns false, drawing nothing,
    // for a null picture or a rectangle without area. Throws std::bad_alloc,
    // drawing nothing, when memory runs short for its copy or tables.
    bool drawPicture(int x, int y, int width, int height, const QImage& picture,
                     PictureBlend blend = PictureBlend::Copy, QRgb key = 0,
                     const QRect& source = QRect());

private:
    QImage& pixels_;
    QTransform toPixels_;
};

}  // namespace qf::rt
