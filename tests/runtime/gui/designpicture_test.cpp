#include "runtime/gui/designpicture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <new>

namespace {

// Bounding box of the non-white pixels of an image.
QRect inkBox(const QImage& img) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) != Qt::white) box |= QRect(x, y, 1, 1);
    return box;
}

QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

}  // namespace

TEST(DesignPicture, NullPictureDrawsNothing) {
    QImage img = blank(50, 50);
    QPainter p(&img);
    qf::rt::DesignPicture().play(p, QRectF(0, 0, 50, 50));
    qf::rt::DesignPicture(QRectF(), [](QPainter& q) {
        q.fillRect(0, 0, 50, 50, Qt::black);
    }).play(p, QRectF(0, 0, 50, 50));
    p.end();
    EXPECT_TRUE(inkBox(img).isNull());
}

TEST(DesignPicture, MapsFrameOntoTarget) {
    // Frame (10,20) 100x50; a rectangle at (30,30) 20x10 in frame coordinates.
    qf::rt::DesignPicture pic(QRectF(10, 20, 100, 50),
                              [](QPainter& q) { q.fillRect(QRectF(30, 30, 20, 10), Qt::black); });
    struct Case {
        QRectF target;
        QRect expected;
    } cases[] = {
        {QRectF(0, 0, 100, 50), QRect(20, 10, 20, 10)},        // identity size
        {QRectF(50, 100, 400, 200), QRect(130, 140, 80, 40)},  // 4x, moved
        {QRectF(0, 0, 200, 50), QRect(40, 10, 40, 10)},        // X stretched only
    };
    for (const auto& c : cases) {
        QImage img = blank(600, 400);
        QPainter p(&img);
        pic.play(p, c.target);
        p.end();
        EXPECT_EQ(inkBox(img), c.expected) << c.target.x() << "," << c.target.y();
    }
}

TEST(DesignPicture, ClipsToTargetAndRestoresPainter) {
    qf::rt::DesignPicture pic(QRectF(0, 0, 10, 10),
                              [](QPainter& q) { q.fillRect(QRectF(-5, -5, 30, 30), Qt::black); });
    QImage img = blank(100, 100);
    QPainter p(&img);
    const QTransform before = p.transform();
    pic.play(p, QRectF(20, 20, 40, 40));
    EXPECT_EQ(p.transform(), before);
    EXPECT_FALSE(p.hasClipping());
    p.end();
    EXPECT_EQ(inkBox(img), QRect(20, 20, 40, 40));
}

TEST(DesignPicture, DrawFunctionSeesTargetResolution) {
    // The draw function renders anew: it finds the device scale in the transform.
    qreal seen = 0;
    qf::rt::DesignPicture pic(QRectF(0, 0, 96, 96),
                              [&](QPainter& q) { seen = q.transform().m11(); });
    QImage img = blank(600, 600);
    QPainter p(&img);
    pic.play(p, QRectF(0, 0, 600, 600));
    p.end();
    EXPECT_DOUBLE_EQ(seen, 600.0 / 96.0);
}

TEST(DesignPicture, PlaysWithinPainterTransform) {
    // A target is given in the painter's coordinates, so an outer transform
    // (a turned card) carries the picture with it.
    qf::rt::DesignPicture pic(QRectF(0, 0, 10, 20),
                              [](QPainter& q) { q.fillRect(QRectF(0, 0, 10, 5), Qt::black); });
    QImage img = blank(100, 100);
    QPainter p(&img);
    p.translate(50, 0);
    p.rotate(90);  // x' = -y + 50, y' = x
    pic.play(p, QRectF(0, 0, 10, 20));
    p.end();
    EXPECT_EQ(inkBox(img), QRect(45, 0, 5, 10));
}

// A draw function that runs short of memory part way: play answers false,
// what was drawn before stays, and the painter is as it was, so that the
// caller can go on with it. A whole drawing answers true.
TEST(DesignPicture, ADrawingShortOfMemoryIsToldAndLeavesThePainterAsItWas) {
    for (const bool runsShort : {false, true}) {
        SCOPED_TRACE(runsShort);
        qf::rt::DesignPicture pic(QRectF(0, 0, 10, 10), [runsShort](QPainter& q) {
            q.fillRect(QRectF(0, 0, 10, 5), Qt::black);
            if (runsShort) throw std::bad_alloc();
            q.fillRect(QRectF(0, 5, 10, 5), Qt::black);
        });
        QImage img = blank(40, 40);
        QPainter p(&img);
        p.translate(3, 4);
        EXPECT_EQ(pic.play(p, QRectF(0, 0, 20, 20)), !runsShort);
        EXPECT_EQ(p.transform(), QTransform::fromTranslate(3, 4));
        EXPECT_FALSE(p.hasClipping());
        p.end();
        EXPECT_EQ(inkBox(img), QRect(3, 4, 20, runsShort ? 10 : 20));
    }
}
