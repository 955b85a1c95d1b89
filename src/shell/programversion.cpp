/*
 * Picks an executable and reads its product version, choosing the file anew on each call and
 * caching nothing.
 */
#include "shell/programversion.h"

#include <QCoreApplication>

#include "runtime/fs/paths.h"
#include "util/files/fileversion.h"

namespace qf::shell {

QString programVersionFile() {
    const QString exe = QStringLiteral("quillapp.exe");
    // The bare name is tested; callers get the resolved path.
    if (rt::pathExists(exe)) return rt::resolvePath(exe);
    return QCoreApplication::applicationFilePath();
}

QString programVersion() {
    return util::_GETFILEVERSION(programVersionFile()).PRODUCTVERSION;
}

}  // namespace qf::shell
