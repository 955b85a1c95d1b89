#include "shell/placement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <tuple>

#include "runtime/fs/atomicfile.h"
#include "runtime/table/dbfformat.h"
#include "runtime/table/fileio.h"
#include "runtime/table/memofile.h"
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

OldPair oldPairAt(const Placement& p) {
    return oldPairOf(p.folder, p.table, p.stage->kept());
}

QByteArray sha256(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

constexpr qsizetype kRowMark = 16;  // hex digits of a record's identity

// The records mark of the table `path` with its memo file `memo`: the
// identity of its field descriptors, ':', then that of each record not
// marked deleted, with the texts its memo fields refer to in place of their
// block numbers (kRowMark digits each). A save that adds records keeps the
// marks of the others, and so does a pack, which only drops deleted ones
// and rewrites the memo file. Empty when the table or a text of it cannot
// be read.
QByteArray recordsMark(const QString& path, const QString& memo) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {};
    const auto header = rt::DbfHeader::parse(bytes, bytes.size(), path, nullptr);
    if (!header) return {};
    rt::MemoFile texts;
    if (header->hasMemo() && !texts.open(memo, false, nullptr)) return {};
    const QByteArrayView all(bytes);
    QByteArray mark = sha256(all.sliced(rt::DbfHeader::kPrefixSize,
                                        header->headerLength - rt::DbfHeader::kPrefixSize)) +
                      ':';
    for (quint32 r = 0; r < header->recordCount; ++r) {
        QByteArray record = all.sliced(header->headerLength + qint64(r) * header->recordLength,
                                       header->recordLength)
                                .toByteArray();
        if (record.startsWith('*')) continue;
        QByteArray row;
        qsizetype from = 0;
        for (const rt::FieldLayout& f : header->fields) {
            if (f.type != 'M') continue;
            const auto block =
                rt::fieldcodec::memoBlock(QByteArrayView(record).sliced(f.offset, f.length));
            if (!block) return {};
            const auto text = texts.read(*block, nullptr);
            if (!text) return {};
            row +=
                record.mid(from, f.offset - from) + QByteArray::number(text->size()) + ':' + *text;
            from = f.offset + f.length;
        }
        row += record.mid(from);
        mark += sha256(row).left(kRowMark);
    }
    return mark;
}

// How many records the tables of the marks `a` and `b` hold alike from
// their first on; -1 when their fields differ or a mark is not known.
qsizetype recordsAlike(const QByteArray& a, const QByteArray& b) {
    const qsizetype ia = a.indexOf(':'), ib = b.indexOf(':');
    if (ia < 0 || ia != ib || a.left(ia) != b.left(ib)) return -1;
    qsizetype n = 0;
    for (qsizetype at = ia + 1; at + kRowMark <= a.size() && at + kRowMark <= b.size();
         at += kRowMark, ++n)
        if (QByteArrayView(a).sliced(at, kRowMark) != QByteArrayView(b).sliced(at, kRowMark)) break;
    return n;
}

qsizetype recordsIn(const QByteArray& mark) {
    const qsizetype at = mark.indexOf(':');
    return at < 0 ? -1 : (mark.size() - at - 1) / kRowMark;
}

// The identities of the records of the mark `mark`.
QSet<QByteArrayView> rowsOf(const QByteArray& mark) {
    QSet<QByteArrayView> rows;
    for (qsizetype at = mark.indexOf(':') + 1; at > 0 && at + kRowMark <= mark.size();
         at += kRowMark)
        rows.insert(QByteArrayView(mark).sliced(at, kRowMark));
    return rows;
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
// until the return is complete. Where no second name can be made, nothing
// is moved and the pair stays as it is. `why` says what stopped a return.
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
        if (!kept.isEmpty() && !QFileInfo::exists(kept)) {
            *why = QStringLiteral("%1 is not there").arg(kept);
            return PairState::Stays;
        }
    const QString links = p.stage->path() + QStringLiteral("back/");
    const QString fromTable = links + p.table.table;
    const QString fromMemo = hadMemo ? links + p.table.memo : QString();
    if (!QDir().mkpath(links)) {
        *why = QStringLiteral("Cannot make %1: %2").arg(links, sysError());
        return PairState::Stays;
    }
    if (keep(old.keptTable, fromTable, why) == Kept::Failed ||
        (hadMemo && keep(old.keptMemo, fromMemo, why) == Kept::Failed)) {
        QDir(links).removeRecursively();
        return PairState::Stays;
    }
    auto restored = std::make_unique<tr::ExclusiveHold>();
    bool back = tr::putInPlace(fromTable, fromMemo, old.table, old.memo, why, restored.get());
    if (!back && tr::leftover(old.table, old.memo) == tr::Leftover::Committed) {
        // Committed to the old pair: finished now, or by the next open.
        held->release();
        back =
            tr::finish(old.table, old.memo, true, why) && restored->take(old.table, old.memo, why);
        if (!back) return PairState::Committed;
    }
    if (!back) return PairState::Stays;
    why->clear();
    held = std::move(restored);
    if (!p.table.memo.isEmpty() && !hadMemo) QFile::remove(old.memo);
    indexBack(p);
    return PairState::Back;
}

}  // namespace

bool markPair(const QString& table, const QString& memo, PairMarks* marks, QString* why) {
    marks->table = identityOf(table, why);
    marks->memo = identityOf(memo, why);
    if (marks->table.isEmpty() || marks->memo.isEmpty()) return false;
    marks->records = marks->table == kNoFile ? QByteArray() : recordsMark(table, memo);
    return true;
}

PairHolds pairHolds(const QString& table, const QString& memo, const PairMarks& theirs,
                    const PairMarks& old) {
    QString tableNow = table, memoNow = memo;
    if (tr::leftover(table, memo) == tr::Leftover::Committed) {
        if (QFileInfo::exists(tr::workPath(table))) tableNow = tr::workPath(table);
        if (QFileInfo::exists(tr::workPath(memo))) memoNow = tr::workPath(memo);
    }
    const QByteArray tableId = identityOf(tableNow), memoId = identityOf(memoNow);
    // A mark not known tells nothing; a memo file not known is passed over.
    const auto isTable = [&](const PairMarks& m) {
        return !m.table.isEmpty() && tableId == m.table;
    };
    const auto exactly = [&](const PairMarks& m) {
        return isTable(m) && (m.memo.isEmpty() || memoId == m.memo);
    };
    const bool isTheirs = exactly(theirs), isOld = exactly(old);
    if (isTheirs && isOld) return PairHolds::Alike;
    if (isTheirs || isOld) return isTheirs ? PairHolds::Theirs : PairHolds::Old;
    if (tableId == kNoFile || tableId.isEmpty()) return PairHolds::Neither;
    // Else the records decide: the pair is one of them saved to since where
    // it holds every record of that one, none of the other's that the two do
    // not share, and that one is not the shorter. Where it holds the shorter
    // whole and not the longer, the shorter saved to cannot be told from the
    // longer with its later records changed.
    const QByteArray now = recordsMark(tableNow, memoNow);
    if (now.isEmpty()) return PairHolds::Neither;
    // A table file of one pair that reads as that pair is it, whatever its
    // memo file holds beside the texts the records refer to.
    const bool readsTheirs = isTable(theirs) && now == theirs.records,
               readsOld = isTable(old) && now == old.records;
    if (readsTheirs || readsOld)
        return readsTheirs && readsOld ? PairHolds::Alike
               : readsTheirs           ? PairHolds::Theirs
                                       : PairHolds::Old;
    const qsizetype t = recordsIn(theirs.records), o = recordsIn(old.records);
    const bool holdsTheirs = t >= 0 && recordsAlike(now, theirs.records) == t,
               holdsOld = o >= 0 && recordsAlike(now, old.records) == o;
    if (holdsTheirs && holdsOld)
        return t == o ? PairHolds::Alike : t > o ? PairHolds::Theirs : PairHolds::Old;
    const QSet<QByteArrayView> rowsNow = rowsOf(now);
    // Whether the table holds a record of `of` that `other` does not.
    const auto holdsOnlyOf = [&](const QByteArray& of, const QByteArray& other) {
        const QSet<QByteArrayView> shared = rowsOf(other);
        for (const QByteArrayView row : rowsOf(of))
            if (!shared.contains(row) && rowsNow.contains(row)) return true;
        return false;
    };
    if (holdsTheirs && t >= o && !holdsOnlyOf(old.records, theirs.records))
        return PairHolds::Theirs;
    if (holdsOld && o >= t && !holdsOnlyOf(theirs.records, old.records)) return PairHolds::Old;
    return PairHolds::Neither;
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
        // One set aside by an earlier start is looked at first.
        const QString found = QFileInfo::exists(aside) ? aside : work;
        if (!QFileInfo::exists(found)) continue;
        // A file kept already holds them; one of unknown content (a journal
        // of an earlier release knows no memo file) is the old one where
        // its kept name is free, for only a return moved kept files out.
        if (QFileInfo::exists(kept) && (id.isEmpty() || rt::contentHash(kept) == id)) continue;
        if (!id.isEmpty() && rt::contentHash(found) != id) continue;
        unkept.append({file, kept, found, found == aside});
    }
    return unkept;
}

bool reclaimKept(const OldPair& pair, QString* why) {
    bool all = true;
    for (const Unkept& u : unkeptFiles(pair)) {
        const QString work = tr::workPath(u.file), aside = asideOf(u.file, u.kept);
        const QString folder = QFileInfo(u.kept).absolutePath();
        QString at = u.at, cause;
        const auto moveIn = [&] {
            if (QFileInfo::exists(u.kept)) {
                cause = QStringLiteral("%1 is taken by another file").arg(u.kept);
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
            if (!setAside(work, aside, &asideWhy))
                cause += QStringLiteral("; nor can it be kept as %1: %2").arg(aside, asideWhy);
            else if (at = aside; moveIn())
                continue;
        }
        if (all) why->clear();
        all = false;
        *why +=
            (why->isEmpty() ? QString() : QStringLiteral("\n")) +
            (at == aside
                 ? QStringLiteral("The replaced file %1 is kept as %2: %3").arg(u.file, at, cause)
                 : QStringLiteral("The replaced file %1 is left as %2, its only copy, which no "
                                  "table of it opens over: %3")
                       .arg(u.file, at, cause));
    }
    return all;
}

QString keptOnlyAt(const OldPair& pair, const QString& work) {
    for (const Unkept& u : unkeptFiles(pair))
        if (!u.setAside && QDir::cleanPath(u.at) == QDir::cleanPath(work)) return u.file;
    return {};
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
        const OldPair names = oldPairAt(p);
        const QString& table = names.table;
        const QString& memo = names.memo;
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
        for (Stage* s : stagesOf(set)) {
            QStringList keep;
            for (const Placement& p : set)
                if (p.stage == s && p.keepOld) keep += filesOf(p.table);
            if (keep.isEmpty()) {
                QDir(s->kept()).removeRecursively();
                continue;
            }
            const QDir kept(s->kept());
            for (const QString& name : kept.entryList(QDir::Files | QDir::Hidden))
                if (!keep.contains(name)) QFile::remove(kept.filePath(name));
            QDir().rmdir(s->kept());  // only where nothing was kept in it
        }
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
