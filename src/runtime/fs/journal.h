#pragma once

// The pieces of a change of several files that must survive a stop and be
// known to every member of the group sharing the folder: a record written
// durably before the change acts and read back whole or known as damaged, a
// lock that says whether its writer still works, and the identity of a
// file's content.

#include <QByteArray>
#include <QString>

namespace qf::rt {

// What readRecord found.
struct RecordRead {
    enum State {
        Absent,   // no file of that name
        Whole,    // written to its end by writeRecord; `body` holds it
        Damaged,  // there, but unreadable, cut short or altered; `error` says why
    };
    State state = Absent;
    QByteArray body;
    QString error;
};

// Writes `body` as the record file `path`: to a work file beside it, flushed,
// renamed over `path`, then the folder flushed, so that a stop leaves the
// old record or the new one. The file gets the mode and group of a new file
// of its folder (newFileMode), whoever wrote the one it replaces. On failure
// the old record stays, `error` says why and errno holds the cause (ENOSPC
// for a full disk).
bool writeRecord(const QString& path, const QByteArray& body, QString* error = nullptr);

// Reads the record file `path` back. Only a missing file is Absent; a file
// that cannot be read or was not written to its end by writeRecord is
// Damaged, never taken for no record.
RecordRead readRecord(const QString& path);

// Removes the record file `path` and flushes the folder; a missing file is
// no failure.
bool removeRecord(const QString& path, QString* error = nullptr);

// An OFD lock on a lock file that every member of the folder's group can
// open (newFileMode), held while its owner works. A stopped process's lock
// goes with it; the file it leaves means nothing.
class LiveLock {
public:
    LiveLock() = default;
    LiveLock(const LiveLock&) = delete;
    LiveLock& operator=(const LiveLock&) = delete;
    ~LiveLock() { release(); }

    // Takes the lock of `path`, making the file when it is missing. False
    // when another holds it (error "in use") or the file cannot be made.
    bool acquire(const QString& path, QString* error = nullptr);
    // Removes the lock file and lets the lock go.
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    QString path_;
};

// Whether a live process holds the lock of `path`. Only a missing file or
// one that opens and is not locked counts as free: a lock that cannot be
// tested counts as held.
bool lockHeld(const QString& path);

// The identity of the bytes of the file `path` (SHA-256, in hex), the same
// for any copy of them wherever it lies; empty, with `error` set, when the
// file cannot be read.
QByteArray contentHash(const QString& path, QString* error = nullptr);

}  // namespace qf::rt
