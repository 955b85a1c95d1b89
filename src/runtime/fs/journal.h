#pragma once

// The pieces of a change of several files that must survive a stop and be
// known to every member of the group sharing the folder: a record written
// durably before the change acts and read back whole or known as damaged, a
// lock that says whether its writer still works, and the identity of a
// file's content.

#include <QByteArray>
#include <QString>
#include <functional>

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
    QByteArray raw;  // the file as read, when it could be read
};

// Writes `body` as the record file `path`: to a work file beside it, flushed,
// renamed over `path` (a fault point between), then the folder flushed, so
// that a stop leaves the old record or the new one. The file keeps the mode
// of the record it replaces; a first one gets the mode and group of a new
// file of its folder (newFileMode). On failure, a failed flush of the folder
// too, `error` says why (a full disk as such) and errno holds the cause.
bool writeRecord(const QString& path, const QByteArray& body, QString* error = nullptr);

// The test harness's full disk: while a hook is set, each record write it
// answers true for fails with ENOSPC. An empty hook ends it.
void setRecordWriteFault(std::function<bool(const QString& path)> fault);

// Reads the record file `path` back, opened by openRegularFile. Only a file
// that is not there is Absent; one that cannot be looked for or read, is no
// ordinary file, or was not written to its end by writeRecord, is Damaged,
// never taken for no record.
RecordRead readRecord(const QString& path);

// Removes the record file `path` and flushes the folder; a missing file is
// no failure.
bool removeRecord(const QString& path, QString* error = nullptr);

// An OFD lock on a lock file that every member of the folder's group can
// open (newFileMode) and read whatever its maker's umask, held while its
// owner works: exclusive, or shared with others that share it. A stopped process's lock goes with
// it; the file it leaves means nothing, and is removed only by one who holds its lock.
class LiveLock {
public:
    enum Mode { Exclusive, Shared };
    enum Refusal {
        None,
        InUse,       // another holds it (error "in use")
        CannotTell,  // a file this user cannot open is there: whether it is held is not known
        Failed,      // the file cannot be made or locked; error says why
    };

    LiveLock() = default;
    LiveLock(const LiveLock&) = delete;
    LiveLock& operator=(const LiveLock&) = delete;
    ~LiveLock() { release(); }

    // Takes the lock of `path` in `mode`, making the file when it is
    // missing; false with refusal() saying why not.
    bool acquire(const QString& path, QString* error = nullptr, Mode mode = Exclusive);
    // Lets the lock go, removing the lock file when nobody else holds it.
    void release();
    bool held() const { return fd_ >= 0; }
    Refusal refusal() const { return refusal_; }
    // The error number of a Failed refusal (EROFS, EACCES, ENOSPC, ...): a
    // folder that refused the lock file is named in writeRefusal's words,
    // and remedyFor(failCauseOf(cause()), <the lock file>) says what frees it.
    int cause() const { return cause_; }

private:
    int fd_ = -1;
    QString path_;
    Refusal refusal_ = None;
    int cause_ = 0;
};

// Whether a live process holds the lock of `path`. Only a missing file or
// one that opens and is not locked counts as free: a lock that cannot be
// tested counts as held. Only for telling: a lock file is removed only by
// one who holds it (LiveLock).
bool lockHeld(const QString& path);

// The identity of the bytes of the file `path` (SHA-256, in hex), the same
// for any copy of them wherever it lies; empty, with `error` set, when the
// file cannot be read or is no ordinary file (openRegularFile: a pipe is not
// waited for).
QByteArray contentHash(const QString& path, QString* error = nullptr);

}  // namespace qf::rt
