#pragma once

#include <QByteArrayView>
#include <QString>

namespace qf::rt::codepage {

// Windows code pages of RTF text (\ansicpg, \fcharset). 1252 is decoded by
// our own table; other code pages through ICU. A code page that ICU does not
// know is read as 1252.
QString decode(int codePage, QByteArrayView bytes);

// Whether `codePage` is decoded as itself (false: read as 1252).
bool isKnown(int codePage);

// The code page of a Windows character set (\fcharset), or 0 for "the
// document's code page" (ANSI, default and unknown sets).
int ofCharset(int charset);

}  // namespace qf::rt::codepage
