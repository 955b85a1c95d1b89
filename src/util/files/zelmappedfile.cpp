/*
 * Serves reads of a file by copying out of a shared, read-only mapping made by OPEN. The reads ask
 * readable how many bytes they may copy, copy them from cursor_ and move cursor_ on. size_ is what
 * may still be read and can shrink, while mapped_ keeps the length that was mapped. Seeking only
 * changes cursor_, and every write operation ends in refuseWrite.
 */
#include "util/files/zelmappedfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstring>

namespace qf::util {

ZELMAPPEDFILE::~ZELMAPPEDFILE() {
    unmap();
}

void ZELMAPPEDFILE::unmap() {
    // The length is mapped_, not size_: size_ may have shrunk since OPEN, and munmap with it could
    // leave the tail mapped.
    if (view_) ::munmap(const_cast<char*>(view_), size_t(mapped_));
    view_ = nullptr;
    mapped_ = 0;
}

qint64 ZELMAPPEDFILE::readable(quint32 count) {
    // Touching a page of the view that another program has cut off the file
    // raises SIGBUS, so the view shrinks with the file before every copy.
    struct stat st {};
    // The size only ever goes down here. A file that has grown keeps the length of the view, since
    // nothing beyond it is mapped.
    if (::fstat(handle_, &st) == 0 && st.st_size < size_) {
        size_ = qMax<qint64>(0, st.st_size);
        cursor_ = qMin(cursor_, size_);
    }
    // With 100 bytes mapped and the cursor at 90, a read of 20 gets 10 and ends at 100, a normal
    // short read. If the file was cut to 95, it gets 5 and ends at 95, below mapped_, so it is a
    // read fault.
    const qint64 n = qMax<qint64>(0, qMin<qint64>(count, size_ - cursor_));
    // A read cut short by the shrinking is a read fault, not the end.
    const bool cut = n < count && cursor_ + n < mapped_;
    notePlatform(cut ? kDosReadFault : n > 0 ? kDosOk : kDosReadPastEof);
    return n;
}

int ZELMAPPEDFILE::CREATE(quint32) {
    refuseWrite();
    return -1;
}

int ZELMAPPEDFILE::OPEN(quint32) {
    CLOSE();
    const QString path = fullPath();
    if (path.isEmpty()) {
        notePlatform(kDosFileNotFound);
        __UPDATEERROR();
        return -1;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    void* view = MAP_FAILED;
    if (fd != -1 && ::fstat(fd, &st) == 0)
        view = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    // Noted before the close below, which could change errno.
    notePlatformErrno(view != MAP_FAILED, FileCall::Other);
    if (view == MAP_FAILED) {
        if (fd != -1) ::close(fd);
    } else {
        // The descriptor stays open beside the view because readable needs it for fstat.
        handle_ = fd;
        view_ = static_cast<const char*>(view);
        size_ = mapped_ = qint64(st.st_size);
        cursor_ = 0;
    }
    __UPDATEERROR();
    return -1;
}

quint32 ZELMAPPEDFILE::CLOSE() {
    if (ISOPEN()) {
        unmap();
        closeHandle();
        size_ = 0;
        cursor_ = 0;
    }
    return __UPDATEERROR();
}

quint32 ZELMAPPEDFILE::READBUFFER(void* destination, quint32 count) {
    if (!ISOPEN()) {
        recordClosed();
        return 0;
    }
    // Tested before the pointer, so a null destination with a count of 0 is no error.
    if (count == 0) return 0;
    if (!destination) {
        setErrorCode(kDosInvalidParameter);
        return 0;
    }
    // Must come before the copy, because it may pull cursor_ back.
    const qint64 n = readable(count);
    std::memcpy(destination, view_ + cursor_, size_t(n));
    cursor_ += n;
    __UPDATEERROR();
    return quint32(n);
}

QByteArray ZELMAPPEDFILE::READSTR(quint32 count) {
    if (!ISOPEN()) {
        recordClosed();
        return {};
    }
    // A count of 0 means a default of 2048 bytes here, whereas READBUFFER reads nothing for it.
    if (count == 0) count = 2048;
    const qint64 n = readable(count);
    QByteArray out(view_ + cursor_, qsizetype(n));
    cursor_ += n;
    __UPDATEERROR();
    return out;
}

quint32 ZELMAPPEDFILE::refuseWrite() {
    setErrorCode(kDosWriteFault);
    return 0;
}

quint32 ZELMAPPEDFILE::WRITE(const QByteArray&, quint32) {
    return refuseWrite();
}

quint32 ZELMAPPEDFILE::WRITEBLOCK(const void*, quint32) {
    return refuseWrite();
}

quint32 ZELMAPPEDFILE::WRITEBUFFER(const void*, quint32) {
    return refuseWrite();
}

quint32 ZELMAPPEDFILE::COMMIT() {
    // COMMIT answers the error code, here the refusal's.
    refuseWrite();
    return ERRORCODE();
}

quint64 ZELMAPPEDFILE::COPYFROM(ZELFILEBIN&, quint64) {
    return refuseWrite();
}

qint64 ZELMAPPEDFILE::SEEK(qint64 offset, int origin) {
    if (!ISOPEN()) {
        recordClosed();
        return 0;
    }
    if (origin == 0)
        REWIND();
    else if (origin == 2)
        GOBOTTOM();
    // The offset is capped at the distance to the end before it is added, so a huge one cannot
    // overflow. With SIZE 100, origin 2 and offset 5, the cursor goes to 99, the offset becomes 1
    // and the result is 100.
    cursor_ = qBound<qint64>(0, cursor_ + qMin(offset, size_ - cursor_), size_);
    notePlatform(kDosOk);
    __UPDATEERROR();
    return cursor_;
}

qint64 ZELMAPPEDFILE::GOTO(qint64 position) {
    // With SIZE 0 no position passes, and the cursor stays.
    if (position >= 0 && position <= size_ - 1) cursor_ = position;
    return cursor_;
}

qint64 ZELMAPPEDFILE::GOTOP() {
    cursor_ = 0;
    return cursor_;
}

qint64 ZELMAPPEDFILE::GOBOTTOM() {
    cursor_ = qMax<qint64>(0, size_ - 1);
    return cursor_;
}

qint64 ZELMAPPEDFILE::POSITION(qint64 position) {
    if (position >= 0 && position <= size_) cursor_ = position;
    return cursor_;
}

void ZELMAPPEDFILE::REWIND() {
    // Unlike GOTOP, this needs an open file and resets the error code.
    if (!ISOPEN()) {
        recordClosed();
        return;
    }
    cursor_ = 0;
    setErrorCode(kDosOk);
}

bool ZELMAPPEDFILE::EOF_() {
    if (!ISOPEN()) {
        recordClosed();
        return true;
    }
    return cursor_ >= size_;
}

}  // namespace qf::util
