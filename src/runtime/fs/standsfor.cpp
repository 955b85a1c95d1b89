#include "runtime/fs/standsfor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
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
    // Every link on the way is one this user could have made, or the file
    // is not written through it.
    const QString first = QFileInfo(path).absoluteFilePath();
    for (QString at = first;;) {
        const QByteArray native = QFile::encodeName(at);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (const QString why = linkRefusal(at, at != first); !why.isEmpty()) {
            errno = EPERM;
            return why;
        }
        char target[4096];
        const ssize_t n = ::readlink(native.constData(), target, sizeof target - 1);
        if (n <= 0) break;
        const QString to = QFile::decodeName(QByteArray(target, int(n)));
        at = QDir::isAbsolutePath(to) ? to : QFileInfo(at).absolutePath() + QLatin1Char('/') + to;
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
