/*
 * Checks the caption, font, text colour and background of a text control, and what the control
 * hands to the code that draws it. The drawing tests use a subclass whose DRAW lets __SETCOLORS
 * set up the painter and keeps what it finds there. Calling grab() runs that DRAW, so the values
 * it keeps and the picture can be compared afterwards.
 */
#include "util/controls/zelcustomtextcntrl.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

namespace {

using namespace qf::util;

// A control that paints a square of its text colour in its top left corner
// and leaves the rest of its area alone.
class SquareControl : public ZELCUSTOMTEXTCNTRL {
public:
    using ZELCUSTOMTEXTCNTRL::ZELCUSTOMTEXTCNTRL;
    QBrush answered;
    QPointF origin;
    QColor background;
    void DRAW(QPainter& dc) override {
        // Has to come first: it sets the pen, background and brush origin of the painter, which
        // the next lines read.
        answered = __SETCOLORS(dc);
        origin = dc.brushOrigin();
        background = dc.background().color();
        dc.fillRect(0, 0, 10, 10, dc.pen().color());
    }
};

TEST(ZelCustomTextCntrlTest, CaptionStartsEmptyAndTextValueIsItsSecondName) {
    ZELCUSTOMTEXTCNTRL control;
    EXPECT_EQ(control.CAPTION(), "");
    EXPECT_EQ(control.setTEXTVALUE("Print"), "Print");
    EXPECT_EQ(control.CAPTION(), "Print");
    EXPECT_EQ(control.setCAPTION("&Save"), "&Save");
    EXPECT_EQ(control.TEXTVALUE(), "&Save");
}

TEST(ZelCustomTextCntrlTest, ClearedFontFallsBackToTheStockFontOfTheCall) {
    ZELCUSTOMTEXTCNTRL control;
    const FONT big(QFont(QStringLiteral("Liberation Serif"), 30));
    struct Case {
        bool method;
        QFont window;
    };
    // The two ways of clearing the font end at different stock fonts: the method at AnsiVariable,
    // the assignment at DefaultGui. The check after the loop makes sure that these differ in size,
    // as the loop could not tell them apart otherwise.
    for (const Case& c : {Case{true, stockFont(StockFont::AnsiVariable)},
                          Case{false, stockFont(StockFont::DefaultGui)}}) {
        control.setFONT(big);
        if (c.method)
            control.FONT(std::nullopt);
        else
            control.setFONT(std::nullopt);
        EXPECT_FALSE(control.holdsFont());
        EXPECT_EQ(control.QWidget::font().pixelSize(), c.window.pixelSize()) << c.method;
        EXPECT_EQ(control.QWidget::font().family(), c.window.family());
    }
    EXPECT_NE(stockFont(StockFont::AnsiVariable).pixelSize(),
              stockFont(StockFont::DefaultGui).pixelSize());
}

TEST(ZelCustomTextCntrlTest, MethodAnswersTheFontBeforeAndAssignTheFontAfter) {
    ZELCUSTOMTEXTCNTRL control;
    const FONT first(QFont(QStringLiteral("Liberation Sans"), 12));
    const FONT second(QFont(QStringLiteral("Liberation Serif"), 14));
    // The method answers the font held before the call, so nothing the first time; the assignment
    // answers the one just set. That is why clearing below answers first again.
    EXPECT_EQ(control.FONT(first), std::nullopt);
    EXPECT_EQ(control.FONT(second), first);
    EXPECT_EQ(control.setFONT(first), first);
    EXPECT_EQ(control.FONT(std::nullopt), first);
    EXPECT_EQ(control.QWidget::font().family(), stockFont(StockFont::AnsiVariable).family());
    control.setFONT(second);
    // QFontInfo tells the family really used, so this line needs that font installed.
    EXPECT_EQ(QFontInfo(control.QWidget::font()).family(), "Liberation Serif");
}

TEST(ZelCustomTextCntrlTest, FontAccessReadsOwnerFontWithoutHoldingItElseTheWindowFont) {
    QWidget owner;
    QFont ownerFont(QStringLiteral("Liberation Serif"));
    ownerFont.setPixelSize(25);
    owner.setFont(ownerFont);
    auto* control = new ZELCUSTOMTEXTCNTRL(&owner);
    // Reading the owner's font does not make the control hold it. A size of 25 pixels reads back
    // as height -25.
    const FONT read = control->FONT();
    EXPECT_EQ(read.description().faceName, "Liberation Serif");
    EXPECT_EQ(read.description().height, -25);
    EXPECT_FALSE(control->holdsFont());

    QWidget plainOwner;
    auto* other = new ZELCUSTOMTEXTCNTRL(&plainOwner);
    // Clearing puts the stock font on the window itself, so the next read builds a FONT from the
    // window and, unlike above, keeps it.
    other->FONT(std::nullopt);
    const FONT fromWindow = other->FONT();
    EXPECT_TRUE(other->holdsFont());
    EXPECT_EQ(fromWindow.description().height, -stockFont(StockFont::AnsiVariable).pixelSize());
    EXPECT_FALSE(fromWindow.changed());
    // Later reads answer the font held, even after the window's font changed.
    other->setFont(ownerFont);
    EXPECT_EQ(other->FONT(), fromWindow);
}

TEST(ZelCustomTextCntrlTest, InvalidTextColourIsRefusedAndTheColourHeldStays) {
    ZELCUSTOMTEXTCNTRL control;
    EXPECT_FALSE(control.TEXTCOLOR().isValid());
    EXPECT_FALSE(control.setTEXTCOLOR(QColor()));
    EXPECT_FALSE(control.TEXTCOLOR().isValid());
    EXPECT_TRUE(control.setTEXTCOLOR(QColor(10, 20, 30)));
    EXPECT_FALSE(control.setTEXTCOLOR(QColor()));
    EXPECT_EQ(control.TEXTCOLOR(), QColor(10, 20, 30));
}

TEST(ZelCustomTextCntrlTest, ColoursComeFromTheControlOrTheSystem) {
    QWidget owner;
    owner.resize(100, 60);
    auto* control = new SquareControl(&owner);
    control->setGeometry(17, 9, 30, 20);
    const QImage first = control->grab().toImage();
    EXPECT_EQ(control->answered.color(), control->palette().color(QPalette::Button));
    EXPECT_EQ(control->background, control->palette().color(QPalette::Button));
    EXPECT_EQ(first.pixelColor(2, 2), control->palette().color(QPalette::WindowText));

    const QBrush hatch(Qt::darkGreen, Qt::Dense4Pattern);
    // The brush comes back whole, pattern included, while the painter's background takes just its
    // colour.
    control->setBackground(BRUSH().FROMHANDLE(hatch));
    control->setTEXTCOLOR(QColor(200, 0, 0));
    const QImage second = control->grab().toImage();
    EXPECT_EQ(control->answered, hatch);
    EXPECT_EQ(control->background, QColor(Qt::darkGreen));
    // The pattern's origin is the owner's corner, so it lines up with the owner.
    EXPECT_EQ(control->origin, QPointF(-17, -9));
    EXPECT_EQ(second.pixelColor(2, 2), QColor(200, 0, 0));
}

TEST(ZelCustomTextCntrlTest, WhatDrawLeavesShowsTheWindowBehind) {
    QWidget owner;
    owner.resize(60, 40);
    owner.setAutoFillBackground(true);
    QPalette red = owner.palette();
    red.setColor(QPalette::Window, QColor(255, 0, 0));
    owner.setPalette(red);
    auto* control = new SquareControl(&owner);
    control->setTEXTCOLOR(QColor(0, 255, 0));
    control->setGeometry(5, 5, 30, 20);
    // The owner is grabbed, so that it is painted below the control. The control covers (5, 5) to
    // (34, 24) and its square the first 10 by 10 pixels, so (7, 7) lies in the square and (25, 20)
    // in the part DRAW left alone.
    const QImage picture = owner.grab().toImage();
    EXPECT_EQ(picture.pixelColor(7, 7), QColor(0, 255, 0));
    EXPECT_EQ(picture.pixelColor(25, 20), QColor(255, 0, 0));
}

}  // namespace
