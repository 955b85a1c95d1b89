#pragma once
// Writes that find no room, for tests of what a program does then: a file
// system with no free block, or a limit on the size of every file the
// process writes.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>

namespace qf::test {

enum class NoRoomKind { FullDisk, FileSizeLimit };

// No room for writes in folder() between start() and stop() (or its end).
// A full disk is a small file system of its own (tmpfs, which needs the
// right to mount) at a new folder under `parent`, filled by start() with
// what the test wrote there before left as it was. A file-size limit lets
// no file of the process grow past `limitBytes`: such a write fails with
// EFBIG where the process ignores SIGXFSZ, as the program does from its
// start (the test program too), and ends the process where it does not.
class NoRoom {
public:
    NoRoom(NoRoomKind kind, const QString& parent, qint64 limitBytes = 512)
        : kind_(kind),
          folder_(QDir(parent).filePath(QStringLiteral("noroom"))),
          limit_(limitBytes) {
        QDir().mkpath(folder_);
        if (kind_ == NoRoomKind::FullDisk &&
            ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0,
                    "size=512k,mode=1777") != 0)
            unavailable_ = QStringLiteral("a file system cannot be mounted here: ") +
                           QString::fromLocal8Bit(std::strerror(errno));
        mounted_ = kind_ == NoRoomKind::FullDisk && unavailable_.isEmpty();
    }
    ~NoRoom() {
        stop();
        if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    NoRoom(const NoRoom&) = delete;
    NoRoom& operator=(const NoRoom&) = delete;

    // Why there cannot be a full disk here; empty when there can.
    QString unavailable() const { return unavailable_; }
    QString folder() const { return folder_; }
    QString path(const QString& name) const { return QDir(folder_).filePath(name); }
    // What the program says of the cause.
    QString cause() const {
        return kind_ == NoRoomKind::FullDisk
                   ? QStringLiteral("the disk is full")
                   : QStringLiteral("it would be larger than this computer lets a file be");
    }
    // What it says frees the cause, for a file of its folder.
    QString remedy() const {
        return kind_ == NoRoomKind::FullDisk
                   ? QStringLiteral("Make room on the disk that holds %1, then try again.")
                         .arg(QDir::cleanPath(folder_))
                   : QStringLiteral(
                         "Have the IT raise the limit this user has on the size of a "
                         "file, then try again.");
    }

    // From here writes find no room; false when that could not be made.
    bool start() {
        if (kind_ == NoRoomKind::FileSizeLimit) {
            if (::getrlimit(RLIMIT_FSIZE, &was_) != 0) return false;
            const rlimit limit{rlim_t(limit_), was_.rlim_max};
            limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            return limited_;
        }
        // Filled to its last block.
        QFile filler(path(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly)) return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        const QByteArray probe = QFile::encodeName(path(QStringLiteral("probe")));
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool full = fd >= 0 && ::write(fd, "x", 1) < 0 && errno == ENOSPC;
        if (fd >= 0) ::close(fd);
        ::unlink(probe.constData());
        return full;
    }
    // Writes find room again (a full disk stays full).
    void stop() {
        if (!limited_) return;
        ::setrlimit(RLIMIT_FSIZE, &was_);
        limited_ = false;
    }

    // The names in folder() but the filler, hidden ones too.
    QStringList names() const {
        QStringList all = QDir(folder_).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        all.removeAll(QStringLiteral("filler"));
        return all;
    }

private:
    NoRoomKind kind_;
    QString folder_;
    qint64 limit_;
    QString unavailable_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit was_{};
};

}  // namespace qf::test
