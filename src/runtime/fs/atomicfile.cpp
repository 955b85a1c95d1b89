#include "runtime/fs/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qf::rt {

namespace {

bool syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

}  // namespace

bool atomicWrite(const QString& path, const QByteArray& data, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
        return false;
    }
    if (!keepFileMode(f.handle(), path, error)) return false;
    if (f.write(data) != data.size() || !f.commit()) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
        return false;
    }
    syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

bool atomicReplace(const QString& from, const QString& to, QString* error) {
    // Read-only is enough to flush, and works for a file without write permission.
    if (!syncPath(from, O_RDONLY)) {
        setError(error, QStringLiteral("Cannot flush %1: %2")
                            .arg(from, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        setError(error, QStringLiteral("Cannot replace %1: %2")
                            .arg(to, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    syncPath(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

bool keepFileMode(int fd, const QString& original, QString* error) {
    struct stat st;
    if (::stat(QFile::encodeName(original).constData(), &st) != 0) return true;
    // Owner and group first: a change of owner clears the set-id bits.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd, uid_t(-1), st.st_gid);
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
        setError(error, QStringLiteral("Cannot give the new file of %1 its permissions: %2")
                            .arg(original, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

}  // namespace qf::rt
