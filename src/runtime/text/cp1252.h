#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace qf::rt::cp1252 {

// Windows-1252 bytes to text. Every byte has a character: the five bytes the
// code page leaves unassigned map to the C1 controls of the same value, so any
// byte string survives decode followed by encode.
QString decode(QByteArrayView bytes);

// The character of one byte.
QChar toChar(unsigned char byte);

// The byte of one character, or -1 when the code page has none.
int toByte(QChar ch);

// The text as the tables store it: letters written as a base and combining
// accents composed (Unicode NFC). A field's length counts these letters.
QString composed(QStringView text);

// The position of the first letter of `text` that has no byte, even
// composed (Unicode NFC: "e" and a combining acute accent are "é"); -1 when
// every letter has one.
qsizetype firstUnstorable(QStringView text);

// Text to Windows-1252 bytes, letters written as a base and combining
// accents composed first (NFC). A character with no byte makes the whole
// call fail; `error` then names the character and its position in the
// composed text.
std::optional<QByteArray> encode(QStringView text, QString* error = nullptr);

}  // namespace qf::rt::cp1252
