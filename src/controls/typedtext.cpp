#include "controls/typedtext.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <optional>
#include <tuple>

#include "runtime/gui/messagebox.h"
#include "runtime/text/cp1252.h"

namespace qf {

namespace {

// The letter around position `at`: the whole grapheme, so an accent typed
// after its letter or a character beyond the 16-bit range is quoted whole.
std::pair<qsizetype, qsizetype> letterAround(const QString& text, qsizetype at) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(at);
    const qsizetype start = graphemes.isAtBoundary() ? at : graphemes.toPreviousBoundary();
    graphemes.setPosition(at);
    const qsizetype end = graphemes.toNextBoundary();
    return {start, (end > start ? end : text.size()) - start};
}

QString codePoints(QStringView letter) {
    QStringList points;
    for (const char32_t c : letter.toUcs4())
        points << QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    return points.join(u' ');
}

// A letter that shows nothing: a format character (a zero-width space, a
// direction mark), a control character or a space.
bool isInvisible(QStringView letter) {
    const QList<uint> points = letter.toUcs4();
    return std::all_of(points.begin(), points.end(),
                       [](uint c) { return !QChar::isPrint(c) || QChar::isSpace(c); });
}

// The first invisible character of `letter` that has no byte, as its
// place in `letter` and its length; none when there is none.
std::optional<std::pair<qsizetype, qsizetype>> invisibleMark(QStringView letter) {
    for (qsizetype i = 0; i < letter.size();) {
        const qsizetype width = letter[i].isHighSurrogate() && i + 1 < letter.size() ? 2 : 1;
        const QStringView point = letter.mid(i, width);
        if (isInvisible(point) && rt::cp1252::firstUnstorable(point) >= 0)
            return std::pair(i, width);
        i += width;
    }
    return std::nullopt;
}

// How much of the text before an invisible character its message quotes.
constexpr qsizetype kContext = 20;

void selectLetter(QWidget* field, qsizetype start, qsizetype length) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setSelection(int(start), int(length));
        return;
    }
    QTextCursor cursor;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        cursor = plain->textCursor();
    else if (auto* rich = qobject_cast<QTextEdit*>(field))
        cursor = rich->textCursor();
    else
        return;
    cursor.setPosition(int(start));
    cursor.setPosition(int(start + length), QTextCursor::KeepAnchor);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->setTextCursor(cursor);
    else
        qobject_cast<QTextEdit*>(field)->setTextCursor(cursor);
}

// The first letter of `texts` the tables cannot store: which text, where
// in it, and the message that says so; an empty message when there is none.
struct UnstorableLetter {
    QString message;
    qsizetype index = -1;
    qsizetype start = 0;
    qsizetype length = 0;
};

UnstorableLetter findUnstorableLetter(const QList<TypedText>& texts) {
    UnstorableLetter found;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& text = texts[i].text;
        const qsizetype at = rt::cp1252::firstUnstorable(text);
        if (at < 0) continue;
        auto [start, length] = letterAround(text, at);
        // A joiner or another invisible mark is one letter with the letter
        // before it ("h" and a zero-width joiner): the mark is what cannot
        // be stored, and what is named.
        if (const auto mark = invisibleMark(QStringView(text).mid(start, length)))
            std::tie(start, length) = std::pair(start + mark->first, mark->second);
        const QStringView letter = QStringView(text).mid(start, length);
        found.index = i;
        found.start = start;
        found.length = length;
        const QString why = QStringLiteral(
            "Quillfern cannot store: its files take Western European letters only "
            "(Windows-1252).");
        if (!isInvisible(letter)) {
            found.message = QStringLiteral(
                                "%1 holds \"%2\" (%3), a letter %4\n\nReplace it, "
                                "then try again.")
                                .arg(texts[i].shownAs, letter, codePoints(letter), why);
            return found;
        }
        // Quoted, it would show as "": named, with where it is.
        const QString where =
            start == 0 ? QStringLiteral("at the start")
                       : QStringLiteral("after \"%1\"")
                             .arg(QStringView(text).left(start).right(kContext).trimmed());
        found.message = QStringLiteral(
                            "%1 holds an invisible character (%2) %3, character %4 "
                            "of the text, which %5\n\nDelete it, then try again.")
                            .arg(texts[i].shownAs, codePoints(letter), where)
                            .arg(start + 1)
                            .arg(why);
        return found;
    }
    return found;
}

}  // namespace

bool tablesCanStore(QWidget* owner, const QString& caption, const QList<TypedText>& texts) {
    const UnstorableLetter found = findUnstorableLetter(texts);
    if (found.message.isEmpty()) return true;
    rt::showMessage(owner, caption, found.message, rt::MessageButtons::Ok,
                    rt::MessageIcon::Warning);
    if (QWidget* field = texts[found.index].field) {
        field->setFocus();
        selectLetter(field, found.start, found.length);
    }
    return false;
}

}  // namespace qf
