#pragma once

// The folders Backup, Restore and the release upgrade make beside the files
// of a folder: a work folder for the checked copies, and (Backup and Restore)
// a visible kept- folder for the files they replace. Each is made, named,
// entered and removed through the handle on the folder it lies in, and
// entered through a handle of its own: a name swapped for a link between two
// steps is never followed.

#include <QString>
#include <QStringList>

#include "runtime/fs/folder.h"
#include "runtime/fs/journal.h"

namespace qf::shell {

// A work folder ".qfstage-<random>" beside the files of a folder, removed with
// what it holds when it goes; it never holds the only copy of a file. Its
// run holds the lock of the file ".qfstage-<random>.run" beside it, taken
// before the folder is made, so that any member of the group can tell a
// folder in use from one a stopped run left. Files the run replaces are kept
// in a visible folder beside it.
class Stage {
public:
    Stage() = default;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    ~Stage();

    // Makes the work folder in the folder `folder` (a run's handle on it,
    // which the stage keeps a handle of its own on), then reaches the step
    // "work folder made"; false with `why` (in the system's words, naming
    // the folder) and errno the cause when it cannot. Its run reaches what
    // it holds through work() alone: the folder made stays the one used and
    // emptied at the end, wherever its name leads meanwhile.
    bool make(const rt::Folder& folder, QString* why);
    // The work folder's path, '/'-terminated, for messages.
    QString path() const { return path_; }
    // Its name in its folder.
    const QString& name() const { return name_; }
    // The work folder, and the folder it lies in, by their handles.
    const rt::Folder& work() const { return work_; }
    const rt::Folder& home() const { return home_; }
    // The folder of the set's files, '/'-terminated.
    const QString& folder() const { return folder_; }
    // The visible folder that keeps the files replaced here, '/'-terminated,
    // its name there, and its handle; made by makeKept() before anything is
    // replaced. `hidden`: made inside the work folder, so that it goes with
    // it, and given its name by showKept() once a record names it.
    const QString& kept() const { return kept_; }
    const QString& keptName() const { return keptName_; }
    const rt::Folder& keptFolder() const { return keptFolder_; }
    bool makeKept(QString* why, bool hidden = false);
    bool showKept(QString* why);

    // True when no running Backup, Restore or upgrade uses the work folder
    // `name` of `folder`.
    static bool abandoned(const rt::Folder& folder, const QString& name);

private:
    rt::LiveLock lock_;
    rt::Folder home_;
    rt::Folder work_;
    rt::Folder keptFolder_;
    QString name_;
    QString path_;
    QString folder_;
    QString kept_;
    QString keptName_;
};

// Removes the work folders in `folder` that no running Backup, Restore or
// upgrade uses, each once, but for those in `named` (work folders of
// `folder`, told by their names): while a journal names one, only the one
// who holds that journal's lock removes it, once the journal no longer
// names it. They hold nothing that is not also elsewhere. A link under a
// work folder's name goes as the link itself, never entered.
void removeAbandonedStages(const rt::Folder& folder, const QStringList& named = {});

// Removes the kept- folders in `folder` that hold nothing, which a run
// stopped before it kept a file leaves. The caller holds the lock that the
// runs making kept- folders there hold.
void removeEmptyKept(const rt::Folder& folder);

// Empties the kept folder `kept` of `folder` (a name there) of what needs no
// keeping: the files of a table's pair whose bytes are all still in place
// under their names in `folder`, and indexes, which are built again. The
// folder goes when that empties it. True when it still keeps files. A kept
// file that differs from the one in place is never removed here, whatever
// else fails, nor the other file of its pair, nor one of a pair whose
// replace is committed but not finished: the next open of that table
// replaces it. The kept folder is entered once, through a handle of its own
// opened without following a link, and every file in it is judged and
// removed through that handle: a link in it is no kept file and stays, and
// a kept folder swapped for a link meanwhile is never emptied through it. A
// name that is no real folder (a link to one too) is not looked into:
// false.
bool pruneKept(const rt::Folder& folder, const QString& kept);

}  // namespace qf::shell
