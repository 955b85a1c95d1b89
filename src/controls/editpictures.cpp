#include "controls/editpictures.h"

#include <algorithm>

namespace qf {

namespace {

constexpr char16_t kDigitPlace = u'9';
const QString kDateForm = QStringLiteral("99/99/9999");

QString digitsOf(QStringView text) {
    QString digits;
    for (const QChar c : text)
        if (c.isDigit()) digits += c;
    return digits;
}

int placesOf(QStringView picture) {
    return int(picture.count(QChar(kDigitPlace)));
}

// Where the caret goes in `text` after its first `n` digits.
int afterDigits(QStringView text, int n) {
    int i = 0;
    for (int seen = 0; i < text.size() && seen < n; ++i)
        if (text[i].isDigit()) ++seen;
    return i;
}

}  // namespace

QString layDigits(QStringView digits, QStringView picture, bool open) {
    QString laid;
    qsizetype next = 0;
    for (const QChar p : picture) {
        if (p == QChar(kDigitPlace)) {
            if (next == digits.size()) break;
            laid += digits[next++];
        } else if (next < digits.size() || (open && next > 0)) {
            laid += p;
        } else {
            break;
        }
    }
    return laid;
}

DigitPicture::DigitPicture(QString picture, QObject* parent)
    : QValidator(parent), picture_(std::move(picture)) {}

QValidator::State DigitPicture::validate(QString& input, int& pos) const {
    const QString digits = digitsOf(input);
    if (digits.size() > placesOf(picture_)) return Invalid;
    const int before = int(digitsOf(QStringView(input).left(pos)).size());
    input = layDigits(digits, picture_);
    pos = afterDigits(input, before);
    return digits.isEmpty() || digits.size() == placesOf(picture_) ? Acceptable : Intermediate;
}

QString DigitPicture::shown(const QString& text) const {
    const QString digits = digitsOf(text);
    return digits.size() > placesOf(picture_) ? text : layDigits(digits, picture_);
}

DatePicture::DatePicture(std::function<QDate(const QString&)> read, QObject* parent)
    : QValidator(parent), read_(std::move(read)) {}

QValidator::State DatePicture::validate(QString& input, int& pos) const {
    // A pasted date often brings a blank or a line end with it.
    qsizetype leading = 0;
    while (leading < input.size() && input[leading].isSpace()) ++leading;
    input = input.trimmed();
    pos = int(std::clamp<qsizetype>(pos - leading, 0, input.size()));

    if (input.size() > kDateForm.size()) return Invalid;
    for (const QChar c : input)
        if (!c.isDigit() && c != u'/' && c != u'-' && c != u'.') return Invalid;
    // Four digits laid as month and day and then a dash were a year.
    if (input.size() > 5 && input[2] == u'/' && input[5] == u'-' && input[0].isDigit() &&
        input[1].isDigit() && input[3].isDigit() && input[4].isDigit()) {
        input.remove(2, 1);
        if (pos > 2) --pos;
    }
    // The picture fills as long as the text is its digits with its own
    // slashes at their places and begins with a month.
    const bool twoDigits = input.size() >= 2 && input[0].isDigit() && input[1].isDigit();
    bool picture = !twoDigits || (input.left(2).toInt() >= 1 && input.left(2).toInt() <= 12);
    for (qsizetype i = 0; i < input.size() && picture; ++i)
        picture = input[i].isDigit() || (input[i] == u'/' && kDateForm[i] == u'/');
    if (picture) {
        const QString digits = digitsOf(input);
        if (digits.size() > placesOf(kDateForm)) return Invalid;
        const int before = int(digitsOf(QStringView(input).left(pos)).size());
        const bool atEnd = pos >= input.size();
        // A slash just typed after a full month or day stays.
        input = layDigits(digits, kDateForm, input.endsWith(u'/'));
        pos = atEnd ? int(input.size()) : afterDigits(input, before);
    }
    return read_(input).isValid() ? Acceptable : Intermediate;
}

}  // namespace qf
