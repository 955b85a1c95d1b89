#include "runtime/fs/standsfor.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "runtime/fs/atomicfile.h"

namespace qf::rt {

QString fileStandsFor(const QString& path) {
    const QFileInfo named(path);
    return named.isSymLink() && named.exists() ? named.canonicalFilePath() : path;
}

QString replaceThroughLinkRefusal(const QString& path) {
    const QString file = fileStandsFor(path);
    if (file == path) return {};
    // As this user's file-system rights see it (a setfsuid too), as the
    // rename would.
    const QString folder = QFileInfo(file).absolutePath();
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return {};
    const int cause = errno;
    const QString why =
        QStringLiteral("it is a link to %1, and %2").arg(file, writeRefusal(file, cause));
    errno = cause;
    return why;
}

}  // namespace qf::rt
