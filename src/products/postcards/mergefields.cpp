#include "products/postcards/mergefields.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <iterator>

#include "addresses/selectins.h"
#include "controls/richtextcontrols.h"
#include "editor/designsnapshot.h"
#include "editor/objectdescriptor.h"

namespace qf {

namespace {

constexpr int kRecordSize = 9;

// The format of the character at `position` (from 0).
QTextCharFormat formatOf(const QTextDocument& document, int position) {
    QTextCursor c(const_cast<QTextDocument*>(&document));
    c.setPosition(position + 1);
    return c.charFormat();
}

bool inOneFormat(const QTextDocument& document, int position, int length) {
    const QTextCharFormat first = formatOf(document, position);
    for (int i = 1; i < length; ++i)
        if (formatOf(document, position + i) != first) return false;
    return true;
}

bool isBlank(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == QChar::LineSeparator;
    });
}

}  // namespace

QString addressBlockText() {
    return QStringLiteral(
        "<|FIRSTNAME|> <|LASTNAME|>\r\n<|COMPANY|>\r\n<|ADDRESS1|>\r\n<|ADDRESS2|>\r\n"
        "<|CITY|>, <|STATE|>  <|ZIP|>");
}

bool isAddressBlock(const ObjectDescriptor& descriptor) {
    return descriptor.type() == ObjectDescriptor::kRichText && descriptor.at(72) == u'M';
}

QList<MergeFieldAt> mergeFieldsIn(const QTextDocument& document) {
    QList<MergeFieldAt> found;
    const QString text = document.toRawText();
    if (!text.contains(QStringLiteral("<|"))) return found;
    const QStringList& fields = addresses::mergeFieldNames();
    for (int f = 0; f < fields.size(); ++f) {
        const QString& field = fields[f];
        for (qsizetype at = text.indexOf(field); at >= 0;
             at = text.indexOf(field, at + field.size()))
            if (inOneFormat(document, int(at), int(field.size()))) found.append({int(at), f});
    }
    std::sort(found.begin(), found.end(),
              [](const MergeFieldAt& a, const MergeFieldAt& b) { return a.position < b.position; });
    return found;
}

bool _ISMERGEFIELD(const QWidget* control) {
    const auto* rich = qobject_cast<const MULTIRICH*>(control);
    return rich && !mergeFieldsIn(*rich->document()).isEmpty();
}

void _GETMERGELINE(QTextDocument& document, const MergeRecord& record) {
    if (record.size() != kRecordSize) return;
    const QList<MergeFieldAt> fields = mergeFieldsIn(document);
    const QStringList& names = addresses::mergeFieldNames();
    // From the last to the first, so the positions found stay true.
    for (auto it = fields.crbegin(); it != fields.crend(); ++it) {
        const QTextCharFormat format = formatOf(document, it->position);
        QTextCursor c(&document);
        c.setPosition(it->position);
        c.setPosition(it->position + int(names[it->field].size()), QTextCursor::KeepAnchor);
        c.insertText(record[it->field], format);
    }
}

QString _GETMERGESHOW(const QVariant& text) {
    if (text.typeId() != QMetaType::QString) return {};
    // In merge-field order; the phone number has no label.
    static const char* const labels[] = {"Last Name",  "First Name", "Company", "Address #1",
                                         "Address #2", "City",       "State",   "Zip"};
    const QStringList& fields = addresses::mergeFieldNames();
    QString shown = text.toString();
    for (int f = 0; f < int(std::size(labels)); ++f)
        shown.replace(fields[f], QLatin1String(labels[f]));
    return shown;
}

void removeBlankLines(QTextDocument& document) {
    QTextBlock block = document.firstBlock();
    int from = 0;  // where the next line to look at begins, inside `block`
    while (block.isValid()) {
        const QString text = block.text();
        const qsizetype end = text.indexOf(QChar::LineSeparator, from);
        const int lineEnd = end < 0 ? int(text.size()) : int(end);
        if (!isBlank(text.mid(from, lineEnd - from))) {
            if (end >= 0) {
                from = lineEnd + 1;
            } else {
                block = block.next();
                from = 0;
            }
            continue;
        }
        const int start = block.position() + from;
        QTextCursor c(&document);
        if (end >= 0) {
            // A line ended by a line break inside the paragraph goes with
            // that break; the line after it moves up and is looked at next.
            c.setPosition(start);
            c.setPosition(block.position() + lineEnd + 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            block = c.block();
            continue;
        }
        const QTextBlock next = block.next();
        if (!next.isValid()) {
            // The last line: its blanks go, the break before it stays.
            c.setPosition(start);
            c.setPosition(block.position() + lineEnd, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            return;
        }
        if (from > 0) {
            // The last line of a paragraph with lines before it: the line
            // break before it goes with it, and the paragraph stays.
            c.setPosition(start - 1);
            c.setPosition(block.position() + lineEnd, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            block = next;
            from = 0;
            continue;
        }
        // A paragraph of one blank line and the break that ends it; the next
        // one keeps its own paragraph format.
        const QTextBlockFormat kept = next.blockFormat();
        c.setPosition(start);
        c.setPosition(next.position(), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        c.setBlockFormat(kept);
        block = c.block();
    }
}

void mergeCard(const SnapshotObject& object, QTextDocument& copy, bool& drawEmptyBackground,
               const MergeRecord& record) {
    drawEmptyBackground = true;
    _GETMERGELINE(copy, record);
    if (isAddressBlock(object.descriptor)) removeBlankLines(copy);
}

}  // namespace qf
