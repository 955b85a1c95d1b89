#include "runtime/richtext/richlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>

namespace qf::rt {

namespace {

constexpr qreal kEpsilon = 0.01;
// The characters laid out first when a text is drawn into a box.
constexpr qint64 kFirstPart = 4096;

// A copy of the text before `length` (all of it when `length` is negative),
// with what a clone takes of the document itself. Only that start is copied:
// a text of many paragraphs would otherwise be copied whole for every draw.
std::unique_ptr<QTextDocument> copyOfStart(const QTextDocument& doc, int length) {
    auto copy = std::make_unique<QTextDocument>();
    const int end = doc.characterCount() - 1;
    if (length < 0 || length > end) length = end;
    if (doc.isEmpty() || length == 0) {
        const QTextCursor first(doc.begin());
        QTextCursor(copy.get()).setBlockFormat(first.blockFormat());
        QTextCursor(copy.get()).setBlockCharFormat(first.blockCharFormat());
    } else {
        QTextCursor start(doc.begin());
        start.setPosition(length, QTextCursor::KeepAnchor);
        QTextCursor(copy.get()).insertFragment(start.selection());
    }
    copy->rootFrame()->setFrameFormat(doc.rootFrame()->frameFormat());
    copy->setIndentWidth(doc.indentWidth());
    copy->setDefaultTextOption(doc.defaultTextOption());
    copy->setDefaultFont(doc.defaultFont());
    return copy;
}

}  // namespace

RichLayout::RichLayout(const QTextDocument& doc, qreal width, int length)
    : device_(1, 1, QImage::Format_ARGB32_Premultiplied), doc_(copyOfStart(doc, length)) {
    const int dotsPerMeter = int(kDpi / 0.0254 + 0.5);
    device_.setDotsPerMeterX(dotsPerMeter);
    device_.setDotsPerMeterY(dotsPerMeter);
    doc_->setUndoRedoEnabled(false);
    doc_->setDocumentMargin(0);
    doc_->setUseDesignMetrics(true);
    QTextOption option = doc_->defaultTextOption();
    option.setWrapMode(kWrap);
    doc_->setDefaultTextOption(option);
    doc_->documentLayout()->setPaintDevice(&device_);
    doc_->setTextWidth(std::max<qreal>(width, 1));
    doc_->documentLayout()->documentSize();  // lays it out

    int number = 0;
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next(), ++number) {
        const QTextLayout* layout = b.layout();
        const QPointF at = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines_.push_back({number, i, b.position() + line.textStart(), line.textLength(),
                              line.rect().translated(at)});
        }
    }
}

RichLayout::~RichLayout() = default;

int RichLayout::lineStart(int line) const {
    return line >= 0 && line < lineCount() ? lines_[size_t(line)].start : -1;
}

QString RichLayout::lineText(int line) const {
    if (line < 0 || line >= lineCount()) return {};
    const Line& l = lines_[size_t(line)];
    QString text = doc_->findBlockByNumber(l.block).text().mid(
        l.start - doc_->findBlockByNumber(l.block).position(), l.length);
    while (!text.isEmpty() && text.back() == QChar(QChar::LineSeparator)) text.chop(1);
    return text;
}

QRectF RichLayout::lineRect(int line) const {
    return line >= 0 && line < lineCount() ? lines_[size_t(line)].rect : QRectF();
}

int RichLayout::linesFitting(qreal height) const {
    int n = 0;
    while (n < lineCount() && lines_[size_t(n)].rect.bottom() <= height + kEpsilon) ++n;
    return n;
}

int RichLayout::positionOfLine(int line) const {
    if (line >= 0 && line < lineCount()) return lines_[size_t(line)].start;
    return std::max(0, doc_->characterCount() - 1);
}

void RichLayout::draw(QPainter& painter, const QPointF& topLeft, int lines) const {
    painter.save();
    painter.setPen(Qt::black);
    for (int i = 0; i < std::min(lines, lineCount()); ++i) {
        const Line& l = lines_[size_t(i)];
        const QTextLayout* layout = doc_->findBlockByNumber(l.block).layout();
        layout->lineAt(l.index).draw(&painter, topLeft + layout->position());
    }
    painter.restore();
}

int drawRichText(QPainter& painter, const QTextDocument& doc, const QRectF& textRect,
                 const QColor& background, const QRectF& backgroundRect) {
    if (background.isValid())
        painter.fillRect(backgroundRect.isNull() ? textRect : backgroundRect, background);
    // A box holds a few lines of a text that may run to millions of
    // characters. A growing start of the text is laid out until it runs on
    // past the box by more than a line: the lines up to the first that does
    // not fit end before its last, cut line starts, so they break and lie as
    // in the whole text, and the work stays in proportion to what is drawn.
    const int length = doc.characterCount() - 1;
    for (qint64 part = kFirstPart;; part *= 4) {
        const bool whole = part >= length;
        const RichLayout layout(doc, textRect.width(), whole ? -1 : int(part));
        const int lines = layout.linesFitting(textRect.height());
        if (whole || lines + 1 < layout.lineCount()) {
            layout.draw(painter, textRect.topLeft(), lines);
            return layout.positionOfLine(lines);
        }
    }
}

}  // namespace qf::rt
