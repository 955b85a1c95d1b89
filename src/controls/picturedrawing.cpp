#include "controls/picturedrawing.h"

#include <QMetaObject>
#include <QVariant>
#include <QWidget>
#include <cmath>
#include <optional>

#include "runtime/gui/dispatch.h"
#include "runtime/image/picturecache.h"

namespace qf {

namespace {

// Is `object` of class `name` or derived from it (names compared without
// their namespace)?
bool isClass(const QObject* object, QLatin1StringView name) {
    for (const QMetaObject* mo = object ? object->metaObject() : nullptr; mo;
         mo = mo->superClass()) {
        const QLatin1StringView full(mo->className());
        const qsizetype colon = full.lastIndexOf(QLatin1StringView("::"));
        if ((colon < 0 ? full : full.sliced(colon + 2)) == name) return true;
    }
    return false;
}

// zoomSize() of a picture control, or nothing for other objects.
std::optional<QSize> controlZoomSize(QObject* control) {
    const auto* widget = qobject_cast<const QWidget*>(control);
    if (!widget || !(isClass(control, QLatin1StringView("ACONTROL")) ||
                     isClass(control, QLatin1StringView("TCONTROL"))))
        return std::nullopt;
    QVariant w;
    QVariant h;
    rt::invokeMethod(control, "IMAGEWIDTH", {}, &w);
    rt::invokeMethod(control, "IMAGEHEIGHT", {}, &h);
    return zoomSize(widget->size(), QSize(w.toInt(), h.toInt()));
}

bool drawFile(rt::RasterSurface& dc, int x, int y, int width, int height, const QString& fileName,
              int degrees, rt::PictureBlend blend) {
    if (fileName.trimmed().isEmpty()) return false;
    // Turned, uncovered corners black, and as large as the surface shows it
    // each way (it is stretched into the box), from the shared cache: the
    // next call does not read the file again.
    const QRectF drawn = dc.toPixels().mapRect(QRectF(0, 0, width, height));
    const QSize cover(int(std::ceil(std::abs(drawn.width()))),
                      int(std::ceil(std::abs(drawn.height()))));
    const QImage picture = rt::PictureCache::shared().picture(fileName, degrees, cover, nullptr,
                                                              Qt::IgnoreAspectRatio);
    if (picture.isNull()) return false;
    return dc.drawPicture(x, y, width, height, picture, blend, kFrameKeyColour);
}

}  // namespace

QSize zoomSize(const QSize& box, const QSize& picture) {
    const double w = box.width() - 2;
    const double h = box.height() - 2;
    const double iw = picture.width();
    const double ih = picture.height();
    if (w <= 0 || h <= 0 || iw <= 0 || ih <= 0) return QSize(0, 0);
    const double rw = w / iw;
    const double rh = h / ih;
    if (rw > 1 && rh > 1) return picture;
    // The scaled side gets one pixel more, also when the picture fits exactly.
    const int width = rh > rw ? int(w) : int(iw * rh) + 1;
    const int height = rw > rh ? int(h) : int(ih * rw) + 1;
    return QSize(width, height);
}

QRect pictureArea(const QSize& box, const QSize& fitted, bool keepAspect) {
    const QSize size = keepAspect ? fitted : box - QSize(2, 2);
    return size.isEmpty() ? QRect() : QRect(QPoint(1, 1), size);
}

int GETZOOMWIDTH(QObject* control) {
    const std::optional<QSize> size = controlZoomSize(control);
    return size ? size->width() : 100;
}

int GETZOOMHEIGHT(QObject* control) {
    const std::optional<QSize> size = controlZoomSize(control);
    return size ? size->height() : 100;
}

bool _STRETCHDIBA(rt::RasterSurface& dc, int x, int y, int width, int height,
                  const QString& fileName, int degrees) {
    return drawFile(dc, x, y, width, height, fileName, degrees, rt::PictureBlend::And);
}

bool _STRETCHDIBT(rt::RasterSurface& dc, int x, int y, int width, int height,
                  const QString& fileName, int degrees) {
    return drawFile(dc, x, y, width, height, fileName, degrees, rt::PictureBlend::KeyColor);
}

bool _STRETCHDIBTC(rt::RasterSurface& dc, int x, int y, int width, int height,
                   const QString& fileName, int degrees) {
    return _STRETCHDIBT(dc, x, y, width, height, fileName, degrees);
}

}  // namespace qf
