#pragma once

// The data-file set as Backup and Restore handle it: its tables, where each
// lives, and the checks and copies every step of theirs shares.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "data/tableclass.h"

namespace qf::rt {
class Table;
}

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

// A table of the set with its memo file, and the class that opens it.
struct SetTable {
    QString table;
    QString memo;     // empty when the table has none
    QString what;     // the table as messages name it
    QString records;  // what its records are to the clerk
    QList<data::Column> columns;
    QString folder;  // where the program keeps it
};

// The four tables of the set in their fixed order.
QList<SetTable> setTables();

// The files of a table of the set, as messages list them.
QStringList filesOf(const SetTable& t);

// Where a file of the set is found in `folder`: its name in any letter case,
// else the name in lower case.
QString fileIn(const QString& folder, const QString& name);

// The prayers' name index of the prayers table in `folder`, found as the
// set's files are (fileIn): Restore, its placement, the put-right and the
// rebuild of the index all reach it so.
QString prayerIndexIn(const QString& folder);

// The file the name `path` of the set stands for (rt::resolve): where a
// link the link rule lets be followed leads, to nothing too; `path` itself
// where its name is refused (replaceThroughLinkRefusal says why).
QString standsFor(const QString& path);
// Why the file `path` stands for cannot be replaced through it: a link the
// link rule refuses, one that leads nowhere, or a folder it leads to that
// may not be written (errno the cause); empty for a name that is no link.
QString replaceThroughLinkRefusal(const QString& path);

// The folders whose tables a restore replaces: the start folder and, when it
// is another, the data folder.
QStringList liveFolders();
// The entry of liveFolders() that is the folder `folder`, by its identity on
// disk whatever path reaches it; `folder` itself when none is.
QString liveFolderOf(const QString& folder);
// The folders a backup must not use, or a restore take from.
bool isLiveFolder(const QString& folder);

// The one check a table of the set passes to be backed up and to be
// restored: it opens for reading as its class would, every record and memo
// text reads, and every column its class declares is there as declared.
// Empty when the table passes (it stays open) or when another user holds it
// exclusively (it stays closed, refused() says so); else why not, with
// `wrongKind` telling that it reads but is not the table its name says.
QString checkedOpen(rt::Table& table, const QString& file, const SetTable& t,
                    bool* wrongKind = nullptr);

// Copies the table `t` found in `from` and its memo file into `to`, taking
// the same names in lower case. With `modeFrom` the copies take the modes
// of the files of that folder they will replace. False with `why`.
bool copyTable(const SetTable& t, const QString& from, const QString& to, QString* why,
               const QString& modeFrom = QString());

// Finishes or clears what an interrupted replace left beside the table
// `table` (a committed one is finished, work files nothing committed are
// removed), as an open of it would. False with `why` when that cannot be
// done; false with `why` empty when another user holds the table. It does
// not ask the open policy: the put-right settles the tables of the folder it
// holds, Backup and Restore those of a backup folder.
bool settleLeftover(const QString& table, QString* why);

// The content identity of each file of the set in `folder`, by name; a file
// that cannot be read is left out, with `why` set.
QMap<QString, QByteArray> hashesIn(const QString& folder, QString* why);

}  // namespace qf::shell
