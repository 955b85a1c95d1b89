/*
 * Turns a QTextDocument into RTF in two walks over its blocks. The first gathers the fonts and
 * colours in use, because RTF wants its tables ahead of the text; the second writes the
 * paragraphs, which refer to table entries by index. Between runs of text the writer remembers the
 * character format a reader has at that point and writes just the differences. A flag tells
 * whether a control word came last, since text after one needs a delimiter. Both are running
 * state, so a writer serves one document, once.
 */
#include "runtime/richtext/rtfwriter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <climits>
#include <vector>

#include "runtime/richtext/charformat.h"
#include "runtime/text/cp1252.h"

namespace qf::rt {

namespace {

// Charset, pitch and family belong to an RTF font entry, so one face used with two charsets gets
// two entries.
struct FontKey {
    QString face;
    int charset = 0;
    int pitchAndFamily = 0;
    bool operator==(const FontKey&) const = default;
};

// What the reader of our output holds at a point of the text.
struct Written {
    // -1 matches no real font or size, so the first setFormat() writes \f and \fs. The other
    // defaults are RTF's own and need no control word until they change.
    int font = -1;
    int halfPoints = -1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool protect = false;
    int color = 0;
    int offsetHalfPoints = 0;
};

class Writer {
public:
    explicit Writer(const QTextDocument& doc) : doc_(doc) {}
    QString run();

private:
    void collect(const QTextCharFormat& f);
    int fontIndex(const CharFormat& c);
    int colorIndex(const QTextCharFormat& f) const;
    void setFormat(const QTextCharFormat& f);
    void word(const char* name, int param = INT_MIN);
    void text(QStringView s, int charset);

    const QTextDocument& doc_;
    std::vector<FontKey> fonts_;
    std::vector<QColor> colors_;
    QString out_;
    Written at_;
    bool delimit_ = false;  // a control word was written last
};

FontKey keyOf(const CharFormat& c) {
    return {c.face, c.charset, c.pitchAndFamily};
}

void Writer::collect(const QTextCharFormat& f) {
    fontIndex(charFormatOf(f, doc_.defaultFont()));
    if (f.hasProperty(QTextFormat::ForegroundBrush)) {
        const QColor c = f.foreground().color();
        if (std::find(colors_.begin(), colors_.end(), c) == colors_.end()) colors_.push_back(c);
    }
}

// Finds the font or appends it. A font appended after the font table is written would have no
// entry there, so run() collects the formats before setFormat() asks for them.
int Writer::fontIndex(const CharFormat& c) {
    const FontKey key = keyOf(c);
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == key) return int(i);
    fonts_.push_back(key);
    return int(fonts_.size()) - 1;
}

int Writer::colorIndex(const QTextCharFormat& f) const {
    if (!f.hasProperty(QTextFormat::ForegroundBrush)) return 0;
    const auto it = std::find(colors_.begin(), colors_.end(), f.foreground().color());
    // Entry 0 of the colour table is left empty for the reader's default colour, so colors_[0] is
    // \cf1.
    return it == colors_.end() ? 0 : int(it - colors_.begin()) + 1;
}

void Writer::word(const char* name, int param) {
    out_ += u'\\';
    out_ += QLatin1StringView(name);
    if (param != INT_MIN) out_ += QString::number(param);
    delimit_ = true;
}

void Writer::text(QStringView s, int charset) {
    // \'hh means a byte of the font's code page: only for ANSI fonts is that 1252.
    const bool ansi = charset == 0 || charset == 1;
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        switch (u) {
            case u'\t':
                word("tab");
                continue;
            case QChar::LineSeparator:
                word("line");
                continue;
            case QChar::Nbsp:
                out_ += QStringLiteral("\\~");
                delimit_ = false;
                continue;
            case 0x2011:
                out_ += QStringLiteral("\\_");
                delimit_ = false;
                continue;
            // Embedded objects are left out, and paragraph ends are written as \par by run().
            case QChar::ObjectReplacementCharacter:
            case QChar::ParagraphSeparator:
                continue;
            default:
                break;
        }
        if (u < 0x20) continue;
        // Without the blank, \b followed by "ar" would read as the word \bar. The reader swallows
        // this one blank, so blanks of the text itself survive.
        if (delimit_) {
            out_ += u' ';
            delimit_ = false;
        }
        if (u == u'\\' || u == u'{' || u == u'}') {
            out_ += u'\\';
            out_ += ch;
        } else if (u < 0x80) {
            out_ += ch;
        } else if (const int b = cp1252::toByte(ch); ansi && b >= 0) {
            out_ += QStringLiteral("\\'%1").arg(b, 2, 16, QLatin1Char('0'));
        } else {
            out_ += QStringLiteral("\\u%1?").arg(int(short(u)));
        }
    }
}

void Writer::setFormat(const QTextCharFormat& f) {
    const CharFormat c = charFormatOf(f, doc_.defaultFont());
    Written w;
    w.font = fontIndex(c);
    // A half point is 10 twips, and the size is rounded to the nearest: 165 twips (8.25 pt) give
    // \fs17.
    w.halfPoints = std::max(1, (c.heightTwips + 5) / 10);
    w.bold = c.bold;
    w.italic = c.italic;
    w.underline = c.underline;
    w.strikeOut = c.strikeOut;
    w.protect = c.protect;
    w.color = colorIndex(f);
    w.offsetHalfPoints = c.offsetTwips / 10;

    if (w.font != at_.font) word("f", w.font);
    if (w.halfPoints != at_.halfPoints) word("fs", w.halfPoints);
    if (w.bold != at_.bold) word(w.bold ? "b" : "b0");
    if (w.italic != at_.italic) word(w.italic ? "i" : "i0");
    if (w.underline != at_.underline) word(w.underline ? "ul" : "ulnone");
    if (w.strikeOut != at_.strikeOut) word(w.strikeOut ? "strike" : "strike0");
    if (w.protect != at_.protect) word(w.protect ? "protect" : "protect0");
    if (w.color != at_.color) word("cf", w.color);
    if (w.offsetHalfPoints != at_.offsetHalfPoints) {
        if (w.offsetHalfPoints >= 0)
            word("up", w.offsetHalfPoints);
        else
            word("dn", -w.offsetHalfPoints);
    }
    at_ = w;
}

QString Writer::run() {
    // Tables first: every format of the text, the paragraph marks' included.
    for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
        // An empty paragraph has length 1, its separator, and no fragments, so its format comes
        // from the block.
        if (b.length() <= 1) collect(b.charFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it) collect(it.fragment().charFormat());
    }
    // \deff0 in the header refers to font 0, so the table needs at least one entry.
    if (fonts_.empty()) fontIndex(charFormatOf(QTextCharFormat(), doc_.defaultFont()));

    out_ = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl");
    static const char* const kFamilies[] = {"fnil",    "froman",  "fswiss",
                                            "fmodern", "fscript", "fdecor"};
    for (size_t i = 0; i < fonts_.size(); ++i) {
        const FontKey& f = fonts_[i];
        out_ += u'{';
        word("f", int(i));
        // The high nibble is the family and the low two bits are the pitch: 0x22 gives \fswiss and
        // \fprq2.
        const int family = (f.pitchAndFamily >> 4) & 0x0F;
        word(family <= 5 ? kFamilies[family] : "fnil");
        if (f.pitchAndFamily & 0x03) word("fprq", f.pitchAndFamily & 0x03);
        word("fcharset", f.charset);
        text(f.face, f.charset);
        out_ += QStringLiteral(";}");
        delimit_ = false;
    }
    out_ += QStringLiteral("}\n");
    if (!colors_.empty()) {
        out_ += QStringLiteral("{\\colortbl ;");
        for (const QColor& c : colors_)
            out_ += QStringLiteral("\\red%1\\green%2\\blue%3;")
                        .arg(c.red())
                        .arg(c.green())
                        .arg(c.blue());
        out_ += QStringLiteral("}\n");
    }
    word("viewkind", 4);
    word("uc", 1);

    for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
        // \pard resets the paragraph properties, so those at zero can be left out below. It leaves
        // the character format alone, which is why at_ carries over from one paragraph to the
        // next.
        word("pard");
        switch (alignmentCode(b.blockFormat().alignment())) {
            case AlignRight:
                word("qr");
                break;
            case AlignCenter:
                word("qc");
                break;
            case AlignJustify:
                word("qj");
                break;
            default:
                break;
        }
        const ParagraphSpacing spacing = paragraphSpacingOf(b.blockFormat());
        if (spacing.leftTwips) word("li", spacing.leftTwips);
        if (spacing.rightTwips) word("ri", spacing.rightTwips);
        if (spacing.firstLineTwips) word("fi", spacing.firstLineTwips);
        if (spacing.beforeTwips) word("sb", spacing.beforeTwips);
        if (spacing.afterTwips) word("sa", spacing.afterTwips);
        if (spacing.lineTwips) {
            word("sl", spacing.lineTwips);
            word("slmult", spacing.lineMultiple ? 1 : 0);
        }
        if (b.length() <= 1) setFormat(b.charFormat());
        QString href;
        Written outside;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const QString link = f.isAnchor() ? f.anchorHref() : QString();
            // Neighbouring fragments with the same target share one field, so a link with a bold
            // word in it stays one link.
            if (link != href) {
                if (!href.isEmpty()) {
                    out_ += QStringLiteral("}}}");
                    at_ = outside;  // the field's groups are closed
                    delimit_ = false;
                }
                if (!link.isEmpty()) {
                    // A reader returns to the format it had before a group once the group closes,
                    // so that state is kept for the end of the field.
                    outside = at_;
                    out_ += QStringLiteral("{\\field{\\*\\fldinst{HYPERLINK \"");
                    delimit_ = false;
                    text(link, 0);
                    out_ += QStringLiteral("\"}}{\\fldrslt{");
                    delimit_ = false;  // after a brace a blank would be text
                }
                href = link;
            }
            setFormat(f);
            text(frag.text(), charFormatOf(f, doc_.defaultFont()).charset);
        }
        // A field is closed before \par, so a link running over two paragraphs becomes two fields.
        if (!href.isEmpty()) {
            out_ += QStringLiteral("}}}");
            at_ = outside;
            delimit_ = false;
        }
        word("par");
        // The line end also delimits \par, and readers do not take it as text.
        out_ += u'\n';
        delimit_ = false;
    }
    out_ += u'}';
    return out_;
}

}  // namespace

QString toRtf(const QTextDocument& doc) {
    return Writer(doc).run();
}

}  // namespace qf::rt
