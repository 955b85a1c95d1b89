#include "controls/picturecontrols.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "controls/canvascontrol.h"
#include "controls/canvascoords.h"
#include "controls/picturedrawing.h"
#include "harness/pixels.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"
#include "runtime/image/picturecache.h"

using qf::ACONTROL;
using qf::TCONTROL;
using qf::rt::DibImage;
using qf::rt::ImageFormat;

namespace {

using qf::test::filled;
using qf::test::kBlack;
using qf::test::kBlue;
using qf::test::kGreen;
using qf::test::kRed;
using qf::test::kWhite;

// A frame: a blue border of 10 pixels around an opening in the key colour.
QImage frame(int w, int h) {
    QImage img = filled(w, h, kBlue);
    for (int y = 10; y < h - 10; ++y)
        for (int x = 10; x < w - 10; ++x) img.setPixel(x, y, qf::kFrameKeyColour);
    return img;
}

class PictureControlsTest : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        QDir().mkpath(path("assets"));
        QDir().mkpath(path("Pictures"));
        ASSERT_TRUE(DibImage(filled(20, 10, kRed), 24).save("assets/rose.bmp", ImageFormat::Bmp));
        // A name in mixed case, as pictures copied from elsewhere have them.
        ASSERT_TRUE(QFile::rename(path("assets/rose.bmp"), path("assets/Rose.bmp")));
        ASSERT_TRUE(
            DibImage(filled(20, 10, kGreen), 24).save("Pictures/leaf.bmp", ImageFormat::Bmp));
        ASSERT_TRUE(DibImage(frame(400, 200), 24).save("assets/wide.bmp", ImageFormat::Bmp));
        ASSERT_TRUE(DibImage(frame(50, 40), 24).save("assets/small.bmp", ImageFormat::Bmp));
        QImage eight = frame(100, 100).convertToFormat(QImage::Format_Indexed8);
        ASSERT_TRUE(DibImage(eight, 8).save("assets/eight.bmp", ImageFormat::Bmp));
        writeFile("assets/broken.bmp", "BM this is not a picture");
    }

    static QImage shot(QWidget& w) {
        return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

}  // namespace

// A design names pictures in the picture folder only: whatever folder a
// name gives is dropped, so a file elsewhere (Pictures/leaf.bmp) is never
// found, while a path of another workstation finds its file here.
TEST_F(PictureControlsTest, PictureFilesAreFoundInThePictureFolderOnly) {
    const struct {
        const char* name;
        const char* found;  // relative to the start folder; empty: none
    } cases[] = {
        {"rose.bmp", "assets/Rose.bmp"},
        {"ROSE.BMP", "assets/Rose.bmp"},                  // any letter case
        {"/elsewhere/gone/rose.bmp", "assets/Rose.bmp"},  // another workstation's path
        {"C:\\Cards\\Art\\ROSE.BMP", "assets/Rose.bmp"},  // a stored Windows path
        {"  assets/Rose.bmp  ", "assets/Rose.bmp"},
        {"..\\assets\\rose.bmp", "assets/Rose.bmp"},
        {"Pictures/leaf.bmp", ""},  // outside the picture folder
        {"../Pictures/leaf.bmp", ""},
        {"/elsewhere/tulip.bmp", ""},
        {"..", ""},
        {"assets/", ""},
        {"", ""},
        {"assets", ""},  // a folder is no picture
    };
    for (const auto& c : cases) {
        const QString expected = *c.found ? path(c.found) : QString();
        const qf::rt::PictureFile file = qf::openPictureFile(c.name);
        EXPECT_EQ(file.isOpen() ? file.path().toStdString() : std::string(), expected.toStdString())
            << c.name;
    }
    EXPECT_TRUE(qf::isInPictureFolder(path("assets/Rose.bmp")));
    EXPECT_FALSE(qf::isInPictureFolder(path("Pictures/leaf.bmp")));
    ASSERT_TRUE(QFile::copy(path("Pictures/leaf.bmp"), path("Pictures/Rose.bmp")));
    EXPECT_FALSE(qf::isInPictureFolder(path("Pictures/Rose.bmp")));  // its name is here
}

TEST_F(PictureControlsTest, PictureControlKeepsItsPictureWhenANameFails) {
    QWidget canvas;
    canvas.resize(200, 200);
    auto* control = new ACONTROL(&canvas);
    qf::placeOnCanvas(control, QPoint(10, 20), QSize(40, 20));
    EXPECT_EQ(control->geometry(), QRect(10, 160, 40, 20));

    const std::string rose = path("assets/Rose.bmp").toStdString();
    EXPECT_EQ(control->FILENAME("/missing/folder/rose.bmp").toStdString(), rose);
    EXPECT_EQ(control->FILENAME().toStdString(), rose);
    EXPECT_EQ(control->IMAGEWIDTH(), 20);
    EXPECT_TRUE(control->IMAGE()->USEGDI());

    // Neither file there, or a file that is no picture: nothing changes.
    for (const char* name : {"/missing/tulip.bmp", "assets/broken.bmp"}) {
        EXPECT_EQ(control->FILENAME(name).toStdString(), "") << name;
        EXPECT_EQ(control->FILENAME().toStdString(), rose);
        EXPECT_TRUE(control->ISVALID());
    }
    // Stretched over its box inside the 1-pixel border, where print draws it.
    EXPECT_EQ(shot(canvas).pixel(15, 165), kRed);
    EXPECT_EQ(shot(canvas).pixel(48, 178), kRed);
}

TEST_F(PictureControlsTest, RightPressDisablesAndLetsTheMouseThrough) {
    QWidget canvas;
    canvas.resize(200, 200);
    auto* picture = new ACONTROL(&canvas);
    auto* frameControl = new TCONTROL(&canvas);
    qf::placeOnCanvas(picture, QPoint(0, 0), QSize(50, 50));
    qf::placeOnCanvas(frameControl, QPoint(100, 100), QSize(50, 50));
    canvas.show();
    for (QWidget* control : {static_cast<QWidget*>(picture), static_cast<QWidget*>(frameControl)}) {
        const QPoint inside = control->geometry().center();
        EXPECT_EQ(canvas.childAt(inside), control);
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(control->isEnabled());
        QTest::mousePress(control, Qt::RightButton, {}, QPoint(5, 5));
        EXPECT_FALSE(control->isEnabled());
        EXPECT_EQ(canvas.childAt(inside), nullptr);  // presses reach the editor
        control->setEnabled(true);
        EXPECT_EQ(canvas.childAt(inside), control);
    }
}

TEST_F(PictureControlsTest, FrameAcceptsAnyReadablePictureAndWarnsOfOthers) {
    TCONTROL control;
    EXPECT_EQ(control.IMAGEWIDTH(), 0);
    EXPECT_EQ(control.FILENAME("eight.bmp"), path("assets/eight.bmp"));  // 8 bits: made 32
    EXPECT_EQ(control.IMAGEWIDTH(), 100);

    qf::rt::MessageScript script;
    EXPECT_EQ(control.FILENAME("assets/broken.bmp"), path("assets/eight.bmp"));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Invalid image file");
    // The reader's reason follows the warning's own words.
    EXPECT_EQ(script.shown()[0].text,
              "File chosen is invalid for use as frame image.\n\n"
              "The file is damaged: its picture header cannot be read.");
    EXPECT_EQ(control.FILENAME(), path("assets/eight.bmp"));
    EXPECT_EQ(control.IMAGEWIDTH(), 100);

    EXPECT_EQ(control.FILENAME("nowhere.bmp"), QString());  // not found: no message
    EXPECT_EQ(script.shown().size(), 1);
}

TEST_F(PictureControlsTest, FrameFitShrinksButNeverEnlarges) {
    TCONTROL control;
    control.resize(100, 100);
    EXPECT_EQ(control.pictureRect(control.size()), QRect());  // nothing held
    control.IMAGEFIT(true);
    EXPECT_EQ(control.pictureRect(control.size()), QRect());
    const struct {
        const char* file;
        bool fit;
        QSize box;
        QRect drawn;
    } cases[] = {
        // Inside the box's 1-pixel border, as print draws it.
        {"wide.bmp", true, {100, 100}, {1, 1, 98, 50}},
        {"small.bmp", true, {100, 100}, {1, 1, 50, 40}},
        {"small.bmp", true, {25, 100}, {1, 1, 23, 19}},
        {"wide.bmp", false, {100, 100}, {1, 1, 98, 98}},
        {"wide.bmp", true, {0, 100}, {}},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(control.FILENAME(c.file).isEmpty());
        control.IMAGEFIT(c.fit);
        EXPECT_EQ(control.pictureRect(c.box), c.drawn) << c.file << " " << c.box.width();
    }
}

TEST_F(PictureControlsTest, RendererFitSizesComeFromBothPictureControls) {
    ACONTROL picture;
    TCONTROL frameControl;
    for (QWidget* control : {static_cast<QWidget*>(&picture), static_cast<QWidget*>(&frameControl)})
        control->resize(102, 102);
    EXPECT_EQ(qf::GETZOOMWIDTH(&frameControl), 0);  // nothing held: nothing to draw
    ASSERT_FALSE(picture.FILENAME("wide.bmp").isEmpty());
    ASSERT_FALSE(frameControl.FILENAME("wide.bmp").isEmpty());
    for (QObject* control :
         {static_cast<QObject*>(&picture), static_cast<QObject*>(&frameControl)}) {
        EXPECT_EQ(qf::GETZOOMWIDTH(control), 100);
        EXPECT_EQ(qf::GETZOOMHEIGHT(control), 51);
    }
}

// A picture control holds its picture no larger than the canvas it sits on
// needs, from the shared cache: a photo far larger than the canvas is not
// decoded whole, a small picture keeps its own size, and showing the same
// file again decodes nothing.
TEST_F(PictureControlsTest, PictureControlHoldsNoMoreThanItsCanvasNeeds) {
    QImage photo(1600, 1000, QImage::Format_RGB32);
    photo.fill(kGreen);
    ASSERT_TRUE(DibImage(photo, 24).save("assets/photo.jpg", ImageFormat::Jpeg));
    qf::rt::PictureCache& cache = qf::rt::PictureCache::shared();
    cache.clear();
    QWidget canvas;
    canvas.resize(200, 300);
    const struct {
        const char* file;
        QSize held;
        QRgb colour;
    } cases[] = {
        {"photo.jpg", QSize(480, 300), kGreen},  // covers the canvas, proportions kept
        {"rose.bmp", QSize(20, 10), kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto* control = new ACONTROL(&canvas);
        control->resize(100, 100);
        ASSERT_FALSE(control->FILENAME(c.file).isEmpty());
        ASSERT_TRUE(control->IMAGE());
        EXPECT_EQ(QSize(control->IMAGE()->WIDTH(), control->IMAGE()->HEIGHT()), c.held);
        const QRgb middle =
            control->IMAGE()->HANDLE()->image().pixel(c.held.width() / 2, c.held.height() / 2);
        EXPECT_NEAR(qRed(middle), qRed(c.colour), 8);
        EXPECT_NEAR(qGreen(middle), qGreen(c.colour), 8);
        EXPECT_NEAR(qBlue(middle), qBlue(c.colour), 8);
        const int decodes = cache.decodes();
        auto* again = new ACONTROL(&canvas);
        ASSERT_FALSE(again->FILENAME(c.file).isEmpty());
        EXPECT_EQ(cache.decodes(), decodes);
    }
}

TEST_F(PictureControlsTest, FrameShowsWhatLiesBeneathThroughItsOpening) {
    QWidget canvas;
    canvas.resize(300, 300);
    canvas.setAutoFillBackground(true);
    canvas.setPalette(QPalette(Qt::white));
    auto* picture = new ACONTROL(&canvas);
    qf::placeOnCanvas(picture, QPoint(80, 50), QSize(100, 100));
    ASSERT_FALSE(picture->FILENAME("Rose.bmp").isEmpty());
    auto* frameControl = new TCONTROL(&canvas, "assets/small.bmp");
    qf::placeOnCanvas(frameControl, QPoint(40, 40), QSize(100, 80));
    // Stretched inside the box's 1-pixel border, nearly 2 x 2 per pixel.
    ASSERT_FALSE(frameControl->FILENAME("small.bmp").isEmpty());

    QImage s = shot(canvas);
    // The frame's box: widget top = 300 - 40 - 80 = 180.
    EXPECT_EQ(s.pixel(41, 181), kBlue);  // border
    EXPECT_EQ(s.pixel(138, 258), kBlue);
    EXPECT_EQ(s.pixel(139, 259), kWhite);  // the box's own edge, left out as in print
    EXPECT_EQ(s.pixel(100, 220), kRed);    // opening over the picture
    EXPECT_EQ(s.pixel(70, 220), kWhite);   // opening over the bare canvas
    EXPECT_EQ(s.pixel(45, 220), kBlue);

    frameControl->ROTATION(90);  // a frame turned a quarter: border stays a border
    s = shot(canvas);
    EXPECT_EQ(s.pixel(41, 181), kBlue);
    EXPECT_EQ(s.pixel(100, 220), kRed);
    EXPECT_EQ(frameControl->IMAGEWIDTH(), 50);  // the held picture is not turned
}

TEST(CanvasCoordsTest, BoxesTurnBetweenCanvasAndWidgetAndKeepAMinimumSize) {
    const struct {
        QRect canvasBox;
        int height;
        QRect widget;
    } cases[] = {
        {{0, 0, 10, 10}, 100, {0, 90, 10, 10}},
        {{5, 90, 10, 10}, 100, {5, 0, 10, 10}},
        {{20, 30, 40, 50}, 400, {20, 320, 40, 50}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qf::canvasToWidget(c.canvasBox, c.height), c.widget);
        EXPECT_EQ(qf::widgetToCanvas(c.widget, c.height), c.canvasBox);
    }
    QWidget canvas;
    canvas.resize(200, 100);
    QWidget control(&canvas);
    qf::placeOnCanvas(&control, QPoint(30, 40), QSize(0, 2));
    EXPECT_EQ(control.size(), QSize(qf::kMinObjectSize, qf::kMinObjectSize));
    EXPECT_EQ(qf::canvasOrigin(&control), QPoint(30, 40));
}

namespace {

// Two pixels wide, one high: red, then blue.
QImage redBlue() {
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    return image;
}

}  // namespace

TEST(BitmapControlsTest, StretchedControlFillsItselfWithoutSmoothing) {
    QWidget owner;
    qf::ICONTROL control(&owner, redBlue());
    EXPECT_EQ(control.OWN, &owner);
    control.setGeometry(0, 0, 40, 30);
    const QImage shot = control.grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(19, 29), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(20, 0), qRgb(0, 0, 255));
    EXPECT_EQ(shot.pixel(39, 29), qRgb(0, 0, 255));
}

TEST(BitmapControlsTest, ScaledControlKeepsProportionsOnTheLimitingSide) {
    QWidget owner;
    qf::ISCONTROL control(&owner);
    EXPECT_EQ(control.CX, 0);  // a child window has no frame
    EXPECT_TRUE(control.PBITMAP.isNull());
    EXPECT_TRUE(control.pictureRect().isEmpty());
    control.PBITMAP = QImage(40, 20, QImage::Format_RGB32);
    control.PBITMAP.fill(Qt::green);
    const struct {
        QSize size;
        int cx, cy;
        QRect drawn;
    } cases[] = {
        {{100, 100}, 0, 0, {0, 0, 100, 50}},  // width limits
        {{100, 30}, 0, 0, {0, 0, 60, 30}},    // height limits
        {{100, 100}, 4, 6, {0, 0, 96, 48}},   // less the frame on that side
        {{100, 30}, 4, 6, {0, 0, 48, 24}},
        {{30, 30}, 0, 0, {0, 0, 30, 15}},  // a picture larger than the control
    };
    for (const auto& c : cases) {
        control.resize(c.size);
        control.CX = c.cx;
        control.CY = c.cy;
        EXPECT_EQ(control.pictureRect(), c.drawn) << c.size.width() << "x" << c.size.height();
    }
    control.CX = control.CY = 0;
    control.resize(100, 30);
    const QImage shot = control.grab().toImage();
    EXPECT_EQ(shot.pixel(59, 29), QColor(Qt::green).rgb());
    EXPECT_NE(shot.pixel(61, 10), QColor(Qt::green).rgb());
}
