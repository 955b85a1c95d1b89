#include "controls/picturedrawing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QWidget>

#include "harness/pixels.h"
#include "harness/startfolderfixture.h"
#include "runtime/image/dibimage.h"
#include "runtime/image/picturecache.h"

using qf::rt::DibImage;
using qf::rt::ImageFormat;
using qf::rt::RasterSurface;

// Stand-ins for the picture controls, named as the helpers look them up.
namespace fake {

// A widget that answers a picture size as the picture controls do.
class ShowsPicture : public QWidget {
    Q_OBJECT
public:
    ShowsPicture(QSize box, QSize picture) : picture_(picture) { resize(box); }
    Q_INVOKABLE int IMAGEWIDTH() const { return picture_.width(); }
    Q_INVOKABLE int IMAGEHEIGHT() const { return picture_.height(); }

private:
    QSize picture_;
};

class ACONTROL : public ShowsPicture {
    Q_OBJECT
public:
    using ShowsPicture::ShowsPicture;
};

class TCONTROL : public ShowsPicture {
    Q_OBJECT
public:
    using ShowsPicture::ShowsPicture;
};

// Another control class: not a picture control, whatever it answers.
class MULTIRICH : public ShowsPicture {
    Q_OBJECT
public:
    using ShowsPicture::ShowsPicture;
};

}  // namespace fake

namespace {

using qf::test::filled;
using qf::test::kBlack;
using qf::test::kBlue;
using qf::test::kGreen;
using qf::test::kRed;
using qf::test::kWhite;

class PictureDrawingTest : public qf::test::StartFolderTest {
protected:
    // Saves a one-colour-per-pixel picture as a 24-bit BMP in assets/.
    QString savePicture(const QString& name, const QImage& pixels, int bits = 24) {
        const QString file = "assets/" + name;
        QDir().mkpath(path("assets"));
        EXPECT_TRUE(DibImage(pixels, bits).save(file, ImageFormat::Bmp));
        return file;
    }
    static QString fixture(const QString& name) { return fixturePath("image/" + name); }
};

}  // namespace

TEST(PictureDrawing, ZoomSizes) {
    const struct {
        QSize box, picture, expected;
    } cases[] = {
        {{102, 52}, {100, 50}, {101, 51}},  // fits exactly: one pixel larger each way
        {{102, 52}, {40, 30}, {40, 30}},    // smaller both ways: its own size
        {{202, 52}, {100, 50}, {101, 50}},  // rW 2, rH 1
        {{52, 202}, {100, 50}, {50, 26}},   // rW 0.5, rH 4
        {{102, 52}, {400, 400}, {51, 50}},  // rW 0.25, rH 0.125
        {{102, 52}, {0, 0}, {0, 0}},        // no picture: nothing to draw
        {{2, 2}, {10, 10}, {0, 0}},         // no room inside the border
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box.width() << "x" << c.box.height() << " "
                                        << c.picture.width() << "x" << c.picture.height());
        EXPECT_EQ(qf::zoomSize(c.box, c.picture), c.expected);
    }
}

TEST(PictureDrawing, ZoomSizesOfControls) {
    fake::ACONTROL picture({52, 202}, {100, 50});
    fake::TCONTROL frame({202, 52}, {100, 50});
    fake::MULTIRICH text({52, 202}, {100, 50});
    EXPECT_EQ(qf::GETZOOMWIDTH(&picture), 50);
    EXPECT_EQ(qf::GETZOOMHEIGHT(&picture), 26);
    EXPECT_EQ(qf::GETZOOMWIDTH(&frame), 101);
    EXPECT_EQ(qf::GETZOOMHEIGHT(&frame), 50);
    EXPECT_EQ(qf::GETZOOMWIDTH(&text), 100);
    EXPECT_EQ(qf::GETZOOMHEIGHT(&text), 100);
    EXPECT_EQ(qf::GETZOOMWIDTH(nullptr), 100);
    EXPECT_EQ(qf::GETZOOMHEIGHT(nullptr), 100);
    QObject plain;
    EXPECT_EQ(qf::GETZOOMWIDTH(&plain), 100);
}

// The background picture is ANDed with what is drawn: white parts leave it,
// black parts blacken it, over black nothing shows.
TEST_F(PictureDrawingTest, BackgroundPicturesCombineByAnd) {
    QImage bg(2, 1, QImage::Format_RGB32);
    bg.setPixel(0, 0, kWhite);
    bg.setPixel(1, 0, qRgb(0x30, 0x80, 0xf0));
    const QString file = savePicture("Background.bmp", bg);
    const struct {
        const char* what;
        QRgb below, left, right;
    } cases[] = {
        {"on white the picture shows unchanged", kWhite, kWhite, qRgb(0x30, 0x80, 0xf0)},
        {"on black all stays black", kBlack, kBlack, kBlack},
        {"white leaves pictures beneath visible", kRed, kRed, qRgb(0x30, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage canvas = filled(4, 2, c.below);
        RasterSurface dc(canvas);
        EXPECT_TRUE(qf::_STRETCHDIBA(dc, 0, 0, 4, 2, "ASSETS/background.BMP", 0));
        EXPECT_EQ(canvas.pixel(0, 1), c.left);
        EXPECT_EQ(canvas.pixel(3, 1), c.right);
    }
}

// Drawing a file again takes its picture from the shared cache; a file
// replaced since is read anew and shows its new picture.
TEST_F(PictureDrawingTest, AFileIsReadOnceUntilItIsReplaced) {
    savePicture("sky.bmp", filled(4, 2, kBlue));
    qf::rt::PictureCache& cache = qf::rt::PictureCache::shared();
    cache.clear();
    const int before = cache.decodes();
    QImage canvas = filled(8, 4, kWhite);
    RasterSurface dc(canvas);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(qf::_STRETCHDIBA(dc, 0, 0, 8, 4, "assets/sky.bmp", 0));
        EXPECT_TRUE(qf::_STRETCHDIBT(dc, 0, 0, 8, 4, "assets/sky.bmp", 0));
    }
    EXPECT_EQ(cache.decodes() - before, 1);
    EXPECT_EQ(canvas.pixel(5, 3), kBlue);
    savePicture("sky.bmp", filled(4, 2, kRed));
    EXPECT_TRUE(qf::_STRETCHDIBT(dc, 0, 0, 8, 4, "assets/sky.bmp", 0));
    EXPECT_EQ(cache.decodes() - before, 2);
    EXPECT_EQ(canvas.pixel(5, 3), kRed);
}

TEST_F(PictureDrawingTest, FramePicturesAreTransparentInTheKeyColour) {
    QImage frame(5, 1, QImage::Format_RGB32);
    frame.setPixel(0, 0, qRgb(220, 196, 223));  // key
    frame.setPixel(1, 0, qRgb(220, 196, 222));  // one off: drawn
    frame.setPixel(2, 0, kWhite);
    frame.setPixel(3, 0, kBlack);
    frame.setPixel(4, 0, qRgb(220, 196, 223));
    const QString file = savePicture("frame.bmp", frame);
    for (auto draw : {qf::_STRETCHDIBT, qf::_STRETCHDIBTC}) {
        QImage canvas = filled(5, 1, kBlue);
        RasterSurface dc(canvas);
        EXPECT_TRUE(draw(dc, 0, 0, 5, 1, file, 0));
        EXPECT_EQ(canvas.pixel(0, 0), kBlue);
        EXPECT_EQ(canvas.pixel(1, 0), qRgb(220, 196, 222));
        EXPECT_EQ(canvas.pixel(2, 0), kWhite);
        EXPECT_EQ(canvas.pixel(3, 0), kBlack);
        EXPECT_EQ(canvas.pixel(4, 0), kBlue);
    }
    // The key is compared on the file's own colours, also from an 8-bit file.
    const QString eight =
        savePicture("frame8.bmp", frame.convertToFormat(QImage::Format_Indexed8), 8);
    QImage canvas = filled(5, 1, kBlue);
    RasterSurface dc(canvas);
    EXPECT_TRUE(qf::_STRETCHDIBT(dc, 0, 0, 5, 1, eight, 0));
    EXPECT_EQ(canvas.pixel(0, 0), kBlue);
    EXPECT_EQ(canvas.pixel(3, 0), kBlack);
}

TEST_F(PictureDrawingTest, FilesThatCannotBeDrawnDrawNothing) {
    writeFile("assets/text.bmp", "no picture here");
    QFile jpeg(fixture("colour.jpg"));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    writeFile("assets/cut.jpg", jpeg.readAll().left(1500));
    const QString good = savePicture("good.bmp", filled(3, 3, kRed));
    const struct {
        const char* file;
        int w, h;
    } cases[] = {
        {"assets/missing.bmp", 10, 10},
        {"assets/text.bmp", 10, 10},
        {"assets/cut.jpg", 10, 10},
        {"", 10, 10},
        {"assets", 10, 10},
        {"assets/good.bmp", 0, 10},
        {"assets/good.bmp", 10, 0},
    };
    for (auto draw : {qf::_STRETCHDIBA, qf::_STRETCHDIBT, qf::_STRETCHDIBTC})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            QImage canvas = filled(10, 10, kWhite);
            RasterSurface dc(canvas);
            EXPECT_FALSE(draw(dc, 0, 0, c.w, c.h, c.file, 90));
            EXPECT_EQ(canvas, filled(10, 10, kWhite));
        }
}

// The asymmetric fixture (red in the top-left corner, blue in the bottom
// right) comes out upright in both forms the editors use: the screen's, in
// y-up canvas coordinates with a negative height from the picture's top edge,
// and the metafile's and printer's, top-down, at any resolution. A rotation
// of 90 turns it clockwise.
TEST_F(PictureDrawingTest, UprightOnScreenAndInPrintAndTurnedClockwise) {
    const QString file = fixture("arrow.bmp");  // 5 x 3
    const int canvasHeight = 40;                // NTOPY
    const int X = 4, Y = 10, W = 20, H = 12;    // the object's box, canvas coordinates
    const double printScale = 600.0 / 96.0;
    struct Corners {
        QRgb topLeft, topRight, bottomLeft, bottomRight;
    };
    const struct {
        int degrees;
        Corners expected;
    } turns[] = {
        {0, {kRed, kWhite, kWhite, kBlue}},
        {90, {kWhite, kRed, kBlue, kWhite}},
        {180, {kBlue, kWhite, kWhite, kRed}},
        {270, {kWhite, kBlue, kRed, kWhite}},
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(t.degrees);
        // Screen: y-up canvas, from (X, Y + H) down by H.
        QImage screen = filled(60, canvasHeight, kWhite);
        RasterSurface screenDc(screen, QTransform(1, 0, 0, -1, 0, canvasHeight));
        ASSERT_TRUE(qf::_STRETCHDIBA(screenDc, X, Y + H, W, -H, file, t.degrees));
        // Print: top-down device pixels at 600 dpi, top edge at NTOPY - Y - H.
        QImage print = filled(int(60 * printScale), int(canvasHeight * printScale), kWhite);
        RasterSurface printDc(print, QTransform::fromScale(printScale, printScale));
        ASSERT_TRUE(qf::_STRETCHDIBA(printDc, X, canvasHeight - Y - H, W, H, file, t.degrees));

        const int top = canvasHeight - Y - H;  // device row of the box's top edge
        const auto corners = [&](const QImage& img, double s) {
            const auto at = [&](int x, int y) {
                return img.pixel(int(x * s + s / 2), int(y * s + s / 2));
            };
            return Corners{at(X, top), at(X + W - 1, top), at(X, top + H - 1),
                           at(X + W - 1, top + H - 1)};
        };
        for (const auto& [what, got] : {std::pair{"screen", corners(screen, 1)},
                                        std::pair{"print", corners(print, printScale)}}) {
            SCOPED_TRACE(what);
            EXPECT_EQ(got.topLeft, t.expected.topLeft);
            EXPECT_EQ(got.topRight, t.expected.topRight);
            EXPECT_EQ(got.bottomLeft, t.expected.bottomLeft);
            EXPECT_EQ(got.bottomRight, t.expected.bottomRight);
        }
        // Nothing outside the box.
        EXPECT_EQ(screen.pixel(X - 1, top), kWhite);
        EXPECT_EQ(screen.pixel(X, top - 1), kWhite);
        EXPECT_EQ(screen.pixel(X + W, top + H - 1), kWhite);
        EXPECT_EQ(screen.pixel(X + W - 1, top + H), kWhite);
    }
}

// A quarter turn draws the 5 x 3 fixture as a 3 x 5 bitmap; drawn at that size
// it matches ImageMagick's turn of the same file pixel for pixel.
TEST_F(PictureDrawingTest, QuarterTurnMatchesImageMagick) {
    QImage canvas = filled(3, 5, kBlack);
    RasterSurface dc(canvas);
    ASSERT_TRUE(qf::_STRETCHDIBT(dc, 0, 0, 3, 5, fixture("arrow.bmp"), 90));
    const DibImage expected = DibImage::fromFile(fixture("arrow-rotated-90.bmp"));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(canvas.pixel(x, y), expected.image().pixel(x, y)) << x << "," << y;
}

#include "picturedrawing_test.moc"
