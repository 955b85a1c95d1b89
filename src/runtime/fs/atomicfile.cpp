#include "runtime/fs/atomicfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/fs/filemode.h"
#include "runtime/fs/resolve.h"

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

namespace {

// The work file for `path`, its failures told for the name `shown`.
QString workFileFor(const QString& path, const QString& shown, const QString& prefix,
                    const QByteArray& data, QString* error);

// atomicReplace, its failures told for the name `shown`.
bool replaceNamed(const QString& from, const QString& to, const QString& shown, QString* error);

}  // namespace

bool atomicWrite(const QString& path, const QByteArray& data, QString* error) {
    // Each failure told with what frees its cause at `where`.
    const auto refused = [&](const QString& why, const QString& where,
                             FailCause otherwise = FailCause::Unreached) {
        const int cause = errno;
        setError(error, withRemedy(why, failCauseOf(cause, otherwise), where));
        errno = cause;
        return false;
    };
    // A link is written through, to the file it leads to, where the link
    // rule lets it be followed; one to nothing makes the file where it
    // points. One that leads nowhere a file can be made is told as a name
    // that holds no file.
    QString why, at;
    const std::optional<Resolved> file = resolve(path, &why, &at);
    if (!file)
        return refused(QStringLiteral("Cannot write %1: %2").arg(path, why), at,
                       FailCause::NotAFile);
    const QString target = file->path();
    // Told by the name the clerk knows, and where a link led.
    const QString shown = file->shown();
    // Only a regular file this user may write is replaced: the rename would
    // put a file in the place of a pipe or a device, and of a file only its
    // owner may write wherever the folder may be written.
    const NameOnDisk& found = file->found;
    if (found.kind != NameOnDisk::Nothing && found.kind != NameOnDisk::File) {
        errno = found.isFolder() ? EISDIR : EINVAL;
        return refused(
            QStringLiteral("Cannot write %1: %2")
                .arg(path, file->throughLink() ? notAnOrdinaryFile(path)
                                               : QStringLiteral("it is not an ordinary file but %1")
                                                     .arg(fileKind(found.mode))),
            path);
    }
    // One removed by another workstation meanwhile is simply made anew.
    if (found.kind == NameOnDisk::File &&
        ::faccessat(file->folder.fd(), QFile::encodeName(file->name).constData(), W_OK,
                    AT_EACCESS) != 0 &&
        errno != ENOENT) {
        const int cause = errno;
        const QString words = writeRefusal(file->folder, file->name, cause);
        errno = cause;
        return refused(QStringLiteral("Cannot write %1: %2").arg(shown, words), target);
    }
    QString told;
    const QString work = workFileFor(target, shown, QStringLiteral(".qfwrite-"), data, &told);
    if (work.isEmpty()) return refused(told, target);
    if (!replaceNamed(work, target, shown, &told)) {
        const int cause = errno;
        ::unlink(QFile::encodeName(work).constData());
        errno = cause;
        return refused(told, target);
    }
    return true;
}

int openRegularFile(const QString& path, bool writable, QString* reason) {
    const QByteArray native = QFile::encodeName(path);
    // Not waiting: a pipe opens at once (and is refused below), a device
    // that would wait for a carrier too.
    const int fd = ::open(native.constData(),
                          (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    int cause = errno;
    struct stat st {};
    const bool looked = fd >= 0 ? ::fstat(fd, &st) == 0 : ::stat(native.constData(), &st) == 0;
    if (fd >= 0 && !looked) cause = errno;
    if (fd >= 0 && looked && S_ISREG(st.st_mode)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return fd;
    }
    // What the name is where that refused the open (a folder to write, a
    // socket) as where the open gave something else.
    if (fd >= 0) ::close(fd);
    if (looked && !S_ISREG(st.st_mode)) {
        // A link is named with where it leads.
        const QString what = notAnOrdinaryFile(path);
        setError(reason,
                 what.isEmpty()
                     ? QStringLiteral("it is not an ordinary file but %1").arg(fileKind(st.st_mode))
                     : what);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else {
        setError(reason, QString::fromLocal8Bit(std::strerror(cause)));
        errno = cause;
    }
    return -1;
}

std::optional<QByteArray> readRegularFile(const QString& path, QString* reason, qint64 limit) {
    const int fd = openRegularFile(path, false, reason);
    if (fd < 0) return std::nullopt;
    const auto tooLarge = [&] {
        ::close(fd);
        setError(reason, QStringLiteral("it holds more than %1 bytes").arg(limit));
        errno = EFBIG;
        return std::nullopt;
    };
    struct stat st {};
    if (limit > 0 && ::fstat(fd, &st) == 0 && st.st_size > limit) return tooLarge();
    QByteArray data("", 0);  // an empty file reads as empty, not null
    char buffer[65536];
    for (;;) {
        if (limit > 0 && data.size() > limit) return tooLarge();
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int cause = errno;
            ::close(fd);
            setError(reason, QString::fromLocal8Bit(std::strerror(cause)));
            errno = cause;
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

QString flushedWorkFile(const QString& path, const QString& prefix, const QByteArray& data,
                        QString* error) {
    return workFileFor(path, path, prefix, data, error);
}

namespace {

QString workFileFor(const QString& path, const QString& shown, const QString& prefix,
                    const QByteArray& data, QString* error) {
    const QString folder = QFileInfo(path).absolutePath();
    clearStaleWorkFiles(folder, prefix, QString());
    const QString work = processWorkFile(
        folder, prefix, QStringLiteral("-%1").arg(QRandomGenerator::global()->generate(), 0, 36));
    const QByteArray native = QFile::encodeName(work);
    // Made for this user alone, then given the mode the file will have, all
    // before its first byte: a work file of an owner-only file never shows
    // its bytes to others, also where a stop leaves it.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const auto failed = [&] {
        const int cause = errno;
        setError(error, QStringLiteral("Cannot write %1: %2")
                            .arg(shown, fd < 0 ? writeRefusal(path, cause)
                                               : QString::fromLocal8Bit(std::strerror(cause))));
        if (fd >= 0) {
            ::close(fd);
            ::unlink(native.constData());
        }
        errno = cause;
        return QString();
    };
    if (fd < 0) return failed();
    if (!keepFileMode(fd, path, error)) {
        const int cause = errno;
        ::close(fd);
        ::unlink(native.constData());
        errno = cause;
        return {};
    }
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed();
        if (n == 0) {
            errno = ENOSPC;
            return failed();
        }
        done += n;
    }
    if (::fsync(fd) != 0) return failed();
    ::close(fd);
    return work;
}

bool replaceNamed(const QString& from, const QString& to, const QString& shown, QString* error) {
    // The new file takes the place, and so the mode and group, of the old one.
    // Read-only is enough for that and to flush, and works for a file without
    // write permission.
    const int fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && QFileInfo::exists(to) && !keepFileMode(fd, to, error)) {
        ::close(fd);
        return false;
    }
    if (fd < 0 || ::fsync(fd) != 0) {
        setError(error, QStringLiteral("Cannot flush %1: %2")
                            .arg(from, QString::fromLocal8Bit(std::strerror(errno))));
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int cause = errno;
        setError(error,
                 QStringLiteral("Cannot replace %1: %2").arg(shown, writeRefusal(to, cause)));
        errno = cause;
        return false;
    }
    syncPath(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

}  // namespace

bool flushFolderOf(const QString& file) {
    return syncPath(QFileInfo(file).absolutePath(), O_RDONLY | O_DIRECTORY);
}

bool createWhole(const QString& path, const QByteArray& data, bool* exists, QString* error) {
    if (exists) *exists = false;
    // Under a name of this process's own; what a stopped one left goes.
    const QString workFile = flushedWorkFile(path, QStringLiteral(".qfnew-"), data, error);
    if (workFile.isEmpty()) return false;
    // Given the name only while no file has it; file systems without such a
    // rename get a link, which refuses a taken name too.
    const QByteArray work = QFile::encodeName(workFile);
    const QByteArray to = QFile::encodeName(path);
    bool placed =
        ::renameat2(AT_FDCWD, work.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
    if (!placed && (errno == EINVAL || errno == ENOSYS))
        placed = ::link(work.constData(), to.constData()) == 0;
    const int why = errno;
    ::unlink(work.constData());  // after a rename no file has that name any more
    if (!placed) {
        if (exists) *exists = why == EEXIST;
        setError(error, QStringLiteral("Cannot write %1: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(why))));
        return false;
    }
    flushFolderOf(path);
    return true;
}

bool atomicReplace(const QString& from, const QString& to, QString* error) {
    return replaceNamed(from, to, to, error);
}

bool keepFileMode(int fd, const QString& original, QString* error) {
    struct stat st;
    if (::stat(QFile::encodeName(original).constData(), &st) != 0)
        return newFileMode(fd, QFileInfo(original).absolutePath(), error);
    QString why;
    if (giveFileMode(fd, &st, nullptr, &why)) return true;
    setError(
        error,
        QStringLiteral("Cannot give the new file of %1 its permissions: %2").arg(original, why));
    return false;
}

mode_t umaskFileMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    mode_t mask = 022;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) mask = mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 0666 & ~mask;
}

bool newFileMode(int fd, const QString& folder, QString* error) {
    struct stat dir {};
    QString why;
    const bool looked = ::stat(QFile::encodeName(folder).constData(), &dir) == 0;
    if (giveFileMode(fd, nullptr, looked ? &dir : nullptr, &why)) return true;
    setError(error,
             QStringLiteral("Cannot give a new file in %1 its permissions: %2").arg(folder, why));
    return false;
}

bool giveFileMode(int fd, const struct stat* original, const struct stat* folder, QString* why) {
    const auto failed = [&] {
        const int cause = errno;
        if (why) *why = QString::fromLocal8Bit(std::strerror(cause));
        errno = cause;
        return false;
    };
    if (original) {
        // Owner and group first: a change of owner clears the set-id bits.
        if (::fchown(fd, original->st_uid, original->st_gid) != 0)
            (void)!::fchown(fd, uid_t(-1), original->st_gid);
        return ::fchmod(fd, original->st_mode & 07777) == 0 || failed();
    }
    mode_t mode = umaskFileMode();
    struct stat file {};
    if (folder &&
        (::fchown(fd, uid_t(-1), folder->st_gid) == 0 ||
         (::fstat(fd, &file) == 0 && file.st_gid == folder->st_gid)) &&
        (folder->st_mode & S_IWGRP))
        mode |= S_IRGRP | S_IWGRP;
    return ::fchmod(fd, mode) == 0 || failed();
}

bool makeSharedFolder(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    const auto failed = [&] {
        setError(error, QStringLiteral("Cannot make the folder %1: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    };
    if (::mkdir(native.constData(), 0777) != 0) return failed();
    struct stat parent, made;
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &parent) != 0 ||
        ::stat(native.constData(), &made) != 0)
        return failed();
    if (made.st_gid != parent.st_gid && ::chown(native.constData(), uid_t(-1), parent.st_gid) == 0)
        made.st_gid = parent.st_gid;
    if (made.st_gid == parent.st_gid && (parent.st_mode & S_IWGRP) &&
        ::chmod(native.constData(), (made.st_mode & 07777) | S_IRWXG) != 0)
        return failed();
    return true;
}

QString processWorkFile(const QString& folder, const QString& prefix, const QString& suffix) {
    return QDir(folder).filePath(prefix + QSysInfo::machineHostName() +
                                 QStringLiteral("-%1").arg(::getpid()) + suffix);
}

void clearStaleWorkFiles(const QString& folder, const QString& prefix, const QString& suffix) {
    const QString host = QSysInfo::machineHostName();
    const QDir dir(folder);
    for (const QString& name : dir.entryList({prefix + host + QLatin1Char('*') + suffix},
                                             QDir::Files | QDir::Dirs | QDir::Hidden)) {
        // Read from the right: a host name may hold '-' and digits, so that
        // "<prefix>vm-4000000-12" is host "vm-4000000", process 12.
        QString rest = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (suffix.isEmpty()) rest = rest.section(QLatin1Char('-'), 0, -2);
        const int dash = int(rest.lastIndexOf(QLatin1Char('-')));
        if (dash < 0 || rest.left(dash) != host) continue;
        bool number = false;
        const pid_t pid = pid_t(rest.mid(dash + 1).toLong(&number));
        if (!number || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        // A link under the name goes as a link: what it leads to is not ours.
        removeWorkName(dir.filePath(name));
    }
}

}  // namespace qf::rt
