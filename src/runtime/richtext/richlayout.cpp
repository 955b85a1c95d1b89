#include "runtime/richtext/richlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace qf::rt {

namespace {

constexpr qreal kEpsilon = 0.01;

}  // namespace

RichLayout::RichLayout(const QTextDocument& doc, qreal width)
    : device_(1, 1, QImage::Format_ARGB32_Premultiplied), doc_(doc.clone()) {
    const int dotsPerMeter = int(kDpi / 0.0254 + 0.5);
    device_.setDotsPerMeterX(dotsPerMeter);
    device_.setDotsPerMeterY(dotsPerMeter);
    doc_->setDefaultFont(doc.defaultFont());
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
    const RichLayout layout(doc, textRect.width());
    const int lines = layout.linesFitting(textRect.height());
    layout.draw(painter, textRect.topLeft(), lines);
    return layout.positionOfLine(lines);
}

}  // namespace qf::rt
