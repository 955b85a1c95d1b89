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

bool writeRecord(const QString& path, const QByteArray& body, QString* error) {
    const QByteArray head = kMagic + QByteArray::number(body.size()) + ' ' + sha256(body) + '\n';
    const QString work = flushedWorkFile(path, QStringLiteral(".qfrecord-"), head + body, error);
    if (work.isEmpty()) return false;
    if (::rename(QFile::encodeName(work).constData(), QFile::encodeName(path).constData()) != 0) {
        const int cause = errno;
        recordError(error, QStringLiteral("Cannot write %1: %2").arg(path, why()));
        ::unlink(QFile::encodeName(work).constData());
        errno = cause;
        return false;
    }
    flushFolderOf(path);
    return true;
}

RecordRead readRecord(const QString& path) {
    RecordRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return read;
        read.state = RecordRead::Damaged;
        read.error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return read;
    }
    const QByteArray data = file.readAll();
    read.state = RecordRead::Damaged;
    if (file.error() != QFileDevice::NoError) {
        read.error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return read;
    }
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
    flushFolderOf(path);
    return true;
}

bool LiveLock::acquire(const QString& path, QString* error) {
    release();
    const QByteArray native = QFile::encodeName(path);
    const QString folder = QFileInfo(path).absolutePath();
    // A file removed or made anew by another between our open and our lock
    // is not the lock any more: try again with the one that has the name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd >= 0 && !newFileMode(fd, folder, error)) {
                ::unlink(native.constData());
                ::close(fd);
                return false;
            }
        } else if (fd < 0 && errno == EACCES && !lockHeld(path)) {
            // A free lock file left by a member who could not share it:
            // the folder lets us put our own in its place.
            if (::unlink(native.constData()) == 0) continue;
        }
        if (fd < 0) {
            recordError(error, QStringLiteral("Cannot open %1: %2").arg(path, why()));
            return false;
        }
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const bool busy = errno == EAGAIN || errno == EACCES;
            recordError(error, busy ? QStringLiteral("%1 is in use").arg(path)
                                    : QStringLiteral("Cannot lock %1: %2").arg(path, why()));
            ::close(fd);
            return false;
        }
        if (!sameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = path;
        return true;
    }
    recordError(error, QStringLiteral("%1 is in use").arg(path));
    return false;
}

void LiveLock::release() {
    if (fd_ < 0) return;
    // Still held here, so no other can have put a file of its own there.
    if (sameFile(fd_, path_)) ::unlink(QFile::encodeName(path_).constData());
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
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) ||
        file.error() != QFileDevice::NoError) {
        recordError(error, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return {};
    }
    return hash.result().toHex();
}

}  // namespace qf::rt
