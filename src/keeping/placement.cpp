#include "keeping/placement.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>

#include "keeping/workfolder.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/failcause.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/remedies.h"
#include "runtime/table/fileio.h"
#include "runtime/table/tablefiles.h"

namespace qf::shell {

namespace {

namespace tr = rt::tablereplace;
using rt::fileio::sysError;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// A step on the work names of a return that failed, told for the clerk:
// `why` names those work files, so the system's words for `error` stand in
// its place where the cause is known.
void toldWithoutWorkNames(QString* why, int error) {
    if (error != 0) *why = rt::systemWords(error);
}

// How the old file of a pair was kept before it was replaced.
enum class Kept { None, Linked, Copied, Failed };

// Keeps `file` as `kept`: a second name of the file its name stands for
// (never of a link), or where the file system has no links a copy, which
// needs room.
Kept keep(const QString& file, const QString& kept, QString* why) {
    if (!QFileInfo::exists(file)) return Kept::None;
    const QString reached = standsFor(file);
    if (rt::fileio::link(native(reached).constData(), native(kept).constData()))
        return Kept::Linked;
    if (errno == EEXIST) QFile::remove(kept);
    return rt::fileCopy(reached, kept, why) ? Kept::Copied : Kept::Failed;
}

// The name the kept file `kept` goes back in place by: a second name `back`
// of it (keep), so that the kept file stays where it is until its return is
// complete; where a copy finds no room, the kept file itself, which the
// replace moves by rename, needing no room. Empty with `why` and errno
// when neither can be given.
QString wayBack(const QString& kept, const QString& back, QString* why) {
    if (keep(kept, back, why) != Kept::Failed) return back;
    if (rt::failCauseOf(errno) != rt::FailCause::NoRoom) return {};
    why->clear();
    return kept;
}

// Keeps the old file `file` of a pair as `kept`, a copy of its own that
// nothing written to `file` reaches. Never moved there: its name stays
// taken until the new file takes it.
Kept keepOwn(const QString& file, const QString& kept, QString* why) {
    if (!QFileInfo::exists(file)) return Kept::None;
    return rt::fileCopy(file, kept, why) ? Kept::Copied : Kept::Failed;
}

// Whether `a` and `b` are one file (device and inode, through links).
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    return !a.isEmpty() && !b.isEmpty() && ::stat(native(a).constData(), &sa) == 0 &&
           ::stat(native(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Gives each old file of `pair` whose name in place is free its name back
// from the kept folder, where a replace that was stopped or failed before
// its commit had moved it. False with `why` when a rename fails. With
// `altered`, a kept file whose bytes are not those the marks of `pair`
// recorded (a mark not known decides nothing) is named there with what it
// holds (the backup's by `theirs`, or another), and nothing is moved.
bool moveKeptBack(const OldPair& pair, QString* why, const PairMarks& theirs = {},
                  QMap<QString, QString>* altered = nullptr) {
    const auto nameFree = [](const QString& file, const QString& kept) {
        return !file.isEmpty() && !kept.isEmpty() && !rt::nameTaken(file) && rt::nameTaken(kept);
    };
    if (altered) {
        for (const auto& [file, kept, mark, backup] :
             {std::tuple{pair.memo, pair.keptMemo, pair.marks.memo, theirs.memo},
              std::tuple{pair.table, pair.keptTable, pair.marks.table, theirs.table}}) {
            if (!nameFree(file, kept)) continue;
            KeptHolds holds;
            if (!judgeKept(kept, file, mark, backup, &holds, why)) return false;
            if (holds != KeptHolds::Kept)
                altered->insert(QFileInfo(kept).fileName(), keptHoldsName(holds));
        }
        if (!altered->isEmpty()) return true;
    }
    for (const auto& [file, kept] :
         {std::pair{pair.memo, pair.keptMemo}, std::pair{pair.table, pair.keptTable}}) {
        if (!nameFree(file, kept)) continue;
        if (!rt::fileio::rename(native(kept).constData(), native(file).constData())) {
            *why = QStringLiteral("Cannot move %1 back to %2: %3").arg(kept, file, sysError());
            return false;
        }
    }
    return true;
}

// The file of the pair `t` (its memo file with `memo`) in `folder`; empty for
// the memo file of a table without one.
QString pairFile(const QString& folder, const SetTable& t, bool memo) {
    if (memo) return t.memo.isEmpty() ? QString() : folder + t.memo;
    return folder + t.table;
}

// The index moved aside goes back with its old table, where its name is
// free and what is kept under it is an ordinary file; else it stays, and
// the caller builds the index again.
void indexBack(const Placement& p) {
    if (p.index.isEmpty()) return;
    const QString moved = p.stage->kept() + QFileInfo(p.index).fileName();
    if (isKeptFile(moved) && !rt::nameTaken(p.index))
        rt::fileio::rename(native(moved).constData(), native(p.index).constData());
}

// Moves the index of `p` into its kept folder before its table is replaced,
// so that it never describes another table; the caller builds it again. Only
// an ordinary file moves: one reached through a link stays where the link
// leads (the link too), and is built again there. False with `failure`
// saying why.
bool indexAside(const Placement& p, PlaceFailure* failure) {
    if (p.index.isEmpty() || rt::nameOnDisk(p.index).kind != rt::NameOnDisk::File) return true;
    if (rt::fileio::rename(native(p.index).constData(),
                           native(p.stage->kept() + QFileInfo(p.index).fileName()).constData()))
        return true;
    failure->error = errno;
    failure->where = p.index;
    failure->why = QStringLiteral("Cannot move %1 aside: %2").arg(p.index, sysError());
    return false;
}

// Puts the staged pair of `p` in place of `table` and `memo` by the table
// replace, `placed` then holding the new table. False with `failure` naming
// the clerk's table and the system's cause, never the work files the
// replace goes by; a link into a folder that may not be written, named with
// where it leads before anything moves.
bool replacePair(const Placement& p, const QString& table, const QString& memo,
                 tr::ExclusiveHold* placed, PlaceFailure* failure) {
    for (const QString& name : {table, memo})
        if (const QString why = replaceThroughLinkRefusal(name); !why.isEmpty()) {
            failure->error = 0;  // its words say what frees it
            failure->where = name;
            failure->why = QStringLiteral("Cannot replace %1: %2").arg(name, why);
            return false;
        }
    QString why;
    if (tr::putInPlace(pairFile(p.stage->path(), p.table, false),
                       pairFile(p.stage->path(), p.table, true), table, memo, &why, placed))
        return true;
    failure->error = errno;
    failure->where = QFileInfo(standsFor(table)).absolutePath();
    failure->why =
        QStringLiteral("%1 could not be replaced: %2")
            .arg(p.table.memo.isEmpty() ? table : QStringLiteral("%1 and %2").arg(table, memo),
                 QString::fromLocal8Bit(std::strerror(failure->error)));
    return false;
}

std::vector<Stage*> stagesOf(const QList<Placement>& set) {
    std::vector<Stage*> all;
    for (const Placement& p : set)
        if (std::find(all.begin(), all.end(), p.stage) == all.end()) all.push_back(p.stage);
    return all;
}

OldPair oldPairAt(const Placement& p) {
    return oldPairOf(p.folder, p.table, p.stage->kept());
}

// Where an old file of a pair waits beside its table while it cannot go to
// its kept name `kept`: a plain name, which no open of the table clears as
// it clears a work file.
QString asideOf(const QString& file, const QString& kept) {
    const QFileInfo k(kept);
    return QFileInfo(file).absolutePath() + QLatin1Char('/') + k.dir().dirName() +
           QLatin1Char('-') + k.fileName();
}

// Gives the file `work` the free name `aside`: renamed, else a second name
// of it or a copy, after which the work name goes. False with `why`.
bool setAside(const QString& work, const QString& aside, QString* why) {
    // A name taken by anything else is never written over.
    struct stat st {};
    if (::lstat(native(aside).constData(), &st) == 0) {
        *why = QStringLiteral("%1 is taken by another file").arg(aside);
        return false;
    }
    if (rt::fileio::rename(native(work).constData(), native(aside).constData())) return true;
    if (keep(work, aside, why) == Kept::Failed) return false;
    // The new name is on disk before the work name goes.
    if (rt::flushFolderOf(aside)) QFile::remove(work);
    return true;
}

// The identity of the file `path` now: kNoFile when it is not there.
QByteArray identityOf(const QString& path, QString* why = nullptr) {
    if (path.isEmpty() || !QFileInfo::exists(path)) return kNoFile;
    return rt::contentHash(path, why);
}

// Puts the old pair of `p` back in place, or removes the new pair where
// there was none; `held` holds the pair's table and ends holding what
// is in place. The kept files are the only copy of the old ones: they go
// back through second names of their own in the work folder (links, or
// copies where the file system makes no links) and stay where they are
// until the return is complete; where a copy finds no room, a kept file
// goes back itself, by rename (wayBack). A kept name that is no ordinary
// file, or a return that cannot be made, leaves the pair as it is. `why`
// says what stopped a return.
PairState goBack(const Placement& p, bool hadTable, bool hadMemo,
                 std::unique_ptr<tr::ExclusiveHold>& held, QString* why) {
    const OldPair old = oldPairAt(p);
    if (!hadTable) {
        // There was none before: the new pair goes again.
        for (const QString& file : {old.table, old.memo})
            if (QFileInfo::exists(file) && !QFile::remove(file)) {
                *why = QStringLiteral("Cannot remove %1: %2").arg(file, sysError());
                return PairState::Stays;
            }
        held->release();
        return PairState::Back;
    }
    for (const QString& kept : {old.keptTable, hadMemo ? old.keptMemo : QString()})
        if (!kept.isEmpty() && !isKeptFile(kept)) {
            const rt::NameOnDisk name = rt::nameOnDisk(kept);
            *why = name.kind == rt::NameOnDisk::Nothing
                       ? QStringLiteral("%1 is not there").arg(kept)
                       : QStringLiteral("%1 is %2, not the file kept").arg(kept, name.what());
            return PairState::Stays;
        }
    const QString links = p.stage->path() + QStringLiteral("back/");
    if (!rt::nameOnDisk(QDir::cleanPath(links)).isFolder() && !QDir().mkdir(links)) {
        toldWithoutWorkNames(why, errno);
        return PairState::Stays;
    }
    const QString fromTable = wayBack(old.keptTable, links + p.table.table, why);
    const QString fromMemo = hadMemo && !fromTable.isEmpty()
                                 ? wayBack(old.keptMemo, links + p.table.memo, why)
                                 : QString();
    if (fromTable.isEmpty() || (hadMemo && fromMemo.isEmpty())) {
        toldWithoutWorkNames(why, errno);
        rt::removeFolderTree(QDir::cleanPath(links));
        return PairState::Stays;
    }
    auto restored = std::make_unique<tr::ExclusiveHold>(tr::Asking::Not);
    bool back = tr::putInPlace(fromTable, fromMemo, old.table, old.memo, why, restored.get());
    const int error = errno;
    if (!back && tr::leftover(old.table, old.memo) == tr::Leftover::Committed) {
        // Committed to the old pair: finished now, or by the next open.
        held->release();
        back =
            tr::finish(old.table, old.memo, true, why) && restored->take(old.table, old.memo, why);
        if (!back) {
            toldWithoutWorkNames(why, errno);
            return PairState::Committed;
        }
    }
    if (!back) {
        toldWithoutWorkNames(why, error);
        return PairState::Stays;
    }
    why->clear();
    held = std::move(restored);
    if (!p.table.memo.isEmpty() && !hadMemo) QFile::remove(old.memo);
    indexBack(p);
    return PairState::Back;
}

}  // namespace

bool isKeptFile(const QString& path) {
    return rt::nameOnDisk(path).kind == rt::NameOnDisk::File;
}

bool judgeKept(const QString& kept, const QString& file, const QByteArray& mark,
               const QByteArray& theirs, KeptHolds* holds, QString* why) {
    *holds = KeptHolds::Kept;
    if (!isKeptFile(kept)) {
        *holds = KeptHolds::NotAFile;
        return true;
    }
    if (mark.isEmpty() || mark == kNoFile) return true;
    if (sameFile(kept, file)) {
        *holds = KeptHolds::Live;
        return true;
    }
    const QByteArray id = rt::contentHash(kept, why);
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

bool markPair(const QString& table, const QString& memo, PairMarks* marks, QString* why) {
    marks->table = identityOf(table, why);
    marks->memo = identityOf(memo, why);
    if (marks->table.isEmpty() || marks->memo.isEmpty()) return false;
    return true;
}

bool isPair(const PairMarks& now, const PairMarks& m) {
    return !m.table.isEmpty() && now.table == m.table && (m.memo.isEmpty() || now.memo == m.memo);
}

OldPair oldPairOf(const QString& folder, const SetTable& t, const QString& kept) {
    OldPair pair;
    pair.table = fileIn(folder, t.table);
    pair.memo = t.memo.isEmpty() ? rt::memoFilePath(pair.table) : fileIn(folder, t.memo);
    if (!kept.isEmpty()) {
        pair.keptTable = kept + t.table;
        pair.keptMemo = pairFile(kept, t, true);
    }
    return pair;
}

bool describeOldPair(const Placement& p, OldPair* pair, QString* why) {
    *pair = oldPairAt(p);
    return markPair(pair->table, p.table.memo.isEmpty() ? QString() : pair->memo, &pair->marks,
                    why);
}

QList<Unkept> unkeptFiles(const OldPair& pair) {
    QList<Unkept> unkept;
    // A committed replace is finished by the next open, from its own work files.
    if (!pair.onlyCopy || tr::leftover(pair.table, pair.memo) == tr::Leftover::Committed)
        return unkept;
    for (const auto& [file, kept, id] : {std::tuple{pair.table, pair.keptTable, pair.marks.table},
                                         std::tuple{pair.memo, pair.keptMemo, pair.marks.memo}}) {
        if (id == kNoFile || kept.isEmpty()) continue;
        const QString work = tr::workPath(file), aside = asideOf(file, kept);
        // The work file whenever it is there; else one an earlier start set
        // aside, which stands for the old file only where its bytes are
        // known to be that file's: a name anyone may have taken.
        // Only an ordinary file under either name: a link is never read through.
        QString found = work;
        if (!isKeptFile(work)) {
            if (id.isEmpty() || !isKeptFile(aside) || rt::contentHash(aside) != id) continue;
            found = aside;
        }
        // A file kept already holds them; one of unknown content (a journal
        // of an earlier release knows no memo file) is the old one unless
        // its kept name holds the same bytes, for only a return moved kept
        // files out.
        if (isKeptFile(kept) &&
            rt::contentHash(kept) == (id.isEmpty() ? rt::contentHash(found) : id))
            continue;
        if (!id.isEmpty() && rt::contentHash(found) != id) continue;
        unkept.append({file, kept, found, found == aside});
    }
    return unkept;
}

bool reclaimKept(OldPair& pair, QString* why, QStringList* taken) {
    bool all = true;
    for (const Unkept& u : unkeptFiles(pair)) {
        // Its bytes are the old file's: marked, so that it is known again
        // wherever it goes from here.
        QByteArray& mark = u.file == pair.table ? pair.marks.table : pair.marks.memo;
        if (mark.isEmpty()) mark = rt::contentHash(u.at);
        const QString work = tr::workPath(u.file), aside = asideOf(u.file, u.kept);
        const QString folder = QFileInfo(u.kept).absolutePath();
        QString at = u.at, cause;
        QStringList takenHere;  // names another file holds, which stop this one
        const auto moveIn = [&] {
            if (rt::nameTaken(u.kept)) {
                cause = QStringLiteral("%1 is taken by another file").arg(u.kept);
                if (!takenHere.contains(u.kept)) takenHere.append(u.kept);
                return false;
            }
            if (!QFileInfo(folder).isDir() && !rt::makeSharedFolder(folder, &cause)) return false;
            if (rt::fileio::rename(native(at).constData(), native(u.kept).constData())) return true;
            cause = QStringLiteral("Cannot move %1 to %2: %3").arg(at, u.kept, sysError());
            return false;
        };
        if (moveIn()) continue;
        // Under its work name the next open of the table would clear it; set
        // aside, it may still go in. Where it can be neither, every open of
        // the table refuses while the journal names it (keptOnlyAt).
        QString asideWhy;
        if (at == work) {
            struct stat st {};
            const bool asideTaken = ::lstat(native(aside).constData(), &st) == 0;
            if (!setAside(work, aside, &asideWhy)) {
                cause += QStringLiteral("; nor can it be kept as %1: %2").arg(aside, asideWhy);
                if (asideTaken) takenHere.append(aside);
            } else if (at = aside; moveIn()) {
                continue;
            }
        }
        if (all) why->clear();
        all = false;
        if (taken && at == work) *taken += takenHere;
        *why += (why->isEmpty() ? QString() : QStringLiteral("\n")) +
                rt::sentence(at == aside ? QStringLiteral("The replaced file %1 is kept as %2: %3")
                                               .arg(u.file, at, cause)
                                         : QStringLiteral("The replaced file %1 is left as %2, its "
                                                          "only copy, which no table of it opens "
                                                          "over: %3")
                                               .arg(u.file, at, cause));
    }
    return all;
}

QString keptOnlyAt(const OldPair& pair, const QString& work) {
    for (const Unkept& u : unkeptFiles(pair))
        if (!u.setAside && QDir::cleanPath(u.at) == QDir::cleanPath(work)) return u.file;
    return {};
}

namespace {

// Keeps the file `file` in the folder `kept` as found, "found-<name>",
// numbered where that name is taken (keep: a second name of the file its
// name stands for, else a copy), recorded through `recordFound` before it
// is made. A taken name is used only where `recorded` names it with the
// bytes `file` holds and it is an ordinary file holding them: an earlier
// attempt kept it so. Its name, with `mark` the identity of its bytes;
// empty with `why` when none can be made.
QString keepFound(const QString& file, const QString& kept, const FoundFiles& recorded,
                  const FoundJournal& recordFound, QByteArray* mark, QString* why) {
    const QByteArray id = rt::contentHash(file, why);
    if (id.isEmpty()) return {};
    *mark = id;
    const QFileInfo fi(file);
    for (int n = 1; n < 100; ++n) {
        const QString name = QStringLiteral("found") + (n == 1 ? QString() : QString::number(n)) +
                             QLatin1Char('-') + fi.fileName();
        const QString path = kept + name;
        if (rt::nameTaken(path)) {
            if (recorded.value(name) == id && isKeptFile(path) && rt::contentHash(path) == id)
                return path;
            continue;
        }
        if (!recordFound(name, id, why)) return {};
        if (keep(file, path, why) == Kept::Failed || !rt::flushFolderOf(path)) {
            const int cause = errno;  // what failed, for the caller
            if (why->isEmpty()) *why = sysError();
            QFile::remove(path);
            errno = cause;
            return {};
        }
        return path;
    }
    *why = QStringLiteral("every name for it in %1 is taken").arg(kept);
    return {};
}

}  // namespace

bool putOldPairBack(const OldPair& pair, bool memo, const PairMarks& theirs, const QString& kept,
                    const FoundFiles& recorded, const FoundJournal& recordFound, PutBack* done,
                    QString* why) {
    *done = {};
    FoundFiles* found = &done->found;
    bool* stays = &done->stays;
    QMap<QString, QString>* altered = &done->altered;
    const QString memoNow = memo ? pair.memo : QString();
    PairMarks old = pair.marks;
    // An earlier release's journal knows no marks: its kept files tell them.
    if (old.table.isEmpty() && isKeptFile(pair.keptTable)) {
        old.table = rt::contentHash(pair.keptTable);
        // A memo kept under a name that is no file is not known.
        old.memo = !memo ? kNoFile
                   : rt::nameTaken(pair.keptMemo) && !isKeptFile(pair.keptMemo)
                       ? QByteArray()
                       : identityOf(pair.keptMemo);
    }
    // Keeps the files `files` in the kept folder as found.
    const auto keepAsFound = [&](const QStringList& files) {
        if (!QFileInfo(kept).isDir() && !rt::makeSharedFolder(QDir::cleanPath(kept), why))
            return false;
        for (const QString& file : files) {
            QByteArray mark;
            const QString name = keepFound(file, kept, recorded, recordFound, &mark, why);
            if (name.isEmpty()) {
                *why = QStringLiteral("Cannot keep %1 in %2: %3").arg(file, kept, *why);
                return false;
            }
            found->insert(QFileInfo(name).fileName(), mark);
        }
        return true;
    };
    // A committed replace is finished by the hold below: a file it would
    // replace that is neither pair's is kept first.
    if (tr::leftover(pair.table, pair.memo) == tr::Leftover::Committed) {
        QStringList replaced;
        for (const auto& [file, ours, backup] : {std::tuple{pair.table, old.table, theirs.table},
                                                 std::tuple{memoNow, old.memo, theirs.memo}}) {
            if (file.isEmpty() || !QFileInfo::exists(file) ||
                !QFileInfo::exists(tr::workPath(file)))
                continue;
            const QByteArray id = identityOf(file, why);
            if (id.isEmpty()) return false;
            if (id != ours && id != backup) replaced.append(file);
        }
        if (!replaced.isEmpty() && !keepAsFound(replaced)) return false;
    }
    // A stop while the old pair went to the kept folder left some of it
    // there, its name in place free: it goes back by name first.
    // Only kept files that are what was kept go back so: one changed since
    // stays where it is, named with what it holds, and so does the pair.
    if (tr::leftover(pair.table, pair.memo) != tr::Leftover::Committed) {
        if (!moveKeptBack(pair, why, theirs, altered)) return false;
        if (!altered->isEmpty()) {
            *stays = true;
            return true;
        }
    }
    auto held = std::make_unique<tr::ExclusiveHold>(tr::Asking::Not);
    if (QFileInfo::exists(pair.table) && !held->take(pair.table, pair.memo, why)) {
        if (why->isEmpty()) {
            done->inUse = true;
            // This program's windows let go of it before (Table::letGoIn).
            *why = QStringLiteral("%1 is in use on another workstation").arg(pair.table);
        }
        return false;
    }
    PairMarks now;
    if (!markPair(pair.table, memoNow, &now, why)) return false;
    if (isPair(now, old) || old.table.isEmpty()) return true;
    const bool hadTable = old.table != kNoFile;
    if (hadTable && (!rt::nameTaken(pair.keptTable) ||
                     (memo && old.memo != kNoFile && !rt::nameTaken(pair.keptMemo)))) {
        *stays = true;
        return true;
    }
    // Only a kept file that is what was kept goes back: one that is the very
    // file in place (a second name an earlier release kept it by), whose
    // bytes are not those recorded, or that is no ordinary file, stays where
    // it is, named with what it holds, and so does the pair in place.
    if (hadTable) {
        bool whole = true;
        for (const auto& [keptFile, file, mark, backup] :
             {std::tuple{pair.keptTable, pair.table, pair.marks.table, theirs.table},
              std::tuple{memo ? pair.keptMemo : QString(), pair.memo, pair.marks.memo,
                         theirs.memo}}) {
            if (keptFile.isEmpty() || !rt::nameTaken(keptFile)) continue;
            KeptHolds holds;
            if (!judgeKept(keptFile, file, mark, backup, &holds, why)) return false;
            if (holds == KeptHolds::Kept) continue;
            altered->insert(QFileInfo(keptFile).fileName(), keptHoldsName(holds));
            whole = false;
        }
        if (!whole) {
            *stays = true;
            return true;
        }
    }
    // A pair in place that is neither the backup's nor the old one is kept.
    if (now.table != kNoFile && !isPair(now, theirs)) {
        QStringList files;
        for (const QString& file : {pair.table, memoNow})
            if (!file.isEmpty() && QFileInfo::exists(file)) files.append(file);
        if (!keepAsFound(files)) return false;
    }
    if (!hadTable) {
        for (const QString& file : {pair.table, memoNow})
            if (!file.isEmpty() && QFileInfo::exists(file) && !QFile::remove(file)) {
                *why = QStringLiteral("Cannot remove %1: %2").arg(file, sysError());
                return false;
            }
        return true;
    }
    // Second names of the kept files go in place, so that the kept ones stay
    // until the return is complete; where the disk has no room for them, the
    // kept files themselves.
    const bool hadMemo = memo && old.memo != kNoFile;
    const QString backTable = kept + QStringLiteral(".back-") + QFileInfo(pair.table).fileName();
    const QString backMemo =
        hadMemo ? kept + QStringLiteral(".back-") + QFileInfo(pair.memo).fileName() : QString();
    const auto cleanUp = [&] {
        const int cause = errno;  // what failed, for the caller
        QFile::remove(backTable);
        if (!backMemo.isEmpty()) QFile::remove(backMemo);
        errno = cause;
    };
    cleanUp();
    const QString fromTable = wayBack(pair.keptTable, backTable, why);
    const QString fromMemo =
        hadMemo && !fromTable.isEmpty() ? wayBack(pair.keptMemo, backMemo, why) : QString();
    if (fromTable.isEmpty() || (hadMemo && fromMemo.isEmpty())) {
        cleanUp();
        toldWithoutWorkNames(why, errno);
        return false;
    }
    auto placed = std::make_unique<tr::ExclusiveHold>(tr::Asking::Not);
    if (!tr::putInPlace(fromTable, fromMemo, pair.table, pair.memo, why, placed.get())) {
        cleanUp();
        const int error = errno;
        if (tr::leftover(pair.table, pair.memo) != tr::Leftover::Committed) {
            toldWithoutWorkNames(why, error);
            errno = error;
            return false;
        }
        held->release();
        if (!tr::finish(pair.table, pair.memo, true, why)) {
            toldWithoutWorkNames(why, errno);
            return false;
        }
    }
    why->clear();
    if (memo && !hadMemo) QFile::remove(pair.memo);
    return true;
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
    qsizetype done = 0;
    bool stuck = false;  // the failed pair was committed and will be finished by its next open
    for (; done < set.size(); ++done) {
        const Placement& p = set[done];
        const OldPair names = oldPairAt(p);
        const QString& table = names.table;
        const QString& memo = names.memo;
        const QString kept = p.stage->kept();
        if (!note(done, PairState::Placing)) break;
        hadTable[done] = QFileInfo::exists(table);
        hadMemo[done] = !p.table.memo.isEmpty() && QFileInfo::exists(memo);
        QString why;
        const Kept m =
            p.table.memo.isEmpty() ? Kept::None : keepOwn(memo, kept + p.table.memo, &why);
        Kept t = m == Kept::Failed ? Kept::None : keepOwn(table, kept + p.table.table, &why);
        // The kept files are on disk before the replace they keep is committed.
        if (t != Kept::Failed && m != Kept::Failed && (t != Kept::None || m != Kept::None) &&
            (!rt::flushFolderOf(kept + p.table.table) || !rt::flushFolderOf(table))) {
            why = sysError();
            t = Kept::Failed;
        }
        if (t == Kept::Failed || m == Kept::Failed) {
            failure->error = errno;
            failure->where = kept;
            failure->why =
                QStringLiteral("Cannot keep a copy of %1 while it is replaced: %2").arg(table, why);
            break;
        }
        if (!indexAside(p, failure)) break;
        auto placed = std::make_unique<tr::ExclusiveHold>(tr::Asking::Not);
        if (!replacePair(p, table, memo, placed.get(), failure)) {
            if (tr::leftover(table, memo) == tr::Leftover::Committed) {
                held[done]->release();
                QString why;
                if (tr::finish(table, memo, true, &why) && placed->take(table, memo, &why)) {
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
        for (Stage* s : stagesOf(set)) rt::removeFolderTree(QDir::cleanPath(s->kept()));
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
        if (pruneKept(s->kept(), s->folder())) failure->kept.append(s->kept());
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
    return text;
}

}  // namespace qf::shell
