#pragma once

#include <QString>

namespace qf::util {

// Version texts of one file, from the string table of its version resource.
struct ZELFILEVERSION {
    QString FILESPEC;  // the file that was read; empty when it was not found
    QString COMPANYNAME;
    QString FILEDESCRIPTION;
    QString FILEVERSION;
    QString INTERNALNAME;
    QString LEGALCOPYRIGHT;
    QString ORIGINALFILENAME;
    QString PRODUCTNAME;
    QString PRODUCTVERSION;
};

// Reads the version texts of `fileSpec` (empty: no file) from the string
// table of the first translation listed under "\VarFileInfo\Translation".
// Never fails: whatever is missing stays an empty text.
ZELFILEVERSION _GETFILEVERSION(const QString& fileSpec);

// The same for the bytes of a program image already read; fills the eight
// texts of `out` and leaves its FILESPEC alone.
void readVersionTexts(const QByteArray& image, ZELFILEVERSION* out);

}  // namespace qf::util
