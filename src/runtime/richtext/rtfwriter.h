#pragma once

#include <QString>

class QTextDocument;

namespace qf::rt {

// Writes `doc` as RTF 1.x that rich-edit controls read back: \ansicpg1252,
// a font table (face, family, pitch, \fcharset), a colour table, paragraph
// alignment, indents and spacing, the character formats of charformat.h and HYPERLINK fields.
// Characters of Windows-1252 become \'hh, all others \u with a '?' fallback,
// so the result is plain ASCII and stores unchanged in any memo field.
// Every paragraph ends with \par; the last one is the text's final mark.
QString toRtf(const QTextDocument& doc);

}  // namespace qf::rt
