#include "runtime/fs/atomicfile.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/fs/standsfor.h"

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

uid_t writingUser() {
    // The file-system identity, which the system checks every write against:
    // an invalid id changes nothing and answers the one in force.
    return uid_t(::setfsuid(uid_t(-1)));
}

QString userName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QStringLiteral("the user %1").arg(QString::fromLocal8Bit(found->pw_name));
    return QStringLiteral("the user number %1").arg(uid);
}

}  // namespace

QString writeRefusal(const QString& path, int cause) {
    if (cause != EACCES && cause != EPERM) return QString::fromLocal8Bit(std::strerror(cause));
    const QString folder = QFileInfo(path).absolutePath();
    const QString shown = QDir::toNativeSeparators(folder);
    const QByteArray dirName = QFile::encodeName(folder), native = QFile::encodeName(path);
    // Checked as the system checks the write: with the file-system identity.
    if (::faccessat(AT_FDCWD, dirName.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral(
                   "this user may not make or replace files in its folder %1. Let this user "
                   "write in that folder")
            .arg(shown);
    struct stat dir {
    }, file{};
    if (::stat(dirName.constData(), &dir) != 0 || ::lstat(native.constData(), &file) != 0)
        return QString::fromLocal8Bit(std::strerror(cause));
    const uid_t me = writingUser();
    if ((dir.st_mode & S_ISVTX) && file.st_uid != me && dir.st_uid != me && me != 0)
        return QStringLiteral(
                   "it belongs to %1, and its folder %2 lets only the owner of a file replace or "
                   "remove it. It can be removed by %1 or by the owner of that folder")
            .arg(userName(file.st_uid), shown);
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
        return QStringLiteral(
                   "this user may not write it. Its owner, %1, can let this user write it")
            .arg(userName(file.st_uid));
    return QString::fromLocal8Bit(std::strerror(cause));
}

QString linkRefusal(const QString& link, bool further) {
    const QByteArray native = QFile::encodeName(link);
    const QString folder = QFileInfo(link).absolutePath();
    struct stat own {
    }, dir{};
    if (::lstat(native.constData(), &own) != 0 || !S_ISLNK(own.st_mode) ||
        ::stat(QFile::encodeName(folder).constData(), &dir) != 0)
        return {};
    // Others may put a link here: only one its writer or the folder's owner
    // made is followed, as the system follows links in a folder open to all.
    const bool shared = dir.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH);
    const uid_t me = writingUser();
    if (!shared || own.st_uid == me || own.st_uid == dir.st_uid) return {};
    const QString to = nameOnDisk(link).target;
    const QString owner = userName(own.st_uid);
    // A link further on is named, as the one the words are about.
    const QString subject =
        further ? QStringLiteral("it leads to %1, which is").arg(QDir::toNativeSeparators(link))
                : QStringLiteral("it is");
    return QStringLiteral(
               "%1 a link to %2 that belongs to %3, and in its folder %4, which other users "
               "may write in, only a link of this user or of the folder's owner is written "
               "through. %5")
        .arg(subject, to, owner, QDir::toNativeSeparators(folder),
             dir.st_mode & S_ISVTX
                 ? QStringLiteral("It can be removed by %1 or by the owner of that folder")
                       .arg(owner)
                 : QStringLiteral("Remove it, and the file is written in its place"));
}

namespace {

// The work file for `path`, its failures told for the name `shown`.
QString workFileFor(const QString& path, const QString& shown, const QString& prefix,
                    const QByteArray& data, QString* error);

// atomicReplace, its failures told for the name `shown`.
bool replaceNamed(const QString& from, const QString& to, const QString& shown, QString* error);

}  // namespace

bool atomicWrite(const QString& path, const QByteArray& data, QString* error) {
    // A link is written through, to the file it leads to, where this user
    // could have made it; one in a circle or to nowhere is replaced by the
    // file.
    if (const QString refused = replaceThroughLinkRefusal(path); !refused.isEmpty()) {
        const int cause = errno;
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, refused));
        errno = cause;
        return false;
    }
    const QString target = fileStandsFor(path);
    // Told by the name the clerk knows, and where a link led.
    const QString shown =
        target == path
            ? path
            : QStringLiteral("%1 (a link to %2)").arg(path, QDir::toNativeSeparators(target));
    // Only a regular file this user may write is replaced: the rename would
    // put a file in the place of a pipe or a device, and of a file only its
    // owner may write wherever the folder may be written.
    const QByteArray native = QFile::encodeName(target);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            setError(error, QStringLiteral("Cannot write %1: %2. Remove it or give it another name")
                                .arg(path, notAnOrdinaryFile(path)));
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        // One removed by another workstation meanwhile is simply made anew.
        if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
            const int cause = errno;
            setError(error,
                     QStringLiteral("Cannot write %1: %2").arg(shown, writeRefusal(target, cause)));
            errno = cause;
            return false;
        }
    }
    const QString work = workFileFor(target, shown, QStringLiteral(".qfwrite-"), data, error);
    if (work.isEmpty()) return false;
    if (!replaceNamed(work, target, shown, error)) {
        const int cause = errno;
        ::unlink(QFile::encodeName(work).constData());
        errno = cause;
        return false;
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
    // Owner and group first: a change of owner clears the set-id bits.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd, uid_t(-1), st.st_gid);
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
        setError(error, QStringLiteral("Cannot give the new file of %1 its permissions: %2")
                            .arg(original, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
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
    mode_t mode = umaskFileMode();
    struct stat dir, file;
    if (::stat(QFile::encodeName(folder).constData(), &dir) == 0 &&
        (::fchown(fd, uid_t(-1), dir.st_gid) == 0 ||
         (::fstat(fd, &file) == 0 && file.st_gid == dir.st_gid)) &&
        (dir.st_mode & S_IWGRP))
        mode |= S_IRGRP | S_IWGRP;
    if (::fchmod(fd, mode) != 0) {
        setError(error, QStringLiteral("Cannot give a new file in %1 its permissions: %2")
                            .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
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
