#include "runtime/table/tablereplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/resolve.h"
#include "runtime/table/fileio.h"
#include "runtime/table/tablelocks.h"

namespace qf::rt::tablereplace {

namespace {

constexpr qsizetype kBufferSize = 256 * 1024;

using fileio::sysError;

bool exists(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The file the name `file` stands for (resolve): where a link the link rule
// lets be followed leads, also to nothing; `file` itself otherwise.
QString standsFor(const QString& file) {
    const std::optional<Resolved> found = resolve(file);
    return found ? found->path() : file;
}

// Why the file `name` stands for cannot be replaced through it: a link the
// link rule refuses, one that leads nowhere, or the folder it leads to may
// not be written (errno the cause); empty for a name that is no link.
QString throughLinkRefusal(const QString& name) {
    QString why;
    const std::optional<Resolved> found = resolve(name, &why);
    if (!found) return why;
    return found->throughLink() ? replaceRefusal(*found) : QString();
}

// The protocol's files lie beside the file a name stands for: a table
// reached through a link is replaced where the link leads, and the link stays.
QString beside(const QString& file, const QString& suffix) {
    const QFileInfo fi(standsFor(file));
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + suffix;
}

bool syncFolder(const QString& file) {
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool setError(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Copies `from` to the new file `to` (another file system's), flushed to
// disk; on failure nothing of `to` is left and errno holds the cause.
bool copyAcross(const QString& from, const QString& to) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const QByteArray target = QFile::encodeName(to);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buffer[65536];
    for (qint64 at = 0; ok;) {
        const qint64 n = fileio::readSome(in, buffer, sizeof buffer, at);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = fileio::writeAll(out, buffer, n, at);
        at += n;
    }
    ok = ok && ::fsync(out) == 0;
    const int cause = errno;
    ::close(in);
    if (out >= 0) ::close(out);
    if (!ok && out >= 0) ::unlink(target.constData());
    errno = cause;
    return ok;
}

std::function<int(const QString&)> gMarkerFault;
std::shared_ptr<OpenPolicy> gPolicy;

}  // namespace

void setMarkerFault(std::function<int(const QString& marker)> fault) {
    gMarkerFault = std::move(fault);
}

QString workPath(const QString& target) {
    return beside(target, QStringLiteral(".new"));
}

QString markerPath(const QString& tableFile) {
    return beside(tableFile, QStringLiteral(".replace"));
}

Leftover leftover(const QString& tableFile, const QString& memoFile) {
    if (exists(markerPath(tableFile))) return Leftover::Committed;
    if (exists(workPath(tableFile)) || exists(workPath(memoFile))) return Leftover::WorkFiles;
    return Leftover::None;
}

bool discard(const QString& tableFile, const QString& memoFile, QString* error) {
    if (const auto policy = gPolicy)
        for (const QString& work : {workPath(tableFile), workPath(memoFile)})
            if (exists(work))
                if (const QString why = policy->keeps(work); !why.isEmpty())
                    return setError(error, why);
    QFile::remove(workPath(tableFile));
    QFile::remove(workPath(memoFile));
    return true;
}

void setOpenPolicy(std::shared_ptr<OpenPolicy> policy) {
    gPolicy = std::move(policy);
}

QString openRefusal(const QString& tableFile) {
    const auto policy = gPolicy;  // kept alive while it answers
    return policy ? policy->refusal(tableFile) : QString();
}

bool commit(const QString& tableFile, const QString& memoFile, bool* committed, QString* error) {
    *committed = false;
    const QString marker = markerPath(tableFile);
    const int injected = gMarkerFault ? gMarkerFault(marker) : 0;
    errno = injected;
    const int fd = injected != 0 ? -1
                                 : ::open(QFile::encodeName(marker).constData(),
                                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::close(fd) != 0 || !syncFolder(marker)) {
        // The cause is read before the removal sets errno again.
        const QString why = sysError();
        QFile::remove(marker);
        return setError(error, QStringLiteral("Cannot write %1: %2").arg(marker, why));
    }
    *committed = true;
    fileio::faultPoint();
    return finish(tableFile, memoFile, false, error);
}

bool finish(const QString& tableFile, const QString& memoFile, bool lockNewTable, QString* error) {
    // The memo file first: until the table file is in place, a reader that
    // finds no marker would take the old table with the new memo file, and
    // the marker is only removed once both have moved.
    const QString newMemo = workPath(memoFile);
    const QString table = standsFor(tableFile), memo = standsFor(memoFile);
    if (exists(newMemo) && !fileio::rename(QFile::encodeName(newMemo).constData(),
                                           QFile::encodeName(memo).constData())) {
        // Told, with errno the cause still.
        const int cause = errno;
        setError(error,
                 QStringLiteral("Cannot replace %1: %2").arg(memoFile, writeRefusal(memo, cause)));
        errno = cause;
        return false;
    }
    const QString newTable = workPath(tableFile);
    int held = -1;
    if (exists(newTable)) {
        // Held until the marker is gone, so no one packs the new table before.
        if (lockNewTable) {
            held = ::open(QFile::encodeName(newTable).constData(), O_RDWR | O_CLOEXEC);
            QString why;
            if (held < 0 ||
                !tablelock::tryLock(held, tablelock::openMode(), tablelock::Kind::Write, &why)) {
                if (held >= 0) ::close(held);
                return setError(error, QStringLiteral("Cannot lock %1.").arg(newTable));
            }
        }
        if (!fileio::rename(QFile::encodeName(newTable).constData(),
                            QFile::encodeName(table).constData())) {
            const int cause = errno;
            const QString why = writeRefusal(table, cause);
            if (held >= 0) ::close(held);
            setError(error, QStringLiteral("Cannot replace %1: %2").arg(tableFile, why));
            errno = cause;
            return false;
        }
    }
    syncFolder(table);
    const QString marker = markerPath(tableFile);
    const bool removed = ::unlink(QFile::encodeName(marker).constData()) == 0 || errno == ENOENT;
    const QString why = sysError();
    syncFolder(table);
    if (held >= 0) ::close(held);
    if (!removed) return setError(error, QStringLiteral("Cannot remove %1: %2").arg(marker, why));
    fileio::faultPoint();
    return true;
}

bool putInPlace(const QString& newTable, const QString& newMemo, const QString& tableFile,
                const QString& memoFile, QString* error, ExclusiveHold* keepHeld) {
    // A table reached through a link is replaced where the link leads; where
    // that folder may not be written, nothing is moved.
    for (const QString& name : {tableFile, memoFile})
        if (const QString why = throughLinkRefusal(name); !why.isEmpty())
            return setError(error, QStringLiteral("Cannot replace %1: %2").arg(name, why));
    const auto move = [](const QString& from, const QString& to) {
        return fileio::rename(QFile::encodeName(from).constData(),
                              QFile::encodeName(to).constData());
    };
    // Given files copied to where a link leads, on another file system,
    // rather than moved: they stay where they were until the replace is done.
    QStringList copied;
    const auto moveTo = [&](const QString& from, const QString& to) {
        if (move(from, to)) return true;
        if (errno == EXDEV && copyAcross(from, to)) return copied.append(from), true;
        return setError(error,
                        QStringLiteral("Cannot move %1 to %2: %3").arg(from, to, sysError()));
    };
    const QString work = workPath(tableFile);
    // Before the commit the given files go back where they came from: they
    // may be the only copy the caller has. One that cannot go back is never
    // removed; the error names where it is.
    const auto giveBack = [&] {
        const int cause = errno;  // what failed, for the caller
        const auto restoreCause = qScopeGuard([cause] { errno = cause; });
        const auto back = [&](const QString& from, const QString& to) {
            if (!exists(from)) return;
            if (copied.contains(to) ? ::unlink(QFile::encodeName(from).constData()) == 0
                                    : move(from, to))
                return;
            if (error)
                *error += QStringLiteral("\n%1 could not be moved back and is left as %2: %3")
                              .arg(to, from, sysError());
        };
        if (!newMemo.isEmpty()) back(workPath(memoFile), newMemo);
        back(work, newTable);
    };
    discard(tableFile, memoFile);
    // Each new file keeps the mode and group of the file it replaces (a new
    // memo file without an old one takes the table's) and is on disk before
    // the marker commits it.
    if (!newMemo.isEmpty()) {
        const QString workMemo = workPath(memoFile);
        if (!moveTo(newMemo, workMemo)) return false;
        const int fd = ::open(QFile::encodeName(workMemo).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) setError(error, QStringLiteral("Cannot open %1: %2").arg(workMemo, sysError()));
        bool ready = fd >= 0 && keepFileMode(fd, exists(memoFile) ? memoFile : tableFile, error);
        if (ready && ::fsync(fd) != 0)
            ready =
                setError(error, QStringLiteral("Cannot flush %1: %2").arg(workMemo, sysError()));
        if (fd >= 0) ::close(fd);
        if (!ready) {
            giveBack();
            return false;
        }
    }
    if (!moveTo(newTable, work)) {
        giveBack();
        return false;
    }
    // The new table is held from before it takes the name until the marker
    // is gone, as a pack holds its new file.
    const int held = ::open(QFile::encodeName(work).constData(), O_RDWR | O_CLOEXEC);
    QString why;
    if (held >= 0 && !keepFileMode(held, tableFile, &why)) {
        ::close(held);
        setError(error, why);
        giveBack();
        return false;
    }
    if (held < 0 || ::fsync(held) != 0 ||
        !tablelock::tryLock(held, tablelock::openMode(), tablelock::Kind::Write, &why)) {
        why = QStringLiteral("Cannot hold %1: %2").arg(work, why.isEmpty() ? sysError() : why);
        if (held >= 0) ::close(held);
        setError(error, why);
        giveBack();
        return false;
    }
    bool committed = false;
    const bool done = commit(tableFile, memoFile, &committed, error);
    if (!committed) giveBack();
    // Once committed the copies are the new files, moved in or finished by
    // the next open, and the given ones go as a move would have taken them.
    if (committed)
        for (const QString& file : copied) QFile::remove(file);
    if (done && keepHeld) {
        keepHeld->release();
        keepHeld->fd_ = held;
    } else {
        ::close(held);
    }
    return done;
}

bool ExclusiveHold::take(const QString& tableFile, const QString& memoFile, QString* error) {
    release();
    const QString refused = asking_ == Asking::Policy ? openRefusal(tableFile) : QString();
    guarded_ = !refused.isEmpty();
    if (guarded_) return setError(error, refused);
    const QByteArray native = QFile::encodeName(tableFile);
    // A few rounds at most, each following a replace that gave the name
    // another file meanwhile.
    for (int round = 0; round < 4; ++round) {
        QString reason;
        const int fd = openRegularFile(tableFile, true, &reason);
        if (fd < 0)
            return setError(
                error, QStringLiteral("Cannot open the table file %1: %2").arg(tableFile, reason));
        QString why;
        if (!tablelock::tryLock(fd, tablelock::openMode(), tablelock::Kind::Write, &why)) {
            ::close(fd);
            if (why.isEmpty()) {
                if (error) error->clear();
                return false;
            }
            return setError(
                error, QStringLiteral("Cannot lock the table file %1: %2").arg(tableFile, why));
        }
        struct stat held, named;
        if (::fstat(fd, &held) != 0 || ::stat(native.constData(), &named) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        switch (leftover(tableFile, memoFile)) {
            case Leftover::WorkFiles:
                if (!discard(tableFile, memoFile, error)) {
                    ::close(fd);
                    return false;
                }
                [[fallthrough]];
            case Leftover::None:
                fd_ = fd;
                return true;
            case Leftover::Committed:
                break;
        }
        // A committed replace is finished first, as an open would, so that a
        // replace given up later leaves a whole pair; then the new file is held.
        const bool finished = finish(tableFile, memoFile, true, error);
        ::close(fd);
        if (!finished) return false;
    }
    return setError(
        error,
        QStringLiteral("The table file %1 keeps being replaced while it is held.").arg(tableFile));
}

void ExclusiveHold::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

WorkFile::WorkFile(const QString& target) : target_(target), path_(workPath(target)) {}

WorkFile::~WorkFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_ && !path_.isEmpty()) QFile::remove(path_);
}

bool WorkFile::failed(QString* error) {
    return setError(error, QStringLiteral("Cannot write %1: %2").arg(path_, sysError()));
}

bool WorkFile::create(QString* error) {
    if (const QString why = throughLinkRefusal(target_); !why.isEmpty())
        return setError(error, QStringLiteral("Cannot replace %1: %2").arg(target_, why));
    fd_ =
        ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) return failed(error);
    return keepFileMode(fd_, target_, error);
}

bool WorkFile::writeBuffer(QString* error) {
    if (buffer_.isEmpty()) return true;
    if (!fileio::writeAll(fd_, buffer_.constData(), buffer_.size(), written_)) return failed(error);
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool WorkFile::append(QByteArrayView data, QString* error) {
    buffer_.append(data);
    return buffer_.size() < kBufferSize || writeBuffer(error);
}

bool WorkFile::finish(QByteArrayView patch, qint64 offset, QString* error) {
    if (!writeBuffer(error)) return false;
    if (!patch.isEmpty() && !fileio::writeAll(fd_, patch.data(), patch.size(), offset))
        return failed(error);
    if (::fdatasync(fd_) != 0) return failed(error);
    return true;
}

int WorkFile::keep(bool takeFd) {
    kept_ = true;
    const int fd = fd_;
    if (takeFd) fd_ = -1;
    return fd;
}

}  // namespace qf::rt::tablereplace
