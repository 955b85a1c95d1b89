// Backup and Restore of the data-file set.
//
// Files on disk and their states:
// - Backup folder: the six files of the set; ".qfbackup", the record of
//   the backup there (backuprecord.h): whole (the content identity of each
//   file, written last) or begun (a Backup replacing it did not finish: the
//   files it puts in, those of the last whole backup, its kept- folder);
//   ".qfbackup.lock", held while a Backup into the folder runs, and shared
//   by the Restores that read from it.
// - Start folder and data folder, while a Restore replaces tables there:
//   ".qfrestore", its journal (restorejournal.h), running while the lock of
//   its work folder is held, else left by a restore that died or failed; it
//   goes when the restore completes or the user dismisses it. It is written,
//   rewritten and removed only under ".qfrestore.lock".
// - Both: ".qfstage-<random>/", a work folder of checked copies, with
//   ".qfstage-<random>.run" beside it, the lock its run holds; a folder whose
//   lock nobody holds is removed by whoever meets it (workfolder.h).
//   "kept-<date>-<time>/": the files a Backup or Restore replaced, until it
//   completes; kept when they stay replaced, and never removed while a file
//   in it is not in place.
//   "kept-<date>-<time>-<file>": beside the tables, a replaced file that a
//   stopped return left under its work name and that could not go into its
//   kept- folder; no open clears it, and a later start moves it in. One that
//   cannot be set aside either stays under its work name, and every open of
//   its table refuses while the journal names it there (guardUnkeptFiles).
// Nothing is inferred from what is found: what the records say, the content
// identities and the locks decide. Which pair of a table is in place is told
// by its content alone (the marks the journal names), never by a file's
// inode or device, whatever journal write failed.
#include "shell/backupset.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "controls/editorprompts.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"
#include "shell/backuprecord.h"
#include "shell/maintenance.h"
#include "shell/placement.h"
#include "shell/restorejournal.h"
#include "shell/setfiles.h"
#include "shell/workfolder.h"

namespace qf::shell {

namespace {

namespace tr = rt::tablereplace;

const QString kWarning = QStringLiteral("WARNING!!!");

SetReport failedReport(const QString& text) {
    return {false, false, kWarning, text};
}

// A lock file left by a member whose file this user cannot open: whether
// `what` runs is not known.
QString cannotTell(const QString& what, const QString& lockFile) {
    return QStringLiteral(
               "Whether %1 is running cannot be told: the lock file %2 cannot be opened by this "
               "user. When none runs on any workstation, that file may be removed.")
        .arg(what, lockFile);
}

}  // namespace

SetReport backUpSet(const QString& folder) {
    if (isLiveFolder(folder))
        return failedReport(
            QStringLiteral("Backup FAILED! Destination folder can not be the same as the source "
                           "folder. Choose another destination."));
    for (const DataFile& f : dataFileSet())
        if (!rt::pathExists(f.name, f.folder))
            return failedReport(
                QStringLiteral("Data file missing, backup is unusable and will be terminated.\n"
                               "The file %1 is not there.")
                    .arg(f.path()));
    const QString leftAlone =
        QStringLiteral("\nThe files in %1 were left as they were.").arg(folder);
    const QString failedText =
        QStringLiteral("An error has occurred, backup is unusable and will be terminated.\n");
    const auto writeFailed = [&](const QString& why) {
        return failedReport(failedText + why + leftAlone);
    };
    const auto inUse = [&](const QString& file) {
        return failedReport(QStringLiteral("Backup FAILED! %1 is in use in a window of this "
                                           "program or on another workstation. Try again when it "
                                           "is free.")
                                .arg(file) +
                            leftAlone);
    };

    QString why;
    rt::LiveLock running;
    if (!running.acquire(backupLockPath(folder), &why)) {
        switch (running.refusal()) {
            case rt::LiveLock::InUse:
                return failedReport(QStringLiteral("Backup FAILED! Another Backup into %1, or a "
                                                   "Restore from it, is running. Try again when it "
                                                   "has finished.")
                                        .arg(folder));
            case rt::LiveLock::CannotTell:
                return failedReport(
                    QStringLiteral("Backup FAILED! ") +
                    cannotTell(
                        QStringLiteral("another Backup into %1, or a Restore from it,").arg(folder),
                        backupLockPath(folder)) +
                    leftAlone);
            default:
                return writeFailed(why);
        }
    }
    // The new backup is taken beside the old one and replaces it only when
    // every table of it is whole. While it replaces the old one its record
    // says so, so that a backup stopped part way is never restored as one.
    removeAbandonedStages(folder);
    removeEmptyKept(folder);
    const BackupRecord earlier = BackupRecord::read(folder);
    // What a stopped return left of the earlier backup's files under work
    // names goes back to its kept folder before anything settles them.
    if (earlier.state == BackupRecord::Unfinished && !earlier.kept.isEmpty())
        for (const SetTable& t : setTables()) {
            OldPair pair = oldPairOf(folder, t, folder + earlier.kept + QLatin1Char('/'));
            // A file a record does not list is taken as none there.
            const auto marks = [&](const Hashes& files) {
                return PairMarks{files.value(t.table, kNoFile),
                                 t.memo.isEmpty() ? kNoFile : files.value(t.memo, kNoFile),
                                 {}};
            };
            pair.marks = marks(earlier.whole);
            pair.onlyCopy = pairHolds(pair.table, pair.memo, marks(earlier.begunFiles),
                                      pair.marks) != PairHolds::Old;
            if (!reclaimKept(pair, &why))
                return failedReport(
                    failedText + why +
                    QStringLiteral("\nNothing else in %1 was changed.").arg(folder));
        }
    // What backups stopped before this one still keep stays named.
    QStringList earlierKept;
    if (earlier.state == BackupRecord::Unfinished)
        for (const QString& kept : earlier.earlierKept + QStringList{earlier.kept})
            if (!kept.isEmpty() && pruneKept(folder + kept, folder)) earlierKept.append(kept);
    Stage stage;
    if (!stage.make(folder, &why)) return writeFailed(why);
    QList<Placement> set;
    // Every table is held for reading from the first copy to the last, so
    // that no pack, and no Restore on another workstation, changes a table
    // of the set between the copies of two of them.
    std::vector<std::unique_ptr<rt::Table>> reading;
    for (const SetTable& t : setTables()) {
        // Another user's exclusive use (a pack, a reindex) is waited for a
        // while; the table is never copied unheld.
        rt::Table& current = *reading.emplace_back(std::make_unique<rt::Table>());
        constexpr int kWaits = 100;  // five seconds in all
        for (int wait = 0;; ++wait) {
            bool wrongKind = false;
            why = checkedOpen(current, fileIn(t.folder, t.table), t, &wrongKind);
            if (wrongKind)
                return failedReport(QStringLiteral("Backup FAILED! %1\nA backup of it could not "
                                                   "be restored.")
                                        .arg(why) +
                                    leftAlone);
            if (!why.isEmpty())
                return failedReport(QStringLiteral("Backup FAILED! ") +
                                    unreadableProblem(t.what, why) + leftAlone);
            if (current.isOpen()) break;
            if (wait == kWaits) return inUse(t.table);
            QThread::msleep(50);
        }
        // A copy taken while another workstation writes is checked as a
        // restore checks it, and taken again when it is not whole.
        constexpr int kTries = 3;
        for (int attempt = 1;; ++attempt) {
            if (!copyTable(t, t.folder, stage.path(), &why))
                return writeFailed(why.replace(stage.path(), folder));
            rt::Table copy;
            why = checkedOpen(copy, stage.path() + t.table, t);
            if (why.isEmpty()) break;
            if (attempt == kTries)
                return failedReport(
                    QStringLiteral("Backup FAILED! The copy of %1 was not whole in %2 "
                                   "tries while it was being changed: %3\nTry again "
                                   "when the other workstations have finished saving.")
                        .arg(t.table)
                        .arg(kTries)
                        .arg(why.replace(stage.path(), folder)) +
                    leftAlone);
        }
        set.append({t, &stage, folder, QString()});
        rt::reachStep(QStringLiteral("backup copied"), fileIn(t.folder, t.table));
    }
    reading.clear();
    const Hashes files = hashesIn(stage.path(), &why);
    if (files.size() != dataFileSet().size()) return writeFailed(why);

    // The earlier backup's tables are held while they are replaced; what an
    // interrupted backup left beside them is finished or cleared first.
    Holds held;
    for (const SetTable& t : setTables()) {
        const QString table = fileIn(folder, t.table);
        auto hold = std::make_unique<tr::ExclusiveHold>();
        if (!settleLeftover(table, &why) ||
            (QFileInfo::exists(table) && !hold->take(table, rt::memoFilePath(table), &why))) {
            if (why.isEmpty()) return inUse(table);
            return writeFailed(why);
        }
        held.push_back(std::move(hold));
    }
    // A backup written with no record is taken as whole, as a restore takes
    // it: its files are listed before any of them is replaced.
    Hashes earlierWhole = earlier.whole;
    if (earlier.state == BackupRecord::None) {
        QString unread;
        earlierWhole = hashesIn(folder, &unread);
        if (earlierWhole.size() != files.size()) earlierWhole.clear();
    }
    if (!stage.makeKept(&why) || !recordBegun(folder, earlierWhole, files,
                                              QDir(stage.kept()).dirName(), earlierKept, &why)) {
        if (!stage.kept().isEmpty()) QDir().rmdir(stage.kept());
        return writeFailed(why);
    }
    PlaceFailure failure;
    const bool placed = putSetInPlace(set, held, &failure);
    held.clear();
    if (!placed) {
        // A Backup that leaves the earlier files in place leaves their record too.
        if (failure.replaced.isEmpty() && failure.goingBack.isEmpty()) putBack(folder, earlier);
        return failedReport(failedText + failure.why +
                            leftText(failure, QStringLiteral("Now the new backup's"), leftAlone));
    }
    // Should this fail, the begun record still tells the files as one backup's.
    recordWhole(folder, files, &why);
    QString text = QStringLiteral("Data files have been successfully copied to %1.").arg(folder);
    if (liveFolders().size() > 1)
        text +=
            QStringLiteral(" Designs, prayers and addresses were taken from %1.").arg(dataFolder());
    return {true, false, QStringLiteral("Backup is complete"), text};
}

namespace {

// The identities of the files of the backup in `folder` and of its record
// (kNoFile when there is none); a file that cannot be read has an empty one.
Hashes backupIdentities(const QString& folder) {
    Hashes ids;
    for (const DataFile& f : dataFileSet())
        ids.insert(f.name, rt::contentHash(fileIn(folder, f.name)));
    const QString record = folder + kBackupRecordName;
    ids.insert(kBackupRecordName, QFileInfo::exists(record) ? rt::contentHash(record) : kNoFile);
    return ids;
}

// Why the backup in `folder` is not one backup's files, told by its record.
QString mixText(const QString& folder, const BackupRecord& record, const BackupRecord::Mix& mix) {
    const auto line = [](const QString& lead, const QStringList& files) {
        return files.isEmpty()
                   ? QString()
                   : QStringLiteral("\n%1: %2.").arg(lead, files.join(QStringLiteral(", ")));
    };
    if (record.state == BackupRecord::Whole)
        return QStringLiteral(
                   "Restore FAILED! Files of the backup in %1 were changed after it "
                   "was written, so they may be of two backups.")
                   .arg(folder) +
               line(QStringLiteral("Changed"), mix.ofNeither);
    QString text = QStringLiteral(
                       "Restore FAILED! The backup begun in %1 on %2 was stopped "
                       "before it was complete, so the folder holds files of two "
                       "backups.")
                       .arg(folder, record.begun);
    if (!record.begunFiles.isEmpty())
        text += line(QStringLiteral("Of that backup"), mix.ofBegun) +
                line(QStringLiteral("Of the backup before it"), mix.ofEarlier) +
                line(QStringLiteral("Alike in both"), mix.ofBoth) +
                line(QStringLiteral("Of neither"), mix.ofNeither);
    if (!record.kept.isEmpty() && QFileInfo(folder + record.kept).isDir())
        text += QStringLiteral("\nFiles of the backup before it are kept in %1.")
                    .arg(folder + record.kept + QLatin1Char('/'));
    QStringList earlierKept;
    for (const QString& kept : record.earlierKept)
        if (QFileInfo(folder + kept).isDir()) earlierKept.append(folder + kept + QLatin1Char('/'));
    if (!earlierKept.isEmpty())
        text += QStringLiteral("\nFiles of backups stopped before it are kept in %1.")
                    .arg(earlierKept.join(QStringLiteral(", ")));
    return text + QStringLiteral("\nRestore from another backup.");
}

}  // namespace

namespace {

// Where the pair of the journal entry `t` stands, told by what is in place
// (pairHolds): the backup's pair, saved to or not, the one it replaced, or
// neither, changed since the restore stopped. Only where the two are alike
// does the journal say, and then either is true.
PairState standing(const RestoreNote::Entry& t) {
    switch (pairHolds(t.file, t.old.memo, t.backup, t.old.marks)) {
        case PairHolds::Theirs:
            return t.state == PairState::Placed ? PairState::Placed : PairState::Stays;
        case PairHolds::Old:
            return PairState::Back;
        case PairHolds::Neither:
            return PairState::Changed;
        case PairHolds::Alike:
            break;
    }
    const bool inFlight = t.state == PairState::Placing || t.state == PairState::GoingBack ||
                          t.state == PairState::Committed;
    return inFlight ? PairState::Stays : t.state;
}

// What a restore into `folder` that runs no more left for whoever comes
// first, before anything there opens a table: whether it ended by itself
// (its work folders gone: its last note could not be written) or died, and
// where each pair stands (standing), recorded in its journal once, for a
// later run may clear the work folders a dead one left and the journal
// then tells it as it was found; the old files a stopped return left under
// work names, given back to its kept folder, and what is left beside each
// table settled. The caller holds the folder's restore lock. False with why
// each file could not be given back appended to `unreclaimed`; `settled`
// takes the journal as settled, when there was such a restore, whether or
// not it could be written.
bool settleStoppedRestore(const QString& folder, QStringList* unreclaimed,
                          std::optional<RestoreNote>* settled = nullptr) {
    const NoteRead read = readRestoreNote(folder);
    if (read.state != rt::RecordRead::Whole || read.note.running()) return true;
    RestoreNote note = read.note;
    note.failed =
        note.failed || (!note.stages.isEmpty() &&
                        std::none_of(note.stages.begin(), note.stages.end(),
                                     [](const QString& s) { return QFileInfo::exists(s); }));
    note.stages.clear();
    bool all = true;
    for (RestoreNote::Entry& t : note.tables) {
        t.state = standing(t);
        t.old.onlyCopy = onlyKept(t.state);
        // An old file left under a work name goes back to the kept folder
        // before what is left beside its table is settled; one that cannot
        // go back is left where it is.
        QString why;
        if (reclaimKept(t.old, &why)) {
            settleLeftover(t.file, &why);
            continue;
        }
        unreclaimed->append(why);
        all = false;
    }
    QString unwritten;  // told as it is found, then
    writeRestoreNote(folder, note, &unwritten);
    if (settled) *settled = note;
    return all;
}

}  // namespace

namespace {

const QString kRestoreLeftAlone = QStringLiteral("\nThe data files were left as they were.");
const QString kRestoreFailed =
    QStringLiteral("An error has occurred, restore could not be completed.\n");

// A restore refused with `text` before it replaced anything.
SetReport restoreRefused(const QString& text) {
    return failedReport(text + kRestoreLeftAlone);
}

// A restore that failed for `why` before it replaced anything.
SetReport restoreFailed(const QString& why) {
    return restoreRefused(kRestoreFailed + why);
}

// What stops a phase of a restore; none when it went through.
using Refusal = std::optional<SetReport>;

// One Restore from the backup in `folder`, as its phases hand it on. What it
// holds goes in the reverse order: the journal locks and table holds before
// its work folders, the backup folder's lock last.
struct RestoreRun {
    QString folder;
    rt::LiveLock reading;  // the backup folder's lock, shared
    BackupRecord record;
    Hashes before;  // the backup's files and record, taken before the record was read
    std::map<QString, std::unique_ptr<Stage>> stages;  // by target folder
    QList<Placement> set;
    Hashes hashes;  // the checked copies'
    Holds held;
    std::map<QString, RestoreNote> notes;  // by target folder
    std::map<QString, NoteRead> earlier;   // the journals there before, as read
    std::map<QString, std::unique_ptr<rt::LiveLock>> journalLocks;
    PlaceFailure failure;
    bool placed = false;
};

// Reads the backup folder: its lock taken shared, so that no Backup replaces
// it meanwhile (a folder where this user can make no lock file is read
// without: only another user's Backup could write there), what a Backup
// that died between the files of a pair left finished, its files there, and
// its record, read inside the window the copies close: the identities of
// the files and of the record are taken before the record is read.
Refusal readBackup(RestoreRun& run) {
    const QString& folder = run.folder;
    QString why;
    if (!run.reading.acquire(backupLockPath(folder), &why, rt::LiveLock::Shared)) {
        if (run.reading.refusal() == rt::LiveLock::InUse)
            return restoreRefused(QStringLiteral("Restore FAILED! A Backup into %1 is running. "
                                                 "Try again when it has finished.")
                                      .arg(folder));
        if (run.reading.refusal() == rt::LiveLock::CannotTell)
            return restoreRefused(
                QStringLiteral("Restore FAILED! ") +
                cannotTell(QStringLiteral("a Backup into %1").arg(folder), backupLockPath(folder)));
    }
    removeAbandonedStages(folder);
    // A backup that died between the files of a pair is finished first, as
    // an open finishes such a replace; one that cannot be finished here (a
    // read-only copy of it) is refused, for its pair would not match.
    for (const SetTable& t : setTables()) {
        const QString table = fileIn(folder, t.table);
        if (tr::leftover(table, rt::memoFilePath(table)) != tr::Leftover::Committed ||
            settleLeftover(table, &why))
            continue;
        return restoreRefused(
            QStringLiteral("Restore FAILED! The backup in %1 was interrupted while %2 "
                           "was being written, and it cannot be completed there.\n%3")
                .arg(folder, t.table, why.isEmpty() ? QStringLiteral("The file is in use.") : why));
    }
    for (const DataFile& f : dataFileSet())
        if (!rt::pathExists(f.name, folder)) {
            QString text = QStringLiteral(
                               "Data file missing, restore can not continue.\n"
                               "The file %1 is not there.")
                               .arg(folder + f.name);
            if (QDir(folder).dirName().startsWith(QStringLiteral("kept-")))
                text += QStringLiteral(
                    "\nA kept- folder holds only the files a restore or backup replaced. To take "
                    "one of its tables back, close the program on every workstation and copy the "
                    "table's files over those of the same names.");
            return failedReport(text);
        }
    // The window opens: a Backup (of an earlier release, or one that could
    // not see this Restore's lock, or took a lock file removed under it)
    // that writes there from now on changes what is taken here.
    run.before = backupIdentities(folder);
    // A kept- folder that keeps files, beside files no record describes, is
    // what a copy of only the visible files of a stopped Backup looks like (a
    // Backup records itself before it keeps anything).
    QStringList keptHere = QDir(folder).entryList({QStringLiteral("kept-*")}, QDir::Dirs);
    keptHere.removeIf([&](const QString& name) {
        return QDir(folder + name).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    });
    run.record = BackupRecord::read(folder);
    rt::reachStep(QStringLiteral("restore read record"), folder);
    if (run.record.state == BackupRecord::None && !keptHere.isEmpty())
        return restoreRefused(
            QStringLiteral("Restore FAILED! The backup in %1 has no record of its files but holds "
                           "%2, as a Backup stopped part way leaves it, so it may hold files of "
                           "two backups. A backup folder is copied whole, hidden files too.\n"
                           "Restore from another backup.")
                .arg(folder, folder + keptHere.first() + QLatin1Char('/')));
    if (run.record.state == BackupRecord::Damaged)
        return restoreRefused(QStringLiteral("Restore FAILED! The record of the backup in %1 "
                                             "cannot be read, so it cannot be told whole: %2\n"
                                             "Restore from another backup.")
                                  .arg(folder, run.record.error));
    return std::nullopt;
}

// Copies the backup beside the files it replaces and checks each table
// there, as the program will open it, before anything is replaced; then
// closes the window: the copies are the files read at its opening, none of
// them or the record changed since, and they are of one backup as its
// record lists them.
Refusal stageCopies(RestoreRun& run) {
    const QString& folder = run.folder;
    QString why;
    for (const SetTable& t : setTables()) {
        // One work folder and journal for each folder, whatever paths reach it.
        const QString target = liveFolderOf(t.folder);
        auto& stage = run.stages[target];
        if (!stage) {
            removeAbandonedStages(target);
            stage = std::make_unique<Stage>();
            if (!stage->make(target, &why)) return restoreFailed(why);
        }
        if (!copyTable(t, folder, stage->path(), &why, t.folder))
            return restoreFailed(why.replace(stage->path(), t.folder));
        rt::Table copy;
        why = checkedOpen(copy, stage->path() + t.table, t);
        if (!why.isEmpty())
            return restoreRefused(
                QStringLiteral("Restore FAILED! The backup of %1 in %2 cannot be used.\n")
                    .arg(t.table, folder) +
                why.replace(stage->path(), folder));
        // The prayers' name index is rebuilt for the new prayers once they are in.
        const QString index = t.memo == QStringLiteral("prayers.dbt")
                                  ? rt::resolvePath(QStringLiteral("prname.ntx"), t.folder)
                                  : QString();
        run.set.append({t, stage.get(), target, index});
        rt::reachStep(QStringLiteral("restore copied"), folder + t.table);
    }
    for (const Placement& p : run.set)
        for (const QString& name : filesOf(p.table)) {
            const QByteArray hash = rt::contentHash(p.stage->path() + name, &why);
            if (hash.isEmpty()) return restoreFailed(why.replace(p.stage->path(), p.folder));
            run.hashes.insert(name, hash);
        }
    const Hashes after = backupIdentities(folder);
    QStringList changed;
    for (auto it = run.before.begin(); it != run.before.end(); ++it)
        if (it.value().isEmpty() || after.value(it.key()) != it.value() ||
            (it.key() != kBackupRecordName && run.hashes.value(it.key()) != it.value()))
            changed.append(it.key());
    if (!changed.isEmpty())
        return restoreRefused(
            QStringLiteral("Restore FAILED! Files of the backup in %1 changed while they "
                           "were being read, so they may be of two backups.\nChanged: %2.\n"
                           "Try again when no Backup into that folder is running.")
                .arg(folder, changed.join(QStringLiteral(", "))));
    if (const auto mix = run.record.mixOf(run.hashes))
        return restoreRefused(mixText(folder, run.record, *mix));
    return std::nullopt;
}

// True unless a current file is newer than its copy and the user, asked
// once, stops.
bool newerAccepted(const QString& folder, const std::function<bool()>& continueOverNewer) {
    for (const DataFile& f : dataFileSet())
        if (NEWERDATE(fileIn(f.folder, f.name), fileIn(folder, f.name))) return continueOverNewer();
    return true;
}

// Holds each current table for exclusive use until every file is in place,
// so that nobody uses the tables while they are replaced; a damaged one is
// held like any other, only another user's hold refuses. What a restore
// stopped before left of its old files beside them goes back to its kept
// folder first, for holding a table clears what is left beside it.
Refusal holdTables(RestoreRun& run) {
    QString why;
    for (const QString& target : liveFolders()) {
        rt::LiveLock lock;
        QStringList unreclaimed;
        if (lock.acquire(restoreLockPath(target)) && !settleStoppedRestore(target, &unreclaimed))
            return restoreFailed(unreclaimed.join(QLatin1Char('\n')));
    }
    for (const SetTable& t : setTables()) {
        auto hold = std::make_unique<tr::ExclusiveHold>();
        const QString table = fileIn(t.folder, t.table);
        if (rt::pathExists(t.table, t.folder) &&
            !hold->take(table, rt::memoFilePath(table), &why)) {
            if (!why.isEmpty()) return restoreFailed(why);
            return failedReport(QStringLiteral("Restore FAILED! %1 is in use in a window of this "
                                               "program or on another workstation. Close it and "
                                               "try again.")
                                    .arg(t.table));
        }
        run.held.push_back(std::move(hold));
    }
    return std::nullopt;
}

// Writes the states `states` of the pairs (one per placement) into the
// journal of each target folder. Once a pair is not placed as planned the
// restore has failed, and is told so should its last note not be written.
bool journalStates(RestoreRun& run, const QList<PairState>& states, QString* why) {
    const bool failing = std::any_of(states.begin(), states.end(), [](PairState s) {
        return s != PairState::Waiting && s != PairState::Placing && s != PairState::Placed;
    });
    for (auto& [target, note] : run.notes) {
        note.failed = failing;
        for (qsizetype i = 0; i < run.set.size(); ++i)
            for (RestoreNote::Entry& e : note.tables)
                if (run.set[i].folder == target && e.name == run.set[i].table.table) {
                    e.state = states[i];
                    e.old.onlyCopy = onlyKept(e.state);
                }
        if (!writeRestoreNote(target, note, why)) return false;
    }
    return true;
}

// Journals the restore in each target folder before anything is replaced,
// so that a restore that dies part way is told to whoever opens that folder
// next; written under the folder's restore lock, held until the journal is
// final. The kept- folders an earlier restore left stay named. The marks
// of each pair, the backup's and the one it replaces, are recorded, so that
// what is in place tells which it is whatever journal write failed.
Refusal startJournal(RestoreRun& run) {
    QString why;
    for (const auto& [target, stage] : run.stages) {
        auto& lock = run.journalLocks[target];
        lock = std::make_unique<rt::LiveLock>();
        if (!lock->acquire(restoreLockPath(target), &why)) {
            if (lock->refusal() == rt::LiveLock::CannotTell)
                return restoreRefused(QStringLiteral("Restore FAILED! ") +
                                      cannotTell(QStringLiteral("a Restore into %1").arg(target),
                                                 restoreLockPath(target)));
            if (lock->refusal() == rt::LiveLock::InUse)
                return restoreRefused(QStringLiteral("Restore FAILED! Another Restore into %1 is "
                                                     "running, or a workstation is telling what "
                                                     "one left there. Try again when it has "
                                                     "finished.")
                                          .arg(target));
            return restoreFailed(why);
        }
        removeEmptyKept(target);
        if (!stage->makeKept(&why)) return restoreFailed(why);
        const NoteRead& earlier = run.earlier[target] = readRestoreNote(target);
        RestoreNote& note = run.notes[target];
        note.from = run.folder;
        note.stages = {QDir::cleanPath(stage->path())};
        note.kept = stage->kept();
        if (earlier.state == rt::RecordRead::Whole)
            for (const QString& kept : earlier.note.keptFolders())
                if (pruneKept(kept, target)) note.earlierKept.append(kept);
    }
    for (Placement& p : run.set) {
        // A pair changed after the restore before stopped is kept as it is.
        const NoteRead& earlier = run.earlier[p.folder];
        if (earlier.state == rt::RecordRead::Whole)
            for (const RestoreNote::Entry& e : earlier.note.tables)
                p.keepOld = p.keepOld || (e.name == p.table.table && e.state == PairState::Changed);
        RestoreNote::Entry e;
        e.name = p.table.table;
        e.file = fileIn(p.folder, p.table.table);
        if (!describeOldPair(p, &e.old, &why) ||
            !markPair(p.stage->path() + p.table.table,
                      p.table.memo.isEmpty() ? QString() : p.stage->path() + p.table.memo,
                      &e.backup, &why))
            return restoreFailed(why.replace(p.stage->path(), p.folder));
        run.notes[p.folder].tables.append(e);
    }
    if (!journalStates(run, QList<PairState>(run.set.size(), PairState::Waiting), &why)) {
        for (const auto& [target, stage] : run.stages) QDir().rmdir(stage->kept());
        for (const auto& [target, read] : run.earlier) putBackRestoreNote(target, read);
        return restoreFailed(why);
    }
    return std::nullopt;
}

// Puts the checked copies in place, pair by pair, journaled before each step.
void placeSet(RestoreRun& run) {
    run.placed = putSetInPlace(run.set, run.held, &run.failure,
                               [&](const QList<PairState>& states, QString* why) {
                                   return journalStates(run, states, why);
                               });
    rt::reachStep(QStringLiteral("restore placed"), run.folder);
}

// Makes each journal final while the tables and its lock are held, so that
// no other restore's journal is removed or overwritten here; then lets the
// journal locks and the tables go.
void settleJournal(RestoreRun& run) {
    for (auto& [target, note] : run.notes) {
        bool touched = false;
        for (const RestoreNote::Entry& e : note.tables)
            touched = touched || (e.state != PairState::Waiting && e.state != PairState::Back);
        if (run.placed) {
            rt::removeRecord(target + QStringLiteral(".qfrestore"));
        } else if (!touched) {
            // What that one left is still to be told.
            putBackRestoreNote(target, run.earlier[target]);
        } else {
            note.failed = true;
            note.stages.clear();
            if (!run.failure.kept.contains(note.kept)) note.kept.clear();
            QString why;  // the work folders gone, the next start tells it as not completed
            writeRestoreNote(target, note, &why);
        }
    }
    run.journalLocks.clear();
    run.held.clear();
}

// Builds the prayers' name index again for the prayers now in place, where
// that table lives, when none is there; why it could not be, else empty.
QString rebuildPrayerIndex() {
    const QString prayersFolder = dataFolder();
    const QString index = rt::resolvePath(QStringLiteral("prname.ntx"), prayersFolder);
    if (QFileInfo::exists(index)) return {};
    rt::Table prayers;
    if (!prayers.open(rt::resolvePath(QStringLiteral("prayers.dbf"), prayersFolder),
                      {false, false}) ||
        !prayers.createIndex(index, QStringLiteral("PRNAME")))
        return prayers.lastError();
    return {};
}

// What the restore `run` ended with, for the window to tell.
SetReport tellRestore(const RestoreRun& run, const QString& indexProblem) {
    if (!run.placed) {
        SetReport report = failedReport(
            kRestoreFailed + run.failure.why +
            leftText(run.failure, QStringLiteral("Now the backup's"), kRestoreLeftAlone));
        // A pair whose going back is committed holds the designs of before.
        report.replaced = !run.failure.replaced.isEmpty();
        return report;
    }
    if (!indexProblem.isEmpty())
        return {false, true, kWarning,
                QStringLiteral("The data files were restored, but the prayer index could not be "
                               "built. Use Reindex Prayers Database. %1")
                    .arg(indexProblem)};
    QString text =
        QStringLiteral("Data files have been successfully restored from %1.").arg(run.folder);
    if (liveFolders().size() > 1)
        text += QStringLiteral(" Designs, prayers and addresses were restored to %1.")
                    .arg(dataFolder());
    std::map<QString, QStringList> keptChanged;  // by kept folder
    // Only what is there: a table or memo deleted after the stop has no copy.
    for (const Placement& p : run.set)
        if (p.keepOld)
            for (const QString& f : filesOf(p.table))
                if (QFileInfo::exists(p.stage->kept() + f)) keptChanged[p.stage->kept()] += f;
    for (const auto& [kept, files] : keptChanged)
        text += QStringLiteral(
                    "\nThe tables changed after the earlier restore stopped are kept "
                    "as they were in %1: %2.")
                    .arg(kept, files.join(QStringLiteral(", ")));
    // No journal names them any more.
    QStringList earlierKept;
    for (const auto& [target, note] : run.notes)
        for (const QString& kept : note.earlierKept)
            if (QFileInfo(kept).isDir()) earlierKept.append(kept);
    if (!earlierKept.isEmpty())
        text += QStringLiteral("\nFiles an earlier restore replaced are kept in %1.")
                    .arg(earlierKept.join(QStringLiteral(", ")));
    return {true, true, QStringLiteral("Restore is complete"), text};
}

}  // namespace

SetReport restoreSet(const QString& folder, const std::function<bool()>& continueOverNewer) {
    if (isLiveFolder(folder))
        return failedReport(
            QStringLiteral("Restore FAILED! Destination folder can not be the same as the source "
                           "folder. Choose another source."));
    RestoreRun run;
    run.folder = folder;
    if (Refusal refused = readBackup(run)) return *refused;
    if (Refusal refused = stageCopies(run)) return *refused;
    if (!newerAccepted(folder, continueOverNewer)) return {};
    if (Refusal refused = holdTables(run)) return *refused;
    if (Refusal refused = startJournal(run)) return *refused;
    placeSet(run);
    settleJournal(run);
    return tellRestore(run, rebuildPrayerIndex());
}

struct SettledRestores::Folders {
    QMap<QString, RestoreNote> notes;        // each journal as settled
    QMap<QString, QByteArray> raw;           // and as left on disk
    QMap<QString, QStringList> unreclaimed;  // why files could not be given back
};

SettledRestores reclaimKeptFiles() {
    auto settled = std::make_shared<SettledRestores::Folders>();
    for (const QString& folder : liveFolders()) {
        rt::LiveLock lock;
        if (!lock.acquire(restoreLockPath(folder))) continue;
        QStringList unreclaimed;  // told by the start's account of the restore
        std::optional<RestoreNote> note;
        settleStoppedRestore(folder, &unreclaimed, &note);
        if (!note) continue;
        settled->notes.insert(folder, *note);
        settled->raw.insert(folder, readRestoreNote(folder).raw);
        settled->unreclaimed.insert(folder, unreclaimed);
    }
    return {settled};
}

void guardUnkeptFiles() {
    tr::setDiscardGuard([](const QString& work) {
        const QString folder = QFileInfo(work).absolutePath() + QLatin1Char('/');
        const NoteRead read = readRestoreNote(folder);
        if (read.state != rt::RecordRead::Whole) return QString();
        for (const RestoreNote::Entry& e : read.note.tables)
            if (const QString file = keptOnlyAt(e.old, work); !file.isEmpty())
                return QStringLiteral(
                           "%1 holds the only copy of %2 as it was before a restore replaced "
                           "it, and could not be moved to %3. The table is not opened until "
                           "a start of the program has moved it there.")
                    .arg(work, file, QFileInfo(e.old.keptTable).absolutePath() + QLatin1Char('/'));
        return QString();
    });
}

UnfinishedRestore unfinishedRestore(const SettledRestores& settled) {
    UnfinishedRestore told;
    for (const QString& folder : liveFolders()) {
        // A journal is rewritten or removed only under the lock a restore
        // writes it under; while a restore holds it, its journal is its own.
        // Where this user can make no lock, the journal is told, not changed.
        rt::LiveLock lock;
        const bool locked = lock.acquire(restoreLockPath(folder));
        if (!locked && lock.refusal() == rt::LiveLock::InUse) continue;
        // What this start settled already is told as it was found then.
        QStringList unreclaimed;
        std::optional<RestoreNote> found;
        if (locked && settled.folders && settled.folders->notes.contains(folder) &&
            readRestoreNote(folder).raw == settled.folders->raw.value(folder)) {
            found = settled.folders->notes.value(folder);
            unreclaimed = settled.folders->unreclaimed.value(folder);
        } else if (locked) {
            settleStoppedRestore(folder, &unreclaimed, &found);
        }
        removeAbandonedStages(folder);
        if (locked) removeEmptyKept(folder);
        const NoteRead read = readRestoreNote(folder);
        const QString lead =
            folder == rt::startFolder()
                ? QStringLiteral("The last restore")
                : QStringLiteral("The last restore of the data folder %1").arg(folder);
        QString text;
        if (read.state == rt::RecordRead::Damaged) {
            // Never taken for no note: what it held is not known.
            text = QStringLiteral(
                       "%1 left a note that cannot be read: %2\nLook for kept- folders "
                       "in %3; they hold the files a restore replaced.")
                       .arg(lead, read.error, folder);
            told.lasting = true;
            told.keeps = true;
            told.notes.insert(folder, read.raw);
        } else if (read.state == rt::RecordRead::Whole && !read.note.running()) {
            rt::reachStep(QStringLiteral("start read journal"), folder);
            // Each table is told by where its pair stands, as the settle
            // found it; one not settled here (this user cannot) as found now.
            RestoreNote note = found ? *found : read.note;
            QStringList fromBackup, asBefore, changed, changedRecords;
            QList<Unkept> unkept;
            const QList<SetTable> set = setTables();
            for (RestoreNote::Entry& t : note.tables) {
                if (!found) {
                    t.state = standing(t);
                    t.old.onlyCopy = onlyKept(t.state);
                }
                unkept += unkeptFiles(t.old);
                if (t.state == PairState::Changed) {
                    changed.append(t.name);
                    for (const SetTable& s : set)
                        if (s.table == t.name) changedRecords.append(s.records);
                } else if (t.state == PairState::Placed || t.state == PairState::Stays) {
                    fromBackup.append(t.name);
                } else {
                    asBefore.append(t.name);
                }
            }
            if (!locked)
                for (const Unkept& u : unkept)
                    unreclaimed.append(
                        QStringLiteral("The replaced file %1 is still %2 %3; a start of the "
                                       "program by a user who can write in %4 moves it to %5.")
                            .arg(u.file,
                                 u.setAside ? QStringLiteral("kept as")
                                            : QStringLiteral("under the work name"),
                                 u.at, folder, u.kept));
            const bool underWorkName = std::any_of(unkept.begin(), unkept.end(),
                                                   [](const Unkept& u) { return !u.setAside; });
            // The kept folder stays named while a file of it is elsewhere,
            // and is named again by the start that moves one in.
            if (note.kept.isEmpty())
                for (const RestoreNote::Entry& t : note.tables)
                    if (note.kept.isEmpty() && t.old.onlyCopy && !t.old.keptTable.isEmpty())
                        note.kept = QFileInfo(t.old.keptTable).absolutePath() + QLatin1Char('/');
            const bool keeps = !note.kept.isEmpty() && (locked ? pruneKept(note.kept, folder)
                                                               : QFileInfo(note.kept).isDir());
            if (!keeps && unkept.isEmpty()) note.kept.clear();
            QStringList earlierKept;
            for (const QString& kept : note.earlierKept)
                if (locked ? pruneKept(kept, folder) : QFileInfo(kept).isDir())
                    earlierKept.append(kept);
            note.earlierKept = earlierKept;
            // Stopped once every table was in place, only its closing steps were left.
            const bool allPlaced = !note.failed && asBefore.isEmpty() && changed.isEmpty();
            const bool touched = !fromBackup.isEmpty() || !changed.isEmpty();
            text = lead + QStringLiteral(" from %1 ").arg(note.from);
            text += note.failed ? QStringLiteral("could not be completed.")
                    : allPlaced ? QStringLiteral("was stopped after every table was in place.")
                                : QStringLiteral("was interrupted.");
            if (!fromBackup.isEmpty())
                text += QStringLiteral("\nTaken from the backup: %1.")
                            .arg(fromBackup.join(QStringLiteral(", ")));
            else if (!touched)
                text += QStringLiteral("\nNo table was taken from the backup.");
            if (!changed.isEmpty()) {
                QString records = changedRecords.isEmpty()
                                      ? QStringLiteral("records")
                                      : changedRecords.join(QStringLiteral(" or "));
                records[0] = records[0].toUpper();
                text += QStringLiteral(
                            "\nChanged since it stopped, so neither the backup's nor as they "
                            "were: %1.\n%2 were saved, deleted or copied there after it stopped.")
                            .arg(changed.join(QStringLiteral(", ")), records);
            }
            if (!asBefore.isEmpty() && touched)
                text += QStringLiteral("\nAs they were before it: %1.")
                            .arg(asBefore.join(QStringLiteral(", ")));
            for (const QString& why : unreclaimed) text += QLatin1Char('\n') + why;
            if (keeps)
                text += (unkept.isEmpty()
                             ? QStringLiteral("\nThe files it replaced are kept in %1.")
                             : QStringLiteral("\nThe other files it replaced are kept in %1."))
                            .arg(note.kept);
            if (!earlierKept.isEmpty())
                text += QStringLiteral("\nFiles an earlier restore replaced are kept in %1.")
                            .arg(earlierKept.join(QStringLiteral(", ")));
            told.keeps = told.keeps || keeps || !earlierKept.isEmpty() || !unkept.isEmpty();
            if (!allPlaced)
                text += QStringLiteral("\nRun Restore from that folder again to complete it.");
            if (!changed.isEmpty())
                text += QStringLiteral(
                    " It puts the backup's tables in place of the changed ones and keeps "
                    "those as they are now in a kept- folder that its message names.");
            if (!touched && unkept.isEmpty() && note.keptFolders().isEmpty()) {
                // nothing of it is left to tell again
                if (locked) rt::removeRecord(folder + QStringLiteral(".qfrestore"));
            } else {
                QString why;
                if (locked) writeRestoreNote(folder, note, &why);
                told.lasting = true;
                // A file under its work name is its only copy, which the
                // journal keeps from being cleared: not dismissed.
                if (underWorkName)
                    text += QStringLiteral(
                        "\nThis is told at every start until that file has been moved.");
                else
                    told.notes.insert(folder, readRestoreNote(folder).raw);
            }
        }
        if (text.isEmpty()) continue;
        if (!told.text.isEmpty()) told.text += QStringLiteral("\n\n");
        told.text += text;
    }
    return told;
}

void dismissUnfinishedRestore(const UnfinishedRestore& told) {
    for (auto it = told.notes.begin(); it != told.notes.end(); ++it) {
        // Only the note that was shown: one another restore has left since
        // is told at the next start.
        rt::LiveLock lock;
        if (lock.acquire(restoreLockPath(it.key())) && readRestoreNote(it.key()).raw == it.value())
            rt::removeRecord(it.key() + QStringLiteral(".qfrestore"));
    }
}

}  // namespace qf::shell
