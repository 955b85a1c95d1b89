#include "common/fontdescriptor.h"

namespace qf {

namespace {

// Positions are 1-based, as the stored layout counts them.
QStringView field(const QString& text, int position, int width) {
    if (position > text.size()) return {};
    return QStringView(text).mid(position - 1, width);
}

QChar flagAt(const QString& text, int position) {
    return position <= text.size() ? text.at(position - 1) : QChar(u'0');
}

QString right(int value, int width, QChar pad) {
    return QString::number(value).rightJustified(width, pad, true);
}

QString standard(const QString& head) {
    return head.leftJustified(42, u' ') + QStringLiteral("000000000");
}

}  // namespace

int readNumber(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > 1'000'000'000) break;
    }
    return int(negative ? -value : value);
}

FontDescriptor FontDescriptor::parse(const QString& text) {
    FontDescriptor d;
    d.sizeForm = text.startsWith(u'!');
    if (d.sizeForm) {
        d.points = readNumber(field(text, 2, 4));
    } else {
        d.points = readNumber(field(text, 1, 2));
        d.height = readNumber(field(text, 3, 3));
    }
    d.weight = readNumber(field(text, 6, 3));
    d.italic = flagAt(text, 9);
    d.underline = flagAt(text, 10);
    d.face = field(text, 11, kFaceWidth).trimmed().toString();
    d.red = readNumber(field(text, 43, 3));
    d.green = readNumber(field(text, 46, 3));
    d.blue = readNumber(field(text, 49, 3));
    return d;
}

QString FontDescriptor::text() const {
    QString s;
    s.reserve(kLength);
    const QChar pad = sizeForm ? u' ' : u'0';
    if (sizeForm)
        s += u'!' + right(points, 4, u' ');
    else
        s += right(points, 2, u'0') + right(height, 3, u' ');
    s += right(weight, 3, pad);
    s += italic;
    s += underline;
    s += face.left(kFaceWidth).leftJustified(kFaceWidth, u' ');
    s += right(red, 3, pad) + right(green, 3, pad) + right(blue, 3, pad);
    return s;
}

QColor FontDescriptor::color() const {
    return QColor(red & 0xff, green & 0xff, blue & 0xff);
}

QString prayerFontDescriptor() {
    return standard(QStringLiteral("10-1340000Arial"));
}
QString newRotatedTextDescriptor() {
    return standard(QStringLiteral("10-1370000Arial"));
}
QString defaultRotatedTextDescriptor() {
    return standard(QStringLiteral("10-1380000Arial"));
}
QString hebrewDateFieldDescriptor() {
    return standard(QStringLiteral("10-1370000Courier New"));
}

}  // namespace qf
