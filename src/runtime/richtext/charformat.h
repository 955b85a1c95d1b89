#pragma once

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QTextFormat>
#include <Qt>

class QFont;

namespace qf::rt {

// Paragraph alignment codes as the designs and the tool bar count them.
enum ParagraphAlignment : int {
    AlignNone = 0,  // only as an answer: no paragraph to ask
    AlignLeft = 1,
    AlignRight = 2,
    AlignCenter = 3,
    AlignJustify = 4,
};

Qt::Alignment toQtAlignment(int code);  // unknown codes give left
int alignmentCode(Qt::Alignment alignment);

// A paragraph's indents and spacing in twips, as RTF gives them (\li, \ri,
// \fi, \sb, \sa, \sl, \slmult). In a QTextBlockFormat they are 96 dpi
// pixels, the resolution the text is laid out at (15 twips to the pixel).
struct ParagraphSpacing {
    int leftTwips = 0;
    int rightTwips = 0;
    int firstLineTwips = 0;  // relative to the left indent; negative hangs
    int beforeTwips = 0;
    int afterTwips = 0;
    // Line spacing: 0 single; above 0 at least that height, below 0 exactly
    // minus it; with lineMultiple, 240ths of a single line.
    int lineTwips = 0;
    bool lineMultiple = false;

    bool operator==(const ParagraphSpacing&) const = default;
};

ParagraphSpacing paragraphSpacingOf(const QTextBlockFormat& f);
// Sets the indents and spacing of `f`; zero values leave no property behind.
void setParagraphSpacing(QTextBlockFormat& f, const ParagraphSpacing& spacing);

// The character format of a run of rich text, with the attributes that the
// stored texts carry. `mask` names the attributes that are meant: when
// applying, only those change; when reading a selection, those that are the
// same over the whole selection (the values are always the first character's).
struct CharFormat {
    enum Mask : quint32 {
        Bold = 1u << 0,
        Italic = 1u << 1,
        Underline = 1u << 2,
        StrikeOut = 1u << 3,
        Protected = 1u << 4,
        Charset = 1u << 27,
        Offset = 1u << 28,
        Face = 1u << 29,
        Color = 1u << 30,
        Size = 1u << 31,
        All = Bold | Italic | Underline | StrikeOut | Protected | Charset | Offset | Face | Color |
              Size,
    };

    quint32 mask = 0;
    QString face;
    int heightTwips = 200;  // 1440 per inch, 20 per point
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool protect = false;
    int offsetTwips = 0;  // raised (positive) or lowered (negative) from the baseline
    QColor color = Qt::black;
    int charset = 0;         // Windows character set: 0 ANSI, 1 default, 2 symbol, 177 Hebrew...
    int pitchAndFamily = 0;  // Windows pitch (low bits) and family (high nibble)

    // The size as whole points, the fraction dropped (12.5 points read as 12).
    int points() const { return heightTwips / 20; }

    bool operator==(const CharFormat&) const = default;
};

// Format properties of our own, kept on QTextCharFormat so that what the
// text widgets do not draw still survives editing and storing.
enum RichTextProperty : int {
    CharsetProperty = QTextFormat::UserProperty + 1,
    PitchFamilyProperty = QTextFormat::UserProperty + 2,
    OffsetTwipsProperty = QTextFormat::UserProperty + 3,
    ProtectedProperty = QTextFormat::UserProperty + 4,
};

// The full format of a run: unset properties resolve against the document's
// default font, a missing colour is black.
CharFormat charFormatOf(const QTextCharFormat& format, const QFont& documentFont);

// The masked attributes of `format` as Qt properties, to merge into a run.
QTextCharFormat textFormatOf(const CharFormat& format);

// Marks in `format.mask` only the attributes that `other` shares.
void keepCommonAttributes(CharFormat& format, const CharFormat& other);

}  // namespace qf::rt
