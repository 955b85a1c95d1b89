#pragma once

// Putting right what a restore that runs no more left in a folder (its
// journal, restorejournal.h), before anything there uses a table of the
// set, the same way whoever comes first: stopped before every pair of its
// set was in place, each pair it touched goes back to the one it replaced,
// from the kept files; stopped after, what was left of its closing steps is
// done. The journal then says which, for each workstation to tell once.
//
// One way in, putFolderRight(), under the folder's restore lock: the start,
// every open of a table (the open policy the start installs), Backup,
// Restore and a Restore that failed part way all come through it.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "keeping/restorejournal.h"
#include "runtime/fs/failcause.h"
#include "runtime/fs/folder.h"

namespace qf::shell {

struct SetReport;

// What putting a folder right ended with: done, or refused with what stopped
// it and what frees it, each a value of its own.
struct PutRight {
    enum class Cause {
        None,        // put right, or nothing to put right
        Busy,        // another workstation kept putting it right all the while
        CannotTell,  // a lock file this user cannot open: whether anyone puts it right is not known
        ReadOnly,    // the disk it is on can only be read
        NoRight,     // this user may not write there
        NoRoom,      // there is no room on the disk
        Unreached,   // the disk does not answer
        InUse,       // a table it puts back is in use in a window or on another workstation
        LockNotAFile,  // its lock file is a folder, a link to nothing or a circle of links
        NameTaken,     // a name a replaced file must be kept under is another file's
        Failed,        // a step of it failed on a file
    };
    Cause cause = Cause::None;
    QString folder;  // the folder put right
    QString from;    // where the stopped restore took its backup from
    QString why;     // when refused: what stopped it, as the system told it
    QString remedy;  // when refused: what frees it
    QString aside;   // when done: what it says of replaced files set aside
    // When refused: a flush failed after it had written what it did, so the
    // journal's word of it may be lost with the disk's cache.
    bool unflushed = false;

    bool done() const { return cause == Cause::None; }
    // What stopped it, then what frees it.
    QString reason() const;
    // Why no table of the folder is opened meanwhile, and what frees it.
    QString refusal() const;
};

// What a write that failed with the error number `error` at `where` is
// stopped by, and what frees it (`remedy`, without what to do then): a disk
// that can only be read, no right to write `where`, no room; any other
// error is taken as a disk that does not answer.
PutRight::Cause writeCause(int error, const QString& where, QString* remedy);

// The folders a stopped restore may have left a journal in, each once
// whatever paths reach it: the start folder and the data folder, each
// followed by the folder its links lead to (linkedFolder: where a restore
// into it by a user who may not write it lodges, whoever this user is), and
// the network folder the settings name where it holds a journal, whether or
// not its layouts table is there. The start, Backup and Restore put each
// right; an open puts right its table's folder and where a restore into it
// by this user lodges (restoreLodging).
QStringList journalFolders();

// Puts right what a restore that runs no more left in `folder`, under its
// restore lock. While another workstation holds that lock it is waited for
// a few seconds, as Backup waits for a table in exclusive use.
PutRight putFolderRight(const QString& folder);

// Whether `what` runs cannot be told: the lock file `lockFile` cannot be
// opened by this user.
QString cannotTell(const QString& what, const QString& lockFile);

// What the lock file `name` of `folder` is where it is no file a
// workstation can hold (a folder, a link: to a file, to nothing, to a folder
// or to another thing that is no file, a circle of links; a lock is never
// taken through a link), asked through the handle, with `remedy` what frees
// it; empty where it is a file or not there.
QString lockNotAFile(const rt::Folder& folder, const QString& name, QString* remedy = nullptr);

// What the record file `name` of `folder` (a journal, the upgrade's record
// or its answer note) is where its name holds no ordinary file (a folder, a
// pipe, a link to anything: a record is only ever a file the program wrote,
// and never read through a link), asked through the handle, with `remedy`
// what frees it; empty where it is an ordinary file or not there.
QString recordNotAFile(const rt::Folder& folder, const QString& name, QString* remedy = nullptr);

// This workstation, as a journal names those that have told it.
QString workstation();

// The files of the journal entries `entries` kept beside the files in place
// of `at` where their links lead (keptBeside) that are still there and still
// what was kept, by path.
QStringList keptBesideNow(const QList<RestoreNote::Entry>& entries, const rt::Folder& at);
// The sentence that names those of the restores before `note`
// (RestoreNote::earlierBeside) in `at`; empty where none is left.
QString earlierKeptBeside(const RestoreNote& note, const rt::Folder& at);

// Builds the prayers' name index again for the prayers in `folder` (a run's
// handle on it), when they are there and its name (prayerIndexIn) holds no
// ordinary file: where nothing has the name, or it is a link to a file,
// which is built again where the link leads, and the link stays. A name
// that reaches no file is left as it is. Why it could not be built, else
// empty; then `cause` is what frees it and `where` the name refused (the
// index, or the link on the way to it that the link rule refuses).
QString rebuildPrayerIndex(const rt::Folder& folder, rt::FailCause* cause = nullptr,
                           QString* where = nullptr);

// Installs the open policy that keeps every open of a table from going on
// before what a restore that runs no more left in its folder is put right,
// and from clearing a work file that a journal names as the only copy of a
// replaced file: the open puts it right first, then calls `toldLater` (the
// account is due), or refuses saying why it cannot be. A journal that stays
// is parsed again only once its file changed (RestoreNotes).
void guardTablesOfStoppedRestores(const std::function<void()>& toldLater);

// What a start found putting right the restores into each folder that run
// no more, so that its account tells the same.
struct SettledRestores {
    QMap<QString, PutRight> put;  // by folder
};
// Puts right what each restore that runs no more left in the start folder
// and the data folder; the start runs it before anything opens a table of
// the set.
SettledRestores putRightStoppedRestores();

// What a restore that runs no more left in the start folder or the shared
// data folder (whoever ran it), once put right: whether it finished or its
// tables are as they were before it, and where the files it replaced or
// found in their place are kept; told once on each workstation. Where it
// cannot be put right, why, at every start. Empty when there is nothing to
// tell. Work folders nothing uses any longer are cleared.
struct UnfinishedRestore {
    QString text;
    bool lasting = false;             // told again at each start until dismissed
    QMap<QString, QByteArray> notes;  // the journals told, as left, by folder
    bool keeps = false;               // it names kept- folders
    // The folders that could not be put right: no table there opens, and
    // an open's refusal of it is not told again within the same action.
    QStringList refused = {};
};
// `settled` holds what this start found putting them right; a folder it
// does not hold is put right now.
UnfinishedRestore unfinishedRestore(const SettledRestores& settled = {});

// While it lives, the journals of the restore `report` tells are this
// window's to tell: an open meanwhile (the recent designs read after it)
// does not take that run, complete, for a stopped one to put right and tell
// again.
class TellingRestore {
public:
    explicit TellingRestore(const SetReport& report);
    ~TellingRestore();
    TellingRestore(const TellingRestore&) = delete;
    TellingRestore& operator=(const TellingRestore&) = delete;

private:
    QString run_;
};

// Removes the journals of the restore `report` tells, once it has been told:
// a restore stopped before is told as finished by the next start. What the
// clerk is to be told of a removal whose flush failed (the disk to bring
// back), else empty.
QString restoreTold(const SetReport& report);

// Tells the unfinished restore `told` no more: removes the journals it told
// that are still as they were; the kept files stay.
void dismissUnfinishedRestore(const UnfinishedRestore& told);

}  // namespace qf::shell
