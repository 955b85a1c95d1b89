#pragma once

#include <QString>
#include <functional>

namespace qf::shell {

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

// What a Backup shows while it waits for a table in exclusive use at
// another workstation: called with the words to show as the wait begins,
// and with none once it ends.
using BackupWaiting = std::function<void(const QString& words)>;

// Copies the data-file set into `folder` as one backup: the earlier backup
// there is replaced only by a whole new one, and a backup stopped part way
// is marked so that no restore takes its mix. A wait is told to `waiting`.
SetReport backUpSet(const QString& folder, const BackupWaiting& waiting = {});

// Why no Backup of the live tables can be made, judged as the run judges
// each table before it copies it, for the window to tell before it asks
// anything: a table this user may not read, one that is no file, damaged or
// of another kind, or one in exclusive use elsewhere after the wait a
// Backup gives it. Empty when none stops it, and for a table with a file
// missing (the run tells that once the folder is chosen); the run judges
// again as it copies. Each table is opened for reading and closed again; a
// wait is told to `waiting`.
QString backupRefusedByLiveTables(const BackupWaiting& waiting = {});

// Replaces the data-file set with the backup in `folder`, each table
// checked first and the whole set in place or none of it; what cannot be
// put back is kept in a visible folder the report names. `continueOverNewer`
// is asked once when a current file is newer than its copy. What a restore
// stopped before left is put right first (putright.h).
SetReport restoreSet(const QString& folder, const std::function<bool()>& continueOverNewer);

}  // namespace qf::shell
