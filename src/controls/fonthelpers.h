#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "runtime/richtext/richlayout.h"

class QObject;
class QPaintDevice;
class QPainter;
class QWidget;

namespace qf {

// Where a font record keeps a face name it holds at most this many
// characters (a rich-text character format: 31 and a terminator); longer
// names are cut to it.
inline constexpr int kFaceNameLength = 31;

// The family a stored face name stands for among `families`: the family of
// that name (any case); else, for a name as long as a record keeps or
// longer (so possibly cut), the first family that begins with it; else the
// name unchanged. The second form asks the installed fonts.
QString fontFamilyFor(const QString& face, const QStringList& families);
QString fontFamilyFor(const QString& face);

// Design text is laid out at the rich-text layer's fixed logical
// resolution, so that sizes and line breaks are the same on the screen and
// on paper.
inline constexpr int kCanvasDpi = rt::RichLayout::kDpi;

// The font of a descriptor for canvas drawing (rotated text, measuring):
// always a pixel size at kCanvasDpi, so screen and paper agree; the plain
// form's height as stored (negative: the character height; positive: the
// cell height), the size form's point size converted, and so is a plain
// form's point size when its height is 0; the system font's size when
// neither gives one. The exact weight; italic and underline set by any flag
// character but '0'. A descriptor without a face gives the system font.
// Turning is the painter's business: see textOut().
QFont ROTFONT(const QString& descriptor);

// The font of a descriptor for text controls (the prayer library): point
// sizes times `scale` (a number above 0 and at most 100, otherwise 1),
// bold above weight 500, light below 300, normal otherwise; a blank flag
// character counts as off. Without a face: 10 x scale point Arial.
QFont FONTOBJECT(const QString& descriptor, const QVariant& scale = QVariant());

// Older font objects. RFONTOBJECT and PFONTOBJECT (the same) take the point
// size from positions 1-2 in either form, times `scale` (above 0 and at most
// 40, otherwise 1), truncated. PRINTFONT takes positions 1-2 unscaled (scale
// above 0 and at most 100); given a device, it turns the size into device
// pixels times the scale, truncated, and stretches the font so its average
// character is as wide as it is high. Otherwise as FONTOBJECT.
QFont RFONTOBJECT(const QString& descriptor, const QVariant& scale = QVariant());
QFont PFONTOBJECT(const QString& descriptor, const QVariant& scale = QVariant());
QFont PRINTFONT(const QString& descriptor, const QVariant& scale = QVariant(),
                const QPaintDevice* device = nullptr);

// The size-form descriptor of a font chosen in the font dialog: point size
// (4 to 400, else 10), weight, '1' for italic and underline, the face
// ("Arial" when empty) and the colour.
QString fontSelectDescriptor(const QFont& font, const QColor& color);

// Lets the user choose a font (face, style, size, underline, strike-out) and
// a colour, preset with `font` and `color`; none when cancelled.
struct FontChoice {
    QFont font;
    QColor color;
};
std::optional<FontChoice> chooseFont(const QFont& font, const QColor& color, QWidget* owner);

// Lets the user choose a font and colour, preset from `descriptor`; the new
// size-form descriptor on OK, `descriptor` unchanged on Cancel.
QString FONTSELECT(const QString& descriptor, QWidget* owner);

// Width and height of `text` in the painter's current font; 0 without a
// painter. The height is the font's line height, whatever the text.
int GETTXLEN(const QPainter* dc, const QString& text);
int GETTXHGT(const QPainter* dc, const QString& text);

// How textOut() places a line on its reference point.
enum class TextAnchor { Left, Right, Center };

// Draws one line as a text output call of the old program does: the
// reference point lies on the top of the text's cell, at its start, end or
// middle, and the line is turned counter-clockwise by `escapement` tenths of
// a degree (900 reads upward, 2700 downward) in widget coordinates.
void textOut(QPainter& dc, const QPointF& reference, const QString& line, int escapement,
             TextAnchor anchor);

// Gives a rich-text control (RICHEDIT20 and subclasses) plain 10-point
// black Arial at its selection, or the word at the caret, after copying its
// value into CTEXT. Other objects are left alone.
void SETFONT(QObject* control);

// The families of `families` as the font lists show them: each name once
// (without regard to case), without the foundry tag that the font database
// adds when two foundries make a family of the same name ("C059 [urw]"),
// sorted without regard to case.
QStringList listedFontFamilies(const QStringList& families);

// The faces the program gives new text or ships its texts in: "Arial",
// "Courier New" and "Times New Roman". A workstation that lacks them draws
// them in the font the system substitutes; they are faces all the same.
const QStringList& programFaces();

// The face names of the installed fonts, each once, padded to 40 characters and
// sorted without regard to case; rebuilt whole by _FILLAFONTS().
extern QStringList GAFONTS;
// False, leaving GAFONTS as it was, when there is no GUI to ask.
bool _FILLAFONTS();

}  // namespace qf
