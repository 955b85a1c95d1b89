/*
 * Turns the lock ranges of table and index files into fcntl calls: the range functions only
 * compute offsets, and the lock functions choose type and waiting before one shared helper makes
 * the call.
 */
#include "runtime/table/tablelocks.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace qf::rt::tablelock {

namespace {

constexpr qint64 kBase = 1'000'000'000;
constexpr qint64 kOpenMode = 2'100'000'000;

bool setLock(int fd, Range r, short type, int cmd, QString* error) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = r.offset;
    fl.l_len = r.length;
    fl.l_pid = 0;  // required for OFD locks
    for (;;) {
        if (::fcntl(fd, cmd, &fl) == 0) return true;
        // A signal can interrupt a waiting request; it is made again, not reported as a failure.
        if (errno == EINTR) continue;
        if (cmd == F_OFD_SETLK && (errno == EAGAIN || errno == EACCES)) {
            // Cleared so that text from an earlier call is not taken for a failure.
            if (error) error->clear();
            return false;
        }
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
}

}  // namespace

Range record(quint32 recno) {
    return {kBase + qint64(recno), 1};
}
Range header() {
    return {kBase, 1};
}
Range file() {
    // Bytes 1,000,000,001 to 1,999,999,999, that is records 1 to 999,999,999, ending below the
    // open-mode byte.
    return {kBase + 1, kBase - 1};
}
Range indexFile() {
    return {kBase, 1};
}
Range indexUpdate() {
    return {kOpenMode + 1, 1};
}
Range openMode() {
    return {kOpenMode, 1};
}

bool tryLock(int fd, Range r, Kind kind, QString* error) {
    // A write lock needs `fd` open for writing; otherwise fcntl fails and `error` is set.
    return setLock(fd, r, kind == Kind::Write ? F_WRLCK : F_RDLCK, F_OFD_SETLK, error);
}

bool waitLock(int fd, Range r, QString* error, Kind kind) {
    return setLock(fd, r, kind == Kind::Write ? F_WRLCK : F_RDLCK, F_OFD_SETLKW, error);
}

void unlock(int fd, Range r) {
    setLock(fd, r, F_UNLCK, F_OFD_SETLK, nullptr);
}

}  // namespace qf::rt::tablelock
