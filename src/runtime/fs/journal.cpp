#include "runtime/fs/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/door.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/pathtext.h"
#include "runtime/fs/resolve.h"

namespace qf::rt {

const HeldName& kRecordWork = held(Held::RecordWork);

namespace {

// A record file is this line, then the body:
// "QFRECORD <body length> <SHA-256 of the body in hex>\n".
constexpr char kMagic[] = "QFRECORD ";

QString why() {
    return systemWords(errno);
}

void recordError(QString* error, const QString& text) {
    if (error) *error = text;
}

QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Whether the name `name` of `folder` is, as itself, the file open as `fd`.
bool sameFile(int fd, const Folder& folder, const QString& name) {
    struct stat named {
    }, open{};
    return ::fstat(fd, &open) == 0 &&
           ::fstatat(folder.fd(), QFile::encodeName(name).constData(), &named,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// All the bytes of the open file `fd` from where it stands; nullopt with
// errno on a failed read.
std::optional<QByteArray> readWhole(int fd) {
    QByteArray data("", 0);  // an empty file reads as empty, not null
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return data;
        data.append(buffer, n);
    }
}

std::function<bool(const QString&)> gRecordWriteFault;

// Sets `error` for a record `shown` that cannot be written and answers false:
// a full disk named as such, else `told`, the words of the step that failed
// (empty: "Cannot write <shown>: " and why this user may not); errno kept.
bool writeFailed(QString* error, const Folder& folder, const QString& name, const QString& shown,
                 const QString& told = QString()) {
    const int cause = errno;
    const bool full = cause == ENOSPC || cause == EDQUOT;
    recordError(
        error,
        full ? QStringLiteral("Cannot write %1: the disk is full (%2)")
                   .arg(shown, systemWords(cause))
        : !told.isEmpty()
            ? told
            : QStringLiteral("Cannot write %1: %2").arg(shown, writeRefusal(folder, name, cause)));
    errno = cause;
    return false;
}

// The rights of those of the files `names` of `folder` that are ordinary
// files there now, never followed; each read through a descriptor of its
// own for its access list, by its bits where this user may not open it.
std::vector<Rights> rightsOfFiles(const Folder& folder, const QStringList& names) {
    std::vector<Rights> found;
    for (const QString& name : names) {
        struct stat st {};
        const Fd fd = folder.describe(name).kind == NameOnDisk::File ? folder.openFile(name) : Fd();
        if (fd && ::fstat(fd.get(), &st) == 0)
            found.push_back(rightsOf(fd.get(), st));
        else if (::fstatat(folder.fd(), QFile::encodeName(name).constData(), &st,
                           AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISREG(st.st_mode))
            found.push_back(rightsOf(-1, st));
    }
    return found;
}

// Writes `bytes` as the record file `name` of `folder`, as writeRecord does.
bool writeBytesAt(const Folder& folder, const QString& name, const QString& shown,
                  const QByteArray& bytes, QString* error, const QStringList& describes) {
    if (gRecordWriteFault && gRecordWriteFault(shown)) {
        errno = ENOSPC;
        return writeFailed(error, folder, name, shown);
    }
    QString told;
    const std::vector<Rights> described = rightsOfFiles(folder, describes);
    const QString work = flushedWorkFile(folder, name, kRecordWork, bytes, heldKindOf(name), &told,
                                         describes.isEmpty() ? nullptr : &described);
    if (work.isEmpty()) return writeFailed(error, folder, name, shown, told);
    faultPoint();
    // The one whole-file write's own placing, which means a record: a
    // folder that cannot be flushed after it is told, never taken as done.
    if (!atomicReplace(folder, work, name, &told, heldKindOf(name), !describes.isEmpty())) {
        const int cause = errno;
        folder.remove(work);
        errno = cause;
        return writeFailed(error, folder, name, shown, told);
    }
    return true;
}

bool writeRecordAt(const Folder& folder, const QString& name, const QString& shown,
                   const QByteArray& body, QString* error, const QStringList& describes = {}) {
    const QByteArray head = kMagic + QByteArray::number(body.size()) + ' ' + sha256(body) + '\n';
    return writeBytesAt(folder, name, shown, head + body, error, describes);
}

RecordRead readRecordAt(const Folder& folder, const QString& name, const QString& shown) {
    RecordRead read;
    QString reason;
    const Fd fd = folder.openFile(name, &reason);
    if (!fd && errno == ENOENT) return read;
    std::optional<QByteArray> bytes;
    if (fd) {
        bytes = readWhole(fd.get());
        if (!bytes) reason = why();
    }
    if (!bytes) {
        read.state = RecordRead::Damaged;
        read.error = QStringLiteral("Cannot read %1: %2").arg(shown, reason);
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
        read.error = QStringLiteral("%1 is damaged or was not written to its end").arg(shown);
        return read;
    }
    read.state = RecordRead::Whole;
    read.body = body;
    return read;
}

bool removeRecordAt(const Folder& folder, const QString& name, const QString& shown,
                    QString* error) {
    QString reason;
    if (!folder.remove(name, &reason) || !folder.flush(&reason)) {
        recordError(error, QStringLiteral("Cannot remove %1: %2").arg(shown, reason));
        return false;
    }
    return true;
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

bool lockHeldAt(const Folder& folder, const QString& name) {
    // No lock is held through a name that is no ordinary file: LiveLock
    // never opens one.
    const NameOnDisk found = folder.describe(name);
    if (found.kind != NameOnDisk::File) return false;
    const Fd fd = folder.openFile(name);
    if (!fd) return errno != ENOENT;
    return lockedByOthers(fd.get());
}

QByteArray hashAt(const Folder& folder, const QString& name, const QString& shown, QString* error) {
    QString reason;
    const Fd fd = folder.openFile(name, &reason);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (fd) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) reason = why();
            if (n <= 0) break;
            hash.addData(QByteArrayView(buffer, n));
        }
        if (reason.isEmpty()) return hash.result().toHex();
    }
    recordError(error, QStringLiteral("Cannot read %1: %2").arg(shown, reason));
    return {};
}

}  // namespace

void setRecordWriteFault(std::function<bool(const QString& path)> fault) {
    gRecordWriteFault = std::move(fault);
}

bool writeRecord(const Folder& folder, const QString& name, const QByteArray& body, QString* error,
                 const QStringList& describes) {
    return writeRecordAt(folder, name, folder.pathOf(name), body, error, describes);
}

bool putRecordBack(const Folder& folder, const QString& name, const QByteArray& raw, QString* error,
                   const QStringList& describes) {
    return writeBytesAt(folder, name, folder.pathOf(name), raw, error, describes);
}

bool writeRecord(const QString& path, const QByteArray& body, QString* error) {
    QString reason;
    const Folder folder = openFolder(folderOf(path), &reason);
    if (!folder.isOpen()) {
        const int cause = errno;
        recordError(error, QStringLiteral("Cannot write %1: %2").arg(path, reason));
        errno = cause;
        return false;
    }
    return writeRecordAt(folder, fileNameOf(path), path, body, error);
}

RecordRead readRecord(const Folder& folder, const QString& name) {
    return readRecordAt(folder, name, folder.pathOf(name));
}

RecordRead readRecord(const QString& path) {
    QString reason;
    const Folder folder = openFolder(folderOf(path), &reason);
    if (folder.isOpen()) return readRecordAt(folder, fileNameOf(path), path);
    RecordRead read;
    if (errno == ENOENT) return read;
    read.state = RecordRead::Damaged;
    read.error = QStringLiteral("Cannot read %1: %2").arg(path, reason);
    return read;
}

bool removeRecord(const Folder& folder, const QString& name, QString* error) {
    return removeRecordAt(folder, name, folder.pathOf(name), error);
}

bool removeRecord(const QString& path, QString* error) {
    QString reason;
    const Folder folder = openFolder(folderOf(path), &reason);
    if (folder.isOpen()) return removeRecordAt(folder, fileNameOf(path), path, error);
    if (errno == ENOENT) return true;
    recordError(error, QStringLiteral("Cannot remove %1: %2").arg(path, reason));
    return false;
}

bool LiveLock::acquire(const Folder& folder, const QString& name, QString* error, Mode mode) {
    return acquireAt(folder, name, folder.pathOf(name), error, mode);
}

bool LiveLock::acquire(const QString& path, QString* error, Mode mode) {
    release();
    QString reason;
    const Folder folder = openFolder(folderOf(path), &reason);
    if (!folder.isOpen()) {
        refusal_ = Failed;
        cause_ = errno;
        recordError(error, QStringLiteral("Cannot open %1: %2").arg(path, reason));
        return false;
    }
    return acquireAt(folder, fileNameOf(path), path, error, mode);
}

bool LiveLock::acquireAt(const Folder& at, const QString& name, const QString& path, QString* error,
                         Mode mode) {
    release();
    refusal_ = None;
    cause_ = 0;
    const short type = mode == Exclusive ? F_WRLCK : F_RDLCK;
    const auto refuse = [&](Refusal r, const QString& text) {
        refusal_ = r;
        if (r == Failed) cause_ = errno;
        recordError(error, text);
        return false;
    };
    QString reason;
    // Its own handle on the folder, for the removal at its release.
    Folder folder = at.duplicate(&reason);
    if (!folder.isOpen())
        return refuse(Failed, QStringLiteral("Cannot open %1: %2").arg(path, reason));
    const auto taken = [&] {
        // A link, a folder, a pipe: no lock file, and not ours to remove.
        errno = EEXIST;
        return refuse(Failed, QStringLiteral("Cannot open %1: %2").arg(path, reason));
    };
    const auto hold = [&](Fd fd) {
        fd_ = fd.release();
        folder_ = std::move(folder);
        name_ = name;
        return true;
    };
    // A file removed or made anew by another between our open and our lock
    // is not the lock any more: try again with the one that has the name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        Fd fd = openToWrite(folder, name, heldKindOf(name), {Opening::InPlace}, &reason);
        if (!fd && errno == ENOENT) {
            fd = openToWrite(folder, name, heldKindOf(name), {Opening::New, {}, 0666}, &reason);
            if (!fd && errno == EEXIST) continue;
            // Refused by the folder, which is named.
            if (!fd && (errno == EACCES || errno == EPERM))
                return refuse(Failed, QStringLiteral("Cannot make %1: %2").arg(path, reason));
            if (!fd) return refuse(Failed, QStringLiteral("Cannot open %1: %2").arg(path, reason));
            // Readable by every member of the group whatever this user's
            // umask, so that each can tell whether its owner works.
            struct stat made {};
            if (!folder.giveNewFileMode(fd.get(), &reason) || ::fstat(fd.get(), &made) != 0 ||
                ::fchmod(fd.get(), (made.st_mode & 07777) | S_IRGRP) != 0) {
                const int cause = errno;
                fd.reset();
                folder.remove(name);
                errno = cause;
                return refuse(Failed, QStringLiteral("Cannot make %1: %2").arg(path, why()));
            }
            reachStep(QStringLiteral("lock file made"), path);
        } else if (!fd && (errno == ELOOP || errno == EISDIR || errno == EINVAL)) {
            return taken();
        } else if (!fd && errno == EACCES) {
            // A lock file of a member who could not share it: held shared,
            // it says whether its owner works; free, it is replaced by one
            // every member can open, removed while we hold it.
            fd = folder.openFile(name, &reason);
            if (!fd && errno == ENOENT) continue;
            if (!fd && (errno == ELOOP || errno == EISDIR || errno == EINVAL)) return taken();
            if (!fd)
                return refuse(CannotTell,
                              QStringLiteral("%1 cannot be opened by this user, so whether it is "
                                             "in use cannot be told")
                                  .arg(path));
            if (!lockFile(fd.get(), F_RDLCK))
                return refuse(InUse, QStringLiteral("%1 is in use").arg(path));
            if (!sameFile(fd.get(), folder, name)) continue;
            if (mode == Shared) return hold(std::move(fd));
            // Our lock is only shared: a holder beside it keeps the file.
            if (lockedByOthers(fd.get()))
                return refuse(InUse, QStringLiteral("%1 is in use").arg(path));
            reachStep(QStringLiteral("stale lock tested"), path);
            const bool removed =
                ::unlinkat(folder.fd(), QFile::encodeName(name).constData(), 0) == 0;
            const int cause = errno;
            // One who locked the file between our test and its removal holds
            // it, so it is in use; asked again now that no one else can.
            const bool others = lockedByOthers(fd.get());
            fd.reset();
            if (others) return refuse(InUse, QStringLiteral("%1 is in use").arg(path));
            if (removed || cause == ENOENT) continue;
            errno = cause;
            return refuse(Failed, QStringLiteral("Cannot replace %1: %2").arg(path, why()));
        }
        if (!fd) return refuse(Failed, QStringLiteral("Cannot open %1: %2").arg(path, reason));
        if (!lockFile(fd.get(), type)) {
            const bool busy = errno == EAGAIN || errno == EACCES;
            const QString words = why();
            return busy ? refuse(InUse, QStringLiteral("%1 is in use").arg(path))
                        : refuse(Failed, QStringLiteral("Cannot lock %1: %2").arg(path, words));
        }
        if (!sameFile(fd.get(), folder, name)) continue;
        return hold(std::move(fd));
    }
    return refuse(InUse, QStringLiteral("%1 is in use").arg(path));
}

void LiveLock::release() {
    if (fd_ < 0) return;
    // Removed only while this lock is the only one on the file (a shared
    // one becomes exclusive for it), so that no other can have put a file
    // of its own there or hold this one.
    if (lockFile(fd_, F_WRLCK) && sameFile(fd_, folder_, name_))
        ::unlinkat(folder_.fd(), QFile::encodeName(name_).constData(), 0);
    ::close(fd_);
    fd_ = -1;
    folder_ = Folder();
    name_.clear();
}

bool lockHeld(const Folder& folder, const QString& name) {
    return lockHeldAt(folder, name);
}

bool lockHeld(const QString& path) {
    const Folder folder = openFolder(folderOf(path));
    if (!folder.isOpen()) return errno != ENOENT;
    return lockHeldAt(folder, fileNameOf(path));
}

QByteArray contentHash(const Folder& folder, const QString& name, QString* error) {
    return hashAt(folder, name, folder.pathOf(name), error);
}

QByteArray contentHash(const QString& path, QString* error) {
    QString reason;
    const std::optional<Resolved> file = resolve(path, &reason, nullptr, Reach::Read);
    if (!file) {
        recordError(error, QStringLiteral("Cannot read %1: %2").arg(path, reason));
        return {};
    }
    return hashAt(file->folder, file->name, path, error);
}

}  // namespace qf::rt
