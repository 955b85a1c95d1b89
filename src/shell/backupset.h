#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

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
// is asked once when a current file is newer than its copy.
SetReport restoreSet(const QString& folder, const std::function<bool()>& continueOverNewer);
// Removes the journals of the restore `report` tells, once it has been told:
// a restore stopped before is told as finished by the next start.
void restoreTold(const SetReport& report);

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
    bool refused = false;             // a folder could not be put right: no table there opens
    QStringList refusals = {};        // what an open of a table there says, by such folder
};
// What a start found putting right the restores into each folder that run
// no more, so that its account tells the same.
struct SettledRestores {
    struct Folders;
    std::shared_ptr<const Folders> folders;
};
UnfinishedRestore unfinishedRestore(const SettledRestores& settled = {});
// Puts right what each restore that runs no more left in the start folder
// and the data folder; the start runs it before anything opens a table of
// the set.
SettledRestores putRightStoppedRestores();
// Keeps every open of a table from going on before what a restore that runs
// no more left in its folder is put right, and from clearing a work file
// that a journal names as the only copy of a replaced file: the open puts
// it right first, then calls `toldLater` (the account is due), or refuses
// saying why it cannot be. A journal that stays is parsed again only once
// its file changed (RestoreNotes). The start installs it.
void guardTablesOfStoppedRestores(const std::function<void()>& toldLater);
// Tells the unfinished restore `told` no more: removes the journals it told
// that are still as they were; the kept files stay.
void dismissUnfinishedRestore(const UnfinishedRestore& told);

}  // namespace qf::shell
