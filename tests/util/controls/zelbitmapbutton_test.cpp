/*
 * Puts bitmap buttons into a shown window and checks their layout, drawing and input handling
 * against values worked out by hand. The test images are solid colours, so one pixel of a grabbed
 * picture tells which image was drawn, and the box around a colour tells where. The application
 * style decides whether themes count as loaded, so the fixture starts each test under "windows",
 * and the tests of themed drawing switch to "fusion". A click goes from a synthetic event to the
 * button and on to the owner's method that has the button's object name.
 */
#include "util/controls/zelbitmapbutton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QTest>

namespace {

using namespace qf::util;
using Pos = ZELBITMAPBUTTON::CaptionPos;

// Image i is filled with colour i, so solidImages can be asked for four at most. None of these is
// a grey, which sets a greyed image apart.
const QColor kColours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                           QColor(255, 255, 0)};

ImageList solidImages(int count, QSize size = QSize(16, 16)) {
    ImageList list{size, {}};
    for (int i = 0; i < count; ++i) {
        QPixmap picture(size);
        picture.fill(kColours[i]);
        list.images << picture;
    }
    return list;
}

class Owner : public QWidget {
    Q_OBJECT
public:
    Owner() { resize(240, 120); }
    int calls = 0;
    // Invokable, since the button looks the method up by name: a click on a button whose object
    // name is PRINTNOW ends here.
    Q_INVOKABLE void PRINTNOW() { ++calls; }
};

// Exposes the theme state the button draws with.
class StateButton : public ZELBITMAPBUTTON {
public:
    using ZELBITMAPBUTTON::themeState;
    using ZELBITMAPBUTTON::ZELBITMAPBUTTON;
};

// The smallest rectangle holding every pixel of `colour`.
QRect boxOf(const QImage& image, const QColor& colour) {
    // Starts null, and uniting a null rectangle with a pixel gives that pixel. A colour that is
    // absent therefore leaves QRect(), which the layout test expects for a disabled button.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) box |= QRect(x, y, 1, 1);
    return box;
}

// Moves the pointer over `widget` to `at`; the step beside it first makes
// sure the move is not to where the pointer already is.
void hover(QWidget* widget, QPoint at) {
    QTest::mouseMove(widget, at + QPoint(1, 0));
    QTest::mouseMove(widget, at);
}

// Hands the event to the widget directly, without moving the application's real focus. That also
// reaches a disabled button, which could not take focus in the usual way.
void sendFocus(QWidget* widget, QEvent::Type type) {
    QFocusEvent event(type, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
}

// Runs each test under the named application style.
class ButtonTest : public ::testing::Test {
protected:
    void useStyle(const char* name) { QApplication::setStyle(QStyleFactory::create(name)); }
    void SetUp() override {
        useStyle("windows");
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
    void TearDown() override { useStyle("fusion"); }

    // GoogleTest makes a new fixture for each test, so the call count starts at 0. Buttons on a
    // test's stack go before this window does; those made with new and not deleted are destroyed
    // by it.
    Owner owner;
};

TEST_F(ButtonTest, ImageFollowsTheStateAndTheNumberOfImages) {
    enum State { Normal, Pressed, Hot, HotAndPressed, Disabled };
    struct Case {
        int count;
        State state;
        int image;  // -1: image 0 greyed
    };
    // With one image the live states share it. A second image serves both pressed and hot, a third
    // takes over hot, and a fourth serves disabled; with fewer than four, disabled shows image 0
    // in grey. In the last row the pointer is over a button held down: pressed wins, so image 1 is
    // drawn and not image 2.
    const Case cases[] = {
        {1, Normal, 0},        {1, Pressed, 0}, {1, Hot, 0}, {1, Disabled, -1},
        {2, Normal, 0},        {2, Pressed, 1}, {2, Hot, 1}, {2, Disabled, -1},
        {3, Normal, 0},        {3, Pressed, 1}, {3, Hot, 2}, {3, Disabled, -1},
        {4, Normal, 0},        {4, Pressed, 1}, {4, Hot, 2}, {4, Disabled, 3},
        {4, HotAndPressed, 1},
    };
    for (const Case& c : cases) {
        auto* button = new ZELBITMAPBUTTON(&owner);
        button->setGeometry(10, 10, 100, 50);
        button->setIMAGELIST(solidImages(c.count));
        if (c.state == Hot || c.state == HotAndPressed) hover(button, QPoint(50, 25));
        if (c.state == HotAndPressed) QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 25));
        if (c.state == Pressed) button->SETSTATE(true);
        if (c.state == Disabled) button->setEnabled(false);
        const QImage picture = button->grab().toImage();
        // Asked for after the state is set, because a pressed or disabled button has its image 2
        // pixels lower.
        const QPoint middle = button->_CALCIMAGERECT().toQRect().center();
        const QColor shown = picture.pixelColor(middle);
        if (c.image >= 0) {
            EXPECT_EQ(shown, kColours[c.image]) << c.count << " " << c.state;
        } else {
            EXPECT_NE(shown, kColours[0]) << c.count;
            EXPECT_TRUE(shown.red() == shown.green() && shown.green() == shown.blue())
                << c.count << " " << shown.name().toStdString();
        }
        if (c.state == HotAndPressed)
            QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 25));
        delete button;
    }
}

TEST_F(ButtonTest, CaptionAndImageSitOnOppositeSidesEightPixelsIn) {
    struct Case {
        Pos pos;
        bool dropDown;
    };
    for (const bool dropDown : {false, true})
        for (const Pos pos : {Pos::LEFT, Pos::RIGHT, Pos::TOP, Pos::BOTTOM, Pos::CENTER}) {
            std::unique_ptr<ZELBITMAPBUTTON> button(dropDown ? new ZELDROPDOWNBITMAPBUTTON(&owner)
                                                             : new ZELBITMAPBUTTON(&owner));
            button->setGeometry(0, 0, 120, 60);
            button->setCAPTION("&Print");
            button->setIMAGELIST(solidImages(1));
            EXPECT_EQ(button->setCAPTIONPOS(pos), pos);
            QImage canvas(1, 1, QImage::Format_RGB32);
            QPainter dc(&canvas);
            dc.setFont(button->FONT().HANDLE());
            const QSize text = QFontMetrics(dc.font()).size(0, "Print");
            // A drop-down button keeps 14 pixels at its right edge for the arrow, so picture and
            // caption share 106 pixels instead of 120.
            const int right = dropDown ? 120 - 14 : 120;
            const ButtonRect t = button->_CALCTEXTRECT(dc);
            const ButtonRect i = button->_CALCIMAGERECT();
            EXPECT_EQ(t.right - t.left, text.width());
            EXPECT_EQ(t.bottom - t.top, text.height());
            EXPECT_EQ(i.right - i.left, 16);
            EXPECT_EQ(i.bottom - i.top, 16);
            // Centring halves the room left over. For the 16 pixel image that is (120 - 16) >> 1 =
            // 52 across, or (106 - 16) >> 1 = 45 with an arrow, and (60 - 16) >> 1 = 22 down, the
            // number used below.
            const int textMiddleX = (right - text.width()) >> 1;
            const int textMiddleY = (60 - text.height()) >> 1;
            switch (pos) {
                case Pos::LEFT:
                    EXPECT_EQ(t.left, 8);
                    EXPECT_EQ(i.right, right - 8);
                    EXPECT_EQ(t.top, textMiddleY);
                    EXPECT_EQ(i.top, 22);
                    break;
                case Pos::RIGHT:
                    EXPECT_EQ(t.right, right - 8);
                    EXPECT_EQ(i.left, 8);
                    EXPECT_EQ(t.top, textMiddleY);
                    break;
                case Pos::TOP:
                    EXPECT_EQ(t.top, 8);
                    EXPECT_EQ(i.bottom, 60 - 8);
                    EXPECT_EQ(t.left, textMiddleX);
                    EXPECT_EQ(i.left, (right - 16) >> 1);
                    break;
                case Pos::BOTTOM:
                    EXPECT_EQ(t.bottom, 60 - 8);
                    EXPECT_EQ(i.top, 8);
                    EXPECT_EQ(t.left, textMiddleX);
                    break;
                case Pos::CENTER:
                    EXPECT_EQ(t.left, textMiddleX);
                    EXPECT_EQ(t.top, textMiddleY);
                    EXPECT_EQ(i, (ButtonRect{(right - 16) >> 1, 22, ((right - 16) >> 1) + 16, 38}));
                    break;
            }
            // The picture is drawn where the layout puts it, and a press or a
            // disabled button moves picture and caption 2 pixels down.
            EXPECT_EQ(boxOf(button->grab().toImage(), kColours[0]), i.toQRect()) << int(pos);
            // One flag makes two states: first down and enabled, then up and disabled. Either one
            // moves things by 2 pixels, measured from the rectangles taken at rest, so the shifts
            // don't add up from pass to pass.
            for (const bool pressed : {true, false}) {
                button->SETSTATE(pressed);
                button->setEnabled(pressed);
                const ButtonRect moved{i.left, i.top + 2, i.right, i.bottom + 2};
                EXPECT_EQ(button->_CALCIMAGERECT(), moved) << int(pos) << pressed;
                EXPECT_EQ(button->_CALCTEXTRECT(dc),
                          (ButtonRect{t.left, t.top + 2, t.right, t.bottom + 2}));
                EXPECT_EQ(boxOf(button->grab().toImage(), QColor(255, 0, 0)),
                          pressed ? moved.toQRect() : QRect())
                    << "disabled shows the image greyed";
            }
        }
}

TEST_F(ButtonTest, HalvingRoundsTowardMinusInfinity) {
    ZELBITMAPBUTTON button(&owner);
    button.setCAPTION("Print the whole sheet");
    QImage canvas(1, 1, QImage::Format_RGB32);
    QPainter dc(&canvas);
    dc.setFont(button.FONT().HANDLE());
    const int w = QFontMetrics(dc.font()).size(0, "Print the whole sheet").width();
    struct Case {
        int width;
        int left;
    };
    // A button narrower than its caption gives a negative difference, where a shift and a division
    // part ways: at w - 3 the left edge is -3 >> 1 = -2, while -3 / 2 would be -1; at w - 1 it is
    // -1 and not 0. At w + 3 both give 1.
    for (const Case& c : {Case{w - 3, -2}, Case{w - 1, -1}, Case{w - 4, -2}, Case{w + 3, 1}}) {
        button.resize(c.width, 40);
        for (const Pos pos : {Pos::TOP, Pos::BOTTOM, Pos::CENTER}) {
            button.setCAPTIONPOS(pos);
            EXPECT_EQ(button._CALCTEXTRECT(dc).left, c.left) << c.width - w;
        }
    }
}

TEST_F(ButtonTest, EmptyCaptionIsNotMeasuredAndAmpersandMarksAreNot) {
    ZELBITMAPBUTTON button(&owner);
    button.setGeometry(0, 0, 100, 40);
    QImage canvas(1, 1, QImage::Format_RGB32);
    QPainter dc(&canvas);
    dc.setFont(button.FONT().HANDLE());
    // A caption of nothing but white space counts as empty. Its rectangle is the button less 6
    // pixels on each side, so 100 by 40 gives 6, 6, 94, 34, and the 2 pixel shift of a pressed
    // button is not added.
    for (const char* blank : {"", "  ", "\t\r\n "}) {
        button.setCAPTION(blank);
        button.SETSTATE(true);
        EXPECT_EQ(button._CALCTEXTRECT(dc), (ButtonRect{6, 6, 94, 34})) << blank;
        button.SETSTATE(false);
    }
    button.setCAPTION("&Go");
    const ButtonRect marked = button._CALCTEXTRECT(dc);
    EXPECT_EQ(marked.right - marked.left, QFontMetrics(dc.font()).size(0, "Go").width());
}

// Dark pixels of the dotted focus rectangle along the column or row.
int dotsInColumn(const QImage& image, int x, int top, int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; ++y) n += image.pixelColor(x, y).lightness() < 64;
    return n;
}

TEST_F(ButtonTest, FocusRectangleLiesFourPixelsInOrAroundTheCaption) {
    struct Case {
        std::optional<ImageList> images;
        const char* caption;
    };
    // Each row lacks a picture, a caption or both: no list, an empty list, or a caption of blanks.
    // The focus rectangle then runs 4 pixels inside the button's edge, even in the first row,
    // which has a caption.
    for (const Case& c : {Case{std::nullopt, "Go"}, Case{std::nullopt, ""},
                          Case{solidImages(0), ""}, Case{solidImages(1), " "}}) {
        ZELBITMAPBUTTON button(&owner);
        button.setGeometry(0, 0, 100, 40);
        button.setCAPTION(c.caption);
        button.setCAPTIONPOS(Pos::BOTTOM);
        button.setIMAGELIST(c.images);
        sendFocus(&button, QEvent::FocusIn);
        ASSERT_TRUE(button.ISFOCUSED());
        const QImage picture = button.grab().toImage();
        // The line is dotted, so about half of the 28 rows from 6 to 33 would be dark; 8 leaves
        // room for where the dots fall. The empty columns 3 and 5 pin the line to column 4.
        EXPECT_GE(dotsInColumn(picture, 4, 6, 33), 8) << c.caption;
        EXPECT_EQ(dotsInColumn(picture, 5, 6, 33), 0) << c.caption;
        EXPECT_EQ(dotsInColumn(picture, 3, 6, 33), 0) << c.caption;
        // Without themes the whole button gets an outline.
        EXPECT_EQ(dotsInColumn(picture, 0, 0, 39), 40);
    }

    ZELBITMAPBUTTON button(&owner);
    button.setGeometry(0, 0, 100, 40);
    button.setCAPTION("Go");
    button.setIMAGELIST(solidImages(1));
    sendFocus(&button, QEvent::FocusIn);
    QImage canvas(1, 1, QImage::Format_RGB32);
    QPainter dc(&canvas);
    dc.setFont(button.FONT().HANDLE());
    const ButtonRect text = button._CALCTEXTRECT(dc);
    const QImage picture = button.grab().toImage();
    // With both picture and caption the rectangle lies 2 pixels outside the text. As bottom is one
    // past the last text row, the rectangle's lowest row is bottom + 1.
    EXPECT_GE(dotsInColumn(picture, text.left - 2, text.top - 2, text.bottom + 1), 4);
    EXPECT_EQ(dotsInColumn(picture, text.left - 3, text.top - 2, text.bottom + 1), 0);
}

TEST_F(ButtonTest, ThemedStyleWithoutUseThemeDrawsAClassicFrameShrunkWithoutOutline) {
    useStyle("fusion");
    ZELBITMAPBUTTON button(&owner);
    EXPECT_TRUE(button.USEXPTHEME());
    button.setUSEXPTHEME(false);
    button.setGeometry(0, 0, 100, 40);
    sendFocus(&button, QEvent::FocusIn);
    const QImage picture = button.grab().toImage();
    const QColor face = button.palette().color(QPalette::Button);
    // The button has focus, which under "windows" would darken this column from top to bottom.
    // Here it keeps the face colour, and so does column 99, while column 98 differs: the frame
    // ends one pixel short of the right edge.
    for (int y = 0; y < 40; ++y) ASSERT_EQ(picture.pixelColor(0, y), face) << y;
    EXPECT_EQ(picture.pixelColor(99, 20), face);
    EXPECT_NE(picture.pixelColor(98, 20), face);
}

TEST_F(ButtonTest, ThemeLoadedFollowsTheStyleAndStatesGoInOrder) {
    EXPECT_FALSE(ZELXPTHEMESLOADED());
    EXPECT_FALSE(ZELBITMAPBUTTON(&owner).USEXPTHEME());
    useStyle("fusion");
    EXPECT_TRUE(ZELXPTHEMESLOADED());

    StateButton button(&owner);
    button.setGeometry(0, 0, 100, 40);
    EXPECT_EQ(button.themeState(), ThemeState::Normal);
    // The steps add conditions without taking focus away again, so they show which one wins:
    // Default over Disabled, then Hot over Default, and Pressed over Hot, with the button still
    // hot while it is held.
    button.setEnabled(false);
    EXPECT_EQ(button.themeState(), ThemeState::Disabled);
    sendFocus(&button, QEvent::FocusIn);
    EXPECT_EQ(button.themeState(), ThemeState::Default);
    button.setEnabled(true);
    hover(&button, QPoint(50, 20));
    ASSERT_TRUE(button.ISHOT());
    EXPECT_EQ(button.themeState(), ThemeState::Hot);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_TRUE(button.ISHOT());
    EXPECT_EQ(button.themeState(), ThemeState::Pressed);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(50, 20));

    // Themed drawing paints a frame of its own over the whole button.
    const QImage themed = button.grab().toImage();
    button.setUSEXPTHEME(false);
    EXPECT_NE(button.grab().toImage(), themed);
}

TEST_F(ButtonTest, DropDownArrowRowsAreFiveThreeAndOnePixelsWide) {
    struct Case {
        bool pressed;
        bool focused;
        int top;   // first row of the arrow
        int left;  // first pixel of the widest row
    };
    for (const Case& c : {Case{false, false, 18, 89}, Case{true, false, 19, 89},
                          Case{false, true, 18, 88}, Case{true, true, 19, 88}}) {
        ZELDROPDOWNBITMAPBUTTON button(&owner);
        button.setGeometry(0, 0, 100, 40);
        button.SETSTATE(c.pressed);
        if (c.focused) sendFocus(&button, QEvent::FocusIn);
        const QImage picture = button.grab().toImage();
        const QRect strip(84, 5, 13, 30);
        for (int y = strip.top(); y <= strip.bottom(); ++y) {
            const int row = y - c.top;
            // Row 0 is 5 wide, row 1 is 3 and row 2 is 1, and a row starts one pixel further right
            // than the one above. From 89 that covers 89 to 93, 90 to 92 and 91; outside the three
            // rows the width is 0.
            const int width = row >= 0 && row < 3 ? 5 - 2 * row : 0;
            for (int x = strip.left(); x <= strip.right(); ++x) {
                const bool inArrow = x >= c.left + row && x < c.left + row + width;
                // The two separator columns, 86 and 85, or 85 and 84 with focus, are left out here
                // and looked at below.
                if (x == 100 - 14 - c.focused || x == 100 - 15 - c.focused) continue;
                EXPECT_EQ(picture.pixelColor(x, y) == QColor(Qt::black), inArrow)
                    << c.pressed << c.focused << " x " << x << " y " << y;
            }
        }
        // The separator: white with a shadow line left of it, 4 pixels short
        // of either end (when focused, the focus outline covers the white one).
        const int white = 100 - 14 - c.focused;
        if (!c.focused) {
            EXPECT_EQ(picture.pixel(white, 4), qRgb(255, 255, 255));
            EXPECT_EQ(picture.pixel(white, 35), qRgb(255, 255, 255));
            EXPECT_NE(picture.pixel(white, 36), qRgb(255, 255, 255));
        }
        EXPECT_EQ(picture.pixel(white - 1, 20), button.palette().color(QPalette::Dark).rgb());
    }
}

TEST_F(ButtonTest, ClickCallsTheOwnerOnceAndDraggingOutCancelsIt) {
    auto* button = new ZELBITMAPBUTTON(&owner);
    button->setObjectName("PRINTNOW");
    button->setGeometry(10, 10, 100, 40);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(button->ISDOWN());
    // Points are relative to the button, so (150, 80) lies outside its 100 by 40 pixels. While the
    // mouse button is held, the down look follows the pointer, and a release out there calls
    // nothing.
    QTest::mouseMove(button, QPoint(150, 80));
    EXPECT_FALSE(button->ISDOWN());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(150, 80));
    EXPECT_EQ(owner.calls, 0);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(button, QPoint(150, 80));
    QTest::mouseMove(button, QPoint(30, 20));
    EXPECT_TRUE(button->ISDOWN());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(owner.calls, 1);
    EXPECT_FALSE(button->ISDOWN());

    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(owner.calls, 1);
    button->CLICK();
    EXPECT_EQ(owner.calls, 2);

    button->setObjectName("NOSUCHMETHOD");
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    button->CLICK();
    EXPECT_EQ(owner.calls, 2);
}

TEST_F(ButtonTest, EnterAndSpaceClickOncePerKeyPress) {
    auto* button = new ZELBITMAPBUTTON(&owner);
    button->setObjectName("PRINTNOW");
    struct Case {
        Qt::Key key;
        bool repeat;
        int calls;
    };
    for (const Case& c : {Case{Qt::Key_Return, false, 1}, Case{Qt::Key_Enter, false, 1},
                          Case{Qt::Key_Space, false, 1}, Case{Qt::Key_Return, true, 0},
                          Case{Qt::Key_Space, true, 0}, Case{Qt::Key_A, false, 0},
                          Case{Qt::Key_Escape, false, 0}}) {
        owner.calls = 0;
        // A key held down sends more presses with the repeat flag set; those must not click. The
        // release is sent too, so a key that acted on both halves would give 2.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, {}, c.repeat);
        QApplication::sendEvent(button, &press);
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier, {}, c.repeat);
        QApplication::sendEvent(button, &release);
        EXPECT_EQ(owner.calls, c.calls) << c.key << c.repeat;
    }
}

TEST_F(ButtonTest, SetStateChangesOnlyOnAChangeAndThenDropsTheHotLook) {
    ZELBITMAPBUTTON button(&owner);
    button.setGeometry(0, 0, 100, 40);
    hover(&button, QPoint(50, 20));
    ASSERT_TRUE(button.ISHOT());
    // The button is up already, so this changes nothing and hot stays. The call with true is a
    // change, which drops hot although the pointer has not moved.
    button.SETSTATE(false);
    EXPECT_TRUE(button.ISHOT());
    button.SETSTATE(true);
    EXPECT_TRUE(button.ISDOWN());
    EXPECT_FALSE(button.ISHOT());
    QTest::mouseMove(&button, QPoint(150, 20));
    EXPECT_FALSE(button.ISHOT());
}

TEST_F(ButtonTest, HalftoneBrushIsAOnePixelCheckerboard) {
    ZELBITMAPBUTTON button(&owner);
    QImage filled(16, 16, QImage::Format_RGB32);
    filled.fill(Qt::white);
    // The unnamed painter ends with this statement, so the painting is done before the pixels are
    // read. Black falls where x + y is even: (0, 0) and (1, 1) are black, (1, 0) is not.
    QPainter(&filled).fillRect(filled.rect(), button._GETHALFTONEBRUSH());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(filled.pixel(x, y) == qRgb(0, 0, 0), (x + y) % 2 == 0) << x << " " << y;
}

}  // namespace

#include "zelbitmapbutton_test.moc"
