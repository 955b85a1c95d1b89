#pragma once

#include <QChar>
#include <QColor>
#include <QDate>
#include <QRect>
#include <QString>
#include <QStringView>
#include <optional>

#include "common/fontdescriptor.h"

namespace qf {

// The 80-character text that stores one object of a design. Positions are
// 1-based, as the layout is documented:
//   1-51   type head: rotated-text font descriptor, rich-text marker and
//          background colour (43-51), calendar first month (1-10)
//   52-71  origin X, origin Y (bottom edge), width, height: canvas pixels,
//          five characters each
//   72     picture layer, or text alignment
//   73     picture fit, or rotated-text turn
//   74     picture kind ("T" frame picture), rotated-text marker "D"
//   75-79  picture rotation in 77-79; rotated-text date code in 79
//   80     type letter: I picture, R rich text, D rotated text, Y calendar;
//          blank in a free slot
// The value keeps the whole text, so every writer changes only its own
// positions and the rest stays as stored.
class ObjectDescriptor {
public:
    static constexpr int kLength = 80;

    static constexpr QChar kPicture = u'I';
    static constexpr QChar kRichText = u'R';
    static constexpr QChar kRotatedText = u'D';
    static constexpr QChar kCalendar = u'Y';

    // How the four geometry numbers are padded: new objects are written with
    // zeros ("00040"), saving and the mouse write blanks ("   40").
    enum class Padding { Zeros, Blanks };

    // A free slot: 80 blanks.
    ObjectDescriptor();
    // Stored text, padded with blanks or cut to 80 characters.
    explicit ObjectDescriptor(const QString& text);

    const QString& text() const { return text_; }
    bool isFree() const;  // all blank
    QChar type() const { return text_.at(kLength - 1); }
    void setType(QChar letter) { setAt(kLength, letter); }

    // Raw access by position; a value is padded with blanks or cut to width.
    QChar at(int position) const { return text_.at(position - 1); }
    void setAt(int position, QChar c) { text_[position - 1] = c; }
    QString field(int position, int width) const { return text_.mid(position - 1, width); }
    void setField(int position, int width, const QString& value);

    // Positions 52-71: the box in canvas pixels, origin bottom left.
    QRect box() const;
    void setBox(const QRect& box, Padding padding);

    // Pictures.
    QChar layer() const { return at(72); }  // O over, U under, B background
    void setLayer(QChar layer) { setAt(72, layer); }
    bool keepsAspect() const { return at(73) == u'B'; }  // "S" or blank stretch
    void setKeepsAspect(bool keep) { setAt(73, keep ? u'B' : u'S'); }
    bool isFramePicture() const { return at(74) == u'T'; }
    // Degrees in 77-79, blank or unreadable read as 0; written as three digits.
    int rotation() const;
    void setRotation(int degrees);

    // Rich and rotated texts: alignment letter in 72.
    QChar alignment() const { return at(72); }
    void setAlignment(QChar letter) { setAt(72, letter); }

    // Rich texts: background colour in 43-51; none when all nine are blank.
    std::optional<QColor> background() const;
    void setBackground(const std::optional<QColor>& color);

    // Rotated texts: font descriptor in 1-51, turn letter in 73.
    FontDescriptor font() const;
    void setFont(const FontDescriptor& font);
    QChar turn() const { return at(73); }  // R right, L left, C unturned
    void setTurn(QChar letter) { setAt(73, letter); }

    // Calendars: the first month shown, "MM/01/YYYY" in 1-10; an invalid date
    // when the text holds none.
    QDate firstMonth() const;
    void setFirstMonth(const QDate& month);

    // The one codec of the five-character numbers. Written right-aligned, a
    // minus sign first ("-0040", "  -40"), kept within -9999..99999 so the
    // field never grows. Read leniently: leading blanks and zeros skipped, a
    // sign honoured where it stands ("-0040", "  -40", "00-40"), digits up to
    // the first other character; 0 when there are none.
    static QString writeNumber(int value, Padding padding);
    static int readNumber(QStringView field);

    bool operator==(const ObjectDescriptor&) const = default;

private:
    QString text_;
};

}  // namespace qf
