#pragma once

// The journal ".qfrestore" a restore keeps in each folder whose tables it
// replaces, written before each step (RestoreJournal): where it takes the backup from, its
// work folders (it runs while the lock of one is held), the kept- folders
// that hold what it and the restores before it replaced, and for each table
// of that folder the marks of the backup's pair and of the pair it replaces
// (PairMarks), where that pair is kept, and where its pair stands; once its
// whole set is in place, so. A journal left by a restore that runs no more
// is put right by whoever comes next and then says how (`outcome`), for
// every workstation to tell once. The files it names are names in the
// folder it lies in (an earlier release wrote them whole, read as the same
// names in that folder), so that it tells the same whatever path a
// workstation reaches the folder by, and in a moved or copied folder. A
// restore holds the folder's restore lock while it writes its journal;
// whoever rewrites or removes one left behind holds it too.

#include <sys/stat.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "keeping/placement.h"
#include "runtime/fs/heldnames.h"
#include "runtime/fs/journal.h"

namespace qf::shell {

// What a journal holds. Every file and folder it names is a name in the
// folder the journal lies in, or in a kept- or work folder there.
struct RestoreNote {
    QString from;
    // Failed, and told once its stages are gone; else running, or died. A
    // journal whose stages are gone while it says neither was left by a
    // restore that ended by itself and could not write its last note.
    bool failed = false;
    QStringList stages;       // its work folders
    QString kept;             // the kept- folder of what this restore replaced
    QStringList earlierKept;  // those of what restores before it replaced
    QString run;              // the restore that wrote it, the same in each folder it replaced in
    bool whole = false;       // every pair of the restore is in place
    // Set once a restore that runs no more is put right: "back" (every pair
    // as before it) or "forward" (every pair the backup's); then `told`
    // names the workstations that have told it. `found` (the files kept as
    // found in their place) and `stayed` are recorded as each pair is
    // handled, before the outcome.
    QString outcome;
    // By name in the kept folder, with the identity of its bytes when kept
    // (empty where an earlier release recorded none).
    QMap<QString, QByteArray> found;
    QStringList stayed;  // tables left as found in place: their kept copy is not whole
    // Kept files that are not what was kept, left where they are, by name in
    // the kept folder: what each holds (putOldPairBack).
    QMap<QString, QString> altered;
    QStringList told;
    struct Entry {
        QString name;      // the table as the set names it
        QString file;      // its file's name in the folder
        PairMarks backup;  // the marks of the backup's pair
        OldPair old;       // where the pair it replaces is, and that pair's marks
        PairState state = PairState::Waiting;
    };
    QList<Entry> tables;
    // Entries of the restores before it whose files replaced through links
    // are still kept beside them (keptBesideNow), carried on so that they
    // are told until they are gone.
    QList<Entry> earlierBeside;

    // True while the restore that wrote it into `folder` still runs
    // somewhere.
    bool running(const rt::Folder& folder) const;
    // Every kept- folder it names.
    QStringList keptFolders() const;
};

struct NoteRead {
    rt::RecordRead::State state = rt::RecordRead::Absent;
    RestoreNote note;  // when Whole
    QString error;     // when Damaged
    QString remedy;    // when Damaged as a name that is no file: what frees it
    QByteArray raw;    // the file as read
};

// The names of a folder's journal and of the lock a restore into the folder
// holds while it writes there.
inline const QString& kRestoreNoteName = rt::held(rt::Held::RestoreJournal).prefix();
inline const QString& kRestoreLockName = rt::held(rt::Held::RestoreLock).prefix();
// The path of that lock in `folder`, for messages.
QString restoreLockPath(const QString& folder);

// Reads and parses the journal of the folder `folder`, through its handle;
// each read reaches the step "journal read". Its names are read by
// RecordedNames: one that is not what the journal may name makes it
// Damaged, and nothing of it is taken.
NoteRead readRestoreNote(const rt::Folder& folder);
// The same for the folder `folder`, opened once: one that is not there, is
// no folder or that the walk refuses (a link the link rule refuses, a circle
// of links) holds no journal; one that cannot be opened otherwise, a Damaged
// one.
NoteRead readRestoreNote(const QString& folder);

// The journals of the folders an open asks about, each parsed again only
// when its file is another version of it (device, inode, size, times of
// modification and change): it is opened at every ask, so that a journal
// another workstation wrote meanwhile is seen, and where there is none that
// open is all it costs.
class RestoreNotes {
public:
    // What readRestoreNote(folder) would answer now.
    NoteRead read(const QString& folder);

private:
    struct Version {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec modified;
        timespec changed;
        bool operator==(const Version& other) const;
    };
    struct Parsed {
        Version version;
        NoteRead read;
    };
    QMutex mutex_;
    QHash<QString, Parsed> parsed_;  // by folder
};
// A folder's journal as whoever writes it holds it: the folder's restore
// lock taken, the journal read under it, and each record written whole
// before what it records is done. A Restore writes its journals through
// one, the put-right and each workstation telling an outcome theirs; no
// journal is written, rewritten or removed otherwise. The lock goes with it.
class RestoreJournal {
public:
    RestoreJournal() = default;
    RestoreJournal(const RestoreJournal&) = delete;
    RestoreJournal& operator=(const RestoreJournal&) = delete;

    // Takes the restore lock of the folder `folder` (a handle of its own on
    // it kept) and reads its journal. False with `why` when the lock cannot
    // be taken: lock() tells the refusal and its cause.
    bool hold(const rt::Folder& folder, QString* why = nullptr);
    // The same for the folder `folder`, opened once.
    bool hold(const QString& folder, QString* why = nullptr);
    const rt::LiveLock& lock() const { return lock_; }
    // The folder's path, '/'-terminated, for messages, and its handle.
    const QString& folder() const { return folder_; }
    const rt::Folder& at() const { return at_; }
    // The journal as it was when taken.
    const NoteRead& found() const { return found_; }
    // What the next record() writes; the journal found when it was whole.
    RestoreNote& note() { return note_; }
    const RestoreNote& note() const { return note_; }

    // Writes note() as the folder's journal.
    bool record(QString* why);
    // Records that `workstation` told the outcome, unless it had; false
    // with `why` when that cannot be written.
    bool recordTold(const QString& workstation, QString* why);
    // Puts the journal back as it was found, or removes it when there was none.
    void putBack();
    // Removes the journal.
    void remove();
    // Lets the lock go; note() stays to be read, and nothing is written
    // through it any more.
    void release();

private:
    QString folder_;
    rt::Folder at_;
    rt::LiveLock lock_;
    NoteRead found_;
    RestoreNote note_;
};

}  // namespace qf::shell
