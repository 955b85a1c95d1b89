#pragma once

// The pieces of a change of several files that must survive a stop and be
// known to every member of the group sharing the folder: a record written
// durably before the change acts and read back whole or known as damaged, a
// lock that says whether its writer still works, and the identity of a
// file's content.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "runtime/fs/folder.h"
#include "runtime/fs/heldnames.h"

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

// The work files a record is written to before it takes its name.
extern const HeldName& kRecordWork;

// Each takes a handle on the folder and the name in it, and acts only
// through the handle, never following a link under the name; its path form
// opens the path's folder once (openFolder) and names `path` in its
// messages.

// Writes `body` as the record file `name` of `folder`: to a work file
// `.qfrecord-<host>-<process>-<random>` made beside it with O_CREAT|O_EXCL|
// O_NOFOLLOW (flushedWorkFile), flushed, renamed onto the name itself (a
// link there is replaced, never followed; a fault point before), then the
// folder flushed, so that a stop leaves the old record or the new one. The
// file keeps the mode of the record it replaces; a first one gets the mode
// and group of a new file of its folder. A work file swapped for another
// name before the rename is not put in place (EAGAIN). On failure, a
// failed flush of the folder too, `error` says why (a full disk as such)
// and errno holds the cause. A record that tells of the files `describes`
// of the folder (a set's tables) is read by nobody who could not read them
// (giveRecordRights, filemode.h), whatever the record it replaces allowed.
bool writeRecord(const Folder& folder, const QString& name, const QByteArray& body,
                 QString* error = nullptr, const QStringList& describes = {});
bool writeRecord(const QString& path, const QByteArray& body, QString* error = nullptr);

// Writes `raw`, the bytes of a record file as they were read (RecordRead::
// raw, or a file of an earlier release's form), back as the record file
// `name` of `folder`, the same way writeRecord writes one: a stop leaves the
// record there or this one, and a link under the name is replaced.
bool putRecordBack(const Folder& folder, const QString& name, const QByteArray& raw,
                   QString* error = nullptr, const QStringList& describes = {});

// The test harness's full disk: while a hook is set, each record write it
// answers true for (by the record's path) fails with ENOSPC. An empty hook
// ends it.
void setRecordWriteFault(std::function<bool(const QString& path)> fault);

// Reads the record file `name` of `folder` back, opened without following a
// link (Folder::openFile). Only a name that is not there is Absent; one that
// cannot be looked for or read, is no ordinary file (a link too), or was not
// written to its end by writeRecord, is Damaged, never taken for no record.
// The path form: a folder that is not there holds no record (Absent); one
// that cannot be opened, Damaged.
RecordRead readRecord(const Folder& folder, const QString& name);
RecordRead readRecord(const QString& path);

// Removes the record file `name` of `folder` (the name itself, a link as
// the link) and flushes the folder; a missing file is no failure.
bool removeRecord(const Folder& folder, const QString& name, QString* error = nullptr);
bool removeRecord(const QString& path, QString* error = nullptr);

// An OFD lock on a lock file that every member of the folder's group can
// open (Folder::giveNewFileMode) and read whatever its maker's umask, held
// while its owner works: exclusive, or shared with others that share it. A
// stopped process's lock goes with it; the file it leaves means nothing, and
// is removed only by one who holds its lock. The lock file is opened or made
// (O_CREAT|O_EXCL) without following a link, and removed through the handle
// on its folder: a name that is no ordinary file (a link, a folder, a pipe)
// is no lock file, and is refused as a name taken.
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

    // Takes the lock of `name` in `folder` in `mode`, making the file when it
    // is missing; false with refusal() saying why not.
    bool acquire(const Folder& folder, const QString& name, QString* error = nullptr,
                 Mode mode = Exclusive);
    bool acquire(const QString& path, QString* error = nullptr, Mode mode = Exclusive);
    // Lets the lock go, removing the lock file when nobody else holds it.
    void release();
    bool held() const { return fd_ >= 0; }
    Refusal refusal() const { return refusal_; }
    // The error number of a Failed refusal (EROFS, EACCES, ENOSPC, ...;
    // EEXIST for a name that is no ordinary file): a folder that refused the
    // lock file is named in writeRefusal's words, and
    // remedyFor(failCauseOf(cause()), <the lock file>) says what frees it.
    int cause() const { return cause_; }

private:
    bool acquireAt(const Folder& folder, const QString& name, const QString& shown, QString* error,
                   Mode mode);

    int fd_ = -1;
    Folder folder_;
    QString name_;
    Refusal refusal_ = None;
    int cause_ = 0;
};

// Whether a live process holds the lock of `name` in `folder`. Only a
// missing name, one that is no ordinary file (a link, a folder: no lock is
// held through it) or a file that opens and is not locked counts as free: a
// lock that cannot be tested counts as held. Only for telling: a lock file is
// removed only by one who holds it (LiveLock). The path form: a folder that
// is not there holds no lock; one that cannot be opened counts as held.
bool lockHeld(const Folder& folder, const QString& name);
bool lockHeld(const QString& path);

// The identity of the bytes of the ordinary file `name` of `folder`
// (SHA-256, in hex), the same for any copy of them wherever it lies, opened
// without following a link and without waiting (Folder::openFile); empty,
// with `error` set ("Cannot read <folder>/<name>: <why>"), when it cannot be
// read or is no ordinary file (a link neither).
QByteArray contentHash(const Folder& folder, const QString& name, QString* error = nullptr);
// The same for the file `path` stands for, resolved as a write resolves it
// (resolve: links followed by the link rule).
QByteArray contentHash(const QString& path, QString* error = nullptr);

}  // namespace qf::rt
