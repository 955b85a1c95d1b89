/*
 * Opens a picture file once, checks it and lends out copies of its descriptor for reading. Opening
 * by name resolves the path, then leaves the opening, size check and identity to the version that
 * takes a folder. A refusal comes back as a PictureFile without a descriptor that carries a
 * sentence, which read() repeats to its caller.
 */
#include "runtime/image/picturefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "runtime/fs/failcause.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"
#include "runtime/image/dibimage.h"

namespace qf::rt {

namespace {

QString doesNotExist() {
    return QStringLiteral("The file does not exist.");
}

QString cannotBeOpened(const QString& why) {
    return QStringLiteral("The file cannot be opened: %1").arg(why);
}

}  // namespace

PictureFile PictureFile::open(const Folder& folder, const QString& name, const QString& path) {
    PictureFile file;
    file.path_ = path.isEmpty() ? folder.pathOf(name) : path;
    QString why;
    Fd fd = folder.openFile(name, &why);
    if (!fd) {
        // Taken before describe(), whose own system calls may change errno.
        file.cause_ = errno;
        const NameOnDisk found = folder.describe(name);
        if (file.cause_ == ENOENT)
            file.refusal_ = doesNotExist();
        else if (found.kind == NameOnDisk::Folder || found.kind == NameOnDisk::Other)
            file.refusal_ = QStringLiteral(
                                "The file is no ordinary file but %1, which the program "
                                "does not read.")
                                .arg(fileKind(found.mode));
        else
            file.refusal_ = cannotBeOpened(why);
        return file;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        file.cause_ = errno;
        file.refusal_ = cannotBeOpened(systemWords(file.cause_));
        return file;
    }
    if (st.st_size > kMaxPictureFileBytes) {
        file.refusal_ = QStringLiteral("The file is larger than 1 GiB.");
        return file;
    }
    // The separators keep the numbers apart: device 5, inode 77, 2048 bytes, modified at 100 s and
    // 25 ns gives 5:77:2048:100.25.
    file.identity_ = QByteArray::number(quint64(st.st_dev)) + ':' +
                     QByteArray::number(quint64(st.st_ino)) + ':' +
                     QByteArray::number(qint64(st.st_size)) + ':' +
                     QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                     QByteArray::number(qint64(st.st_mtim.tv_nsec));
    // Handed over last, so isOpen() holds only for a file that passed the checks above.
    file.fd_ = std::move(fd);
    return file;
}

PictureFile PictureFile::open(const QString& name) {
    const QString path = absolutePath(resolvePath(name));
    QString why;
    const std::optional<Resolved> found = resolve(path, &why, nullptr, Reach::Read);
    PictureFile file;
    if (found) {
        file = open(found->folder, found->name);
    } else {
        // A part of the path that is no folder (ENOTDIR) counts as a missing file.
        file.cause_ = errno;
        file.refusal_ =
            file.cause_ == ENOENT || file.cause_ == ENOTDIR ? doesNotExist() : cannotBeOpened(why);
    }
    // Replaces the path the folder version set, so a file reached through a link keeps the path it
    // was asked for by; a refusal gets one too.
    file.path_ = path;
    return file;
}

PictureFile PictureFile::refused(const QString& path, const QString& why) {
    PictureFile file;
    file.path_ = path;
    file.refusal_ = why;
    file.nameRefused_ = true;
    return file;
}

bool PictureFile::read(QFile& device, QString* why) const {
    const auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (!isOpen()) return refuse(refusal_);
    // A copy shares the file's position: every read starts at the start.
    const int copy = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return refuse(cannotBeOpened(systemWords(errno)));
    if (::lseek(copy, 0, SEEK_SET) != 0) {
        // Saved first, since close() may overwrite errno.
        const int cause = errno;
        ::close(copy);
        return refuse(cannotBeOpened(systemWords(cause)));
    }
    // With AutoCloseHandle the device closes the copy itself, and fd_ stays open for further
    // reads.
    if (!device.open(copy, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(copy);
        return refuse(cannotBeOpened(device.errorString()));
    }
    return true;
}

}  // namespace qf::rt
