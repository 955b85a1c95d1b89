/*
 * Wraps positioned reads and writes so that callers see one whole transfer, and holds the shared
 * way to report an error. No file position is kept: each transfer names its own offset.
 */
#include "runtime/table/fileio.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/fs/faultpoint.h"

namespace qf::rt::fileio {

QString sysError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

qint64 readSome(int fd, char* buf, qint64 size, qint64 offset) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buf + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

bool readAll(int fd, char* buf, qint64 size, qint64 offset) {
    const qint64 got = readSome(fd, buf, size, offset);
    if (got < 0) return false;
    if (got < size) {
        // Tells a file that ends early from a read that failed.
        errno = 0;
        return false;
    }
    return true;
}

bool writeAll(int fd, const char* buf, qint64 size, qint64 offset) {
    // Reached once per call, before any byte is written, however many pwrite calls follow.
    faultPoint();
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, buf + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

void faultPoint() {
    // The rt:: is needed: the plain name would call this function itself.
    rt::faultPoint();
}

long faultPoints() {
    return rt::faultPoints();
}

}  // namespace qf::rt::fileio
