/*
 * Runs the flushes and tells a failed one to each FlushWatch alive on the calling thread, through
 * a thread-local list of raw pointers. A watch enters itself when built and must be destroyed on
 * that same thread, where its destructor looks for it.
 */
#include "runtime/fs/flushwatch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "runtime/fs/failcause.h"
#include "runtime/fs/faultpoint.h"

namespace qf::rt {

namespace {

// The watches of this thread, the oldest first.
thread_local std::vector<FlushWatch*> watches;

}  // namespace

bool syncFile(int fd, const QString& path, bool dataOnly) {
    if (flushFaulted(path)) {
        errno = EIO;
    } else if ((dataOnly ? ::fdatasync(fd) : ::fsync(fd)) == 0) {
        return true;
    }
    const int cause = errno;
    noteFailedFlush(path, cause);
    // Noting copies strings, which may change errno, so the cause is put back for the caller.
    errno = cause;
    return false;
}

void noteFailedFlush(const QString& path, int cause) {
    // A cause_ of 0 means no failure yet, so a watch that noted EIO keeps it when ENOSPC follows.
    for (FlushWatch* watch : watches)
        if (!watch->failed()) {
            watch->path_ = path;
            watch->cause_ = cause;
        }
}

FlushWatch::FlushWatch() {
    watches.push_back(this);
}

FlushWatch::~FlushWatch() {
    watches.erase(std::find(watches.begin(), watches.end(), this));
}

QString FlushWatch::words(const QString& what) const {
    const QString text = QStringLiteral(
                             "%1, but %2 could not be flushed to its disk, so what was written "
                             "may be lost if the computer stops: %3")
                             .arg(what, path_, systemWords(cause_));
    errno = cause_;
    return text;
}

}  // namespace qf::rt
