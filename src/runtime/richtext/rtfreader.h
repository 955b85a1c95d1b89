#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

class QTextDocument;

namespace qf::rt {

// Reading rich text in RTF 1.x into a QTextDocument, as rich-edit controls
// write it and as users paste it: font table (face, \fcharset, family,
// \fprq), colour table, paragraph alignment, \b \i \ul \strike \cf \fs \up
// \dn \protect, \par \line \tab, \'hh decoded by the code page of the run's
// font or of \ansicpg, \u with \uc, escaped symbols, HYPERLINK fields and
// paragraph indents and spacing (\li \ri \fi \sb \sa \sl \slmult).
// Ignorable and unknown destinations and unknown control words are skipped.
//
// Malformed input is read as far as it makes sense and never fails: a
// missing closing brace ends the text, stray closing braces are ignored,
// sizes are kept within 1 to 1638 points and a \bin block is stepped over.
// `problem`, when given, receives a sentence on the first such fault, or
// stays empty.

// True when `text` is RTF (starts with "{\rtf", leading blanks allowed).
bool isRtf(QStringView text);

// Replaces the content of `doc` with `text`: RTF when isRtf(), otherwise plain
// text whose CR LF, CR and LF end paragraphs, in the document's default font.
// `text` is already decoded (as the tables hand out memo text): characters
// above 127 outside \'hh escapes are taken as they are.
void setDocumentText(QTextDocument& doc, QStringView text, QString* problem = nullptr);

// The same for the bytes of an RTF file: bytes above 127 outside escapes are
// decoded by the document's code page. Bytes that are not RTF are read as
// Windows-1252 plain text.
void setDocumentText(QTextDocument& doc, QByteArrayView bytes, QString* problem = nullptr);

}  // namespace qf::rt
