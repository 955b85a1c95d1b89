#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTextOption>
#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

namespace qf::rt {

// Rich text laid out for drawing: a copy of the document, laid out at a
// fixed logical resolution of 96 dots per inch with the given width and no
// margin, so that its line breaks are the same on the screen, in the design
// picture and on a 600 dpi printer. Units are 96 dpi pixels from the top
// left of the text; positions are document positions from 0, lines count
// from 0.
class RichLayout {
public:
    static constexpr int kDpi = 96;
    // Lines break between words, and a word wider than the line breaks
    // where the line ends, as in the rich-edit control, so no word is cut.
    static constexpr QTextOption::WrapMode kWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;

    // `length`, when not negative, lays out only the text before that
    // position.
    RichLayout(const QTextDocument& doc, qreal width, int length = -1);
    ~RichLayout();

    int lineCount() const { return int(lines_.size()); }
    int lineStart(int line) const;     // position of its first character
    QString lineText(int line) const;  // without the break that ends it
    QRectF lineRect(int line) const;

    // The number of whole lines, from the first, that fit into `height`.
    int linesFitting(qreal height) const;
    // The position of the first character of line `line`; the text length
    // when `line` is lineCount().
    int positionOfLine(int line) const;

    // Draws the first `lines` lines with their top left at `topLeft`, in the
    // painter's current coordinates (96 dpi pixels; the painter's transform
    // takes them to any device). Text without a colour of its own is black.
    void draw(QPainter& painter, const QPointF& topLeft, int lines) const;

private:
    struct Line {
        int block;  // block number in the copy
        int index;  // line within its block
        int start;  // document position
        int length;
        QRectF rect;
    };

    QImage device_;  // the 96 dpi reference the copy is laid out on
    std::unique_ptr<QTextDocument> doc_;
    std::vector<Line> lines_;
};

// The drawing of a rich-text field into its box, as screen, design picture
// and printer do it: `textRect` is the formatting rectangle in the painter's
// coordinates (96 dpi pixels). The background, when `background` is valid,
// fills `backgroundRect` (or `textRect` when that is null) first; then the
// whole lines that fit into `textRect` are drawn and nothing of the lines
// below. Answers the number of characters drawn: the position of the first
// character that did not fit, or the text length when all of it did.
int drawRichText(QPainter& painter, const QTextDocument& doc, const QRectF& textRect,
                 const QColor& background = QColor(), const QRectF& backgroundRect = QRectF());

}  // namespace qf::rt
