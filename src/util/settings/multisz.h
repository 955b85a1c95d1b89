#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace qf::util {

// A multi-string block: UTF-8 texts, each followed by a NUL byte, and one
// more NUL after the last, so an empty text ends the block.

// The bytes of `block` up to its first NUL (or its end), as a text.
QString PSZTOSTRING(QByteArrayView block);

// The texts of `block` up to the first empty one. A block that lacks its
// final NUL ends at its last byte.
QStringList MULTISZTOARRAY(QByteArrayView block);

// The block of the text forms of `array`'s elements, in order, and its size
// in `count`. An empty array gives a null block and leaves `count` alone; an
// array of more than kMaxMultiSzTexts texts gives a null block and sets
// `count` to 0.
inline constexpr qsizetype kMaxMultiSzTexts = 65535;
QByteArray ARRAYTOMULTISZ(const QVariantList& array, qsizetype& count);

}  // namespace qf::util
