#pragma once

// Every flush of a file's bytes or of a folder's names to its disk passes
// here (syncFile, Folder::flush), so that a step during which one failed,
// retried or not, knows it: a disk that failed once may have lost what it
// was given, even where a later flush of the same file goes through (the
// system tells a lost write once). A step watches (FlushWatch) and ends
// told as placed but not flushed, naming the disk, never as done.

#include <QString>

namespace qf::rt {

// The one flush of the bytes of the open file `fd` (fsync, or with
// `dataOnly` fdatasync), named `path` for the test harness's failing disk
// (setFlushFault, faultpoint.h, which fails it with EIO) and the words;
// false with errno where it fails, which every watch on this thread notes.
bool syncFile(int fd, const QString& path, bool dataOnly = false);

// Notes a flush of `path` (a folder's names, or a file's bytes) that failed
// with the error number `cause`, for every watch on this thread.
void noteFailedFlush(const QString& path, int cause);

// The first flush that failed on this thread while it lives.
class FlushWatch {
public:
    FlushWatch();
    ~FlushWatch();
    FlushWatch(const FlushWatch&) = delete;
    FlushWatch& operator=(const FlushWatch&) = delete;

    bool failed() const { return cause_ != 0; }
    // The folder or file whose flush failed first, and the error number.
    const QString& path() const { return path_; }
    int cause() const { return cause_; }
    // "<what>, but <path> could not be flushed to its disk, so what was
    // written may be lost if the computer stops: <the system's words>"
    // (`what`: "The data files were copied to /bk"); errno then holds the
    // cause, for the remedy (remedies.h: a disk that does not answer, at
    // path()).
    QString words(const QString& what) const;

private:
    friend void noteFailedFlush(const QString& path, int cause);
    QString path_;
    int cause_ = 0;
};

}  // namespace qf::rt
