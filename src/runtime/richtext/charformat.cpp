/*
 * Translates paragraph and character formatting between Qt's text formats and plain records that
 * measure in twips, 15 to a pixel at 96 dpi and 20 to a point. The functions come in pairs, one
 * reading a Qt format and one writing it, and share no state beyond their arguments. Values Qt has
 * no fitting property for, such as the charset or the exact offset, travel as custom properties of
 * the character format, so that they survive the way back. A mask in the character record says
 * which attributes count: reading sets it whole, comparing records narrows it, and writing obeys
 * it.
 */
#include "runtime/richtext/charformat.h"

#include <QBrush>
#include <QFont>
#include <cmath>

namespace qf::rt {

// AlignAbsolute keeps left and right physical; without it Qt swaps them in right-to-left
// paragraphs. Unknown codes become left.
Qt::Alignment toQtAlignment(int code) {
    switch (code) {
        case AlignRight:
            return Qt::AlignRight | Qt::AlignAbsolute;
        case AlignCenter:
            return Qt::AlignHCenter;
        case AlignJustify:
            return Qt::AlignJustify;
        default:
            return Qt::AlignLeft | Qt::AlignAbsolute;
    }
}

int alignmentCode(Qt::Alignment alignment) {
    if (alignment & Qt::AlignRight) return AlignRight;
    if (alignment & Qt::AlignHCenter) return AlignCenter;
    if (alignment & Qt::AlignJustify) return AlignJustify;
    return AlignLeft;
}

namespace {

constexpr double kTwipsPerPixel = 1440.0 / 96.0;

// Rounds rather than truncates, so that twips divided into a fractional pixel count come back
// unchanged: 100 twips are stored as 6.67 pixels and read as 100 again.
int twipsOf(double pixels) {
    return int(std::lround(pixels * kTwipsPerPixel));
}

// Zero removes the property instead of storing 0, so the format equals one that never had it.
// Negative lengths are kept: -360 twips become -24 pixels.
void setLength(QTextBlockFormat& f, int property, int twips) {
    if (twips == 0)
        f.clearProperty(property);
    else
        f.setProperty(property, twips / kTwipsPerPixel);
}

}  // namespace

ParagraphSpacing paragraphSpacingOf(const QTextBlockFormat& f) {
    ParagraphSpacing s;
    s.leftTwips = twipsOf(f.leftMargin());
    s.rightTwips = twipsOf(f.rightMargin());
    s.firstLineTwips = twipsOf(f.textIndent());
    s.beforeTwips = twipsOf(f.topMargin());
    s.afterTwips = twipsOf(f.bottomMargin());
    // The sign of lineTwips carries the kind of spacing: positive is a minimum height, negative an
    // exact one. With lineMultiple it counts 240ths of a single line instead, so 150 percent gives
    // 360.
    switch (f.lineHeightType()) {
        case QTextBlockFormat::MinimumHeight:
            s.lineTwips = twipsOf(f.lineHeight());
            break;
        case QTextBlockFormat::FixedHeight:
            s.lineTwips = -twipsOf(f.lineHeight());
            break;
        case QTextBlockFormat::ProportionalHeight:
            // 100 is a single line, which RTF writes as no spacing at all.
            if (f.lineHeight() > 0 && std::lround(f.lineHeight() * 2.4) != 240) {
                s.lineTwips = int(std::lround(f.lineHeight() * 2.4));
                s.lineMultiple = true;
            }
            break;
        default:
            break;
    }
    // A tiny percentage, such as 0.1, rounds to 0 twips, which means single spacing and must not
    // stay marked as a multiple.
    if (s.lineTwips == 0) s.lineMultiple = false;
    return s;
}

void setParagraphSpacing(QTextBlockFormat& f, const ParagraphSpacing& s) {
    setLength(f, QTextFormat::BlockLeftMargin, s.leftTwips);
    setLength(f, QTextFormat::BlockRightMargin, s.rightTwips);
    setLength(f, QTextFormat::TextIndent, s.firstLineTwips);
    setLength(f, QTextFormat::BlockTopMargin, s.beforeTwips);
    setLength(f, QTextFormat::BlockBottomMargin, s.afterTwips);
    if (s.lineTwips == 0) {
        f.clearProperty(QTextFormat::LineHeight);
        f.clearProperty(QTextFormat::LineHeightType);
    } else if (s.lineMultiple && s.lineTwips > 0) {
        // 360 gives back 150 percent. A negative value is never taken as a multiple, even when
        // lineMultiple is set.
        f.setLineHeight(s.lineTwips / 2.4, QTextBlockFormat::ProportionalHeight);
    } else if (s.lineTwips > 0) {
        f.setLineHeight(s.lineTwips / kTwipsPerPixel, QTextBlockFormat::MinimumHeight);
    } else {
        f.setLineHeight(-s.lineTwips / kTwipsPerPixel, QTextBlockFormat::FixedHeight);
    }
}

CharFormat charFormatOf(const QTextCharFormat& f, const QFont& documentFont) {
    CharFormat c;
    c.mask = CharFormat::All;
    const QStringList families = f.fontFamilies().toStringList();
    c.face = families.isEmpty() ? documentFont.family() : families.first();
    // A document font sized in pixels has a point size of -1; the height then falls back to 200
    // twips, which is 10 points.
    const double pts =
        f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : documentFont.pointSizeF();
    c.heightTwips = pts > 0 ? int(std::lround(pts * 20)) : 200;
    // Weights from DemiBold up count as bold, and textFormatOf() writes them back as plain Bold.
    c.bold = (f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() : documentFont.weight()) >=
             QFont::DemiBold;
    c.italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : documentFont.italic();
    c.underline = f.fontUnderline();
    c.strikeOut = f.fontStrikeOut();
    c.protect = f.boolProperty(ProtectedProperty);
    c.offsetTwips = f.intProperty(OffsetTwipsProperty);
    c.color =
        f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor(Qt::black);
    c.charset = f.intProperty(CharsetProperty);
    c.pitchAndFamily = f.intProperty(PitchFamilyProperty);
    return c;
}

// Sets only what the mask names, so merging the result into existing text leaves its other
// attributes alone.
QTextCharFormat textFormatOf(const CharFormat& c) {
    QTextCharFormat f;
    if (c.mask & CharFormat::Face) {
        f.setFontFamilies(QStringList{c.face});
        f.setProperty(PitchFamilyProperty, c.pitchAndFamily);
    }
    if (c.mask & CharFormat::Size)
        f.setFontPointSize(c.heightTwips > 0 ? c.heightTwips / 20.0 : 10);
    if (c.mask & CharFormat::Bold) f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    if (c.mask & CharFormat::Italic) f.setFontItalic(c.italic);
    if (c.mask & CharFormat::Underline) f.setFontUnderline(c.underline);
    if (c.mask & CharFormat::StrikeOut) f.setFontStrikeOut(c.strikeOut);
    if (c.mask & CharFormat::Protected) f.setProperty(ProtectedProperty, c.protect);
    if (c.mask & CharFormat::Color) f.setForeground(c.color);
    if (c.mask & CharFormat::Charset) f.setProperty(CharsetProperty, c.charset);
    if (c.mask & CharFormat::Offset) {
        f.setProperty(OffsetTwipsProperty, c.offsetTwips);
        // Shown as a shift of the baseline, in percent of the font height.
        const int height = c.heightTwips > 0 ? c.heightTwips : 200;
        // An offset of 60 twips at a height of 240 raises the text by 25 percent. charFormatOf()
        // reads the stored twips, not this percentage.
        f.setBaselineOffset(c.offsetTwips == 0 ? 0.0 : 100.0 * c.offsetTwips / height);
    }
    return f;
}

// Bits are only ever cleared, so folding the formats of several runs into `a` one by one leaves
// those attributes on which all agree. The values in `a` stay as they were, and the mask of `b` is
// not consulted.
void keepCommonAttributes(CharFormat& a, const CharFormat& b) {
    auto same = [&](quint32 bit, bool equal) {
        if (!equal) a.mask &= ~bit;
    };
    same(CharFormat::Face, a.face == b.face);
    same(CharFormat::Size, a.heightTwips == b.heightTwips);
    same(CharFormat::Bold, a.bold == b.bold);
    same(CharFormat::Italic, a.italic == b.italic);
    same(CharFormat::Underline, a.underline == b.underline);
    same(CharFormat::StrikeOut, a.strikeOut == b.strikeOut);
    same(CharFormat::Protected, a.protect == b.protect);
    same(CharFormat::Offset, a.offsetTwips == b.offsetTwips);
    same(CharFormat::Color, a.color == b.color);
    same(CharFormat::Charset, a.charset == b.charset);
}

}  // namespace qf::rt
