#include "shell/placement.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <tuple>

#include "runtime/fs/atomicfile.h"
#include "runtime/table/fileio.h"
#include "runtime/table/tablefiles.h"
#include "shell/workfolder.h"

namespace qf::shell {

namespace {

namespace tr = rt::tablereplace;
using rt::fileio::sysError;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// How the old file of a pair was kept before it was replaced.
enum class Kept { None, Linked, Copied, Failed };

// Keeps `file` as `kept`: a second name of it, or where the file system has
// no links a copy, which needs room.
Kept keep(const QString& file, const QString& kept, QString* why) {
    if (!QFileInfo::exists(file)) return Kept::None;
    if (rt::fileio::link(native(file).constData(), native(kept).constData())) return Kept::Linked;
    if (errno == EEXIST) QFile::remove(kept);
    return rt::fileCopy(file, kept, why) ? Kept::Copied : Kept::Failed;
}

std::pair<QString, QString> pathsOf(const Placement& p) {
    const QString table = fileIn(p.folder, p.table.table);
    return {table,
            p.table.memo.isEmpty() ? rt::memoFilePath(table) : fileIn(p.folder, p.table.memo)};
}

// The file of the pair `t` (its memo file with `memo`) in `folder`; empty for
// the memo file of a table without one.
QString pairFile(const QString& folder, const SetTable& t, bool memo) {
    if (memo) return t.memo.isEmpty() ? QString() : folder + t.memo;
    return folder + t.table;
}

// The index moved aside goes back with its old table.
void indexBack(const Placement& p) {
    const QString moved = p.stage->kept() + QFileInfo(p.index).fileName();
    if (!p.index.isEmpty() && QFileInfo::exists(moved) && !QFileInfo::exists(p.index))
        rt::fileio::rename(native(moved).constData(), native(p.index).constData());
}

std::vector<Stage*> stagesOf(const QList<Placement>& set) {
    std::vector<Stage*> all;
    for (const Placement& p : set)
        if (std::find(all.begin(), all.end(), p.stage) == all.end()) all.push_back(p.stage);
    return all;
}

// The old pair of `p` by its names, before it is replaced; no identities.
OldPair oldPairAt(const Placement& p) {
    const auto [table, memo] = pathsOf(p);
    OldPair pair;
    pair.table = table;
    pair.memo = memo;
    pair.keptTable = p.stage->kept() + p.table.table;
    pair.keptMemo = pairFile(p.stage->kept(), p.table, true);
    return pair;
}

// Puts the old pair of `p` back in place, or removes the new pair where
// there was none; `held` holds the pair's table and ends holding what
// is in place. The kept files are the only copy of the old ones: they go
// back through second names of their own in the work folder (links, or
// copies where the file system makes no links) and stay where they are
// until the return is complete. Where no second name can be made, nothing
// is moved and the pair stays as it is.
PairState goBack(const Placement& p, bool hadTable, bool hadMemo,
                 std::unique_ptr<tr::ExclusiveHold>& held) {
    const OldPair old = oldPairAt(p);
    if (!hadTable) {
        // There was none before: the new pair goes again.
        if (!QFile::remove(old.table) || (QFileInfo::exists(old.memo) && !QFile::remove(old.memo)))
            return PairState::Stays;
        held->release();
        return PairState::Back;
    }
    if (!QFileInfo::exists(old.keptTable) || (hadMemo && !QFileInfo::exists(old.keptMemo)))
        return PairState::Stays;
    const QString links = p.stage->path() + QStringLiteral("back/");
    const QString fromTable = links + p.table.table;
    const QString fromMemo = hadMemo ? links + p.table.memo : QString();
    QString why;
    if (!QDir().mkpath(links) || keep(old.keptTable, fromTable, &why) == Kept::Failed ||
        (hadMemo && keep(old.keptMemo, fromMemo, &why) == Kept::Failed)) {
        QDir(links).removeRecursively();
        return PairState::Stays;
    }
    auto restored = std::make_unique<tr::ExclusiveHold>();
    bool back = tr::putInPlace(fromTable, fromMemo, old.table, old.memo, &why, restored.get());
    if (!back && tr::leftover(old.table, old.memo) == tr::Leftover::Committed) {
        // Committed to the old pair: finished now, or by the next open.
        held->release();
        back = tr::finish(old.table, old.memo, true, &why) &&
               restored->take(old.table, old.memo, &why);
        if (!back) return PairState::Committed;
    }
    if (!back) return PairState::Stays;
    held = std::move(restored);
    if (!p.table.memo.isEmpty() && !hadMemo) QFile::remove(old.memo);
    indexBack(p);
    return PairState::Back;
}

}  // namespace

bool describeOldPair(const Placement& p, OldPair* pair, QString* why) {
    *pair = oldPairAt(p);
    const auto identify = [&](const QString& file, QByteArray* id) {
        return !QFileInfo::exists(file) || !(*id = rt::contentHash(file, why)).isEmpty();
    };
    return identify(pair->table, &pair->tableId) &&
           (p.table.memo.isEmpty() || identify(pair->memo, &pair->memoId));
}

void reclaimKept(const OldPair& pair) {
    // A committed replace is finished by the next open, from its own work files.
    if (!pair.onlyCopy || tr::leftover(pair.table, pair.memo) == tr::Leftover::Committed) return;
    for (const auto& [file, kept, id] : {std::tuple{pair.table, pair.keptTable, pair.tableId},
                                         std::tuple{pair.memo, pair.keptMemo, pair.memoId}}) {
        const QString work = tr::workPath(file);
        if (id.isEmpty() || kept.isEmpty() || QFileInfo::exists(kept) || !QFileInfo::exists(work) ||
            rt::contentHash(work) != id)
            continue;
        const QString folder = QFileInfo(kept).absolutePath();
        QString why;
        if (QFileInfo(folder).isDir() || rt::makeSharedFolder(folder, &why))
            rt::fileio::rename(native(work).constData(), native(kept).constData());
    }
}

QByteArray fileIdOf(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) return {};
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

bool putSetInPlace(const QList<Placement>& set, Holds& held, PlaceFailure* failure,
                   const PlaceJournal& journal) {
    QList<PairState> states(set.size(), PairState::Waiting);
    const auto note = [&](qsizetype i, PairState s) {
        states[i] = s;
        QString why;
        if (!journal || journal(states, &why)) return true;
        if (failure->why.isEmpty()) failure->why = why;
        return false;
    };
    // Whether each pair's table and memo file were there before; only a pair
    // that had none is removed when the set goes back.
    std::vector<bool> hadTable(set.size(), false), hadMemo(set.size(), false);
    qsizetype done = 0;
    bool stuck = false;  // the failed pair was committed and will be finished by its next open
    for (; done < set.size(); ++done) {
        const Placement& p = set[done];
        const auto [table, memo] = pathsOf(p);
        const QString kept = p.stage->kept();
        if (!note(done, PairState::Placing)) break;
        hadTable[done] = QFileInfo::exists(table);
        hadMemo[done] = !p.table.memo.isEmpty() && QFileInfo::exists(memo);
        QString why;
        Kept t = keep(table, kept + p.table.table, &why);
        const Kept m = p.table.memo.isEmpty() ? Kept::None : keep(memo, kept + p.table.memo, &why);
        // The kept names are on disk before the replace they keep is committed.
        if (t != Kept::Failed && m != Kept::Failed && (t != Kept::None || m != Kept::None) &&
            !rt::flushFolderOf(kept + p.table.table)) {
            why = sysError();
            t = Kept::Failed;
        }
        if (t == Kept::Failed || m == Kept::Failed) {
            failure->why =
                QStringLiteral("Cannot keep a copy of %1 while it is replaced: %2").arg(table, why);
            break;
        }
        // An index goes before its table is replaced, so that it never
        // describes another table; the caller builds it again.
        if (!p.index.isEmpty() && QFileInfo::exists(p.index) &&
            !rt::fileio::rename(native(p.index).constData(),
                                native(kept + QFileInfo(p.index).fileName()).constData())) {
            failure->why = QStringLiteral("Cannot move %1 aside: %2").arg(p.index, sysError());
            break;
        }
        auto placed = std::make_unique<tr::ExclusiveHold>();
        if (!tr::putInPlace(pairFile(p.stage->path(), p.table, false),
                            pairFile(p.stage->path(), p.table, true), table, memo, &failure->why,
                            placed.get())) {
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
        for (Stage* s : stagesOf(set)) QDir(s->kept()).removeRecursively();
        return true;
    }

    if (!stuck) {
        if (done < set.size() && states[done] == PairState::Placing) {
            indexBack(set[done]);
            states[done] = PairState::Back;
        }
    } else {
        states[done] = PairState::Stays;
    }
    for (qsizetype i = done - 1; i >= 0; --i) {
        note(i, PairState::GoingBack);
        note(i, goBack(set[i], hadTable[i], hadMemo[i], held[i]));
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
