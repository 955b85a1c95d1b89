/*
 * Exercises an image display control by drawing it into memory images and comparing single pixels,
 * and by reading back its zoom, scroll and notification state. The fixture writes a small
 * two-colour bitmap before each test; the tests load it through picture(), hand it to the control
 * and sample the result through drawn(). Notifications are checked by giving the control an
 * OwnerWindow as parent, which records what reaches it. OwnerWindow is a Q_OBJECT class declared
 * in a source file, so the moc output has to be included at the end.
 */
#include "imaging/zelpaintlibctrl.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "harness/startfolderfixture.h"

using qf::ZELPAINTLIB;
using qf::ZELPAINTLIBCTRL;

namespace {

// A window that hears what its display control passes on.
class OwnerWindow : public QWidget {
    Q_OBJECT
public:
    // Entries in heard and from share an index: from[i] is the object that reported heard[i].
    QStringList heard;
    QList<QObject*> from;
    int tracked = 0;
    // Q_INVOKABLE puts the method in the meta-object, so it can be called by name and argument
    // types. The tests never call it directly; they only read what it stored.
    Q_INVOKABLE void ONZELPAINTLIB(QObject* control, const QString& operation) {
        from << control;
        heard << operation;
    }
    Q_INVOKABLE void ONTRACKSELECTION() { ++tracked; }
};

class ZelPaintLibCtrlTest : public qf::test::StartFolderTest {
protected:
    // A failed ASSERT here is fatal, so the test body is skipped instead of running without its
    // bitmap.
    void SetUp() override {
        StartFolderTest::SetUp();
        // 100 x 50: red left half, blue right half.
        QImage halves(100, 50, QImage::Format_RGB32);
        halves.fill(qRgb(0, 0, 255));
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) halves.setPixel(x, y, qRgb(255, 0, 0));
        ASSERT_TRUE(qf::rt::DibImage(halves, 24).save("halves.bmp", qf::rt::ImageFormat::Bmp));
    }

    // Uses EXPECT because ASSERT needs a function returning void. If loading fails, the test is
    // marked as failed but still receives the picture object.
    static std::unique_ptr<ZELPAINTLIB> picture(const char* name) {
        auto image = std::make_unique<ZELPAINTLIB>();
        EXPECT_TRUE(image->CREATEFROMFILE(name));
        return image;
    }

    // A new QImage has undefined pixels, so whatever a test samples must have been painted by
    // __DRAWCONTROL. The image takes the control's current size, so resize the control first.
    QImage drawn(ZELPAINTLIBCTRL& control) {
        QImage dc(control.size(), QImage::Format_RGB32);
        control.__DRAWCONTROL(dc);
        return dc;
    }
};

// The alpha byte is ff because QImage::pixel reports RGB32 pixels as opaque; without it the
// comparisons would fail.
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

// The zoom changes only the reported size: -2 halves 100 x 50 to 50 x 25. Drawing still stretches
// the picture over 300 x 300, so the colour border falls at 150, with 149 the last red column.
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
    // Both 0 and 1 mean original size, a positive zoom multiplies and a negative one divides: -4
    // gives 1/4, so a width of 100 becomes 25.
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

    // The tighter side decides: 50/100 is 0.5 and 200/50 is 4, so the scale is 0.5 and the rows
    // from 25 down show the face colour.
    control.resize(50, 200);  // narrower: scaled to 50 x 25, proportions kept
    dc = drawn(control);
    EXPECT_EQ(dc.pixel(0, 0), kRed);
    EXPECT_EQ(dc.pixel(49, 24), kBlue);
    EXPECT_EQ(dc.pixel(10, 30), face);
}

// IMAGE returns the picture the control holds after the call, so an unchanged pointer shows that
// an empty or null picture was refused.
TEST_F(ZelPaintLibCtrlTest, OnlyAPictureReplacesTheImage) {
    ZELPAINTLIBCTRL control;
    ZELPAINTLIB* first = control.IMAGE(picture("halves.bmp"));
    EXPECT_EQ(control.IMAGE(std::make_unique<ZELPAINTLIB>()), first);
    EXPECT_EQ(control.IMAGE(nullptr), first);
    EXPECT_TRUE(control.ISVALID());
    // The new picture is allocated while the control still holds the first one, so the two
    // addresses are bound to differ.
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
    // grab() renders the window with its children without showing it. The control starts at 10 and
    // is 300 wide, so its last pixel is 309.
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.pixel(10, 10), kRed);
    EXPECT_EQ(shot.pixel(309, 309), kBlue);
}

TEST_F(ZelPaintLibCtrlTest, TellsItsWindowOfChangesAndShiftPresses) {
    OwnerWindow window;
    auto* control = new ZELPAINTLIBCTRL(&window);
    control->resize(50, 50);
    // Here the picture already inside the control is changed in place, and each operation is
    // reported to the window. ROTATEDEG arrives under the name ROTATE, and the sender is the
    // control, not the picture.
    EXPECT_TRUE(control->IMAGE()->CREATEFROMFILE("halves.bmp"));
    EXPECT_TRUE(control->IMAGE()->ROTATEDEG(90, 0));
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

namespace {

// The control's horizontal and vertical bars.
std::pair<QScrollBar*, QScrollBar*> bars(ZELPAINTLIBCTRL& control) {
    // Either pointer stays null if the control has no bar of that orientation, so callers check
    // both before use.
    QScrollBar *horizontal = nullptr, *vertical = nullptr;
    for (QScrollBar* bar : control.findChildren<QScrollBar*>())
        (bar->orientation() == Qt::Horizontal ? horizontal : vertical) = bar;
    return {horizontal, vertical};
}

}  // namespace

TEST_F(ZelPaintLibCtrlTest, ScrollBarsForAPictureLargerThanTheControl) {
    QImage big(800, 600, QImage::Format_RGB32);
    big.fill(Qt::green);
    ASSERT_TRUE(qf::rt::DibImage(big, 24).save("big.bmp", qf::rt::ImageFormat::Bmp));
    ZELPAINTLIBCTRL control;
    control.resize(300, 200);
    const auto [horizontal, vertical] = bars(control);
    ASSERT_TRUE(horizontal && vertical);
    // Frame and bar sizes depend on the style in use, so the expected maxima are computed from it.
    const int edge = control.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &control);
    const int extent = control.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &control);

    control.ZOOM(2);
    control.IMAGE(picture("big.bmp"));
    EXPECT_FALSE(control.LHORZBAR());  // not wanted yet
    // The control is never shown in this test, so isVisible() would be false throughout;
    // isHidden() tells whether the bar itself was hidden.
    EXPECT_TRUE(horizontal->isHidden());

    control.WANTSCROLLBAR(true);
    EXPECT_EQ(control.ZOOM(), 0);  // back to 1:1
    EXPECT_TRUE(control.LHORZBAR());
    EXPECT_TRUE(control.LVERTBAR());
    EXPECT_FALSE(horizontal->isHidden());
    EXPECT_FALSE(vertical->isHidden());
    // The part that does not fit, 800 - 300 = 500, plus both frame edges and the thickness of a
    // bar. The earlier zoom of 2 no longer counts.
    EXPECT_EQ(control.NHORZMAX(), 500 + 2 * edge + extent);
    EXPECT_EQ(control.NVERTMAX(), 400 + 2 * edge + extent);
    EXPECT_EQ(horizontal->maximum(), control.NHORZMAX());
    EXPECT_EQ(horizontal->value(), 0);

    // Requests move the positions within 0 to the maximum.
    struct Case {
        int request;
        int thumb;
        int from;
        int to;
    };
    const int most = control.NVERTMAX();
    const Case cases[] = {
        {ZELPAINTLIBCTRL::PageForward, 0, 0, 20},
        {ZELPAINTLIBCTRL::LineForward, 0, 20, 24},
        {ZELPAINTLIBCTRL::LineBack, 0, 24, 20},
        {ZELPAINTLIBCTRL::PageBack, 0, 20, 0},
        {ZELPAINTLIBCTRL::LineBack, 0, 0, 0},
        {ZELPAINTLIBCTRL::ThumbTrack, 150, 0, 150},
        {ZELPAINTLIBCTRL::ThumbReleased, 7, 150, 150},
        {ZELPAINTLIBCTRL::ToEnd, 0, 150, 150},
        {ZELPAINTLIBCTRL::ThumbTrack, 5000, 150, most},
        {ZELPAINTLIBCTRL::PageForward, 0, most, most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        ASSERT_EQ(control.NVERTPOS(), c.from);
        control.VERTICALSCROLL(c.request, c.thumb);
        EXPECT_EQ(control.NVERTPOS(), c.to);
        EXPECT_EQ(vertical->value(), c.to);
    }
    EXPECT_EQ(control.NHORZPOS(), 0);

    // The bar's own buttons and page clicks send the same requests.
    horizontal->triggerAction(QAbstractSlider::SliderPageStepAdd);
    horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // One page and one line: 20 + 4 = 24.
    EXPECT_EQ(control.NHORZPOS(), 24);
    EXPECT_EQ(horizontal->value(), 24);

    // Fit mode hides both.
    control.IMAGEFIT(true);
    EXPECT_FALSE(control.LHORZBAR());
    EXPECT_FALSE(control.LVERTBAR());
    EXPECT_TRUE(horizontal->isHidden());
    EXPECT_TRUE(vertical->isHidden());
    EXPECT_EQ(control.NHORZPOS(), 0);

    // No longer wanted: the bars stay as the last validation left them.
    control.IMAGEFIT(false);
    // Leaving fit mode brings the bars back, as they are still wanted. Without this check the last
    // two expectations could not show that the bars were left alone.
    ASSERT_TRUE(control.LVERTBAR());
    control.WANTSCROLLBAR(false);
    control.IMAGEFIT(true);
    EXPECT_TRUE(control.LVERTBAR());
    EXPECT_FALSE(vertical->isHidden());
}

TEST_F(ZelPaintLibCtrlTest, DraggingMovesThePositionsNotThePicture) {
    OwnerWindow window;
    auto* control = new ZELPAINTLIBCTRL(&window);
    control->resize(60, 40);
    window.resize(100, 100);
    window.show();
    control->IMAGE(picture("halves.bmp"));
    control->WANTSCROLLBAR(true);
    ASSERT_TRUE(control->LHORZBAR());
    ASSERT_TRUE(control->LVERTBAR());
    // Taken after the bars are switched on, so the later comparison differs only by the dragging.
    const QImage before = drawn(*control);

    QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, QPoint(30, 35));
    QTest::mouseMove(control, QPoint(30, 5));  // 30 up
    // The vertical maximum depends on the style and may be below 30, hence the min. The horizontal
    // one is at least 100 - 60 = 40, so 20 needs no such limit.
    EXPECT_EQ(control->NVERTPOS(), std::min(30, control->NVERTMAX()));
    QTest::mouseMove(control, QPoint(10, 5));  // 20 left
    EXPECT_EQ(control->NHORZPOS(), 20);
    QTest::mouseMove(control, QPoint(50, 5));  // 40 right: back to 0
    EXPECT_EQ(control->NHORZPOS(), 0);
    QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, QPoint(50, 5));
    const int vertical = control->NVERTPOS();
    QTest::mouseMove(control, QPoint(50, 30));  // released: nothing moves
    EXPECT_EQ(control->NVERTPOS(), vertical);
    EXPECT_EQ(drawn(*control), before);

    // A Shift press with tracking on starts no drag, even with bars in use.
    control->TRACKSELECTION(true);
    QTest::mousePress(control, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 35));
    QTest::mouseMove(control, QPoint(30, 0));
    EXPECT_EQ(control->NVERTPOS(), vertical);
    // The window is told on the press itself, before the button is released.
    EXPECT_EQ(window.tracked, 1);
    QTest::mouseRelease(control, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 0));

    // Without a picture, requests do nothing.
    ZELPAINTLIBCTRL empty;
    empty.VERTICALSCROLL(ZELPAINTLIBCTRL::PageForward);
    EXPECT_EQ(empty.NVERTPOS(), 0);
}

#include "zelpaintlibctrl_test.moc"
