#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace qf::shell {

// One file of the data-file set and the folder it lives in ('/'-terminated).
struct DataFile {
    QString name;
    QString folder;
    QString path() const { return folder + name; }
};

// The six data files in their fixed order: the stock formats from the start
// folder, the designs, prayers and addresses from the data folder.
QList<DataFile> dataFileSet();

// The folder of the designs, prayers and addresses ('/'-terminated): the
// network folder when one is set, else the start folder.
QString dataFolder();

// True when `a` and `b` name the same folder, through links and letter case
// as the file system sees it.
bool sameFolder(const QString& a, const QString& b);

// True when the file `current` was changed later than its copy `copy`, by
// date and then by time of day in whole seconds; false when either is
// missing.
bool NEWERDATE(const QString& current, const QString& copy);

// What a Backup or Restore of the whole set ended with, for the window to
// tell: a box with `caption` and `text`, none when `caption` is empty.
struct SetReport {
    bool done = false;
    bool replaced = false;  // some tables of the data set are no longer as they were
    QString caption;
    QString text;
    QString run;  // a restore whose journals stay until this report is told
};

// Copies the data-file set into `folder` as one backup: the earlier backup
// there is replaced only by a whole new one, and a backup stopped part way
// is marked so that no restore takes its mix.
SetReport backUpSet(const QString& folder);

// Replaces the data-file set with the backup in `folder`, each table
// checked first and the whole set in place or none of it; what cannot be
// put back is kept in a visible folder the report names. `continueOverNewer`
// is asked once when a current file is newer than its copy. What a restore
// stopped before left is put right first (putright.h).
SetReport restoreSet(const QString& folder, const std::function<bool()>& continueOverNewer);

}  // namespace qf::shell
