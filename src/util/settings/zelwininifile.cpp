/*
 * Reads text and numbers from WIN.INI through the base class's profile lookups, with the caller's
 * default for an absent entry.
 */
#include "util/settings/zelwininifile.h"

#include <QStandardPaths>

namespace qf::util {

ZELWININIFILE::ZELWININIFILE()
    : ZELWININIFILE(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)) {}

// An empty folder stays an empty path; otherwise it would become "/WIN.INI", in the root
// directory.
ZELWININIFILE::ZELWININIFILE(const QString& folder)
    : ZELINIFILE(folder.isEmpty() ? QString() : folder + QStringLiteral("/WIN.INI")) {}

QString ZELWININIFILE::GETSTRING(const QString& section, const QString& entry,
                                 const QString& defaultText) {
    const std::optional<QString> value = profileString(section, entry);
    // The default passes through cutText too, just as stored text does.
    return value ? cutText(*value) : cutText(defaultText);
}

qint64 ZELWININIFILE::GETINT(const QString& section, const QString& entry, qint64 defaultValue) {
    return profileInt(profileString(section, entry), defaultValue);
}

}  // namespace qf::util
