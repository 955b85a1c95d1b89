#include "imaging/zelpaintlibctrl.h"

#include <gtest/gtest.h>

#include <QTest>

#include "harness/startfolderfixture.h"

using qf::ZELPAINTLIB;
using qf::ZELPAINTLIBCTRL;

namespace {

// A window that hears what its display control passes on.
class OwnerWindow : public QWidget {
    Q_OBJECT
public:
    QStringList heard;
    QList<QObject*> from;
    int tracked = 0;
    Q_INVOKABLE void ONZELPAINTLIB(QObject* control, const QString& operation) {
        from << control;
        heard << operation;
    }
    Q_INVOKABLE void ONTRACKSELECTION() { ++tracked; }
};

class ZelPaintLibCtrlTest : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        // 100 x 50: red left half, blue right half.
        QImage halves(100, 50, QImage::Format_RGB32);
        halves.fill(qRgb(0, 0, 255));
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) halves.setPixel(x, y, qRgb(255, 0, 0));
        ASSERT_TRUE(qf::rt::DibImage(halves, 24).save("halves.bmp", qf::rt::ImageFormat::Bmp));
    }

    static std::unique_ptr<ZELPAINTLIB> picture(const char* name) {
        auto image = std::make_unique<ZELPAINTLIB>();
        EXPECT_TRUE(image->CREATEFROMFILE(name));
        return image;
    }

    QImage drawn(ZELPAINTLIBCTRL& control) {
        QImage dc(control.size(), QImage::Format_RGB32);
        control.__DRAWCONTROL(dc);
        return dc;
    }
};

constexpr QRgb kRed = 0xffff0000, kBlue = 0xff0000ff;

}  // namespace

TEST_F(ZelPaintLibCtrlTest, EmptyControlShowsTheShadowColourOnly) {
    ZELPAINTLIBCTRL control;
    control.resize(40, 30);
    EXPECT_FALSE(control.ISVALID());
    EXPECT_EQ(control.IMAGEWIDTH(), 0);
    const QImage dc = drawn(control);
    const QRgb shadow = control.palette().color(QPalette::Dark).rgb();
    for (const QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)})
        EXPECT_EQ(dc.pixel(p), shadow);
    EXPECT_FALSE(control.BACKGROUNDCOLOR().has_value());
}

TEST_F(ZelPaintLibCtrlTest, StretchCoversTheControlWhateverTheZoom) {
    ZELPAINTLIBCTRL control;
    control.resize(300, 300);
    control.IMAGE(picture("halves.bmp"));
    control.ZOOM(-2);
    EXPECT_EQ(control.IMAGEWIDTH(), 50);
    EXPECT_EQ(control.IMAGEHEIGHT(), 25);
    const QImage dc = drawn(control);
    EXPECT_EQ(dc.pixel(0, 0), kRed);
    EXPECT_EQ(dc.pixel(149, 299), kRed);
    EXPECT_EQ(dc.pixel(150, 0), kBlue);
    EXPECT_EQ(dc.pixel(299, 299), kBlue);
}

TEST_F(ZelPaintLibCtrlTest, ZoomSettingsScaleTheReportedSize) {
    ZELPAINTLIBCTRL control;
    control.IMAGE(picture("halves.bmp"));
    const struct {
        double zoom;
        double real;
        int width;
    } cases[] = {{0, 1.0, 100}, {1, 1.0, 100}, {2, 2.0, 200}, {-4, 0.25, 25}};
    for (const auto& c : cases) {
        control.ZOOM(c.zoom);
        EXPECT_DOUBLE_EQ(control.__REALZOOM(), c.real) << c.zoom;
        EXPECT_EQ(control.IMAGEWIDTH(), c.width) << c.zoom;
    }
}

TEST_F(ZelPaintLibCtrlTest, FitKeepsSmallPicturesAtTheirSizeAndShrinksLargeOnes) {
    ZELPAINTLIBCTRL control;
    control.IMAGE(picture("halves.bmp"));
    control.IMAGEFIT(true);
    const QRgb face = control.palette().color(QPalette::Button).rgb();

    control.resize(300, 300);  // larger: own size at the top left
    QImage dc = drawn(control);
    EXPECT_EQ(dc.pixel(0, 0), kRed);
    EXPECT_EQ(dc.pixel(99, 49), kBlue);
    EXPECT_EQ(dc.pixel(100, 10), face);
    EXPECT_EQ(dc.pixel(10, 50), face);

    control.resize(50, 200);  // narrower: scaled to 50 x 25, proportions kept
    dc = drawn(control);
    EXPECT_EQ(dc.pixel(0, 0), kRed);
    EXPECT_EQ(dc.pixel(49, 24), kBlue);
    EXPECT_EQ(dc.pixel(10, 30), face);
}

TEST_F(ZelPaintLibCtrlTest, OnlyAPictureReplacesTheImage) {
    ZELPAINTLIBCTRL control;
    ZELPAINTLIB* first = control.IMAGE(picture("halves.bmp"));
    EXPECT_EQ(control.IMAGE(std::make_unique<ZELPAINTLIB>()), first);
    EXPECT_EQ(control.IMAGE(nullptr), first);
    EXPECT_TRUE(control.ISVALID());
    ZELPAINTLIB* second = control.IMAGE(picture("halves.bmp"));
    EXPECT_NE(second, first);
    EXPECT_TRUE(control.ISVALID());
}

TEST_F(ZelPaintLibCtrlTest, PaintedOnScreenAsDrawn) {
    OwnerWindow window;
    window.resize(320, 320);
    auto* control = new ZELPAINTLIBCTRL(&window);
    control->setGeometry(10, 10, 300, 300);
    control->IMAGE(picture("halves.bmp"));
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.pixel(10, 10), kRed);
    EXPECT_EQ(shot.pixel(309, 309), kBlue);
}

TEST_F(ZelPaintLibCtrlTest, TellsItsWindowOfChangesAndShiftPresses) {
    OwnerWindow window;
    auto* control = new ZELPAINTLIBCTRL(&window);
    control->resize(50, 50);
    EXPECT_TRUE(control->IMAGE()->CREATEFROMFILE("halves.bmp"));
    control->IMAGE()->ROTATEDEG(90, 0);
    EXPECT_EQ(window.heard, (QStringList{"CREATEFROMFILE", "ROTATE"}));
    EXPECT_EQ(window.from.value(0), control);

    QTest::mouseClick(control, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    EXPECT_EQ(window.tracked, 0);  // tracking is off
    control->TRACKSELECTION(true);
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(window.tracked, 0);
    QTest::mouseClick(control, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    EXPECT_EQ(window.tracked, 1);
}

#include "zelpaintlibctrl_test.moc"
