#include "runtime/image/dibimage.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTransform>
#include <QtEndian>
#include <functional>

#include "harness/hostilepictures.h"
#include "harness/startfolderfixture.h"
#include "pilreference.h"
#include "runtime/image/magick.h"
#include "runtime/image/packeddib.h"

using qf::rt::DibImage;
using qf::rt::ImageFormat;

namespace {

QString fixture(const QString& name) {
    return qf::test::imageFixture(name);
}

QByteArray fixtureBytes(const QString& name) {
    QFile f(fixture(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

class DibImageTest : public qf::test::StartFolderTest {};

}  // namespace

// Every fixture was written by another program; python3-pil decodes the
// reference. The packed 4-bit PCX, which PIL cannot read, has the same pixels
// as the four-plane one. CMYK turns into RGB with one rounding step more here.
TEST(DibImage, DecodesEveryFormatLikePil) {
    struct Case {
        const char* file;
        const char* reference;
        int bits;
        int tolerance = 0;
    };
    const Case cases[] = {
        {"pcx1.pcx", "pcx1.pcx", 1},
        {"pcx4planes.pcx", "pcx4planes.pcx", 4},
        {"pcx4packed.pcx", "pcx4planes.pcx", 4},
        {"pcx8.pcx", "pcx8.pcx", 8},
        {"pcx24.pcx", "pcx24.pcx", 24},
        {"colour.jpg", "colour.jpg", 24},
        {"grey.jpg", "grey.jpg", 8},
        {"cmyk.jpg", "cmyk.jpg", 24, 1},
        {"mono.tif", "mono.tif", 1},
        {"colour.tif", "colour.tif", 24},
        {"bmp1.bmp", "bmp1.bmp", 1},
        {"bmp4.bmp", "bmp4.bmp", 4},
        {"bmp8.bmp", "bmp8.bmp", 8},
        {"bmp8rle.bmp", "bmp8rle.bmp", 8},
        {"bmp24.bmp", "bmp24.bmp", 24},
        {"os2.bmp", "os2.bmp", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DibImage img = DibImage::fromFile(fixture(c.file));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.bitsPerPixel(), c.bits);
        const QImage expected = qf::test::pilDecode(fixture(c.reference));
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(qf::test::pixelDifference(img.image(), expected, c.tolerance), "");
    }
}

TEST_F(DibImageTest, FindsFilesWithoutRegardToCaseAndStoredWindowsPaths) {
    writeFile("assets/Photo.JPG", fixtureBytes("colour.jpg"));
    for (const char* name :
         {"assets/photo.jpg", "ASSETS\\PHOTO.JPG", "C:\\Old Pictures\\photo.jpg"}) {
        SCOPED_TRACE(name);
        const DibImage img = DibImage::fromFile(QString::fromLatin1(name));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), 64);
        EXPECT_EQ(img.height(), 48);
    }
    EXPECT_TRUE(DibImage::fromFile("assets/missing.jpg").isNull());
}

// Damaged and foreign input gives no picture, never a half-filled one.
TEST(DibImage, BadInputGivesNoPicture) {
    const QByteArray jpeg = fixtureBytes("colour.jpg");
    const QByteArray pcx = fixtureBytes("pcx24.pcx");
    const QByteArray bmp = fixtureBytes("bmp24.bmp");
    QByteArray zeroWidth = bmp;
    zeroWidth[18] = zeroWidth[19] = zeroWidth[20] = zeroWidth[21] = 0;
    QByteArray zeroHeight = bmp;
    zeroHeight[22] = zeroHeight[23] = zeroHeight[24] = zeroHeight[25] = 0;
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("just some text, no picture")},
        {"JPEG cut in the scan data", jpeg.left(jpeg.size() * 6 / 10)},
        {"JPEG cut after its header", jpeg.left(300)},
        {"PCX cut short", pcx.left(pcx.size() - 100)},
        {"PCX header only", pcx.left(128)},
        {"BMP cut short", bmp.left(bmp.size() / 2)},
        {"BMP of width 0", zeroWidth},
        {"BMP of height 0", zeroHeight},
        {"BMP whose pixels start in its file header",
         qf::test::bmpFile(4, 4, 24, 0, {}, QByteArray(48, '\x40'), 10)},
        {"BMP whose pixels start in its info header",
         qf::test::bmpFile(4, 4, 24, 0, {}, QByteArray(48, '\x40'), 53)},
        {"PNG, a format not read", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DibImage img = DibImage::fromBytes(c.bytes);
        EXPECT_TRUE(img.isNull());
        EXPECT_EQ(img.width(), 0);
        EXPECT_EQ(img.bitsPerPixel(), 0);
        // Reduced, every reader refuses the same.
        EXPECT_TRUE(DibImage::fromBytes(c.bytes, QSize(20, 20)).isNull());
    }
    EXPECT_FALSE(DibImage::fromBytes(jpeg).isNull());
    EXPECT_FALSE(DibImage::fromBytes(jpeg, QSize(20, 20)).isNull());
}

// The turns of an asymmetric picture match ImageMagick's "-rotate", which
// turns clockwise as seen on screen.
TEST(DibImage, RotatesClockwiseLikeImageMagick) {
    const DibImage arrow = DibImage::fromFile(fixture("arrow.bmp"));
    ASSERT_FALSE(arrow.isNull());
    const struct {
        double degrees;
        const char* expected;
    } cases[] = {{90, "arrow-rotated-90.bmp"},   {180, "arrow-rotated-180.bmp"},
                 {270, "arrow-rotated-270.bmp"}, {-90, "arrow-rotated-270.bmp"},
                 {450, "arrow-rotated-90.bmp"},  {0, "arrow.bmp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        DibImage turned = arrow;
        ASSERT_TRUE(turned.rotate(c.degrees, qRgb(0, 0, 0)));
        EXPECT_EQ(turned.bitsPerPixel(), 32);
        EXPECT_EQ(
            qf::test::pixelDifference(turned.image(), qf::test::pilDecode(fixture(c.expected))),
            "");
    }
    // The red marker at the top left goes to the top right on a quarter turn.
    DibImage quarter = arrow;
    ASSERT_TRUE(quarter.rotate(90, 0));
    EXPECT_EQ(quarter.image().pixel(2, 0), qRgb(255, 0, 0));
    EXPECT_EQ(arrow.width(), 5);  // copies are independent
}

// Bitmaps of 8 MB and more are allocated differently; they must read and
// turn exactly like small ones. Qt's own rotation is the reference.
TEST_F(DibImageTest, LargePicturesReadAndTurnExactly) {
    QImage big(2100, 1100, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb(x % 251, y % 241, (x ^ y) & 255));
    ASSERT_TRUE(DibImage(big, 24).save("big.bmp", ImageFormat::Bmp));
    const DibImage read = DibImage::fromFile("big.bmp");
    ASSERT_EQ(read.bitsPerPixel(), 24);
    EXPECT_EQ(qf::test::pixelDifference(read.image(), big), "");
    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        DibImage turned = read;
        ASSERT_TRUE(turned.rotate(degrees, 0));
        EXPECT_EQ(qf::test::pixelDifference(turned.image(),
                                            big.transformed(QTransform().rotate(degrees))),
                  "");
    }
}

TEST(DibImage, RotatesByAnyAngleIntoTheBoundingBox) {
    QImage white(40, 20, QImage::Format_RGB32);
    white.fill(Qt::white);
    DibImage img(white, 24);
    ASSERT_TRUE(img.rotate(30, qRgb(0, 0, 255)));
    // 40 cos 30 + 20 sin 30 = 44.6 wide, 40 sin 30 + 20 cos 30 = 37.3 high.
    EXPECT_NEAR(img.width(), 45, 1);
    EXPECT_NEAR(img.height(), 37, 1);
    EXPECT_EQ(img.bitsPerPixel(), 32);
    EXPECT_EQ(img.image().pixel(0, 0), qRgb(0, 0, 255));  // a corner outside the picture
    EXPECT_EQ(img.image().pixel(img.width() / 2, img.height() / 2), qRgb(255, 255, 255));
}

TEST(DibImage, ThirtyTwoBitCopyKeepsPixelsAndSource) {
    const DibImage eight = DibImage::fromFile(fixture("bmp8.bmp"));
    ASSERT_EQ(eight.bitsPerPixel(), 8);
    const DibImage copy = eight.to32Bit();
    EXPECT_EQ(copy.bitsPerPixel(), 32);
    EXPECT_EQ(copy.image().format(), QImage::Format_RGB32);
    EXPECT_EQ(eight.bitsPerPixel(), 8);
    EXPECT_EQ(qf::test::pixelDifference(copy.image(), eight.image()), "");
    EXPECT_TRUE(DibImage().to32Bit().isNull());
}

// What we write, PIL reads back: BMP exactly at every depth, the others
// exactly or, for JPEG, closely.
TEST_F(DibImageTest, SavedFilesReadBackInPil) {
    const struct {
        const char* source;
        ImageFormat format;
        const char* name;
        int tolerance;
    } cases[] = {
        {"bmp1.bmp", ImageFormat::Bmp, "out1.bmp", 0},
        {"bmp4.bmp", ImageFormat::Bmp, "out4.bmp", 0},
        {"bmp8.bmp", ImageFormat::Bmp, "out8.bmp", 0},
        {"bmp24.bmp", ImageFormat::Bmp, "out24.bmp", 0},
        {"pcx8.pcx", ImageFormat::Pcx, "out8.pcx", 0},
        {"bmp24.bmp", ImageFormat::Pcx, "out24.pcx", 0},
        {"bmp24.bmp", ImageFormat::Tiff, "out.tif", 0},
        {"colour.jpg", ImageFormat::Jpeg, "out.jpg", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DibImage img = DibImage::fromFile(fixture(c.source));
        QString error;
        ASSERT_TRUE(img.save(c.name, c.format, &error)) << error.toStdString();
        EXPECT_EQ(
            qf::test::pixelDifference(qf::test::pilDecode(path(c.name)), img.image(), c.tolerance),
            "");
        EXPECT_EQ(DibImage::fromFile(c.name).bitsPerPixel(), img.bitsPerPixel());
    }
    EXPECT_FALSE(DibImage().save("none.bmp", ImageFormat::Bmp));
    EXPECT_FALSE(QFile::exists(path("none.bmp")));
}

// A scaled read fits the bound, keeps the proportions within a pixel and
// shows the same picture as a whole read scaled down; a picture that fits
// keeps its size. JPEG takes the library's reduced decoding, the others are
// read whole and scaled.
TEST_F(DibImageTest, ScaledReadsFitTheBoundAndKeepTheAspect) {
    QImage source(1600, 1000, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x * 255 / 1599, y * 255 / 999, x < 800 ? 40 : 200));
    ASSERT_TRUE(DibImage(source, 24).save("photo.jpg", ImageFormat::Jpeg));
    ASSERT_TRUE(DibImage(source, 24).save("photo.bmp", ImageFormat::Bmp));
    EXPECT_EQ(DibImage::sizeOfFile("photo.jpg"), QSize(1600, 1000));
    EXPECT_EQ(DibImage::sizeOfFile(fixture("pcx8.pcx")),
              DibImage::fromFile(fixture("pcx8.pcx")).image().size());
    EXPECT_TRUE(DibImage::sizeOfFile("missing.jpg").isEmpty());

    const struct {
        const char* file;
        QSize bound;
    } cases[] = {
        {"photo.jpg", {200, 200}},   {"photo.jpg", {1599, 999}}, {"photo.jpg", {90, 500}},
        {"photo.jpg", {500, 90}},    {"photo.bmp", {333, 333}},  {"photo.jpg", {3000, 3000}},
        {"photo.bmp", {1600, 1000}}, {"photo.jpg", {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.bound.width()) + "x" +
                     std::to_string(c.bound.height()));
        const DibImage read = DibImage::fromFile(c.file, c.bound);
        ASSERT_FALSE(read.isNull());
        const QSize got = read.image().size();
        EXPECT_LE(got.width(), c.bound.width());
        EXPECT_LE(got.height(), c.bound.height());
        EXPECT_LE(got.width(), 1600);
        EXPECT_LE(got.height(), 1000);
        // One side reaches the bound, or the picture keeps its own size.
        EXPECT_TRUE(got.width() == c.bound.width() || got.height() == c.bound.height() ||
                    got == QSize(1600, 1000));
        EXPECT_LE(std::abs(got.width() * 1000 - got.height() * 1600), 1600);
        // Compared at the middle of four quarters with the source.
        for (const QPointF at :
             {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
            if (got.width() < 4) break;
            const QRgb a =
                read.image().pixel(int(at.x() * got.width()), int(at.y() * got.height()));
            const QRgb b = source.pixel(int(at.x() * 1600), int(at.y() * 1000));
            EXPECT_NEAR(qRed(a), qRed(b), 12);
            EXPECT_NEAR(qGreen(a), qGreen(b), 12);
            EXPECT_NEAR(qBlue(a), qBlue(b), 12);
        }
    }
    EXPECT_TRUE(DibImage::fromFile("missing.jpg", QSize(10, 10)).isNull());
}

// A reduced read shows the picture a whole read shows, scaled down, for
// each kind of JPEG: colour, grey and CMYK.
TEST(DibImage, ReducedJpegReadsShowTheWholeReadsPicture) {
    for (const char* name : {"colour.jpg", "grey.jpg", "cmyk.jpg"}) {
        const QImage whole = DibImage::fromFile(fixture(name)).to32Bit().image();
        ASSERT_EQ(whole.size(), QSize(64, 48)) << name;
        for (const QSize bound : {QSize(32, 32), QSize(40, 30), QSize(16, 60)}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(bound.width()) + "x" +
                         std::to_string(bound.height()));
            const DibImage reduced = DibImage::fromFile(fixture(name), bound);
            ASSERT_FALSE(reduced.isNull());
            EXPECT_EQ(reduced.bitsPerPixel(), 24);
            const QSize got = reduced.image().size();
            EXPECT_EQ(got, QSize(64, 48).scaled(bound, Qt::KeepAspectRatio));
            const QImage expected =
                whole.scaled(got, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            double difference = 0;
            for (int y = 0; y < got.height(); ++y) {
                for (int x = 0; x < got.width(); ++x) {
                    const QRgb a = reduced.image().pixel(x, y);
                    const QRgb b = expected.pixel(x, y);
                    difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                  std::abs(qBlue(a) - qBlue(b));
                }
            }
            EXPECT_LT(difference / (3.0 * got.width() * got.height()), 10.0);
        }
    }
}

namespace {

// Pictures of every kind our own BMP, PCX and TIFF readers take, written by
// python3-pil, GraphicsMagick's gm and netpbm into the current folder: a
// 48 x 32 picture whose pixels differ, with alpha, in grey, in one bit, in
// 4 and 16 colours, stored in strips, tiles and planes, coded in every way.
bool writeEveryKindOfPicture() {
    const char* script = R"(set -e
/usr/bin/python3 - <<'PY'
from PIL import Image
im = Image.new("RGB", (48, 32))
px = im.load()
for y in range(32):
    for x in range(48):
        px[x, y] = ((x * 19) % 256, (y * 28) % 256, ((x + y) * 11) % 256)
im.save("src.ppm")
a = im.convert("RGBA")
ap = a.load()
for y in range(32):
    for x in range(48):
        r, g, b, _ = ap[x, y]
        ap[x, y] = (r, g, b, (x * 6 + y * 3) % 256)
a.save("srca.png")
im.convert("L").save("grey.pgm")
im.convert("1").save("mono.pbm")
a.save("pil-rgba.bmp")
im.save("pil24.bmp")
im.convert("P").save("pil8.bmp")
im.convert("1").save("pil1.bmp")
im.save("pil-deflate.tif", compression="tiff_deflate")
im.save("pil-jpeg.tif", compression="jpeg")
a.save("pil-rgba.tif", compression="tiff_lzw")
im.convert("CMYK").save("pil-cmyk.tif")
im.convert("L").save("pil-grey.tif", compression="packbits")
im.convert("P").save("pil-pal.tif")
im.convert("L").convert("I").convert("I;16").save("pil-grey16.tif")
PY
gm convert src.ppm -compress None gm-none.tif
gm convert src.ppm -compress LZW -define tiff:rows-per-strip=7 gm-lzw.tif
gm convert src.ppm -compress Zip gm-zip.tif
gm convert src.ppm -compress JPEG gm-jpeg.tif
gm convert mono.pbm -compress Group4 gm-g4.tif
gm convert mono.pbm -compress Fax gm-g3.tif
gm convert src.ppm -type Palette gm-pal.tif
gm convert src.ppm -colors 16 -type Palette gm-pal4.tif
gm convert grey.pgm -depth 4 gm-grey4.tif
gm convert src.ppm -depth 16 gm-rgb16.tif
gm convert srca.png gm-rgba.tif
gm convert src.ppm -colorspace CMYK gm-cmyk.tif
gm convert src.ppm -compress Zip -define tiff:tile-geometry=16x16 gm-tiled.tif
gm convert srca.png -define tiff:tile-geometry=16x16 gm-tiled-rgba.tif
gm convert src.ppm -interlace Plane gm-planar.tif
gm convert srca.png -interlace Plane gm-planar-rgba.tif
gm convert srca.png -interlace Plane -depth 16 -define tiff:rows-per-strip=32 gm-planar-rgba16.tif
gm convert grey.pgm -define tiff:photometric=miniswhite gm-minwhite.tif
gm convert src.ppm BMP2:gm-os2.bmp
gm convert src.ppm -type Palette BMP3:gm-8.bmp
gm convert src.ppm -colors 16 BMP3:gm-4.bmp
gm convert src.ppm -compress RLE -type Palette BMP3:gm-rle8.bmp
gm convert srca.png BMP:gm-v5-rgba.bmp
gm convert src.ppm gm-24.pcx
gm convert src.ppm -type Palette gm-8.pcx
gm convert mono.pbm gm-1.pcx
ppmtopcx -24bit src.ppm > pbm-24.pcx 2>/dev/null
gm convert src.ppm -colors 256 c256.ppm
ppmtopcx -8bit c256.ppm > pbm-8.pcx 2>/dev/null
gm convert src.ppm -colors 16 c16.ppm
ppmtopcx c16.ppm > pbm-planes.pcx 2>/dev/null
ppmtopcx -packed c16.ppm > pbm-packed.pcx 2>/dev/null
gm convert src.ppm -colors 4 c4.ppm
ppmtopcx -packed c4.ppm > pbm-packed2.pcx 2>/dev/null
ppmtopcx c4.ppm > pbm-planes2.pcx 2>/dev/null
)";
    return QProcess::execute(QStringLiteral("bash"),
                             {QStringLiteral("-c"), QString::fromLatin1(script)}) == 0;
}

// The picture in `file` as GraphicsMagick reads it whole, as the program
// read BMP, PCX and TIFF before it had readers of its own.
QImage magickDecode(const QString& file) {
    qf::rt::ensureMagick();
    try {
        Magick::Image im;
        im.read(file.toStdString());
        if (im.colorSpace() == Magick::CMYKColorspace) im.colorSpace(Magick::RGBColorspace);
        QImage out(int(im.columns()), int(im.rows()), QImage::Format_ARGB32);
        im.write(0, 0, im.columns(), im.rows(), "BGRA", Magick::CharPixel, out.bits());
        // Without a matte channel the opacity it hands over is whatever its
        // memory held (seen on 24-bit BMPs): such a picture is opaque.
        if (!im.matte()) {
            for (int y = 0; y < out.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
                for (int x = 0; x < out.width(); ++x) line[x] |= 0xff000000u;
            }
        }
        return out;
    } catch (const Magick::Exception& e) {
        ADD_FAILURE() << file.toStdString() << ": " << e.what();
        return {};
    }
}

// `image` laid over `colour`: what is drawn of it, alpha included.
QImage over(const QImage& image, QRgb colour) {
    QImage laid(image.size(), QImage::Format_RGB32);
    laid.fill(colour);
    QPainter p(&laid);
    p.drawImage(0, 0, image.convertToFormat(QImage::Format_ARGB32));
    return laid;
}

}  // namespace

// Our readers show what GraphicsMagick showed of every kind of file, whole
// and laid over black and white (so alpha counts); read reduced, they show
// the whole picture averaged down. The one difference: the fourth byte of a
// 32-bit BMP with a 40-byte header (PIL's) is no alpha, as a BMP is printed
// by Windows, and the library's colours are taken as opaque there.
TEST_F(DibImageTest, OwnReadersShowWhatThePictureLibraryShowed) {
    ASSERT_TRUE(writeEveryKindOfPicture());
    const QStringList files =
        QDir(dir_.path()).entryList({"*.tif", "*.bmp", "*.pcx"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 43);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QImage expected = magickDecode(path(file));
        ASSERT_FALSE(expected.isNull());
        const bool alpha = file.contains("rgba") && file != "pil-rgba.bmp";
        if (!alpha) expected = expected.convertToFormat(QImage::Format_RGB32);
        const DibImage whole = DibImage::fromFile(file);
        ASSERT_FALSE(whole.isNull());
        EXPECT_EQ(whole.image().hasAlphaChannel(), alpha);
        // JPEG in TIFF leaves the colour conversion to libjpeg either way.
        const int tolerance = file.contains("jpeg") || file.contains("cmyk") ? 2 : 1;
        for (QRgb under : {qRgb(0, 0, 0), qRgb(255, 255, 255)})
            EXPECT_EQ(qf::test::pixelDifference(over(whole.image(), under), over(expected, under),
                                                tolerance),
                      "");
        // Halved and quartered, each pixel is the mean of a square.
        for (const QSize bound : {QSize(24, 24), QSize(12, 100)}) {
            const DibImage reduced = DibImage::fromFile(file, bound);
            ASSERT_FALSE(reduced.isNull());
            const QSize size = expected.size().scaled(bound, Qt::KeepAspectRatio);
            EXPECT_EQ(qf::test::pixelDifference(
                          over(reduced.image(), qRgb(255, 255, 255)),
                          over(expected, qRgb(255, 255, 255))
                              .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                          tolerance + 1),
                      "");
        }
    }
}

// RLE codes that run or move past the row's end lose what lies beyond it;
// the rest of the picture is read as coded.
TEST(DibImage, RleCodesPastTheRowEndAreDropped) {
    const QRgb k = qRgb(0, 0, 0), r = qRgb(200, 0, 0), g = qRgb(0, 200, 0), b = qRgb(0, 0, 200);
    const QList<QRgb> palette = {k, r, g, b};
    const struct {
        const char* what;
        int bits;
        QByteArray codes;
        QList<QList<QRgb>> rows;  // top-down
    } cases[] = {
        {"RLE8",
         8,
         // bottom row: a run of 255; then 2 green, a move of 255 right, a
         // run and 3 pixels as they are beyond the end; then a move of one
         // right and 5 pixels as they are.
         QByteArray("\xff\x01\0\0"
                    "\x02\x02\0\x02\xff\0\x03\x03\0\x03\x03\x03\x03\0\0\0"
                    "\0\x02\x01\0\0\x05\x03\x03\x03\x03\x03\0\0\x01",
                    34),
         {{k, b, b, b}, {g, g, k, k}, {r, r, r, r}}},
        {"RLE4",
         4,
         // bottom row: a run of 255 alternating red and green; then a move
         // of 255 right and up, where a run of blue stays beyond the end.
         QByteArray("\xff\x12\0\0\0\x02\xff\x01\x02\x33\0\x01", 12),
         {{k, k, k, k}, {k, k, k, k}, {r, g, r, g}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QRgb> colours = palette;
        if (c.bits == 4) colours.resize(16, k);
        const DibImage img = DibImage::fromBytes(
            qf::test::bmpFile(4, 3, quint16(c.bits), c.bits == 8 ? 1 : 2, colours, c.codes));
        ASSERT_FALSE(img.isNull());
        ASSERT_EQ(img.image().size(), QSize(4, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(img.image().pixel(x, y), c.rows[y][x]) << x << "," << y;
    }
}

// The fourth byte of a 32-bit pixel is alpha only where the header gives its
// mask (from 56 bytes on) or the alpha bit fields name it, wherever the
// header's size puts that mask, and an alpha that is 0
// everywhere is no alpha: the picture is opaque in its colours, whole and
// reduced. Our own packed DIBs of pictures with alpha keep it.
TEST(DibImage, ThirtyTwoBitBmpsTakeAlphaOnlyWhereTheHeaderSaysSo) {
    // A 40-byte header grown to `size` bytes, with `compression` (3 bit
    // fields, 6 alpha bit fields) and its masks where that size keeps them:
    // in the header from 52 bytes on (the alpha mask from 56), after it
    // below that (and the alpha mask after one of 52).
    const auto grown = [](QByteArray bmp, quint32 size, quint32 compression, quint32 alphaMask) {
        const quint32 masks[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, alphaMask};
        const int count = compression == 6 ? 4 : 3;
        const int inHeader = size >= 56 ? 4 : size >= 52 ? 3 : 0;
        QByteArray header(size - 40, '\0');
        QByteArray after;
        for (int i = 0; i < qMax(count, inHeader); ++i) {
            if (i < inHeader) {
                qToLittleEndian<quint32>(masks[i], header.data() + 4 * i);
            } else {
                char mask[4];
                qToLittleEndian<quint32>(masks[i], mask);
                after.append(mask, 4);
            }
        }
        bmp.insert(14 + 40, header + after);
        qToLittleEndian<quint32>(size, bmp.data() + 14);
        qToLittleEndian<quint32>(compression, bmp.data() + 30);
        qToLittleEndian<quint32>(qFromLittleEndian<quint32>(bmp.constData() + 10) +
                                     quint32(header.size() + after.size()),
                                 bmp.data() + 10);
        return bmp;
    };
    const auto v5 = [&](QByteArray bmp, quint32 alphaMask) {
        return grown(std::move(bmp), 124, 3, alphaMask);
    };
    // 8 x 8 pixels of blue 200, green 100, red 50 and `alpha(x)`.
    const auto pixels = [](const std::function<int(int)>& alpha) {
        QByteArray p;
        for (int i = 0; i < 64; ++i)
            p.append('\xc8').append('\x64').append('\x32').append(char(alpha(i % 8)));
        return qf::test::bmpFile(8, 8, 32, 0, {}, p);
    };
    const auto zero = [](int) { return 0; };
    const auto ramp = [](int x) { return x * 32; };
    const struct {
        const char* what;
        QByteArray bytes;
        bool alpha;
    } cases[] = {
        {"40-byte header, fourth byte 0", pixels(zero), false},
        {"40-byte header, fourth byte varying", pixels(ramp), false},
        {"V5 header without an alpha mask", v5(pixels(ramp), 0), false},
        {"V5 header with an alpha mask, alpha 0 everywhere", v5(pixels(zero), 0xff000000), false},
        {"V5 header with an alpha mask", v5(pixels(ramp), 0xff000000), true},
        {"40-byte header, alpha bit fields", grown(pixels(ramp), 40, 6, 0xff000000), true},
        {"52-byte header, alpha bit fields", grown(pixels(ramp), 52, 6, 0xff000000), true},
        {"56-byte header, alpha bit fields", grown(pixels(ramp), 56, 6, 0xff000000), true},
        {"56-byte header, bit fields with an alpha mask", grown(pixels(ramp), 56, 3, 0xff000000),
         true},
        {"52-byte header, bit fields", grown(pixels(ramp), 52, 3, 0xff000000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QSize bound : {QSize(), QSize(4, 4)}) {
            const DibImage img = DibImage::fromBytes(c.bytes, bound);
            ASSERT_FALSE(img.isNull());
            EXPECT_EQ(img.image().hasAlphaChannel(), c.alpha);
            if (bound.isEmpty()) {
                EXPECT_EQ(img.bitsPerPixel(), 32);
            }
            const QRgb p = img.image().pixel(img.width() - 1, 0);
            EXPECT_EQ(qRgb(qRed(p), qGreen(p), qBlue(p)), qRgb(50, 100, 200));
            EXPECT_EQ(qAlpha(p), c.alpha ? (bound.isEmpty() ? 224 : 208) : 255);
        }
    }
    const DibImage withAlpha = DibImage::fromBytes(cases[4].bytes);
    const DibImage back = DibImage::fromPackedDib(withAlpha.packedDib());
    EXPECT_EQ(qf::test::pixelDifference(back.image(), withAlpha.image()), "");
    EXPECT_TRUE(back.image().hasAlphaChannel());
}
