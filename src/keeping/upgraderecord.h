#pragma once

// The journal of the release upgrade: the record of a pass, written before
// any table changes and after each step, read back by every start; the note
// of the clerk's answer beside it; and the end message built from it. The
// record and the note are read and written through `start`, the handle the
// pass opened on the start folder once.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "data/tableclass.h"
#include "runtime/table/tablereplace.h"

namespace qf::rt {
class Table;
class Folder;
}  // namespace qf::rt

namespace qf::shell::upgrade {

// How the upgrade tells the clerk something: a box with `caption` and
// `text`, shown by the shell's window.
enum class Tone { Information, Warning };
using Tell = std::function<void(const QString& caption, const QString& text, Tone tone)>;

// One table the upgrade brings in, in the order it is treated.
struct UpgradeTable {
    QString name;                 // the user's base name: "layout"
    QString alias;                // alias of the opened shipped table
    bool memo;                    // has a .dbt beside it
    bool userFirst;               // the user's records win on equal keys
    QString key;                  // merge key
    QString caption;              // for messages
    bool asked;                   // the upgrade question decides it
    QList<data::Column> columns;  // its declared fields
};
const QList<UpgradeTable>& upgradeTables();

// The answer to the question, as the pass that acts on it records it.
enum class Answer { None, Yes, No };
QString answerText(Answer answer);

// A kept copy of one of the user's tables in the start folder, named by its
// table file ("layout.olf", "layout2.olf", "layout.dmf"); its memo file, if
// any, lies beside it (keptMemoFile). Every pass's record carries the list
// of them on, whether or not its release ships the table.
struct KeptCopy {
    enum class Holds {
        Whole,    // reads whole, with its own memo file
        Damaged,  // the user's table, byte for byte, that did not read whole
        Unknown,  // not read yet, or it could not be read here
        Unread,   // does not read whole, read so after the fact
    };
    QString file;
    Holds holds = Holds::Unknown;
    // The flags choose the wording of the message; what the copy holds
    // decides whether it may give way (mayGiveWay).
    bool ours = false;    // set aside by the pass of this record
    bool told = false;    // the clerk has been told of it
    QString bytes;        // ours: the identity of the table file it is to hold
    bool found = false;   // no record named it: what it holds is all that is known
    bool noRoom = false;  // not recorded: this pass had no room on the disk to read it
    // The clerk was told it stays until removed: it never gives way.
    bool promised = false;
};

// A table the pass reads or writes through a handle on its folder (the
// start folder, a work folder): the name of its table file there, its memo
// file beside it as Table::open(folder, name) takes it. No path of it is
// resolved again.
struct TableAt {
    const rt::Folder* folder = nullptr;
    QString name;
    // The table file's path, for messages.
    QString path() const;
    // The memo file's name beside it, as the disk spells it.
    QString memo() const;
};

// What the kept copy `copy` of the start folder `start` holds, read with its
// own memo file: whole where it reads whole as a table of the table it is
// named for, told apart from the other tables by its fields. The one
// judgement of what a kept copy holds, whoever kept it; `noRoom` tells
// whether a copy could not be read here for want of room on the disk.
KeptCopy::Holds judgeCopy(const rt::Folder& start, const QString& copy, bool* noRoom = nullptr);

// While one lives (a pass), each kept copy is read once and each table once
// for the fields of the copies it is compared with: every later question is
// answered from that reading, as long as the files stay as they were read.
struct Readings;
class ReadOnce {
public:
    ReadOnce();
    ~ReadOnce();
    ReadOnce(const ReadOnce&) = delete;
    ReadOnce& operator=(const ReadOnce&) = delete;

private:
    Readings* own_ = nullptr;
};

// Copies the table file `table` of the folder `from` to the free name `to`
// of the work folder `work`, and the memo file `memo` of `memoFrom`, where
// the name is given and there, to the memo name beside it: each the ordinary
// file under the name itself (rt::copyFile: a link is refused as what it
// is). False with `why` and errno the cause, nothing of that copy left.
bool copyPair(const rt::Folder& from, const QString& table, const rt::Folder& memoFrom,
              const QString& memo, const rt::Folder& work, const QString& to, QString* why);

// The kept copy `copy` of the start folder `start` as the pass writes it:
// its table and memo file (the memo name as spelled there), each the name
// itself, never where a link leads. nullopt, with `why` where given, where
// either name holds anything but an ordinary file: it is left as it is and
// named, and nothing is written through it.
std::optional<rt::tablereplace::TableFiles> keptFiles(const rt::Folder& start, const QString& copy,
                                                      QString* why);

// Finishes a replace of the kept copy `copy` of `start` that a stop left
// committed and clears one that did not commit: nothing opens a kept copy
// to do it. The names are taken as themselves: a committed replace moves
// its files onto them whatever was put there since, a link as the link
// itself, never followed.
void settleKeptCopy(const rt::Folder& start, const QString& copy);

// The text of the current record's fields named `names`, to tell records
// apart by all they hold; a field the table lacks reads as no text.
QString recordText(rt::Table& t, const QStringList& names);

// The ids of the live records of the table `table` (read with the memo
// file beside it), by its own fields (a hash of recordText, short enough to
// be kept in the pass's record): what a pass brings in from it. Empty where
// it cannot be read.
QSet<QByteArray> broughtIn(const TableAt& table);

// The one rule before a kept copy gives way, whatever a record says of it:
// it reads whole now, and every live record it holds is in one of the tables
// `in` (the table in use, or the table the pass keeps in its place) or, as
// it is, among the records `brought` that passes brought in from shipped
// tables: it held nothing of the clerk's but an earlier release's stock.
// Every other copy stays where it is. The copy is a name of the start folder
// `start`.
enum class GiveWay { Stays, HeldElsewhere, OnlyStock };
GiveWay giveWay(const rt::Folder& start, const KeptCopy& copy, const QList<TableAt>& in,
                const QSet<QByteArray>& brought);
bool mayGiveWay(const rt::Folder& start, const KeptCopy& copy, const QList<TableAt>& in,
                const QSet<QByteArray>& brought);

// Whether the kept copy `c` of the table `name` of `start` may give way to
// the table in use now at a later release's pass: such a copy is never
// promised to stay. Every other copy stays until it is removed.
bool givesWay(const rt::Folder& start, const QString& name, const KeptCopy& c,
              const QSet<QByteArray>& brought);

// Where one table of a pass stands.
struct TableStep {
    QString shipped;         // identity of the shipped files the pass was begun for
    bool placed = false;     // the new table is in place
    bool done = false;       // the shipped files are gone
    bool merged = false;     // the user's records stayed in use, merged ("Yes")
    bool added = false;      // ...those the pass's own kept copy lacks did ("No")
    bool unread = false;     // left under "Yes": the user's table does not read whole
    QList<KeptCopy> copies;  // the kept copies of the table, in the order of their names
    // The kept copy `giving` that gives way to the pass's own copy is first
    // moved to the free kept name `aside`, `judged` being what the pair
    // held when it was judged; once the own copy is in place the pair set
    // aside goes where it still holds that.
    QString giving;
    QString aside;
    QString judged;
    // The ids of the records this pass and the earlier ones brought in
    // from the shipped tables (broughtIn), and the copies this pass wrote
    // over that held nothing else.
    QSet<QByteArray> brought;
    QStringList stockGone;

    // The copy this pass set aside, if an ordinary file of the start folder
    // `start` has its name: a whole one first.
    const KeptCopy* ownCopy(const rt::Folder& start) const;
    // Records the copy `file` as this pass's, to hold the user's table
    // whose table file has the identity `bytes`.
    void keep(const QString& file, bool whole, const QString& bytes);
    // Settles what a stop left of a copy recorded before it was written:
    // one whose name in `start` holds no ordinary file of the bytes
    // recorded is the earlier copy it was to replace, and holds what it is
    // read to hold.
    void confirmOwnCopies(const rt::Folder& start);
    // Before the pass's own copy is in place under the name `giving`:
    // finishes the move of the copy there to `aside`. After: lets the pair
    // set aside go where it still holds what was judged, and forgets the
    // move; one changed meanwhile stays under its name, a copy found there.
    // Each is a name of the start folder `start`, moved or removed as
    // itself (a link as the link). False with `why` where a part cannot be
    // moved: its new name taken meanwhile is told.
    bool settleAside(const rt::Folder& start, QString* why);
};

// The record of a pass: the answer, whether the question gave it, and each
// table's step. It stays after the pass, so that a workstation that started
// meanwhile learns which answer was used, until the pass of a newer release
// replaces it. `told` once the clerk has been told where the kept copies are
// (or there was nothing to tell): only then may a later pass write over them.
struct PassRecord {
    Answer answer = Answer::None;
    bool asked = false;
    bool told = false;
    QMap<QString, TableStep> tables;

    QByteArray body() const;
    static std::optional<PassRecord> parse(const QByteArray& body);
    // Whether the record was begun for these shipped files (table name to
    // identity): a pass of theirs, stopped or running, to go on with.
    bool covers(const QMap<QString, QString>& shipped) const;
    // Whether a table waits for the question to be answered again.
    bool awaitsAnswer() const;
    // Takes in what another start's pass of the same shipped files recorded,
    // the copies brought up to the start folder `start`.
    void absorb(const rt::Folder& start, const PassRecord& other);
};

// The names the upgrade keeps in the start folder: its record, its lock
// file and the note of the answer; and their paths there.
QString recordName();
QString lockName();
QString answerName();
QString recordFile();
QString lockFile();
QString answerFile();

// The names of the kept copies of the table `name`, from one place: the
// `n`th (from 1) copy of a table that reads whole, "layout.olf",
// "layout2.olf", ...; a damaged table's byte copy beside them, "layout.dmf",
// "layout2.dmf", ...; and the memo file beside a copy ("layout.olt").
QString keptCopyFile(const QString& name, int n, bool damaged);
QString keptMemoFile(const QString& copy);
// Whether the kept name `copy` of the start folder `start` or its memo name
// leads to a table in use there or its memo file (the same file, after
// following links from that folder's handle): such a name is no copy of
// anything, and is neither read, written over nor named as one.
bool leadsToTableInUse(const rt::Folder& start, const QString& copy);
// The table files of the kept copies of `name` in the start folder `start`
// (the pass's handle on it): one for each copy of which the table or the
// memo file is there, the .olf names first, each kind in the order of its
// number; names that lead to a table in use, and links the link rule
// refuses (another member's), are left out.
QStringList keptCopiesThere(const rt::Folder& start, const QString& name);
// Judges every copy of the list `copies` of the table `name` afresh and
// brings the list up to the start folder `start` (reconcileCopies); a byte
// copy of a damaged table keeps its name. What the list said of each, by
// file.
QMap<QString, KeptCopy::Holds> judgeAfresh(const rt::Folder& start, const QString& name,
                                           QList<KeptCopy>& copies);
// Brings the list `copies` of the table `name` up to what the start folder
// `start` holds: a copy gone leaves it, one that no record names enters it
// as found; each copy not read yet is read for what it holds (judgeCopy).
void reconcileCopies(const rt::Folder& start, const QString& name, QList<KeptCopy>& copies);

// What the kept copy `copy` of `start` and its memo file hold now, each
// the name itself, to see that the pair written over is the pair judged:
// an ordinary file by its bytes, anything else by what it is (a link by
// where it leads); empty parts where there is none.
QString pairIdentity(const rt::Folder& start, const QString& copy);

// Whether the table reads whole, every record and memo text.
bool readsWhole(const TableAt& table, QString* why);

// A record of the pass as read: absent, whole, or spoiled with why; a
// spoiled one is never taken for none.
struct RecordState {
    std::optional<PassRecord> record;
    bool spoiled = false;
    bool denied = false;  // spoiled only in that this user may not read it
    QString why;
    QString remedy;  // spoiled as a name that is no file: what frees it
};
RecordState readPassRecord(const rt::Folder& start);

// Writes the record, with what another start's pass of the same shipped
// files wrote into it meanwhile.
bool saveRecord(const rt::Folder& start, PassRecord& record, QString* why);

// The note of the answer: the record as the pass began it, written before
// the record, so that the clerk's answer outlives a record that is lost. It
// belongs to the one unfinished pass: it ends when the pass is told, and
// when the pass leaves a table to be asked about again.
std::optional<PassRecord> readAnswerNote(const rt::Folder& start);
bool saveAnswerNote(const rt::Folder& start, const PassRecord& record, QString* why);
// With `tellClerk`, a flush of the note's end that fails is told to it, with
// the disk to bring back.
void endAnswerNote(const rt::Folder& start, const Tell& tellClerk = {});

// A new pass's record: the answer, and for each shipped table (name to
// identity) its step, with the kept copies of every table as the previous
// record (`previous`) lists them and the start folder `start` holds them.
PassRecord beginPass(const rt::Folder& start, Answer answer, bool asked,
                     const QMap<QString, QString>& shipped,
                     const std::optional<PassRecord>& previous);

// Whether every table of the pass is through: its step done, or its shipped
// table no ordinary file of `start` (a step whose record could not be
// written).
bool finished(const rt::Folder& start, const PassRecord& record);

// What the clerk is told at the end of the pass of `record`: where every kept
// copy is (its names as the start folder `start` holds them), what it holds
// and which tables stayed in use. Empty when there is nothing the clerk
// would not know otherwise.
// `promised` (when given) receives the copies it says stay until removed.
QString keptMessage(const rt::Folder& start, const PassRecord& record,
                    QStringList* promised = nullptr);

// Tells where the kept copies are once the pass is through, and records that
// it has: from then on a newer release's pass may write over them. A stop
// before the record is written tells it again at the next start.
void tellWhenFinished(const rt::Folder& start, const Tell& tellClerk, PassRecord& record);

// A spoiled record stops the upgrade, with what to do about it.
void reportRecord(const Tell& tellClerk, const RecordState& state);

// The captions of the tables `names`, as "a, b and c".
QString captions(const QStringList& names);

extern const char* const kCaption;

}  // namespace qf::shell::upgrade
