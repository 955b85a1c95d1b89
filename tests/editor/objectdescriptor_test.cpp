// The 80-character object descriptor: its numbers, its geometry rewrite and
// the type heads of pictures, rich texts, rotated texts and calendars.
#include "editor/objectdescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>

using qf::FontDescriptor;
using qf::ObjectDescriptor;
using Padding = qf::ObjectDescriptor::Padding;

namespace {

// A descriptor whose positions outside 52-71 are all different characters,
// so any change there shows.
QString distinctText() {
    // The characters run from '!' at position 1 to 'p' at position 80, with 'T' at 52 and 'h' at
    // 72, so none repeats and all are printable ASCII.
    QString t;
    for (int i = 0; i < ObjectDescriptor::kLength; ++i) t += QChar(u'!' + i);
    return t;
}

}  // namespace

TEST(ObjectDescriptorNumber, WritesRightAlignedSignFirstWithinFiveCharacters) {
    struct Case {
        int value;
        Padding padding;
        const char* text;
    };
    // Out-of-range values are clamped, not cut: 123456 becomes 99999, and -12345 becomes -9999
    // because the sign takes one of the five characters. With zeros the sign stands before the
    // padding ("-0040"), with blanks directly before the digits ("  -40").
    const Case cases[] = {
        {40, Padding::Zeros, "00040"},      {40, Padding::Blanks, "   40"},
        {-40, Padding::Zeros, "-0040"},     {-40, Padding::Blanks, "  -40"},
        {0, Padding::Zeros, "00000"},       {0, Padding::Blanks, "    0"},
        {99999, Padding::Zeros, "99999"},   {-9999, Padding::Blanks, "-9999"},
        {-9999, Padding::Zeros, "-9999"},   {-7, Padding::Zeros, "-0007"},
        {123456, Padding::Zeros, "99999"},  {-12345, Padding::Zeros, "-9999"},
        {-12345, Padding::Blanks, "-9999"}, {100000, Padding::Blanks, "99999"},
    };
    for (const Case& c : cases) {
        const QString text = ObjectDescriptor::writeNumber(c.value, c.padding);
        EXPECT_EQ(text, QLatin1String(c.text)) << c.value;
        // Reading back gives the clamped value, whichever padding was used.
        EXPECT_EQ(ObjectDescriptor::readNumber(text), std::clamp(c.value, -9999, 99999)) << c.text;
    }
}

TEST(ObjectDescriptorNumber, ReadsEveryStoredForm) {
    struct Case {
        const char* text;
        int value;
    };
    // Blanks and zeros may stand before the sign, so "00-40" and "0 -40" both read -40. Once
    // digits have begun, the first other character ends the number: "12a45" is 12 and "  4 5" is
    // 4. Text without digits reads 0, even a lone sign.
    const Case cases[] = {
        {"00040", 40},  {"   40", 40},  {"40   ", 40}, {"-0040", -40},   {"  -40", -40},
        {"00-40", -40}, {"0 -40", -40}, {"+0040", 40}, {"     ", 0},     {"00000", 0},
        {"-    ", 0},   {"12a45", 12},  {"  4 5", 4},  {"99999", 99999}, {"-9999", -9999},
        {"abcde", 0},   {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObjectDescriptor::readNumber(QString::fromLatin1(c.text)), c.value) << c.text;
    // An overlong run of digits stops at nine nines, which still fits an int, instead of
    // overflowing.
    EXPECT_EQ(ObjectDescriptor::readNumber(QString(40, u'9')), 999'999'999);
}

TEST(ObjectDescriptor, KeepsEightyCharacters) {
    EXPECT_EQ(ObjectDescriptor().text(), QString(80, u' '));
    EXPECT_TRUE(ObjectDescriptor().isFree());
    // Short text is filled up with blanks and long text loses its end, so fixed positions can be
    // read whatever the input length.
    EXPECT_EQ(ObjectDescriptor(QStringLiteral("ab")).text(), "ab" + QString(78, u' '));
    EXPECT_EQ(ObjectDescriptor(distinctText() + "tail").text(), distinctText());
    // The type is the last character, position 80; a blank there is what makes a descriptor free.
    EXPECT_FALSE(ObjectDescriptor(QString(79, u' ') + u'I').isFree());
    EXPECT_EQ(ObjectDescriptor(QString(79, u' ') + u'I').type(), ObjectDescriptor::kPicture);
}

TEST(ObjectDescriptor, ZeroAndBlankPaddedGeometryPlaceAlike) {
    // 51 characters of head, four numbers of five characters and 9 of tail make 80. The numbers at
    // 52-71 are left, top, width and height, in that order.
    const QString head(51, u' ');
    const QString tail = QStringLiteral("OBT  270I");
    const ObjectDescriptor zeros(head +
                                 "00040"
                                 "-0012"
                                 "00200"
                                 "00300" +
                                 tail);
    const ObjectDescriptor blanks(head + "   40  -12  200  300" + tail);
    EXPECT_EQ(zeros.box(), QRect(40, -12, 200, 300));
    EXPECT_EQ(blanks.box(), zeros.box());
}

TEST(ObjectDescriptor, GeometryRewriteKeepsEveryOtherPosition) {
    const QString before = distinctText();
    for (Padding padding : {Padding::Zeros, Padding::Blanks}) {
        ObjectDescriptor d(before);
        d.setBox(QRect(-40, 117, 5, 99999), padding);
        EXPECT_EQ(d.text().size(), 80);
        // Positions count from 1 but QString indexes from 0: left(51) is positions 1-51 and
        // mid(71) is positions 72-80.
        EXPECT_EQ(d.text().left(51), before.left(51));
        EXPECT_EQ(d.text().mid(71), before.mid(71));
        EXPECT_EQ(d.box(), QRect(-40, 117, 5, 99999));
    }
    ObjectDescriptor zeros(before), blanks(before);
    // A height of 0 is written out like any other number, so the field is never left blank, and
    // four full numbers keep each one at its fixed offset.
    zeros.setBox(QRect(-40, 117, 5, 0), Padding::Zeros);
    blanks.setBox(QRect(-40, 117, 5, 0), Padding::Blanks);
    EXPECT_EQ(zeros.field(52, 20),
              "-00400011700005"
              "00000");
    EXPECT_EQ(blanks.field(52, 20), "  -40  117    5    0");
}

TEST(ObjectDescriptor, PictureFields) {
    // Layer 72, fit 73, kind 74, rotation 77-79.
    ObjectDescriptor d(QString(71, u' ') + "UBT  270I");
    EXPECT_EQ(d.layer(), u'U');
    EXPECT_TRUE(d.keepsAspect());
    EXPECT_TRUE(d.isFramePicture());
    EXPECT_EQ(d.rotation(), 270);

    struct Case {
        const char* digits;
        int degrees;
    };
    // Blank digits mean no rotation, and 360 is returned as it stands, not reduced to 0.
    for (const Case& c : {Case{"   ", 0}, Case{"000", 0}, Case{"090", 90}, Case{"180", 180},
                          Case{"360", 360}, Case{" 90", 90}}) {
        d.setField(77, 3, QString::fromLatin1(c.digits));
        EXPECT_EQ(d.rotation(), c.degrees) << c.digits;
    }
    d.setRotation(90);
    // Rotation is written with zeros, although " 90" is read just as well.
    EXPECT_EQ(d.field(77, 3), "090");
    d.setKeepsAspect(false);
    d.setLayer(u'O');
    // Clearing the aspect flag turns the B at 73 into S; the T at 74 and the type stay, so the
    // setters touch only their own positions.
    EXPECT_EQ(d.text().mid(71), "OST  090I");
    EXPECT_FALSE(ObjectDescriptor(QString(73, u' ') + "      I").isFramePicture());
}

TEST(ObjectDescriptor, RichTextBackground) {
    const QString head = QStringLiteral(".RTF") + QString(38, u' ');
    const QString tail = QStringLiteral("   40   40  200  100C0000000R");
    // The colour takes positions 43-51, three characters each for red, green and blue. Nine blanks
    // mean no background, which must stay distinct from "  0  0  0", which is black.
    EXPECT_EQ(ObjectDescriptor(head + QString(9, u' ') + tail).background(), std::nullopt);
    EXPECT_EQ(ObjectDescriptor(head + "  0  0  0" + tail).background(), QColor(0, 0, 0));
    EXPECT_EQ(ObjectDescriptor(head + "255128  7" + tail).background(), QColor(255, 128, 7));

    ObjectDescriptor d(head + QString(9, u' ') + tail);
    d.setBackground(QColor(12, 0, 255));
    // Components are padded with blanks: 12, 0 and 255 become " 12", "  0" and "255".
    EXPECT_EQ(d.text(), head + " 12  0255" + tail);
    EXPECT_EQ(d.alignment(), u'C');
    // Removing the colour must bring back nine blanks; zeros would turn the background black.
    d.setBackground(std::nullopt);
    EXPECT_EQ(d.text(), head + QString(9, u' ') + tail);
}

TEST(ObjectDescriptor, RotatedTextFontHead) {
    // The head starts with points 10, height -13 and weight 700, and the face name begins at
    // position 11. With its blanks and the nine zeros it fills positions 1-51, just up to the
    // geometry.
    const QString font = QStringLiteral("10-1370000Arial") + QString(27, u' ') + "000000000";
    const QString tail = QStringLiteral("00040000400010000020CRD00000D");
    ObjectDescriptor d(font + tail);
    const FontDescriptor f = d.font();
    EXPECT_EQ(f.points, 10);
    EXPECT_EQ(f.height, -13);
    EXPECT_EQ(f.weight, 700);
    EXPECT_EQ(f.face, "Arial");
    // Alignment is at position 72, as for rich text, and the turn follows at 73.
    EXPECT_EQ(d.alignment(), u'C');
    EXPECT_EQ(d.turn(), u'R');

    FontDescriptor bigger = f;
    bigger.points = 24;
    bigger.face = QStringLiteral("Times New Roman");
    d.setFont(bigger);
    EXPECT_EQ(d.text().mid(51), tail);
    EXPECT_EQ(d.font(), bigger);
    // Going back to the shorter name must blank the rest of "Times New Roman"; comparing all 80
    // characters would show any letters left over.
    d.setFont(f);
    EXPECT_EQ(d.text(), font + tail);
}

TEST(ObjectDescriptor, CalendarFirstMonth) {
    // The date takes positions 1-10 with the month first, so "03/01/2027" is the first of March.
    ObjectDescriptor d(QStringLiteral("03/01/2027") + QString(69, u' ') + u'Y');
    EXPECT_EQ(d.firstMonth(), QDate(2027, 3, 1));
    d.setFirstMonth(QDate(2031, 11, 1));
    EXPECT_EQ(d.field(1, 10), "11/01/2031");
    EXPECT_EQ(d.type(), ObjectDescriptor::kCalendar);
    // A blank or impossible date, such as month 13, gives an invalid QDate, so callers need to
    // test isValid() before using it.
    EXPECT_FALSE(ObjectDescriptor(QString(79, u' ') + u'Y').firstMonth().isValid());
    EXPECT_FALSE(ObjectDescriptor(QStringLiteral("13/01/2027")).firstMonth().isValid());
}
