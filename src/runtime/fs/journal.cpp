#include "runtime/fs/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/faultpoint.h"

namespace qf::rt {

namespace {

// A record file is this line, then the body:
// "QFRECORD <body length> <SHA-256 of the body in hex>\n".
constexpr char kMagic[] = "QFRECORD ";

QString why() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

void recordError(QString* error, const QString& text) {
    if (error) *error = text;
}

QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

struct stat statOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) st.st_ino = 0;
    return st;
}

bool sameFile(int fd, const QString& path) {
    struct stat named {};
    const struct stat open = statOf(fd);
    return ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace

namespace {

std::function<bool(const QString&)> gRecordWriteFault;

// The text for a record that cannot be written, a full disk named as such;
// errno keeps the cause.
bool writeFailed(QString* error, const QString& path) {
    const int cause = errno;
    const bool full = cause == ENOSPC || cause == EDQUOT;
    recordError(error,
                full ? QStringLiteral("Cannot write %1: the disk is full (%2)").arg(path, why())
                     : QStringLiteral("Cannot write %1: %2").arg(path, writeRefusal(path, cause)));
    errno = cause;
    return false;
}

// One lock of the whole file, on `fd`, not waiting.
bool lockFile(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether a lock of another open file is on the file of `fd`: a write lock
// is asked about, which every other lock would refuse. Asking needs no
// write access; a file that cannot be asked about counts as locked.
bool lockedByOthers(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

}  // namespace

void setRecordWriteFault(std::function<bool(const QString& path)> fault) {
    gRecordWriteFault = std::move(fault);
}

bool writeRecord(const QString& path, const QByteArray& body, QString* error) {
    if (gRecordWriteFault && gRecordWriteFault(path)) {
        errno = ENOSPC;
        return writeFailed(error, path);
    }
    const QByteArray head = kMagic + QByteArray::number(body.size()) + ' ' + sha256(body) + '\n';
    const QString work = flushedWorkFile(path, QStringLiteral(".qfrecord-"), head + body, error);
    if (work.isEmpty()) return writeFailed(error, path);
    const QByteArray native = QFile::encodeName(work);
    faultPoint();
    if (::rename(native.constData(), QFile::encodeName(path).constData()) != 0 ||
        !flushFolderOf(path)) {
        const int cause = errno;
        ::unlink(native.constData());
        errno = cause;
        return writeFailed(error, path);
    }
    return true;
}

RecordRead readRecord(const QString& path) {
    RecordRead read;
    QString reason;
    const std::optional<QByteArray> bytes = readRegularFile(path, &reason);
    if (!bytes) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT) return read;
        read.state = RecordRead::Damaged;
        read.error = QStringLiteral("Cannot read %1: %2").arg(path, reason);
        return read;
    }
    const QByteArray& data = *bytes;
    read.raw = data;
    read.state = RecordRead::Damaged;
    const qsizetype end = data.indexOf('\n');
    const QList<QByteArray> head = data.left(end).split(' ');
    bool number = false;
    const qsizetype size = head.size() == 3 ? head[1].toLongLong(&number) : -1;
    const QByteArray body = data.mid(end + 1);
    if (end < 0 || !data.startsWith(kMagic) || !number || size != body.size() ||
        head[2] != sha256(body)) {
        read.error = QStringLiteral("%1 is damaged or was not written to its end").arg(path);
        return read;
    }
    read.state = RecordRead::Whole;
    read.body = body;
    return read;
}

bool removeRecord(const QString& path, QString* error) {
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        recordError(error, QStringLiteral("Cannot remove %1: %2").arg(path, why()));
        return false;
    }
    if (!flushFolderOf(path)) {
        recordError(error, QStringLiteral("Cannot remove %1: %2").arg(path, why()));
        return false;
    }
    return true;
}

bool LiveLock::acquire(const QString& path, QString* error, Mode mode) {
    release();
    refusal_ = None;
    const QByteArray native = QFile::encodeName(path);
    const QString folder = QFileInfo(path).absolutePath();
    const short type = mode == Exclusive ? F_WRLCK : F_RDLCK;
    cause_ = 0;
    const auto refuse = [&](Refusal r, const QString& text) {
        refusal_ = r;
        if (r == Failed) cause_ = errno;
        recordError(error, text);
        return false;
    };
    // A file removed or made anew by another between our open and our lock
    // is not the lock any more: try again with the one that has the name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            // Refused by the folder, which is named.
            if (fd < 0 && (errno == EACCES || errno == EPERM)) {
                const int cause = errno;
                const QString text =
                    QStringLiteral("Cannot make %1: %2").arg(path, writeRefusal(path, cause));
                errno = cause;
                return refuse(Failed, text);
            }
            // Readable by every member of the group whatever this user's
            // umask, so that each can tell whether its owner works.
            struct stat made {};
            if (fd >= 0 && (!newFileMode(fd, folder, error) || ::fstat(fd, &made) != 0 ||
                            ::fchmod(fd, (made.st_mode & 07777) | S_IRGRP) != 0)) {
                cause_ = errno;
                recordError(error, QStringLiteral("Cannot make %1: %2").arg(path, why()));
                ::unlink(native.constData());
                ::close(fd);
                refusal_ = Failed;
                return false;
            }
            if (fd >= 0) reachStep(QStringLiteral("lock file made"), path);
        } else if (fd < 0 && errno == EACCES) {
            // A lock file of a member who could not share it: held shared,
            // it says whether its owner works; free, it is replaced by one
            // every member can open, removed while we hold it.
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) continue;
            if (fd < 0)
                return refuse(CannotTell,
                              QStringLiteral("%1 cannot be opened by this user, so whether it is "
                                             "in use cannot be told")
                                  .arg(path));
            if (!lockFile(fd, F_RDLCK)) {
                ::close(fd);
                return refuse(InUse, QStringLiteral("%1 is in use").arg(path));
            }
            if (!sameFile(fd, path)) {
                ::close(fd);
                continue;
            }
            if (mode == Shared) {
                fd_ = fd;
                path_ = path;
                return true;
            }
            // Our lock is only shared: a holder beside it keeps the file.
            if (lockedByOthers(fd)) {
                ::close(fd);
                return refuse(InUse, QStringLiteral("%1 is in use").arg(path));
            }
            reachStep(QStringLiteral("stale lock tested"), path);
            const bool removed = ::unlink(native.constData()) == 0;
            const int cause = errno;
            // One who locked the file between our test and its removal holds
            // it, so it is in use; asked again now that no one else can.
            const bool taken = lockedByOthers(fd);
            ::close(fd);
            if (taken) return refuse(InUse, QStringLiteral("%1 is in use").arg(path));
            if (removed || cause == ENOENT) continue;
            errno = cause;
            return refuse(Failed, QStringLiteral("Cannot replace %1: %2").arg(path, why()));
        }
        if (fd < 0) return refuse(Failed, QStringLiteral("Cannot open %1: %2").arg(path, why()));
        if (!lockFile(fd, type)) {
            const bool busy = errno == EAGAIN || errno == EACCES;
            const QString cause = why();
            const int number = errno;
            ::close(fd);
            errno = number;
            return busy ? refuse(InUse, QStringLiteral("%1 is in use").arg(path))
                        : refuse(Failed, QStringLiteral("Cannot lock %1: %2").arg(path, cause));
        }
        if (!sameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = path;
        return true;
    }
    return refuse(InUse, QStringLiteral("%1 is in use").arg(path));
}

void LiveLock::release() {
    if (fd_ < 0) return;
    // Removed only while this lock is the only one on the file (a shared
    // one becomes exclusive for it), so that no other can have put a file
    // of its own there or hold this one.
    if (lockFile(fd_, F_WRLCK) && sameFile(fd_, path_))
        ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

bool lockHeld(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool tested = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
    ::close(fd);
    return !tested || lock.l_type != F_UNLCK;
}

QByteArray contentHash(const QString& path, QString* error) {
    QString reason;
    const int fd = openRegularFile(path, false, &reason);
    QFile file;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ||
        !hash.addData(&file) || file.error() != QFileDevice::NoError) {
        if (fd >= 0 && !file.isOpen()) ::close(fd);
        recordError(
            error,
            QStringLiteral("Cannot read %1: %2").arg(path, fd < 0 ? reason : file.errorString()));
        return {};
    }
    return hash.result().toHex();
}

}  // namespace qf::rt
