/*
 * Writes documents with toRtf, reads the result back with readRtf and expects the same text,
 * formats, links and paragraph settings. The documents come from fixtures, from RTF strings or
 * from a QTextCursor. Since a round trip tests reader and writer as a pair, some tests also look
 * at the written text itself: it must be ASCII, contain certain escapes, or come out identical
 * when the document read from it is written again.
 */
#include "runtime/richtext/rtfwriter.h"

#include <gtest/gtest.h>

#include <QTextCursor>

#include "richtesthelp.h"

using namespace qf::rt;
using qf::test::alignmentOf;
using qf::test::formatAt;
using qf::test::readFixture;
using qf::test::readRtf;
using qf::test::textOf;

namespace {

// Text, paragraph alignment, every character's format and link.
void expectSameDocument(const QTextDocument& a, const QTextDocument& b, const char* what) {
    // The positions compared below match up only if the texts are equal. A failed assertion leaves
    // this helper, not the test that called it.
    ASSERT_EQ(textOf(a), textOf(b)) << what;
    ASSERT_EQ(a.blockCount(), b.blockCount()) << what;
    for (int i = 0; i < a.blockCount(); ++i)
        EXPECT_EQ(alignmentOf(a, i), alignmentOf(b, i)) << what << " paragraph " << i;
    for (int p = 0; p < a.characterCount() - 1; ++p) {
        // The separator between two paragraphs is not shown text, so its format is left out of the
        // comparison.
        if (a.characterAt(p) == QChar::ParagraphSeparator) continue;
        EXPECT_EQ(formatAt(a, p), formatAt(b, p)) << what << " at " << p;
        QTextCursor ca(const_cast<QTextDocument*>(&a)), cb(const_cast<QTextDocument*>(&b));
        ca.setPosition(p + 1);
        cb.setPosition(p + 1);
        EXPECT_EQ(ca.charFormat().anchorHref(), cb.charFormat().anchorHref())
            << what << " at " << p;
    }
}

// Pure ASCII output reads the same whether it is handed to setDocumentText as bytes or as text.
bool isAscii(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

TEST(RtfWriter, FixturesRoundTripWithEveryAttribute) {
    for (const char* name : {"prayer.rtf", "hebrew.rtf", "pasted.rtf"}) {
        const auto first = readFixture(name);
        const QString rtf = toRtf(*first);
        EXPECT_TRUE(isAscii(rtf)) << name;
        const auto second = readRtf(rtf);
        expectSameDocument(*first, *second, name);
        // Writing what was read back must give the same text, so repeated saving does not make a
        // document drift.
        EXPECT_EQ(toRtf(*second), rtf) << name;
    }
}

TEST(RtfWriter, FormatsSetOnRunsSurviveWritingAndReading) {
    CharFormat base;
    base.mask = CharFormat::All;
    base.face = "Arial";
    base.heightTwips = 200;
    // Changes a copy of `base`, so a failing run points to the attribute it was given.
    auto with = [&](auto change) {
        CharFormat f = base;
        change(f);
        return f;
    };
    // The sizes probe the units: \fs counts half points, or 10 twips, so 250 twips is 25 half
    // points and 32760 twips is 1638 points. The face with braces and a backslash must be escaped
    // in the font table, or it would break the group structure.
    const CharFormat formats[] = {
        base,
        with([](CharFormat& f) { f.bold = true; }),
        with([](CharFormat& f) { f.italic = true; }),
        with([](CharFormat& f) { f.underline = true; }),
        with([](CharFormat& f) { f.strikeOut = true; }),
        with([](CharFormat& f) { f.protect = true; }),
        with([](CharFormat& f) { f.offsetTwips = 60; }),
        with([](CharFormat& f) { f.offsetTwips = -100; }),
        with([](CharFormat& f) { f.color = QColor(10, 20, 30); }),
        with([](CharFormat& f) { f.heightTwips = 250; }),
        with([](CharFormat& f) { f.heightTwips = 32760; }),
        with([](CharFormat& f) { f.face = "Times New Roman", f.pitchAndFamily = 0x12; }),
        with([](CharFormat& f) { f.face = "Courier New", f.pitchAndFamily = 0x31; }),
        with([](CharFormat& f) { f.face = "Arial", f.charset = 177; }),
        with([](CharFormat& f) { f.face = "Brace {and} back\\slash"; }),
        with([](CharFormat& f) {
            f.bold = f.italic = f.underline = f.strikeOut = true;
            f.color = QColor(255, 255, 255);
        }),
    };
    QTextDocument doc;
    doc.setDefaultFont(QFont("Arial", 10));
    QTextCursor c(&doc);
    // Each run has four characters, so run i starts at i * 4 and the loop below checks the three
    // before the blank. Code page 1252 has the accented letter but not the Hebrew one; with
    // charset 177 it is the other way round.
    for (const CharFormat& f : formats)
        c.insertText(QStringLiteral("w\u00e9\u05e9 "), textFormatOf(f));

    const auto back = readRtf(toRtf(doc));
    ASSERT_EQ(textOf(*back), textOf(doc));
    for (size_t i = 0; i < std::size(formats); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(formatAt(*back, int(i) * 4 + k), formats[i]) << "run " << i << " char " << k;
}

TEST(RtfWriter, CharactersAreEscapedForTheFontsCodePage) {
    CharFormat hebrew;
    hebrew.mask = CharFormat::Face | CharFormat::Charset;
    hebrew.face = "Arial";
    hebrew.charset = 177;
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("{caf\u00e9} \\ \u05e9 \U0001F600\t\u00a0x\u2028y"));
    c.insertText(QStringLiteral("\u00e9"), textFormatOf(hebrew));
    const QString rtf = toRtf(doc);
    EXPECT_TRUE(isAscii(rtf));
    // A control word needs a blank before a letter, as in `\line y`, but not before a backslash,
    // as in `\tab\~`.
    for (const char* piece : {R"(\{caf\'e9\} \\ \u1513? \u-10179?\u-8704?\tab\~x\line y)",
                              R"(\fcharset177 Arial;)", R"(\u233?)", R"({\rtf1\ansi\ansicpg1252)"})
        EXPECT_TRUE(rtf.contains(QLatin1String(piece))) << piece << "\n" << rtf.toStdString();
    EXPECT_EQ(textOf(*readRtf(rtf)), textOf(doc));
}

TEST(RtfWriter, ParagraphsEmptyOnesAndLinks) {
    struct Case {
        const char16_t* text;
        // The reader takes the last \par as the end of a paragraph, not the start of another, so
        // "a\n" with its two blocks survives only if the empty last paragraph is written with a
        // \par too.
        int blocks;
    } cases[] = {{u"", 1}, {u"a", 1}, {u"a\n", 2}, {u"a\n\n", 3}, {u"\n\nb", 3}};
    for (const Case& k : cases) {
        QTextDocument doc;
        QTextCursor(&doc).insertText(QString::fromUtf16(k.text));
        const auto back = readRtf(toRtf(doc));
        EXPECT_EQ(back->blockCount(), k.blocks) << toRtf(doc).toStdString();
        EXPECT_EQ(textOf(*back), textOf(doc));
    }

    // An empty paragraph keeps the size of its mark, so blank lines keep their height.
    const auto blank =
        readRtf(R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs48 a\par\fs72\par\fs20 b\par})");
    const auto again = readRtf(toRtf(*blank));
    // \fs72 is 36 points, unlike the 24 and 10 points of the neighbouring paragraphs.
    EXPECT_EQ(again->findBlockByNumber(1).charFormat().fontPointSize(), 36);

    // A link's target and extent survive, across a change of format inside it.
    const auto linked = readRtf(
        R"({\rtf1 see {\field{\*\fldinst HYPERLINK "mailto:office@example.org"}{\fldrslt o{\b ff}ice}} now\par})");
    const auto relinked = readRtf(toRtf(*linked));
    expectSameDocument(*linked, *relinked, "link");
    QTextCursor c(relinked.get());
    // A target ending in a control word leaves no blank in front of the shown text.
    QTextDocument odd;
    QTextCharFormat anchor;
    anchor.setAnchor(true);
    anchor.setAnchorHref(QStringLiteral("x\t"));
    QTextCursor(&odd).insertText(QStringLiteral("Af1"), anchor);
    EXPECT_EQ(textOf(*readRtf(toRtf(odd))), "Af1");

    // The format before position p is that of character p - 1: "see office now".
    for (int p : {4, 5, 7, 10, 11}) {
        c.setPosition(p);
        // The link covers characters 4 to 9, which are read from positions 5 to 10. Position 7
        // falls in the bold part, and 4 and 11 belong to the blanks on either side.
        const bool inside = p >= 5 && p <= 10;
        EXPECT_EQ(c.charFormat().anchorHref(), inside ? "mailto:office@example.org" : "") << p;
    }
}

TEST(RtfWriter, ParagraphIndentsAndSpacingSurviveWritingAndReading) {
    // `expected` lists left, right, first line, before, after, line height and the multiple flag.
    // \lin and \rin count as \li and \ri. \sl240\slmult1 is one line, 240 / 240, and equals no
    // setting at all. Out of range values are clamped: a left indent ends at 31680 twips and a
    // negative space before becomes 0. In the last row \pard clears the \li720 before it.
    struct Case {
        const char* words;
        ParagraphSpacing expected;
    } cases[] = {
        {R"(\li720\ri360\fi-360)", {720, 360, -360, 0, 0, 0, false}},
        {R"(\fi567)", {0, 0, 567, 0, 0, 0, false}},
        {R"(\lin1134\rin283)", {1134, 283, 0, 0, 0, 0, false}},
        {R"(\sb240\sa120)", {0, 0, 0, 240, 120, 0, false}},
        {R"(\sa200\sl276\slmult1)", {0, 0, 0, 0, 200, 276, true}},
        {R"(\sl360\slmult1)", {0, 0, 0, 0, 0, 360, true}},
        {R"(\sl240\slmult1)", {}},  // single spacing, said in words
        {R"(\sl300)", {0, 0, 0, 0, 0, 300, false}},
        {R"(\sl-300\slmult0)", {0, 0, 0, 0, 0, -300, false}},
        {R"(\qc\li1440\fi-720\sb60\sa60\sl-480)", {1440, 0, -720, 60, 60, -480, false}},
        {R"(\li99999999\sb-100)", {31680, 0, 0, 0, 0, 0, false}},
        {R"(\li720\pard\ri720)", {0, 720, 0, 0, 0, 0, false}},
    };
    for (const Case& k : cases) {
        const QString rtf = QStringLiteral(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard%1 Blessed)"
                                           R"( are they that mourn\par})")
                                .arg(QLatin1String(k.words));
        const auto doc = readRtf(rtf);
        ASSERT_EQ(doc->blockCount(), 1) << k.words;
        // Checked before writing as well, so a failure shows whether reading or writing lost the
        // value.
        EXPECT_EQ(paragraphSpacingOf(doc->begin().blockFormat()), k.expected) << k.words;
        const QString written = toRtf(*doc);
        const auto back = readRtf(written);
        EXPECT_EQ(paragraphSpacingOf(back->begin().blockFormat()), k.expected)
            << k.words << "\n"
            << written.toStdString();
        EXPECT_EQ(toRtf(*back), written) << k.words;
    }
}

TEST(RtfWriter, ParagraphPropertiesLastUntilPard) {
    const auto doc = readRtf(
        R"({\rtf1\pard\li720\sa240 one\par two\par\pard\qr three\par{\fi-360 four\par}five\par})");
    ASSERT_EQ(doc->blockCount(), 5);
    const int left[] = {720, 720, 0, 0, 0};
    // Closing a group restores the paragraph properties from before it: "four" has the indent of
    // -360, "five" does not. The \qr was set outside that group, so it still holds for "five".
    const int first[] = {0, 0, 0, -360, 0};
    for (int i = 0; i < 5; ++i) {
        const ParagraphSpacing s = paragraphSpacingOf(doc->findBlockByNumber(i).blockFormat());
        EXPECT_EQ(s.leftTwips, left[i]) << i;
        EXPECT_EQ(s.afterTwips, i < 2 ? 240 : 0) << i;
        EXPECT_EQ(s.firstLineTwips, first[i]) << i;
    }
    EXPECT_EQ(alignmentOf(*doc, 4), AlignRight);
    // Paragraphs without indents or spacing are written as before.
    const QString plain = toRtf(*readRtf(R"({\rtf1\pard one\par\pard\qc two\par})"));
    EXPECT_TRUE(plain.contains(QLatin1String(R"(\pard\qc two\par)"))) << plain.toStdString();
    // Settings at their defaults must not be written. The search is for substrings, and \li would
    // also match \line, so the sample must stay free of line breaks.
    for (const char* w : {"\\li", "\\ri", "\\fi", "\\sb", "\\sa", "\\sl"})
        EXPECT_FALSE(plain.contains(QLatin1String(w))) << w;
}
