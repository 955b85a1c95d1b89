#pragma once

// Putting a checked set of tables in place of another, pair by pair, and
// back again when a pair cannot go in. Every step acts through handles: the
// folder the pairs are replaced in, the work folder that holds the checked
// copies, the kept folder, each entered once, and the pair in place as the
// run reached it (tablereplace::TableFiles), never through a path again.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "keeping/setfiles.h"
#include "runtime/table/tablereplace.h"

namespace qf::shell {

class Stage;

// Checked copies waiting in the work folder of `stage` (on the target's file
// system) to replace the files of one table in the folder `stage` lies in.
struct Placement {
    SetTable table;
    Stage* stage;
    QString folder;  // the folder replaced in, '/'-terminated, for messages
    // The pair in place as the run reached it, each name resolved once.
    std::shared_ptr<const rt::tablereplace::TableFiles> files;
    // The table's index in the folder, by name (prayerIndexIn), moved aside
    // while the pair goes in where it is an ordinary file; one reached
    // through a link stays where the link leads, to be built again there.
    QString index;
    // A file of the pair reached through a link is kept beside it
    // (keptBeside), as a restore's journal records it; else every file is
    // kept in the kept folder, as a backup's record knows it.
    bool keepBeside = false;
    // The free names the table's and memo file's old files are kept under
    // beside them, chosen once before the journal records them
    // (describeOldPair); empty where they are kept in the kept folder.
    QString besideTable{}, besideMemo{};
    // Who may read and write the new pair: a backup's copies are read only by
    // who could read what they copy; a restored table has exactly the readers
    // and writers of the table it replaces.
    rt::tablereplace::NewRights rights = rt::tablereplace::NewRights::OfGivenReaders;
};

// Where a pair of a placement stands; what a journal of it records.
enum class PairState {
    Waiting,    // not touched
    Placing,    // its old files kept, the new ones going in
    Placed,     // the new pair is in place
    GoingBack,  // the old files going back
    Back,       // as it was
    Stays,      // the new pair stays, the old files kept
    Committed,  // the old files' return is committed; the next open finishes it
};

// What a set left when it could not be put in place whole.
struct PlaceFailure {
    QString why;             // what failed
    int error = 0;           // the system's cause of what failed first (errno), 0 where none
    QString where;           // the folder or file it failed at
    QStringList replaced;    // files that are the new set's
    QStringList before;      // files as they were
    QStringList goingBack;   // files whose return is committed; their next open completes it
    QStringList kept;        // folders that keep the files that stayed replaced
    QStringList keptBeside;  // those of them kept beside their files (keptBeside), by path
};

// Whether the old files of a pair in state `s` are out of place, so that
// its kept files are their only copy.
inline bool onlyKept(PairState s) {
    return s != PairState::Waiting && s != PairState::Placing && s != PairState::Back;
}

// What tells a table's pair again, wherever it lies: the identity of each
// file's bytes. Empty where not known; kNoFile where the pair had no such
// file.
struct PairMarks {
    QByteArray table, memo;
};

// The marks of the pair reached as `files` as it is now, its memo file's
// where `memo` (else kNoFile). False with `why` when a file that is there
// cannot be read.
bool markPair(const rt::tablereplace::TableFiles& files, bool memo, PairMarks* marks, QString* why);

// Whether the pair `now` is the pair of the marks `m`; a mark not known
// decides nothing, and a table not known is no pair.
bool isPair(const PairMarks& now, const PairMarks& m);

// What a kept file holds, judged against the mark of what was kept there.
enum class KeptHolds {
    Kept,      // what was kept; or no mark was recorded, which decides nothing
    Backup,    // the backup's file
    Live,      // the file in place itself, under a second name
    Other,     // anything else
    NotAFile,  // no ordinary file has the name: a link, a folder; never read through
};
// Whether the name `name` of `folder` (a kept, set-aside, work or found
// file) is an ordinary file, judged without following a link: only such a
// file is taken as one a run kept.
bool isKeptFile(const rt::Folder& folder, const QString& name);
// Judges the kept file `name` of `kept` against `mark`, the identity of what
// was kept (empty when not known, kNoFile where there was none), `theirs`,
// the backup's, and the file in place reached as `file`; a name that is no
// ordinary file is never read through. False with `why` when it cannot be
// read.
bool judgeKept(const rt::Folder& kept, const QString& name, const rt::Resolved& file,
               const QByteArray& mark, const QByteArray& theirs, KeptHolds* holds, QString* why);
// What a kept file holds as a journal records it ("backup", "live", "other",
// "nofile").
QString keptHoldsName(KeptHolds holds);

// Whether the old file reached as `file` is kept beside it while it is
// replaced, in the folder that holds it (its own disk, through that
// folder's handle), rather than in the kept folder: a file reached through
// a link, which may lead to another disk, so that going back is a rename
// there and needs no room.
bool keptBeside(const rt::Resolved& file);
// The name it is kept under there, for the kept folder named `keptFolder`:
// "<kept folder's name>-<its name>", or where anything has that name (a
// folder others write in), the first free "<kept folder's name>-<n>-<its
// name>" from 2 on; empty where it is kept in the kept folder.
QString besideName(const rt::Resolved& file, const QString& keptFolder);

// Where the old files of a pair are while it is replaced: what a journal
// records of the pair before it is touched, and what its return goes by.
// Each a name: the pair's in its folder, the kept files' in the kept folder.
struct OldPair {
    QString table, memo;          // in place, as the disk spells them (memo: where it would be)
    QString kept;                 // the kept folder in the folder; empty for none
    QString keptTable, keptMemo;  // in the kept folder; keptMemo empty without one
    // Kept beside the file in place instead (keptBeside), by name in the
    // folder its name leads to; empty for none.
    QString besideTable, besideMemo;
    PairMarks marks;        // the old files' marks
    bool onlyCopy = false;  // the old files are out of place: the kept ones are the only copy
};

// The old pair of the table `t` in `folder` by its names, kept in the kept
// folder named `kept` there (none when empty); no marks.
OldPair oldPairOf(const rt::Folder& folder, const SetTable& t, const QString& kept);

// The old pair of `p` as it is now, its files' marks taken, and the names
// its files are kept under beside them chosen (besideName, into `p`). False
// with `why` when a file that is there cannot be read.
bool describeOldPair(Placement& p, OldPair* pair, QString* why);

// An old pair as one step reaches it: the folder it lies in, its files in
// place resolved once, and its kept folder entered once; every later step
// on it acts through these handles.
class OldPairAt {
public:
    // Reaches `pair` in `folder`; false with `why` (naming the name), `at`
    // the path the words are about and errno the cause where a name of the
    // pair cannot be reached (a link the link rule refuses). A kept folder
    // that is not there, or no real folder, is none: `kept` is then not
    // open.
    bool reach(const rt::Folder& folder, const OldPair& pair, QString* why, QString* at = nullptr);

    OldPair pair;
    const rt::Folder* folder = nullptr;
    rt::tablereplace::TableFiles files;
    rt::Folder kept;

    // Where a kept file of the pair is: the folder that holds it and its
    // name there, in the kept folder unless set aside (aside()).
    struct KeptFile {
        const rt::Folder* folder = nullptr;
        QString name;
        bool beside = false;  // beside the file in place, in the folder that holds it
        bool isEmpty() const { return name.isEmpty() || !folder || !folder->isOpen(); }
        QString path() const { return folder ? folder->pathOf(name) : name; }
    };
    KeptFile keptTable() const { return keptAt(false); }
    KeptFile keptMemo() const { return keptAt(true); }
    // Takes the kept file of the table (the memo file with `memo`) from its
    // set-aside name `name` in the folder instead.
    void aside(bool memo, const QString& name);
    // The path of the kept folder, '/'-terminated, for messages.
    QString keptPath() const;

    // Where the kept file of the table (the memo file with `memo`) was kept:
    // beside the file in place, or in the kept folder; never set aside.
    KeptFile keptHome(bool memo) const;

private:
    KeptFile keptAt(bool memo) const;
    QString asideTable_, asideMemo_;
};

// An old file of a pair, whose kept files are the only copy, that is not in
// the kept folder: left at its uncommitted work name beside the file in
// place (a return stopped after it moved a kept file itself), where the next
// open of the table would clear it, or set aside beside the pair as "<kept
// folder's name>-<file name>", which no open clears.
struct Unkept {
    bool memo = false;  // the memo file's, else the table's
    bool setAside = false;
    QString name;  // its name: in the folder of the file in place, or set aside in the pair's
    QString at;    // its path, for messages
};
QList<Unkept> unkeptFiles(const OldPairAt& pair);

// Gives the kept folder back each unkept file of `pair` (unkeptFiles). One
// that cannot go to the kept folder is set aside, and goes to the kept
// folder at a later call. Run before anything settles what is left beside
// the pair; it never removes the only copy of a file. False with `why`
// naming where each file is that could not be given back: then nothing may
// settle what is left beside the pair.
// The marks of `pair` not known (a journal of an earlier release) are taken
// of the files it gives back. `taken` gets the names held by other files
// that left a file under its work name: moved away, they free it.
bool reclaimKept(OldPairAt& pair, QString* why, QStringList* taken = nullptr);

// The file in place of `pair` whose only copy lies under the work file
// `work` (a path), where it could be neither given back nor set aside;
// empty when none.
QString keptOnlyAt(const OldPairAt& pair, const QString& work);

// What putOldPairBack() did beside putting a pair back.
struct PutBack {
    // Names in the kept folder of the files kept as found in place, with
    // the identity of each.
    QMap<QString, QByteArray> found;
    bool stays = false;  // the pair in place stays: no kept pair can replace it
    // Kept files that are not what their marks say was kept, left where
    // they are, by name in the kept folder: what each holds ("backup": the
    // backup's file; "live": the file in place itself, under a second name;
    // "other").
    QMap<QString, QString> altered;
    bool inUse = false;  // it could not be put back: the table is in use
};

// A file kept as found in place: its name in the kept folder, and the
// identity of its bytes.
using FoundFiles = QMap<QString, QByteArray>;
// Records the file `name` (in the kept folder) with the identity `mark` as
// found, before it is made; false with `why` when that cannot be written,
// and nothing is made.
using FoundJournal = std::function<bool(const QString& name, const QByteArray& mark, QString* why)>;

// Puts the old pair `pair` back in place from its kept files once a restore
// that replaced it with the pair of the marks `theirs` has stopped; `memo`
// says whether the table has a memo file. A pair in place that is neither
// by its marks is first kept in the kept folder as "found-" before its names
// (a second name of the file the table's name stands for, or a copy; never
// a link), never written over, each recorded through `recordFound` before it
// is made: a name taken there is used only where `recorded` names it with
// the bytes the file holds, as an earlier attempt kept it. The kept folder
// is made where there is none (`keptName` names it). The pair is held while
// it goes back; what an interrupted replace left of it is settled first, so
// the caller gives its unkept files back before. Where the old pair had no
// table, the one in place goes; where its kept table is not there, or a
// kept file is not what was kept, the pair in place stays. `done` says
// which. False with `why` when it cannot be done: then the pair in place is
// as it was.
bool putOldPairBack(OldPairAt& pair, bool memo, const PairMarks& theirs, const QString& keptName,
                    const FoundFiles& recorded, const FoundJournal& recordFound, PutBack* done,
                    QString* why);

// Removes the files of `pair` kept beside those in place (keptBeside) once
// their bytes, and those of the rest of the pair kept so, are in place
// again; one that differs stays, and so does the rest of its pair.
void pruneKeptBeside(const OldPairAt& pair);

// The holds a placement takes itself do not ask the open policy: its caller
// holds the folder's restore lock (a Restore, the put-right) or works in a
// backup folder.
using Holds = std::vector<std::unique_ptr<rt::tablereplace::ExclusiveHold>>;
// Told each state of the pairs (one per placement) before the step it names
// is taken and once it is done; false with `why` stops the placement before
// its next pair.
using PlaceJournal = std::function<bool(const QList<PairState>&, QString* why)>;

// Puts the staged tables in place pair by pair, each pair as a whole. `held`
// (one per table; the old table held by the caller when it exists) ends
// holding whatever is in place, for the caller to release once the set is
// done, so nobody opens a new table before the whole set stands. Each old
// pair is copied to its stage's visible kept folder as files of their own
// before it is replaced (a file reached through a link, where the
// placement keeps such files beside theirs, under a free name beside it:
// keptBeside), never a second name of a file in place, and never moved
// there, so that no table's name is free meanwhile: where it cannot be
// copied, that pair is not replaced. When a pair cannot be put in place,
// the pairs already replaced get their old files back through second names
// of the kept ones, and a pair that had none before goes again. Going back
// needs no room: where the disk makes no links and has no room for a copy,
// the kept file itself goes back by rename. A kept name that is no ordinary
// file is never taken: its pair stays replaced. The kept folder ends
// holding exactly the files that stayed replaced, and goes when there are
// none; `failure` says all of it, naming the tables, never a work file.
bool putSetInPlace(const QList<Placement>& set, Holds& held, PlaceFailure* failure,
                   const PlaceJournal& journal = {});

// What a failed placement left, told after its reason: `asBefore` when
// every file is as it was, else the files that are now `theirs` ("Now the
// backup's"), those as they were and where the replaced files are kept.
QString leftText(const PlaceFailure& f, const QString& theirs, const QString& asBefore);

}  // namespace qf::shell
