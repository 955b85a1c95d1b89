#include "shell/placement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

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

}  // namespace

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
        const Placement& p = set[i];
        const auto [table, memo] = pathsOf(p);
        const QString kept = p.stage->kept();
        const QString oldTable = kept + p.table.table;
        const QString oldMemo = pairFile(kept, p.table, true);
        note(i, PairState::GoingBack);
        PairState end = PairState::Stays;
        if (!hadTable[i]) {
            // There was none before: the new pair goes again.
            if (QFile::remove(table) && (!QFileInfo::exists(memo) || QFile::remove(memo))) {
                held[i]->release();
                end = PairState::Back;
            }
        } else if (QFileInfo::exists(oldTable) && (!hadMemo[i] || QFileInfo::exists(oldMemo))) {
            // The old files go back from second names of their own in the
            // work folder (links, or copies where the file system makes no
            // links), so that the kept ones stay until their return is
            // complete. With no room for copies they go back from the kept
            // folder itself, to which an uncommitted return gives them back.
            const QString links = p.stage->path() + QStringLiteral("back/");
            QString fromTable = links + p.table.table;
            QString fromMemo = hadMemo[i] ? links + p.table.memo : QString();
            QString why;
            if (!QDir().mkpath(links) || keep(oldTable, fromTable, &why) == Kept::Failed ||
                (hadMemo[i] && keep(oldMemo, fromMemo, &why) == Kept::Failed)) {
                QDir(links).removeRecursively();
                fromTable = oldTable;
                fromMemo = hadMemo[i] ? oldMemo : QString();
            }
            auto restored = std::make_unique<tr::ExclusiveHold>();
            bool back = tr::putInPlace(fromTable, fromMemo, table, memo, &why, restored.get());
            const bool committed = tr::leftover(table, memo) == tr::Leftover::Committed;
            if (!back && committed) {
                // Committed to the old pair: finished now, or by the next open.
                held[i]->release();
                back = tr::finish(table, memo, true, &why) && restored->take(table, memo, &why);
                if (!back) end = PairState::Committed;
            }
            if (back) {
                held[i] = std::move(restored);
                if (!p.table.memo.isEmpty() && !hadMemo[i]) QFile::remove(memo);
                indexBack(p);
                end = PairState::Back;
            }
        }
        note(i, end);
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
