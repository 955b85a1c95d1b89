// Backup and Restore of the data-file set.
//
// Files on disk and their states:
// - Backup folder: the six files of the set; ".qfbackup", the record of
//   the backup there (backuprecord.h): whole (the content identity of each
//   file, written last) or begun (a Backup replacing it did not finish: the
//   files it puts in, those of the last whole backup, its kept- folder);
//   ".qfbackup.lock", held while a Backup into the folder runs, and shared
//   by the Restores that read from it.
// - Start folder and data folder, while a Restore replaces tables there (or,
//   for one this user may not write whose tables are links into one folder
//   it may, that folder: restoreLodging):
//   ".qfrestore", its journal (restorejournal.h), running while the lock of
//   its work folder is held. A restore that runs no more is never left in
//   use: whoever comes next (a start, any open of a table of that folder on
//   any workstation, Backup, Restore) puts it right first (putright.h), the
//   same way every time: back to the pairs it replaced, or, once every pair
//   of its set was in place, forward. The journal then records which, for
//   each workstation to tell once. It is written, rewritten and removed
//   only under ".qfrestore.lock", through a RestoreJournal.
// - Both: ".qfstage-<random>/", a work folder of checked copies, with
//   ".qfstage-<random>.run" beside it, the lock its run holds; a folder whose
//   lock nobody holds is removed by whoever meets it (workfolder.h).
//   "kept-<date>-<time>/": the files a Backup or Restore replaced, until it
//   completes; kept when they stay replaced, and never removed while a file
//   in it is not in place. A restore's is shown only once its journal names
//   it. A pair found in place that is neither the backup's nor the one a
//   restore replaced is kept there as "found-<name>".
//   "kept-<date>-<time>-<file>": beside the tables, a replaced file that a
//   stopped return left under its work name and that could not go into its
//   kept- folder; no open clears it, and a later start moves it in. One that
//   cannot be set aside either stays under its work name, and every open of
//   its table refuses while the journal names it there.
// - The folder a table's link leads to (a share): "kept-<date>-<time>-<file>",
//   the file a Restore replaced there, kept beside it on its own disk until
//   the Restore completes, so that going back is a rename there.
// Nothing is inferred from what is found: what the records say, the files'
// marks (content identities) and the locks decide.
#include "keeping/backupset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>

#include "common/settingsvalues.h"
#include "data/steprights.h"
#include "data/tableproblem.h"
#include "keeping/backuprecord.h"
#include "keeping/placement.h"
#include "keeping/putright.h"
#include "keeping/restorejournal.h"
#include "keeping/setfiles.h"
#include "keeping/workfolder.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/flushwatch.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"

namespace qf::shell {

namespace {

namespace tr = rt::tablereplace;

const QString kWarning = QStringLiteral("WARNING!!!");
const QString kBackup = QStringLiteral("Backup");
const QString kRestore = QStringLiteral("Restore");

SetReport failedReport(const QString& text) {
    return {false, false, kWarning, text, {}};
}

// `why`, and on a line of its own what frees the cause `error` (errno) of a
// write that failed at `where`, where the clerk can free it (a disk that can
// only be read, no right to write, no room, a file's size limit, a disk that
// does not answer), after which `command` ("Backup", "Restore") is run
// again; `why` as it is for any other cause.
QString withRemedyToRunAgain(const QString& why, int error, const QString& where,
                             const QString& command) {
    QString fix;
    if (writeCause(error, rt::cleanPath(where), &fix) == PutRight::Cause::Unreached &&
        rt::failCauseOf(error, rt::FailCause::Damaged) != rt::FailCause::Unreached)
        return why;
    return rt::withRemedy(why, rt::failCauseOf(error), rt::cleanPath(where),
                          QStringLiteral(", then run %1 again.").arg(command));
}

QString dataSize(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// The size of the ordinary file the name `name` of `folder` stands for
// (rt::resolve: where a link the link rule lets be followed leads); nullopt
// where it stands for none.
std::optional<qint64> reachedSize(const rt::Folder& folder, const QString& name) {
    const std::optional<rt::Resolved> file = rt::resolve(folder, name);
    return file ? file->folder.fileSize(file->name) : std::nullopt;
}

// The content identity of the file the name `name` of `folder` stands for;
// empty, with `why`, where it cannot be read.
QByteArray hashOf(const rt::Folder& folder, const QString& name, QString* why = nullptr) {
    QString words;
    const std::optional<rt::Resolved> file = rt::resolve(folder, name, &words);
    if (!file) {
        if (why) *why = QStringLiteral("Cannot read %1: %2").arg(folder.pathOf(name), words);
        return {};
    }
    return rt::contentHash(file->folder, file->name, why);
}

// The room a Backup into `folder` needs there for files of the sizes
// `sizes`, each in whole blocks of that disk, and 64 KB for its record and
// folders; with the room free there. False where the disk does not tell.
bool roomFor(const rt::Folder& folder, const QList<qint64>& sizes, qint64* needed, qint64* free) {
    struct statvfs fs {};
    if (::fstatvfs(folder.fd(), &fs) != 0) return false;
    const qint64 block = qMax<qint64>(1, qint64(fs.f_frsize));
    *needed = 64 * 1024;
    for (const qint64 size : sizes) *needed += (size + block - 1) / block * block;
    *free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    return true;
}

// Lets its owner write the ordinary file `name` of `folder` where this user
// owns it: a backup's file is the clerk's own, whatever the rights of the
// table it was copied from (a table copied from read-only media is
// read-only to everyone), so that the next Backup can replace it. A file of
// another user, or none, is left as it is; false with `why` where the
// rights of this user's own cannot be changed.
bool ownWritable(const rt::Folder& folder, const QString& name, QString* why) {
    const rt::Fd fd = folder.openFile(name, why);
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return !fd && errno == ENOENT;
    if (st.st_mode & S_IWUSR) return true;
    // Only its owner may change its rights: another's is left as it is.
    if (::fchmod(fd.get(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0 || errno == EPERM)
        return true;
    if (why) *why = rt::systemWords(errno);
    return false;
}

// The sizes of the files of the set the program keeps, reached through the
// live folders `live`.
QList<qint64> liveSizes(const SetFolders& live) {
    QList<qint64> sizes;
    for (const DataFile& f : dataFileSet()) {
        const rt::Folder& folder = live.at(liveFolderOf(f.folder));
        if (const std::optional<qint64> size = reachedSize(folder, rt::nameIn(folder, f.name)))
            sizes.append(*size);
    }
    return sizes;
}

// Why the names of the set in `folder` (and its record and `lock`, each as
// itself) are no set of their own (notASetOfItsOwn), each reached as a step
// writes or reads it; empty where they are.
QStringList namesOfTheLiveSet(const rt::Folder& folder, const LiveSet& live, const QString& lock) {
    QStringList names;
    std::vector<rt::Resolved> reached;
    for (const DataFile& f : dataFileSet())
        if (std::optional<rt::Resolved> file = rt::resolve(folder, rt::nameIn(folder, f.name))) {
            names.append(file->asked);
            reached.push_back(std::move(*file));
        }
    // A record or lock is replaced or opened as the name itself.
    for (const QString& name : {kBackupRecordName, lock})
        if (folder.describe(name).kind == rt::NameOnDisk::File)
            if (std::optional<rt::Resolved> file = rt::resolve(folder, name)) {
                names.append(folder.pathOf(name));
                reached.push_back(std::move(*file));
            }
    QList<const rt::Resolved*> files;
    for (const rt::Resolved& file : reached) files.append(&file);
    return notASetOfItsOwn(live, names, files);
}

// The same for the pairs `pairs` a step reached.
QStringList pairsOfTheLiveSet(const LiveSet& live, const QList<const tr::TableFiles*>& pairs) {
    QStringList names;
    QList<const rt::Resolved*> files;
    for (const tr::TableFiles* pair : pairs)
        for (const rt::Resolved* file : {&pair->table, &pair->memo})
            if (file->found.kind != rt::NameOnDisk::Nothing || file->throughLink()) {
                names.append(file->asked);
                files.append(file);
            }
    return notASetOfItsOwn(live, names, files);
}

}  // namespace

namespace {

// When the file reached as `file` was last changed; invalid where nothing is
// there.
QDateTime changedAt(const std::optional<rt::Resolved>& file) {
    struct stat st {};
    if (!file || ::fstatat(file->folder.fd(), QFile::encodeName(file->name).constData(), &st,
                           AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                          st.st_mtim.tv_nsec / 1000000);
}

// Whether `ta` is later than `tb` by date, then by time of day in whole
// seconds; false when either is not known.
bool newerDate(const QDateTime& ta, const QDateTime& tb) {
    if (!ta.isValid() || !tb.isValid()) return false;
    if (ta.date() != tb.date()) return ta.date() > tb.date();
    const QString format = QStringLiteral("HH:mm:ss");
    return ta.time().toString(format) > tb.time().toString(format);
}

}  // namespace

bool NEWERDATE(const QString& current, const QString& copy) {
    return newerDate(changedAt(rt::resolve(current)), changedAt(rt::resolve(copy)));
}

namespace {

// What stops a step of a Backup or Restore; none when it went through.
using Refusal = std::optional<SetReport>;

const QString kBackupFailed =
    QStringLiteral("An error has occurred, backup is unusable and will be terminated.\n");

// One Backup into `folder`, as its steps hand it on. What it holds goes in
// the reverse order: the backup folder's tables, then the tables read, the
// work folder, the folder's lock last.
struct BackupRun {
    QString folder;
    rt::Folder at;                   // the backup folder, opened once
    SetFolders live;                 // the folders of the tables backed up
    std::optional<LiveSet> liveSet;  // their files and folders, as reached
    rt::LiveLock running;            // the backup folder's lock
    BackupRecord earlier;            // the record found there
    QStringList earlierKept;     // kept- folders of backups stopped before, that still keep files
    QList<qint64> earlierSizes;  // the sizes of the files of the set there
    Stage stage;
    std::vector<std::unique_ptr<rt::Table>> reading;  // the live tables, held while copied
    QList<Placement> set;
    Hashes files;           // the identities of the checked copies
    Holds held;             // the backup folder's tables
    BackupWaiting waiting;  // told a wait for a table in use elsewhere
};

// The line that ends every refusal of a Backup into `folder`.
QString leftAlone(const QString& folder) {
    return QStringLiteral("\nThe files in %1 were left as they were.").arg(folder);
}

// A Backup into `folder` that failed for `why` (with the error `error`, at
// `where` where that is not the folder) before it replaced anything.
SetReport backupFailed(const QString& folder, const QString& why, int error = 0,
                       const QString& where = QString()) {
    return failedReport(
        kBackupFailed +
        withRemedyToRunAgain(why, error, where.isEmpty() ? folder : where, kBackup) +
        leftAlone(folder));
}

// A Backup into `folder` refused for `why` (with the error `error`).
SetReport backupRefused(const QString& folder, const QString& why, int error) {
    return failedReport(QStringLiteral("Backup FAILED! ") +
                        withRemedyToRunAgain(why, error, folder, kBackup) + leftAlone(folder));
}

// A Backup into `folder` refused for the table file `file`, held elsewhere.
SetReport backupInUse(const QString& folder, const QString& file) {
    return failedReport(QStringLiteral("Backup FAILED! %1 is in use in a window of this program "
                                       "or on another workstation.\n%2")
                            .arg(file, rt::remedyFor(rt::FailCause::InUse, file,
                                                     QStringLiteral(", then run Backup again."))) +
                        leftAlone(folder));
}

// Refuses the Backup `run` where the disk of its folder has no room for
// files of the sizes `sizes` (roomFor), named as `what`.
Refusal noRoomFor(const BackupRun& run, const QList<qint64>& sizes, const QString& what) {
    const QString& folder = run.folder;
    qint64 needed = 0, free = 0;
    if (!roomFor(run.at, sizes, &needed, &free) || free >= needed) return std::nullopt;
    return failedReport(QStringLiteral("Backup FAILED! There is no room in %1 for %2: it needs %3 "
                                       "and has %4 free.\n%5")
                            .arg(folder, what, dataSize(needed), dataSize(free),
                                 rt::remedyFor(rt::FailCause::NoRoom, folder,
                                               QStringLiteral(", then run Backup again."))) +
                        leftAlone(folder));
}

// Refuses a live folder as the destination, and a set with a file missing.
Refusal refuseSource(const QString& folder) {
    if (isLiveFolder(folder))
        return failedReport(
            QStringLiteral("Backup FAILED! Destination folder can not be the same as the source "
                           "folder. Choose another destination."));
    for (const DataFile& f : dataFileSet())
        if (!rt::pathExists(f.name, f.folder)) {
            const QString missing = QStringLiteral("The file %1 is not there").arg(f.path());
            const QString unread = settingsUnreadFor(missing);
            return failedReport(
                QStringLiteral("Data file missing, backup is unusable and will be terminated.\n") +
                (unread.isEmpty() ? missing + QLatin1Char('.') : unread));
        }
    return std::nullopt;
}

// Refuses a Backup into `folder` whose names lead onto the data files
// (`told`, notASetOfItsOwn): a backup there would be them, not a copy.
Refusal backupOfItself(const QString& folder, const QStringList& told) {
    if (told.isEmpty()) return std::nullopt;
    return failedReport(
        QStringLiteral("Backup FAILED! A backup in %1 would be no copy of the data files:\n%2.\n"
                       "Choose an empty folder of your own, or have the %3 removed, then run "
                       "Backup again.")
            .arg(folder, told.join(QStringLiteral(".\n")),
                 told.size() > 1 ? QStringLiteral("links") : QStringLiteral("link")) +
        leftAlone(folder));
}

// Refuses a Backup into `folder` (opened as `at`) where names of the set
// there are links the link rule refuses: every one of them named at once, in
// the rule's words, and what frees each, so that one round frees the Backup.
Refusal refusedLinks(const QString& folder, const rt::Folder& at) {
    QStringList told, remedies;
    for (const DataFile& f : dataFileSet()) {
        const QString there = rt::nameIn(at, f.name);
        QString words, link;
        if (rt::resolve(at, there, &words, &link) || errno != EPERM) continue;
        told.append(
            rt::sentence(QStringLiteral("Cannot open %1: %2").arg(at.pathOf(there), words)));
        // One link or folder on the way to several names: its remedy once.
        const QString remedy = rt::remedyFor(rt::FailCause::NoRight, link, QString());
        if (!remedies.contains(remedy)) remedies.append(remedy);
    }
    if (told.isEmpty()) return std::nullopt;
    for (qsizetype i = 1; i < remedies.size(); ++i) remedies[i][0] = remedies[i][0].toLower();
    return failedReport(
        QStringLiteral("Backup FAILED! %1\n%2, then run Backup again.")
            .arg(told.join(QLatin1Char('\n')), remedies.join(QStringLiteral("; "))) +
        leftAlone(folder));
}

// Opens the backup folder and the live folders once, for every step to act
// through; refuses, before anything is written, a folder whose names a
// Backup writes are, or lead to, the data files or their folders, or are
// links the link rule refuses; then
// takes the backup folder's lock, exclusive: Restores from it take it
// shared.
Refusal lockBackupFolder(BackupRun& run) {
    const QString& folder = run.folder;
    QString why;
    run.at = rt::openFolder(folder, &why);
    if (!run.at.isOpen())
        return backupRefused(folder, QStringLiteral("Cannot open %1: %2").arg(folder, why), errno);
    QString at;
    if (!run.live.open(&why, &at)) {
        const int cause = errno;
        return backupFailed(folder, why, cause, at);
    }
    run.liveSet.emplace(run.live);
    if (Refusal refused =
            backupOfItself(folder, namesOfTheLiveSet(run.at, *run.liveSet, kBackupLockName)))
        return refused;
    if (Refusal refused = refusedLinks(folder, run.at)) return refused;
    if (run.running.acquire(run.at, kBackupLockName, &why)) return std::nullopt;
    // Nobody holds a lock file that is no file: named as what it is.
    QString fix;
    if (const QString what = lockNotAFile(run.at, kBackupLockName, &fix); !what.isEmpty())
        return failedReport(
            QStringLiteral("Backup FAILED! %1\n%2, then run Backup again.").arg(what, fix) +
            leftAlone(folder));
    switch (run.running.refusal()) {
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
                leftAlone(folder));
        default:
            return backupRefused(folder, why, run.running.cause());
    }
}

// Reads what the backups before this one left: abandoned work folders and
// empty kept- folders go, the record is read, and when it says a Backup was
// begun, the earlier backup's files that a stopped return left under work
// names go back to its kept folder before anything settles them; the kept-
// folders of stopped backups that still keep files stay named.
Refusal takeUpEarlier(BackupRun& run) {
    const QString& folder = run.folder;
    const rt::Folder& at = run.at;
    removeAbandonedStages(at);
    removeEmptyKept(at);
    run.earlier = BackupRecord::read(at);
    const BackupRecord& earlier = run.earlier;
    if (earlier.state != BackupRecord::Unfinished) return std::nullopt;
    QString why;
    const auto stopped = [&] {
        return failedReport(kBackupFailed + why +
                            QStringLiteral("\nNothing else in %1 was changed.").arg(folder));
    };
    if (!earlier.kept.isEmpty())
        for (const SetTable& t : setTables()) {
            OldPair old = oldPairOf(at, t, earlier.kept);
            // A file a record does not list is taken as none there.
            old.marks = {earlier.whole.value(t.table, kNoFile),
                         t.memo.isEmpty() ? kNoFile : earlier.whole.value(t.memo, kNoFile)};
            OldPairAt pair;
            if (!pair.reach(at, old, &why)) return stopped();
            if (Refusal refused =
                    backupOfItself(folder, pairsOfTheLiveSet(*run.liveSet, {&pair.files})))
                return refused;
            // A committed replace is looked at as its next open finishes it.
            const bool committed = tr::leftover(pair.files) == tr::Leftover::Committed;
            QString unread;
            const auto mark = [&](const rt::Resolved& file) {
                const QString work = tr::workName(file);
                return committed && file.folder.describe(work).kind != rt::NameOnDisk::Nothing
                           ? identityOf(file.folder, work, &unread)
                           : identityOf(file, &unread);
            };
            const PairMarks now{mark(pair.files.table),
                                t.memo.isEmpty() ? kNoFile : mark(pair.files.memo)};
            pair.pair.onlyCopy =
                now.table.isEmpty() || now.memo.isEmpty() || !isPair(now, old.marks);
            if (!reclaimKept(pair, &why)) return stopped();
        }
    for (const QString& kept : earlier.earlierKept + QStringList{earlier.kept})
        if (!kept.isEmpty() && pruneKept(at, kept)) run.earlierKept.append(kept);
    return std::nullopt;
}

// Refuses, before anything is written, a name of the set in the backup
// folder that is no file (a folder, a link to nothing): no earlier backup's
// file to keep and replace, named and left as it is. Then the room: every
// file of the earlier backup is copied to the kept folder before the new one
// takes its name (a return needs no room: where it cannot make a second
// name of a kept file, the kept file itself goes back), so the disk has room
// for the new copies and a copy of the earlier files beside them.
Refusal roomForBackup(BackupRun& run) {
    const QString& folder = run.folder;
    for (const DataFile& f : dataFileSet()) {
        const QString there = rt::nameIn(run.at, f.name);
        const rt::NameOnDisk name = run.at.describe(there);
        if (name.kind == rt::NameOnDisk::Nothing || name.reachesFile()) {
            if (const std::optional<qint64> size = reachedSize(run.at, there))
                run.earlierSizes.append(*size);
            continue;
        }
        const QString file = run.at.pathOf(there);
        return failedReport(QStringLiteral("Backup FAILED! %1 cannot be replaced: %2.\n%3")
                                .arg(file, name.notAFile(),
                                     rt::remedyFor(rt::FailCause::NameTaken, file,
                                                   QStringLiteral(", then run Backup again."))) +
                            leftAlone(folder));
    }
    const bool hasEarlier = !run.earlierSizes.isEmpty();
    return noRoomFor(run, liveSizes(run.live) + run.earlierSizes,
                     hasEarlier ? QStringLiteral("the new backup and a copy of the one there, "
                                                 "kept while the new one replaces it")
                                : QStringLiteral("the new backup"));
}

// Opens the live table `t` for reading into `current`, as a Backup copies
// it: another user's exclusive use (a pack, a reindex) is waited for a
// while, told to `waiting` while it lasts. Empty when it opened; else why
// no backup of it can be made, the table named as the clerk knows it, with
// what frees its own cause (one this user may not read is no damaged table).
QString openForCopy(const rt::Folder& live, const SetTable& t, rt::Table& current,
                    const BackupWaiting& waiting) {
    constexpr int kWaits = 100;  // five seconds in all
    bool told = false;
    const auto waited = qScopeGuard([&] {
        if (told) waiting({});
    });
    for (int wait = 0;; ++wait) {
        bool wrongKind = false;
        const QString why = checkedOpen(current, live, tableNameIn(live, t), t, &wrongKind);
        if (wrongKind)
            return QStringLiteral("Backup FAILED! %1\nA backup of it could not be restored.")
                .arg(why);
        if (!why.isEmpty())
            return QStringLiteral("Backup FAILED! ") +
                   data::unreadableProblem(t.what, why, current.guarded(), current.cause(),
                                           current.causeAt());
        if (current.isOpen()) return {};
        if (wait == kWaits)
            return QStringLiteral("Backup FAILED! ") + data::tableProblem(t.what, current);
        if (!told && waiting) {
            told = true;
            waiting(QStringLiteral("%1 is in use at another workstation: Backup waits up to five "
                                   "seconds for it to be closed there.")
                        .arg(t.what));
        }
        QThread::msleep(50);
    }
}

// Where this user may not read two or more of the live tables' files (or
// use them, where only who could have put them there refuses), all of them
// at once, with what frees them; empty otherwise (a file alone is told by
// its open).
QString unreadableSet(const SetFolders& live) {
    QList<data::StepTable> tables;
    for (const SetTable& t : setTables())
        tables.append({t.what, tableNameIn(live.of(t), t), data::StepTable::Read, &live.of(t)});
    const QString refused = data::stepRefusal(tables, QStringLiteral("cannot be read."), 2,
                                              QStringLiteral("cannot be used."));
    return refused.isEmpty() ? refused : QStringLiteral("Backup FAILED! ") + refused;
}

// Copies each live table into a work folder in the backup folder and checks
// the copy as a restore checks it, taken again when it is not whole (another
// workstation writes): every table is held for reading from the first copy
// to the last, so that no pack, and no Restore on another workstation,
// changes a table of the set between the copies of two of them. Then the
// copies' identities are taken.
Refusal copyTables(BackupRun& run) {
    const QString& folder = run.folder;
    QString why;
    if (!run.stage.make(run.at, &why)) return backupRefused(folder, why, errno);
    if (const QString refused = unreadableSet(run.live); !refused.isEmpty())
        return failedReport(refused + leftAlone(folder));
    for (const SetTable& t : setTables()) {
        rt::Table& current = *run.reading.emplace_back(std::make_unique<rt::Table>());
        if (const QString refused = openForCopy(run.live.of(t), t, current, run.waiting);
            !refused.isEmpty())
            return failedReport(refused + leftAlone(folder));
        QString where;
        const std::optional<tr::TableFiles> from = reachTable(run.live.of(t), t, &why, &where);
        if (!from) return backupFailed(folder, why, errno, where);
        constexpr int kTries = 3;
        for (int attempt = 1;; ++attempt) {
            // Read in the backup folder by nobody who could not reach the
            // table where it lives.
            if (!copyTable(t, *from, run.stage.work(), &why, nullptr, &run.at)) {
                const int error = errno;
                return backupFailed(folder, why.replace(run.stage.path(), folder), error);
            }
            rt::Table copy;
            why = checkedOpen(copy, run.stage.work(), t.table, t);
            if (why.isEmpty()) break;
            // Refused, not changing: trying again changes nothing.
            if (copy.cause() == rt::FailCause::NoRight ||
                copy.cause() == rt::FailCause::NoRightToChange ||
                copy.cause() == rt::FailCause::NoRightToRead)
                return backupFailed(folder, why.replace(run.stage.path(), folder), EPERM,
                                    QString(copy.causeAt()).replace(run.stage.path(), folder));
            if (attempt == kTries)
                return failedReport(
                    QStringLiteral("Backup FAILED! The copy of %1 was not whole in %2 "
                                   "tries while it was being changed: %3\nTry again "
                                   "when the other workstations have finished saving.")
                        .arg(t.table)
                        .arg(kTries)
                        .arg(why.replace(run.stage.path(), folder)) +
                    leftAlone(folder));
        }
        for (const QString& name : filesOf(t))
            if (!ownWritable(run.stage.work(), name, &why)) {
                const int error = errno;
                return backupFailed(
                    folder,
                    QStringLiteral("Cannot let this user write the copy of %1: %2").arg(name, why),
                    error);
            }
        // The backup folder's pair it replaces is reached once it is held.
        run.set.append({t, &run.stage, folder, nullptr, QString()});
        rt::reachStep(QStringLiteral("backup copied"), from->table.asked);
    }
    run.reading.clear();
    run.files = hashesIn(run.stage.work(), &why);
    if (run.files.size() == dataFileSet().size()) return std::nullopt;
    // A copy whose name another who may write in the folder swapped meanwhile
    // (for a link, a folder) is no copy: told by the table it is of.
    for (const DataFile& f : dataFileSet())
        if (const rt::NameOnDisk copy = run.stage.work().describe(f.name);
            !run.files.contains(f.name) && copy.kind != rt::NameOnDisk::File)
            return failedReport(
                QStringLiteral("Backup FAILED! The copy of %1 that Backup made in %2 was replaced "
                               "while it ran: it is now %3.\nChoose a backup folder that only you "
                               "may write in, then run Backup again.")
                    .arg(f.name, folder, copy.what()) +
                leftAlone(folder));
    return backupFailed(folder, why.replace(run.stage.path(), folder));
}

// Checks the room for the kept copies again, now the new copies are
// written, and holds the earlier backup's tables while they are replaced,
// finishing or clearing first what an interrupted backup left beside them.
Refusal holdEarlier(BackupRun& run) {
    const QString& folder = run.folder;
    if (Refusal refused = noRoomFor(run, run.earlierSizes,
                                    QStringLiteral("a copy of the backup there, kept while the "
                                                   "new one replaces it")))
        return refused;
    QString why, where;
    // The pairs as they are replaced: a name made a link onto the data files
    // since the folder was chosen refuses here, before anything is replaced.
    QList<const tr::TableFiles*> pairs;
    for (Placement& p : run.set) {
        std::optional<tr::TableFiles> files = reachTable(run.at, p.table, &why, &where);
        if (!files) return backupFailed(folder, why, errno, where);
        p.files = std::make_shared<const tr::TableFiles>(std::move(*files));
        pairs.append(p.files.get());
    }
    if (Refusal refused = backupOfItself(folder, pairsOfTheLiveSet(*run.liveSet, pairs)))
        return refused;
    for (Placement& p : run.set) {
        const std::shared_ptr<const tr::TableFiles>& pair = p.files;
        const rt::Resolved& table = pair->table;
        // An earlier backup's files are the clerk's own: one made read-only
        // from read-only tables is replaced all the same.
        for (const rt::Resolved* file : {&pair->table, &pair->memo})
            if (!ownWritable(file->folder, file->name, &why))
                return backupFailed(
                    folder, QStringLiteral("Cannot replace %1: %2").arg(file->asked, why), errno);
        auto hold = std::make_unique<tr::ExclusiveHold>();
        if (!settleLeftover(*pair, &why) ||
            (table.folder.describe(table.name).kind != rt::NameOnDisk::Nothing &&
             !hold->take(*pair, &why))) {
            if (why.isEmpty()) return backupInUse(folder, table.asked);
            return backupFailed(folder, why, errno);
        }
        run.held.push_back(std::move(hold));
    }
    return std::nullopt;
}

// Makes the kept folder and records the Backup as begun, before anything is
// replaced: the files it puts in, those of the last whole backup, its kept
// folder and those of the backups stopped before it. A backup written with
// no record is taken as whole, as a restore takes it: its files are listed
// before any of them is replaced.
Refusal recordBackupBegun(BackupRun& run) {
    const QString& folder = run.folder;
    Hashes earlierWhole = run.earlier.whole;
    if (run.earlier.state == BackupRecord::None) {
        QString unread;
        earlierWhole.clear();
        for (const DataFile& f : dataFileSet()) {
            const QByteArray hash = hashOf(run.at, rt::nameIn(run.at, f.name), &unread);
            if (!hash.isEmpty()) earlierWhole.insert(f.name, hash);
        }
        if (earlierWhole.size() != run.files.size()) earlierWhole.clear();
    }
    QString why;
    if (run.stage.makeKept(&why) &&
        recordBegun(run.at, earlierWhole, run.files, run.stage.keptName(), run.earlierKept, &why))
        return std::nullopt;
    const int error = errno;
    if (!run.stage.keptName().isEmpty()) run.at.removeEmptyFolder(run.stage.keptName());
    return backupFailed(folder, why, error);
}

// Puts the new backup in place of the earlier one pair by pair, each old
// pair kept until the set is whole; on a failure the pairs already replaced
// go back. A Backup that leaves the earlier files in place leaves their
// record too.
Refusal placeBackup(BackupRun& run) {
    PlaceFailure failure;
    const bool placed = putSetInPlace(run.set, run.held, &failure);
    run.held.clear();
    if (placed) return std::nullopt;
    if (failure.replaced.isEmpty() && failure.goingBack.isEmpty()) putBack(run.at, run.earlier);
    return failedReport(
        kBackupFailed + withRemedyToRunAgain(failure.why, failure.error, failure.where, kBackup) +
        leftText(failure, QStringLiteral("Now the new backup's"), leftAlone(run.folder)));
}

// Records the backup whole and tells it. Should the record fail, the begun
// record still tells the files as one backup's, and the clerk is told why,
// never that the Backup is complete; so it is where a flush failed on the
// way (`flushes`).
SetReport tellBackup(const BackupRun& run, const rt::FlushWatch& flushes) {
    QString why;
    if (!recordWhole(run.at, run.files, &why))
        return failedReport(
            QStringLiteral("The data files were copied to %1, but its record could not be "
                           "written: %2")
                .arg(run.folder,
                     withRemedyToRunAgain(rt::sentence(why), errno, run.at.path(), kBackup)));
    // A flush that failed on the way, even one that went through when it was
    // tried again, may have lost what it was given.
    if (flushes.failed())
        return failedReport(withRemedyToRunAgain(
            flushes.words(QStringLiteral("The data files were copied to %1").arg(run.folder)),
            flushes.cause(), flushes.path(), kBackup));
    QString text =
        QStringLiteral("Data files have been successfully copied to %1.").arg(run.folder);
    if (liveFolders().size() > 1)
        text +=
            QStringLiteral(" Designs, prayers and addresses were taken from %1.").arg(dataFolder());
    // What a damaged record named was not touched: the clerk is told why.
    if (run.earlier.state == BackupRecord::Damaged)
        text += QStringLiteral(
                    "\nThe record of the backup that was there could not be read, so nothing "
                    "it names was touched: %1")
                    .arg(rt::sentence(run.earlier.error));
    return {true, false, QStringLiteral("Backup is complete"), text, {}};
}

}  // namespace

// The new backup is taken beside the old one and replaces it only when every
// table of it is whole. While it replaces the old one its record says so,
// so that a backup stopped part way is never restored as one.
SetReport backUpSet(const QString& folder, const BackupWaiting& waiting) {
    if (Refusal refused = refuseSource(folder)) return *refused;
    const rt::FlushWatch flushes;
    BackupRun run;
    run.folder = folder;
    run.waiting = waiting;
    if (Refusal refused = lockBackupFolder(run)) return *refused;
    if (Refusal refused = takeUpEarlier(run)) return *refused;
    if (Refusal refused = roomForBackup(run)) return *refused;
    if (Refusal refused = copyTables(run)) return *refused;
    if (Refusal refused = holdEarlier(run)) return *refused;
    if (Refusal refused = recordBackupBegun(run)) return *refused;
    if (Refusal refused = placeBackup(run)) return *refused;
    return tellBackup(run, flushes);
}

QString backupRefusedByLiveTables(const BackupWaiting& waiting) {
    // A live folder that cannot be opened, or a file missing, is told once
    // the backup folder is chosen, as the run tells it.
    SetFolders live;
    QString why;
    if (!live.open(&why)) return {};
    if (const QString refused = unreadableSet(live); !refused.isEmpty()) return refused;
    for (const SetTable& t : setTables()) {
        const rt::Folder& folder = live.of(t);
        const auto there = [&folder](const QString& name) {
            return folder.describe(name).kind != rt::NameOnDisk::Nothing;
        };
        if (!there(tableNameIn(folder, t)) || (!t.memo.isEmpty() && !there(memoNameIn(folder, t))))
            continue;
        rt::Table current;
        if (QString refused = openForCopy(folder, t, current, waiting); !refused.isEmpty())
            return refused;
    }
    return {};
}

namespace {

// The identities of the files of the backup in `folder` and of its record
// (kNoFile when there is none); a file that cannot be read has an empty one.
Hashes backupIdentities(const rt::Folder& folder) {
    Hashes ids;
    for (const DataFile& f : dataFileSet())
        ids.insert(f.name, hashOf(folder, rt::nameIn(folder, f.name)));
    ids.insert(kBackupRecordName, identityOf(folder, kBackupRecordName));
    return ids;
}

// Why the backup in `folder` (reached as `at`) is not one backup's files,
// told by its record.
QString mixText(const QString& folder, const rt::Folder& at, const BackupRecord& record,
                const BackupRecord::Mix& mix) {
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
    if (!record.kept.isEmpty() && at.describe(record.kept).isFolder())
        text += QStringLiteral("\nFiles of the backup before it are kept in %1.")
                    .arg(folder + record.kept + QLatin1Char('/'));
    QStringList earlierKept;
    for (const QString& kept : record.earlierKept)
        if (at.describe(kept).isFolder()) earlierKept.append(folder + kept + QLatin1Char('/'));
    if (!earlierKept.isEmpty())
        text += QStringLiteral("\nFiles of backups stopped before it are kept in %1.")
                    .arg(earlierKept.join(QStringLiteral(", ")));
    return text + QStringLiteral("\nRestore from another backup.");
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

// Refuses a Restore from `folder` whose names lead onto the data files
// (`told`, notASetOfItsOwn): its files are them, no backup of them.
Refusal restoreOfItself(const QString& folder, const QStringList& told) {
    if (told.isEmpty()) return std::nullopt;
    return restoreRefused(
        QStringLiteral("Restore FAILED! The files in %1 are no backup of the data files:\n%2.\n"
                       "Restore from another backup.")
            .arg(folder, told.join(QStringLiteral(".\n"))));
}

// Why this user may not read the backup in `folder` (opened as `at`): every
// file of it, its record and its lock, that refuses reading, and every link
// the link rule refuses on the way to one, named at once, each with its
// owner and what frees it (data::stepRefusal), the backup told unread only
// where a file of it is, else unusable; empty where fewer than `fewest`
// refuse.
Refusal unreadableBackup(const QString& folder, const rt::Folder& at, qsizetype fewest) {
    QList<data::StepTable> files;
    for (const QString& own : {kBackupRecordName, kBackupLockName})
        files.append({QString(), own, data::StepTable::Read, &at, {}, true});
    for (const SetTable& t : setTables())
        files.append({QString(), tableNameIn(at, t), data::StepTable::Read, &at});
    const QString refused =
        data::stepRefusal(files, QStringLiteral("The backup in %1 cannot be read.").arg(folder),
                          fewest, QStringLiteral("The backup in %1 cannot be used.").arg(folder));
    if (refused.isEmpty()) return std::nullopt;
    return restoreRefused(QStringLiteral("Restore FAILED! ") + refused);
}

// One Restore from the backup in `folder`, as its phases hand it on. What it
// holds goes in the reverse order: the journal locks and table holds before
// its work folders, the backup folder's lock last.
struct RestoreRun {
    QString folder;
    rt::Folder at;                   // the backup folder, opened once
    SetFolders live;                 // the folders whose tables it replaces
    std::map<QString, Lodging> lodged;  // by target folder: where its work is done
    std::optional<LiveSet> liveSet;  // their files and folders, as reached
    rt::LiveLock reading;            // the backup folder's lock, shared
    BackupRecord record;
    Hashes before;  // the backup's files and record, taken before the record was read
    std::map<QString, std::unique_ptr<Stage>> stages;  // by target folder
    QList<Placement> set;
    Hashes hashes;  // the checked copies'
    Holds held;
    std::map<QString, std::unique_ptr<RestoreJournal>> journals;  // by target folder
    PlaceFailure failure;
    bool placed = false;
    QString notPutRight;  // why a failed run could not be put right at once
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
    const auto missing = [&](const QString& name) {
        QString text = QStringLiteral(
                           "Data file missing, restore can not continue.\n"
                           "The file %1 is not there.")
                           .arg(folder + name);
        if (rt::fileNameOf(folder).startsWith(rt::held(rt::Held::KeptFolder).prefix()))
            text += QStringLiteral(
                "\nA kept- folder holds only the files a restore or backup replaced. To take "
                "one of its tables back, close the program on every workstation and copy the "
                "table's files over those of the same names.");
        return failedReport(text);
    };
    run.at = rt::openFolder(folder, &why);
    if (!run.at.isOpen()) {
        if (errno == ENOENT) return missing(dataFileSet().first().name);
        const int cause = errno;
        return restoreRefused(
            QStringLiteral("Restore FAILED! ") +
            withRemedyToRunAgain(QStringLiteral("Cannot open %1: %2").arg(folder, why), cause,
                                 folder, kRestore));
    }
    QString refusedAt;
    if (!run.live.open(&why, &refusedAt)) {
        const int cause = errno;
        return restoreFailed(withRemedyToRunAgain(why, cause, refusedAt, kRestore));
    }
    // Each live folder's work where restoreLodging puts it; two that would
    // lodge in one folder keep to their own (one journal to a folder).
    for (const QString& target : run.live.paths())
        run.lodged.emplace(target, restoreLodging(run.live.at(target), target));
    for (auto& [target, lodging] : run.lodged)
        for (const auto& [other, there] : run.lodged)
            if (other != target && lodging.elsewhere && sameFolder(lodging.at, there.at))
                lodging = {run.live.at(target).duplicate(), target, false};
    run.liveSet.emplace(run.live);
    if (Refusal refused =
            restoreOfItself(folder, namesOfTheLiveSet(run.at, *run.liveSet, kBackupLockName)))
        return refused;
    const rt::Folder& at = run.at;
    // Two or more of its files and links (a backup only its owner may read)
    // in one box; one alone is told below by what refuses it.
    if (Refusal refused = unreadableBackup(folder, at, 2)) return refused;
    if (!run.reading.acquire(at, kBackupLockName, &why, rt::LiveLock::Shared)) {
        if (run.reading.refusal() == rt::LiveLock::InUse)
            return restoreRefused(QStringLiteral("Restore FAILED! A Backup into %1 is running. "
                                                 "Try again when it has finished.")
                                      .arg(folder));
        if (run.reading.refusal() == rt::LiveLock::CannotTell)
            return restoreRefused(
                QStringLiteral("Restore FAILED! ") +
                cannotTell(QStringLiteral("a Backup into %1").arg(folder), backupLockPath(folder)));
    }
    removeAbandonedStages(at);
    // A backup that died between the files of a pair is finished first, as
    // an open finishes such a replace; one that cannot be finished here (a
    // read-only copy of it) is refused, for its pair would not match.
    for (const SetTable& t : setTables()) {
        const std::optional<tr::TableFiles> files = reachTable(at, t, nullptr);
        if (!files || tr::leftover(*files) != tr::Leftover::Committed ||
            settleLeftover(*files, &why))
            continue;
        return restoreRefused(
            QStringLiteral("Restore FAILED! The backup in %1 was interrupted while %2 "
                           "was being written, and it cannot be completed there.\n%3")
                .arg(folder, t.table, why.isEmpty() ? QStringLiteral("The file is in use.") : why));
    }
    for (const DataFile& f : dataFileSet()) {
        const QString there = rt::nameIn(at, f.name);
        QString words, where;
        const std::optional<rt::Resolved> file = rt::resolve(at, there, &words, &where);
        // A name the walk refuses (a link the link rule refuses) is there.
        if (!file && errno != ENOENT && errno != ENOTDIR) {
            const int cause = errno;
            return restoreRefused(
                QStringLiteral("Restore FAILED! ") +
                withRemedyToRunAgain(
                    QStringLiteral("Cannot open %1: %2").arg(at.pathOf(there), words), cause, where,
                    kRestore));
        }
        if (!file || file->found.kind == rt::NameOnDisk::Nothing) return missing(f.name);
        // Told and freed as Backup tells such a name in its folder.
        if (file->found.kind != rt::NameOnDisk::File) {
            const QString shown = at.pathOf(there);
            return restoreRefused(
                QStringLiteral("Restore FAILED! %1 cannot be read: %2.\n%3")
                    .arg(shown, at.describe(there).notAFile(),
                         rt::remedyFor(rt::FailCause::NameTaken, shown,
                                       QStringLiteral(", then run Restore again."))));
        }
    }
    // A file or the record alone that this user may not read.
    if (Refusal refused = unreadableBackup(folder, at, 1)) return refused;
    // The window opens: a Backup (of an earlier release, or one that could
    // not see this Restore's lock, or took a lock file removed under it)
    // that writes there from now on changes what is taken here.
    run.before = backupIdentities(at);
    // A kept- folder that keeps files, beside files no record describes, is
    // what a copy of only the visible files of a stopped Backup looks like (a
    // Backup records itself before it keeps anything). A link is no kept
    // folder, and what it leads to is not looked into; nor is a link in a
    // kept folder a kept file.
    QStringList keptHere = at.names().value_or(QStringList());
    keptHere.removeIf([&](const QString& name) {
        if (!name.startsWith(rt::held(rt::Held::KeptFolder).prefix()) ||
            !at.describe(name).isFolder())
            return true;
        const rt::Folder kept = at.folder(name);
        const std::optional<QStringList> held = kept.names();
        return !held || std::none_of(held->begin(), held->end(),
                                     [&](const QString& n) { return isKeptFile(kept, n); });
    });
    keptHere.sort();
    run.record = BackupRecord::read(at);
    rt::reachStep(QStringLiteral("restore read record"), folder);
    if (run.record.state == BackupRecord::None && !keptHere.isEmpty())
        return restoreRefused(
            QStringLiteral("Restore FAILED! The backup in %1 has no record of its files but holds "
                           "%2, as a Backup stopped part way leaves it, so it may hold files of "
                           "two backups. A backup folder is copied whole, hidden files too.\n"
                           "Restore from another backup.")
                .arg(folder, folder + keptHere.first() + QLatin1Char('/')));
    if (run.record.state == BackupRecord::Damaged)
        return restoreRefused(
            QStringLiteral("Restore FAILED! The record of the backup in %1 cannot be read, so it "
                           "cannot be told whole: %2\n%3")
                .arg(folder, rt::sentence(run.record.error),
                     run.record.remedy.isEmpty()
                         ? QStringLiteral("Restore from another backup.")
                         : run.record.remedy + QStringLiteral(", then run Restore again.")));
    return std::nullopt;
}

Refusal roomOnDisks(const RestoreRun& run, const std::vector<tr::TableFiles>* toStage);

// Copies the backup beside the files it replaces and checks each table
// there, as the program will open it, before anything is replaced; then
// closes the window: the copies are the files read at its opening, none of
// them or the record changed since, and they are of one backup as its
// record lists them. Every pair is reached and the room on each disk
// counted before anything is copied.
Refusal stageCopies(RestoreRun& run) {
    const QString& folder = run.folder;
    QString why;
    // The backup's pairs, and the pairs they are to replace, each reached once.
    std::vector<tr::TableFiles> from;
    for (const SetTable& t : setTables()) {
        const QString target = liveFolderOf(t.folder);
        // Reached where the work lies: the live folder, or the folder its
        // links lead to, whose names the journal then records.
        const rt::Folder& live = run.lodged.at(target).at;
        QString where;
        std::optional<tr::TableFiles> backup = reachTable(run.at, t, &why, &where);
        if (!backup) return restoreFailed(withRemedyToRunAgain(why, errno, where, kRestore));
        std::optional<tr::TableFiles> to = reachTable(live, t, &why, &where);
        if (!to) return restoreFailed(withRemedyToRunAgain(why, errno, where, kRestore));
        if (Refusal refused = restoreOfItself(folder, pairsOfTheLiveSet(*run.liveSet, {&*backup})))
            return refused;
        from.push_back(std::move(*backup));
        // The prayers' name index is rebuilt for the new prayers once they
        // are in; it is reached by the same path as the work folder, for a
        // bind mount of that folder is another device to a rename.
        const QString index =
            t.memo == QStringLiteral("prayers.dbt") ? prayerIndexIn(live) : QString();
        run.set.append({t, nullptr, target, std::make_shared<const tr::TableFiles>(std::move(*to)),
                        index, true});
        run.set.last().rights = tr::NewRights::OfReplaced;
    }
    if (Refusal refused = roomOnDisks(run, &from)) return refused;
    for (qsizetype i = 0; i < run.set.size(); ++i) {
        Placement& p = run.set[i];
        const SetTable& t = p.table;
        // One work folder and journal for each folder, whatever paths reach it.
        const Lodging& home = run.lodged.at(p.folder);
        auto& stage = run.stages[p.folder];
        if (!stage) {
            // Those a stopped restore's journal names go once it is put right.
            const NoteRead journal = readRestoreNote(home.at);
            if (journal.state != rt::RecordRead::Damaged)
                removeAbandonedStages(home.at, journal.note.stages);
            stage = std::make_unique<Stage>();
            if (!stage->make(home.at, &why))
                return restoreFailed(withRemedyToRunAgain(why, errno, home.path, kRestore));
        }
        p.stage = stage.get();
        if (!copyTable(t, from[size_t(i)], stage->work(), &why, p.files.get())) {
            const int error = errno;
            return restoreFailed(withRemedyToRunAgain(why.replace(stage->path(), t.folder), error,
                                                      p.folder, kRestore));
        }
        rt::Table copy;
        why = checkedOpen(copy, stage->work(), t.table, t);
        if (!why.isEmpty())
            return restoreRefused(
                QStringLiteral("Restore FAILED! The backup of %1 in %2 cannot be used.\n")
                    .arg(t.table, folder) +
                why.replace(stage->path(), folder));
        rt::reachStep(QStringLiteral("restore copied"), from[size_t(i)].table.asked);
    }
    for (const Placement& p : run.set)
        for (const QString& name : filesOf(p.table)) {
            const QByteArray hash = rt::contentHash(p.stage->work(), name, &why);
            if (hash.isEmpty()) return restoreFailed(why.replace(p.stage->path(), p.folder));
            run.hashes.insert(name, hash);
        }
    const Hashes after = backupIdentities(run.at);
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
        return restoreRefused(mixText(folder, run.at, run.record, *mix));
    return std::nullopt;
}

// True unless a current file is newer than its copy and the user, asked
// once, stops.
bool newerAccepted(const RestoreRun& run, const std::function<bool()>& continueOverNewer) {
    for (const DataFile& f : dataFileSet()) {
        const rt::Folder& live = run.live.at(liveFolderOf(f.folder));
        if (newerDate(changedAt(rt::resolve(live, rt::nameIn(live, f.name))),
                      changedAt(rt::resolve(run.at, rt::nameIn(run.at, f.name)))))
            return continueOverNewer();
    }
    return true;
}

// Holds each current table for exclusive use until every file is in place,
// so that nobody uses the tables while they are replaced; a damaged one is
// held like any other, only another user's hold refuses. What a restore
// stopped before left is put right first, in each folder that may hold its
// journal (journalFolders: where the live folders' links lead too).
Refusal holdTables(RestoreRun& run) {
    QString why;
    for (const QString& folder : journalFolders())
        if (const PutRight right = putFolderRight(folder); !right.done())
            return failedReport(QStringLiteral("Restore FAILED! ") + right.refusal());
    for (const Placement& p : run.set) {
        auto hold = std::make_unique<tr::ExclusiveHold>();
        const rt::Resolved& table = p.files->table;
        if (table.folder.describe(table.name).kind != rt::NameOnDisk::Nothing &&
            !hold->take(*p.files, &why)) {
            if (!why.isEmpty()) return restoreFailed(why);
            return failedReport(
                QStringLiteral("Restore FAILED! %1 is in use in a window of this program or on "
                               "another workstation.\n%2")
                    .arg(p.table.table,
                         rt::remedyFor(rt::FailCause::InUse, table.asked,
                                       QStringLiteral(", then run Restore again."))));
        }
        run.held.push_back(std::move(hold));
    }
    return std::nullopt;
}

// Refuses a restore before it changes anything where a disk has no room
// for what the restore puts there, naming the folders on it and the room
// it needs: the checked copies of the backup's tables, in the work folder
// of the folder they go to (while `toStage`, the backup's pairs reached
// for them, one per placement, says they are still to be made); a copy of
// each table replaced, kept in the kept folder of its folder, or beside it
// where it is reached through a link (keptBeside); and the backup's copy
// of a table whose link leads to another disk than its work folder's,
// copied there beside the table it replaces. What goes on each disk, that
// of every folder on it, is added together (the tables held, their sizes
// stay as measured), and 64 KB for each journal.
Refusal roomOnDisks(const RestoreRun& run, const std::vector<tr::TableFiles>* toStage) {
    struct Disk {
        QStringList folders;
        const rt::Folder* at = nullptr;  // the first of them
        QStringList journaled;           // the live folders on it, each with a journal
        qint64 needed = 0;
        bool stages = false;  // the checked copies are made there
        bool keeps = false;   // the clerk's tables are kept there
        bool takes = false;   // the backup's are copied there beside the tables
    };
    std::map<dev_t, Disk> disks;
    const auto deviceOf = [](const rt::Folder& folder, dev_t* device) {
        struct stat st {};
        if (::fstat(folder.fd(), &st) != 0) return false;
        *device = st.st_dev;
        return true;
    };
    // The disk of `at`, the folder `folder` (for messages) named with it.
    const auto diskOf = [&](const rt::Folder& at, const QString& folder) -> Disk* {
        dev_t device = 0;
        if (!deviceOf(at, &device)) return nullptr;
        Disk& disk = disks[device];
        if (!disk.at) disk.at = &at;
        if (!disk.folders.contains(folder)) disk.folders.append(folder);
        return &disk;
    };
    for (qsizetype i = 0; i < run.set.size(); ++i) {
        const Placement& p = run.set[i];
        const rt::Folder& home = run.lodged.at(p.folder).at;
        // The work folder lies in its folder, on its disk.
        const rt::Folder& work = toStage ? home : p.stage->work();
        dev_t workDevice = 0;
        if (!deviceOf(work, &workDevice)) continue;
        Disk* live = diskOf(home, p.folder);
        if (!live) continue;
        if (!live->journaled.contains(p.folder)) {
            live->journaled.append(p.folder);
            live->needed += 64 * 1024;  // a journal and a folder's blocks beside the copies
        }
        for (const bool memo : {false, true}) {
            const QString& name = memo ? p.table.memo : p.table.table;
            if (name.isEmpty()) continue;
            const rt::Resolved& file = memo ? p.files->memo : p.files->table;
            const rt::Resolved* backup =
                toStage ? &(memo ? (*toStage)[size_t(i)].memo : (*toStage)[size_t(i)].table)
                        : nullptr;
            const qint64 theirs = backup ? backup->folder.fileSize(backup->name).value_or(0)
                                         : work.fileSize(name).value_or(0);
            if (backup) {
                live->needed += theirs;
                live->stages = true;
            }
            const qint64 yours = file.folder.fileSize(file.name).value_or(0);
            const bool beside = keptBeside(file);
            if (Disk* kept = beside ? diskOf(file.folder, shownPath(file.folder)) : live) {
                kept->needed += yours;
                kept->keeps = true;
            }
            // Through a link to another disk, the backup's file is copied
            // there before it takes the name; on the work folder's own disk
            // it is moved, which needs no room.
            dev_t device = 0;
            if (!file.throughLink() || !deviceOf(file.folder, &device) || device == workDevice)
                continue;
            Disk* there = diskOf(file.folder, shownPath(file.folder));
            there->needed += theirs;
            there->takes = true;
        }
    }
    for (const auto& [device, disk] : disks) {
        if (disk.needed == 0) continue;
        struct statvfs fs {};
        if (::fstatvfs(disk.at->fd(), &fs) != 0) continue;
        const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        if (free >= disk.needed) continue;
        const QString what =
            disk.stages && disk.keeps
                ? QStringLiteral(
                      "for checked copies of the backup's tables and to keep a copy of yours "
                      "while they replace them")
            : disk.stages ? QStringLiteral(
                                "for checked copies of the backup's tables, made before they "
                                "replace yours")
            : !disk.takes
                ? QStringLiteral("to keep a copy of your tables while the backup's replace them")
            : !disk.keeps
                ? QStringLiteral("for the backup's tables, copied there to replace yours")
                : QStringLiteral(
                      "to keep a copy of your tables and take the backup's in their place");
        return restoreRefused(
            QStringLiteral("Restore FAILED! There is no room in %1 %2: it needs %3 and has %4 "
                           "free.\n%5")
                .arg(disk.folders.join(QStringLiteral(" and ")), what, dataSize(disk.needed),
                     dataSize(free),
                     rt::remedyFor(rt::FailCause::NoRoom, disk.folders.first(),
                                   QStringLiteral(", then run Restore again."))));
    }
    return std::nullopt;
}

// Writes the states `states` of the pairs (one per placement) into the
// journal of each target folder. Once a pair is not placed as planned the
// restore has failed, and is told so should its last note not be written.
bool journalStates(RestoreRun& run, const QList<PairState>& states, QString* why,
                   QString* failedAt = nullptr) {
    const bool failing = std::any_of(states.begin(), states.end(), [](PairState s) {
        return s != PairState::Waiting && s != PairState::Placing && s != PairState::Placed;
    });
    const bool whole = std::all_of(states.begin(), states.end(),
                                   [](PairState s) { return s == PairState::Placed; });
    // The start folder's journal last: once it says whole, so does the data folder's.
    QStringList targets;
    for (const auto& [target, journal] : run.journals)
        targets.insert(target == rt::startFolder() ? targets.size() : 0, target);
    for (const QString& target : targets) {
        RestoreJournal& journal = *run.journals[target];
        RestoreNote& note = journal.note();
        note.failed = failing;
        note.whole = whole;
        for (qsizetype i = 0; i < run.set.size(); ++i)
            for (RestoreNote::Entry& e : note.tables)
                if (run.set[i].folder == target && e.name == run.set[i].table.table) {
                    e.state = states[i];
                    e.old.onlyCopy = onlyKept(e.state);
                }
        if (!journal.record(why)) {
            if (failedAt) *failedAt = target;
            return false;
        }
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
    const QString runId = run.stages.begin()->second->name();
    for (const auto& [target, stage] : run.stages) {
        const rt::Folder& live = stage->home();
        const QString& home = run.lodged.at(target).path;  // where the work lies
        auto& journal = run.journals[target];
        journal = std::make_unique<RestoreJournal>();
        if (!journal->hold(live, &why)) {
            const rt::LiveLock& lock = journal->lock();
            // Nobody holds a lock file that is no file: named as what it is.
            QString fix;
            if (const QString what = lockNotAFile(live, kRestoreLockName, &fix); !what.isEmpty())
                return restoreRefused(
                    QStringLiteral("Restore FAILED! %1\n%2, then run Restore again.")
                        .arg(what, fix));
            if (lock.refusal() == rt::LiveLock::CannotTell)
                return restoreRefused(QStringLiteral("Restore FAILED! ") +
                                      cannotTell(QStringLiteral("a Restore into %1").arg(target),
                                                 restoreLockPath(home)));
            if (lock.refusal() == rt::LiveLock::InUse)
                return restoreRefused(QStringLiteral("Restore FAILED! Another Restore into %1 is "
                                                     "running, or a workstation is telling what "
                                                     "one left there. Try again when it has "
                                                     "finished.")
                                          .arg(target));
            return restoreFailed(withRemedyToRunAgain(why, lock.cause(), home, kRestore));
        }
        // Named by the journal before it is shown: none is left unnamed.
        if (!stage->makeKept(&why, true))
            return restoreFailed(withRemedyToRunAgain(why, errno, home, kRestore));
        const NoteRead& earlier = journal->found();
        RestoreNote& note = journal->note() = RestoreNote{};
        note.from = run.folder;
        note.run = runId;
        note.stages = {stage->name()};
        note.kept = stage->keptName();
        if (earlier.state == rt::RecordRead::Whole) {
            for (const QString& kept : earlier.note.keptFolders())
                if (pruneKept(live, kept)) note.earlierKept.append(kept);
            // Its copies kept beside the files it replaced through links, and
            // those of the restores before it, are the clerk's only ones.
            for (const auto* entries : {&earlier.note.tables, &earlier.note.earlierBeside})
                for (const RestoreNote::Entry& e : *entries)
                    if (!keptBesideNow({e}, live).isEmpty()) note.earlierBeside.append(e);
        }
    }
    for (Placement& p : run.set) {
        RestoreNote::Entry e;
        e.name = p.table.table;
        e.file = tableNameIn(p.stage->home(), p.table);
        const rt::Folder& work = p.stage->work();
        e.backup = {identityOf(work, p.table.table, &why),
                    p.table.memo.isEmpty() ? kNoFile : identityOf(work, p.table.memo, &why)};
        if (!describeOldPair(p, &e.old, &why) || e.backup.table.isEmpty() ||
            e.backup.memo.isEmpty())
            return restoreFailed(why.replace(p.stage->path(), p.folder));
        run.journals[p.folder]->note().tables.append(e);
    }
    QString failedAt;
    bool shown =
        journalStates(run, QList<PairState>(run.set.size(), PairState::Waiting), &why, &failedAt);
    for (const auto& [target, stage] : run.stages)
        if (shown && !stage->showKept(&why)) {
            shown = false;
            failedAt = target;
        }
    if (!shown) {
        const int error = errno;
        for (const auto& [target, stage] : run.stages)
            stage->home().removeEmptyFolder(stage->keptName());
        for (const auto& [target, journal] : run.journals) journal->putBack();
        return restoreFailed(
            withRemedyToRunAgain(why, error, run.lodged.at(failedAt).path, kRestore));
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
    for (auto& [target, journal] : run.journals) {
        RestoreNote& note = journal->note();
        bool touched = false;
        for (const RestoreNote::Entry& e : note.tables)
            touched = touched || (e.state != PairState::Waiting && e.state != PairState::Back);
        if (run.placed) {
            // Stays until its account is told (restoreTold): a stop before
            // that is told as finished by the next start.
            continue;
        } else if (!touched) {
            // What that one left is still to be told.
            journal->putBack();
        } else {
            note.failed = true;
            note.stages.clear();
            // The kept folder stays named only where the placement left
            // files in it (PlaceFailure names it by its path).
            if (!run.failure.kept.contains(run.stages.at(target)->kept())) note.kept.clear();
            QString why;  // the work folders gone, the next start tells it as not completed
            journal->record(&why);
        }
        journal->release();
    }
    run.held.clear();
}

// Puts right at once, as the next open would, what the run `run` that
// failed left, once its work folders are gone; its message tells it here.
void putRightFailedRun(RestoreRun& run) {
    run.set.clear();
    run.stages.clear();
    for (const auto& [target, ran] : run.journals) {
        const PutRight right = putFolderRight(run.lodged.at(target).path);
        if (!right.done()) {
            // Another workstation putting it right tells it there.
            if (right.cause != PutRight::Cause::Busy)
                run.notPutRight += (run.notPutRight.isEmpty() ? "" : "\n") + right.reason();
            continue;
        }
        RestoreJournal journal;
        QString why;
        if (journal.hold(run.lodged.at(target).at) &&
            journal.found().state == rt::RecordRead::Whole && !journal.note().outcome.isEmpty())
            journal.recordTold(workstation(), &why);
    }
}

// What the restore `run` ended with, for the window to tell.
SetReport tellRestore(const RestoreRun& run, const QString& indexProblem, rt::FailCause indexCause,
                      const QString& indexAt, const rt::FlushWatch& flushes) {
    const QString failed =
        withRemedyToRunAgain(run.failure.why, run.failure.error, run.failure.where, kRestore);
    if (!run.placed && run.notPutRight.isEmpty()) return restoreFailed(failed);
    if (!run.placed) {
        SetReport report = failedReport(
            kRestoreFailed + failed +
            leftText(run.failure, QStringLiteral("Now the backup's"), kRestoreLeftAlone) +
            QStringLiteral("\nThey could not be put back as they were, and no table of the set "
                           "is opened until they are: %1")
                .arg(run.notPutRight));
        // A pair whose going back is committed holds the designs of before.
        report.replaced = !run.failure.replaced.isEmpty();
        return report;
    }
    // No journal names them any more.
    QStringList earlierKept;
    for (const auto& [target, journal] : run.journals) {
        const rt::Folder& live = run.lodged.at(target).at;
        for (const QString& kept : journal->note().earlierKept)
            if (live.describe(kept).isFolder())
                earlierKept.append(shownPath(live) + kept + QLatin1Char('/'));
    }
    QString keptText = earlierKept.isEmpty()
                           ? QString()
                           : QStringLiteral("\nFiles an earlier restore replaced are kept in %1.")
                                 .arg(earlierKept.join(QStringLiteral(", ")));
    for (const auto& [target, journal] : run.journals)
        keptText += earlierKeptBeside(journal->note(), run.lodged.at(target).at);
    // A flush that failed on the way, even one that went through when it was
    // tried again, may have lost what it was given: never complete.
    if (flushes.failed())
        return {false, true, kWarning,
                withRemedyToRunAgain(
                    flushes.words(
                        QStringLiteral("The data files were restored from %1").arg(run.folder)),
                    flushes.cause(), flushes.path(), kRestore) +
                    keptText,
                run.journals.begin()->second->note().run};
    if (!indexProblem.isEmpty())
        return {false, true, kWarning,
                QStringLiteral("The data files were restored, but the prayer index could not be "
                               "built. %1\n%2")
                        .arg(indexProblem,
                             // An index that did not build over its table is
                             // mended by a start that builds it anew; a cause
                             // of its own (a failing disk, a name that leads
                             // to another of the program's files) by its own.
                             indexCause == rt::FailCause::DamagedIndex ||
                                     indexCause == rt::FailCause::Damaged
                                 ? rt::remedyFor(
                                       rt::FailCause::DamagedIndex,
                                       rt::resolvePath(QStringLiteral("prname.ntx"), dataFolder()))
                                 : rt::remedyFor(indexCause, indexAt)) +
                    keptText,
                run.journals.begin()->second->note().run};
    QString text =
        QStringLiteral("Data files have been successfully restored from %1.").arg(run.folder);
    if (liveFolders().size() > 1)
        text += QStringLiteral(" Designs, prayers and addresses were restored to %1.")
                    .arg(dataFolder());
    return {true, true, QStringLiteral("Restore is complete"), text + keptText,
            run.journals.begin()->second->note().run};
}

}  // namespace

SetReport restoreSet(const QString& folder, const std::function<bool()>& continueOverNewer) {
    if (isLiveFolder(folder))
        return failedReport(
            QStringLiteral("Restore FAILED! Destination folder can not be the same as the source "
                           "folder. Choose another source."));
    const rt::FlushWatch flushes;
    RestoreRun run;
    run.folder = folder;
    if (Refusal refused = readBackup(run)) return *refused;
    if (Refusal refused = stageCopies(run)) return *refused;
    // What would refuse it is found before the clerk is asked anything; the
    // tables stay held while the question waits, so that what it said holds.
    if (Refusal refused = holdTables(run)) return *refused;
    if (Refusal refused = roomOnDisks(run, nullptr)) return *refused;
    if (!newerAccepted(run, continueOverNewer)) return {};
    if (Refusal refused = startJournal(run)) return *refused;
    placeSet(run);
    settleJournal(run);
    if (!run.placed) putRightFailedRun(run);
    rt::FailCause indexCause = rt::FailCause::DamagedIndex;
    QString indexAt;
    const QString indexProblem =
        rebuildPrayerIndex(run.live.at(liveFolderOf(dataFolder())), &indexCause, &indexAt);
    return tellRestore(run, indexProblem, indexCause, indexAt, flushes);
}

}  // namespace qf::shell
