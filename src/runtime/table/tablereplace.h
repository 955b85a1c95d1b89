#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "runtime/fs/failcause.h"
#include "runtime/fs/fd.h"
#include "runtime/fs/resolve.h"

namespace qf::rt::tablereplace {

// The files of one table as one run reaches them: the table's name and its
// memo file's name, each resolved once on its own (rt::resolve: each link
// on the way judged by the link rule, a link to nothing standing for the
// file where it points) to the folder that holds the file, open, and the
// file's name there. Every later step of the run (the open and the lock,
// the work files and the marker, the renames onto the files, the removal
// of what a stopped replace left) acts through these handles and names,
// never through the paths again, so that a name made a link between two
// steps is never followed.
struct TableFiles {
    Resolved table;
    Resolved memo;

    // A second handle on the same files, for another step of the same run.
    TableFiles duplicate() const;
};

// Why reach() refused: the name asked that could not be resolved (the
// table's or the memo file's), the resolver's words, which follow it in a
// message ("Cannot replace <name>: <why>"), errno's cause and the path
// the words are about, for the remedy (the link refused or unreached).
struct Unreached {
    QString name;
    QString why;
    QString at;
    int cause = 0;
    // The cause a remedy frees: another member's link, a name that leads
    // nowhere, or the system's.
    FailCause failCause() const;
};

// Resolves the table file `tableFile` and its memo file `memoFile` (paths).
// nullopt, with `unreached` saying why and errno the cause, where either
// name is a link the link rule refuses, a circle of links, or a link
// through a folder that is not there.
std::optional<TableFiles> reach(const QString& tableFile, const QString& memoFile,
                                Unreached* unreached);
// The same for the names `table` and `memo` of the folder `folder` (a run's
// handle on it), each one name there: the names asked are "<folder>/<name>".
std::optional<TableFiles> reach(const Folder& folder, const QString& table, const QString& memo,
                                Unreached* unreached);

// The files by which pack, zap, a table made anew and a pair put in place
// replace a table and its memo file. All of them lie beside the file each
// name stands for: ".<name>.new" for each new file, ".<table name>.replace"
// for the marker. They are names the program makes: each is made with
// O_CREAT|O_EXCL|O_NOFOLLOW after what a stopped run left under it is
// removed as a name, never opened through a link.
// The name of the work file beside the file reached as `target`, in the
// folder that holds it.
QString workName(const Resolved& target);

// What an interrupted replace of a table left behind: a marker that is an
// ordinary file commits it; work files, or anything else under the
// marker's name, are those of a replace that did not commit.
enum class Leftover { None, WorkFiles, Committed };
Leftover leftover(const TableFiles& files);
// Removes the work files of a replace that did not commit, and what is
// under the marker's name that is no ordinary file, each as a name, unless
// the open policy keeps a work file: then nothing goes, and false with
// `error` naming it.
bool discard(const TableFiles& files, QString* error = nullptr);

// What the program asks before an open or an exclusive hold takes a table,
// and before discard() removes a work file. The shell installs one that
// puts right what a stopped run of its own left in the table's folder.
class OpenPolicy {
public:
    virtual ~OpenPolicy() = default;
    // Why `tableFile` must not be opened now, else empty; the policy may
    // put the table's folder right first.
    virtual QString refusal(const QString& tableFile) = 0;
    // Why the work file `workFile` must stay (it is the only copy of a file
    // that a stopped run of the program still has to give back), else
    // empty. An open of the table refuses while it stays.
    virtual QString keeps(const QString& workFile) = 0;
};
// Installs `policy` for every open that asks it; none ends it.
void setOpenPolicy(std::shared_ptr<OpenPolicy> policy);
// Whether an open asks the open policy: the policy's own work on a folder
// (putting it right, under the lock that keeps every other such work out)
// does not, nor does a run that holds that lock itself.
enum class Asking { Policy, Not };
// What the open policy says of `tableFile`; empty without one.
QString openRefusal(const QString& tableFile);
// Makes a replace whose work files are complete and flushed happen: writes
// the marker, then moves the new memo file and the new table file into
// place and removes the marker. `committed` tells whether the marker was
// written; from then on the next open of the table finishes the replace if
// this one stops. The caller holds the new table file exclusively.
bool commit(const TableFiles& files, bool* committed, QString* error);
// The test harness's failing disk: while a hook is set, each marker it
// answers with an error number other than 0 fails to be written with that
// error. An empty hook ends it.
void setMarkerFault(std::function<int(const QString& marker)> fault);
// Finishes a committed replace: the work files that are left take their
// names, their folders are flushed, then the marker goes. A work name that
// holds no ordinary file (a link put there since) is none of the replace's:
// it is removed as a name and never moved into place. With `lockNewTable`
// the new table file is held exclusively from before it takes the name
// until the marker is gone. A file that cannot take its name is told in
// `error`, errno the cause; a folder that cannot be flushed once the pair
// took its names (a failing disk) leaves the marker, and `error` says the
// table is in place but not flushed, naming its folder (rt::placedUnflushed).
bool finish(const TableFiles& files, bool lockNewTable, QString* error);
// Whether a replace of `files` that failed left its new pair under the
// names, only not flushed to disk: the marker stands and no work file is
// left (finish above). The next open finishes it.
bool inPlaceUnflushed(const TableFiles& files);

class ExclusiveHold;

// Puts the finished files `newTable` and `newMemo` (paths of ordinary
// files, never links; empty `newMemo` for a table without memo file) in
// place of the table and memo file of `files` by the protocol above, so an
// open finds the old pair or the new one. Given files on another file
// system than the one a name leads to are copied there and go once the
// replace is committed. Where a name is a link into a folder this user may
// not write, nothing is moved and `error` names the link and where it
// leads (errno the cause). The new files get who may read and write them
// as NewRights below says (OfGivenReaders for these two). The caller
// holds the old table exclusively. With `keepHeld` the new table stays held
// by it after a success, so nobody opens it before the caller lets go. On
// failure `error` says why, errno holds the cause of what failed, and the
// old pair is in place unless the replace was committed; a replace that did
// not commit moves `newTable` and `newMemo` back where they were. A file
// that cannot be moved back is never removed: it stays under its work name,
// which `error` names, until the next open of the table clears it, so the
// caller gives only files of which it keeps another copy, or that its
// record names as the only copy (the open policy keeps such a work file).
bool putInPlace(const QString& newTable, const QString& newMemo, const TableFiles& files,
                QString* error, ExclusiveHold* keepHeld = nullptr);
// The same for the paths of a table file and its memo file, reached once
// (reach): a name that cannot be reached moves nothing, "Cannot replace
// <name>: <why>".
bool putInPlace(const QString& newTable, const QString& newMemo, const QString& tableFile,
                const QString& memoFile, QString* error, ExclusiveHold* keepHeld = nullptr);
// A finished file given by a handle on its folder (a run's work or kept
// folder) and its name there; none where the name is empty.
struct Given {
    const Folder* folder = nullptr;
    QString name;
};
// Who may read and write a new file put in place (a new memo file without
// an old one goes by the table's file):
enum class NewRights {
    // Who may the file it replaces (its mode and, where the process may, its
    // owner and group), less read for whoever could not read the given file
    // as it was given: a copy of another file (a backup's) is read by nobody
    // who could not read what it copies.
    OfGivenReaders,
    // Exactly who may the file it replaces, its access list too (each who
    // may write it reading it too, giveSameRights): a restored or upgraded
    // table stands for that table, so each who read and wrote it still
    // does, and nobody else.
    OfReplaced,
};
// Either way, without a file to replace: the given file's bits with what any
// new file of the folder gets (sharedFileBits), less read for whoever could
// not read it as given; never what the umask would give.
// The same for the finished files `newTable` and `newMemo` given by their
// folders' handles: each only where its name there holds an ordinary file,
// never a link; their rights as `rights` says.
bool putInPlace(const Given& newTable, const Given& newMemo, const TableFiles& files,
                QString* error, ExclusiveHold* keepHeld = nullptr,
                NewRights rights = NewRights::OfGivenReaders);

// The table file of `files`, opened through its folder's handle without
// following a link and locked as an open takes it (shared: a read lock;
// else exclusive), after what a stopped replace left is finished (by an
// opener that can take the table to itself) or cleared. Opened to read and
// write where this user may; with `readOnly`, only to read where only that
// is allowed. A failure names the table file in `error`: none there ("The
// table file <file> does not exist."), a link to nothing ("The name of the
// table file <file> leads nowhere: ..."), no ordinary file, or what the
// open, the lock or the finish met; `cause` and `at` give what frees it.
// Nothing is shown.
struct Taken {
    Fd fd;                 // invalid when refused or failed
    bool refused = false;  // another holds it: no error
    QString error;
    FailCause cause = FailCause::Damaged;
    QString at;  // the file the error is about
};
Taken take(const TableFiles& files, bool shared, bool readOnly);

// Exclusive use of a table file as an exclusive open takes it, without
// reading the file: a table too damaged to open can still be held while it
// is replaced. What an interrupted replace left is finished or cleared, as
// an open does.
class ExclusiveHold {
public:
    explicit ExclusiveHold(Asking asking = Asking::Policy) : asking_(asking) {}
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    ~ExclusiveHold() { release(); }

    // False with `error` empty when another user has the table open (a
    // window of this process counts as another user); false with `error`
    // set when the file cannot be reached, opened or locked. The open
    // policy is asked about the table's name as it was asked.
    bool take(const TableFiles& files, QString* error);
    // The same for the paths of a table file and its memo file, reached once.
    bool take(const QString& tableFile, const QString& memoFile, QString* error);
    void release();
    // True when the open policy refused the last take: `error` said why.
    bool guarded() const { return guarded_; }

private:
    friend bool putInPlace(const QString&, const QString&, const TableFiles&, QString*,
                           ExclusiveHold*);
    friend bool putInPlace(const Given&, const Given&, const TableFiles&, QString*, ExclusiveHold*,
                           NewRights);
    Asking asking_;
    Fd fd_;
    bool guarded_ = false;
};

// A new file written front to back under its work name beside `target`
// (the file a name stands for), through a buffer, for the replace. It is
// made as a name the program makes, with the target's mode and owner, and
// removed again unless kept; create() refuses as putInPlace does a link into
// a folder this user may not write.
class WorkFile {
public:
    explicit WorkFile(const Resolved& target);
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    ~WorkFile();

    bool create(QString* error);
    bool append(QByteArrayView data, QString* error);
    qint64 size() const { return written_ + buffer_.size(); }
    // Writes the buffer and `data` at `offset` (inside what is written) and
    // flushes everything to disk.
    bool finish(QByteArrayView patch, qint64 offset, QString* error);
    // The work file's path, for messages.
    QString path() const;
    // Where a refused create() was refused, for the remedy: the work file's
    // path where something else holds its name, else the file it replaces;
    // empty before.
    const QString& refusedAt() const { return refusedAt_; }
    int fd() const { return fd_.get(); }
    // Leaves the file in place; with `takeFd` the caller owns the descriptor.
    int keep(bool takeFd);

private:
    bool writeBuffer(QString* error);
    bool failed(QString* error);

    Resolved target_;
    QString name_;  // the work name beside it
    Fd fd_;
    qint64 written_ = 0;
    QByteArray buffer_;
    bool kept_ = false;
    QString refusedAt_;
};

}  // namespace qf::rt::tablereplace
