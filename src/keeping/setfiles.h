#pragma once

// The data-file set as Backup and Restore handle it: its tables, where each
// lives, the folders a run reaches them through, and the checks and copies
// every step of theirs shares.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "data/tableclass.h"
#include "runtime/fs/folder.h"
#include "runtime/table/tablereplace.h"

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
// Their names, for a record beside them that tells of those in its folder.
QStringList dataFileNames();

// The folder of the designs, prayers and addresses ('/'-terminated): the
// network folder when one is set, else the start folder.
QString dataFolder();

// True when `a` and `b` name the same folder, through links and letter case
// as the file system sees it: each path opened once (rt::openFolder), the
// folders told by their handles.
bool sameFolder(const QString& a, const QString& b);
// True when the handles `a` and `b` are on one folder (device and inode).
bool sameFolder(const rt::Folder& a, const rt::Folder& b);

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

// The folder `folder` as messages name it: its path, '/'-terminated.
QString shownPath(const rt::Folder& folder);

// The name of the prayers' name index of the prayers table in `folder`, as
// the disk spells it (rt::nameIn): Restore, its placement, the put-right and
// the rebuild of the index all reach it so, a file of its table.
QString prayerIndexIn(const rt::Folder& folder);

// The folders whose tables a restore replaces: the start folder and, when it
// is another, the data folder.
QStringList liveFolders();
// The entry of liveFolders() that is the folder `folder`, by its identity on
// disk whatever path reaches it; `folder` itself when none is.
QString liveFolderOf(const QString& folder);
// The folders a backup must not use, or a restore take from.
bool isLiveFolder(const QString& folder);

// Where a restore into a live folder does its work, and where the put-right
// of that folder looks for it (restoreLodging).
struct Lodging {
    rt::Folder at;  // its journal, locks, work and kept folders lie here, its pairs reached here
    QString path;   // for messages: the path given where it is the live folder itself
    bool elsewhere = false;  // the folder the live folder's links lead to
};

// The one folder F that every file of the set in the live folder `live`
// that a restore replaces (each table and memo file, and the prayers' index
// where its name is a link, none where nothing has the name) is a link to
// under the same name, each reached by the walk (rt::resolve, so every link
// judged by the link rule), where everyone whose word brought the walk there
// may make files in F: F as the walk reached it. An invalid folder where
// there is none (an ordinary file among them, links to several folders or to
// other names).
rt::Folder linkedFolder(const rt::Folder& live);
// Where a restore into the live folder `live` (a handle on it, `path` in
// messages) lodges: in `live` itself where this user may make files there,
// else in its linkedFolder() where it has one (where this user may not write
// that either, a Restore is refused there, naming it with what frees it),
// else in `live`, where a Restore is refused with what frees it. The look
// past `live` is taken only where this user may not make files in it, so
// that an open pays for it only there.
Lodging restoreLodging(const rt::Folder& live, const QString& path);
// The same for the folder `folder`, opened once (rt::openFolder); `at`
// invalid where it cannot be.
Lodging restoreLodging(const QString& folder);

// The live folders as one run reaches them: each opened once
// (rt::openFolder) and every step of the run on a file of the set taken
// through its handle. A data folder that is the start folder (a link to it,
// a bind mount of it) is reached through the start folder's handle, for a
// rename between two mounts of one folder crosses devices.
class SetFolders {
public:
    // Opens the live folders; false with `why` naming the folder that could
    // not be opened, errno the cause and `at` what the words are about (for
    // the remedy: a link or a name on the way the rule refused, else the
    // folder).
    bool open(QString* why, QString* at = nullptr);
    // The live folders' paths, as liveFolders() names them.
    QStringList paths() const;
    // The handle of the live folder `live` (one of paths()).
    const rt::Folder& at(const QString& live) const;
    // The handle of the live folder that holds the files of `t`.
    const rt::Folder& of(const SetTable& t) const;

private:
    std::map<QString, rt::Folder> folders_;
};

// The data files as one step reached them, told by device and inode (one
// look at each, taken once a step): each live folder, each file of the set
// the live folders' names stand for (their links followed) and the folder
// that holds it, and every other file the program holds there
// (rt::heldFilesNow: the prayers' index, the settings table, the orders). A step that writes or
// reads a set of its own (Backup into a folder, Restore from one) refuses one whose names are
// these.
class LiveSet {
public:
    explicit LiveSet(const SetFolders& live);
    // Why the name `shown`, reached as `file` (rt::resolve), is or leads to
    // a file of the live set or a folder of it, a sentence without its full
    // stop: "<shown> is a link to <text>, which is <live file>", "<shown> is
    // <live file> itself, under a second name", "<shown> is a link to
    // <text>, in <live folder>, a folder of the data files"; empty where it
    // is none of them.
    QString reaches(const QString& shown, const rt::Resolved& file) const;

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        QString path;  // for messages
        QString what;  // what the program holds it as, for messages; empty for a folder
        bool is(dev_t d, ino_t i) const { return device == d && inode == i; }
    };
    QList<Identity> files_;
    QList<Identity> folders_;
};

// Why the names of the set that a step reached in a folder of its own
// (`names`: each file's path in that folder, `files` where it leads) are no
// set of their own: each one that is, or leads to, a file or folder of the
// live set (LiveSet::reaches), and two names that are one file ("<a> and
// <b> are one file"), a sentence each; empty where none.
QStringList notASetOfItsOwn(const LiveSet& live, const QStringList& names,
                            const QList<const rt::Resolved*>& files);

// The names of the table `t`'s file and memo file in `folder` as the disk
// spells them (rt::nameIn); the memo file's where it would be for a table
// that has none.
QString tableNameIn(const rt::Folder& folder, const SetTable& t);
QString memoNameIn(const rt::Folder& folder, const SetTable& t);

// The files of the table `t` in `folder` as one run reaches them: its names
// as the disk spells them, each resolved once (tablereplace::reach through
// the handle). nullopt where a name cannot be reached (a link the link rule
// refuses, one in a circle, one through a folder that is not there): `why`
// says so, naming it ("Cannot open <name>: <why>"), errno the cause, and
// `where` what the words are about, for the remedy (the link refused).
std::optional<rt::tablereplace::TableFiles> reachTable(const rt::Folder& folder, const SetTable& t,
                                                       QString* why, QString* where = nullptr);

// The identity of the bytes of the file reached as `file` now (its
// folder's handle, its name there, asked without following a link): kNoFile
// where nothing has the name; empty, with `why`, where what is there cannot
// be read or is no ordinary file.
QByteArray identityOf(const rt::Resolved& file, QString* why = nullptr);
// The same for the name `name` of `folder`.
QByteArray identityOf(const rt::Folder& folder, const QString& name, QString* why = nullptr);
// The mark of a file that is not there.
inline const QByteArray kNoFile = QByteArrayLiteral("none");

// The one check a table of the set passes to be backed up and to be
// restored: the table file `name` of `folder` opens for reading as its class
// would, every record and memo text reads, and every column its class
// declares is there as declared. Empty when the table passes (it stays
// open) or when another user holds it exclusively (it stays closed,
// refused() says so); else why not, with `wrongKind` telling that it reads
// but is not the table its name says.
QString checkedOpen(rt::Table& table, const rt::Folder& folder, const QString& name,
                    const SetTable& t, bool* wrongKind = nullptr);

// Copies the pair of the table `t` reached as `from` (the files the names
// stand for, never a link) into the work folder `to` under the set's names,
// replacing what is there as names. With `modeFrom` (the pair the copies are
// to replace, as reached) each copy takes the mode of the file it is to
// replace. With `readIn` (the folder the copies are to be read in, out of
// the folders of `from`) nobody who may reach them there reads them who
// could not reach `from` (copyFile). False with `why`, errno the cause.
bool copyTable(const SetTable& t, const rt::tablereplace::TableFiles& from, const rt::Folder& to,
               QString* why, const rt::tablereplace::TableFiles* modeFrom = nullptr,
               const rt::Folder* readIn = nullptr);

// Finishes or clears what an interrupted replace left beside the table
// reached as `files` (a committed one is finished, work files nothing
// committed are removed), as an open of it would. False with `why` when that
// cannot be done; false with `why` empty when another user holds the table.
// It does not ask the open policy: the put-right settles the tables of the
// folder it holds, Backup and Restore those of a backup folder.
bool settleLeftover(const rt::tablereplace::TableFiles& files, QString* why);

// The content identity of each file of the set in the work folder `folder`
// (under the set's names, never links), by name; a file that cannot be read
// is left out, with `why` set.
QMap<QString, QByteArray> hashesIn(const rt::Folder& folder, QString* why);

}  // namespace qf::shell
