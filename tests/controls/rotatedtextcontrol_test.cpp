/*
 * Paints the control into an off-screen image and measures where the text colour lands, so
 * placement, line spacing and colours are checked on pixels. The font string sets a red that
 * differs clearly from the ground, and the picture is reduced to one rectangle around that red.
 * Size, font, alignment and text are set before each drawing, and the rectangles are compared with
 * expected edges or with each other. Defaults, the kept rotations and the splitting into lines are
 * checked without painting.
 */
#include "controls/rotatedtextcontrol.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "common/fontdescriptor.h"
#include "controls/fonthelpers.h"

using qf::DECONTROL;

namespace {

// Equals the nine digits that end redArial20, three each for red, green and blue.
const QColor kInk(200, 0, 0);

QString redArial20() {
    // The padding puts the colour digits at offset 42, which makes the whole string 51 characters
    // long.
    return QString("20-2670000Arial").leftJustified(42, u' ') + "200000000";
}

QImage drawn(DECONTROL& control) {
    QImage img(control.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels. Black fails the red test in ink, so an area left
    // unpainted does not count as text.
    img.fill(Qt::black);
    QPainter painter(&img);
    control.DRAW(painter, control.rect());
    return img;
}

// The bounds of the pixels close to the text colour.
QRect ink(const QImage& img) {
    // Uniting with a null rectangle gives the other one, so the first hit sets the bounds and a
    // picture without text returns an empty rectangle.
    QRect bounds;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The ground (245, 249, 185) fails on green and blue. A pixel blended half and half is
            // about (222, 124, 92) and fails on green, so only pixels mostly covered by text
            // count.
            if (c.red() > 120 && c.green() < 100 && c.blue() < 100) bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

int lineHeight() {
    return QFontMetrics(qf::ROTFONT(redArial20())).height();
}

}  // namespace

TEST(RotatedTextControlTest, NewControlHasTheDefaultFontAndNoTurn) {
    DECONTROL control;
    EXPECT_EQ(control.CFNT(), qf::defaultRotatedTextDescriptor());
    EXPECT_EQ(control.CROT(), "C");
    EXPECT_EQ(control.CALIGN(), "");
    const QFont font = qf::ROTFONT(control.CFNT());
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.weight(), 800);
    EXPECT_FALSE(font.italic());
}

TEST(RotatedTextControlTest, SetFontTakesOnlyKnownRotations) {
    // One control runs through all rows, so their order matters: the empty string and X keep the R
    // set before them, and LC is stored as CL.
    const struct {
        const char* rotation;
        const char* kept;
    } cases[] = {{"R", "R"}, {"", "R"}, {"X", "R"}, {"L", "L"}, {"CL", "CL"}, {"LC", "CL"}};
    DECONTROL control;
    for (const auto& c : cases) {
        control.SETFONT(redArial20(), c.rotation);
        EXPECT_EQ(control.CROT(), c.kept) << c.rotation;
    }
    control.SETFONT(QString(), QString());
    EXPECT_EQ(control.CFNT(), qf::defaultRotatedTextDescriptor());
}

TEST(RotatedTextControlTest, AlignmentPlacesTheTextTwoPixelsInsideItsEdge) {
    const int h = 300;
    enum Edge { Top, Bottom, MidY, Left, Right, MidX };
    const struct {
        const char* rotation;
        const char* align;
        QSize size;
        Edge edge;  // which edge of the ink is checked, and where it must lie
        // In 300 pixels the last one is 299, so two free pixels put the last ink at 297, which is
        // h - 3.
        int at;
    } cases[] = {
        {"R", "L", {60, h}, Top, 2},         // reads down from the top
        {"R", "R", {60, h}, Bottom, h - 3},  // ends above the bottom
        {"R", "C", {60, h}, MidY, h / 2},
        {"L", "L", {60, h}, Bottom, h - 3},  // reads up from the bottom
        {"L", "R", {60, h}, Top, 2},
        {"C", "L", {h, 60}, Left, 2},
        {"C", "R", {h, 60}, Right, h - 3},
        {"C", "", {h, 60}, MidX, h / 2},
    };
    for (const auto& c : cases) {
        DECONTROL control;
        control.resize(c.size);
        control.SETFONT(redArial20(), c.rotation);
        control.setCALIGN(c.align);
        control.setCTEXT("HHHH");
        const QRect r = ink(drawn(control));
        // An empty rectangle has its top and left at 0, within 3 of the expected 2, so missing
        // text would pass those rows without this check.
        ASSERT_FALSE(r.isEmpty()) << c.rotation << c.align;
        const int value = c.edge == Top      ? r.top()
                          : c.edge == Bottom ? r.bottom()
                          : c.edge == MidY   ? r.center().y()
                          : c.edge == Left   ? r.left()
                          : c.edge == Right  ? r.right()
                                             : r.center().x();
        // Glyph side bearings leave a pixel or two between the cell and the ink.
        EXPECT_NEAR(value, c.at, 3) << c.rotation << c.align;
        // Turned text lies along the edge where its cell begins.
        if (QString(c.rotation) == "R") {
            // Turned right, the top of the letters faces the right edge, so the last inked column
            // of 60 may be 57 at most.
            EXPECT_LE(r.right(), 60 - 3);
        } else if (QString(c.rotation) == "L") {
            EXPECT_GE(r.left(), 2);
        }
    }
}

TEST(RotatedTextControlTest, LinesFollowOneLineHeightApartAndDropTheirBlanks) {
    DECONTROL control;
    control.resize(200, 300);
    control.SETFONT(redArial20(), "L");
    control.setCALIGN("L");
    control.setCTEXT("HHHH");
    const QRect one = ink(drawn(control));
    control.setCTEXT("   HHHH   ");
    EXPECT_EQ(ink(drawn(control)), one);  // blanks at both ends are not drawn

    // Turned left, the next line lies one line height to the right; an empty
    // line leaves a gap of one line height.
    control.setCTEXT("HHHH\r\nHHHH");
    const QRect two = ink(drawn(control));
    EXPECT_EQ(two.left(), one.left());
    EXPECT_NEAR(two.right() - one.right(), lineHeight(), 1);
    control.setCTEXT("HHHH\r\n\r\nHHHH");
    EXPECT_NEAR(ink(drawn(control)).right() - one.right(), 2 * lineHeight(), 1);

    control.SETFONT(redArial20(), "R");  // turned right: lines go to the left
    control.setCTEXT("HHHH\nHHHH");
    const QRect right = ink(drawn(control));
    // The single line is drawn again because the earlier measure was taken with the text turned
    // left.
    control.setCTEXT("HHHH");
    EXPECT_NEAR(ink(drawn(control)).left() - right.left(), lineHeight(), 1);
}

TEST(RotatedTextControlTest, GroundIsPaleYellowAndTextTakesTheDescriptorColour) {
    DECONTROL control;
    control.resize(200, 60);
    control.SETFONT(redArial20(), "C");
    EXPECT_TRUE(ink(drawn(control)).isEmpty());  // no text: only the ground
    EXPECT_EQ(drawn(control).pixel(1, 1), QColor(245, 249, 185).rgb());
    control.setCTEXT("HHHH");
    const QImage img = drawn(control);
    // ink also accepts blended pixels, so one pixel of exactly the descriptor's colour is searched
    // for here.
    bool exact = false;
    for (int y = 0; y < img.height() && !exact; ++y)
        for (int x = 0; x < img.width() && !exact; ++x) exact = img.pixelColor(x, y) == kInk;
    EXPECT_TRUE(exact);
    EXPECT_EQ(img.pixel(1, 1), QColor(245, 249, 185).rgb());
}

TEST(RotatedTextControlTest, LongLinesContinueOnTheNext) {
    const QString long300(300, u'x');
    // Both kinds of line break separate: this gives a, an empty line, the long line in two pieces,
    // and b.
    const QStringList lines = DECONTROL::drawnLines("a\r\n\r\n" + long300 + "\nb");
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].size(), DECONTROL::kMaxLine);
    EXPECT_EQ(lines[3].size(), 300 - DECONTROL::kMaxLine);
    EXPECT_EQ(lines[4], "b");
    // A null text gives no lines at all, while an empty line between breaks keeps its place.
    EXPECT_TRUE(DECONTROL::drawnLines(QString()).isEmpty());
}
