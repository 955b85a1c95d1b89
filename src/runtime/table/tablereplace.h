#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

namespace qf::rt::tablereplace {

// The files by which pack and zap put a new table and memo file in place of
// the old pair; Table's header describes the protocol. All of them lie beside
// the file the table's name stands for (resolve: where a link leads, also to
// nothing, so that the file there is made or replaced and the link stays):
// "<folder>/.<name>.new"
// for each new file, "<folder>/.<table name>.replace" for the marker.
QString workPath(const QString& target);
QString markerPath(const QString& tableFile);

// What an interrupted replace of `tableFile` (with `memoFile`, which may not
// exist) left behind.
enum class Leftover { None, WorkFiles, Committed };
Leftover leftover(const QString& tableFile, const QString& memoFile);
// Removes work files that no marker commits, unless the open policy keeps
// one: then nothing goes, and false with `error` naming it.
bool discard(const QString& tableFile, const QString& memoFile, QString* error = nullptr);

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
bool commit(const QString& tableFile, const QString& memoFile, bool* committed, QString* error);
// The test harness's failing disk: while a hook is set, each marker it
// answers with an error number other than 0 fails to be written with that
// error. An empty hook ends it.
void setMarkerFault(std::function<int(const QString& marker)> fault);
// Finishes a committed replace: the work files that are left take their
// names, then the marker goes. With `lockNewTable` the new table file is
// held exclusively from before it takes the name until the marker is gone.
// A file that cannot take its name is told in `error`, errno the cause.
bool finish(const QString& tableFile, const QString& memoFile, bool lockNewTable, QString* error);

class ExclusiveHold;

// Puts the finished files `newTable` and `newMemo` (empty for a table
// without memo file) in place of `tableFile` and its memo file `memoFile` by
// the protocol above, so an open finds the old pair or the new one. Given
// files on another file system than the one a link leads to are copied there
// and go once the replace is committed. Where `tableFile` or `memoFile` is a
// link the link rule refuses, one that leads nowhere, or one into a folder
// this user may not write, nothing is moved and `error` names the link and
// where it leads (errno the cause). The new
// files get the mode and (where the process may) the group of the files
// they replace. The caller holds the old table exclusively. With `keepHeld`
// the new table stays held by it after a success, so nobody opens it before
// the caller lets go. On failure `error` says why, errno holds the cause of
// what failed, and the old pair is in
// place unless the replace was committed; a replace that did not commit
// moves `newTable` and `newMemo` back where they were. A file that cannot
// be moved back is never removed: it stays under its work name, which
// `error` names, until the next open of the table clears it, so the caller
// gives only files of which it keeps another copy, or that its record names
// as the only copy (the open policy keeps such a work file).
bool putInPlace(const QString& newTable, const QString& newMemo, const QString& tableFile,
                const QString& memoFile, QString* error, ExclusiveHold* keepHeld = nullptr);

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
    // set when the file cannot be opened or locked.
    bool take(const QString& tableFile, const QString& memoFile, QString* error);
    void release();
    // True when the open policy refused the last take: `error` said why.
    bool guarded() const { return guarded_; }

private:
    friend bool putInPlace(const QString&, const QString&, const QString&, const QString&, QString*,
                           ExclusiveHold*);
    Asking asking_;
    int fd_ = -1;
    bool guarded_ = false;
};

// A new file written front to back beside `target` (the file it stands
// for), through a buffer, for the replace. It is created with the target's
// mode and owner and removed again unless kept; create() refuses as
// putInPlace does a link into a folder this user may not write.
class WorkFile {
public:
    explicit WorkFile(const QString& target);
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    ~WorkFile();

    bool create(QString* error);
    bool append(QByteArrayView data, QString* error);
    qint64 size() const { return written_ + buffer_.size(); }
    // Writes the buffer and `data` at `offset` (inside what is written) and
    // flushes everything to disk.
    bool finish(QByteArrayView patch, qint64 offset, QString* error);
    const QString& path() const { return path_; }
    int fd() const { return fd_; }
    // Leaves the file in place; with `takeFd` the caller owns the descriptor.
    int keep(bool takeFd);

private:
    bool writeBuffer(QString* error);
    bool failed(QString* error);

    QString target_;
    QString path_;
    int fd_ = -1;
    qint64 written_ = 0;
    QByteArray buffer_;
    bool kept_ = false;
};

}  // namespace qf::rt::tablereplace
