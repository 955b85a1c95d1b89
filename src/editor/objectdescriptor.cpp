/*
 * Packs and unpacks the fields of an object's 80-character text. Positions are 1-based, so an
 * index into the string is one less. Each setter here goes through setField(), which swaps a span
 * for one of equal length, so the other positions keep their place and content. The box numbers
 * use the shared number codec in both directions, while rotation, colour and month share only its
 * reading half and format their own digits.
 */
#include "editor/objectdescriptor.h"

#include <algorithm>

namespace qf {

namespace {

constexpr int kGeometry = 52;  // X, Y, width, height follow, five characters each
constexpr int kNumberWidth = 5;
constexpr int kMinNumber = -9999;
constexpr int kMaxNumber = 99999;
constexpr int kBackground = 43;  // red, green, blue, three characters each

}  // namespace

ObjectDescriptor::ObjectDescriptor() : text_(kLength, u' ') {}

ObjectDescriptor::ObjectDescriptor(const QString& text)
    : text_(text.left(kLength).leftJustified(kLength, u' ')) {}

bool ObjectDescriptor::isFree() const {
    return std::all_of(text_.cbegin(), text_.cend(), [](QChar c) { return c == u' '; });
}

// The value is cut and then padded to exactly the width, so an empty value blanks the field. The
// span must lie within the 80 characters, or the text would change its length.
void ObjectDescriptor::setField(int position, int width, const QString& value) {
    text_.replace(position - 1, width, value.left(width).leftJustified(width, u' '));
}

QRect ObjectDescriptor::box() const {
    int v[4];
    // The four fields begin at indexes 51, 56, 61 and 66, which are positions 52, 57, 62 and 67.
    for (int i = 0; i < 4; ++i)
        v[i] = readNumber(QStringView(text_).mid(kGeometry - 1 + i * kNumberWidth, kNumberWidth));
    return QRect(v[0], v[1], v[2], v[3]);
}

void ObjectDescriptor::setBox(const QRect& box, Padding padding) {
    const int v[4] = {box.x(), box.y(), box.width(), box.height()};
    for (int i = 0; i < 4; ++i)
        setField(kGeometry + i * kNumberWidth, kNumberWidth, writeNumber(v[i], padding));
}

int ObjectDescriptor::rotation() const {
    // Index 76 is position 77. The number is not reduced to a full turn: a stored "450" reads as
    // 450.
    return readNumber(QStringView(text_).mid(76, 3));
}

void ObjectDescriptor::setRotation(int degrees) {
    // 90 is stored as "090"; a negative angle becomes "000".
    setField(77, 3, QStringLiteral("%1").arg(std::clamp(degrees, 0, 999), 3, 10, QChar(u'0')));
}

std::optional<QColor> ObjectDescriptor::background() const {
    const QStringView rgb = QStringView(text_).mid(kBackground - 1, 9);
    // Blankness has to be tested before parsing, because nine blanks would otherwise read as 0, 0,
    // 0, which is black.
    if (rgb.trimmed().isEmpty()) return std::nullopt;
    int v[3];
    // "255128  0" reads as red 255, green 128, blue 0. The clamp matters because QColor treats a
    // component above 255 as an invalid colour.
    for (int i = 0; i < 3; ++i) v[i] = std::clamp(readNumber(rgb.mid(i * 3, 3)), 0, 255);
    return QColor(v[0], v[1], v[2]);
}

void ObjectDescriptor::setBackground(const std::optional<QColor>& color) {
    if (!color) {
        setField(kBackground, 9, QString());
        return;
    }
    setField(
        kBackground, 9,
        QStringLiteral("%1%2%3").arg(color->red(), 3).arg(color->green(), 3).arg(color->blue(), 3));
}

FontDescriptor ObjectDescriptor::font() const {
    return FontDescriptor::parse(field(1, FontDescriptor::kLength));
}

void ObjectDescriptor::setFont(const FontDescriptor& font) {
    setField(1, FontDescriptor::kLength, font.text());
}

QDate ObjectDescriptor::firstMonth() const {
    const QStringView t(text_);
    // In "MM/01/YYYY" the month is at index 0 and the year at index 6; the stored day is ignored.
    // A blank text gives month 0 and so an invalid date.
    return QDate(readNumber(t.mid(6, 4)), readNumber(t.mid(0, 2)), 1);
}

void ObjectDescriptor::setFirstMonth(const QDate& month) {
    // A year outside 1 to 9999 does not fit the four digits, so the field is blanked, which
    // firstMonth() reads back as invalid.
    if (!month.isValid() || month.year() < 1 || month.year() > 9999) {
        setField(1, 10, QString());
        return;
    }
    setField(1, 10,
             QStringLiteral("%1/01/%2")
                 .arg(month.month(), 2, 10, QChar(u'0'))
                 .arg(month.year(), 4, 10, QChar(u'0')));
}

QString ObjectDescriptor::writeNumber(int value, Padding padding) {
    // Both limits are five characters wide: 123456 is stored as 99999 and -12345 as -9999.
    value = std::clamp(value, kMinNumber, kMaxNumber);
    if (padding == Padding::Blanks) return QStringLiteral("%1").arg(value, kNumberWidth);
    const QString digits = QString::number(std::abs(value));
    // The sign goes before the padding: -40 becomes "-" and "0040". Padding the signed number
    // instead would give "00-40".
    if (value < 0) return u'-' + digits.rightJustified(kNumberWidth - 1, u'0');
    return digits.rightJustified(kNumberWidth, u'0');
}

int ObjectDescriptor::readNumber(QStringView field) {
    // For "00-40" the loop skips both zeros, the sign is then taken and 40 follows, giving -40.
    // For "-0040" nothing is skipped, and the zeros after the sign add nothing to the value.
    qsizetype i = 0;
    while (i < field.size() && (field[i] == u' ' || field[i] == u'0')) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == u'-' || field[i] == u'+')) {
        negative = field[i] == u'-';
        ++i;
    }
    // The largest value that still takes a digit is 99,999,999, which grows to at most 999,999,999
    // and fits a 32-bit int.
    int value = 0;
    // Fields are five characters at most; the bound only keeps a longer text
    // from overflowing.
    for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9' && value < 100'000'000; ++i)
        value = value * 10 + (field[i].unicode() - u'0');
    return negative ? -value : value;
}

}  // namespace qf
