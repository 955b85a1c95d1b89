#include "keeping/releaseupgrade.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "common/netpath.h"
#include "data/tables.h"
#include "keeping/putright.h"
#include "keeping/restorejournal.h"
#include "keeping/setfiles.h"
#include "keeping/upgraderecord.h"
#include "keeping/workfolder.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/flushwatch.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/keyexpr.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"

namespace qf::shell {

namespace {

using namespace upgrade;

QString dbf(const QString& base) {
    return base + QStringLiteral(".dbf");
}
QString dbt(const QString& base) {
    return base + QStringLiteral(".dbt");
}
QString shipped(const UpgradeTable& t) {
    return QLatin1Char('_') + t.name;
}
QString file(const QString& name) {
    return rt::resolveFile(name);
}

const QString kNextStart = QStringLiteral(", then start the program again.");

// The name `name` of the start folder `start` as spelled there, where it
// holds an ordinary file, the name itself; empty else. The shipped files
// are names of the start folder: a link there is none of them.
QString shippedFile(const rt::Folder& start, const QString& name) {
    const QString spelled = rt::nameIn(start, name);
    return start.describe(spelled).kind == rt::NameOnDisk::File ? spelled : QString();
}

// Whether anything has the name `name` of `start` in any letter case (a
// link to nothing too).
bool takenInAnyCase(const rt::Folder& start, const QString& name) {
    return start.describe(rt::nameIn(start, name)).kind != rt::NameOnDisk::Nothing;
}

// The shipped memo file, a name of `start`; empty when a memo table has
// none. An install that an older release stopped between its two renames
// left the memo file under the user's name beside the shipped table: it is
// taken from there.
QString shippedMemo(const rt::Folder& start, const UpgradeTable& t) {
    if (!t.memo) return {};
    if (const QString memo = shippedFile(start, dbt(shipped(t))); !memo.isEmpty()) return memo;
    if (!takenInAnyCase(start, dbf(t.name))) return shippedFile(start, dbt(t.name));
    return {};
}

bool shippedComplete(const rt::Folder& start, const UpgradeTable& t) {
    return !shippedFile(start, dbf(shipped(t))).isEmpty() &&
           (!t.memo || !shippedMemo(start, t).isEmpty());
}

// The user's table of `t` and its memo file, names of `start` as the disk
// spells them, reached at its handle as the table replace reaches them.
std::optional<rt::tablereplace::TableFiles> userPair(const rt::Folder& start, const UpgradeTable& t,
                                                     rt::tablereplace::Unreached* unreached) {
    return rt::tablereplace::reach(start, rt::nameIn(start, dbf(t.name)),
                                   rt::nameIn(start, dbt(t.name)), unreached);
}

// Whether the user's table of `t` stands for an ordinary file of `start`:
// the name itself, or a link that leads to one (the group's tables).
bool hasTable(const rt::Folder& start, const UpgradeTable& t) {
    return start.describe(rt::nameIn(start, dbf(t.name))).reachesFile();
}

// The path of the user's table or memo file of `t` where it is there but
// is no ordinary file (a pipe, a link to nothing or to a folder), with what
// it is; empty where both are files or not there.
std::pair<QString, QString> notATable(const rt::Folder& start, const UpgradeTable& t) {
    for (const QString& name : {dbf(t.name), t.memo ? dbt(t.name) : QString()}) {
        if (name.isEmpty()) continue;
        const QString spelled = rt::nameIn(start, name);
        if (const QString what = start.describe(spelled).notAFile(); !what.isEmpty())
            return {start.pathOf(spelled), what};
    }
    return {};
}

// The shipped tables of `t` wait, as the user's name `path` is no table.
void reportNotATable(const UpgradeWindows& owner, const UpgradeTable& t, const QString& path,
                     const QString& what) {
    owner.tellClerk(
        QString::fromLatin1(kCaption),
        QStringLiteral("The shipped %1 were not brought into your data files. %2 is no %3 "
                       "file: %4. Nothing was written under that name, and the shipped %1 wait "
                       "in the start folder for a start that finds your table there.")
            .arg(t.caption, path,
                 path.endsWith(QStringLiteral(".dbt"), Qt::CaseInsensitive)
                     ? QStringLiteral("memo")
                     : QStringLiteral("table"),
                 what),
        Tone::Warning);
}

// `why` as a sentence, followed by what frees the pass's record of `start`
// where a folder or a link has taken its name: every later write of it
// fails so.
QString withRecordRemedy(const rt::Folder& start, const QString& why) {
    QString fix;
    if (recordNotAFile(start, recordName(), &fix).isEmpty()) return rt::sentence(why);
    return rt::sentence(why) + QLatin1Char(' ') + fix + QLatin1Char('.');
}

void report(const UpgradeWindows& owner, const rt::Folder& start, const UpgradeTable& t,
            bool merging, const QString& why) {
    owner.tellClerk(
        QString::fromLatin1(kCaption),
        (merging ? QStringLiteral("The shipped %1 could not be merged into yours; your table is "
                                  "unchanged and the merge is tried again at the next start. %2")
                 : QStringLiteral("The shipped %1 could not be installed; they stay and are tried "
                                  "again at the next start. %2"))
            .arg(t.caption, withRecordRemedy(start, why)),
        Tone::Warning);
}

// The new table of `t` was committed to take the user's place, but the
// replace stopped part way (`why`): the next open of the table completes it.
void reportCommitted(const UpgradeWindows& owner, const UpgradeTable& t, bool merging,
                     const QString& why) {
    owner.tellClerk(
        QString::fromLatin1(kCaption),
        (merging ? QStringLiteral("The shipped %1 were merged into yours, but the merged table "
                                  "could not be put in place whole. %2 The next open of the "
                                  "table puts it in place, and the next start finishes the "
                                  "upgrade.")
                 : QStringLiteral("The shipped %1 could not be put in place whole. %2 The next "
                                  "open of the table puts them in place, and the next start "
                                  "finishes the upgrade."))
            .arg(t.caption, why),
        Tone::Warning);
}

// The pass of this start, with its record, which it holds the lock of.
struct Pass {
    const UpgradeWindows& owner;
    const rt::Folder& start;
    PassRecord record;
    // The tables whose folder the open guard refused: a stopped restore's
    // that cannot be put right now.
    QStringList heldBack = {};

    bool save(QString* why) { return saveRecord(start, record, why); }
};

// A table that does not read whole, named as the user knows it, with the
// way forward: for the user's own (`own`), that table alone from a backup
// and "Yes", or "No", at the next start, which asks the question (`again`
// when it was asked before); for a shipped one, the release.
void reportDamaged(const UpgradeWindows& owner, const UpgradeTable& t, const QString& table,
                   const QString& why, bool own, bool again) {
    const QString files =
        rt::fileNameOf(table) +
        (t.memo ? QStringLiteral(" and ") + rt::fileNameOf(file(dbt(t.name))) : QString());
    const QString text =
        own ? QStringLiteral(
                  "Your %1 table %2 cannot be read whole, so the shipped %1 were not merged into "
                  "it. %3\n\nYour table is unchanged, and the next start asks the upgrade "
                  "question%4. To have the shipped %1 merged into a good copy of your table: "
                  "close the program on every workstation, move %5 out of the start folder and "
                  "keep %6 (what was saved since your last backup is there alone), copy the "
                  "files of the same %7 from your latest backup into the start folder, and "
                  "answer \"Yes\" at the next start. Or answer \"No\", to begin with the "
                  "shipped %1: your table is then kept beside them as it is, byte for byte.")
                  .arg(t.caption, table, why, again ? QStringLiteral(" again") : QString(), files,
                       t.memo ? QStringLiteral("them") : QStringLiteral("it"),
                       t.memo ? QStringLiteral("names") : QStringLiteral("name"))
            : QStringLiteral(
                  "The shipped %1 table %2 cannot be read whole, so it was not brought into your "
                  "data files. %3\n\nYour table is unchanged. Install the release again to "
                  "replace the shipped files; the upgrade is tried again at the next start.")
                  .arg(t.caption, table, why);
    owner.tellClerk(QString::fromLatin1(kCaption), text, Tone::Warning);
}

// The table is in place but its step could not be recorded; the next start
// finds what is done from the files.
void reportUnrecorded(const UpgradeWindows& owner, const rt::Folder& start, const UpgradeTable& t,
                      const QString& why) {
    owner.tellClerk(QString::fromLatin1(kCaption),
                    QStringLiteral("The shipped %1 were brought into your data files, but the "
                                   "upgrade's record of its work could not be written. %2\n\n"
                                   "Nothing is lost; the next start finishes the upgrade.")
                        .arg(t.caption, withRecordRemedy(start, why)),
                    Tone::Warning);
}

// The new table of `t` is in place, but a flush on the way failed (`why`,
// with the disk to bring back): its step is not taken as done, and the next
// start finishes the upgrade from what it finds.
void reportPlacedUnflushed(const UpgradeWindows& owner, const UpgradeTable& t, const QString& why) {
    owner.tellClerk(QString::fromLatin1(kCaption),
                    QStringLiteral("The shipped %1 were brought into your data files, but not "
                                   "safely. %2\n\nThe next start finishes the upgrade.")
                        .arg(t.caption, why),
                    Tone::Warning);
}

// Said of what this workstation did alone: the one holding the table may be
// another's pass, which brings the shipped files in meanwhile.
void reportBusy(const UpgradeWindows& owner, const UpgradeTable& t, const QString& table) {
    owner.tellClerk(QString::fromLatin1(kCaption),
                    QStringLiteral("This workstation did not bring the shipped %1 into your data "
                                   "files: %2 is in use on another workstation or in another "
                                   "program. It left your table as it is; whatever is left of the "
                                   "upgrade is done at the next start.")
                        .arg(t.caption, rt::fileNameOf(table)),
                    Tone::Warning);
}

// The merged records of the work table in ascending key order: every record
// of the first source, and those of the second whose key the first lacks.
class MergeOrder final : public rt::RecordOrder {
public:
    MergeOrder(rt::KeyExpression key, std::vector<Entry> entries)
        : key_(std::move(key)), entries_(std::move(entries)) {
        std::sort(entries_.begin(), entries_.end(), less);
    }
    QByteArray keyOf(QByteArrayView record) const override { return key_.keyOf(record); }
    bool isUnique() const override { return false; }
    Entry first() override { return entries_.empty() ? Entry{} : entries_.front(); }
    Entry last() override { return entries_.empty() ? Entry{} : entries_.back(); }
    Entry next(const Entry& at) override {
        auto it = std::upper_bound(entries_.begin(), entries_.end(), at, less);
        return it == entries_.end() ? Entry{} : *it;
    }
    Entry previous(const Entry& at) override {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), at, less);
        return it == entries_.begin() ? Entry{} : *(it - 1);
    }
    Entry seek(QByteArrayView key) override {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.key.left(key.size()) >= key; });
        return it == entries_.end() ? Entry{} : *it;
    }
    bool insert(const Entry&, QString*) override { return true; }
    bool remove(const Entry&, QString*) override { return true; }

private:
    static bool less(const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.recno < b.recno;
    }
    rt::KeyExpression key_;
    std::vector<Entry> entries_;
};

// The files of one table's upgrade in its work folder (a Stage beside the
// start folder's tables, made with the folder's group and mode), each
// reached through the pass's handle on that folder, never by its path: a
// name of the folder swapped for a link meanwhile leads the pass nowhere
// else. Nothing there is taken for a table of the clerk's.
struct StageFiles {
    const rt::Folder* folder = nullptr;  // none before it is made
    TableAt user() const { return {folder, QStringLiteral("user.dbf")}; }
    TableAt shipped() const { return {folder, QStringLiteral("shipped.dbf")}; }
    TableAt kept() const { return {folder, QStringLiteral("kept.dbf")}; }
    TableAt work() const { return {folder, QStringLiteral("nustru.dbf")}; }
    TableAt merged() const { return {folder, QStringLiteral("temp.dbf")}; }
};

// The work name the old prayers' index is kept under while the new table
// goes in.
const rt::HeldName& kIndexAside = rt::held(rt::Held::IndexAside);
const QString kIndexName = QStringLiteral("prname.ntx");

// Clears what stopped passes left: the work folders no running pass, Backup
// or Restore uses, the work files of the record and the old prayers' index
// a stopped pass set aside (where the index's name leads). A work folder that a
// stopped restore's journal names is its put-right's to remove, and while a
// journal cannot be read, any may be named. Earlier releases kept
// their work folders as ".qfupgrade-<host>-<pid>.<table>", each in use while
// its ".run" file is locked, and their answer in ".qfupgrade-answer": each
// goes, while its lock is held here, once nothing uses it.
void clearWorkFolders(const rt::Folder& start) {
    const NoteRead restore = readRestoreNote(start);
    if (restore.state != rt::RecordRead::Damaged) removeAbandonedStages(start, restore.note.stages);
    rt::clearStaleWorkFiles(start, rt::kRecordWork);
    // An old index set aside by a stopped pass, where the index's name leads.
    if (const std::optional<rt::Resolved> index = rt::resolve(start, rt::nameIn(start, kIndexName)))
        rt::clearStaleWorkFiles(index->folder, kIndexAside);
    for (QString name : start.names().value_or(QStringList())) {
        if (!rt::held(rt::Held::UpgradeWork).matches(name)) continue;
        if (name.endsWith(QStringLiteral(".run"))) name.chop(4);
        rt::LiveLock unused;
        if (!unused.acquire(start, name + QStringLiteral(".run"))) continue;
        // A real folder goes with what it holds; anything else, a link too,
        // as the name itself.
        if (start.describe(name).isFolder())
            start.removeFolder(name);
        else
            start.remove(name);
    }
}

// Fills the open work table from both sources and copies the merged records
// to the stage's temp.dbf.
bool mergeInto(rt::Table& work, const UpgradeTable& t, const StageFiles& stage, QString* why) {
    const TableAt first = t.userFirst ? stage.user() : stage.shipped();
    const TableAt second = t.userFirst ? stage.shipped() : stage.user();
    if (!work.zap() || !work.appendFrom(*first.folder, first.name))
        return *why = work.lastError(), false;
    const quint32 fromFirst = work.recCount();
    if (!work.appendFrom(*second.folder, second.name)) return *why = work.lastError(), false;
    const auto key = rt::KeyExpression::parse(t.key, work.layout(), why);
    if (!key) return false;
    // Records sharing a key within one source all stay; only a second-source
    // record whose key the first source holds is dropped.
    QSet<QByteArray> firstKeys;
    std::vector<rt::RecordOrder::Entry> kept;
    const quint32 count = work.recCount();
    for (quint32 n = 1; n <= count; ++n) {
        if (!work.goTo(n)) return *why = work.lastError(), false;
        QByteArray k = key->keyOf(work.rawRecord());
        if (n <= fromFirst)
            firstKeys.insert(k);
        else if (firstKeys.contains(k))
            continue;
        kept.push_back({std::move(k), n});
    }
    MergeOrder order(*key, std::move(kept));
    work.setControllingOrder(&order);
    const bool copied = work.copyTo(*stage.folder, stage.merged().name);
    if (!copied) *why = work.lastError();
    work.detachOrder(&order);
    return copied;
}

// The merge of the staged copies: the shipped structure, one record per key.
bool merge(const UpgradeTable& t, const StageFiles& stage, QString* why) {
    const rt::Table::Mode exclusive{false, false};
    rt::Table work;
    {
        rt::Table src;
        if (!src.open(*stage.folder, stage.shipped().name, exclusive, t.alias) ||
            !src.copyTo(*stage.folder, stage.work().name))
            return *why = src.lastError(), false;
    }
    if (!work.open(*stage.folder, stage.work().name, exclusive, QStringLiteral("nustru")))
        return *why = work.lastError(), false;
    return mergeInto(work, t, stage, why);
}

// Builds the name index prname.ntx of the work folder of `stage` over the
// prayers table `table` there that is to take the place of the user's
// table `user`, with that table's owner and mode, for its users.
bool indexPrayers(const TableAt& table, const StageFiles& stage, const rt::Resolved& user,
                  QString* why) {
    const QString name = QStringLiteral("prname.ntx");
    const std::optional<rt::Resolved> index = rt::resolve(*stage.folder, name, why);
    if (!index)
        return *why = QStringLiteral("Cannot replace %1: %2").arg(stage.folder->pathOf(name), *why),
               false;
    rt::Table prayers;
    if (!prayers.open(*table.folder, table.name, {false, false}) ||
        !prayers.createIndex(*index, QStringLiteral("PRNAME"))) {
        *why = prayers.lastError();
        return false;
    }
    prayers.close();
    const rt::Fd fd = stage.folder->openFile(name, why);
    if (!fd) return *why = QStringLiteral("Cannot open %1: %2").arg(index->shown(), *why), false;
    return user.folder.giveModeOf(fd.get(), user.name, why);
}

// Whether two tables hold the same structure and records, memo texts compared
// as texts.
bool sameRecords(const TableAt& a, const TableAt& b) {
    rt::Table x, y;
    if (!x.open(*a.folder, a.name, {true, true}) || !y.open(*b.folder, b.name, {true, true}) ||
        x.structure() != y.structure())
        return false;
    const quint32 count = x.recCount();
    if (y.recCount() != count) return false;
    for (quint32 n = 1; n <= count; ++n) {
        if (!x.goTo(n) || !y.goTo(n) || x.deleted() != y.deleted()) return false;
        for (int f = 1; f <= x.fieldCount(); ++f)
            if (x.fieldGet(f) != y.fieldGet(f)) return false;
    }
    return true;
}

// Marks deleted the records of `table` that the table `kept` holds as they
// are; `left` tells whether any record stays: one saved after `kept` was
// written.
bool dropKept(const TableAt& table, const TableAt& kept, bool* left, QString* why) {
    rt::Table t, k;
    if (!t.open(*table.folder, table.name, {false, false})) return *why = t.lastError(), false;
    if (!k.open(*kept.folder, kept.name, {true, true})) return *why = k.lastError(), false;
    QStringList names;
    for (const rt::FieldDef& f : t.structure()) names << f.name;
    QSet<QString> before;
    for (k.goTop(); !k.eof(); k.skip()) before.insert(recordText(k, names));
    *left = false;
    for (t.goTop(); !t.eof(); t.skip()) {
        if (!before.contains(recordText(t, names)))
            *left = true;
        else if (!t.deleteRecord())
            return *why = t.lastError(), false;
    }
    return t.close() || (*why = t.lastError(), false);
}

// A staged table as the table replace takes it in: its table file, and its
// memo file where anything has that name (the replace takes only ordinary
// files), each a name of the work folder.
std::pair<rt::tablereplace::Given, rt::tablereplace::Given> given(const TableAt& table) {
    const QString memo = table.memo();
    return {{table.folder, table.name},
            {table.folder,
             table.folder->describe(memo).kind == rt::NameOnDisk::Nothing ? QString() : memo}};
}

// Takes `hold` on a table, waiting a few seconds for another workstation's
// upgrade of it to end. False with `why` empty while the table stays in use.
bool takeWaiting(rt::tablereplace::ExclusiveHold& hold, const rt::tablereplace::TableFiles& files,
                 QString* why) {
    QDeadlineTimer deadline(5000);
    while (!hold.take(files, why)) {
        if (!why->isEmpty() || deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// Whether the kept copy `copy` of `start` holds the bytes of the staged
// table `table` and its memo file, each kept name the ordinary file under
// it: a link there, or a name that leads to a table in use, holds nothing.
bool holdsBytes(const rt::Folder& start, const QString& copy, const TableAt& table) {
    if (leadsToTableInUse(start, copy)) return false;
    const auto same = [&](const QString& kept, const QString& staged) {
        const QByteArray hash = rt::contentHash(start, rt::nameIn(start, kept));
        return !hash.isEmpty() && hash == rt::contentHash(*table.folder, staged);
    };
    return same(copy, table.name) &&
           (table.folder->describe(table.memo()).kind == rt::NameOnDisk::Nothing
                ? !takenInAnyCase(start, keptMemoFile(copy))
                : same(keptMemoFile(copy), table.memo()));
}

// Whether the kept copy `copy`'s table or memo name of `start` is taken, by
// anything (a link to nothing or in a circle takes it as a pipe does).
bool keptTaken(const rt::Folder& start, const QString& copy) {
    return takenInAnyCase(start, copy) || takenInAnyCase(start, keptMemoFile(copy));
}

// The place keepingPlace finds: the kept copy, whether it holds the table
// already, what the copy there held when it was found free or judged, and
// whether it gives way holding only an earlier release's stock.
struct Place {
    QString copy;
    bool there = false;
    QString judged;
    bool stock = false;
};

// Why the kept name `name` of the start folder `start` is no place for a
// copy, nor one to pass over for the next: a link the link rule refuses
// (another member's, in a folder others write in) is none of the clerk's,
// is left as it is, and is named with what frees it. Empty where it may be
// judged.
QString keptLinkRefusal(const rt::Folder& start, const QString& name) {
    const QString refused = rt::linkRefusal(start, name);
    if (refused.isEmpty()) return {};
    return rt::withRemedy(
        QStringLiteral("Cannot keep your table under %1: %2").arg(start.pathOf(name), refused),
        rt::FailCause::NameTaken, start.pathOf(name), kNextStart);
}

// Where the pass keeps the user's table `table` (a staged copy), which reads
// whole or not, the table `result` taking its place: a kept copy that holds
// these bytes already (`there`), else the first name that is free or whose
// copy may give way to the two. A table that does not read whole goes only
// where nothing is: the .olf copy when there is none, else beside it as a
// .dmf copy. Each kept name is judged through the start folder's handle; a
// name on the way that is a link the link rule refuses ends the search: no
// place, and `refused` says why.
Place keepingPlace(const rt::Folder& start, const TableStep& step, const QString& name,
                   const TableAt& table, const TableAt& result, bool whole, QString* refused) {
    for (const KeptCopy& c : step.copies)
        if (holdsBytes(start, c.file, table)) return {c.file, true, {}};
    for (int n = 0;; ++n) {
        // As spelled on disk, where an older installation wrote capitals.
        const QString copy = rt::nameIn(start, whole || n == 0 ? keptCopyFile(name, n + 1, false)
                                                               : keptCopyFile(name, n, true));
        for (const QString& f : {copy, rt::nameIn(start, keptMemoFile(copy))})
            if (*refused = keptLinkRefusal(start, f); !refused->isEmpty()) return {};
        settleKeptCopy(start, copy);
        const auto listed = std::find_if(step.copies.begin(), step.copies.end(),
                                         [&](const KeptCopy& c) { return c.file == copy; });
        if (!keptTaken(start, copy)) return {copy, false, pairIdentity(start, copy)};
        if (listed != step.copies.end()) {
            const GiveWay way =
                whole ? giveWay(start, *listed, {table, result}, step.brought) : GiveWay::Stays;
            if (way != GiveWay::Stays)
                return {copy, false, pairIdentity(start, copy), way == GiveWay::OnlyStock};
        } else if (holdsBytes(start, copy, table)) {
            return {copy, true, {}};
        }
    }
}

// The first .olf name of the table `name` that is free in `start` and no
// copy of the step is to take.
QString freeKeptName(const rt::Folder& start, const TableStep& step, const QString& name) {
    for (int n = 1;; ++n) {
        const QString copy = keptCopyFile(name, n, false);
        if (!keptTaken(start, copy) &&
            std::none_of(step.copies.begin(), step.copies.end(),
                         [&](const KeptCopy& c) { return c.file == copy; }))
            return copy;
    }
}

// Sets the user's table `table` (a staged copy) aside as a kept copy of `t`,
// recorded as the pass's before it is written, so that a copy it writes over
// is never taken for an earlier one again. A copy changed since it was
// judged (by another workstation, say) is a found copy, judged again. The
// copy that gives way is moved to a free kept name first and goes only once
// the new one is in place and it holds what was judged: what a program that
// had it open wrote into it meanwhile stays there.
bool setAside(Pass& pass, const UpgradeTable& t, const TableAt& table, const TableAt& result,
              bool whole, QString* why) {
    TableStep& step = pass.record.tables[t.name];
    const rt::Folder& start = pass.start;
    for (;;) {
        QString refused;
        const Place place = keepingPlace(start, step, t.name, table, result, whole, &refused);
        if (!refused.isEmpty()) return *why = refused, false;
        step.keep(place.copy, whole,
                  QString::fromLatin1(rt::contentHash(*table.folder, table.name)));
        if (!place.there && keptTaken(start, place.copy)) {
            step.giving = place.copy;
            step.aside = freeKeptName(start, step, t.name);
            step.judged = place.judged;
        }
        if (!pass.save(why)) return false;
        if (place.there) return true;
        rt::reachStep(QStringLiteral("upgrade copy judged"), start.pathOf(place.copy));
        if (pairIdentity(start, place.copy) == place.judged) {
            if (!step.settleAside(start, why)) return false;
            const std::optional<rt::tablereplace::TableFiles> kept =
                keptFiles(start, place.copy, why);
            const auto [file, memo] = given(table);
            if (!kept || !rt::tablereplace::putInPlace(file, memo, *kept, why)) return false;
            if (!step.aside.isEmpty())
                rt::reachStep(QStringLiteral("upgrade copy set aside"), start.pathOf(step.aside));
            if (place.stock) step.stockGone << place.copy;
            return step.settleAside(start, why);
        }
        // What is there now is a copy found there, judged as such.
        step.giving.clear();
        step.aside.clear();
        step.judged.clear();
        step.copies.removeIf([&](const KeptCopy& c) { return c.file == place.copy; });
        reconcileCopies(start, t.name, step.copies);
    }
}

// The table the pass puts in place of the user's, in the work folder: the
// merge for "Yes"; for "No" the shipped table, with what the user's table
// holds beyond the pass's own kept copy `own` (saved since it was set
// aside) where there is one. A copy of a table that did not read whole
// holds nothing to leave out: a user's table that reads whole beside it is
// the one a stopped pass put in place, and all of it goes in. `added` tells
// whether anything of the user's went in. `own` is a name of the start
// folder; every table of the work folder is reached through its handle.
std::optional<TableAt> newTable(const Pass& pass, const UpgradeTable& t, const StageFiles& stage,
                                bool userWhole, const QString& own, bool* added, QString* why) {
    *added = false;
    const bool hasUser = stage.folder->describe(stage.user().name).kind == rt::NameOnDisk::File;
    if (pass.record.answer == Answer::Yes && hasUser) {
        if (!merge(t, stage, why)) return std::nullopt;
        return stage.merged();
    }
    if (own.isEmpty() || !userWhole) return stage.shipped();
    bool saved = true;
    if (pass.start.describe(own).kind != rt::NameOnDisk::Nothing) {
        if (!copyPair(pass.start, own, pass.start, rt::nameIn(pass.start, keptMemoFile(own)),
                      *stage.folder, stage.kept().name, why))
            return std::nullopt;
        QString unread;
        if (readsWhole(stage.kept(), &unread) && !dropKept(stage.user(), stage.kept(), &saved, why))
            return std::nullopt;
    }
    if (!saved) return stage.shipped();
    if (!merge(t, stage, why)) return std::nullopt;
    *added = true;
    return stage.merged();
}

// The bytes of the ordinary file `name` of `folder`; nullopt where it
// cannot be read.
std::optional<QByteArray> readWhole(const rt::Folder& folder, const QString& name) {
    const rt::Fd fd = folder.openFile(name);
    if (!fd) return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno != EINTR) return std::nullopt;
        if (n > 0) bytes.append(buffer, n);
    }
    return bytes;
}

// The prayers' name index as the pass reaches it, resolved once (rt::resolve)
// so that every step of the pass acts on the file itself: a link the clerk
// or the IT made stays a link, and the index is where it leads. nullopt,
// with `why` ("Cannot replace <name>: <words>", with what frees it) and
// errno the cause, where the name cannot be written: a link the link rule
// refuses, a link through a folder that is not there, something there that
// is no ordinary file, or a folder this user may not write.
std::optional<rt::Resolved> reachIndex(QString* why) {
    const QString index = file(QStringLiteral("prname.ntx"));
    QString words, at;
    std::optional<rt::Resolved> reached = rt::resolve(index, &words, &at);
    int cause = errno;
    if (reached && reached->found.kind != rt::NameOnDisk::Nothing &&
        reached->found.kind != rt::NameOnDisk::File) {
        words = rt::notAFileWords(*reached);
        cause = EINVAL;
        at = reached->path();
        reached.reset();
    } else if (reached) {
        words = rt::replaceRefusal(*reached);
        cause = errno;
        at = reached->path();
        // A name that leads to a file the program holds as another kind (the
        // address book) is no index: the index never takes its name.
        if (words.isEmpty()) {
            words = rt::heldFileRefusal(*reached, rt::Held::PrayerIndex);
            cause = errno;
            at = index;
        }
        if (!words.isEmpty()) reached.reset();
    }
    if (!reached) {
        if (why)
            *why = rt::withRemedy(
                QStringLiteral("Cannot replace %1: %2").arg(index, words),
                cause == EINVAL ? rt::FailCause::NotAFile : rt::writeFailCauseOf(cause),
                at.isEmpty() ? index : at, kNextStart);
        errno = cause;
    }
    return reached;
}

// Puts the new table `result` (in the work folder of `stage`) in place of
// the user's pair; `hold` then holds the new table. The name index goes
// with the table it was built for: the new table's is built beforehand and
// follows it at once, so that a workstation opening the prayers meanwhile
// finds them; after a stop between the two, step 7 builds it. The index is
// reached once (reachIndex): the old one is moved aside until the table is
// in place (back where it does not go in), then the new one renamed onto
// its name in the folder that holds it, never through the path again.
// The work folder's files are taken through the pass's handle on it.
bool putTableInPlace(const UpgradeTable& t, const TableAt& result, const StageFiles& stage,
                     const rt::tablereplace::TableFiles& user,
                     rt::tablereplace::ExclusiveHold* hold, QString* why) {
    const auto [file, memo] = given(result);
    // The upgraded table stands for the user's: who read and wrote it still
    // do, whatever the work table was given.
    const auto rights = rt::tablereplace::NewRights::OfReplaced;
    if (t.name != QStringLiteral("prayers"))
        return rt::tablereplace::putInPlace(file, memo, user, why, hold, rights);
    const std::optional<rt::Resolved> index = reachIndex(why);
    if (!index || !indexPrayers(result, stage, user.table, why)) return false;
    // The old index is moved aside under a work name of this process while
    // the table goes in: a name that is gone leaves the index to be built
    // (step 7), never an old one beside the new table, and where the new
    // table does not go in, the old index goes back to its own. A link put
    // under the name since moves as a name.
    const QString aside = kIndexAside.workName();
    rt::clearStaleWorkFiles(index->folder, kIndexAside);
    const bool hadIndex = index->folder.describe(index->name).kind != rt::NameOnDisk::Nothing;
    if (hadIndex && !index->folder.rename(index->name, aside, rt::Folder::Replace::Allowed, why)) {
        if (why) *why = QStringLiteral("Cannot replace %1: %2").arg(index->shown(), *why);
        return false;
    }
    if (!rt::tablereplace::putInPlace(file, memo, user, why, hold, rights)) {
        const int cause = errno;
        if (hadIndex && rt::tablereplace::leftover(user) != rt::tablereplace::Leftover::Committed &&
            !index->folder.rename(aside, index->name, rt::Folder::Replace::Never))
            index->folder.remove(aside);
        errno = cause;
        return false;
    }
    if (hadIndex) index->folder.remove(aside);
    // The new index follows, copied where it leads to another disk; where
    // it cannot, the table is in place without one, which step 7 builds.
    const rt::Folder& staged = *stage.folder;
    if (!staged.rename(QStringLiteral("prname.ntx"), index->folder, index->name,
                       rt::Folder::Replace::Allowed) &&
        errno == EXDEV)
        if (const std::optional<QByteArray> bytes = readWhole(staged, QStringLiteral("prname.ntx")))
            rt::atomicWrite(index->folder, index->name, *bytes, nullptr, rt::Held::PrayerIndex);
    return true;
}

// Brings the shipped table `t` into the user's as the pass's answer says:
// merged with the user's table for "Yes", else in its place. The user's
// table is first set aside as a kept copy (keepingPlace), unless it stays in
// use whole or the pass's own copy holds it already. The user's table is held
// for exclusive use throughout, the new one from when it takes the name until
// the shipped files are gone; each kept copy and the user's pair are
// replaced whole by the engine's marker-committed replace, so a stop at any
// point leaves the old pair or the new one, and the shipped files go only
// once the new pair is in place. Each step is recorded once done: what was
// saved into the user's table since the pass's own copy was written is
// carried into the new table.
void upgradeTable(Pass& pass, const UpgradeTable& t) {
    const UpgradeWindows& owner = pass.owner;
    TableStep& step = pass.record.tables[t.name];
    const rt::Folder& start = pass.start;
    // The shipped files, names of the start folder once the table is held;
    // the table's path for messages.
    QString shippedName, shippedMemoName;
    const QString shippedTable = start.pathOf(rt::nameIn(start, dbf(shipped(t))));
    const QString user = file(dbf(t.name));
    const QString userMemo = rt::memoFilePath(user);
    QString own;  // the pass's own copy, once settled
    // A flush that fails on the way, even one that goes through when it is
    // tried again, may have lost what it was given: told with the disk to
    // bring back, whatever else the step tells, and never taken as done.
    const rt::FlushWatch flushes;
    const auto unflushed = [&] {
        return rt::withRemedy(
            flushes.words(QStringLiteral("The upgrade wrote the shipped %1").arg(t.caption)),
            rt::FailCause::Unreached, flushes.path(), kNextStart);
    };

    // The user's pair is reached once, at the start folder's handle: the
    // hold and the replace act on the files its names stood for then.
    rt::tablereplace::Unreached unreached;
    const std::optional<rt::tablereplace::TableFiles> userFiles = userPair(start, t, &unreached);
    const bool hasUser = userFiles && userFiles->table.found.kind == rt::NameOnDisk::File;
    const bool mergeOld = pass.record.answer == Answer::Yes && hasUser;
    std::optional<Stage> folder;
    StageFiles stage;
    // What a step tells while a flush has failed names the disk too, but
    // for words that end with the remedy of a disk that does not answer
    // already (`remedied`: the cause whose remedy the pass gave them).
    using Remedied = std::optional<rt::FailCause>;
    const auto flushed = [&](const QString& why, Remedied remedied) {
        if (!flushes.failed() || remedied == rt::FailCause::Unreached) return why;
        return rt::sentence(why) + QLatin1Char('\n') + unflushed();
    };
    // What is read of a staged copy is said of the user's file it copies.
    const auto named = [&](QString why, Remedied remedied = std::nullopt) {
        if (!stage.folder) return flushed(why, remedied);
        // The work files are the pass's own: each is told by the table it
        // stands for, the new table's and its index by the user's.
        for (const auto& [staged, table, memo] :
             {std::tuple{stage.user(), user, userMemo},
              {stage.shipped(), shippedTable, rt::memoFilePath(shippedTable)},
              {stage.work(), user, userMemo},
              {stage.merged(), user, userMemo}})
            why.replace(staged.folder->pathOf(staged.memo()), memo).replace(staged.path(), table);
        why.replace(stage.folder->pathOf(QStringLiteral("prname.ntx")),
                    file(QStringLiteral("prname.ntx")));
        // So are the table replace's work files beside the user's pair.
        if (userFiles)
            for (const rt::Resolved* f : {&userFiles->table, &userFiles->memo})
                for (const char* work : {".replace", ".new"})
                    why.replace(f->folder.pathOf(QLatin1Char('.') + f->name + QLatin1String(work)),
                                f == &userFiles->table ? user : userMemo);
        // A copy from one work file of a table to another names that table
        // twice: it is the copy the pass works on.
        for (const QString& table : {user, userMemo, shippedTable})
            why.replace(QStringLiteral("Cannot copy %1 to %1:").arg(table),
                        QStringLiteral("Cannot copy %1 to work on it:").arg(table));
        return flushed(why, remedied);
    };
    const auto failed = [&](const QString& why, Remedied remedied = std::nullopt) {
        report(owner, start, t, mergeOld, named(why, remedied));
    };
    // Once the work folder is gone: no work file to name.
    const auto unrecorded = [&](const QString& why) {
        reportUnrecorded(owner, start, t, flushed(why, std::nullopt));
    };

    if (!userFiles)
        return failed(QStringLiteral("Cannot replace %1: %2").arg(unreached.name, unreached.why));
    rt::tablereplace::ExclusiveHold userHold;
    QString why;
    if (hasUser && !takeWaiting(userHold, *userFiles, &why)) {
        // No table of the folder opens until a stopped restore is put right:
        // the start tells that once, with the tables held back, and the
        // shipped files wait for the start after it.
        if (userHold.guarded()) return pass.heldBack.append(t.name);
        return why.isEmpty() ? reportBusy(owner, t, user) : failed(why);
    }
    // Another start's pass, which found the lock file gone, may have brought
    // the table in meanwhile; it holds the table it puts in place until the
    // shipped files are gone.
    shippedName = shippedFile(start, dbf(shipped(t)));
    shippedMemoName = shippedMemo(start, t);
    if (shippedName.isEmpty()) {
        step.done = true;
        if (!pass.save(&why)) unrecorded(why);
        return;
    }
    for (const KeptCopy& c : step.copies) settleKeptCopy(start, c.file);
    if (!step.settleAside(start, &why)) return failed(why);
    step.confirmOwnCopies(start);
    if (const KeptCopy* ownCopy = step.ownCopy(start)) own = rt::nameIn(start, ownCopy->file);

    if (!step.placed) {
        folder.emplace();
        if (!folder->make(pass.start, &why)) return failed(why);
        stage.folder = &folder->work();
        // The work copies are the program's own: a copy that fails is told by
        // the table copied and what frees its disk.
        Remedied copyCause;
        const auto copied = [&](const QString& table, const rt::Folder& from, const QString& name,
                                const rt::Folder& memoFrom, const QString& memo,
                                const QString& to) {
            if (copyPair(from, name, memoFrom, memo, *stage.folder, to, &why)) return true;
            const int error = errno;
            copyCause = rt::failCauseOf(error);
            why = rt::withRemedy(QStringLiteral("Cannot copy %1 to work on it: %2")
                                     .arg(table, rt::systemWords(error)),
                                 *copyCause, rt::startFolder(),
                                 QStringLiteral(", then start the program again."));
            return false;
        };
        if (!copied(shippedTable, start, shippedName, start, shippedMemoName,
                    QStringLiteral("shipped.dbf")) ||
            (hasUser &&
             !copied(user, userFiles->table.folder, userFiles->table.name, userFiles->memo.folder,
                     t.memo ? userFiles->memo.name : QString(), QStringLiteral("user.dbf"))))
            return failed(why, copyCause);
        if (!readsWhole(stage.shipped(), &why))
            return reportDamaged(owner, t, shippedTable, named(why), false, false);
        step.brought.unite(broughtIn(stage.shipped()));
        // Only a table that reads whole is merged: its kept copy may be the
        // only good copy there is.
        const bool userWhole = hasUser && readsWhole(stage.user(), &why);
        if (mergeOld && !userWhole) {
            // The answer does not hold for it: the next start asks again.
            endAnswerNote(pass.start);
            step.unread = true;
            QString unrecorded;
            pass.save(&unrecorded);
            return reportDamaged(owner, t, user, named(why), true, pass.record.asked);
        }
        // A table already equal to the shipped one has taken its place before
        // (an install, or a "No", stopped before the shipped files went): only
        // they go, whatever the answer, and the kept copies stay as they are.
        const bool inPlace = hasUser && sameRecords(stage.user(), stage.shipped());
        bool added = false;
        if (!inPlace) {
            const std::optional<TableAt> result =
                newTable(pass, t, stage, userWhole, own, &added, &why);
            if (!result || !readsWhole(*result, &why)) return failed(why);
            // A merge stopped after its result was put in place runs again: a
            // table that holds the merge's result already stays, with its kept
            // copy.
            if (!(mergeOld && sameRecords(stage.user(), *result))) {
                if (hasUser && !(userWhole && !own.isEmpty()) &&
                    !setAside(pass, t, stage.user(), *result, userWhole, &why))
                    return failed(why);
                if (!putTableInPlace(t, *result, stage, *userFiles, &userHold, &why)) {
                    // A disk that fills is told with what frees it: the one
                    // that holds the table, where a link leads too.
                    if (const int error = errno; rt::failCauseOf(error) == rt::FailCause::NoRoom)
                        why = rt::withRemedy(named(why), rt::FailCause::NoRoom,
                                             userFiles->table.path(), kNextStart);
                    return rt::tablereplace::leftover(*userFiles) ==
                                   rt::tablereplace::Leftover::Committed
                               ? reportCommitted(owner, t, mergeOld, named(why))
                               : failed(why);
                }
            }
        }
        rt::reachStep(QStringLiteral("upgrade table placed"), user);
        if (flushes.failed()) return reportPlacedUnflushed(owner, t, unflushed());
        step.merged = mergeOld;
        step.added = added;
        step.placed = true;
        if (!pass.save(&why)) return unrecorded(why);
        folder.reset();
    }
    // Each as a name of the start folder: a link goes as the link itself.
    start.remove(shippedName);
    if (!shippedMemoName.isEmpty() &&
        shippedMemoName.compare(dbt(t.name), Qt::CaseInsensitive) != 0)
        start.remove(shippedMemoName);
    step.done = true;
    if (!pass.save(&why)) unrecorded(why);
}

}  // namespace

namespace {

// The tables whose shipped files are complete, each with the identity of
// those files, but for the tables `leftOut`.
QMap<QString, QString> shippedTables(const rt::Folder& start, const QStringList& leftOut = {}) {
    QMap<QString, QString> shippedNow;
    for (const UpgradeTable& t : upgradeTables()) {
        if (!shippedComplete(start, t) || leftOut.contains(t.name)) continue;
        QByteArray id = rt::contentHash(start, shippedFile(start, dbf(shipped(t))));
        if (t.memo) id += '+' + rt::contentHash(start, shippedMemo(start, t));
        shippedNow.insert(t.name, QString::fromLatin1(id));
    }
    return shippedNow;
}

// The question is about tables that differ from the shipped ones: a table
// equal to its shipped one has taken its place before (an install, or a
// "No", stopped before the shipped files went).
bool questionNeeded(const rt::Folder& start) {
    for (const UpgradeTable& t : upgradeTables())
        if (t.asked && hasTable(start, t) && !shippedFile(start, dbf(shipped(t))).isEmpty() &&
            !sameRecords({&start, rt::nameIn(start, dbf(t.name))},
                         {&start, shippedFile(start, dbf(shipped(t)))}))
            return true;
    return false;
}

// The pass begun for the shipped files `shipped`: its record (a stopped
// pass's, or that of another workstation's pass running now) while it
// holds an answer for every table; else the note of its answer, which is
// what is left of a record that is gone, and newer than a record that
// awaits an answer again (the note ends when a table is left for one).
std::optional<PassRecord> begunPass(const rt::Folder& start, const RecordState& state,
                                    const QMap<QString, QString>& shipped) {
    const bool recorded = state.record && state.record->covers(shipped);
    if (recorded && !state.record->awaitsAnswer()) return state.record;
    std::optional<PassRecord> note = readAnswerNote(start);
    if (note && note->covers(shipped)) return note;
    return recorded ? state.record : std::nullopt;
}

// Why the pass's lock `lock` was refused (`why`): a lock file that is no
// file anyone holds is named as what it is, with what frees it; a lock file
// this user may not make is the folder's refusal, told with what frees it.
QString lockRefusal(const rt::Folder& start, const rt::LiveLock& lock, const QString& why) {
    QString fix;
    if (const QString what = lockNotAFile(start, lockName(), &fix); !what.isEmpty())
        return what + QLatin1Char(' ') + fix + QLatin1Char('.');
    if (lock.refusal() == rt::LiveLock::Failed &&
        (lock.cause() == EACCES || lock.cause() == EPERM) &&
        start.describe(lockName()).kind == rt::NameOnDisk::Nothing)
        return rt::withRemedy(
            QStringLiteral("Cannot make %1: %2")
                .arg(lockFile(), rt::writeRefusal(start, lockName(), lock.cause())),
            rt::FailCause::NoRight, lockFile(), kNextStart);
    return why;
}

// Whether the pass's lock `lock`, refused, is held by another workstation's
// pass: a lock file that is no file nobody holds.
bool heldElsewhere(const rt::Folder& start, const rt::LiveLock& lock) {
    return lock.refusal() == rt::LiveLock::InUse && lockNotAFile(start, lockName()).isEmpty();
}

// Why no pass could be done whatever the clerk answered: the pass's lock
// cannot be taken, other than while another workstation holds it, the
// start folder may not be written, or a user's file of the shipped tables
// `shipped` (or the prayers' index) is a link into a folder that may not
// be. Empty when it can; found before the question, so that the clerk is
// not asked in vain.
QString passRefusal(const rt::Folder& start, const QMap<QString, QString>& shipped) {
    rt::LiveLock probe;
    QString why;
    if (!probe.acquire(start, lockName(), &why))
        return heldElsewhere(start, probe) ? QString() : lockRefusal(start, probe, why);
    // As this user's file-system rights see it, as the pass's writes would.
    if (!start.mayWrite()) {
        const int cause = errno;
        return rt::withRemedy(QStringLiteral("Cannot write in the start folder: %1")
                                  .arg(rt::writeRefusal(start, lockName(), cause)),
                              rt::failCauseOf(cause), lockFile(), kNextStart);
    }
    // A table is written where its link leads, reached as the table replace
    // reaches it; the prayers' index as the pass reaches it.
    for (const UpgradeTable& t : upgradeTables()) {
        if (!shipped.contains(t.name)) continue;
        rt::tablereplace::Unreached unreached;
        const std::optional<rt::tablereplace::TableFiles> files = userPair(start, t, &unreached);
        if (!files)
            return rt::withRemedy(
                QStringLiteral("Cannot replace %1: %2").arg(unreached.name, unreached.why),
                unreached.failCause(), unreached.at, kNextStart);
        for (const rt::Resolved* reached : {&files->table, &files->memo}) {
            if (reached == &files->memo && !t.memo) continue;
            // A name that leads to a file the program holds as another kind
            // is refused, through a link or as a second name of it.
            QString refused = rt::heldFileRefusal(*reached, rt::meantAt(*reached));
            if (refused.isEmpty() && reached->throughLink()) refused = rt::replaceRefusal(*reached);
            if (!refused.isEmpty())
                return rt::withRemedy(
                    QStringLiteral("Cannot replace %1: %2").arg(reached->asked, refused),
                    rt::failCauseOf(errno), reached->asked, kNextStart);
        }
        if (t.name == QStringLiteral("prayers") && !reachIndex(&why)) return why;
    }
    return {};
}

// The answer a pass of the shipped files `shipped` goes on with: that of the
// pass begun for them where it holds, else the clerk's, asked when a table
// awaits it or the question is needed; `fromQuestion` tells whether the
// question gave it. False when the question was closed without an answer.
// Where no pass could be done (passRefusal), nothing is asked: true with
// `refused` saying why.
bool answerFor(const UpgradeWindows& owner, const rt::Folder& start, const RecordState& state,
               const QMap<QString, QString>& shipped, Answer* answer, bool* asked,
               bool* fromQuestion, QString* refused) {
    const std::optional<PassRecord> begun = begunPass(start, state, shipped);
    if (begun && !begun->awaitsAnswer()) {
        *answer = begun->answer;
        *fromQuestion = begun->asked;
        return true;
    }
    if (!begun && !questionNeeded(start)) return true;
    *refused = passRefusal(start, shipped);
    if (!refused->isEmpty()) return true;
    *answer = owner.ask();
    *asked = *fromQuestion = true;
    return *answer != Answer::None;
}

// This start gave up waiting for another workstation's pass.
void reportPassElsewhere(const UpgradeWindows& owner, bool asked, Answer answer) {
    const QString unused = asked ? QStringLiteral(
                                       " Your answer \"%1\" to the upgrade "
                                       "question was not used.")
                                       .arg(answerText(answer))
                                 : QString();
    owner.tellClerk(QString::fromLatin1(kCaption),
                    QStringLiteral("The shipped tables are being brought into the data files "
                                   "by another workstation right now. This one goes on with "
                                   "the data files as they are; whatever is left of the "
                                   "upgrade is done at the next start.%1")
                        .arg(unused),
                    Tone::Information);
}

// The record this start's pass works by (`record`): the pass begun for the
// shipped files `shipped`, the answer now given holding for a table that
// awaits one; else a new pass's, written after the note of its answer, so
// that a record lost later leaves the answer. False with `why` when it
// cannot be written.
bool takeUpRecord(const rt::Folder& start, PassRecord& record,
                  const std::optional<PassRecord>& there, const QMap<QString, QString>& shipped,
                  Answer answer, bool fromQuestion, QString* why) {
    if (there && there->covers(shipped)) {
        record = *there;
        if (!record.awaitsAnswer()) return true;
        record.answer = answer;
        record.asked = fromQuestion;
        for (TableStep& step : record.tables) step.unread = false;
        return saveAnswerNote(start, record, why) &&
               rt::writeRecord(start, recordName(), record.body(), why, dataFileNames());
    }
    record = beginPass(start, answer, fromQuestion, shipped, there);
    return shipped.isEmpty() ||
           (saveAnswerNote(start, record, why) && saveRecord(start, record, why));
}

// Told once: an answer of this start that another's overruled, or the
// tables another workstation brought in meanwhile.
void tellOthersWork(const UpgradeWindows& owner, const PassRecord& record, bool asked,
                    Answer answer, const QStringList& doneElsewhere) {
    const QString used = record.asked ? QStringLiteral(
                                            ", which answered \"%1\" to the upgrade "
                                            "question")
                                            .arg(answerText(record.answer))
                                      : QString();
    if (asked && record.answer != answer) {
        owner.tellClerk(QString::fromLatin1(kCaption),
                        QStringLiteral("Another workstation answered the upgrade question first, "
                                       "with \"%1\". Its answer holds for the data files you "
                                       "share, so your \"%2\" is not used.")
                            .arg(answerText(record.answer), answerText(answer)),
                        Tone::Information);
    } else if (!doneElsewhere.isEmpty()) {
        owner.tellClerk(QString::fromLatin1(kCaption),
                        QStringLiteral("The shipped %1 were brought into the data files by "
                                       "another workstation while this one started%2. There was "
                                       "nothing left to do for them here.")
                            .arg(captions(doneElsewhere), used),
                        Tone::Information);
    }
}

// A pass that could not begin: nothing has changed. `answer` is the
// clerk's, which was not used, or None where nothing was asked.
void reportPass(const UpgradeWindows& owner, const QString& why, Answer answer) {
    const QString question =
        answer == Answer::None
            ? QStringLiteral("The upgrade question was not asked.")
            : QStringLiteral("Your answer \"%1\" to the upgrade question was not used.")
                  .arg(answerText(answer));
    owner.tellClerk(
        QString::fromLatin1(kCaption),
        QStringLiteral("The shipped tables were not brought into your data files. %1 %2\n\n"
                       "Your tables are unchanged and the upgrade is tried again at "
                       "the next start.")
            .arg(why.endsWith(u'.') ? why : why + u'.', question),
        Tone::Warning);
}

// Takes the pass's lock, waiting a few seconds for another workstation's
// pass to end. False with `why` empty while that pass goes on.
bool takePassLock(rt::LiveLock& lock, const rt::Folder& start, QString* why) {
    QDeadlineTimer deadline(5000);
    while (!lock.acquire(start, lockName(), why)) {
        if (!heldElsewhere(start, lock)) return *why = lockRefusal(start, lock, *why), false;
        if (deadline.hasExpired()) return why->clear(), false;
        QThread::msleep(50);
    }
    return true;
}

// Whether kept copies of any table lie in the start folder `start`.
bool anyKeptCopies(const rt::Folder& start) {
    for (const UpgradeTable& t : upgradeTables())
        if (!keptCopiesThere(start, t.name).isEmpty()) return true;
    return false;
}

// With nothing shipped: what a pass stopped at its very end left (its
// message on the kept copies, its lock file, work files) is settled, under
// the lock when no other start holds it. Kept copies that no record names
// (it was lost) are named by a record of their own.
void settleEndedPass(const UpgradeWindows& owner, const rt::Folder& start) {
    const QStringList names = start.names().value_or(QStringList());
    const bool leftovers = std::any_of(names.begin(), names.end(), [](const QString& name) {
        return name == lockName() || name == answerName() ||
               rt::held(rt::Held::StageFolder).matches(name) ||
               rt::held(rt::Held::RecordWork).matches(name) ||
               rt::held(rt::Held::UpgradeWork).matches(name);
    });
    RecordState state = readPassRecord(start);
    const bool untold = state.record && !state.record->told;
    const bool unrecorded = !state.spoiled && !state.record && anyKeptCopies(start);
    if (!leftovers && !untold && !unrecorded) return;
    rt::LiveLock lock;
    if (!lock.acquire(start, lockName())) return;
    const ReadOnce readOnce;
    // A flush that fails while it settles is told once, with the disk to
    // bring back: by the record's note of the telling, else by the answer
    // note's end.
    const rt::FlushWatch flushes;
    clearWorkFolders(start);
    state = readPassRecord(start);
    if (state.record) {
        tellWhenFinished(start, owner.tellClerk, *state.record);
    } else if (!state.spoiled) {
        const std::optional<PassRecord> note = readAnswerNote(start);
        PassRecord found =
            beginPass(start, note ? note->answer : Answer::Yes, false, {}, std::nullopt);
        if (!found.tables.isEmpty()) tellWhenFinished(start, owner.tellClerk, found);
    }
    // Nothing is shipped, so no pass is unfinished that the note could be of.
    endAnswerNote(start, flushes.failed() ? Tell() : owner.tellClerk);
}

// Told with the refusal of the start folder: the shipped tables its stopped
// restore held back, and the answer this start gave that holds for them.
QString heldBackText(const Pass& pass, bool asked, Answer answer) {
    if (pass.heldBack.isEmpty()) return {};
    QString text = QStringLiteral(
                       "The shipped %1 were not brought into your data files for the same "
                       "reason; the first start after the tables are put back brings them in.")
                       .arg(captions(pass.heldBack));
    if (asked && pass.record.answer == answer)
        text += QStringLiteral(" Your answer \"%1\" to the upgrade question holds for them then.")
                    .arg(answerText(answer));
    return text;
}

}  // namespace

bool upgradeRelease(const UpgradeWindows& owner, QString* heldBack) {
    const auto eraseLoneShippedMemos = [](const rt::Folder& start) {
        // What a stop between the two erasures of a shipped pair left.
        for (const UpgradeTable& t : upgradeTables())
            if (t.memo && hasTable(start, t) && shippedFile(start, dbf(shipped(t))).isEmpty())
                if (const QString memo = shippedFile(start, dbt(shipped(t))); !memo.isEmpty())
                    start.remove(memo);
    };
    // The start folder is opened once: every name of the pass is judged and
    // taken through it. One that cannot be opened is told only where a
    // shipped table lies in it, for the message alone.
    QString why;
    const rt::Folder start = rt::openFolder(rt::startFolder(), &why);
    if (!start.isOpen()) {
        if (std::none_of(upgradeTables().begin(), upgradeTables().end(), [](const UpgradeTable& t) {
                return rt::nameOnDisk(rt::pathIn(rt::startFolder(), dbf(shipped(t)))).kind ==
                       rt::NameOnDisk::File;
            }))
            return true;
        return reportPass(owner, QStringLiteral("Cannot open %1: %2").arg(rt::startFolder(), why),
                          Answer::None),
               true;
    }
    // A table whose name is no table is left as it is, as an open leaves it:
    // its shipped files wait for a start that finds the table there, which
    // asks about it as about any other.
    QStringList waiting;
    for (const UpgradeTable& t : upgradeTables()) {
        if (!shippedComplete(start, t)) continue;
        const auto [path, what] = notATable(start, t);
        if (path.isEmpty()) continue;
        reportNotATable(owner, t, path, what);
        waiting << t.name;
    }
    QMap<QString, QString> shippedNow = shippedTables(start, waiting);
    if (shippedNow.isEmpty()) {
        eraseLoneShippedMemos(start);
        settleEndedPass(owner, start);
        return true;
    }

    const ReadOnce readOnce;
    // A flush of the pass's record that fails names the disk to bring back.
    const rt::FlushWatch flushes;
    RecordState state = readPassRecord(start);
    if (state.spoiled) return reportRecord(owner.tellClerk, state), true;
    Answer answer = Answer::None;
    bool asked = false, fromQuestion = false;
    if (!answerFor(owner, start, state, shippedNow, &answer, &asked, &fromQuestion, &why))
        return false;
    if (!why.isEmpty()) return reportPass(owner, why, answer), true;

    rt::LiveLock lock;
    if (!takePassLock(lock, start, &why)) {
        if (!why.isEmpty()) return reportPass(owner, why, asked ? answer : Answer::None), true;
        return reportPassElsewhere(owner, asked, answer), true;
    }
    clearWorkFolders(start);
    // What another workstation's pass did while this one asked or waited.
    state = readPassRecord(start);
    if (state.spoiled) return reportRecord(owner.tellClerk, state), true;
    const QMap<QString, QString> before = shippedNow;
    shippedNow = shippedTables(start, waiting);
    QStringList doneElsewhere;
    for (const QString& name : before.keys())
        if (!shippedNow.contains(name)) doneElsewhere << name;

    Pass pass{owner, start, {}};
    why.clear();
    if (!asked && !answerFor(owner, start, state, shippedNow, &answer, &asked, &fromQuestion, &why))
        return false;
    if (!why.isEmpty() ||
        !takeUpRecord(start, pass.record, state.record, shippedNow, answer, fromQuestion, &why)) {
        // The pass's record on a disk that failed a flush: its remedy follows
        // whatever else was told.
        if (flushes.failed())
            why = rt::withRemedy(why, rt::FailCause::Unreached, flushes.path(), kNextStart);
        return reportPass(owner, why, asked ? answer : Answer::None), true;
    }
    tellOthersWork(owner, pass.record, asked, answer, doneElsewhere);

    for (const UpgradeTable& t : upgradeTables())
        if (shippedNow.contains(t.name)) upgradeTable(pass, t);
    if (heldBack) *heldBack = heldBackText(pass, asked, answer);
    eraseLoneShippedMemos(start);
    if (shippedNow.isEmpty()) {
        // Another workstation's pass ended while this one waited; it may
        // have stopped before telling.
        state = readPassRecord(start);
        if (state.record) tellWhenFinished(start, owner.tellClerk, *state.record);
    } else {
        tellWhenFinished(start, owner.tellClerk, pass.record);
    }
    return true;
}

void buildPrayerIndex(const UpgradeWindows& owner) {
    // The prayers table's own folder, decided as the table class decides it.
    const QString folder = sharedTablesFolder();
    const QString index = tablesFolderPath(folder) + QStringLiteral("prname.ntx");
    if (!rt::pathExists(folder + QStringLiteral("prayers.dbf"))) return;
    if (rt::pathExists(index)) {
        // A link the link rule refuses (another member's) holds no index of
        // the prayers, and none is built through it: it is named.
        QString words, at;
        if (!rt::resolve(index, &words, &at) && errno == EPERM)
            owner.tellClerk(
                QStringLiteral("Prayers"),
                QStringLiteral("The prayer index could not be built. %1")
                    .arg(rt::withRemedy(QStringLiteral("Cannot replace %1: %2").arg(index, words),
                                        rt::FailCause::NoRight, at, kNextStart)),
                Tone::Warning);
        return;
    }
    data::CPPRAYERS prayers;
    owner.netPathWarning(prayers.folderWarning());
    if (!prayers.status().isEmpty()) return;
    if (!prayers.createIndex(prayers.CDBFPATH + QStringLiteral("prname.ntx"),
                             QStringLiteral("PRNAME")))
        owner.tellClerk(QStringLiteral("Prayers"),
                        QStringLiteral("The prayer index could not be built. %1")
                            .arg(rt::withRemedy(prayers.lastError(), prayers.cause(),
                                                prayers.causeAt(), kNextStart)),
                        Tone::Warning);
    prayers.close();
}

}  // namespace qf::shell
