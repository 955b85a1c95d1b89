#include "common/netpath.h"

#include "common/settingsvalues.h"
#include "runtime/fs/heldfolders.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"

namespace qf {

QString networkFolder() {
    QString folder = GNETPATH.trimmed();
    if (!folder.isEmpty()) {
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    }
    // Held from the first time it is named until another is set.
    rt::holdFolder(rt::HeldFolder::Data, folder.isEmpty() ? folder : rt::absolutePath(folder));
    return folder;
}

QString sharedTablesFolder() {
    const QString folder = networkFolder();
    return !folder.isEmpty() && rt::pathExists(folder + QStringLiteral("layout.dbf")) ? folder
                                                                                      : QString();
}

QString tablesFolderPath(const QString& prefix) {
    if (prefix.isEmpty()) return rt::startFolder();
    return rt::absolutePath(rt::resolvePath(prefix)) + QLatin1Char('/');
}

NetPath _GETNETPATH() {
    const QString folder = networkFolder();
    if (rt::pathExists(folder + QStringLiteral("layout.dbf"))) return {folder, QString()};
    return {QString(), QString::fromLatin1(kNetPathWarningText)};
}

}  // namespace qf
