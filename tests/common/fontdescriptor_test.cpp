#include "common/fontdescriptor.h"

#include <gtest/gtest.h>

using qf::FontDescriptor;

namespace {

QString blankTo42(const QString& head, const QString& colour) {
    return head.leftJustified(42, u' ') + colour;
}

}  // namespace

TEST(FontDescriptorTest, ReadsBothFormsAndBothNumberPaddings) {
    const struct {
        QString text;
        bool sizeForm;
        int points, height, weight, red, green, blue;
        const char* face;
    } cases[] = {
        {blankTo42("10-1370000Arial", "000000000"), false, 10, -13, 700, 0, 0, 0, "Arial"},
        {blankTo42("12-1640010Times New Roman", "010020030"), false, 12, -16, 400, 10, 20, 30,
         "Times New Roman"},
        {blankTo42("! 12 70000Courier New", " 10 20255"), true, 12, 0, 700, 10, 20, 255,
         "Courier New"},
        {blankTo42("!  8 400  Arial Narrow", "  0  0  0"), true, 8, 0, 400, 0, 0, 0,
         "Arial Narrow"},
        {blankTo42("!4001000ab", "255255255"), true, 4001, 0, 0, 255, 255, 255, ""},
    };
    for (const auto& c : cases) {
        const FontDescriptor d = FontDescriptor::parse(c.text);
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(d.sizeForm, c.sizeForm);
        EXPECT_EQ(d.points, c.points);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.weight, c.weight);
        EXPECT_EQ(d.face, QString::fromLatin1(c.face));
        EXPECT_EQ(d.color(), QColor(c.red, c.green, c.blue));
    }
}

TEST(FontDescriptorTest, RoundTripsKeepEveryFlagCharacter) {
    const QString heads[] = {"10-1370000Arial", "10-1340000Arial", "!  1240000Arial",
                             "!   970000Arial"};
    // Flags as stored designs hold them: any character, also blanks and
    // characters without a printable form.
    const QChar flags[] = {u'0', u'1', u' ', QChar(0), QChar(0xff), QChar(0x81), u'!'};
    for (const QString& head : heads) {
        for (const QChar italic : flags) {
            for (const QChar underline : {u'0', u'1', u' '}) {
                QString text = blankTo42(head, head.startsWith('!') ? " 10 20 30" : "010020030");
                text[8] = italic;
                text[9] = underline;
                const FontDescriptor d = FontDescriptor::parse(text);
                EXPECT_EQ(d.italic, italic);
                EXPECT_EQ(d.underline, underline);
                EXPECT_TRUE(d.text() == text)
                    << d.text().toStdString() << "|" << text.toStdString();
                EXPECT_EQ(d.text().size(), FontDescriptor::kLength);
            }
        }
    }
}

TEST(FontDescriptorTest, ShortOrDamagedTextsReadAsZeroAndWriteWhole) {
    const FontDescriptor shortOne = FontDescriptor::parse("10-13700");
    EXPECT_EQ(shortOne.weight, 700);
    EXPECT_EQ(shortOne.italic, u'0');
    EXPECT_TRUE(shortOne.face.isEmpty());
    EXPECT_EQ(shortOne.text(), blankTo42("10-1370000", "000000000"));

    const FontDescriptor empty = FontDescriptor::parse(QString());
    EXPECT_EQ(empty.points, 0);
    EXPECT_EQ(empty.text().size(), FontDescriptor::kLength);

    // A face longer than its 32 characters is cut, not shifted into the colour.
    FontDescriptor longFace = FontDescriptor::parse(qf::newRotatedTextDescriptor());
    longFace.face = QString(40, u'x');
    longFace.red = 7;
    EXPECT_EQ(FontDescriptor::parse(longFace.text()).face, QString(32, u'x'));
    EXPECT_EQ(FontDescriptor::parse(longFace.text()).red, 7);
}

TEST(FontDescriptorTest, NumbersReadLeniently) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"010", 10}, {" 10", 10}, {"-13", -13}, {" -8", -8}, {"+5", 5},
                 {"12a", 12}, {"abc", 0},  {"", 0},      {"  ", 0},   {"- 1", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(qf::readNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(FontDescriptorTest, StandardDescriptors) {
    EXPECT_EQ(qf::defaultRotatedTextDescriptor(), blankTo42("10-1380000Arial", "000000000"));
    EXPECT_EQ(qf::newRotatedTextDescriptor().size(), 51);
    EXPECT_EQ(FontDescriptor::parse(qf::prayerFontDescriptor()).weight, 400);
    EXPECT_EQ(FontDescriptor::parse(qf::hebrewDateFieldDescriptor()).face, "Courier New");
}
