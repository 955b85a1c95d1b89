#include "keeping/putright.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <tuple>
#include <vector>

#include "common/netpath.h"
#include "keeping/backupset.h"
#include "keeping/placement.h"
#include "keeping/restorejournal.h"
#include "keeping/setfiles.h"
#include "keeping/workfolder.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/flushwatch.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/table.h"
#include "runtime/table/tablereplace.h"

namespace qf::shell {

QStringList journalFolders() {
    QStringList folders;
    std::vector<rt::Folder> seen;  // each folder listed, once whatever paths reach it
    const auto add = [&](const QString& path, rt::Folder at) {
        if (std::any_of(seen.begin(), seen.end(),
                        [&](const rt::Folder& s) { return sameFolder(s, at); }))
            return;
        folders.append(path);
        seen.push_back(std::move(at));
    };
    // Where a live folder's links lead, whoever may write the live folder:
    // another user's restore through them lodges there.
    for (const QString& live : liveFolders()) {
        rt::Folder at = rt::openFolder(live);
        rt::Folder linked = at.isOpen() ? linkedFolder(at) : rt::Folder();
        add(live, std::move(at));
        if (!linked.isOpen()) continue;
        const QString path = shownPath(linked);
        add(path, std::move(linked));
    }
    const QString net = networkFolder();
    if (net.isEmpty()) return folders;
    const QString folder = tablesFolderPath(net);
    rt::Folder at = rt::openFolder(folder);
    if (at.isOpen() && at.describe(kRestoreNoteName).kind != rt::NameOnDisk::Nothing)
        add(folder, std::move(at));
    return folders;
}

namespace {

namespace tr = rt::tablereplace;

const QString kAgain =
    QStringLiteral(", then open a table or start the program again: that puts it right.");

// Whether the stopped restore of the journal `note` in `folder` had every
// pair of its set in place. A journal of an earlier release says so only by
// its pairs, where it holds the whole set. In the start folder, the data
// folder's journal of the same restore may say it, for that one is written
// first.
bool setWasPlaced(const RestoreNote& note, const QString& folder) {
    if (note.whole) return true;
    if (note.run.isEmpty())
        return !note.failed && note.tables.size() == setTables().size() &&
               std::all_of(note.tables.begin(), note.tables.end(), [](const RestoreNote::Entry& e) {
                   return e.state == PairState::Placed;
               });
    for (const QString& other : journalFolders()) {
        if (other == folder) continue;
        const NoteRead read = readRestoreNote(other);
        if (read.state == rt::RecordRead::Whole && read.note.run == note.run &&
            (read.note.whole || read.note.outcome == QStringLiteral("forward")))
            return true;
    }
    return false;
}

// Whether the journal `read` of `folder` asks for a put-right: whole, left
// by a restore that runs no more, and not yet put right.
bool waiting(const rt::Folder& folder, const NoteRead& read) {
    return read.state == rt::RecordRead::Whole && read.note.outcome.isEmpty() &&
           !read.note.running(folder);
}
// The same for the folder `folder`, opened only where its journal says it
// may be.
bool waiting(const QString& folder, const NoteRead& read) {
    if (read.state != rt::RecordRead::Whole || !read.note.outcome.isEmpty()) return false;
    const rt::Folder at = rt::openFolder(folder);
    return at.isOpen() && waiting(at, read);
}

// The file in place under the name `name` of `folder` as a step reaches it:
// where its link leads (rt::resolve), else the name itself.
rt::Resolved inPlace(const rt::Folder& folder, const QString& name) {
    if (std::optional<rt::Resolved> file = rt::resolve(folder, name)) return std::move(*file);
    return rt::Resolved::itself(folder, name);
}

// Why a put-right stopped, as the system told it, and what stopped it.
struct Stop {
    QString why;
    PutRight::Cause cause = PutRight::Cause::Failed;
    int error = 0;           // errno of the failure, where the cause goes by it
    QStringList taken;       // NameTaken: the files that hold the names needed
    QString where;           // the folder or file refused, where this user may not write
    bool unflushed = false;  // a flush failed: what was written may be lost
};

// Of the folders and files a step on the pair `pair` writes (its kept
// folder, then the folder put right, then the pair itself, where its names
// lead), those this user may not write, as the refusal of `error` names
// them: the one that refused.
QString refusedAt(int error, const OldPairAt& pair) {
    if (error != EACCES && error != EPERM) return {};
    QStringList refused;
    const rt::Folder& folder = *pair.folder;
    const std::tuple<const rt::Folder*, QString, QString> places[] = {
        {&folder, pair.pair.kept, pair.pair.kept.isEmpty() ? QString() : pair.keptPath()},
        {&folder, QStringLiteral("."), shownPath(folder)},
        {&pair.files.table.folder, pair.files.table.name, pair.files.table.asked},
        {&pair.files.memo.folder, pair.files.memo.name, pair.files.memo.asked}};
    for (const auto& [at, name, shown] : places) {
        if (shown.isEmpty() || refused.contains(shown)) continue;
        // The rights of the user acting (AT_EACCESS), not of the one who started us.
        const int mode = shown.endsWith(QLatin1Char('/')) ? W_OK | X_OK : W_OK;
        if (::faccessat(at->fd(), QFile::encodeName(name).constData(), mode, AT_EACCESS) != 0 &&
            (errno == EACCES || errno == EPERM))
            refused.append(shown);
    }
    return refused.join(QStringLiteral(" and "));
}

// Puts right what the journal `journal` holds (see the header), each pair
// handled recorded at once, so that a put-right that fails on a later table
// and ends at a later open names it all. The old files a stopped return
// left under work names go back to the kept folder first; one set aside
// serves as its kept file. False with `stops` when it cannot be put right:
// then the next one to come goes on from what is recorded, and meanwhile no
// table there opens. A record that cannot be written stops it there. True
// with `why` naming files set aside, if any, when it is put right.
bool putRightStoppedRestore(RestoreJournal& journal, QString* why, QList<Stop>* stops) {
    const rt::Folder& folder = journal.at();
    RestoreNote& note = journal.note();
    if (journal.found().state != rt::RecordRead::Whole || note.running(folder)) return true;
    // A flush that fails on the way, even one that goes through when it is
    // tried again, may have lost what it was given: the put-right stops
    // before its outcome is recorded, and the next attempt goes on from what
    // the journal holds.
    const rt::FlushWatch flushes;
    // The stop of a flush that failed, `what` told as done but not flushed.
    const auto unflushedStop = [&](const QString& what) {
        stops->append({flushes.words(what),
                       PutRight::Cause::Failed,
                       flushes.cause(),
                       {},
                       flushes.path(),
                       true});
    };
    const auto unflushed = [&] {
        if (!flushes.failed()) return false;
        unflushedStop(QStringLiteral("The tables of %1 were put right").arg(journal.folder()));
        return true;
    };
    if (!note.outcome.isEmpty()) {
        // A replaced file set aside goes to the kept folder once it can.
        for (const RestoreNote::Entry& t : note.tables) {
            OldPairAt pair;
            QString aside;
            if (pair.reach(folder, t.old, &aside) && !reclaimKept(pair, &aside))
                *why += (why->isEmpty() ? "" : "\n") + aside;
        }
        return !unflushed();
    }
    // Nothing is taken as done that the journal does not hold.
    const auto recorded = [&] {
        QString unwritten;
        if (journal.record(&unwritten)) return true;
        // A record whose flush failed may be on the disk all the same.
        stops->append({unwritten, PutRight::Cause::Failed, errno, {}, {}, flushes.failed()});
        return false;
    };
    const bool forward = setWasPlaced(note, journal.folder());
    QStringList setAside;
    for (RestoreNote::Entry& t : note.tables) {
        t.old.onlyCopy = onlyKept(t.state);
        QString whyNot, at;
        // The pair reached once: every step on it below goes through these
        // handles. A name of it another member made a link refuses it.
        OldPairAt pair;
        if (!pair.reach(folder, t.old, &whyNot, &at)) {
            stops->append({QStringLiteral("Cannot put back %1: %2").arg(t.name, whyNot),
                           PutRight::Cause::Failed,
                           errno,
                           {},
                           at});
            continue;
        }
        QStringList taken;
        const bool reclaimed = reclaimKept(pair, &whyNot, &taken);
        t.old.marks = pair.pair.marks;  // learned of the files given back
        bool underWorkName = false;
        for (const Unkept& u : unkeptFiles(pair)) {
            underWorkName = underWorkName || !u.setAside;
            if (u.setAside) pair.aside(u.memo, u.name);
        }
        if (underWorkName) {
            stops->append({whyNot,
                           taken.isEmpty() ? PutRight::Cause::Failed : PutRight::Cause::NameTaken,
                           0,
                           taken,
                           {}});
            continue;
        }
        if (forward || t.state == PairState::Waiting || t.state == PairState::Back) {
            if (!reclaimed) setAside.append(whyNot);
            if (!settleLeftover(pair.files, &whyNot)) {
                const int error = errno;
                stops->append({whyNot, PutRight::Cause::Failed, error, {}, refusedAt(error, pair)});
                continue;
            }
            pruneKeptBeside(pair);
            continue;
        }
        const QString kept = note.kept.isEmpty() ? t.old.kept : note.kept;
        // A file kept as found is recorded before it is made: only what the
        // journal names is ever taken as found.
        const FoundJournal recordFound = [&](const QString& name, const QByteArray& mark,
                                             QString* unwritten) {
            note.found.insert(name, mark);
            if (note.kept.isEmpty()) note.kept = kept;  // named with them
            return journal.record(unwritten);
        };
        PutBack done;
        if (!putOldPairBack(pair, !t.old.keptMemo.isEmpty(), t.backup, kept, note.found,
                            recordFound, &done, &whyNot)) {
            const int error = errno;
            stops->append({QStringLiteral("%1 could not be put back: %2").arg(t.name, whyNot),
                           done.inUse ? PutRight::Cause::InUse : PutRight::Cause::Failed,
                           error,
                           {},
                           refusedAt(error, pair)});
            continue;
        }
        pruneKeptBeside(pair);
        note.found.insert(done.found);
        if (!done.found.isEmpty() && note.kept.isEmpty()) note.kept = kept;  // named with them
        note.altered.insert(done.altered);
        if (done.stays) {
            // Nothing to put back: what is in place stays, its files kept where they are.
            if (!reclaimed) setAside.append(whyNot);
            if (!note.stayed.contains(t.name)) note.stayed.append(t.name);
            if (!recorded()) return false;
            continue;
        }
        t.state = PairState::Back;
        t.old.onlyCopy = false;
        if (!recorded()) return false;
        // A file set aside that served as a kept file is in place again.
        for (const bool memo : {false, true}) {
            const OldPairAt::KeptFile k = memo ? pair.keptMemo() : pair.keptTable();
            const rt::Resolved& file = memo ? pair.files.memo : pair.files.table;
            if (k.folder != pair.folder || k.isEmpty() || !isKeptFile(folder, k.name)) continue;
            const QByteArray id = rt::contentHash(folder, k.name);
            if (!id.isEmpty() && id == rt::contentHash(file.folder, file.name))
                folder.remove(k.name);
        }
    }
    if (!stops->isEmpty()) {
        // What was handled is recorded before it is told.
        recorded();
        // A flush that failed on the way, even one that went through when it
        // was tried again (the finish of a replace committed), may have lost
        // what was written: the refusal names the disk (told on its own where
        // no stop of the flush's cause already names it), and the start tells
        // it even where a later open has put the folder right since.
        if (flushes.failed()) {
            const bool named = std::any_of(stops->begin(), stops->end(), [&](const Stop& stop) {
                return stop.error == flushes.cause();
            });
            for (Stop& stop : *stops) stop.unflushed = true;
            if (!named)
                unflushedStop(QStringLiteral("The tables of %1 were put right in part")
                                  .arg(journal.folder()));
        }
        return false;
    }
    // The prayers' index moved aside goes back with them, where its name is
    // free and what is kept under it is an ordinary file; else it is built.
    const QString index = prayerIndexIn(folder);
    if (!forward && !note.kept.isEmpty() && folder.describe(note.kept).isFolder()) {
        const rt::Folder keptFolder = folder.folder(note.kept);
        if (isKeptFile(keptFolder, index) && folder.describe(index).kind == rt::NameOnDisk::Nothing)
            keptFolder.rename(index, folder, index, rt::Folder::Replace::Never);
    }
    // An index that cannot be built holds no table back: told with the rest,
    // with what frees it.
    rt::FailCause indexCause = rt::FailCause::Damaged;
    QString indexAt;
    if (const QString problem = rebuildPrayerIndex(folder, &indexCause, &indexAt);
        !problem.isEmpty())
        setAside.append(rt::withRemedy(problem, indexCause, indexAt,
                                       QStringLiteral(", then start the program again.")));
    if (unflushed()) {
        recorded();
        return false;
    }
    note.outcome = forward ? QStringLiteral("forward") : QStringLiteral("back");
    note.failed = false;
    note.stages.clear();
    if (!note.kept.isEmpty() && !pruneKept(folder, note.kept)) note.kept.clear();
    // Only files of a kept folder that is there.
    const rt::Folder keptFolder = note.kept.isEmpty() ? rt::Folder() : folder.folder(note.kept);
    const auto gone = [&](const auto& it) {
        return !keptFolder.isOpen() ||
               keptFolder.describe(it.key()).kind == rt::NameOnDisk::Nothing;
    };
    note.found.removeIf(gone);
    note.altered.removeIf(gone);
    note.earlierKept.removeIf([&](const QString& k) { return !pruneKept(folder, k); });
    if (!recorded()) return false;
    removeAbandonedStages(folder);
    if (unflushed()) return false;
    for (const QString& aside : setAside) *why += (why->isEmpty() ? "" : "\n") + aside;
    return true;
}

// The kept files of the journal `note` that are still in its kept folder, as
// they are now: each judged against the mark the journal holds of what was
// kept (judgeKept); a file kept as found against the mark recorded when it
// was kept, and told as another file where it is no longer that.
struct KeptNow {
    QStringList yours;               // what was kept of the clerk's files
    QStringList found;               // what was kept as found in their place
    QMap<QString, QString> altered;  // no longer what was kept, with what each holds
};
KeptNow keptNow(const RestoreNote& note, const rt::Folder& folder) {
    KeptNow now;
    if (note.kept.isEmpty() || !folder.describe(note.kept).isFolder()) return now;
    const rt::Folder kept = folder.folder(note.kept);
    if (!kept.isOpen()) return now;
    const auto there = [&](const QString& name) {
        return kept.describe(name).kind != rt::NameOnDisk::Nothing;
    };
    for (auto it = note.found.begin(); it != note.found.end(); ++it) {
        if (!there(it.key())) continue;
        // A name that is no ordinary file is never read through.
        if (!isKeptFile(kept, it.key())) {
            now.altered.insert(it.key(), keptHoldsName(KeptHolds::NotAFile));
            continue;
        }
        const QByteArray id = rt::contentHash(kept, it.key());
        if (it.value().isEmpty() || id == it.value()) {
            now.found.append(it.key());
            continue;
        }
        bool backup = false;
        for (const RestoreNote::Entry& e : note.tables)
            backup = backup || id == e.backup.table || id == e.backup.memo;
        now.altered.insert(it.key(), backup ? QStringLiteral("backup") : QStringLiteral("other"));
    }
    for (const RestoreNote::Entry& e : note.tables)
        for (const auto& [file, name, mark, theirs] :
             {std::tuple{e.old.table, e.old.keptTable, e.old.marks.table, e.backup.table},
              std::tuple{e.old.memo, e.old.keptMemo, e.old.marks.memo, e.backup.memo}}) {
            if (name.isEmpty() || e.old.kept != note.kept || !there(name) ||
                note.found.contains(name) || now.yours.contains(name) || now.altered.contains(name))
                continue;
            KeptHolds holds;
            QString unread;
            if (!judgeKept(kept, name, inPlace(folder, file), mark, theirs, &holds, &unread))
                holds = KeptHolds::Other;
            if (holds == KeptHolds::Kept)
                now.yours.append(name);
            else
                now.altered.insert(name, keptHoldsName(holds));
        }
    // The index kept under its name, where that is no ordinary file: left,
    // and the index built again instead.
    const QString index = prayerIndexIn(folder);
    if (there(index) && !isKeptFile(kept, index))
        now.altered.insert(index, keptHoldsName(KeptHolds::NotAFile));
    std::sort(now.yours.begin(), now.yours.end());
    return now;
}

// What the journal of a restore into `folder` (by its handle `at`) put
// right says, in the clerk's words, naming only the kept files that are still there and still
// what was kept: a clerk told on another workstation may have deleted or
// replaced them since.
QString outcomeText(const QString& folder, const rt::Folder& at, RestoreNote note) {
    if (!note.kept.isEmpty() && !at.describe(note.kept).isFolder()) note.kept.clear();
    const KeptNow kept = keptNow(note, at);
    const rt::Folder keptFolder = note.kept.isEmpty() ? rt::Folder() : at.folder(note.kept);
    // Named as paths, '/'-terminated.
    note.earlierKept.removeIf([&](const QString& k) { return !at.describe(k).isFolder(); });
    for (QString& k : note.earlierKept) k = folder + k + QLatin1Char('/');
    if (!note.kept.isEmpty()) note.kept = folder + note.kept + QLatin1Char('/');
    const QString restore =
        folder == rt::startFolder()
            ? QStringLiteral("Restore from %1").arg(note.from)
            : QStringLiteral("Restore of the data folder %1 from %2").arg(folder, note.from);
    QString text;
    if (note.outcome == QStringLiteral("forward")) {
        text = restore + QStringLiteral(" finished");
        text += note.kept.isEmpty()
                    ? QStringLiteral(".")
                    : QStringLiteral("; the files it replaced are kept in %1.").arg(note.kept);
    } else {
        text = restore + QStringLiteral(" did not finish; your tables are as they were before it");
        if (!note.stayed.isEmpty())
            text += QStringLiteral(" but for %1, which no kept copy can replace")
                        .arg(note.stayed.join(QStringLiteral(", ")));
        text += QStringLiteral(". Run Restore again to restore them.");
        if (!kept.found.isEmpty())
            text += QStringLiteral(
                        "\nFiles found in their place, neither the backup's nor yours of before, "
                        "are kept in %1: %2.")
                        .arg(note.kept, kept.found.join(QStringLiteral(", ")));
        // What is kept besides is what did not go back: the kept folder
        // holds only files that differ from those in place. Only those that
        // are still what was kept are the clerk's.
        if (!kept.altered.isEmpty()) {
            QStringList altered;
            for (auto it = kept.altered.begin(); it != kept.altered.end(); ++it) {
                const QString holds =
                    it.value() == QStringLiteral("backup") ? QStringLiteral("the backup's file")
                    : it.value() == QStringLiteral("live")
                        ? QStringLiteral("a second name of the file in place")
                    : it.value() == keptHoldsName(KeptHolds::NotAFile)
                        ? keptFolder.describe(it.key()).what()
                        : QStringLiteral("neither the backup's file nor yours of before it");
                altered.append(QStringLiteral("%1 (%2)").arg(it.key(), holds));
            }
            text += QStringLiteral(
                        "\nKept files that are no longer yours of before it, and so were "
                        "not put back, are left in %1: %2.")
                        .arg(note.kept, altered.join(QStringLiteral(", ")));
        }
        if (!kept.yours.isEmpty())
            text += QStringLiteral(
                        "\nYour files of before it that are not in place are kept in "
                        "%1: %2.")
                        .arg(note.kept, kept.yours.join(QStringLiteral(", ")));
    }
    if (const QStringList beside = keptBesideNow(note.tables, at); !beside.isEmpty())
        text += QStringLiteral(
                    "\nYour files of before it that were replaced through links are kept beside "
                    "them: %1.")
                    .arg(beside.join(QStringLiteral(", ")));
    text += earlierKeptBeside(note, at);
    if (!note.earlierKept.isEmpty())
        text += QStringLiteral("\nFiles an earlier restore replaced are kept in %1.")
                    .arg(note.earlierKept.join(QStringLiteral(", ")));
    return text;
}

// Gives `result` the cause of a failure on errno `error` at `where`, and what
// frees it.
void setCause(PutRight& result, int error, const QString& where) {
    result.cause = writeCause(error, where, &result.remedy);
    result.remedy += kAgain;
}

// `result` refused for the lock of `journal`, which could not be taken
// (`error`, as the lock said): each cause its own remedy.
PutRight lockRefused(PutRight result, const RestoreJournal& journal, const QString& error) {
    using Cause = PutRight::Cause;
    const rt::LiveLock& lock = journal.lock();
    const QString path = restoreLockPath(journal.folder());
    result.why = error;
    if (const QString what = lockNotAFile(journal.at(), kRestoreLockName, &result.remedy);
        !what.isEmpty()) {
        result.cause = Cause::LockNotAFile;
        result.why = what;
        result.remedy += kAgain;
        return result;
    }
    switch (lock.refusal()) {
        case rt::LiveLock::InUse:
            result.cause = Cause::Busy;
            result.why = QStringLiteral(
                "Another workstation is putting it right now; try again in a moment.");
            return result;
        case rt::LiveLock::CannotTell:
            result.cause = Cause::CannotTell;
            result.why = cannotTell(QStringLiteral("a put-right of it"), path);
            return result;
        default:
            break;
    }
    setCause(result, lock.cause(), path);
    return result;
}

// The runs whose window is telling them (TellingRestore).
QMutex gTellingMutex;
QStringList gTelling;

bool beingTold(const RestoreNote& note) {
    const QMutexLocker locked(&gTellingMutex);
    return !note.run.isEmpty() && gTelling.contains(note.run);
}

// What the put-rights an open did said beside them (files set aside, an
// index not built), by the folder's real path, until an account tells it.
QMutex gUntoldMutex;
QHash<QString, QString> gUntold;

void keepUntold(const QString& folder, const QString& aside) {
    const rt::Folder at = rt::openFolder(folder);
    if (aside.isEmpty() || !at.isOpen()) return;
    const QMutexLocker locked(&gUntoldMutex);
    QString& kept = gUntold[at.realPath()];
    kept += (kept.isEmpty() ? "" : "\n") + aside;
}

QString takeUntold(const rt::Folder& folder) {
    if (!folder.isOpen()) return {};
    const QMutexLocker locked(&gUntoldMutex);
    return gUntold.take(folder.realPath());
}

// The open policy of guardTablesOfStoppedRestores().
class StoppedRestorePolicy final : public tr::OpenPolicy {
public:
    explicit StoppedRestorePolicy(std::function<void()> toldLater)
        : toldLater_(std::move(toldLater)) {}

    QString refusal(const QString& table) override {
        // A restore into the table's folder keeps its journal there, or where
        // the folder's links lead (restoreLodging): both are put right first.
        const QString folder = rt::folderOf(table) + QLatin1Char('/');
        if (const QString why = refusalIn(folder); !why.isEmpty()) return why;
        const Lodging lodging = restoreLodging(folder);
        return lodging.elsewhere ? refusalIn(lodging.path) : QString();
    }

    QString keeps(const QString& work) override {
        const QString folder = rt::folderOf(work) + QLatin1Char('/');
        const NoteRead read = notes_.read(folder);
        if (read.state != rt::RecordRead::Whole) return {};
        const rt::Folder at = rt::openFolder(folder);
        if (!at.isOpen()) return {};
        for (const RestoreNote::Entry& e : read.note.tables) {
            OldPairAt pair;
            QString unreached;
            if (!pair.reach(at, e.old, &unreached)) continue;
            if (const QString file = keptOnlyAt(pair, work); !file.isEmpty())
                return QStringLiteral(
                           "%1 holds the only copy of %2 as it was before a restore replaced "
                           "it, and could not be moved to %3. The table is not opened until "
                           "a start of the program has moved it there.")
                    .arg(work, file, pair.keptPath());
        }
        return {};
    }

private:
    // Puts right a stopped restore's journal in the folder `folder` before
    // an open goes on; why it cannot be, else empty.
    QString refusalIn(const QString& folder) {
        const NoteRead read = notes_.read(folder);
        tellDamagedSince(folder, read);
        if (!waiting(folder, read)) return {};
        // A complete run this workstation is telling is no stopped one.
        if (read.note.whole && beingTold(read.note)) return {};
        const PutRight right = putFolderRight(folder);
        if (!right.done()) return right.refusal();
        keepUntold(folder, right.aside);
        if (toldLater_) toldLater_();
        return {};
    }

    // A journal that cannot be read, come since this workstation first
    // looked at the folder (another's restore stopped meanwhile), is told as
    // the start tells one, once: what it held is not known, and the tables
    // may be a mix of two sets. One there at the start the start tells.
    void tellDamagedSince(const QString& folder, const NoteRead& read) {
        const QMutexLocker locked(&damagedMutex_);
        const QByteArray now = read.state == rt::RecordRead::Damaged ? read.raw : QByteArray();
        const auto seen = damaged_.constFind(folder);
        const bool told = seen == damaged_.constEnd() || *seen == now;
        damaged_.insert(folder, now);
        if (!told && !now.isEmpty() && toldLater_) toldLater_();
    }

    std::function<void()> toldLater_;
    RestoreNotes notes_;
    QMutex damagedMutex_;
    QHash<QString, QByteArray> damaged_;  // by folder: its damaged journal, empty for none
};

}  // namespace

QStringList keptBesideNow(const QList<RestoreNote::Entry>& entries, const rt::Folder& at) {
    QStringList kept;
    for (const RestoreNote::Entry& e : entries) {
        if (e.old.besideTable.isEmpty() && e.old.besideMemo.isEmpty()) continue;
        OldPairAt pair;
        QString unreached;
        if (!pair.reach(at, e.old, &unreached)) continue;
        for (const bool memo : {false, true}) {
            const OldPairAt::KeptFile k = pair.keptHome(memo);
            const QByteArray& mark = memo ? e.old.marks.memo : e.old.marks.table;
            KeptHolds holds;
            QString unread;
            if (k.beside && isKeptFile(*k.folder, k.name) &&
                judgeKept(*k.folder, k.name, memo ? pair.files.memo : pair.files.table, mark,
                          memo ? e.backup.memo : e.backup.table, &holds, &unread) &&
                holds == KeptHolds::Kept)
                kept.append(k.path());
        }
    }
    return kept;
}

QString earlierKeptBeside(const RestoreNote& note, const rt::Folder& at) {
    const QStringList beside = keptBesideNow(note.earlierBeside, at);
    if (beside.isEmpty()) return {};
    return QStringLiteral(
               "\nFiles an earlier restore replaced through links are kept beside "
               "them: %1.")
        .arg(beside.join(QStringLiteral(", ")));
}

QString PutRight::reason() const {
    return remedy.isEmpty() ? why : rt::sentence(why) + QLatin1Char('\n') + remedy;
}

QString PutRight::refusal() const {
    if (cause == Cause::Busy)
        return QStringLiteral(
                   "A restore from %1 into %2 stopped part way, and another workstation is "
                   "putting its tables back as they were before it; no table of %2 is opened "
                   "until it has. Try again in a moment.")
            .arg(from, folder);
    return QStringLiteral(
               "A restore from %1 into %2 stopped part way, and its tables cannot be put back "
               "as they were before it; no table of %2 is opened until they are:\n%3")
        .arg(from, folder, reason());
}

PutRight putFolderRight(const QString& folder) {
    PutRight result;
    result.folder = folder;
    // Opened once: every step of the put-right acts through this handle. A
    // folder that cannot be opened holds no journal to put right.
    const rt::Folder at = rt::openFolder(folder);
    if (!at.isOpen()) return result;
    RestoreJournal journal;
    QString lockWhy;
    constexpr int kWaits = 100;  // five seconds in all
    for (int wait = 0; !journal.hold(at, &lockWhy); ++wait) {
        const NoteRead read = readRestoreNote(at);
        if (!waiting(at, read)) return result;
        result.from = read.note.from;
        // Nobody holds a lock file that is no file: no wait for one.
        if (journal.lock().refusal() != rt::LiveLock::InUse || wait == kWaits ||
            !lockNotAFile(at, kRestoreLockName).isEmpty())
            return lockRefused(result, journal, lockWhy);
        QThread::msleep(50);
    }
    result.from = journal.note().from;
    // This program's windows let go of the tables to put back: only other
    // workstations hold them back then. They open them again at next use.
    if (waiting(at, journal.found())) rt::Table::letGoIn(folder);
    QString told;
    QList<Stop> stops;
    if (!putRightStoppedRestore(journal, &told, &stops)) {
        // Each cause its own remedy, once; stops of different causes get each
        // of theirs. An error of no other known cause is a disk that does not
        // answer (writeCause).
        QStringList whys;
        for (const Stop& stop : stops) whys.append(rt::sentence(stop.why));
        result.why = whys.join(QLatin1Char('\n'));
        const auto causeOf = [&](const Stop& stop) {
            PutRight cause;
            if (stop.cause == PutRight::Cause::InUse) {
                cause.cause = PutRight::Cause::InUse;
                cause.remedy = rt::remedyFor(rt::FailCause::InUse, folder, QString());
            } else if (stop.cause == PutRight::Cause::NameTaken) {
                cause.cause = PutRight::Cause::NameTaken;
                cause.remedy = rt::remedyFor(rt::FailCause::NameTaken,
                                             stop.taken.join(QStringLiteral(" and ")), QString());
            } else {
                cause.cause = writeCause(stop.error, stop.where.isEmpty() ? folder : stop.where,
                                         &cause.remedy);
            }
            return cause;
        };
        QStringList remedies;
        result.cause = causeOf(stops.first()).cause;
        for (const Stop& stop : stops) {
            result.unflushed = result.unflushed || stop.unflushed;
            const PutRight cause = causeOf(stop);
            if (cause.cause != result.cause) result.cause = PutRight::Cause::Failed;
            if (!remedies.contains(cause.remedy)) remedies.append(cause.remedy);
        }
        result.remedy = remedies.join(QStringLiteral(". ")) + kAgain;
        return result;
    }
    result.aside = told;
    return result;
}

PutRight::Cause writeCause(int error, const QString& where, QString* remedy) {
    using Cause = PutRight::Cause;
    rt::FailCause cause = rt::failCauseOf(error);
    Cause told = Cause::Unreached;
    switch (cause) {
        case rt::FailCause::ReadOnly:
            told = Cause::ReadOnly;
            break;
        case rt::FailCause::NoRight:
            told = Cause::NoRight;
            break;
        case rt::FailCause::NoRoom:
        case rt::FailCause::TooLarge:  // a stop for want of room, its own remedy
            told = Cause::NoRoom;
            break;
        default:
            cause = rt::FailCause::Unreached;
            break;
    }
    *remedy = rt::remedyFor(cause, where, QString());
    return told;
}

QString cannotTell(const QString& what, const QString& lockFile) {
    return QStringLiteral(
               "Whether %1 is running cannot be told: the lock file %2 cannot be opened by this "
               "user. When none runs on any workstation, that file may be removed.")
        .arg(what, lockFile);
}

QString lockNotAFile(const rt::Folder& folder, const QString& name, QString* remedy) {
    // A lock is held on the file the name is, never through a link.
    const rt::NameOnDisk found = folder.describe(name);
    const QString path = folder.pathOf(name);
    QString what;
    if (found.kind == rt::NameOnDisk::Link && found.reachesFile()) {
        what = QStringLiteral("The lock file %1 is %2, and a lock is never taken through a link.")
                   .arg(path, found.what());
    } else if (found.isFolder()) {
        what =
            QStringLiteral("The lock file %1 is a folder, which no workstation holds.").arg(path);
    } else if (found.kind == rt::NameOnDisk::Link && !found.reachesFile()) {
        if (found.unreached == ELOOP)
            what = QStringLiteral(
                       "The lock file %1 is a link that leads round in a circle, which "
                       "no workstation holds.")
                       .arg(path);
        else if (found.unreached == ENOENT || found.unreached == ENOTDIR)
            what = QStringLiteral(
                       "The lock file %1 is a link to %2, which is not there, so no "
                       "workstation holds it.")
                       .arg(path, found.target);
        else if (found.leadsTo != rt::NameOnDisk::Nothing)
            what = QStringLiteral("The lock file %1 is %2, so no workstation holds it.")
                       .arg(path, found.what());
        else
            return {};
    } else {
        return {};
    }
    if (remedy) *remedy = rt::remedyFor(rt::FailCause::NameTaken, path, QString());
    return what;
}

QString recordNotAFile(const rt::Folder& folder, const QString& name, QString* remedy) {
    const rt::NameOnDisk found = folder.describe(name);
    const QString path = folder.pathOf(name);
    if (found.kind == rt::NameOnDisk::Nothing || found.kind == rt::NameOnDisk::File) return {};
    if (remedy) *remedy = rt::remedyFor(rt::FailCause::NameTaken, path, QString());
    if (found.kind == rt::NameOnDisk::Link)
        return QStringLiteral("The record %1 is %2, and a record is never read through a link.")
            .arg(path, found.what());
    return QStringLiteral("The record %1 is %2, not a file.").arg(path, found.what());
}

QString workstation() {
    // The computer and the start folder it runs from, every link on the way
    // followed.
    const rt::Folder start = rt::openFolder(rt::startFolder());
    return QSysInfo::machineHostName() + QLatin1Char(':') +
           (start.isOpen() ? start.realPath() : QString());
}

QString rebuildPrayerIndex(const rt::Folder& folder, rt::FailCause* cause, QString* where) {
    const QString index = prayerIndexIn(folder);
    if (where) *where = folder.pathOf(index);
    const QString table = rt::nameIn(folder, QStringLiteral("prayers.dbf"));
    if (folder.describe(table).kind == rt::NameOnDisk::Nothing) return {};
    const rt::NameOnDisk name = folder.describe(index);
    // An ordinary file was never moved aside, or went back with its table.
    if (name.kind == rt::NameOnDisk::File) return {};
    // Built by the put-right or the Restore that holds the folder; through a
    // link, where it leads (to nothing too), and the link stays: the name
    // resolved once, and the index built at what it resolved to. A name
    // that leads to no place a file can be made is left as it is, and named.
    QString why;
    const std::optional<rt::Resolved> reached = rt::resolve(folder, index, &why, where);
    if (!reached) {
        if (cause) *cause = rt::writeFailCauseOf(errno);
        return QStringLiteral("Cannot build %1: %2").arg(folder.pathOf(index), rt::sentence(why));
    }
    if (where) *where = folder.pathOf(index);
    if (reached->found.kind != rt::NameOnDisk::Nothing && !reached->found.reachesFile()) {
        if (cause) *cause = rt::FailCause::NotAFile;
        return QStringLiteral("Cannot build %1: %2.").arg(folder.pathOf(index), name.notAFile());
    }
    rt::Table prayers;
    if (!prayers.open(folder, table, {false, false, tr::Asking::Not}) ||
        !prayers.createIndex(*reached, QStringLiteral("PRNAME"))) {
        if (cause) *cause = prayers.cause();
        return prayers.lastError();
    }
    return {};
}

void guardTablesOfStoppedRestores(const std::function<void()>& toldLater) {
    tr::setOpenPolicy(std::make_shared<StoppedRestorePolicy>(toldLater));
}

SettledRestores putRightStoppedRestores() {
    SettledRestores settled;
    for (const QString& folder : journalFolders())
        settled.put.insert(folder, putFolderRight(folder));
    return settled;
}

UnfinishedRestore unfinishedRestore(const SettledRestores& settled) {
    UnfinishedRestore told;
    for (const QString& folder : journalFolders()) {
        const PutRight right =
            settled.put.contains(folder) ? settled.put.value(folder) : putFolderRight(folder);
        // What the telling writes (the work folders it clears, the note that
        // this workstation was told) on a disk that fails a flush is told
        // with the disk to bring back: a note lost with it is told again.
        const rt::FlushWatch flushes;
        // Told under the journal's lock; while a restore holds it, its
        // journal is its own.
        RestoreJournal journal;
        const bool held = journal.hold(folder);
        const rt::Folder& at = journal.at();
        if (!held && journal.lock().refusal() == rt::LiveLock::InUse &&
            lockNotAFile(at, kRestoreLockName).isEmpty())
            continue;
        const NoteRead read = held          ? journal.found()
                              : at.isOpen() ? readRestoreNote(at)
                                            : readRestoreNote(folder);
        // What a damaged journal names is not known: its work folders stay.
        if (held && read.state != rt::RecordRead::Damaged)
            removeAbandonedStages(at, read.note.stages);
        const QString lead =
            folder == rt::startFolder()
                ? QStringLiteral("The last restore")
                : QStringLiteral("The last restore of the data folder %1").arg(folder);
        QString text;
        if (read.state == rt::RecordRead::Damaged) {
            // Never taken for no note: what it held is not known. A name
            // that is no file is named with what frees it.
            text = QStringLiteral("%1 left a note that cannot be read: %2\n").arg(lead, read.error);
            if (!read.remedy.isEmpty())
                text += read.remedy + QStringLiteral(", then start the program again.\n");
            text += QStringLiteral(
                        "Look for kept- folders in %1; they hold the files a restore replaced.")
                        .arg(folder);
            told.lasting = true;
            told.keeps = true;
            told.notes.insert(folder, read.raw);
        } else if (read.state == rt::RecordRead::Whole && !read.note.running(at)) {
            rt::reachStep(QStringLiteral("start read journal"), folder);
            // Said by this put-right, or by one an open did before it.
            QString aside = takeUntold(at);
            if (!right.aside.isEmpty()) aside += (aside.isEmpty() ? "" : "\n") + right.aside;
            // The journal says whether it was put right: an open since the
            // start's attempt (the release upgrade's, say) may have done it.
            // An outcome this attempt wrote on a disk that then failed a
            // flush may be lost: that attempt's refusal is told.
            if (read.note.outcome.isEmpty() || (!right.done() && right.unflushed)) {
                PutRight refused = right;
                refused.from = read.note.from;
                text = refused.refusal();
                told.refused.append(folder);
            } else if (!read.note.told.contains(workstation())) {
                text = outcomeText(folder, at, read.note);
                if (!aside.isEmpty()) text += QLatin1Char('\n') + aside;
                told.keeps = !read.note.keptFolders().isEmpty();
                QString unwritten;  // told again at the next start, then
                if (held) journal.recordTold(workstation(), &unwritten);
            } else if (!aside.isEmpty()) {
                text = aside;
            }
        }
        // A put-right a failed flush stopped names the disk itself.
        if (flushes.failed() && !(right.unflushed && !right.done())) {
            if (!text.isEmpty()) text += QLatin1Char('\n');
            text += rt::withRemedy(
                flushes.words(
                    QStringLiteral("The note of the last restore in %1 was written").arg(folder)),
                rt::FailCause::Unreached, flushes.path(),
                QStringLiteral(", then start the program again."));
        }
        if (text.isEmpty()) continue;
        if (!told.text.isEmpty()) told.text += QStringLiteral("\n\n");
        told.text += text;
    }
    return told;
}

TellingRestore::TellingRestore(const SetReport& report) : run_(report.run) {
    const QMutexLocker locked(&gTellingMutex);
    if (!run_.isEmpty()) gTelling.append(run_);
}

TellingRestore::~TellingRestore() {
    const QMutexLocker locked(&gTellingMutex);
    if (!run_.isEmpty()) gTelling.removeOne(run_);
}

QString restoreTold(const SetReport& report) {
    if (report.run.isEmpty()) return {};
    QStringList unflushed;
    for (const QString& folder : journalFolders()) {
        // The removal on a disk that fails its flush may come undone: then
        // the next start tells the restore again, and the clerk learns why.
        const rt::FlushWatch flushes;
        RestoreJournal journal;
        if (journal.hold(folder) && journal.found().state == rt::RecordRead::Whole &&
            journal.note().run == report.run)
            journal.remove();
        if (flushes.failed())
            unflushed.append(rt::withRemedy(
                flushes.words(
                    QStringLiteral("The note of the restore in %1 was removed").arg(folder)),
                rt::FailCause::Unreached, flushes.path(),
                QStringLiteral(", then start the program again.")));
    }
    if (unflushed.isEmpty()) return {};
    return unflushed.join(QStringLiteral("\n\n")) +
           QStringLiteral("\n\nThe next start may then tell you of this restore again.");
}

void dismissUnfinishedRestore(const UnfinishedRestore& told) {
    for (auto it = told.notes.begin(); it != told.notes.end(); ++it) {
        // Only the note that was shown: one another restore has left since
        // is told at the next start.
        RestoreJournal journal;
        if (journal.hold(it.key()) && journal.found().raw == it.value()) journal.remove();
    }
}

}  // namespace qf::shell
