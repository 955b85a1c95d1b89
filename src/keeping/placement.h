#pragma once

// Putting a checked set of tables in place of another, pair by pair, and
// back again when a pair cannot go in.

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

// Checked copies waiting in `stage` (a folder on the target's file system)
// to replace the files of one table in `folder`.
struct Placement {
    SetTable table;
    Stage* stage;
    QString folder;
    // An index of the table (prayerIndexIn), moved aside while the pair goes
    // in where it is an ordinary file; one reached through a link stays
    // where the link leads, to be built again there.
    QString index;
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
    QString why;            // what failed
    int error = 0;          // the system's cause of what failed first (errno), 0 where none
    QString where;          // the folder or file it failed at
    QStringList replaced;   // files that are the new set's
    QStringList before;     // files as they were
    QStringList goingBack;  // files whose return is committed; their next open completes it
    QStringList kept;       // folders that keep the files that stayed replaced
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
inline const QByteArray kNoFile = QByteArrayLiteral("none");

// The marks of the pair `table` with `memo` (empty for none) as it is now.
// False with `why` when a file that is there cannot be read.
bool markPair(const QString& table, const QString& memo, PairMarks* marks, QString* why);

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
// Whether the name `path` of a kept, set-aside, work or found file is an
// ordinary file, judged without following a link: only such a file is
// taken as one a run kept.
bool isKeptFile(const QString& path);
// Judges the kept file `kept` of the file `file` in place against `mark`, the
// identity of what was kept (empty when not known, kNoFile where there was
// none), and `theirs`, the backup's; a name that is no ordinary file is
// never read through. False with `why` when it cannot be read.
bool judgeKept(const QString& kept, const QString& file, const QByteArray& mark,
               const QByteArray& theirs, KeptHolds* holds, QString* why);
// What a kept file holds as a journal records it ("backup", "live", "other",
// "nofile").
QString keptHoldsName(KeptHolds holds);

// Where the old files of a pair are while it is replaced: what a journal
// records of the pair before it is touched, and what its return goes by.
struct OldPair {
    QString table, memo;          // the pair's files in place (memo: where its memo file would be)
    QString keptTable, keptMemo;  // their names in the kept folder; keptMemo empty without one
    PairMarks marks;              // the old files' marks
    bool onlyCopy = false;        // the old files are out of place: the kept ones are the only copy
};

// The old pair of the table `t` in `folder` by its names, kept in the kept
// folder `kept` ('/'-terminated; none when empty); no marks.
OldPair oldPairOf(const QString& folder, const SetTable& t, const QString& kept);

// The old pair of `p` as it is now, its files' marks taken. False with
// `why` when a file that is there cannot be read.
bool describeOldPair(const Placement& p, OldPair* pair, QString* why);

// An old file of `pair`, whose kept files are the only copy, that is not
// in the kept folder: left `at` its uncommitted work name beside the pair (a
// return stopped after it moved a kept file itself), where the next open of
// the table would clear it, or set aside beside the pair as "<kept folder's
// name>-<file name>", which no open clears.
struct Unkept {
    QString file;  // the file of the pair in place
    QString kept;  // its name in the kept folder
    QString at;    // where its old bytes are
    bool setAside = false;
};
QList<Unkept> unkeptFiles(const OldPair& pair);

// Gives the kept folder back each unkept file of `pair` (unkeptFiles). One
// that cannot go to the kept folder is set aside, and goes to the kept
// folder at a later call. Run before anything settles what is left beside
// the pair; it never removes the only copy of a file. False with `why`
// naming where each file is that could not be given back: then nothing may
// settle what is left beside the pair.
// The marks of `pair` not known (a journal of an earlier release) are taken
// of the files it gives back. `taken` gets the names held by other files
// that left a file under its work name: moved away, they free it.
bool reclaimKept(OldPair& pair, QString* why, QStringList* taken = nullptr);

// The file of `pair` whose only copy lies under the work name `work`, where
// it could be neither given back nor set aside; empty when none.
QString keptOnlyAt(const OldPair& pair, const QString& work);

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
// by its marks is first kept in the kept folder `kept` as "found-" before
// its names (a second name of the file a name stands for, or a copy; never
// a link), never written over, each recorded through `recordFound` before
// it is made: a name taken there is used only where `recorded` names it
// with the bytes the file holds, as an earlier attempt kept it. The pair is held while
// it goes back; what an interrupted replace left of it is settled first, so
// the caller gives its unkept files back before. Where the old pair had no
// table, the one in place goes; where its kept table is not there, or a
// kept file is not what was kept, the pair in place stays. `done` says
// which. False with `why` when it cannot be done: then the pair in place is
// as it was.
bool putOldPairBack(const OldPair& pair, bool memo, const PairMarks& theirs, const QString& kept,
                    const FoundFiles& recorded, const FoundJournal& recordFound, PutBack* done,
                    QString* why);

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
// pair is copied to its stage's visible kept folder as files of its own
// before it is replaced, never a second name of a file in place, and never
// moved there, so that no table's name is free meanwhile: where it cannot
// be copied, that pair is not replaced. When a pair cannot be put in place,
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
