#pragma once

#include <QChar>
#include <QColor>
#include <QString>

namespace qf {

// The 51-character text that stores a font in designs and prayers. Plain
// form: point size (2), font height (3, signed), weight (3), italic and
// underline flags (1 each), face (32), red, green, blue (3 each). Size form,
// written by the font dialog: "!", point size right-aligned in 4, then the
// same fields from the weight on, numbers right-aligned with blanks.
// Numbers are read leniently (blanks, sign, zero- or blank-padded); the two
// flag characters are kept as they are, whatever they hold.
struct FontDescriptor {
    static constexpr int kLength = 51;
    static constexpr int kFaceWidth = 32;

    bool sizeForm = false;
    int points = 10;
    int height = 0;  // the plain form's font height: negative = character height in pixels
    int weight = 400;
    QChar italic = u'0';  // '0' is off; the parsers differ on other characters
    QChar underline = u'0';
    QString face;  // without padding; empty when the descriptor has none
    int red = 0;
    int green = 0;
    int blue = 0;

    // A descriptor too short for a field reads that field as 0 ('0' for the
    // flags, no face).
    static FontDescriptor parse(const QString& text);
    // Always 51 characters in the descriptor's form; a face longer than 32
    // characters is cut.
    QString text() const;

    // The colour, each number taken as a byte.
    QColor color() const;

    bool operator==(const FontDescriptor&) const = default;
};

// Standard descriptors.
QString prayerFontDescriptor();          // 10 pt Arial, weight 400, black
QString newRotatedTextDescriptor();      // 10 pt Arial, weight 700
QString defaultRotatedTextDescriptor();  // 10 pt Arial, weight 800
QString hebrewDateFieldDescriptor();     // 10 pt Courier New, weight 700

// Reads a number as the old runtime's VAL does: leading blanks, an optional
// sign, then digits up to the first other character; 0 when there are none.
int readNumber(QStringView text);

}  // namespace qf
