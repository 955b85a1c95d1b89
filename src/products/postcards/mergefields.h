#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QTextDocument;
class QWidget;

namespace qf {

class ObjectDescriptor;
struct SnapshotObject;

// A merge record: the nine values of one addressee in merge-field order
// (LASTNAME, FIRSTNAME, COMPANY, ADDRESS1, ADDRESS2, CITY, STATE, ZIP,
// PHONE), blanks trimmed. Empty: no addressee, the card as designed.
using MergeRecord = QStringList;

// The text of a new address block: five lines separated by CR LF.
QString addressBlockText();

// Whether a descriptor is an address block's: "M" at position 72.
bool isAddressBlock(const ObjectDescriptor& descriptor);

// One merge field found in a document: its characters stand together in one
// character format, matched exactly with letter case.
struct MergeFieldAt {
    int position = 0;  // from 0, in the document's characters
    int field = 0;     // 0-based index into the merge fields
};

// Every merge field of `document` in document order.
QList<MergeFieldAt> mergeFieldsIn(const QTextDocument& document);

// Whether `control` is a rich-text object whose live text holds a merge field.
bool _ISMERGEFIELD(const QWidget* control);

// Replaces every merge field of `document` by the record's value, as plain
// text in the field's character format; one pass, so a value holding a
// merge field stays as it is. A record without nine values changes nothing.
void _GETMERGELINE(QTextDocument& document, const MergeRecord& record);

// `text` with the first eight merge fields replaced by their labels ("Last
// Name" and so on); "<|PHONE|>" has none and stays. Anything but a string
// gives the empty string.
QString _GETMERGESHOW(const QVariant& text);

// Removes the lines holding nothing but blanks and tabs, each with the break
// that ends it, whether a paragraph break or a line break inside a paragraph
// (U+2028, Shift+Enter or RTF's \line); the document's last line, when
// blank, is emptied and the break before it stays.
void removeBlankLines(QTextDocument& document);

// A post card's rich text as it prints, on the renderer's copy: the merge
// fields replaced by the record's values (when there is one), an address
// block without its blank paragraphs, and an empty text's background box
// drawn.
void mergeCard(const SnapshotObject& object, QTextDocument& copy, bool& drawEmptyBackground,
               const MergeRecord& record);

}  // namespace qf
