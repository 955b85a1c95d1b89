/*
 * Feeds RTF, plain text and damaged input to setDocumentText and checks the text, character
 * formats, alignment and links of the document it fills. Tables of short strings cover the control
 * words, one rule or a few to a row, and fixture files cover larger documents. Text and bytes go
 * through separate overloads, because bytes above ASCII still have to be decoded. The optional
 * `problem` string tells input that was read in full from input that was cut short or partly
 * unknown.
 */
#include "runtime/richtext/rtfreader.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "richtesthelp.h"

using namespace qf::rt;
using qf::test::alignmentOf;
using qf::test::formatAt;
using qf::test::readFixture;
using qf::test::readRtf;
using qf::test::textOf;

TEST(RtfReader, TextOfControlWordsSymbolsAndDestinations) {
    struct Case {
        const char* rtf;
        const char16_t* text;
    } cases[] = {
        {R"({\rtf1\ansi Hello\par})", u"Hello"},
        {R"({\rtf1 a\par b\par})", u"a\nb"},
        {R"({\rtf1 a\par\par})", u"a\n"},
        {R"({\rtf1 a\{b\}c\\d})", u"a{b}c\\d"},
        {"{\\rtf1 a\nb\r\nc}", u"abc"},
        {"{\\rtf1 a\\\nb}", u"a\nb"},
        {R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'93q\'94 \'80\'9F})",
         u"caf\u00e9 \u201cq\u201d \u20ac\u0178"},
        {R"({\rtf1\uc1 \u8364?\u1513?x})", u"\u20ac\u05e9x"},
        {R"({\rtf1\uc1 \u-10179?\u-8704?})", u"\U0001F600"},
        {R"({\rtf1\uc0\u1488 x})", u"\u05d0x"},
        {R"({\rtf1\uc2\u1488\'e0\'e0x})", u"\u05d0x"},
        {R"({\rtf1{\uc2\u1488??}\u1489?y})", u"\u05d0\u05d1y"},
        {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})", u"\u041f\u0440\u0438"},
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset177 Arial;}}\f1\'f9\f0\'e9})",
         u"\u05e9\u00e9"},
        {R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fcharset238 Arial;}}\'b9})", u"\u0105"},
        {R"({\rtf1{\fonttbl{\f0\fcharset255 Terminal;}}\f0\'c9\'cd})", u"\u2554\u2550"},
        {R"({\rtf1 a{\*\unknowndest hidden}b{\*\generator Msftedit;}c})", u"abc"},
        {R"({\rtf1 a\foobar12 b\zzz c})", u"abc"},
        {R"({\rtf1{\info{\title T}}{\stylesheet{\s0 Normal;}}x{\pict\wmetafile8 0102}y})", u"xy"},
        {R"({\rtf1 a{\pict\bin4 }{}}}b})", u"ab"},
        {R"({\rtf1 \ldblquote q\rdblquote\emdash x\endash y\bullet\lquote\rquote\~z\_})",
         u"\u201cq\u201d\u2014x\u2013y\u2022\u2018\u2019\u00a0z\u2011"},
        {R"({\rtf1 a\line b\tab c})", u"a\u2028b\tc"},
        {R"({\rtf1 see {\field{\*\fldinst HYPERLINK "https://example.org/"}{\fldrslt site}} now})",
         u"see site now"},
        {R"({\rtf1 a{\v secret}b})", u"ab"},
        {R"({\rtf1 a}trailing)", u"a"},
        {R"({\rtf1 \trowd a\cell b\cell\row c})", u"a\tb\t\nc"},
        {R"(  {\rtf1 leading blanks})", u"leading blanks"},
    };
    for (const Case& c : cases) {
        QString problem;
        const auto doc = readRtf(QString::fromUtf8(c.rtf), &problem);
        EXPECT_EQ(textOf(*doc), QString::fromUtf16(c.text)) << c.rtf;
        // Unknown words, skipped destinations and text after the closing brace are ordinary input
        // here and must not be reported.
        EXPECT_TRUE(problem.isEmpty()) << c.rtf << ": " << problem.toStdString();
    }
}

TEST(RtfReader, FixtureAttributesAsARichEditWritesThem) {
    const auto doc = readFixture("prayer.rtf");
    const QString text = textOf(*doc);
    // An assertion, because the checks below address paragraphs by number.
    ASSERT_EQ(doc->blockCount(), 6) << text.toStdString();
    EXPECT_EQ(doc->findBlockByNumber(0).text(), QStringLiteral("The Lord\u2019s Prayer"));
    EXPECT_EQ(doc->findBlockByNumber(2).text(),
              QStringLiteral("In loving memory of Ren\u00e9e M\u00fcller \u2013 1931\u20132024"));
    EXPECT_EQ(doc->findBlockByNumber(3).text(),
              QStringLiteral("gone raised lowered\u2028next\tline"));
    EXPECT_EQ(alignmentOf(*doc, 0), AlignCenter);
    EXPECT_EQ(alignmentOf(*doc, 1), AlignJustify);
    EXPECT_EQ(alignmentOf(*doc, 2), AlignRight);
    EXPECT_EQ(alignmentOf(*doc, 3), AlignLeft);

    // Gives the format of the first letter of the word's first occurrence, so a word used here
    // must not appear earlier in another format.
    auto at = [&](const QString& word) {
        const int i = text.indexOf(word);
        EXPECT_GE(i, 0) << word.toStdString();
        return formatAt(*doc, i);
    };
    const CharFormat title = at("Lord");
    EXPECT_EQ(title.face, "Times New Roman");
    EXPECT_EQ(title.heightTwips, 320);
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(title.color, QColor(128, 0, 0));
    EXPECT_EQ(title.pitchAndFamily, 0x12);
    EXPECT_EQ(title.charset, 0);

    const CharFormat body = at("Father");
    EXPECT_EQ(body.face, "Arial");
    EXPECT_EQ(body.points(), 10);
    EXPECT_TRUE(body.italic);
    EXPECT_FALSE(body.bold);
    EXPECT_EQ(body.color, QColor(Qt::black));

    EXPECT_TRUE(at("loving").underline);
    EXPECT_FALSE(at("Ren").underline);
    EXPECT_TRUE(at("gone").strikeOut);
    // Offsets are in twips, 20 to the point: 60 raises the text by 3 points and -40 lowers it by
    // 2.
    EXPECT_EQ(at("raised").offsetTwips, 60);
    EXPECT_EQ(at("lowered").offsetTwips, -40);
    EXPECT_EQ(at("next").offsetTwips, 0);
    EXPECT_TRUE(at("kept").protect);
    EXPECT_FALSE(at("Courier").protect);
    EXPECT_EQ(at("Courier").face, "Courier New");
    EXPECT_EQ(at("Courier").heightTwips, 180);
    EXPECT_EQ(at("Courier").color, QColor(0, 0, 255));
    // The twips keep the half point, 250 / 20 = 12.5, while points() gives the whole number 12.
    EXPECT_EQ(at("twelve").heightTwips, 250);
    EXPECT_EQ(at("twelve").points(), 12);
}

TEST(RtfReader, CodePagesOfFontsAndUnicodeEscapes) {
    const auto doc = readFixture("hebrew.rtf");
    EXPECT_EQ(textOf(*doc),
              QStringLiteral(
                  "Yahrzeit: \u05e9\u05dc\u05d5\u05dd / \u05e9\u05dc\u05d5\u05dd \u20ac euro"));
    // "Yahrzeit: " takes positions 0 to 9, so 10 is the first Hebrew letter; 177 is the Windows
    // charset number for Hebrew.
    EXPECT_EQ(formatAt(*doc, 10).charset, 177);
}

TEST(RtfReader, PastedWordProcessorText) {
    const auto doc = readFixture("pasted.rtf");
    ASSERT_EQ(doc->blockCount(), 4) << textOf(*doc).toStdString();
    EXPECT_EQ(doc->findBlockByNumber(0).text(),
              QStringLiteral("\u201cPeace\u201d\u2014 a Celebration"));
    EXPECT_EQ(doc->findBlockByNumber(1).text(), QStringLiteral("Visit our page today."));
    // A table row becomes one paragraph with a tab after each cell, hence the tab at the end.
    EXPECT_EQ(doc->findBlockByNumber(2).text(), QStringLiteral("Name\tDate\t"));
    EXPECT_EQ(doc->findBlockByNumber(3).text(), QStringLiteral("\u00b7\tLast line"));
    EXPECT_EQ(alignmentOf(*doc, 0), AlignCenter);
    EXPECT_EQ(alignmentOf(*doc, 1), AlignLeft);
    EXPECT_EQ(formatAt(*doc, 0).face, "Times New Roman");
    EXPECT_TRUE(formatAt(*doc, 1).bold);
    EXPECT_EQ(formatAt(*doc, 1).points(), 12);

    // The link keeps its target on the shown text only.
    const QTextBlock link = doc->findBlockByNumber(1);
    QTextCursor c(link);
    // The cursor stands behind the "o" of "our", the first letter of the link. Position 3 stands
    // behind the "s" of "Visit", which must carry no link.
    c.setPosition(link.position() + 7);  // inside "our page"
    EXPECT_EQ(c.charFormat().anchorHref(), "https://example.org/memorial");
    EXPECT_TRUE(formatAt(*doc, link.position() + 7).underline);
    c.setPosition(link.position() + 3);
    EXPECT_FALSE(c.charFormat().isAnchor());
}

TEST(RtfReader, PlainTextIsTakenAsText) {
    QTextDocument doc;
    // Plain text brings no format of its own, so its characters must show this font.
    doc.setDefaultFont(QFont("Arial", 10));
    // Each of \r\n, \r and \n ends one paragraph, and braces and backslashes stay as typed because
    // the text does not start as RTF.
    setDocumentText(doc,
                    QStringView(u"<|FIRSTNAME|> <|LASTNAME|>\r\n<|COMPANY|>\rthree\nfour {\\b x}"));
    EXPECT_EQ(textOf(doc),
              QStringLiteral("<|FIRSTNAME|> <|LASTNAME|>\n<|COMPANY|>\nthree\nfour {\\b x}"));
    EXPECT_EQ(formatAt(doc, 0).face, "Arial");
    EXPECT_EQ(formatAt(doc, 0).points(), 10);
}

TEST(RtfReader, BytesAboveAsciiFollowTheCodePage) {
    // In a file a raw byte is a byte of the document's code page; in text that
    // the table engine has decoded it is already a character.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251 \xe9}";
    QTextDocument fromFile;
    setDocumentText(fromFile, QByteArrayView(rtf));
    // Byte 0xE9 is U+0439 in code page 1251, while the character U+00E9 handed over as text below
    // stays what it is.
    EXPECT_EQ(textOf(fromFile), QStringLiteral("\u0439"));

    QTextDocument fromMemo;
    setDocumentText(fromMemo, QStringView(u"{\\rtf1\\ansi\\ansicpg1251 \u00e9}"));
    EXPECT_EQ(textOf(fromMemo), QStringLiteral("\u00e9"));

    QTextDocument plain;
    setDocumentText(plain, QByteArrayView("caf\xe9"));
    EXPECT_EQ(textOf(plain), QStringLiteral("caf\u00e9"));
}

// What was read before the damage is kept. Numbers are limited too: a huge \fs ends at 1638
// points, which is 32760 twips.
TEST(RtfReader, MalformedInputIsReadAsFarAsItGoes) {
    struct Case {
        QString rtf;
        QString text;
        bool problem;
    } cases[] = {
        {R"({\rtf1 a{\b b)", "ab", true},
        {R"({\rtf1 a}}}})", "a", false},
        {R"({\rtf1 a\bin99999 xyz})", "a", true},
        {R"({\rtf1\ansi\ansicpg99999 \'e9})", QStringLiteral("\u00e9"), true},
        {R"({\rtf1 a\'e)", "a", true},
        {R"({\rtf1 a\)", "a", true},
        {R"({\rtf1 \u99999?x})", QString(QChar(char16_t(99999))) + "x", false},
        {R"({\rtf1\uc99999999\u65 abc})", "A", false},
        {R"({\rtf1\fs-4 \cf99 \f9 x})", "x", false},
        {QString(), QString(), false},
        {"{\\rtf1" + QString(100000, u'{') + "deep" + QString(100000, u'}') + "}", "deep", false},
        {"{\\rtf1" + QString(50000, u'{') + "open", "open", true},
    };
    for (const Case& c : cases) {
        QString problem;
        const auto doc = readRtf(c.rtf, &problem);
        // The first 60 characters name the row well enough; the nested rows would otherwise flood
        // the output.
        EXPECT_EQ(textOf(*doc), c.text) << c.rtf.left(60).toStdString();
        EXPECT_EQ(!problem.isEmpty(), c.problem) << c.rtf.left(60).toStdString();
    }

    // Sizes stay within what a control can show; a missing size is 12 points.
    EXPECT_EQ(formatAt(*readRtf(R"({\rtf1\fs999999999999 a})"), 0).points(), 1638);
    EXPECT_EQ(formatAt(*readRtf(R"({\rtf1\fs0 a})"), 0).points(), 12);
    // A negative size, and colour and font numbers with no table behind them, fall back to
    // defaults without losing the text.
    const auto unknown = readRtf(R"({\rtf1\fs-4 \cf99 \f9 x})");
    EXPECT_EQ(formatAt(*unknown, 0).color, QColor(Qt::black));
    EXPECT_EQ(formatAt(*unknown, 0).face, unknown->defaultFont().family());
}
