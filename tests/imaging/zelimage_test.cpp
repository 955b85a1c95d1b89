/*
 * Builds small packed DIBs in memory and checks the handle holders, the pixel offset and the
 * drawing code against them. dibOf goes through rt::packDib, while coreDib writes the short
 * 12-byte header by hand. The holders pass through empty, filled, replaced and destroyed states,
 * and SIZE tells which handle they hold at each point. Drawing is judged by counting coloured
 * pixels on a small canvas.
 */
#include "imaging/zelimage.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>
#include <QtEndian>

#include "runtime/image/packeddib.h"

using namespace qf;

namespace {

QByteArray dibOf(QSize size, QRgb colour, int bits = 24) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    if (bits == 8) {
        image = image.convertToFormat(QImage::Format_Indexed8);
    }
    return rt::packDib(image, bits);
}

// A 12-byte core header DIB of 3 x 2 pixels at 8 bits.
QByteArray coreDib() {
    // The colour table has 256 entries of three bytes, and a row of 3 one-byte pixels is padded to
    // 4, so the two rows take 8 bytes.
    QByteArray dib(12 + 256 * 3 + 4 * 2, '\0');
    qToLittleEndian<quint32>(12, dib.data());
    qToLittleEndian<quint16>(3, dib.data() + 4);
    qToLittleEndian<quint16>(2, dib.data() + 6);
    qToLittleEndian<quint16>(1, dib.data() + 8);
    qToLittleEndian<quint16>(8, dib.data() + 10);
    return dib;
}

TEST(ZelImage, HandlesAreKeptReplacedAndFreedOnce) {
    ZELIMAGE base;
    EXPECT_EQ(base.SIZE(), QSize(0, 0));

    ZELDIB dib;
    EXPECT_EQ(dib.SIZE(), QSize(0, 0));
    dib.SETHANDLE(QByteArray());  // nothing to take
    EXPECT_FALSE(dib.hasHandle());
    dib.SETHANDLE(dibOf({5, 4}, qRgb(1, 2, 3)));
    EXPECT_EQ(dib.SIZE(), QSize(5, 4));
    // An empty handle does not replace the one held, so the size stays 5 x 4.
    dib.SETHANDLE(QByteArray());
    EXPECT_EQ(dib.SIZE(), QSize(5, 4));
    dib.SETHANDLE(coreDib());
    EXPECT_EQ(dib.SIZE(), QSize(3, 2));
    dib.DESTROY();
    dib.DESTROY();
    EXPECT_FALSE(dib.hasHandle());
    EXPECT_EQ(dib.SIZE(), QSize(0, 0));

    ZELBITMAP bitmap(QImage(7, 6, QImage::Format_RGB32));
    EXPECT_EQ(bitmap.SIZE(), QSize(7, 6));
    bitmap.SETHANDLE(QImage());
    EXPECT_EQ(bitmap.SIZE(), QSize(7, 6));
    bitmap.DESTROY();
    EXPECT_EQ(bitmap.SIZE(), QSize(0, 0));

    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    ZELICON icon;
    EXPECT_EQ(icon.SIZE(), QSize(0, 0));
    icon.SETHANDLE(QIcon(pixmap));
    EXPECT_EQ(icon.SIZE(), QSize(16, 16));
    icon.DESTROY();
    EXPECT_FALSE(icon.hasHandle());
}

TEST(ZelImage, PixelRowsStartAfterHeaderAndColourTable) {
    EXPECT_EQ(DIBBITSOFFSET(dibOf({4, 4}, qRgb(9, 9, 9), 24)), 40u);
    EXPECT_EQ(DIBBITSOFFSET(dibOf({4, 4}, qRgb(9, 9, 9), 8)), 40u + 1024u);
    EXPECT_EQ(DIBBITSOFFSET(coreDib()), 12u + 768u);
    EXPECT_EQ(DIBBITSOFFSET(QByteArray("nonsense")), 0u);
}

TEST(ZelImage, DibObjectDrawsStretchedOrAtItsOwnSize) {
    const QByteArray blue = dibOf({2, 2}, qRgb(0, 0, 255));
    struct {
        QSize size;
        int paintedWidth;
    } cases[] = {{QSize(), 2}, {QSize(0, 0), 2}, {QSize(6, 6), 6}};
    for (const auto& c : cases) {
        QImage canvas(10, 10, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            // The painter lives in its own scope so that it has finished before the canvas is
            // read.
            QPainter p(&canvas);
            // QSize() is invalid and picks the constructor without a size. QSize(0, 0) is valid
            // and takes the other one, which must still fall back to the picture's own 2 pixels.
            const ZELDIBOBJECT object = c.size.isValid()
                                            ? ZELDIBOBJECT(QPoint(1, 1), c.size, ZELDIB(blue))
                                            : ZELDIBOBJECT(QPoint(1, 1), ZELDIB(blue));
            object.DRAW(p);
        }
        int painted = 0;
        for (int x = 0; x < 10; ++x) painted += canvas.pixel(x, 1) == qRgb(0, 0, 255);
        EXPECT_EQ(painted, c.paintedWidth) << c.size.width();
        EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 255));
    }
    QImage canvas(4, 4, QImage::Format_RGB32);
    QPainter p(&canvas);
    EXPECT_FALSE(DIBDRAWTODC(p, QByteArray("BMbroken"), 0, 0, 4, 4));
}

}  // namespace
