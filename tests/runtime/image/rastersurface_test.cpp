/*
 * Draws tiny pictures of known colours onto small images through a RasterSurface and reads the
 * results back from those same images, which the surface changes in place. Placement is checked as
 * strings of colour letters, blending as single pixels. The expected colours are exact, so
 * smoothing between neighbouring pixels would fail the tests.
 */
#include "runtime/image/rastersurface.h"

#include <gtest/gtest.h>

using qf::rt::PictureBlend;
using qf::rt::RasterSurface;

namespace {

// The alpha byte is ff throughout because QImage::pixel returns it so for Format_RGB32; without it
// the exact comparisons would fail. Grey is the background and does not occur in quad().
constexpr QRgb kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kWhite = 0xffffffff,
               kBlack = 0xff000000, kGrey = 0xff808080;

// 2 x 2: red green / blue white.
QImage quad() {
    QImage q(2, 2, QImage::Format_RGB32);
    q.setPixel(0, 0, kRed);
    q.setPixel(1, 0, kGreen);
    q.setPixel(0, 1, kBlue);
    q.setPixel(1, 1, kWhite);
    return q;
}

QImage filled(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// The colours of a 4 x 4 block drawn from quad(), one letter per pixel.
std::string letters(const QImage& img, int x0, int y0, int w, int h) {
    // Rows end in '/', so a misplaced block shows its shape in the failure message. A colour
    // outside the set, such as a blend of two, becomes '?'.
    std::string s;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) switch (img.pixel(x, y)) {
                case kRed:
                    s += 'R';
                    break;
                case kGreen:
                    s += 'G';
                    break;
                case kBlue:
                    s += 'B';
                    break;
                case kWhite:
                    s += 'W';
                    break;
                case kGrey:
                    s += '.';
                    break;
                default:
                    s += '?';
            }
        s += '/';
    }
    return s;
}

}  // namespace

// Where the picture's corners land for each sign of the extents, in
// top-down pixels and in y-up coordinates (the editors' canvas, which hands
// over a negative height measured down from the picture's top edge).
TEST(RasterSurface, CornersAndMirroring) {
    // The transform maps y to 6 - y. A picture at y 5 with height -4 has its first edge at pixel 6
    // - 5 = 1 and its other edge at 6 - 1 = 5, so it stands upright.
    const QTransform yUp(1, 0, 0, -1, 0, 6);  // canvas 6 high: y = 6 - canvas y
    // All the rectangles cover pixels 1 to 4 both ways, so one block can be read for every case.
    // With x 5 and width -4, the picture's left edge lies at 5 and the picture runs leftwards to
    // 1.
    const struct {
        const char* what;
        QTransform t;
        int x, y, w, h;
        const char* expected;
    } cases[] = {
        {"top-down, positive extents", {}, 1, 1, 4, 4, "RRGG/RRGG/BBWW/BBWW/"},
        {"top-down, negative height: upside down", {}, 1, 5, 4, -4, "BBWW/BBWW/RRGG/RRGG/"},
        {"top-down, negative width: mirrored", {}, 5, 1, -4, 4, "GGRR/GGRR/WWBB/WWBB/"},
        {"y up, negative height from the top edge: upright", yUp, 1, 5, 4, -4,
         "RRGG/RRGG/BBWW/BBWW/"},
        {"y up, positive height: upside down", yUp, 1, 1, 4, 4, "BBWW/BBWW/RRGG/RRGG/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage img = filled(6, 6, kGrey);
        RasterSurface s(img, c.t);
        EXPECT_TRUE(s.drawPicture(c.x, c.y, c.w, c.h, quad()));
        EXPECT_EQ(letters(img, 1, 1, 4, 4), c.expected);
        EXPECT_EQ(letters(img, 0, 0, 6, 1), "....../");  // nothing outside
    }
}

// One drawing, two resolutions: a print surface at 600 dpi of a 96-dpi canvas
// holds the screen's picture scaled, pixel for pixel.
TEST(RasterSurface, PrintResolutionScalesTheSameDrawing) {
    // All 15 pixels differ in colour, so a shift by a single picture pixel is noticed.
    QImage picture(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) picture.setPixel(x, y, qRgb(x * 50, y * 100, 7));
    // 600 / 96 = 6.25 print pixels per canvas pixel, and 20 x 6.25 = 125.
    QImage screen = filled(20, 20, kGrey);
    QImage print = filled(125, 125, kGrey);
    RasterSurface(screen).drawPicture(2, 4, 10, 6, picture);
    RasterSurface(print, QTransform::fromScale(6.25, 6.25)).drawPicture(2, 4, 10, 6, picture);
    // Each screen pixel is compared with a print pixel near the middle of its area, away from
    // rounding at the edges: x = 2 covers 12.5 to 18.75 and is sampled at int(15.5) = 15.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(screen.pixel(x, y), print.pixel(int(x * 6.25 + 3), int(y * 6.25 + 3)))
                << x << "," << y;
}

TEST(RasterSurface, AndBlend) {
    // The channels combine bit by bit: f0 and 3c give 30. The last picture has alpha 0 and must
    // act as plain white, not as something transparent.
    const struct {
        const char* what;
        QRgb below, picture, expected;
    } cases[] = {
        {"white below shows the picture", kWhite, 0xff123456, 0xff123456},
        {"black below stays black", kBlack, 0xff123456, kBlack},
        {"white picture leaves what is below", 0xff654321, kWhite, 0xff654321},
        {"bits combine", 0xfff0f0f0, 0xff3c3c3c, 0xff303030},
        {"the picture's alpha byte is ignored", 0xff808080, 0x00ffffff, 0xff808080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage img = filled(3, 3, c.below);
        QImage pic(QImage(1, 1, QImage::Format_ARGB32));
        // The picture is ARGB32 so that the alpha byte of the case survives; RGB32 would not keep
        // it.
        pic.setPixel(0, 0, c.picture);
        RasterSurface(img).drawPicture(0, 0, 3, 3, pic, PictureBlend::And);
        EXPECT_EQ(img.pixel(1, 1), c.expected);
    }
}

TEST(RasterSurface, KeyColourIsTransparent) {
    const QRgb key = qRgb(220, 196, 223);
    // The key must match exactly in red, green and blue, and alpha does not count. A blue of 222
    // instead of 223 is already an ordinary colour.
    const struct {
        const char* what;
        QRgb picture, expected;
    } cases[] = {
        {"key colour leaves what is below", qRgb(220, 196, 223), kBlue},
        {"key colour with another fourth byte too", qRgba(220, 196, 223, 0), kBlue},
        {"blue off by one is drawn", qRgb(220, 196, 222), qRgb(220, 196, 222)},
        {"white is drawn white", kWhite, kWhite},
        {"black is drawn black", kBlack, kBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage img = filled(2, 2, kBlue);
        QImage pic(1, 1, QImage::Format_ARGB32);
        pic.setPixel(0, 0, c.picture);
        RasterSurface(img).drawPicture(0, 0, 2, 2, pic, PictureBlend::KeyColor, key);
        // Opposite corners are read, because the single picture pixel is stretched over the whole
        // 2 x 2 surface.
        EXPECT_EQ(img.pixel(0, 0), c.expected);
        EXPECT_EQ(img.pixel(1, 1), c.expected);
    }
}

TEST(RasterSurface, NothingToDrawAndClipping) {
    QImage img = filled(4, 4, kGrey);
    // Qt's copies share pixels until one is written to, so this keeps the untouched state to
    // compare with.
    const QImage before = img;
    RasterSurface s(img);
    // False means there was nothing to draw: an extent of 0, a null picture, or a source rectangle
    // outside the 2 x 2 picture.
    EXPECT_FALSE(s.drawPicture(0, 0, 0, 4, quad()));
    EXPECT_FALSE(s.drawPicture(0, 0, 4, 0, quad()));
    EXPECT_FALSE(s.drawPicture(0, 0, 4, 4, QImage()));
    EXPECT_FALSE(s.drawPicture(0, 0, 4, 4, quad(), PictureBlend::Copy, 0, QRect(5, 5, 2, 2)));
    EXPECT_EQ(img, before);
    // Rectangles partly or wholly off the bitmap draw only what lies on it.
    EXPECT_TRUE(s.drawPicture(-100, -100, 50, 50, quad()));
    // The call above returns true although no pixel changed: lying off the bitmap is not the same
    // as having nothing to draw.
    EXPECT_EQ(img, before);
    // Each picture pixel becomes a 2 x 2 block from -2 on, so only the white one, at 0 to 1 both
    // ways, reaches the bitmap.
    EXPECT_TRUE(s.drawPicture(-2, -2, 4, 4, quad()));
    EXPECT_EQ(letters(img, 0, 0, 4, 4), "WW../WW../..../..../");  // the last quarter
    // Only pixel (3,3) of this huge rectangle is on the bitmap, and it belongs to the picture's
    // first, red pixel.
    EXPECT_TRUE(s.drawPicture(3, 3, 1000000, 1000000, quad()));
    EXPECT_EQ(img.pixel(3, 3), kRed);
}

TEST(RasterSurface, SourceRectangleAndIndexedPictures) {
    QImage img = filled(4, 4, kGrey);
    // The source is the right-hand column, green above white; its one pixel of width is stretched
    // to 4 and each of its rows to 2.
    RasterSurface(img).drawPicture(0, 0, 4, 4, quad(), PictureBlend::Copy, 0, QRect(1, 0, 1, 2));
    EXPECT_EQ(letters(img, 0, 0, 4, 4), "GGGG/GGGG/WWWW/WWWW/");
    // A surface of another format is taken to 32 bits; indexed pictures draw
    // through their colour table.
    QImage other(2, 2, QImage::Format_RGB888);
    other.fill(Qt::black);
    QImage indexed = quad().convertToFormat(QImage::Format_Indexed8);
    // The surface converts the image it was given, so `other` itself has a new format afterwards,
    // as checked below.
    RasterSurface s(other);
    s.drawPicture(0, 0, 2, 2, indexed);
    EXPECT_EQ(other.format(), QImage::Format_RGB32);
    EXPECT_EQ(letters(other, 0, 0, 2, 2), "RG/BW/");
}
