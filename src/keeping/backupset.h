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
