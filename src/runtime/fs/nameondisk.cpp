#include "runtime/fs/nameondisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <vector>

namespace qf::rt {

namespace {

NameOnDisk::Kind kindOf(mode_t mode) {
    return S_ISREG(mode)   ? NameOnDisk::File
           : S_ISDIR(mode) ? NameOnDisk::Folder
           : S_ISLNK(mode) ? NameOnDisk::Link
                           : NameOnDisk::Other;
}

QString systemWords(int cause) {
    return QString::fromLocal8Bit(std::strerror(cause));
}

void setWhy(QString* why, const QString& text) {
    if (why) *why = text;
}

// Removes everything in the folder open as `fd` (taken), entering only real
// folders, each opened without following a link; false with errno at the
// first thing that stays.
bool emptyFolder(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int cause = errno;
        ::close(fd);
        errno = cause;
        return false;
    }
    // Listed before anything goes, so that removing does not disturb the listing.
    std::vector<QByteArray> names;
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    const int at = ::dirfd(dir);
    bool emptied = true;
    int cause = 0;
    for (const QByteArray& name : names) {
        struct stat st {};
        if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
        } else if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(at, name.constData(), 0) == 0 || errno == ENOENT) continue;
        } else {
            const int sub =
                ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0 && emptyFolder(sub) && ::unlinkat(at, name.constData(), AT_REMOVEDIR) == 0)
                continue;
        }
        emptied = false;
        cause = errno;
    }
    ::closedir(dir);
    errno = cause;
    return emptied;
}

}  // namespace

NameOnDisk nameOnDisk(const QString& path) {
    NameOnDisk name;
    const QByteArray native = QFile::encodeName(path);
    struct stat own {};
    if (path.isEmpty() || ::lstat(native.constData(), &own) != 0) return name;
    name.mode = own.st_mode;
    name.kind = kindOf(own.st_mode);
    if (name.kind != NameOnDisk::Link) return name;
    char target[4096];
    const ssize_t n = ::readlink(native.constData(), target, sizeof target - 1);
    name.target = n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : path;
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        name.reached = st.st_mode;
        name.leadsTo = kindOf(st.st_mode);
    } else {
        name.unreached = errno;
    }
    return name;
}

QString NameOnDisk::what() const {
    switch (kind) {
        case Nothing:
            return QStringLiteral("nothing");
        case File:
        case Folder:
        case Other:
            return fileKind(mode);
        case Link:
            break;
    }
    if (leadsTo != Nothing)
        return QStringLiteral("a link to %1, which is %2").arg(target, fileKind(reached));
    if (unreached == ELOOP)
        return QStringLiteral("a link in a circle of links that lead to no file");
    if (unreached == ENOENT || unreached == ENOTDIR)
        return QStringLiteral("a link to %1, which does not exist").arg(target);
    return QStringLiteral("a link to %1, which cannot be reached: %2")
        .arg(target, systemWords(unreached));
}

QString NameOnDisk::notAFile() const {
    if (kind == Nothing || reachesFile()) return {};
    if (kind != Link)
        return QStringLiteral("it is not an ordinary file but %1").arg(fileKind(mode));
    if (leadsTo != Nothing)
        return QStringLiteral("it is a link to %1, which is not an ordinary file but %2")
            .arg(target, fileKind(reached));
    return QStringLiteral("it is ") + what();
}

QString fileKind(mode_t mode) {
    return S_ISDIR(mode)                    ? QStringLiteral("a folder")
           : S_ISFIFO(mode)                 ? QStringLiteral("a pipe")
           : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("a device")
           : S_ISSOCK(mode)                 ? QStringLiteral("a socket")
                                            : QStringLiteral("a file");
}

QString notAnOrdinaryFile(const QString& path) {
    return nameOnDisk(path).notAFile();
}

bool nameTaken(const QString& path) {
    return nameOnDisk(path).kind != NameOnDisk::Nothing;
}

bool removeFolderTree(const QString& path, QString* why) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return true;
    if (fd < 0) {
        const NameOnDisk name = nameOnDisk(path);
        setWhy(why, name.kind == NameOnDisk::Folder
                        ? QStringLiteral("Cannot remove %1: %2").arg(path, systemWords(errno))
                        : QStringLiteral("%1 was left: it is %2, not a folder of its own")
                              .arg(path, name.what()));
        return false;
    }
    if (emptyFolder(fd) && (::rmdir(native.constData()) == 0 || errno == ENOENT)) return true;
    setWhy(why, QStringLiteral("Cannot remove %1: %2").arg(path, systemWords(errno)));
    return false;
}

bool removeWorkName(const QString& path, QString* why) {
    if (nameOnDisk(path).isFolder()) return removeFolderTree(path, why);
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) == 0 || errno == ENOENT) return true;
    setWhy(why, QStringLiteral("Cannot remove %1: %2").arg(path, systemWords(errno)));
    return false;
}

}  // namespace qf::rt
