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

}  // namespace qf::util
