#pragma once

#include "util/settings/zelinifile.h"

namespace qf::util {

// The store over the user's WIN.INI, a file "WIN.INI" in the user's
// configuration folder. Its reads never write: an absent entry answers its
// default and the file stays as it was.
class ZELWININIFILE : public ZELINIFILE {
public:
    // In the application's configuration folder (QStandardPaths).
    ZELWININIFILE();
    // In `folder`, for a test.
    explicit ZELWININIFILE(const QString& folder);

    QString GETSTRING(const QString& section, const QString& entry,
                      const QString& defaultText = QStringLiteral(" ")) override;
    // The entry's number as an unsigned 32-bit number.
    qint64 GETINT(const QString& section, const QString& entry, qint64 defaultValue = 0) override;
};

}  // namespace qf::util
