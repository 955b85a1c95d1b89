/*
 * Takes ZELPAINTLIB through its picture sources, drawing forms, effects, EXIF tags, saving and
 * pasting, mostly on two tiny pictures written by the fixture. Two things are watched: the picture
 * behind HANDLE() and the operation names the owner hears through ONZELPAINTLIB. Loading over a
 * held picture sends DESTROY before the name of the load, even when the load fails, so tests clear
 * the heard list before the step they check. Effects, tags, saved files and pastes are compared
 * with the gm tool, which must be installed.
 */
#include "imaging/zelpaintlib.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <functional>

#include "harness/startfolderfixture.h"

using qf::ZELPAINTLIB;

namespace {

// Keeps the operation names in the order they arrive, so a test can compare the whole sequence and
// notice extra or missing calls.
class Owner : public QObject {
    Q_OBJECT
public:
    QStringList heard;
    Q_INVOKABLE void ONZELPAINTLIB(qf::ZELPAINTLIB* image, const QString& operation) {
        EXPECT_NE(image, nullptr);
        heard << operation;
    }
};

// An owner that takes the image as a plain QObject.
class PlainOwner : public QObject {
    Q_OBJECT
public:
    QList<QObject*> images;
    Q_INVOKABLE void ONZELPAINTLIB(QObject* image, const QString&) { images << image; }
};

// Has no ONZELPAINTLIB at all; the image must work with such an owner without reporting to it.
class Silent : public QObject {
    Q_OBJECT
};

// Gives each test fresh copies of wide.bmp and eight.bmp, the same 6 x 4 picture at 24 and 8 bits.
// The red 2 x 2 marker in one corner makes turning, flipping and cropping visible in a single
// pixel.
class ZelPaintLibTest : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        QImage wide(6, 4, QImage::Format_RGB32);
        wide.fill(Qt::white);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) wide.setPixel(x, y, qRgb(255, 0, 0));  // top-left marker
        ASSERT_TRUE(qf::rt::DibImage(wide, 24).save("wide.bmp", qf::rt::ImageFormat::Bmp));
        QImage eight = wide.convertToFormat(QImage::Format_Indexed8);
        ASSERT_TRUE(qf::rt::DibImage(eight, 8).save("eight.bmp", qf::rt::ImageFormat::Bmp));
        // Readable picture bytes behind an icon's name.
        ASSERT_TRUE(QFile::copy(path("wide.bmp"), path("picture.ico")));
    }
};

}  // namespace

TEST_F(ZelPaintLibTest, SourcesTellTheOwnerAndReplaceThePicture) {
    Owner owner;
    ZELPAINTLIB img(&owner);
    // Capitals and trailing blanks in the name must not keep the file from being found.
    EXPECT_TRUE(img.CREATEFROMFILE("WIDE.BMP  "));
    EXPECT_EQ(owner.heard, QStringList{"CREATEFROMFILE"});
    EXPECT_EQ(img.WIDTH(), 6);
    EXPECT_EQ(img.HEIGHT(), 4);
    EXPECT_EQ(img.BITPERPIXEL(), 24);

    owner.heard.clear();
    EXPECT_TRUE(img.CREATEFROMFILE("eight.bmp"));
    EXPECT_EQ(owner.heard, (QStringList{"DESTROY", "CREATEFROMFILE"}));
    EXPECT_EQ(img.BITPERPIXEL(), 8);

    // An icon name, in capitals and with trailing blanks, is refused although
    // the file would read.
    owner.heard.clear();
    EXPECT_FALSE(img.CREATEFROMFILE("PICTURE.ICO   "));
    EXPECT_EQ(owner.heard, (QStringList{"DESTROY", "CREATEFROMFILE"}));
    EXPECT_FALSE(img.ISVALID());

    owner.heard.clear();
    EXPECT_FALSE(img.CREATEFROMFILE("missing.bmp"));
    // The refused icon already left the object empty, so this failing load has nothing to destroy
    // and reports only itself.
    EXPECT_EQ(owner.heard, QStringList{"CREATEFROMFILE"});

    QFile f(path("wide.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    owner.heard.clear();
    EXPECT_TRUE(img.CREATEFROMPTR(bytes));
    // A BMP file begins with a 14-byte file header; what follows it is the packed DIB that this
    // call expects.
    EXPECT_TRUE(img.CREATEFROMHDIB(bytes.mid(14)));
    // Twenty bytes end inside the headers, so reading fails, but the picture from the line before
    // is already gone and its DESTROY is heard.
    EXPECT_FALSE(img.CREATEFROMPTR(bytes.left(20)));
    EXPECT_EQ(owner.heard, (QStringList{"CREATEFROMPTR", "DESTROY", "CREATEFROMHDIB", "DESTROY",
                                        "CREATEFROMPTR"}));
}

TEST_F(ZelPaintLibTest, PictureControlLoadThenUseGdi) {
    Owner owner;
    ZELPAINTLIB img(&owner);
    // As a picture control loads: the load, then the drawing flag when read.
    if (img.CREATEFROMFILE("wide.bmp")) img.USEGDI(true);
    EXPECT_EQ(owner.heard, (QStringList{"CREATEFROMFILE", "USEGDI"}));
    EXPECT_TRUE(img.USEGDI());
    owner.heard.clear();
    // The failed load drops wide.bmp as well, and since it returns false the drawing flag is not
    // touched.
    if (img.CREATEFROMFILE("nothing.bmp")) img.USEGDI(true);
    EXPECT_EQ(owner.heard, (QStringList{"DESTROY", "CREATEFROMFILE"}));
    EXPECT_FALSE(img.USEGDI(true));  // no picture: false and nothing sent
    EXPECT_EQ(owner.heard.size(), 2);
}

// The rotation works at 32 bits, so a 24-bit picture is converted first. That step replaces the
// picture object but must not be announced: the owner hears ROTATE alone.
TEST_F(ZelPaintLibTest, RotationConvertsQuietlyAndSwapsTheSize) {
    Owner owner;
    ZELPAINTLIB img("wide.bmp", &owner);
    ASSERT_EQ(img.BITPERPIXEL(), 24);
    const qf::rt::DibImage* before = img.HANDLE();
    owner.heard.clear();
    EXPECT_TRUE(img.ROTATEDEG(90, 0));
    EXPECT_EQ(owner.heard, QStringList{"ROTATE"});
    EXPECT_NE(img.HANDLE(), before);
    EXPECT_EQ(img.BITPERPIXEL(), 32);
    EXPECT_EQ(img.WIDTH(), 4);
    EXPECT_EQ(img.HEIGHT(), 6);
    // A clockwise quarter turn takes pixel (x, y) of a picture 4 high to (3 - y, x), so the red
    // corner (0, 0) arrives at (3, 0).
    EXPECT_EQ(img.HANDLE()->image().pixel(3, 0), qRgb(255, 0, 0));  // turned clockwise

    // Corners of other angles take the background COLORREF (0x00bbggrr).
    EXPECT_TRUE(img.ROTATEDEG(45, 0x00ff0000));
    EXPECT_EQ(img.HANDLE()->image().pixel(0, 0), qRgb(0, 0, 255));
}

// Calls every kind of drawing and query on an object without a picture. The grey canvas is
// compared with a copy at the end, so a single changed pixel would show.
TEST_F(ZelPaintLibTest, EmptyObjectsDoNothing) {
    Owner owner;
    ZELPAINTLIB img(&owner);
    img.DESTROY();
    EXPECT_FALSE(img.ROTATEDEG(90, 0));
    QImage canvas(10, 10, QImage::Format_RGB32);
    canvas.fill(Qt::gray);
    const QImage before = canvas;
    // The surface draws into the canvas, which is why the untouched copy was taken beforehand.
    qf::rt::RasterSurface dc(canvas);
    img.STRETCHDRAWDC(dc, 0, 0, 10, 10);
    img.SHOWDC(dc);
    img.SHOWEXDC(dc, 1, 1);
    img.STRETCHDC(dc, 0, 0, 2.0);
    img.STRETCHEXDC(dc, QRect(0, 0, 5, 5), QRect());
    QWidget window;
    window.resize(10, 10);
    img.SHOWFITTOWINDOWINDC(&window, dc);
    EXPECT_EQ(canvas, before);
    EXPECT_TRUE(owner.heard.isEmpty());
    EXPECT_EQ(img.WIDTH(), 0);
    EXPECT_EQ(img.HEIGHT(), 0);
    EXPECT_EQ(img.BITPERPIXEL(), 0);
    EXPECT_TRUE(img.INFOHEADER().isEmpty());
    EXPECT_EQ(img.COPY(8), nullptr);
    EXPECT_TRUE(img.ISTRANSPARENT(true));  // answers the value, changes nothing
    EXPECT_FALSE(img.ISTRANSPARENT());
    // A background colour belongs to a picture, so it is refused while there is none.
    EXPECT_FALSE(img.SETBACKGROUNDCOLOR(Qt::red));
}

TEST_F(ZelPaintLibTest, OwnersWithoutTheMethodOrGoneHearNothing) {
    Silent silent;
    ZELPAINTLIB quiet("wide.bmp", &silent);
    EXPECT_TRUE(quiet.ISVALID());
    EXPECT_TRUE(quiet.ROTATEDEG(90, 0));

    auto* gone = new Owner;
    ZELPAINTLIB orphan("wide.bmp", gone);
    // The owner goes first here. The later DESTROY would report to it, so the image must notice
    // that it no longer exists.
    delete gone;
    orphan.DESTROY();
    EXPECT_FALSE(orphan.ISVALID());

    PlainOwner plain;
    ZELPAINTLIB img(&plain);
    img.CREATEFROMFILE("wide.bmp");
    // The owner's parameter is a plain QObject pointer, and the call must still reach it with the
    // image itself.
    EXPECT_EQ(plain.images, QList<QObject*>{&img});
}

TEST_F(ZelPaintLibTest, TakenPictureAndCopies) {
    Owner owner;
    // The picture is handed over as a unique_ptr, so the image owns it from here on, and the owner
    // hears INITPTR instead of a load.
    ZELPAINTLIB img(std::make_unique<qf::rt::DibImage>(qf::rt::DibImage::fromFile("eight.bmp")),
                    &owner);
    EXPECT_EQ(owner.heard, QStringList{"INITPTR"});
    EXPECT_TRUE(img.ISVALID());
    owner.heard.clear();
    // The copy is a separate object with its own picture and no owner. The conversion to 32 bits
    // happens in the copy only; the source stays at 8 bits and reports nothing.
    const std::unique_ptr<ZELPAINTLIB> copy = img.COPY(32);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->BITPERPIXEL(), 32);
    EXPECT_EQ(copy->owner(), nullptr);
    EXPECT_NE(copy->HANDLE(), img.HANDLE());
    EXPECT_EQ(img.BITPERPIXEL(), 8);
    EXPECT_TRUE(owner.heard.isEmpty());
    const QByteArray dib = img.INFOHEADER();
    ASSERT_GE(dib.size(), 40);
    // The bit count is a 16-bit little-endian field at offset 14 of the 40-byte info header, so
    // its low byte is enough for a depth of 8.
    EXPECT_EQ(dib[14], 8);  // bit count
}

// The limit is the client area plus one pixel each way, so 200 x 100 allows 201 x 101. The smaller
// of the two scales is used for both sides: 100 x 404 is bound by its height, 101/404 is a
// quarter, and the result is 25 x 101. A picture without width gives 0 x 0 and must not lead to a
// division by zero.
TEST(ZelPaintLibFit, FitSizes) {
    const struct {
        QSize picture, client, expected;
    } cases[] = {
        {{201, 50}, {200, 100}, {201, 50}},  // fits one pixel more than the client area
        {{402, 50}, {200, 100}, {201, 25}},  // scale 201/402
        {{100, 404}, {200, 100}, {25, 101}}, {{30, 20}, {200, 100}, {30, 20}},  // never enlarged
        {{0, 20}, {200, 100}, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(qf::fitToWindowSize(c.picture, c.client), c.expected);
}

TEST_F(ZelPaintLibTest, DrawsFittedStretchedAndOverBackground) {
    ZELPAINTLIB img("wide.bmp", nullptr);
    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    qf::rt::RasterSurface dc(canvas);
    QWidget window;
    window.resize(2, 2);  // fits 3 x 3: the 6 x 4 picture is drawn 3 x 2
    img.SHOWFITTOWINDOWINDC(&window, dc);
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(2, 1), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(3, 1), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(0, 0, 0));

    // Starting at row 20 with height -8 covers rows 12 to 19, and the picture's top row lands on
    // row 19.
    img.STRETCHDRAWDC(dc, 0, 20, 12, -8);  // a negative height turns it upside down here
    EXPECT_EQ(canvas.pixel(0, 19), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(0, 12), qRgb(255, 255, 255));

    // A transparent picture over the display control's background colour.
    QImage half(2, 1, QImage::Format_ARGB32);
    // The left pixel is black but fully transparent, so it tells the two modes apart: background
    // colour while alpha counts, black when it does not.
    half.setPixel(0, 0, qRgba(0, 0, 0, 0));
    half.setPixel(1, 0, qRgba(0, 255, 0, 255));
    ZELPAINTLIB glass(std::make_unique<qf::rt::DibImage>(half, 32), nullptr);
    EXPECT_TRUE(glass.ISTRANSPARENT());
    const QColor face(240, 240, 240);
    glass.STRETCHEXDRAWDCBACKGROUND(dc, QRect(0, 0, 2, 1), QRect(0, 0, 2, 1), &face);
    EXPECT_EQ(canvas.pixel(0, 0), face.rgb());
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(0, 255, 0));
    // Turning transparency off keeps the alpha values in the picture; drawing just stops using
    // them.
    glass.ISTRANSPARENT(false);
    glass.STRETCHEXDRAWDCBACKGROUND(dc, QRect(0, 0, 2, 1), QRect(0, 0, 2, 1), &face);
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 0));  // alpha ignored: the pixel's own colour

    // The background colour is kept with the picture and read back through the pointer, while the
    // return value tells whether there is one.
    EXPECT_TRUE(glass.SETBACKGROUNDCOLOR(QColor(1, 2, 3)));
    QColor got;
    EXPECT_TRUE(glass.HASBACKGROUNDCOLOR());
    EXPECT_TRUE(glass.GETBACKGROUNDCOLOR(&got));
    EXPECT_EQ(got, QColor(1, 2, 3));
}

// The plain drawing forms: at the picture's own size, zoomed, and a part
// of it stretched; wide.bmp is 6 x 4, red at the top left, white beside it.
TEST_F(ZelPaintLibTest, ShowsAtOwnSizeZoomedAndInParts) {
    ZELPAINTLIB img("wide.bmp", nullptr);
    ASSERT_EQ(img.WIDTH(), 6);
    const QImage& picture = img.HANDLE()->image();
    struct Case {
        const char* name;
        std::function<void(qf::rt::RasterSurface&)> draw;
        QRect drawn;  // where the picture lands on the 20 x 20 canvas
    };
    const Case cases[] = {
        {"SHOWDC", [&](auto& dc) { img.SHOWDC(dc); }, QRect(0, 0, 6, 4)},
        {"SHOWEXDC", [&](auto& dc) { img.SHOWEXDC(dc, 3, 5); }, QRect(3, 5, 6, 4)},
        {"STRETCHDC", [&](auto& dc) { img.STRETCHDC(dc, 2, 1, 2.5); }, QRect(2, 1, 15, 10)},
        {"STRETCHEXDC whole", [&](auto& dc) { img.STRETCHEXDC(dc, QRect(4, 4, 12, 8), QRect()); },
         QRect(4, 4, 12, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage canvas(20, 20, QImage::Format_RGB32);
        canvas.fill(Qt::blue);
        qf::rt::RasterSurface dc(canvas);
        c.draw(dc);
        // The expected pixel is found by going backwards from the canvas to the picture. At zoom
        // 2.5 the picture covers 15 x 10 from (2, 1), so canvas column 9 gives (9 - 2) / 2.5 =
        // 2.8, which is picture column 2. Cutting off the fraction means that no blending between
        // neighbours is accepted.
        const double sx = double(c.drawn.width()) / picture.width();
        const double sy = double(c.drawn.height()) / picture.height();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const QRgb expected =
                    c.drawn.contains(x, y)
                        ? picture.pixel(int((x - c.drawn.x()) / sx), int((y - c.drawn.y()) / sy))
                        : qRgb(0, 0, 255);
                // Pixels outside the target are checked too, so drawing past its edges fails as
                // well. The assertion stops at the first wrong pixel instead of listing hundreds.
                ASSERT_EQ(canvas.pixel(x, y), expected) << x << "," << y;
            }
    }

    // A part of the picture: its top-left pixel blown up over the target.
    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::blue);
    qf::rt::RasterSurface dc(canvas);
    // An empty source rectangle means the whole picture, as in the table above; a 1 x 1 source
    // must fill the full 4 x 4 target and leave column and row 4 blue.
    img.STRETCHEXDC(dc, QRect(0, 0, 4, 4), QRect(0, 0, 1, 1));
    EXPECT_EQ(canvas.pixel(3, 3), picture.pixel(0, 0));
    EXPECT_EQ(canvas.pixel(4, 4), qRgb(0, 0, 255));

    // The picture is gone after this call, so it has to come last.
    img.AXIT();
    EXPECT_FALSE(img.ISVALID());
}

TEST_F(ZelPaintLibTest, OtherSourcesReplaceThePictureAndTellTheOwner) {
    const QImage arrow(fixturePath("image/arrow.bmp"));
    ASSERT_FALSE(arrow.isNull());
    Owner owner;
    ZELPAINTLIB img(&owner);

    // The last argument chooses the fill: true gives white pixels, false black ones.
    EXPECT_TRUE(img.CREATE(7, 3, 8, true));
    EXPECT_EQ(img.WIDTH(), 7);
    EXPECT_EQ(img.HEIGHT(), 3);
    EXPECT_EQ(img.BITPERPIXEL(), 8);
    EXPECT_EQ(img.HANDLE()->image().pixel(6, 2), qRgb(255, 255, 255));
    EXPECT_TRUE(img.CREATE(2, 2, 24, false));
    EXPECT_EQ(img.HANDLE()->image().pixel(1, 1), qRgb(0, 0, 0));
    // A width of zero is refused, but only after the held picture was dropped, so DESTROY comes
    // before this last CREATE.
    EXPECT_FALSE(img.CREATE(0, 5, 24, false));
    EXPECT_EQ(owner.heard, (QStringList{"CREATE", "DESTROY", "CREATE", "DESTROY", "CREATE"}));

    owner.heard.clear();
    // The failed CREATE left the object empty, so no DESTROY precedes this load.
    EXPECT_TRUE(img.CREATEFROMRESOURCENAME("arrow.bmp"));
    EXPECT_EQ(img.HANDLE()->image().convertToFormat(QImage::Format_RGB32),
              arrow.convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(img.CREATEFROMRESOURCEID(101));
    // A name that leads through other folders is refused, even though it points at the fixture
    // that was just read. No DESTROY is heard, as the failed load by number had already emptied
    // the object.
    EXPECT_FALSE(img.CREATEFROMRESOURCENAME("../image/arrow.bmp"));
    EXPECT_EQ(owner.heard, (QStringList{"CREATEFROMRESOURCENAME", "DESTROY", "CREATEFROMRESOURCEID",
                                        "CREATEFROMRESOURCENAME"}));
}

TEST_F(ZelPaintLibTest, ClipboardRoundTrip) {
    Owner owner;
    ZELPAINTLIB img("wide.bmp", &owner);
    img.TOCLIPBOARD();
    ZELPAINTLIB other(&owner);
    // Both images share one owner, so the names heard while the first was loaded are dropped
    // before the second is watched.
    owner.heard.clear();
    other.FROMCLIPBOARD(0);  // empty object: nothing at all
    EXPECT_FALSE(other.ISVALID());
    EXPECT_TRUE(owner.heard.isEmpty());
    // Pasting needs an object that already holds a picture; this single pixel is there only to be
    // replaced.
    ASSERT_TRUE(other.CREATE(1, 1, 24, false));
    owner.heard.clear();
    other.FROMCLIPBOARD(0);
    // Unlike the CREATE calls, pasting over a picture does not announce a DESTROY.
    EXPECT_EQ(owner.heard, QStringList{"FROMCLIPBOARD"});
    EXPECT_EQ(other.WIDTH(), 6);
    EXPECT_EQ(other.HANDLE()->image().pixel(0, 0), qRgb(255, 0, 0));
}

TEST_F(ZelPaintLibTest, ScreenGrabIsClampedToTheScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize size = screen->size();
    Owner owner;
    ZELPAINTLIB img(&owner);
    struct Case {
        QRect asked;  // left, top, right, bottom
        QSize got;
    };
    // The corners are passed as edges, with right and bottom not included: 10 to 40 gives 30
    // columns and 20 to 30 gives 10 rows. Edges in the wrong order give no picture. The first case
    // needs a screen smaller than 5000 pixels each way, the second one that reaches at least to
    // (40, 30).
    const Case cases[] = {
        {QRect(QPoint(-10, -10), QPoint(5000, 5000)), size},
        {QRect(QPoint(10, 20), QPoint(40, 30)), QSize(30, 10)},
        {QRect(QPoint(40, 20), QPoint(10, 30)), QSize(0, 0)},
    };
    for (const Case& c : cases) {
        img.CREATEFROMSCREEN(c.asked.left(), c.asked.top(), c.asked.right(), c.asked.bottom());
        EXPECT_EQ(QSize(img.WIDTH(), img.HEIGHT()), c.got) << c.asked.left();
    }
    // The grab that yields nothing is reported too.
    EXPECT_EQ(owner.heard.count("CREATEFROMSCREEN"), 3);
}

namespace {

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // A channel can differ by 255 at most, so 256 fails any limit and marks pictures of different
    // size.
    if (x.size() != y.size()) return 256;
    int most = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j);
            const QRgb q = y.pixel(i, j);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

// `input` as GraphicsMagick's command line changes it with `options`.
QImage gmConvert(const QString& input, const QStringList& options, const QString& output) {
    QProcess gm;
    gm.start("gm", QStringList{"convert", input} + options + QStringList{output});
    // A failed run gives a null image, which callers can tell from a real result.
    if (!gm.waitForFinished(60000) || gm.exitCode() != 0) return {};
    return QImage(output);
}

}  // namespace

// Each effect runs once through the class and once through gm with matching options. Lightness is
// an offset from 100 percent, so 30 becomes 130 and -45 becomes 55. The intensity limits 51 and
// 204 are 20% and 80% of 255. CROP takes edges where gm takes a size and an offset: 20 - 3 = 17
// and 11 - 5 = 6. The exclamation mark makes gm ignore the aspect ratio.
TEST_F(ZelPaintLibTest, EffectsMatchGraphicsMagicksCommandLine) {
    const QString input = fixturePath("image/bmp24.bmp");
    struct Case {
        const char* name;
        std::function<void(ZELPAINTLIB&)> change;
        QStringList options;
        const char* heard;
    };
    const Case cases[] = {
        {"grey", [](ZELPAINTLIB& i) { i.GRAYSCALE(); }, {"-type", "Grayscale"}, "MAKEGRAYSCALE"},
        {"invert", [](ZELPAINTLIB& i) { i.INVERT(); }, {"-negate"}, "INVERT"},
        {"bilinear",
         [](ZELPAINTLIB& i) { i.RESIZEBILINEAR(13, 29); },
         {"-filter", "Triangle", "-resize", "13x29!"},
         "RESIZEBILINEAR"},
        {"box",
         [](ZELPAINTLIB& i) { i.RESIZEBOX(50, 7, 1.0); },
         {"-filter", "Box", "-resize", "50x7!"},
         "RESIZEBOX"},
        {"gaussian",
         [](ZELPAINTLIB& i) { i.RESIZEGAUSSIAN(9, 9, 1.0); },
         {"-filter", "Gaussian", "-resize", "9x9!"},
         "RESIZEGAUSSIAN"},
        {"hamming",
         [](ZELPAINTLIB& i) { i.RESIZEHAMMING(70, 40, 1.0); },
         {"-filter", "Hamming", "-resize", "70x40!"},
         "RESIZEHAMMING"},
        // Contrast 2 about 128: 64 goes to 0 and 191.5 to 255.
        {"contrast",
         [](ZELPAINTLIB& i) { i.CHANGECONTRAST(2.0, 128); },
         {"-level", "25.0980392%,1,75.0980392%"},
         "CONTRAST"},
        {"lighter",
         [](ZELPAINTLIB& i) { i.CHANGELIGHTNESS(30); },
         {"-modulate", "130,100,100"},
         "LIGHTNESS"},
        {"darker",
         [](ZELPAINTLIB& i) { i.CHANGELIGHTNESS(-45); },
         {"-modulate", "55,100,100"},
         "LIGHTNESS"},
        {"intensity",
         [](ZELPAINTLIB& i) { i.CHANGEINTENSITY(1.6, 51, 204); },
         {"-level", "20%,1.6,80%"},
         "INTENSITY"},
        {"crop", [](ZELPAINTLIB& i) { i.CROP(3, 5, 20, 11); }, {"-crop", "17x6+3+5"}, "CROP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        ZELPAINTLIB img(input, &owner);
        ASSERT_TRUE(img.ISVALID());
        // Loading has just reported CREATEFROMFILE, which must not mix with the name of the
        // effect.
        owner.heard.clear();
        c.change(img);
        EXPECT_EQ(owner.heard, QStringList{c.heard});
        // PPM stores plain RGB values without loss, so writing the file adds no difference of its
        // own.
        const QImage expected = gmConvert(input, c.options, path(QString(c.name) + ".ppm"));
        ASSERT_FALSE(expected.isNull());
        // One step per channel is allowed for rounding.
        EXPECT_LE(largestDifference(img.HANDLE()->image(), expected), 1);
    }
}

TEST_F(ZelPaintLibTest, EffectsOnAnEightBitPicture) {
    Owner owner;
    ZELPAINTLIB img("eight.bmp", &owner);
    owner.heard.clear();
    // Edges 1 to 3 and 1 to 4 leave 2 x 3 pixels. The new first pixel is the old (1, 1), the last
    // one of the red marker.
    img.CROP(1, 1, 3, 4);  // keeps its depth
    EXPECT_EQ(img.BITPERPIXEL(), 8);
    EXPECT_EQ(QSize(img.WIDTH(), img.HEIGHT()), QSize(2, 3));
    EXPECT_EQ(img.HANDLE()->image().pixel(0, 0), qRgb(255, 0, 0));
    // The picture stays as it is, yet the owner still hears CROP, which is why the list below has
    // it twice.
    img.CROP(10, 10, 20, 20);  // outside: unchanged
    EXPECT_EQ(img.WIDTH(), 2);
    img.GRAYSCALE();  // to 32 bits first, quietly
    EXPECT_EQ(img.BITPERPIXEL(), 32);
    EXPECT_EQ(owner.heard, (QStringList{"CROP", "CROP", "MAKEGRAYSCALE"}));
    const QRgb grey = img.HANDLE()->image().pixel(0, 0);
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qRed(grey), qBlue(grey));

    // A wider filter blurs more than the filter's own reach.
    ZELPAINTLIB own(fixturePath("image/bmp24.bmp"), nullptr);
    ZELPAINTLIB wide(fixturePath("image/bmp24.bmp"), nullptr);
    own.RESIZEGAUSSIAN(20, 20, 1.0);
    wide.RESIZEGAUSSIAN(20, 20, 3.0);
    EXPECT_EQ(wide.WIDTH(), 20);
    // The two results differ only in the last argument, so a clear difference shows that it is not
    // ignored.
    EXPECT_GT(largestDifference(own.HANDLE()->image(), wide.HANDLE()->image()), 8);

    // Empty objects change nothing and tell nobody.
    ZELPAINTLIB empty(&owner);
    owner.heard.clear();
    empty.INVERT();
    empty.CHANGECONTRAST(2, 128);
    empty.CROP(0, 0, 1, 1);
    EXPECT_TRUE(owner.heard.isEmpty());
}

namespace {

// A JPEG with an EXIF block of four tags in its first directory.
QByteArray jpegWithExif() {
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "JPG");
    struct Entry {
        quint16 tag;
        quint16 type;  // 2 text, 3 short
        QByteArray text;
        quint16 number;
    };
    // The lengths count the closing zero byte, which EXIF text includes: the 17 letters of the
    // first text make 18 bytes.
    const Entry entries[] = {{0x010f, 2, QByteArray("Quillhaven Optics", 18), 0},
                             {0x0110, 2, QByteArray("QH-7", 5), 0},
                             {0x0112, 3, {}, 6},
                             {0x0132, 2, QByteArray("2026:05:04 10:11:12", 20), 0}};
    const int count = int(std::size(entries));
    // II stands for little-endian order, and the offset 8 places the directory right behind this
    // header. The explicit length keeps the zero bytes in the literal.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    QByteArray texts;
    const auto put16 = [](QByteArray& b, quint32 v) { b += char(v & 0xff), b += char(v >> 8); };
    // The low half goes first, matching the byte order declared in the header.
    const auto put32 = [&](QByteArray& b, quint32 v) { put16(b, v & 0xffff), put16(b, v >> 16); };
    put16(tiff, count);
    // Header, entry count, four entries and the offset of a next directory come to 8 + 2 + 48 + 4
    // = 62, where the first text begins.
    const quint32 textsAt = 8 + 2 + count * 12 + 4;
    for (const Entry& e : entries) {
        put16(tiff, e.tag);
        put16(tiff, e.type);
        if (e.type == 2) {
            put32(tiff, quint32(e.text.size()));
            // Text longer than four bytes does not fit into the entry, so the entry holds its
            // offset from the start of the TIFF header. The three texts land at 62, 80 and 86.
            put32(tiff, textsAt + quint32(texts.size()));
            texts += e.text;
            // Offsets have to be even, so the 5-byte model text gets one extra zero that its
            // length does not count.
            if (texts.size() % 2) texts += '\0';
        } else {
            put32(tiff, 1);
            // A single short sits in the first two bytes of the four-byte value field, and the
            // rest is filled with zeros.
            put16(tiff, e.number);
            put16(tiff, 0);
        }
    }
    // Zero in place of a next offset ends the chain of directories.
    put32(tiff, 0);
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff + texts;
    QByteArray segment("\xff\xe1", 2);
    // JPEG stores segment lengths with the high byte first and counts the two length bytes
    // themselves. The block here has 6 + 62 + 44 = 112 bytes, so 114 is written.
    segment += char((app1.size() + 2) >> 8);
    segment += char((app1.size() + 2) & 0xff);
    // The segment goes right behind the two-byte start marker, ahead of everything Qt wrote.
    return jpeg.left(2) + segment + app1 + jpeg.mid(2);
}

QString gmIdentify(const QString& format, const QString& file) {
    QProcess gm;
    gm.start("gm", {"identify", "-format", format, file});
    // A text instead of an empty string makes a failed run visible in the comparison.
    if (!gm.waitForFinished(60000) || gm.exitCode() != 0) return "(gm failed)";
    return QString::fromUtf8(gm.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST_F(ZelPaintLibTest, ExifTagsAgreeWithGraphicsMagicksIdentify) {
    const QString photo = writeFile("photo.jpg", jpegWithExif());
    ZELPAINTLIB img(photo, nullptr);
    ASSERT_TRUE(img.ISVALID());

    // One list names tags by number, the other by name. They are matched line by line, so both
    // must come in the same order.
    const QStringList byNumber = gmIdentify("%[EXIF:!]", photo).split('\n');
    const QStringList byName = gmIdentify("%[EXIF:*]", photo).split('\n');
    ASSERT_EQ(byNumber.size(), 4);
    ASSERT_EQ(byName.size(), 4);
    EXPECT_EQ(img.EXIFTAGCOUNT(), 4);
    for (int i = 0; i < byNumber.size(); ++i) {
        // The number is hexadecimal behind one leading character, which mid(1) removes.
        const quint32 number = byNumber[i].section('=', 0, 0).mid(1).toUInt(nullptr, 16);
        const QString name = byName[i].section('=', 0, 0);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(img.EXIFGETTAGSHORTNAME(number), name);
        // Taking everything from the first equals sign on keeps values that contain such a sign
        // whole.
        EXPECT_EQ(img.EXIFGETTAGVALUE(number), byNumber[i].section('=', 1));
        // The name is passed in small letters, so the lookup must not depend on case.
        EXPECT_EQ(img.EXIFGETTAG(name.toLower()),
                  gmIdentify(QString("%[EXIF:%1]").arg(name), photo));
    }
    EXPECT_EQ(img.EXIFGETTAG("Make"), "Quillhaven Optics");
    EXPECT_EQ(img.EXIFGETTAGDESCRIPTION(0x0132), "Date Time");
    EXPECT_EQ(img.EXIFGETTAGVALUE(0x9003), "");  // a tag the photo lacks

    // The model is stored and read back; the tags stay through changes.
    EXPECT_EQ(img.EXIFMODEL(), -1);
    EXPECT_EQ(img.EXIFMODEL(3), 3);
    EXPECT_EQ(img.EXIFGETTAG("Model"), "QH-7");
    // Both calls replace or rewrite the pixels, so the tags must be kept apart from them.
    EXPECT_TRUE(img.ROTATEDEG(30, 0));
    img.INVERT();
    EXPECT_EQ(img.EXIFGETTAG("Model"), "QH-7");

    // A picture without tags and an object without a picture must give the same empty answers.
    ZELPAINTLIB plain("wide.bmp", nullptr);
    ZELPAINTLIB empty(nullptr);
    for (const ZELPAINTLIB* i : {&plain, &empty}) {
        EXPECT_EQ(i->EXIFTAGCOUNT(), 0);
        EXPECT_EQ(i->EXIFGETTAG("Make"), "");
        EXPECT_EQ(i->EXIFGETTAGSHORTNAME(0x010f), "");
    }
}

TEST_F(ZelPaintLibTest, BitmapBitsAreThePaddedRows) {
    struct Case {
        const char* file;
        int bytes;  // rows padded to four bytes
        QByteArray firstRow;
    };
    // The rows are stored bottom up: the first is the white bottom row.
    const Case cases[] = {{"wide.bmp", 20 * 4, QByteArray(18, char(0xff)) + QByteArray(2, 0)},
                          {"eight.bmp", 8 * 4, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ZELPAINTLIB img(c.file, nullptr);
        const QByteArray bits = img.BITMAPBITS();
        EXPECT_EQ(bits.size(), c.bytes);
        // The 8-bit rows hold palette indexes, which depend on the conversion, so only their total
        // size is checked.
        if (!c.firstRow.isEmpty()) {
            EXPECT_EQ(bits.left(c.firstRow.size()), c.firstRow);
        }
        // INFOHEADER returns the whole packed DIB, and the pixel rows are its last part.
        EXPECT_TRUE(img.INFOHEADER().endsWith(bits));
    }
    EXPECT_TRUE(ZELPAINTLIB(nullptr).BITMAPBITS().isEmpty());
}

// SAVEAS takes the format from the file's ending: an unknown one falls back to BMP, while ico is
// refused and leaves no file. The named savers ignore the ending, which the .out files show.
TEST_F(ZelPaintLibTest, SavedFilesAreWhatGraphicsMagickReads) {
    Owner owner;
    ZELPAINTLIB img("wide.bmp", &owner);
    owner.heard.clear();
    struct Case {
        const char* file;
        std::function<bool(ZELPAINTLIB&, const QString&)> save;
        const char* magick;  // empty: nothing written
    };
    const Case cases[] = {
        {"a.bmp", &ZELPAINTLIB::SAVEAS, "BMP"},      {"b.jpeg", &ZELPAINTLIB::SAVEAS, "JPEG"},
        {"c.pcx", &ZELPAINTLIB::SAVEAS, "PCX"},      {"d.png", &ZELPAINTLIB::SAVEAS, "PNG"},
        {"e.tif", &ZELPAINTLIB::SAVEAS, "TIFF"},     {"f.gif", &ZELPAINTLIB::SAVEAS, "GIF"},
        {"g.xyz", &ZELPAINTLIB::SAVEAS, "BMP"},      {"h.ico", &ZELPAINTLIB::SAVEAS, ""},
        {"i.out", &ZELPAINTLIB::SAVEASJPEG, "JPEG"}, {"j.out", &ZELPAINTLIB::SAVEASPNG, "PNG"},
        {"k.out", &ZELPAINTLIB::SAVEASTIFF, "TIFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The table holds member function pointers in std::function, so the image is passed as the
        // first argument.
        const bool written = c.save(img, path(c.file));
        EXPECT_EQ(written, *c.magick != '\0');
        if (!written) {
            EXPECT_FALSE(QFile::exists(path(c.file)));
            continue;
        }
        EXPECT_EQ(gmIdentify("%m %w %h", path(c.file)), QString("%1 6 4").arg(c.magick));
        // Going through PPM lets QImage read the result whatever format was saved.
        const QImage back = gmConvert(path(c.file), {}, path(QString(c.file) + ".ppm"));
        // JPEG loses a little; the others keep every pixel.
        EXPECT_LE(largestDifference(back, img.HANDLE()->image()),
                  QByteArray(c.magick) == "JPEG" ? 40 : 0);
    }
    // Saving does not change the picture, so the owner is not told about it.
    EXPECT_TRUE(owner.heard.isEmpty());
    EXPECT_FALSE(ZELPAINTLIB(nullptr).SAVEASPNG(path("none.png")));
}

TEST_F(ZelPaintLibTest, AsStringEncodesInTheStoredFormat) {
    Owner owner;
    ZELPAINTLIB img("wide.bmp", &owner);
    EXPECT_EQ(img.ASSTRINGFILEFORMAT(), "BMP");
    struct Case {
        const char* format;
        const char* stored;
        QByteArray starts;  // empty: no bytes
    };
    // The stored name is the given one in capitals, and JPG and JPEG stay distinct. WMF is
    // accepted but encoded as a bitmap, while ICO and JP2 are stored although no bytes can be made
    // for them.
    const Case cases[] = {
        {"jpeg", "JPEG", "\xff\xd8\xff"},
        {"Jpg", "JPG", "\xff\xd8\xff"},
        {"png", "PNG", "\x89PNG"},
        {"tif", "TIF", QByteArray("II*\0", 4)},
        {"gif", "GIF", "GIF8"},
        {"pcx", "PCX", "\x0a"},
        {"wmf", "WMF", "BM"},
        {"bmp", "BMP", "BM"},
        {"ico", "ICO", {}},
        {"jp2", "JP2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(img.ASSTRINGFILEFORMAT(c.format), c.stored);
        EXPECT_EQ(img.ASSTRINGFILEFORMAT(), c.stored);
        const QByteArray bytes = img.ASSTRING();
        // For the formats without bytes this compares two empty arrays and always holds; the next
        // check is the one that counts there.
        EXPECT_EQ(bytes.left(c.starts.size()), c.starts);
        EXPECT_EQ(bytes.isEmpty(), c.starts.isEmpty());
    }

    // Written back, the bytes become the picture through CREATEFROMPTR.
    img.ASSTRINGFILEFORMAT("tiff");
    const QByteArray tiff = img.ASSTRING();
    ZELPAINTLIB other(&owner);
    owner.heard.clear();
    // Given bytes, the call loads them and returns the same bytes. The object was empty, so only
    // CREATEFROMPTR is heard.
    EXPECT_EQ(other.ASSTRING(tiff), tiff);
    EXPECT_EQ(owner.heard, QStringList{"CREATEFROMPTR"});
    EXPECT_EQ(largestDifference(other.HANDLE()->image(), img.HANDLE()->image()), 0);
    EXPECT_TRUE(ZELPAINTLIB(nullptr).ASSTRING().isEmpty());
}

TEST_F(ZelPaintLibTest, PasteAndCompositeMatchGraphicsMagick) {
    const QString big = fixturePath("image/bmp24.bmp");  // 13 x 9
    struct Case {
        QPoint at;
        bool pasted;
    };
    // The 6 x 4 picture is placed inside, over the lower right corner where 4 x 3 pixels remain,
    // and over the upper left where 3 x 2 remain. At x = 13 nothing overlaps, so the paste returns
    // false.
    const Case cases[] = {{{0, 0}, true}, {{9, 6}, true}, {{-3, -2}, true}, {{13, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x());
        Owner owner;
        ZELPAINTLIB img(big, &owner);
        const ZELPAINTLIB small("wide.bmp", nullptr);
        owner.heard.clear();
        EXPECT_EQ(img.PASTESUBIMAGE(&small, c.at.x(), c.at.y()), c.pasted);
        EXPECT_TRUE(owner.heard.isEmpty());
        if (c.pasted) {
            QProcess gm;
            // The geometry needs a sign before each offset. Negative numbers bring their own, so a
            // plus is added only to the others.
            gm.start("gm", {"composite", "-geometry",
                            QString("%1%2%3%4")
                                .arg(c.at.x() < 0 ? "" : "+")
                                .arg(c.at.x())
                                .arg(c.at.y() < 0 ? "" : "+")
                                .arg(c.at.y()),
                            path("wide.bmp"), big, path("pasted.ppm")});
            ASSERT_TRUE(gm.waitForFinished(60000));
            EXPECT_EQ(largestDifference(img.HANDLE()->image(), QImage(path("pasted.ppm"))), 0);
        }
    }
    ZELPAINTLIB img(big, nullptr);
    EXPECT_FALSE(img.PASTESUBIMAGE(nullptr, 0, 0));

    // Half-transparent red laid over white, as GraphicsMagick flattens it.
    QImage veiled(4, 3, QImage::Format_ARGB32);
    // The alpha of 128 applies to all pixels but the first, which is opaque blue and must come
    // through unchanged.
    veiled.fill(qRgba(255, 0, 0, 128));
    veiled.setPixel(0, 0, qRgba(0, 0, 255, 255));
    ASSERT_TRUE(veiled.save(path("veiled.png")));
    ZELPAINTLIB glass(std::make_unique<qf::rt::DibImage>(veiled, 32), nullptr);
    ASSERT_TRUE(glass.ISTRANSPARENT());
    glass.COMPOSITE(false, Qt::white);
    // Once laid over a background the picture has no use for alpha, so it drops from 32 to 24
    // bits.
    EXPECT_EQ(glass.BITPERPIXEL(), 24);
    EXPECT_FALSE(glass.ISTRANSPARENT());
    const QImage flat =
        gmConvert(path("veiled.png"), {"-background", "white", "-flatten"}, path("flat.ppm"));
    EXPECT_LE(largestDifference(glass.HANDLE()->image(), flat), 1);

    // Over its own background colour, or over another picture.
    ZELPAINTLIB own(std::make_unique<qf::rt::DibImage>(veiled, 32), nullptr);
    own.SETBACKGROUNDCOLOR(Qt::black);
    // With true the picture's own background colour wins over the white that is passed. Red at
    // alpha 128 over black gives 128, while white would also raise green and blue.
    own.COMPOSITE(true, Qt::white);
    EXPECT_EQ(own.HANDLE()->image().pixel(2, 2), qRgb(128, 0, 0));
    ZELPAINTLIB over(std::make_unique<qf::rt::DibImage>(veiled, 32), nullptr);
    ZELPAINTLIB black(nullptr);
    black.CREATE(1, 1, 24, false);
    // The lower picture has a single pixel but must reach under the whole 4 x 3 picture, as the
    // check at (2, 2) shows. It also takes precedence over the white argument.
    over.COMPOSITE(false, Qt::white, &black);
    EXPECT_EQ(over.HANDLE()->image().pixel(2, 2), qRgb(128, 0, 0));

    // A paste below 256 lets the picture under it show through.
    ZELPAINTLIB under(nullptr);
    under.CREATE(8, 8, 24, false);
    const ZELPAINTLIB marker("wide.bmp", nullptr);
    // Strength counts up to 256, so 128 is one half: red 255 over black gives 127.5, and the check
    // allows 2 either way. Pixel (1, 1) is where the marker's red corner lands.
    EXPECT_TRUE(under.PASTESUBIMAGE(&marker, 1, 1, 128));
    const QRgb half = under.HANDLE()->image().pixel(1, 1);
    EXPECT_NEAR(qRed(half), 128, 2);
    EXPECT_EQ(qGreen(half), 0);
}

#include "zelpaintlib_test.moc"
