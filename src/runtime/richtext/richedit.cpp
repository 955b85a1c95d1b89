/*
 * Edits rich text in a QTextEdit, reads and writes it as RTF, and adds line numbering, link
 * detection and a record of what kind each undo step was. An edit sets pending_ before it touches
 * the document; the document then reports a new undo command, and the handler connected in the
 * constructor files pending_ under undoKinds_. undoStep() and redoStep() move kinds between the
 * two lists as the document moves its steps. Public positions count from 1 and document positions
 * from 0, so the methods convert at their borders; Range and linkRangeAt() stay at 0.
 */
#include "runtime/richtext/richedit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/richtext/richlayout.h"
#include "runtime/richtext/rtfreader.h"
#include "runtime/richtext/rtfwriter.h"

namespace qf::rt {

namespace {

const QString kRtfMime = QStringLiteral("text/rtf");
const QString kRtfMimeAlt = QStringLiteral("application/rtf");

// CR LF must go first: were single CRs replaced before it, "a\r\nb" would come out with two breaks
// instead of one.
QString paragraphsOf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Apostrophes, straight and curly, count as letters so that applyCharFormat() takes "don't" as one
// word.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'\'' || c == QChar(0x2019);
}

// The format of the character at `position` (from 0).
QTextCharFormat formatAt(QTextDocument* doc, int position) {
    // A cursor answers with the format of the character before it, so it has to stand one past the
    // character asked about: for position 0 it stands at 1.
    QTextCursor c(doc);
    c.setPosition(position + 1);
    return c.charFormat();
}

}  // namespace

RichEdit::RichEdit(QWidget* parent)
    : QTextEdit(parent), device_(1, 1, QImage::Format_ARGB32_Premultiplied) {
    const QFont font(QStringLiteral("Arial"), 10);
    setFont(font);
    document()->setDefaultFont(font);
    setAcceptRichText(true);
    // Laid out as drawRichText() lays out, so that a field breaks its lines
    // in text mode as it does in the preview and on paper.
    const int dotsPerMeter = int(RichLayout::kDpi / 0.0254 + 0.5);
    // Qt counts resolution in dots per metre: 96 / 0.0254 is 3779.53, which the added half rounds
    // to 3780.
    device_.setDotsPerMeterX(dotsPerMeter);
    device_.setDotsPerMeterY(dotsPerMeter);
    document()->setUseDesignMetrics(true);
    // The layout keeps a pointer to the device and does not own it, which is why the image is a
    // member and not a local.
    document()->documentLayout()->setPaintDevice(&device_);
    setWordWrapMode(RichLayout::kWrap);
    // A typing run merges into one step and adds no command of its own.
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        // The kind is read at the moment the command is added, so pending_ must be set before the
        // document changes. A new edit makes the document drop its redo steps, and their kinds go
        // with them.
        undoKinds_.push_back(pending_);
        redoKinds_.clear();
    });
}

QString RichEdit::value() const {
    return toRtf(*document());
}

void RichEdit::setValue(const QString& text, QString* problem) {
    setDocumentText(*document(), text, problem);
    // Emptied after the load, so that no kind filed while loading stays behind without a step to
    // belong to.
    undoKinds_.clear();
    redoKinds_.clear();
    setTextCursor(QTextCursor(document()));
}

// The text is first read into a document of its own with the same default font, then put in place
// of the old content. The edit block joins the removal, the paragraph formats and the insertion
// into one undo step. Does nothing when the control is read-only.
void RichEdit::replaceValue(const QString& text, QString* problem) {
    if (isReadOnly()) return;
    QTextDocument read;
    read.setDefaultFont(document()->defaultFont());
    setDocumentText(read, text, problem);
    QTextCursor c(document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    // The first paragraph's own formats, which a fragment leaves to the
    // paragraph it goes into.
    c.setBlockFormat(read.firstBlock().blockFormat());
    c.setBlockCharFormat(read.firstBlock().charFormat());
    c.insertFragment(QTextDocumentFragment(&read));
    c.endEditBlock();
    setTextCursor(QTextCursor(document()));
}

QString RichEdit::plainText() const {
    return document()->toPlainText();
}

int RichEdit::textLength() const {
    // The document counts the separator that ends its last paragraph, so an empty text has a count
    // of 1 and a length of 0.
    return document()->characterCount() - 1;
}

// With "Hello", start 2 and length 3 give positions 1 to 4, "ell"; length -1 runs to 5. A start of
// 0 or less is cut to the first character, and one beyond the text gives an empty range at its
// end.
QTextCursor RichEdit::rangeCursor(int start, int length) const {
    const int n = textLength();
    const int from = std::clamp(start - 1, 0, n);
    const int to = length < 0 ? n : std::clamp(from + length, from, n);
    QTextCursor c(document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    return c;
}

void RichEdit::setSelection(int start, int length) {
    setTextCursor(rangeCursor(start, length));
}

int RichEdit::selectionStart() const {
    return textCursor().selectionStart() + 1;
}

int RichEdit::selectionLength() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

QString RichEdit::selectedPlainText() const {
    return textCursor().selection().toPlainText();
}

QString RichEdit::textRange(int start, int length) const {
    return rangeCursor(start, length).selection().toPlainText();
}

// Takes the first character's format, then lets keepCommonAttributes() narrow its mask with each
// run that the selection touches. The values stay those of the first character.
CharFormat RichEdit::selectionCharFormat() const {
    const QTextCursor c = textCursor();
    const QFont base = document()->defaultFont();
    if (!c.hasSelection()) return charFormatOf(c.charFormat(), base);
    const int from = c.selectionStart();
    const int to = c.selectionEnd();
    CharFormat first = charFormatOf(formatAt(document(), from), base);
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < to;
         b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Runs that merely touch an end of the selection are left out: for a selection from 3
            // to 6, a run over 0 to 3 does not count, while one over 5 to 9 does.
            if (f.position() + f.length() <= from || f.position() >= to) continue;
            keepCommonAttributes(first, charFormatOf(f.charFormat(), base));
        }
    }
    return first;
}

// Without a selection the word is found by walking both ways from the caret inside its paragraph.
// In "say don't" with the caret at 6, from goes back to 4 and to runs on to 9.
void RichEdit::applyCharFormat(const CharFormat& format) {
    const QTextCharFormat change = textFormatOf(format);
    QTextCursor c = textCursor();
    if (!c.hasSelection()) {
        const QTextBlock block = c.block();
        const QString text = block.text();
        const int at = c.position() - block.position();
        int from = at;
        int to = at;
        while (from > 0 && isWordChar(text[from - 1])) --from;
        while (to < text.size() && isWordChar(text[to])) ++to;
        // Between two characters that are not part of a word the range is empty, and just the
        // typing format below changes.
        if (to > from) {
            QTextCursor word(document());
            word.setPosition(block.position() + from);
            word.setPosition(block.position() + to, QTextCursor::KeepAnchor);
            word.mergeCharFormat(change);
        }
    }
    // With a selection this changes the selected text; without one it sets the format for typing.
    // textCursor() returned a copy, so the cursor must be handed back or the typing format would
    // be lost.
    c.mergeCharFormat(change);
    setTextCursor(c);
}

int RichEdit::paragraphAlignment() const {
    QTextCursor c(document());
    c.setPosition(textCursor().selectionStart());
    return alignmentCode(c.blockFormat().alignment());
}

void RichEdit::setParagraphAlignment(int code) {
    // Holds the alignment and nothing else, so merging it leaves the indents and spacing of the
    // paragraphs alone.
    QTextBlockFormat f;
    f.setAlignment(toQtAlignment(code));
    QTextCursor c = textCursor();
    c.mergeBlockFormat(f);
}

void RichEdit::setBackgroundColor(const QColor& color) {
    background_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Base, color.isValid() ? color : QColor(Qt::transparent));
    setPalette(p);
    viewport()->setAutoFillBackground(color.isValid());
    viewport()->update();
}

bool RichEdit::canUndo() const {
    return document()->isUndoAvailable();
}

bool RichEdit::canRedo() const {
    return document()->isRedoAvailable();
}

// The kind follows its step to the other list. With typing and then a cut on record, one undo
// leaves typing in undoKinds_ and puts the cut into redoKinds_, where redoKind() finds it. Returns
// false when read-only or with nothing to undo.
bool RichEdit::undoStep() {
    if (isReadOnly() || !canUndo()) return false;
    undo();
    // Steps made before the kinds were kept count as unknown.
    redoKinds_.push_back(undoKinds_.empty() ? UnknownEdit : undoKinds_.back());
    if (!undoKinds_.empty()) undoKinds_.pop_back();
    return true;
}

// The kind is reset right after the cut, so that a later edit from code is not filed as a cut too.
void RichEdit::cutSelection() {
    pending_ = CutEdit;
    cut();
    pending_ = UnknownEdit;
}

// Mirrors undoStep(): the kind goes back to undoKinds_, so that a further undo and redo still know
// it.
bool RichEdit::redoStep() {
    if (isReadOnly() || !canRedo()) return false;
    redo();
    undoKinds_.push_back(redoKinds_.empty() ? UnknownEdit : redoKinds_.back());
    if (!redoKinds_.empty()) redoKinds_.pop_back();
    return true;
}

RichEdit::EditKind RichEdit::redoKind() const {
    return canRedo() && !redoKinds_.empty() ? redoKinds_.back() : UnknownEdit;
}

void RichEdit::deleteSelection() {
    QTextCursor c = textCursor();
    pending_ = DeleteEdit;
    c.removeSelectedText();
    pending_ = UnknownEdit;
    setTextCursor(c);
}

void RichEdit::replaceSelection(const QString& text) {
    QTextCursor c = textCursor();
    // The format must be read before the insertion, which removes the selected characters that
    // carry it.
    const QTextCharFormat f =
        c.hasSelection() ? formatAt(document(), c.selectionStart()) : c.charFormat();
    document()->setUndoRedoEnabled(false);
    c.insertText(paragraphsOf(text), f);
    document()->setUndoRedoEnabled(true);
    setTextCursor(c);
}

void RichEdit::setWholeLinesOnly(bool on) {
    wholeLines_ = on;
    viewport()->update();
}

QRect RichEdit::wholeLinesBand() const {
    layOut();
    constexpr qreal kEpsilon = 0.01;
    const int offset = verticalScrollBar()->value();
    const qreal bottom = offset + viewport()->height();
    qreal first = -1;
    qreal last = -1;
    bool cut = false;
    for (QTextBlock b = document()->begin(); b.isValid() && !cut; b = b.next()) {
        const QTextLayout* layout = b.layout();
        for (int i = 0; i < layout->lineCount() && !cut; ++i) {
            const QRectF line = layout->lineAt(i).rect().translated(layout->position());
            // The first line that passes the lower edge ends both loops. The small tolerance keeps
            // rounding in the layout from rejecting a line that just fits.
            cut = line.bottom() > bottom + kEpsilon;
            if (cut || line.top() < offset - kEpsilon) continue;
            if (first < 0) first = line.top();
            last = line.bottom();
        }
    }
    if (first < 0) return {};
    const int from = int(std::floor(first)) - offset;
    // Rounded outwards, down at the top and up at the bottom, so that fractional line edges are
    // not shaved off.
    return QRect(0, from, viewport()->width(), int(std::ceil(last)) - offset - from);
}

void RichEdit::paintEvent(QPaintEvent* event) {
    if (!wholeLines_) {
        QTextEdit::paintEvent(event);
        return;
    }
    // The text control clips its drawing to the event's rectangle.
    const QRect shown = event->rect() & wholeLinesBand();
    if (shown.isEmpty()) return;
    QPaintEvent clipped(shown);
    QTextEdit::paintEvent(&clipped);
}

void RichEdit::layOut() const {
    // The layout is made lazily; asking for the last block's box completes it.
    document()->documentLayout()->blockBoundingRect(document()->lastBlock());
}

int RichEdit::lineCount() const {
    layOut();
    int n = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        n += std::max(1, b.layout()->lineCount());
    return n;
}

QString RichEdit::line(int number) const {
    const int start = lineIndex(number);
    if (start < 0) return {};
    const int next = lineIndex(number + 1);
    const int end = next < 0 ? textLength() + 1 : next;
    QString text = textRange(start, end - start);
    while (!text.isEmpty() && (text.back() == u'\n' || text.back() == QChar(QChar::LineSeparator) ||
                               text.back() == QChar(QChar::ParagraphSeparator)))
        text.chop(1);
    return text;
}

// Skips whole paragraphs until the wanted line falls into one. With paragraphs of 2 and 3 lines,
// number 4 passes the first, and i = 4 - 2 - 1 = 1 is the second line of the second. Numbers below
// 1 or past the last line give -1.
int RichEdit::lineIndex(int number) const {
    if (number < 1) return -1;
    layOut();
    int n = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        const int lines = std::max(1, layout->lineCount());
        if (number <= n + lines) {
            const int i = number - n - 1;
            const int offset = layout->lineCount() > 0 ? layout->lineAt(i).textStart() : 0;
            return b.position() + offset + 1;
        }
        n += lines;
    }
    return -1;
}

// Takes a position from 0 and returns a range from 0; a start of -1 means no link. An anchor
// stored in the text comes before a detected address.
RichEdit::Range RichEdit::linkRangeAt(int position) const {
    const QTextBlock block = document()->findBlock(position);
    std::vector<QTextFragment> parts;
    // Kept in a list so that the search can walk both ways from the run that was hit.
    for (auto it = block.begin(); !it.atEnd(); ++it) parts.push_back(it.fragment());
    auto hrefOf = [](const QTextFragment& f) {
        const QTextCharFormat format = f.charFormat();
        return format.isAnchor() ? format.anchorHref() : QString();
    };
    const auto hit = std::find_if(parts.begin(), parts.end(),
                                  [&](const QTextFragment& f) { return f.contains(position); });
    if (hit == parts.end()) return {};
    const QString href = hrefOf(*hit);
    if (href.isEmpty()) {
        for (const Range& r : urls_)
            if (position >= r.start && position < r.start + r.length) return r;
        return {};
    }
    // A link goes on over neighbouring runs of other formats.
    auto first = hit;
    while (first != parts.begin() && hrefOf(*(first - 1)) == href) --first;
    auto last = hit;
    while (last + 1 != parts.end() && hrefOf(*(last + 1)) == href) ++last;
    // Two neighbouring runs with the same target, at 4 with length 3 and at 7 with length 5, give
    // the range 4 with length 8.
    return {first->position(), last->position() + last->length() - first->position()};
}

QString RichEdit::linkTarget(int position) const {
    const QTextCharFormat f = formatAt(document(), position - 1);
    if (f.isAnchor()) return f.anchorHref();
    for (const Range& r : urls_) {
        // position counts from 1 and the detected ranges from 0, hence the subtraction here and
        // the addition when the text is read.
        if (position - 1 < r.start || position - 1 >= r.start + r.length) continue;
        const QString url = textRange(r.start + 1, r.length);
        return url.startsWith(u"www.", Qt::CaseInsensitive) ? QStringLiteral("http://") + url : url;
    }
    return {};
}

void RichEdit::setAutoUrlDetect(bool on) {
    // Leaving early on an unchanged value keeps the signal from being connected twice, which would
    // run the detection twice for each change.
    if (on == autoUrl_) return;
    autoUrl_ = on;
    if (on)
        connect(this, &QTextEdit::textChanged, this, &RichEdit::detectUrls);
    else
        disconnect(this, &QTextEdit::textChanged, this, &RichEdit::detectUrls);
    // Run when switching off as well: with autoUrl_ false it clears the ranges and takes the marks
    // off the text.
    detectUrls();
}

// Searches the whole text again after a change and marks the addresses through extra selections.
// These are drawn over the text and are no part of the document, so they add no undo step and do
// not set off textChanged again.
void RichEdit::detectUrls() {
    urls_.clear();
    QList<ExtraSelection> shown;
    if (autoUrl_) {
        // The look-behind refuses a match right after a letter, digit, underscore, @ or dot, so
        // that the middle of a longer word or mail address does not start a link.
        static const QRegularExpression url(
            QStringLiteral(R"((?<![\w@.])(?:(?:https?|ftp)://|mailto:|www\.)[^\s<>"]+)"),
            QRegularExpression::CaseInsensitiveOption);
        const QString text = document()->toPlainText();
        for (auto it = url.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            int length = int(m.capturedLength());
            // Closing punctuation belongs to the sentence, not to the address.
            while (
                length > 0 &&
                QStringView(u".,;:!?)'\u2019\u201d").contains(text[m.capturedStart() + length - 1]))
                --length;
            const int start = int(m.capturedStart());
            if (length <= 0 || text.mid(start, length).endsWith(u"://")) continue;
            // Offsets in the plain text serve as document positions, since a paragraph break takes
            // one character in both.
            urls_.push_back({start, length});
            ExtraSelection link;
            link.cursor = QTextCursor(document());
            link.cursor.setPosition(start);
            link.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
            link.format.setFontUnderline(true);
            link.format.setForeground(palette().link());
            shown << link;
        }
    }
    setExtraSelections(shown);
}

void RichEdit::keyPressEvent(QKeyEvent* event) {
    // An Alt combination reaches the text only when no button or menu
    // carries it: it types nothing. (AltGr arrives without Alt, or with
    // Control as well.)
    const Qt::KeyboardModifiers held = event->modifiers();
    if ((held & Qt::AltModifier) && !(held & Qt::ControlModifier) && !event->text().isEmpty()) {
        event->ignore();
        return;
    }
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // An ignored event travels on to the parent widget, which is how Return reaches the window.
    // With Control held it stays here and breaks the paragraph.
    if (isReturn && !wantReturn_) {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            event->ignore();
            return;
        }
        breakParagraph();
        return;
    }
    if (event->matches(QKeySequence::InsertParagraphSeparator)) {
        breakParagraph();
        return;
    }
    // Undo and redo are caught before the base class sees them; its own handling would move the
    // document's steps without moving their kinds.
    if (event->matches(QKeySequence::Undo)) {
        undoStep();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        redoStep();
        return;
    }
    // The order matters: Backspace may carry text of its own, so deletion is tested before typing.
    if (event->matches(QKeySequence::Cut))
        pending_ = CutEdit;
    else if (event->matches(QKeySequence::Paste))
        pending_ = PasteEdit;
    else if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        pending_ = DeleteEdit;
    else if (!event->text().isEmpty())
        pending_ = TypingEdit;
    // The edit happens inside this call, so the kind must be set before it and reset after it.
    QTextEdit::keyPressEvent(event);
    pending_ = UnknownEdit;
}

void RichEdit::breakParagraph() {
    if (isReadOnly()) return;
    // The new paragraph takes the alignment, spacing and character format of
    // the one it breaks, also after an empty one: the text control's own
    // Return drops both formats on an empty paragraph and adds none, so a
    // blank line under a centred one was lost and the next line went left.
    pending_ = TypingEdit;
    QTextCursor c = textCursor();
    // Also replaces a selection, if there is one. Both formats are read from the cursor before the
    // insertion starts.
    c.insertBlock(c.blockFormat(), c.charFormat());
    pending_ = UnknownEdit;
    setTextCursor(c);
    ensureCursorVisible();
}

void RichEdit::keyReleaseEvent(QKeyEvent* event) {
    QTextEdit::keyReleaseEvent(event);
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            emit caretFormatChanged();
            break;
        default:
            break;
    }
}

void RichEdit::mousePressEvent(QMouseEvent* event) {
    QTextEdit::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    // The layout works in document coordinates, so the scroll offsets are added to the point in
    // the view. An exact hit is asked for so that a click on empty space beside the text gives -1
    // and opens no link.
    const int hit = document()->documentLayout()->hitTest(
        at + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), Qt::ExactHit);
    if (hit < 0) return;
    const Range r = linkRangeAt(hit);
    if (r.start >= 0) emit linkClicked(r.start + 1, r.length);
}

void RichEdit::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit caretFormatChanged();
}

void RichEdit::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    emit caretFormatChanged();
}

bool RichEdit::canInsertFromMimeData(const QMimeData* source) const {
    // The formats named here must be the ones insertFromMimeData() can read, or a paste would be
    // offered and then do nothing.
    return source->hasFormat(kRtfMime) || source->hasFormat(kRtfMimeAlt) || source->hasHtml() ||
           source->hasText();
}

void RichEdit::dropEvent(QDropEvent* event) {
    // Set before the base class runs: it inserts through insertFromMimeData(), which leaves a kind
    // that is already set alone.
    pending_ = DragDropEdit;
    QTextEdit::dropEvent(event);
    pending_ = UnknownEdit;
}

// Takes the richest form on offer: RTF, then HTML, then plain text.
void RichEdit::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly()) return;
    // A paste from code arrives with no kind set and becomes a paste; one from a key or a drop
    // keeps its kind. The guard puts the earlier value back on each way out, the early returns
    // included.
    const EditKind before = pending_;
    if (pending_ == UnknownEdit) pending_ = PasteEdit;
    const auto restore = qScopeGuard([this, before] { pending_ = before; });
    QTextDocument pasted;
    pasted.setDefaultFont(document()->defaultFont());
    if (source->hasFormat(kRtfMime) || source->hasFormat(kRtfMimeAlt)) {
        const QByteArray rtf = source->data(source->hasFormat(kRtfMime) ? kRtfMime : kRtfMimeAlt);
        setDocumentText(pasted, QByteArrayView(rtf));
    } else if (source->hasHtml()) {
        // Through our own RTF, so that only what we can store comes in.
        QTextDocument html;
        html.setDefaultFont(document()->defaultFont());
        html.setHtml(source->html());
        setDocumentText(pasted, toRtf(html));
    } else if (source->hasText()) {
        // Plain text brings no format and takes the one at the caret.
        textCursor().insertText(paragraphsOf(source->text()));
        ensureCursorVisible();
        return;
    } else {
        return;
    }
    textCursor().insertFragment(QTextDocumentFragment(&pasted));
    ensureCursorVisible();
}

QMimeData* RichEdit::createMimeDataFromSelection() const {
    // Qt takes over the returned object. The selection is put into a document of its own because
    // toRtf() writes whole documents, and the RTF is offered under both names so that programs
    // asking for either find it.
    auto* data = new QMimeData;
    const QTextDocumentFragment selection = textCursor().selection();
    QTextDocument part;
    part.setDefaultFont(document()->defaultFont());
    QTextCursor(&part).insertFragment(selection);
    const QByteArray rtf = toRtf(part).toLatin1();
    data->setData(kRtfMime, rtf);
    data->setData(kRtfMimeAlt, rtf);
    data->setText(selection.toPlainText());
    return data;
}

}  // namespace qf::rt
