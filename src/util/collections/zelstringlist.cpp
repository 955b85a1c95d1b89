/*
 * Turns a list of lines into one text and back, on top of the cursor array. Reading the text walks
 * the elements with GET and so moves the list's cursor; assigning a text cuts it at its line
 * breaks, fills a fresh array and hands that to CONTENTS. Values given to ADDVALUE, INS and
 * CURRENT are reduced to their text form before the base class stores them.
 */
#include "util/collections/zelstringlist.h"

#include "util/collections/valuetext.h"

namespace qf::util {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

bool isBlank(QStringView text) {
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
    return true;
}

QString withoutLineBreaks(const QVariant& value) {
    return textForm(value).remove(kLineBreak);
}

}  // namespace

QStringList STRINGSPLIT(const QString& text, const QString& separator) {
    QStringList parts;
    qsizetype from = 0;
    // Cut at line breaks, "a", break, break, "b" gives "a", an empty part and "b". A text that
    // ends with a break gives no extra part, because `from` then equals the size and the loop
    // ends.
    while (from < text.size()) {
        const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator, from);
        if (at < 0) {
            if (!isBlank(QStringView(text).mid(from))) parts.append(text.mid(from));
            break;
        }
        parts.append(text.mid(from, at - from));
        from = at + separator.size();
    }
    return parts;
}

ZELSTRINGLIST::ZELSTRINGLIST(const QString& text, bool tabsToSpaces) : tabsToSpaces_(tabsToSpaces) {
    if (!text.isNull()) TEXTVALUE(text);
}

QString ZELSTRINGLIST::TEXTVALUE() {
    QString text;
    for (int i = 1; i <= COUNT(); ++i) text += textForm(GET(i)) + kLineBreak;
    return text;
}

QString ZELSTRINGLIST::TEXTVALUE(const QString& text) {
    QString lines = text;
    if (tabsToSpaces_) lines.replace(u'\t', u' ');
    const QStringList parts = STRINGSPLIT(lines, kLineBreak);
    // A new array, so other holders of the old one keep their lines.
    auto array = std::make_shared<QVariantList>();
    array->reserve(parts.size());
    for (const QString& part : parts) array->append(part);
    CONTENTS(array);
    return TEXTVALUE();
}

QString ZELSTRINGLIST::FILLUSING(const QString& text) {
    const QString before = TEXTVALUE();
    TEXTVALUE(text);
    return before;
}

SharedArray ZELSTRINGLIST::FILLUSING(const SharedArray&) {
    TEXTVALUE();
    return CONTENTS();
}

bool ZELSTRINGLIST::ADDVALUE(const QVariant& value) {
    return ZELARRAY::ADDVALUE(textForm(value));
}

bool ZELSTRINGLIST::APPEND() {
    return ADDVALUE(QString());
}

bool ZELSTRINGLIST::INS(const QVariant& value, std::optional<qint64> position) {
    return ZELARRAY::INS(withoutLineBreaks(value), position);
}

QVariant ZELSTRINGLIST::CURRENT(const QVariant& value) {
    QString text = withoutLineBreaks(value);
    if (tabsToSpaces_) text.replace(u'\t', u' ');
    return ZELARRAY::CURRENT(text);
}

int ZELSTRINGLIST::SCANLOWER(const QString& text) const {
    const QString wanted = text.toLower();
    // The block compares whole texts; SCAN by value would also accept an element that merely
    // begins with the text.
    return SCAN(
        [&wanted](const QVariant& element) { return textForm(element).toLower() == wanted; }, 1);
}

}  // namespace qf::util
