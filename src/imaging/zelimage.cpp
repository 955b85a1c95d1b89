/*
 * Holds bitmaps, packed DIBs and icons in owning objects and draws DIBs through a painter. Each
 * setter ignores an empty picture and otherwise drops the old one first, so passing in a null
 * picture leaves the present one in place. ZELDIBOBJECT draws its DIB through DIBDRAWTODC; sizes
 * and row offsets come from the DIB header.
 */
#include "imaging/zelimage.h"

#include <QPainter>

#include "runtime/image/dibimage.h"
#include "runtime/image/packeddib.h"

namespace qf {

ZELBITMAP& ZELBITMAP::SETHANDLE(const QImage& bitmap) {
    if (!bitmap.isNull()) {
        DESTROY();
        bitmap_ = bitmap;
    }
    return *this;
}

ZELDIB& ZELDIB::SETHANDLE(const QByteArray& dib) {
    if (!dib.isEmpty()) {
        DESTROY();
        dib_ = dib;
    }
    return *this;
}

QSize ZELDIB::SIZE() const {
    const auto header = rt::readDibHeader(dib_);
    return header ? QSize(header->width, header->height) : QSize(0, 0);
}

ZELICON& ZELICON::SETHANDLE(const QIcon& icon) {
    if (!icon.isNull()) {
        DESTROY();
        icon_ = icon;
    }
    return *this;
}

// Sizes compare by area, so 32x32 (1024) beats 48x16 (768). On equal areas the first one listed
// stays, and an icon that lists no sizes gives 0 by 0.
QSize ZELICON::SIZE() const {
    QSize largest(0, 0);
    for (const QSize& s : icon_.availableSizes())
        if (s.width() * s.height() > largest.width() * largest.height()) largest = s;
    return largest;
}

bool DIBDRAWTODC(QPainter& dc, const QByteArray& dib, int x, int y, int width, int height) {
    const rt::DibImage picture = rt::DibImage::fromPackedDib(dib);
    if (picture.isNull()) return false;
    if (width != 0 && height != 0)
        dc.drawImage(QRect(x, y, width, height), picture.image());
    else
        dc.drawImage(QPoint(x, y), picture.image());
    return true;
}

// For example, a 40-byte header with 1024 palette bytes puts the rows at 1064.
quint32 DIBBITSOFFSET(const QByteArray& dib) {
    const auto header = rt::readDibHeader(dib);
    return header ? header->headerSize + rt::dibPaletteBytes(*header) : 0;
}

ZELDIBOBJECT::ZELDIBOBJECT(const QPoint& origin, const ZELDIB& dib)
    : ZELDIBOBJECT(origin, dib.SIZE(), dib) {}

ZELDIBOBJECT::ZELDIBOBJECT(const QPoint& origin, const QSize& size, const ZELDIB& dib)
    : origin_(origin), size_(size), dib_(dib) {}

void ZELDIBOBJECT::DRAW(QPainter& dc) const {
    if (dib_.hasHandle())
        DIBDRAWTODC(dc, dib_.HANDLE(), origin_.x(), origin_.y(), size_.width(), size_.height());
}

}  // namespace qf
