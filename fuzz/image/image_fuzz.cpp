// Picture bytes from outside: as a file's bytes, with a first byte of 1 as a
// packed DIB, with a first byte of 2 as a file's bytes read reduced to fit
// 37 x 23 (BMP, PCX and TIFF rows averaged as they are read, JPEG through
// libjpeg's scaled decoding). Whatever decodes is drawn, turned and packed
// again.
#include <QImage>

#include "runtime/image/dibimage.h"
#include "runtime/image/rastersurface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    qf::rt::DibImage picture = data[0] == 1   ? qf::rt::DibImage::fromPackedDib(bytes)
                               : data[0] == 2 ? qf::rt::DibImage::fromBytes(bytes, QSize(37, 23))
                                              : qf::rt::DibImage::fromBytes(bytes);
    if (picture.isNull() || qint64(picture.width()) * picture.height() > 4'000'000) return 0;
    QImage page(64, 48, QImage::Format_RGB32);
    page.fill(Qt::white);
    qf::rt::RasterSurface surface(page);
    surface.drawPicture(3, 40, 50, -30, picture.image(), qf::rt::PictureBlend::KeyColor,
                        qRgb(220, 196, 223));
    (void)picture.packedDib();
    (void)picture.rotate(data[0] * 90.0, 0);
    surface.drawPicture(0, 0, 64, 48, picture.image(), qf::rt::PictureBlend::And);
    return 0;
}
