#include "runtime/fs/standsfor.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/nameondisk.h"

namespace qf::rt {

QString fileStandsFor(const QString& path) {
    const QFileInfo named(path);
    return named.isSymLink() && named.exists() ? named.canonicalFilePath() : path;
}

QString replaceThroughLinkRefusal(const QString& path) {
    const QString file = fileStandsFor(path);
    if (file == path) return {};
    // Every link on the way is one this user could have made, or the file
    // is not written through it.
    const QString first = QFileInfo(path).absoluteFilePath();
    // fileStandsFor found a file at the end, so the chain ends.
    for (QString at = first;;) {
        const NameOnDisk name = nameOnDisk(at);
        if (name.kind != NameOnDisk::Link) break;
        if (const QString why = linkRefusal(at, at != first); !why.isEmpty()) {
            errno = EPERM;
            return why;
        }
        at = QDir::isAbsolutePath(name.target)
                 ? name.target
                 : QFileInfo(at).absolutePath() + QLatin1Char('/') + name.target;
    }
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
