/*
 * Turns GNETPATH into a folder prefix that file names can be appended to, and accepts it as the
 * shared folder only when layout.dbf is there.
 */
#include "editor/support/netpath.h"

#include "editor/support/settingsvalues.h"
#include "runtime/fs/paths.h"
#include "runtime/gui/messagebox.h"

namespace qf {

QString networkFolder() {
    QString folder = GNETPATH.trimmed();
    if (folder.isEmpty()) return folder;
    // Converted before the check for the end, so that "S:\data\" becomes "S:/data/" and gets no
    // second slash.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString sharedTablesFolder() {
    const QString folder = networkFolder();
    // Without the test for empty, the lookup would be for a bare "layout.dbf", outside any network
    // folder.
    return !folder.isEmpty() && rt::pathExists(folder + QStringLiteral("layout.dbf")) ? folder
                                                                                      : QString();
}

QString _GETNETPATH() {
    const QString folder = networkFolder();
    if (rt::pathExists(folder + QStringLiteral("layout.dbf"))) return folder;
    rt::showMessage(nullptr, QStringLiteral("Invalid network path"),
                    QStringLiteral("No data files could be found, local data files will be used."),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    return QString();
}

}  // namespace qf
