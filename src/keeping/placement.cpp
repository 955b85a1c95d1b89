#include "keeping/placement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <tuple>

#include "keeping/workfolder.h"
#include "runtime/fs/failcause.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/heldnames.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/table/tablefiles.h"

namespace qf::shell {

namespace {

namespace tr = rt::tablereplace;
using rt::Folder;
using KeptFile = OldPairAt::KeptFile;

// Whether anything has the name `name` of `folder`, a link too.
bool taken(const Folder& folder, const QString& name) {
    return folder.isOpen() && !name.isEmpty() &&
           folder.describe(name).kind != rt::NameOnDisk::Nothing;
}
bool taken(const KeptFile& file) {
    return !file.isEmpty() && taken(*file.folder, file.name);
}
bool isKept(const KeptFile& file) {
    return !file.isEmpty() && isKeptFile(*file.folder, file.name);
}
// Whether the file reached as `file` is there: an ordinary file where its
// name leads.
bool there(const rt::Resolved& file) {
    return file.folder.describe(file.name).kind != rt::NameOnDisk::Nothing;
}

// A step on the work names of a return that failed, told for the clerk:
// `why` names those work files, so the system's words for `error` stand in
// its place where the cause is known.
void toldWithoutWorkNames(QString* why, int error) {
    if (error != 0) *why = rt::systemWords(error);
}

// How the old file of a pair was kept before it was replaced.
enum class Kept { None, Linked, Copied, Failed };

// Keeps the ordinary file `name` of `from` (the file a table's name stands
// for, or a kept file; never a link) as `toName` of `to`: a second name of
// it, or where the file system makes none between them a copy, which needs
// room. With Replace::Never the name must be free. None where it is not
// there.
Kept keep(const Folder& from, const QString& name, const Folder& to, const QString& toName,
          Folder::Replace replace, QString* why) {
    if (!taken(from, name)) return Kept::None;
    if (replace == Folder::Replace::Allowed) to.remove(toName);
    if (from.secondName(name, to, toName, why)) return Kept::Linked;
    if (errno == EEXIST) return Kept::Failed;
    return rt::copyFile(from, name, to, toName, replace, why) ? Kept::Copied : Kept::Failed;
}

// The name the kept file `kept` goes back in place by: a second name of it
// (keep) as `back` of `backIn`, so that the kept file stays where it is until
// its return is complete; where a copy finds no room, the kept file itself,
// which the replace moves by rename, needing no room. Empty with `why` and
// errno when neither can be given.
tr::Given wayBack(const KeptFile& kept, const Folder& backIn, const QString& back, QString* why) {
    if (keep(*kept.folder, kept.name, backIn, back, Folder::Replace::Allowed, why) != Kept::Failed)
        return {&backIn, back};
    // A copy that cannot grow, for want of room or past the limit on a file's size.
    const rt::FailCause cause = rt::failCauseOf(errno);
    if (cause != rt::FailCause::NoRoom && cause != rt::FailCause::TooLarge) return {};
    why->clear();
    return {kept.folder, kept.name};
}

// Keeps the old file reached as `file` of a pair as `name` of the folder
// `kept`, a copy of its own that nothing written to the file reaches. Never
// moved there: its name stays taken until the new file takes it. In the
// kept folder, a name of its own, what is under it is replaced; beside the
// file (`beside`), in a folder others write, the name must be free.
Kept keepOwn(const rt::Resolved& file, const Folder& kept, const QString& name, bool beside,
             QString* why) {
    if (!there(file)) return Kept::None;
    return rt::copyFile(file.folder, file.name, kept, name,
                        beside ? Folder::Replace::Never : Folder::Replace::Allowed, why)
               ? Kept::Copied
               : Kept::Failed;
}

// Whether the name `name` of `folder` and the file reached as `file` are one
// file (device and inode), asked without following a link.
bool sameFile(const Folder& folder, const QString& name, const rt::Resolved& file) {
    struct stat sa {};
    struct stat sb {};
    return ::fstatat(folder.fd(), QFile::encodeName(name).constData(), &sa, AT_SYMLINK_NOFOLLOW) ==
               0 &&
           ::fstatat(file.folder.fd(), QFile::encodeName(file.name).constData(), &sb,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The identity of the bytes of `file` now: kNoFile when nothing has its name.
QByteArray identityOf(const KeptFile& file, QString* why = nullptr) {
    if (file.isEmpty()) return kNoFile;
    return shell::identityOf(*file.folder, file.name, why);
}

// Gives each old file of `pair` whose name in place is free its name back
// from the kept folder, where a replace that was stopped or failed before
// its commit had moved it. False with `why` when a rename fails. With
// `altered`, a kept file whose bytes are not those the marks of `pair`
// recorded (a mark not known decides nothing) is named there with what it
// holds (the backup's by `theirs`, or another), and nothing is moved.
bool moveKeptBack(const OldPairAt& pair, QString* why, const PairMarks& theirs = {},
                  QMap<QString, QString>* altered = nullptr) {
    const Folder& folder = *pair.folder;
    const auto nameFree = [&](const QString& file, const KeptFile& kept) {
        return !file.isEmpty() && !taken(folder, file) && taken(kept);
    };
    const OldPair& old = pair.pair;
    if (altered) {
        for (const auto& [file, kept, reached, mark, backup] :
             {std::tuple{old.memo, pair.keptMemo(), &pair.files.memo, old.marks.memo, theirs.memo},
              std::tuple{old.table, pair.keptTable(), &pair.files.table, old.marks.table,
                         theirs.table}}) {
            if (!nameFree(file, kept)) continue;
            KeptHolds holds;
            if (!judgeKept(*kept.folder, kept.name, *reached, mark, backup, &holds, why))
                return false;
            if (holds != KeptHolds::Kept) altered->insert(kept.name, keptHoldsName(holds));
        }
        if (!altered->isEmpty()) return true;
    }
    for (const auto& [file, kept] :
         {std::pair{old.memo, pair.keptMemo()}, std::pair{old.table, pair.keptTable()}}) {
        if (!nameFree(file, kept)) continue;
        QString words;
        if (!kept.folder->rename(kept.name, folder, file, Folder::Replace::Never, &words)) {
            *why = QStringLiteral("Cannot move %1 back to %2: %3")
                       .arg(kept.path(), folder.pathOf(file), words);
            return false;
        }
    }
    return true;
}

// The index moved aside goes back with its old table, where its name is
// free and what is kept under it is an ordinary file; else it stays, and
// the caller builds the index again.
void indexBack(const Placement& p) {
    if (p.index.isEmpty()) return;
    const Folder& kept = p.stage->keptFolder();
    const Folder& folder = p.stage->home();
    if (isKeptFile(kept, p.index) && !taken(folder, p.index))
        kept.rename(p.index, folder, p.index, Folder::Replace::Never);
}

// Moves the index of `p` into its kept folder before its table is replaced,
// so that it never describes another table; the caller builds it again. Only
// an ordinary file moves: one reached through a link stays where the link
// leads (the link too), and is built again there. False with `failure`
// saying why.
bool indexAside(const Placement& p, PlaceFailure* failure) {
    const Folder& folder = p.stage->home();
    if (p.index.isEmpty() || folder.describe(p.index).kind != rt::NameOnDisk::File) return true;
    QString why;
    if (folder.rename(p.index, p.stage->keptFolder(), p.index, Folder::Replace::Allowed, &why))
        return true;
    failure->error = errno;
    failure->where = folder.pathOf(p.index);
    failure->why = QStringLiteral("Cannot move %1 aside: %2").arg(failure->where, why);
    return false;
}

// The names of the staged pair of `p` in its work folder.
tr::Given stagedTable(const Placement& p) {
    return {&p.stage->work(), p.table.table};
}
tr::Given stagedMemo(const Placement& p) {
    return {&p.stage->work(), p.table.memo};
}

// Puts the staged pair of `p` in place by the table replace, `placed` then
// holding the new table. False with `failure` naming the clerk's table and
// the system's cause, never the work files the replace goes by; a link into
// a folder that may not be written, named with where it leads before
// anything moves.
bool replacePair(const Placement& p, tr::ExclusiveHold* placed, PlaceFailure* failure) {
    const tr::TableFiles& files = *p.files;
    for (const rt::Resolved* file : {&files.table, &files.memo})
        if (file->throughLink())
            if (const QString why = rt::replaceRefusal(*file); !why.isEmpty()) {
                failure->error = 0;  // its words say what frees it
                failure->where = file->asked;
                failure->why = QStringLiteral("Cannot replace %1: %2").arg(file->asked, why);
                return false;
            }
    QString why;
    if (tr::putInPlace(stagedTable(p), stagedMemo(p), files, &why, placed, p.rights)) return true;
    failure->error = errno;
    failure->where = files.table.folder.path();
    // In place, its folder not flushed: told so, never as not replaced.
    if (tr::inPlaceUnflushed(files)) {
        failure->why = why;
        return false;
    }
    failure->why =
        QStringLiteral("%1 could not be replaced: %2")
            .arg(p.table.memo.isEmpty()
                     ? files.table.asked
                     : QStringLiteral("%1 and %2").arg(files.table.asked, files.memo.asked),
                 rt::systemWords(failure->error));
    return false;
}

std::vector<Stage*> stagesOf(const QList<Placement>& set) {
    std::vector<Stage*> all;
    for (const Placement& p : set)
        if (std::find(all.begin(), all.end(), p.stage) == all.end()) all.push_back(p.stage);
    return all;
}

// The name an old file kept as `kept` in the kept folder `keptFolder` waits
// under beside its pair while it cannot go there: a plain name, which no
// open of the table clears as it clears a work file.
QString asideName(const QString& keptFolder, const QString& kept) {
    return keptFolder + QLatin1Char('-') + kept;
}

// Gives the file `work` of `from` the free name `aside` of `to`: renamed,
// else a second name of it or a copy, after which the work name goes. False
// with `why`.
bool setAside(const Folder& from, const QString& work, const Folder& to, const QString& aside,
              QString* why) {
    // A name taken by anything else is never written over.
    if (taken(to, aside)) {
        *why = QStringLiteral("%1 is taken by another file").arg(to.pathOf(aside));
        return false;
    }
    if (from.rename(work, to, aside, Folder::Replace::Never, why)) return true;
    if (keep(from, work, to, aside, Folder::Replace::Never, why) == Kept::Failed) return false;
    // The new name is on disk before the work name goes.
    if (to.flush()) from.remove(work);
    return true;
}

// Where the old file of the table of `p` (its memo file with `memo`) is
// kept while the pair is replaced: beside it (keptBeside), or in the kept
// folder.
KeptFile keptOf(const Placement& p, bool memo) {
    if (memo && p.table.memo.isEmpty()) return {};
    const rt::Resolved& file = memo ? p.files->memo : p.files->table;
    if (const QString& beside = memo ? p.besideMemo : p.besideTable;
        p.keepBeside && !beside.isEmpty())
        return {&file.folder, beside, true};
    return {&p.stage->keptFolder(), memo ? p.table.memo : p.table.table};
}

// The name of the second name a file kept beside its own goes back by, in
// the same folder.
const rt::HeldName& kBackName = rt::held(rt::Held::GivingBack);

QString backNameOf(const KeptFile& kept) {
    return kBackName.prefix() + kept.name;
}

// Removes the files kept beside the pair of `files` (by name in the folders
// its names lead to) whose bytes are in place, each with its pair: while a
// file kept beside differs from the one in place, both stay.
void pruneBeside(const tr::TableFiles& files, const QString& table, const QString& memo) {
    bool same = true;
    for (const auto& [file, beside] :
         {std::pair{&files.table, table}, std::pair{&files.memo, memo}})
        if (!beside.isEmpty() && taken(file->folder, beside))
            same =
                same && isKeptFile(file->folder, beside) &&
                rt::contentHash(file->folder, beside) == rt::contentHash(file->folder, file->name);
    if (!same) return;
    for (const auto& [file, beside] :
         {std::pair{&files.table, table}, std::pair{&files.memo, memo}})
        if (!beside.isEmpty() && isKeptFile(file->folder, beside)) file->folder.remove(beside);
}

// Puts the old pair of `p` back in place, or removes the new pair where
// there was none; `held` holds the pair's table and ends holding what
// is in place. The kept files are the only copy of the old ones: they go
// back through second names of their own in the work folder (links, or
// copies where the file system makes no links) and stay where they are
// until the return is complete; where a copy finds no room, the kept files
// go back themselves, by rename (wayBack). A kept name that is no ordinary
// file, or a return that cannot be made, leaves the pair as it is. `why`
// says what stopped a return.
PairState goBack(const Placement& p, bool hadTable, bool hadMemo,
                 std::unique_ptr<tr::ExclusiveHold>& held, QString* why) {
    const tr::TableFiles& files = *p.files;
    if (!hadTable) {
        // There was none before: the new pair goes again, from where the
        // names lead; a link stays.
        for (const rt::Resolved* file : {&files.table, &files.memo}) {
            QString words;
            if (there(*file) && !file->folder.remove(file->name, &words)) {
                *why = QStringLiteral("Cannot remove %1: %2").arg(file->asked, words);
                return PairState::Stays;
            }
        }
        held->release();
        return PairState::Back;
    }
    const KeptFile keptTable = keptOf(p, false), keptMemo = hadMemo ? keptOf(p, true) : KeptFile{};
    for (const KeptFile& k : {keptTable, keptMemo})
        if (!k.name.isEmpty() && !isKept(k)) {
            const rt::NameOnDisk found = k.folder->describe(k.name);
            *why = found.kind == rt::NameOnDisk::Nothing
                       ? QStringLiteral("%1 is not there").arg(k.path())
                       : QStringLiteral("%1 is %2, not the file kept").arg(k.path(), found.what());
            return PairState::Stays;
        }
    const Folder& work = p.stage->work();
    const QString backName = QStringLiteral("back");
    QString words;
    if (!work.describe(backName).isFolder() && !work.makeFolder(backName, &words)) {
        *why = QStringLiteral("Cannot make %1: %2").arg(work.pathOf(backName), words);
        toldWithoutWorkNames(why, errno);
        return PairState::Stays;
    }
    const Folder back = work.folder(backName, &words);
    if (!back.isOpen()) {
        *why = QStringLiteral("Cannot open %1: %2").arg(work.pathOf(backName), words);
        toldWithoutWorkNames(why, errno);
        return PairState::Stays;
    }
    // A file kept beside its own goes back through a second name there, on
    // its own disk; one in the kept folder through one in back/.
    const auto way = [&](const KeptFile& k, const QString& name) {
        return k.beside ? wayBack(k, *k.folder, backNameOf(k), why) : wayBack(k, back, name, why);
    };
    const tr::Given fromTable = way(keptTable, p.table.table);
    const tr::Given fromMemo =
        hadMemo && fromTable.folder ? way(keptMemo, p.table.memo) : tr::Given{};
    const auto cleanUp = [&] {
        const int cause = errno;
        work.removeFolder(backName);
        for (const KeptFile& k : {keptTable, keptMemo})
            if (k.beside) k.folder->remove(backNameOf(k));
        errno = cause;
    };
    if (!fromTable.folder || (hadMemo && !fromMemo.folder)) {
        toldWithoutWorkNames(why, errno);
        cleanUp();
        return PairState::Stays;
    }
    auto restored = std::make_unique<tr::ExclusiveHold>(tr::Asking::Not);
    bool returned = tr::putInPlace(fromTable, fromMemo, files, why, restored.get());
    const int error = errno;
    if (!returned && tr::leftover(files) == tr::Leftover::Committed) {
        // Committed to the old pair: finished now, or by the next open.
        held->release();
        returned = tr::finish(files, true, why) && restored->take(files, why);
        if (!returned) {
            toldWithoutWorkNames(why, errno);
            return PairState::Committed;
        }
    }
    if (!returned) {
        toldWithoutWorkNames(why, error);
        cleanUp();
        return PairState::Stays;
    }
    why->clear();
    held = std::move(restored);
    cleanUp();
    if (!p.table.memo.isEmpty() && !hadMemo) files.memo.folder.remove(files.memo.name);
    indexBack(p);
    return PairState::Back;
}

}  // namespace

bool isKeptFile(const Folder& folder, const QString& name) {
    return folder.isOpen() && !name.isEmpty() && folder.describe(name).kind == rt::NameOnDisk::File;
}

bool judgeKept(const Folder& kept, const QString& name, const rt::Resolved& file,
               const QByteArray& mark, const QByteArray& theirs, KeptHolds* holds, QString* why) {
    *holds = KeptHolds::Kept;
    if (!isKeptFile(kept, name)) {
        *holds = KeptHolds::NotAFile;
        return true;
    }
    if (mark.isEmpty() || mark == kNoFile) return true;
    if (sameFile(kept, name, file)) {
        *holds = KeptHolds::Live;
        return true;
    }
    const QByteArray id = rt::contentHash(kept, name, why);
    if (id.isEmpty()) return false;
    if (id != mark) *holds = id == theirs ? KeptHolds::Backup : KeptHolds::Other;
    return true;
}

QString keptHoldsName(KeptHolds holds) {
    switch (holds) {
        case KeptHolds::Backup:
            return QStringLiteral("backup");
        case KeptHolds::Live:
            return QStringLiteral("live");
        case KeptHolds::NotAFile:
            return QStringLiteral("nofile");
        default:
            return QStringLiteral("other");
    }
}

bool markPair(const tr::TableFiles& files, bool memo, PairMarks* marks, QString* why) {
    marks->table = identityOf(files.table, why);
    marks->memo = memo ? identityOf(files.memo, why) : kNoFile;
    return !marks->table.isEmpty() && !marks->memo.isEmpty();
}

bool isPair(const PairMarks& now, const PairMarks& m) {
    return !m.table.isEmpty() && now.table == m.table && (m.memo.isEmpty() || now.memo == m.memo);
}

OldPair oldPairOf(const Folder& folder, const SetTable& t, const QString& kept) {
    OldPair pair;
    pair.table = tableNameIn(folder, t);
    pair.memo = memoNameIn(folder, t);
    if (!kept.isEmpty()) {
        pair.kept = kept;
        pair.keptTable = t.table;
        pair.keptMemo = t.memo;
    }
    return pair;
}

bool keptBeside(const rt::Resolved& file) {
    return file.throughLink();
}

QString besideName(const rt::Resolved& file, const QString& keptFolder) {
    if (!keptBeside(file)) return {};
    // Another member may have taken the name in a folder others write in.
    QString name = keptFolder + QLatin1Char('-') + file.name;
    for (int n = 2; taken(file.folder, name) && n < 1000; ++n)
        name = QStringLiteral("%1-%2-%3").arg(keptFolder).arg(n).arg(file.name);
    return name;
}

bool describeOldPair(Placement& p, OldPair* pair, QString* why) {
    if (p.keepBeside) {
        p.besideTable = besideName(p.files->table, p.stage->keptName());
        p.besideMemo =
            p.table.memo.isEmpty() ? QString() : besideName(p.files->memo, p.stage->keptName());
    }
    *pair = oldPairOf(p.stage->home(), p.table, p.stage->keptName());
    for (const bool memo : {false, true})
        if (const KeptFile k = keptOf(p, memo); k.beside)
            (memo ? pair->besideMemo : pair->besideTable) = k.name;
    return markPair(*p.files, !p.table.memo.isEmpty(), &pair->marks, why);
}

bool OldPairAt::reach(const Folder& at, const OldPair& old, QString* why, QString* where) {
    pair = old;
    folder = &at;
    tr::Unreached unreached;
    std::optional<tr::TableFiles> reached = tr::reach(at, old.table, old.memo, &unreached);
    if (!reached) {
        const int cause = errno;
        *why = QStringLiteral("%1: %2").arg(unreached.name, unreached.why);
        if (where) *where = unreached.at;
        errno = cause;
        return false;
    }
    files = std::move(*reached);
    // Entered once; a name that is no real folder (a link) is none.
    kept = !old.kept.isEmpty() && at.describe(old.kept).isFolder() ? at.folder(old.kept) : Folder();
    return true;
}

void OldPairAt::aside(bool memo, const QString& name) {
    (memo ? asideMemo_ : asideTable_) = name;
}

OldPairAt::KeptFile OldPairAt::keptAt(bool memo) const {
    const QString& asideName = memo ? asideMemo_ : asideTable_;
    if (!asideName.isEmpty()) return {folder, asideName};
    return keptHome(memo);
}

OldPairAt::KeptFile OldPairAt::keptHome(bool memo) const {
    const QString& beside = memo ? pair.besideMemo : pair.besideTable;
    if (!beside.isEmpty()) return {&(memo ? files.memo : files.table).folder, beside, true};
    return {&kept, memo ? pair.keptMemo : pair.keptTable};
}

QString OldPairAt::keptPath() const {
    return folder->pathOf(pair.kept) + QLatin1Char('/');
}

QList<Unkept> unkeptFiles(const OldPairAt& pair) {
    QList<Unkept> unkept;
    const OldPair& old = pair.pair;
    // A committed replace is finished by the next open, from its own work files.
    if (!old.onlyCopy || tr::leftover(pair.files) == tr::Leftover::Committed) return unkept;
    for (const auto& [memo, file, keptName, id] :
         {std::tuple{false, &pair.files.table, old.keptTable, old.marks.table},
          std::tuple{true, &pair.files.memo, old.keptMemo, old.marks.memo}}) {
        if (id == kNoFile || keptName.isEmpty()) continue;
        const QString work = tr::workName(*file), aside = asideName(old.kept, keptName);
        // The work file whenever it is there; else one an earlier start set
        // aside, which stands for the old file only where its bytes are
        // known to be that file's: a name anyone may have taken.
        // Only an ordinary file under either name: a link is never read through.
        KeptFile found{&file->folder, work};
        bool setAside = false;
        if (!isKept(found)) {
            found = {pair.folder, aside};
            if (id.isEmpty() || !isKept(found) || rt::contentHash(*found.folder, found.name) != id)
                continue;
            setAside = true;
        }
        // A file kept already holds them; one of unknown content (a journal
        // of an earlier release knows no memo file) is the old one unless
        // its kept name holds the same bytes, for only a return moved kept
        // files out.
        const KeptFile kept = pair.keptHome(memo);
        const QByteArray foundId = rt::contentHash(*found.folder, found.name);
        if (isKept(kept) &&
            rt::contentHash(*kept.folder, kept.name) == (id.isEmpty() ? foundId : id))
            continue;
        if (!id.isEmpty() && foundId != id) continue;
        unkept.append({memo, setAside, found.name, found.path()});
    }
    return unkept;
}

bool reclaimKept(OldPairAt& pair, QString* why, QStringList* taken) {
    bool all = true;
    OldPair& old = pair.pair;
    for (const Unkept& u : unkeptFiles(pair)) {
        const rt::Resolved& file = u.memo ? pair.files.memo : pair.files.table;
        const QString& keptName = u.memo ? old.keptMemo : old.keptTable;
        const Folder& workIn = file.folder;
        const QString work = tr::workName(file), aside = asideName(old.kept, keptName);
        KeptFile at = u.setAside ? KeptFile{pair.folder, aside} : KeptFile{&workIn, work};
        // Its bytes are the old file's: marked, so that it is known again
        // wherever it goes from here.
        QByteArray& mark = u.memo ? old.marks.memo : old.marks.table;
        if (mark.isEmpty()) mark = rt::contentHash(*at.folder, at.name);
        QString cause;
        QStringList takenHere;  // names another file holds, which stop this one
        // One kept beside its file goes back to that name, in its own folder.
        const KeptFile home = pair.keptHome(u.memo);
        const auto moveIn = [&] {
            if (home.beside) {
                QString words;
                if (shell::taken(home)) {
                    cause = QStringLiteral("%1 is taken by another file").arg(home.path());
                    if (!takenHere.contains(home.path())) takenHere.append(home.path());
                    return false;
                }
                if (at.folder->rename(at.name, *home.folder, home.name, Folder::Replace::Never,
                                      &words))
                    return true;
                cause =
                    QStringLiteral("Cannot move %1 to %2: %3").arg(at.path(), home.path(), words);
                return false;
            }
            if (!pair.kept.isOpen()) {
                // The kept folder made again where a clerk removed it.
                QString words;
                if (!pair.folder->describe(old.kept).isFolder() &&
                    !pair.folder->makeFolder(old.kept, &words)) {
                    cause = QStringLiteral("Cannot make %1: %2").arg(pair.keptPath(), words);
                    return false;
                }
                pair.kept = pair.folder->folder(old.kept, &words);
                if (!pair.kept.isOpen()) {
                    cause = QStringLiteral("Cannot open %1: %2").arg(pair.keptPath(), words);
                    return false;
                }
            }
            if (shell::taken(pair.kept, keptName)) {
                cause =
                    QStringLiteral("%1 is taken by another file").arg(pair.kept.pathOf(keptName));
                if (!takenHere.contains(pair.kept.pathOf(keptName)))
                    takenHere.append(pair.kept.pathOf(keptName));
                return false;
            }
            QString words;
            if (at.folder->rename(at.name, pair.kept, keptName, Folder::Replace::Never, &words))
                return true;
            cause = QStringLiteral("Cannot move %1 to %2: %3")
                        .arg(at.path(), pair.kept.pathOf(keptName), words);
            return false;
        };
        if (moveIn()) continue;
        // Under its work name the next open of the table would clear it; set
        // aside, it may still go in. Where it can be neither, every open of
        // the table refuses while the journal names it (keptOnlyAt).
        QString asideWhy;
        if (!u.setAside) {
            const bool asideTaken = shell::taken(*pair.folder, aside);
            if (!setAside(workIn, work, *pair.folder, aside, &asideWhy)) {
                cause += QStringLiteral("; nor can it be kept as %1: %2")
                             .arg(pair.folder->pathOf(aside), asideWhy);
                if (asideTaken) takenHere.append(pair.folder->pathOf(aside));
            } else if (at = {pair.folder, aside}; moveIn()) {
                continue;
            }
        }
        if (all) why->clear();
        all = false;
        const bool atWork = at.folder == &workIn;
        if (taken && atWork) *taken += takenHere;
        *why += (why->isEmpty() ? QString() : QStringLiteral("\n")) +
                rt::sentence(!atWork ? QStringLiteral("The replaced file %1 is kept as %2: %3")
                                           .arg(file.asked, at.path(), cause)
                                     : QStringLiteral("The replaced file %1 is left as %2, its "
                                                      "only copy, which no table of it opens "
                                                      "over: %3")
                                           .arg(file.asked, at.path(), cause));
    }
    return all;
}

QString keptOnlyAt(const OldPairAt& pair, const QString& work) {
    for (const Unkept& u : unkeptFiles(pair))
        if (!u.setAside && rt::cleanPath(u.at) == rt::cleanPath(work))
            return (u.memo ? pair.files.memo : pair.files.table).asked;
    return {};
}

namespace {

// Keeps the file reached as `file` in the kept folder `kept` as found,
// "found-<name>", numbered where that name is taken (keep: a second name of
// the file its name stands for, else a copy; never a link), recorded through
// `recordFound` before it is made. A taken name is used only where `recorded`
// names it with the bytes `file` holds and it is an ordinary file holding
// them: an earlier attempt kept it so. Its name, with `mark` the identity of
// its bytes; empty with `why` when none can be made.
QString keepFound(const rt::Resolved& file, const Folder& kept, const FoundFiles& recorded,
                  const FoundJournal& recordFound, QByteArray* mark, QString* why) {
    const QByteArray id = rt::contentHash(file.folder, file.name, why);
    if (id.isEmpty()) return {};
    *mark = id;
    for (int n = 1; n < 100; ++n) {
        const QString name = QStringLiteral("found") + (n == 1 ? QString() : QString::number(n)) +
                             QLatin1Char('-') + rt::fileNameOf(file.asked);
        if (taken(kept, name)) {
            if (recorded.value(name) == id && isKeptFile(kept, name) &&
                rt::contentHash(kept, name) == id)
                return name;
            continue;
        }
        if (!recordFound(name, id, why)) return {};
        if (keep(file.folder, file.name, kept, name, Folder::Replace::Never, why) == Kept::Failed ||
            !kept.flush(why)) {
            const int cause = errno;  // what failed, for the caller
            if (why->isEmpty()) *why = rt::systemWords(cause);
            // Only what this attempt made goes: a name another took
            // meanwhile stays.
            if (cause != EEXIST) kept.remove(name);
            errno = cause;
            return {};
        }
        return name;
    }
    *why = QStringLiteral("every name for it in %1 is taken").arg(kept.path());
    return {};
}

}  // namespace

bool putOldPairBack(OldPairAt& pair, bool memo, const PairMarks& theirs, const QString& keptName,
                    const FoundFiles& recorded, const FoundJournal& recordFound, PutBack* done,
                    QString* why) {
    *done = {};
    FoundFiles* found = &done->found;
    bool* stays = &done->stays;
    QMap<QString, QString>* altered = &done->altered;
    const tr::TableFiles& files = pair.files;
    const rt::Resolved* memoNow = memo ? &files.memo : nullptr;
    const KeptFile keptTable = pair.keptTable();
    const KeptFile keptMemo = memo ? pair.keptMemo() : KeptFile{};
    PairMarks old = pair.pair.marks;
    // An earlier release's journal knows no marks: its kept files tell them.
    if (old.table.isEmpty() && isKept(keptTable)) {
        old.table = rt::contentHash(*keptTable.folder, keptTable.name);
        // A memo kept under a name that is no file is not known.
        old.memo = !memo                                  ? kNoFile
                   : taken(keptMemo) && !isKept(keptMemo) ? QByteArray()
                                                          : identityOf(keptMemo);
    }
    // The kept folder, made where there is none, entered once.
    const auto keptThere = [&] {
        if (pair.kept.isOpen()) return true;
        pair.pair.kept = keptName;
        QString words;
        if (!pair.folder->describe(keptName).isFolder() &&
            !pair.folder->makeFolder(keptName, &words)) {
            *why = QStringLiteral("Cannot make %1: %2").arg(pair.keptPath(), words);
            return false;
        }
        pair.kept = pair.folder->folder(keptName, &words);
        if (pair.kept.isOpen()) return true;
        *why = QStringLiteral("Cannot open %1: %2").arg(pair.keptPath(), words);
        return false;
    };
    // Keeps the files `keptFiles` in the kept folder as found.
    const auto keepAsFound = [&](const std::vector<const rt::Resolved*>& keptFiles) {
        if (!keptThere()) return false;
        for (const rt::Resolved* file : keptFiles) {
            QByteArray mark;
            const QString name = keepFound(*file, pair.kept, recorded, recordFound, &mark, why);
            if (name.isEmpty()) {
                *why = QStringLiteral("Cannot keep %1 in %2: %3")
                           .arg(file->asked, pair.keptPath(), *why);
                return false;
            }
            found->insert(name, mark);
        }
        return true;
    };
    // A committed replace is finished by the hold below: a file it would
    // replace that is neither pair's is kept first.
    if (tr::leftover(files) == tr::Leftover::Committed) {
        std::vector<const rt::Resolved*> replaced;
        for (const auto& [file, ours, backup] : {std::tuple{&files.table, old.table, theirs.table},
                                                 std::tuple{memoNow, old.memo, theirs.memo}}) {
            if (!file || !there(*file) || !taken(file->folder, tr::workName(*file))) continue;
            const QByteArray id = identityOf(*file, why);
            if (id.isEmpty()) return false;
            if (id != ours && id != backup) replaced.push_back(file);
        }
        if (!replaced.empty() && !keepAsFound(replaced)) return false;
    }
    // A stop while the old pair went to the kept folder left some of it
    // there, its name in place free: it goes back by name first.
    // Only kept files that are what was kept go back so: one changed since
    // stays where it is, named with what it holds, and so does the pair.
    if (tr::leftover(files) != tr::Leftover::Committed) {
        if (!moveKeptBack(pair, why, theirs, altered)) return false;
        if (!altered->isEmpty()) {
            *stays = true;
            return true;
        }
    }
    auto held = std::make_unique<tr::ExclusiveHold>(tr::Asking::Not);
    if (there(files.table) && !held->take(files, why)) {
        if (why->isEmpty()) {
            done->inUse = true;
            // This program's windows let go of it before (Table::letGoIn).
            *why = QStringLiteral("%1 is in use on another workstation").arg(files.table.asked);
        }
        return false;
    }
    PairMarks now;
    if (!markPair(files, memo, &now, why)) return false;
    if (isPair(now, old) || old.table.isEmpty()) return true;
    const bool hadTable = old.table != kNoFile;
    if (hadTable && (!taken(keptTable) || (memo && old.memo != kNoFile && !taken(keptMemo)))) {
        *stays = true;
        return true;
    }
    // Only a kept file that is what was kept goes back: one that is the very
    // file in place (a second name an earlier release kept it by), whose
    // bytes are not those recorded, or that is no ordinary file, stays where
    // it is, named with what it holds, and so does the pair in place.
    if (hadTable) {
        bool whole = true;
        for (const auto& [kept, file, mark, backup] :
             {std::tuple{keptTable, &files.table, pair.pair.marks.table, theirs.table},
              std::tuple{keptMemo, &files.memo, pair.pair.marks.memo, theirs.memo}}) {
            if (!taken(kept)) continue;
            KeptHolds holds;
            if (!judgeKept(*kept.folder, kept.name, *file, mark, backup, &holds, why)) return false;
            if (holds == KeptHolds::Kept) continue;
            altered->insert(kept.name, keptHoldsName(holds));
            whole = false;
        }
        if (!whole) {
            *stays = true;
            return true;
        }
    }
    // A pair in place that is neither the backup's nor the old one is kept.
    if (now.table != kNoFile && !isPair(now, theirs)) {
        std::vector<const rt::Resolved*> inPlace;
        for (const rt::Resolved* file : {&files.table, memoNow})
            if (file && there(*file)) inPlace.push_back(file);
        if (!keepAsFound(inPlace)) return false;
    }
    if (!hadTable) {
        // There was none: the file each name leads to goes, a link stays.
        for (const rt::Resolved* file : {&files.table, memoNow}) {
            QString words;
            if (file && there(*file) && !file->folder.remove(file->name, &words)) {
                *why = QStringLiteral("Cannot remove %1: %2").arg(file->asked, words);
                return false;
            }
        }
        return true;
    }
    // Second names of the kept files go in place, so that the kept ones stay
    // until the return is complete; where the disk has no room for them, the
    // kept files themselves.
    // Those of files kept beside their own lie beside them, on their disk.
    const bool hadMemo = memo && old.memo != kNoFile;
    if (!(keptTable.beside && (!hadMemo || keptMemo.beside)) && !keptThere()) return false;
    const auto backAt = [&](const KeptFile& kept, const QString& name) -> KeptFile {
        if (kept.beside) return {kept.folder, backNameOf(kept), true};
        return {&pair.kept, kBackName.prefix() + name};
    };
    const KeptFile backTable = backAt(keptTable, pair.pair.table);
    const KeptFile backMemo = hadMemo ? backAt(keptMemo, pair.pair.memo) : KeptFile{};
    const auto cleanUp = [&] {
        const int cause = errno;  // what failed, for the caller
        for (const KeptFile& back : {backTable, backMemo})
            if (!back.isEmpty()) back.folder->remove(back.name);
        errno = cause;
    };
    cleanUp();
    const tr::Given fromTable = wayBack(keptTable, *backTable.folder, backTable.name, why);
    const tr::Given fromMemo = hadMemo && fromTable.folder
                                   ? wayBack(keptMemo, *backMemo.folder, backMemo.name, why)
                                   : tr::Given{};
    if (!fromTable.folder || (hadMemo && !fromMemo.folder)) {
        cleanUp();
        toldWithoutWorkNames(why, errno);
        return false;
    }
    auto placed = std::make_unique<tr::ExclusiveHold>(tr::Asking::Not);
    if (!tr::putInPlace(fromTable, fromMemo, files, why, placed.get())) {
        cleanUp();
        const int error = errno;
        if (tr::leftover(files) != tr::Leftover::Committed) {
            toldWithoutWorkNames(why, error);
            errno = error;
            return false;
        }
        held->release();
        if (!tr::finish(files, true, why)) {
            toldWithoutWorkNames(why, errno);
            return false;
        }
    }
    why->clear();
    if (memo && !hadMemo) files.memo.folder.remove(files.memo.name);
    return true;
}

void pruneKeptBeside(const OldPairAt& pair) {
    pruneBeside(pair.files, pair.pair.besideTable, pair.pair.besideMemo);
}

bool putSetInPlace(const QList<Placement>& set, Holds& held, PlaceFailure* failure,
                   const PlaceJournal& journal) {
    QList<PairState> states(set.size(), PairState::Waiting);
    const auto note = [&](qsizetype i, PairState s) {
        states[i] = s;
        QString why;
        if (!journal || journal(states, &why)) return true;
        if (failure->why.isEmpty()) {
            failure->error = errno;
            failure->where = set[i].folder;
            failure->why = why;
        }
        return false;
    };
    // Whether each pair's table and memo file were there before; only a pair
    // that had none is removed when the set goes back.
    std::vector<bool> hadTable(set.size(), false), hadMemo(set.size(), false);
    std::vector<QStringList> madeBeside(set.size());
    qsizetype done = 0;
    bool stuck = false;  // the failed pair was committed and will be finished by its next open
    for (; done < set.size(); ++done) {
        const Placement& p = set[done];
        const tr::TableFiles& files = *p.files;
        if (!note(done, PairState::Placing)) break;
        hadTable[done] = there(files.table);
        hadMemo[done] = !p.table.memo.isEmpty() && there(files.memo);
        QString why;
        const KeptFile keptTable = keptOf(p, false);
        const KeptFile keptMemo = p.table.memo.isEmpty() ? KeptFile{} : keptOf(p, true);
        const Kept m = keptMemo.name.isEmpty() ? Kept::None
                                               : keepOwn(files.memo, *keptMemo.folder,
                                                         keptMemo.name, keptMemo.beside, &why);
        Kept t = m == Kept::Failed ? Kept::None
                                   : keepOwn(files.table, *keptTable.folder, keptTable.name,
                                             keptTable.beside, &why);
        // The files it made beside their own, which it alone removes.
        for (const auto& [kept, made] : {std::pair{keptTable, t}, std::pair{keptMemo, m}})
            if (kept.beside && made == Kept::Copied) madeBeside[done].append(kept.name);
        // The kept files are on disk before the replace they keep is committed.
        if (t != Kept::Failed && m != Kept::Failed && (t != Kept::None || m != Kept::None)) {
            for (const Folder* f :
                 {keptTable.folder, keptMemo.folder ? keptMemo.folder : keptTable.folder,
                  &p.stage->home()})
                if (!f->flush(&why)) t = Kept::Failed;
        }
        if (t == Kept::Failed || m == Kept::Failed) {
            // The memo is kept first: where its copy failed, it is the one named.
            const bool memo = m == Kept::Failed;
            const KeptFile& k = memo ? keptMemo : keptTable;
            failure->error = errno;
            failure->where = k.beside ? k.folder->path() : p.stage->kept();
            failure->why = QStringLiteral("Cannot keep a copy of %1 while it is replaced: %2")
                               .arg(memo ? files.memo.asked : files.table.asked, why);
            break;
        }
        if (!indexAside(p, failure)) break;
        auto placed = std::make_unique<tr::ExclusiveHold>(tr::Asking::Not);
        if (!replacePair(p, placed.get(), failure)) {
            if (tr::leftover(files) == tr::Leftover::Committed) {
                held[done]->release();
                QString why;
                if (tr::finish(files, true, &why) && placed->take(files, &why)) {
                    held[done] = std::move(placed);
                    states[done] = PairState::Placed;
                    ++done;
                } else {
                    stuck = true;
                }
            }
            break;
        }
        // The old table now lies only in the kept folder; the new one is held instead.
        held[done] = std::move(placed);
        if (!note(done, PairState::Placed)) {
            ++done;
            break;
        }
    }
    if (done == set.size()) {
        rt::reachStep(QStringLiteral("restore whole"),
                      set.isEmpty() ? QString() : set.first().folder);
        for (Stage* s : stagesOf(set)) s->home().removeFolder(s->keptName());
        for (qsizetype i = 0; i < set.size(); ++i)
            for (const bool memo : {false, true})
                if (const KeptFile k = keptOf(set[i], memo); madeBeside[i].contains(k.name))
                    k.folder->remove(k.name);
        return true;
    }

    if (!stuck) {
        // A pair stopped while its old files were copied to the kept folder
        // still holds them in place: only its index goes back.
        if (done < set.size() && states[done] == PairState::Placing) {
            indexBack(set[done]);
            states[done] = PairState::Back;
        }
    } else {
        states[done] = PairState::Stays;
    }
    for (qsizetype i = done - 1; i >= 0; --i) {
        note(i, PairState::GoingBack);
        QString why;
        note(i, goBack(set[i], hadTable[i], hadMemo[i], held[i], &why));
        if (!why.isEmpty())
            failure->why +=
                QStringLiteral("\n%1 could not be put back: %2").arg(set[i].table.table, why);
    }
    QString why;
    if (journal) journal(states, &why);
    for (qsizetype i = 0; i < set.size(); ++i) {
        switch (states[i]) {
            case PairState::Waiting:
            case PairState::Back:
                failure->before += filesOf(set[i].table);
                break;
            case PairState::Committed:
                failure->goingBack += filesOf(set[i].table);
                break;
            default:
                failure->replaced += filesOf(set[i].table);
                break;
        }
    }
    for (Stage* s : stagesOf(set))
        if (pruneKept(s->home(), s->keptName())) failure->kept.append(s->kept());
    for (qsizetype i = 0; i < set.size(); ++i) {
        const KeptFile table = keptOf(set[i], false), memo = keptOf(set[i], true);
        const auto made = [&](const KeptFile& k) {
            return madeBeside[i].contains(k.name) ? k.name : QString();
        };
        pruneBeside(*set[i].files, made(table), made(memo));
        for (const KeptFile& k : {table, memo})
            if (!made(k).isEmpty() && taken(k)) failure->keptBeside.append(k.path());
    }
    return false;
}

QString leftText(const PlaceFailure& f, const QString& theirs, const QString& asBefore) {
    if (f.replaced.isEmpty() && f.goingBack.isEmpty()) return asBefore;
    QString text;
    if (!f.replaced.isEmpty())
        text += QStringLiteral("\n%1: %2.").arg(theirs, f.replaced.join(QStringLiteral(", ")));
    if (!f.before.isEmpty())
        text += QStringLiteral("\nAs they were: %1.").arg(f.before.join(QStringLiteral(", ")));
    if (!f.goingBack.isEmpty())
        text += QStringLiteral("\nAs they were once they are next opened: %1.")
                    .arg(f.goingBack.join(QStringLiteral(", ")));
    if (!f.kept.isEmpty())
        text += QStringLiteral("\nThe files they replaced are kept in %1.")
                    .arg(f.kept.join(QStringLiteral(", ")));
    if (!f.keptBeside.isEmpty())
        text += QStringLiteral("\nThe files they replaced through links are kept beside them: %1.")
                    .arg(f.keptBeside.join(QStringLiteral(", ")));
    return text;
}

}  // namespace qf::shell
