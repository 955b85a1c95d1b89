#include "shell/backupset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/netpath.h"
#include "controls/editorprompts.h"
#include "data/tables.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/fileio.h"
#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"
#include "shell/maintenance.h"

namespace qf::shell {

namespace {

namespace tr = rt::tablereplace;
using rt::fileio::sysError;

const QString kWarning = QStringLiteral("WARNING!!!");

// Where a file of the set is found: its name in any letter case, else the
// name in lower case.
QString fileIn(const QString& folder, const QString& name) {
    return rt::resolvePath(name, folder);
}

// The folders a backup must not use, or a restore take from: the start
// folder and the data folder.
bool isLiveFolder(const QString& folder) {
    return sameFolder(folder, rt::startFolder()) || sameFolder(folder, dataFolder());
}

quint64 inodeOf(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// The size and modification time of `file` (copies keep their table's), as
// text; empty when it cannot be read.
QByteArray fingerprintOf(const QString& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return {};
    return QByteArray::number(qint64(st.st_size)) + ' ' +
           QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

// A table of the set with its memo file, and the class that opens it.
struct SetTable {
    QString table;
    QString memo;  // empty when the table has none
    QString what;  // the table as messages name it
    QList<data::Column> columns;
    QString folder;  // where the program keeps it
};

QList<SetTable> setTables() {
    const QString start = rt::startFolder();
    const QString data = dataFolder();
    return {{QStringLiteral("formats.dbf"), QString(), QStringLiteral("The formats table"),
             data::FORMATS::columns(), start},
            {QStringLiteral("layout.dbf"), QStringLiteral("layout.dbt"),
             QStringLiteral("The layouts table"), data::LAYOUTS::columns(), data},
            {QStringLiteral("prayers.dbf"), QStringLiteral("prayers.dbt"),
             QStringLiteral("The prayer library"), data::CPPRAYERS::columns(), data},
            {QStringLiteral("maildata.dbf"), QString(), QStringLiteral("The address book"),
             data::MAILDATA::columns(), data}};
}

// The files of a table of the set, as messages list them.
QStringList filesOf(const SetTable& t) {
    return t.memo.isEmpty() ? QStringList{t.table} : QStringList{t.table, t.memo};
}

// The one check a table of the set passes to be backed up and to be
// restored: it opens for reading as its class would, every record and memo
// text reads, and every column its class declares is there as declared.
// Empty when the table passes (it stays open) or when another user holds it
// exclusively (it stays closed, refused() says so); else why not, with
// `wrongKind` telling that it reads but is not the table its name says.
QString checkedOpen(rt::Table& table, const QString& file, const SetTable& t,
                    bool* wrongKind = nullptr) {
    if (!table.open(file, {true, true})) return table.lastError();
    QString why = data::columnProblem(table, t.columns);
    if (why.isEmpty() && !table.verify()) why = table.lastError();
    if (why.isEmpty()) {
        why = data::kindProblem(table, t.columns, t.what.toLower());
        if (wrongKind) *wrongKind = !why.isEmpty();
    }
    if (!why.isEmpty()) table.close();
    return why;
}

// Gives the staged copy `staged` the mode (and, where the process may, the
// owner) of `target`, the file it is to replace, or the mode of a new file
// when there is none: a backup on read-only media must not make read-only
// tables.
bool giveModeOf(const QString& staged, const QString& target, QString* why) {
    const int fd = ::open(QFile::encodeName(staged).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("Cannot open %1: %2").arg(staged, sysError());
        return false;
    }
    const bool ok = rt::keepFileMode(fd, target, why);
    ::close(fd);
    return ok;
}

// Copies the table `t` found in `from` and its memo file into `to`, taking
// the same names in lower case. With `modeFrom` the copies take the modes
// of the files of that folder they will replace. False with `why`.
bool copyTable(const SetTable& t, const QString& from, const QString& to, QString* why,
               const QString& modeFrom = QString()) {
    for (const QString& name : filesOf(t)) {
        if (!rt::fileCopy(fileIn(from, name), to + name, why)) return false;
        if (!modeFrom.isEmpty() && !giveModeOf(to + name, fileIn(modeFrom, name), why))
            return false;
    }
    return true;
}

// Finishes or clears what an interrupted replace left beside the table
// `table` (a committed one is finished, work files nothing committed are
// removed), as an open of it would. False with `why` when that cannot be
// done; false with `why` empty when another user holds the table.
bool settleLeftover(const QString& table, QString* why) {
    const QString memo = rt::memoFilePath(table);
    switch (tr::leftover(table, memo)) {
        case tr::Leftover::None:
            return true;
        case tr::Leftover::WorkFiles:
            if (QFileInfo::exists(table)) break;
            tr::discard(table, memo);
            return true;
        case tr::Leftover::Committed:
            if (!QFileInfo::exists(table)) return tr::finish(table, memo, true, why);
            break;
    }
    tr::ExclusiveHold hold;
    return hold.take(table, memo, why);
}

bool lockRun(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A visible folder "kept-<when>" made in `folder` for the files that a set
// being put in place replaces; empty when none can be made.
QString makeKeptFolder(const QString& folder) {
    const QString base = folder + QStringLiteral("kept-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; n < 100; ++n) {
        if (rt::makeSharedFolder(name)) return name + QLatin1Char('/');
        if (!QFileInfo::exists(name)) return {};
        name = base + QStringLiteral("-%1").arg(n);
    }
    return {};
}

// True when the files `a` and `b` hold the same bytes: the same file, or
// (where the file system makes no links and the kept file is a copy) two
// files alike.
bool sameContent(const QString& a, const QString& b) {
    const quint64 inode = inodeOf(a);
    if (inode != 0 && inode == inodeOf(b)) return true;
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd())
        if (fa.read(kChunk) != fb.read(kChunk)) return false;
    return true;
}

// Empties the kept folder `kept` of what needs no keeping: a file whose
// bytes are still in place under its name in `folder`, and indexes, which
// are built again. The folder goes when that empties it. True when it still
// keeps files. A kept file that differs from the one in place is never
// removed here, whatever else fails, nor one of a pair whose replace is
// committed but not finished: the next open of that table replaces it.
bool pruneKept(const QString& kept, const QString& folder) {
    const QDir dir(kept);
    if (!dir.exists()) return false;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString table = fileIn(folder, fi.completeBaseName() + QStringLiteral(".dbf"));
        if (tr::leftover(table, rt::memoFilePath(table)) == tr::Leftover::Committed) continue;
        if (fi.suffix().compare(QStringLiteral("ntx"), Qt::CaseInsensitive) == 0 ||
            sameContent(fi.filePath(), fileIn(folder, fi.fileName())))
            QFile::remove(fi.filePath());
    }
    QDir().rmdir(kept);
    return dir.exists();
}

// A work folder ".qfstage-*" beside the files of a folder, removed with what
// it holds when it goes; it never holds the only copy of a file. A lock on
// its file ".run" tells other runs that it is in use; a folder whose lock
// nobody holds was left by a run that died. Files the run replaces are kept
// in a visible folder beside it.
class Stage {
public:
    Stage() = default;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    ~Stage() {
        if (lock_ >= 0) ::close(lock_);
    }

    bool make(const QString& folder, QString* why) {
        folder_ = folder;
        dir_ = std::make_unique<QTemporaryDir>(folder + QStringLiteral(".qfstage-XXXXXX"));
        if (!dir_->isValid()) {
            *why = QStringLiteral("Cannot make a work folder in %1: %2")
                       .arg(folder, dir_->errorString());
            return false;
        }
        // Readable by all, so that another user's run can test the lock.
        lock_ = ::open(QFile::encodeName(path() + QStringLiteral(".run")).constData(),
                       O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock_ < 0 || !lockRun(lock_, F_WRLCK)) {
            *why =
                QStringLiteral("Cannot lock the work folder %1: %2").arg(dir_->path(), sysError());
            return false;
        }
        return true;
    }
    QString path() const { return dir_->path() + QLatin1Char('/'); }
    // The folder of the set's files.
    const QString& folder() const { return folder_; }
    // The visible folder that keeps the files replaced here; made by
    // makeKept() before anything is replaced.
    const QString& kept() const { return kept_; }
    bool makeKept(QString* why) {
        kept_ = makeKeptFolder(folder_);
        if (kept_.isEmpty())
            *why = QStringLiteral("Cannot make a folder in %1 to keep the files it replaces: %2")
                       .arg(folder_, sysError());
        return !kept_.isEmpty();
    }

    // True when no running Backup or Restore uses the work folder `path`.
    static bool abandoned(const QString& path) {
        const QString run = path + QStringLiteral("/.run");
        const int fd = ::open(QFile::encodeName(run).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // Killed before its lock existed, or being made right now.
            const QFileInfo fi(path);
            return fi.lastModified().secsTo(QDateTime::currentDateTime()) > 60;
        }
        const bool free = lockRun(fd, F_RDLCK);
        ::close(fd);
        return free;
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
    QString kept_;
    int lock_ = -1;
};

// Removes the work folders in `folder` that no running Backup or Restore
// uses. They hold nothing that is not also elsewhere.
void removeAbandonedStages(const QString& folder) {
    for (const QFileInfo& fi : QDir(folder).entryInfoList(
             {QStringLiteral(".qfstage-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (Stage::abandoned(fi.absoluteFilePath()))
            QDir(fi.absoluteFilePath()).removeRecursively();
}

// The folders whose tables a restore replaces: the start folder and, when it
// is another, the data folder.
QStringList liveFolders() {
    QStringList folders{rt::startFolder()};
    if (!sameFolder(dataFolder(), rt::startFolder())) folders.append(dataFolder());
    return folders;
}

// Checked copies waiting in `stage` (a folder on the target's file system)
// to replace the files of one table in `folder`.
struct Placement {
    SetTable table;
    Stage* stage;
    QString folder;
    QString index;  // an index of the table, moved aside while the pair goes in
};

// What a set left when it could not be put in place whole.
struct PlaceFailure {
    QString why;            // what failed
    QStringList replaced;   // files that are the new set's
    QStringList before;     // files as they were
    QStringList goingBack;  // files whose return is committed; their next open completes it
    QStringList kept;       // folders that keep the files that stayed replaced
};

using Holds = std::vector<std::unique_ptr<tr::ExclusiveHold>>;

// Puts the staged tables in place pair by pair, each pair as a whole. `held`
// (one per table; the old table held by the caller when it exists) ends
// holding whatever is in place, for the caller to release once the set is
// done, so nobody opens a new table before the whole set stands. Each old
// pair is linked into its stage's visible kept folder before it is replaced;
// when a pair cannot be put in place, the pairs already replaced get their
// old files back from there. The kept folder ends holding exactly the files
// that stayed replaced, and goes when there are none; `failure` says all of
// it.
bool putSetInPlace(const QList<Placement>& set, Holds& held, PlaceFailure* failure) {
    const auto keep = [](const QString& file, const QString& kept) {
        if (!QFileInfo::exists(file)) return true;
        return ::link(QFile::encodeName(file).constData(), QFile::encodeName(kept).constData()) ==
                   0 ||
               QFile::copy(file, kept);
    };
    const auto pathsOf = [](const Placement& p) {
        const QString table = fileIn(p.folder, p.table.table);
        return std::pair{table, p.table.memo.isEmpty() ? rt::memoFilePath(table)
                                                       : fileIn(p.folder, p.table.memo)};
    };
    const auto staged = [](const QString& folder, const SetTable& t, bool memo) {
        if (memo) return t.memo.isEmpty() ? QString() : folder + t.memo;
        return folder + t.table;
    };
    // The index moved aside goes back with its old table.
    const auto indexBack = [](const Placement& p) {
        const QString moved = p.stage->kept() + QFileInfo(p.index).fileName();
        if (!p.index.isEmpty() && QFileInfo::exists(moved) && !QFileInfo::exists(p.index))
            rt::fileio::rename(QFile::encodeName(moved).constData(),
                               QFile::encodeName(p.index).constData());
    };
    const auto stages = [&set] {
        std::vector<Stage*> all;
        for (const Placement& p : set)
            if (std::find(all.begin(), all.end(), p.stage) == all.end()) all.push_back(p.stage);
        return all;
    };
    qsizetype done = 0;
    bool stuck = false;  // the failed pair was committed and will be finished by its next open
    for (; done < set.size(); ++done) {
        const Placement& p = set[done];
        const auto [table, memo] = pathsOf(p);
        const QString kept = p.stage->kept();
        if (!keep(table, kept + p.table.table) ||
            (!p.table.memo.isEmpty() && !keep(memo, kept + p.table.memo))) {
            failure->why =
                QStringLiteral("Cannot keep a copy of %1 while it is replaced.").arg(table);
            break;
        }
        // An index goes before its table is replaced, so that it never
        // describes another table; the caller builds it again.
        if (!p.index.isEmpty() && QFileInfo::exists(p.index) &&
            !rt::fileio::rename(
                QFile::encodeName(p.index).constData(),
                QFile::encodeName(kept + QFileInfo(p.index).fileName()).constData())) {
            failure->why = QStringLiteral("Cannot move %1 aside: %2").arg(p.index, sysError());
            break;
        }
        auto placed = std::make_unique<tr::ExclusiveHold>();
        if (!tr::putInPlace(staged(p.stage->path(), p.table, false),
                            staged(p.stage->path(), p.table, true), table, memo, &failure->why,
                            placed.get())) {
            if (tr::leftover(table, memo) == tr::Leftover::Committed) {
                held[done]->release();
                QString why;
                if (tr::finish(table, memo, true, &why) && placed->take(table, memo, &why)) {
                    held[done] = std::move(placed);
                    ++done;
                } else {
                    stuck = true;
                }
            }
            break;
        }
        // The old table now lies only in the kept folder; the new one is held instead.
        held[done] = std::move(placed);
    }
    if (done == set.size()) {
        for (Stage* s : stages()) QDir(s->kept()).removeRecursively();
        return true;
    }

    if (!stuck) indexBack(set[done]);
    for (qsizetype i = done - 1; i >= 0; --i) {
        const Placement& p = set[i];
        const auto [table, memo] = pathsOf(p);
        const QString kept = p.stage->kept();
        QStringList* told = &failure->replaced;
        if (QFileInfo::exists(kept + p.table.table)) {
            // The old files go back as links of their own, so that the kept
            // ones stay until their return is complete.
            const QString links = p.stage->path() + QStringLiteral("back/");
            const QString oldMemo = staged(kept, p.table, true);
            const bool hadMemo = !oldMemo.isEmpty() && QFileInfo::exists(oldMemo);
            auto restored = std::make_unique<tr::ExclusiveHold>();
            QString why;
            bool back =
                QDir().mkpath(links) && keep(kept + p.table.table, links + p.table.table) &&
                (!hadMemo || keep(oldMemo, links + p.table.memo)) &&
                tr::putInPlace(links + p.table.table, hadMemo ? links + p.table.memo : QString(),
                               table, memo, &why, restored.get());
            if (!back && tr::leftover(table, memo) == tr::Leftover::Committed) {
                // Committed to the old pair: finished now, or by the next open.
                held[i]->release();
                back = tr::finish(table, memo, true, &why) && restored->take(table, memo, &why);
                if (!back) told = &failure->goingBack;
            }
            if (back) {
                held[i] = std::move(restored);
                if (!p.table.memo.isEmpty() && !hadMemo) QFile::remove(memo);
                indexBack(p);
                told = &failure->before;
            }
        } else if (QFile::remove(table) && (!QFileInfo::exists(memo) || QFile::remove(memo))) {
            // There was none before: the new pair goes again.
            held[i]->release();
            told = &failure->before;
        }
        *told += filesOf(p.table);
    }
    if (stuck) failure->replaced += filesOf(set[done].table);
    for (qsizetype i = done + (stuck ? 1 : 0); i < set.size(); ++i)
        failure->before += filesOf(set[i].table);
    for (Stage* s : stages())
        if (pruneKept(s->kept(), s->folder())) failure->kept.append(s->kept());
    return false;
}

// What a failed placement left, told after its reason: `asBefore` when
// every file is as it was, else the files that are now `theirs` ("Now the
// backup's"), those as they were and where the replaced files are kept.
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

// The note a restore leaves in each folder whose tables it replaces: where
// it took them from, its work folder there, the folder that keeps what it
// replaced and, per table of that folder, the file that replaces it. Every
// workstation that opens the folder is told what a restore that died or
// failed part way left there.
const QString kRestoreNote = QStringLiteral(".qfrestore");

struct RestoreNote {
    QString from;
    bool failed = false;  // ended and told; else running, or died
    QStringList stages;
    QString kept;
    struct Entry {
        QString name;   // the table as the set names it
        QString file;   // its path
        quint64 inode;  // of the copy that replaces it
    };
    QList<Entry> tables;

    QByteArray text() const {
        QByteArray out = "from\t" + QFile::encodeName(from) + '\n';
        if (failed) out += "failed\n";
        for (const QString& s : stages) out += "stage\t" + QFile::encodeName(s) + '\n';
        if (!kept.isEmpty()) out += "kept\t" + QFile::encodeName(kept) + '\n';
        for (const Entry& t : tables)
            out += "table\t" + QFile::encodeName(t.name) + '\t' + QFile::encodeName(t.file) + '\t' +
                   QByteArray::number(t.inode) + '\n';
        return out;
    }
    static std::optional<RestoreNote> read(const QString& folder) {
        QFile f(folder + kRestoreNote);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        RestoreNote note;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() == 2 && parts[0] == "from") note.from = QFile::decodeName(parts[1]);
            if (parts.size() == 1 && parts[0] == "failed") note.failed = true;
            if (parts.size() == 2 && parts[0] == "stage")
                note.stages.append(QFile::decodeName(parts[1]));
            if (parts.size() == 2 && parts[0] == "kept") note.kept = QFile::decodeName(parts[1]);
            if (parts.size() == 4 && parts[0] == "table")
                note.tables.append({QFile::decodeName(parts[1]), QFile::decodeName(parts[2]),
                                    parts[3].toULongLong()});
        }
        return note;
    }
    // True while the restore that wrote it still runs somewhere.
    bool running() const {
        if (failed) return false;
        for (const QString& s : stages)
            if (QFileInfo(s).isDir() && !Stage::abandoned(s)) return true;
        return false;
    }
};

// The mark file ".qfbackup" of a backup folder. A Backup into the folder
// holds it locked for writing and a Restore from it for reading, so that
// neither meets the other or a second Backup. It is empty while the folder
// holds one whole backup; while a Backup replaces the earlier files it names
// the files of the new set (inode, size and time), so that a backup stopped part
// way is known by the files it holds.
class BackupMark {
public:
    BackupMark() = default;
    BackupMark(const BackupMark&) = delete;
    BackupMark& operator=(const BackupMark&) = delete;
    ~BackupMark() {
        if (fd_ >= 0) ::close(fd_);
    }

    enum class Take { Taken, Busy, Failed };
    // A Restore reads a folder it may not write, and a folder that no
    // Backup of this program wrote: with no mark there is nothing to lock.
    Take take(const QString& folder, bool forBackup, QString* why) {
        const QString path = folder + kName;
        fd_ = forBackup ? ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                                 rt::umaskFileMode())
                        : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            if (!forBackup) return Take::Taken;
            *why = QStringLiteral("Cannot write %1: %2").arg(path, sysError());
            return Take::Failed;
        }
        return lockRun(fd_, forBackup ? F_WRLCK : F_RDLCK) ? Take::Taken : Take::Busy;
    }
    bool write(const QByteArray& text, QString* why) {
        if (::ftruncate(fd_, 0) == 0 &&
            (text.isEmpty() ||
             ::pwrite(fd_, text.constData(), size_t(text.size()), 0) == ssize_t(text.size())) &&
            ::fsync(fd_) == 0)
            return true;
        *why = QStringLiteral("Cannot write the mark of the backup: %1").arg(sysError());
        return false;
    }

    // What a backup stopped part way left in `folder`: when it was begun, the
    // files of it and those of the backup before it; nothing when the folder
    // holds the files of one backup.
    struct Mix {
        QString begun;
        QString kept;
        QStringList ofNew, ofEarlier;
    };
    static std::optional<Mix> mixIn(const QString& folder) {
        QFile f(folder + kName);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        Mix mix;
        struct Recorded {
            quint64 inode = 0;
            QByteArray fingerprint;
        };
        std::map<QString, Recorded> files;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() == 2 && parts[0] == "begun") mix.begun = QString::fromUtf8(parts[1]);
            if (parts.size() == 2 && parts[0] == "kept") mix.kept = QFile::decodeName(parts[1]);
            if (parts.size() >= 3 && parts[0] == "file")
                files[QFile::decodeName(parts[1])] = {parts[2].toULongLong(), parts.value(3)};
        }
        // A new file is known by its inode. Where no inode is found again
        // (the folder was copied, or its file system numbers files anew
        // when it is mounted again, as FAT does), by its size and time: a
        // file of the earlier backup alike in both holds the same table.
        const auto isNew = [&](const DataFile& d, bool byInode) {
            const auto it = files.find(d.name);
            if (it == files.end()) return false;
            const QString file = fileIn(folder, d.name);
            return byInode ? it->second.inode == inodeOf(file)
                           : !it->second.fingerprint.isEmpty() &&
                                 it->second.fingerprint == fingerprintOf(file);
        };
        const QList<DataFile> set = dataFileSet();
        const bool byInode =
            std::any_of(set.begin(), set.end(), [&](const DataFile& d) { return isNew(d, true); });
        for (const DataFile& d : set)
            (isNew(d, byInode) ? mix.ofNew : mix.ofEarlier).append(d.name);
        if (mix.ofNew.isEmpty() || mix.ofEarlier.isEmpty()) return std::nullopt;
        return mix;
    }
    static QByteArray begun(const QString& stage, const QString& kept) {
        QByteArray text =
            "begun\t" +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() +
            "\nkept\t" + QFile::encodeName(kept) + '\n';
        for (const DataFile& d : dataFileSet())
            text += "file\t" + QFile::encodeName(d.name) + '\t' +
                    QByteArray::number(inodeOf(stage + d.name)) + '\t' +
                    fingerprintOf(stage + d.name) + '\n';
        return text;
    }

private:
    static inline const QString kName = QStringLiteral(".qfbackup");
    int fd_ = -1;
};

SetReport failedReport(const QString& text) {
    return {false, false, kWarning, text};
}

}  // namespace

QString dataFolder() {
    const QString net = sharedTablesFolder();
    if (!net.isEmpty())
        return QFileInfo(rt::resolvePath(net)).absoluteFilePath() + QLatin1Char('/');
    return rt::startFolder();
}

QList<DataFile> dataFileSet() {
    const QString start = rt::startFolder();
    const QString data = dataFolder();
    return {{QStringLiteral("formats.dbf"), start}, {QStringLiteral("layout.dbf"), data},
            {QStringLiteral("layout.dbt"), data},   {QStringLiteral("prayers.dbf"), data},
            {QStringLiteral("prayers.dbt"), data},  {QStringLiteral("maildata.dbf"), data}};
}

bool sameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (ca.isEmpty() || cb.isEmpty()) return false;
    if (ca == cb) return true;
    // The same folder reached by another mount or link.
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(ca).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(cb).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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
    BackupMark mark;
    switch (mark.take(folder, true, &why)) {
        case BackupMark::Take::Taken:
            break;
        case BackupMark::Take::Busy:
            return failedReport(QStringLiteral("Backup FAILED! Another Backup into %1, or a "
                                               "Restore from it, is running. Try again when it "
                                               "has finished.")
                                    .arg(folder));
        case BackupMark::Take::Failed:
            return writeFailed(why);
    }
    // The new backup is taken beside the old one and replaces it only when
    // every table of it is whole. While it replaces the old one the folder is
    // marked, so that a backup stopped part way is never restored as one.
    removeAbandonedStages(folder);
    if (const auto earlier = BackupMark::mixIn(folder); earlier && !earlier->kept.isEmpty())
        pruneKept(earlier->kept, folder);
    Stage stage;
    if (!stage.make(folder, &why)) return writeFailed(why);
    QList<Placement> set;
    for (const SetTable& t : setTables()) {
        // Held for reading, so no pack replaces the pair between the copies
        // of its two files. Another user's exclusive use (a pack, a reindex)
        // is waited for a while; the table is never copied unheld.
        rt::Table current;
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
    }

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
    if (!stage.makeKept(&why) || !mark.write(BackupMark::begun(stage.path(), stage.kept()), &why)) {
        QDir().rmdir(stage.kept());
        return writeFailed(why);
    }
    PlaceFailure failure;
    const bool placed = putSetInPlace(set, held, &failure);
    held.clear();
    if (placed || (failure.replaced.isEmpty() && failure.goingBack.isEmpty())) mark.write({}, &why);
    if (!placed)
        return failedReport(failedText + failure.why +
                            leftText(failure, QStringLiteral("Now the new backup's"), leftAlone));
    QString text = QStringLiteral("Data files have been successfully copied to %1.").arg(folder);
    if (dataFolder() != rt::startFolder())
        text +=
            QStringLiteral(" Designs, prayers and addresses were taken from %1.").arg(dataFolder());
    return {true, false, QStringLiteral("Backup is complete"), text};
}

SetReport restoreSet(const QString& folder, const std::function<bool()>& continueOverNewer) {
    if (isLiveFolder(folder))
        return failedReport(
            QStringLiteral("Restore FAILED! Destination folder can not be the same as the source "
                           "folder. Choose another source."));
    const QString leftAlone = QStringLiteral("\nThe data files were left as they were.");
    const QString failedText =
        QStringLiteral("An error has occurred, restore could not be completed.\n");
    const auto failed = [&](const QString& why) {
        return failedReport(failedText + why + leftAlone);
    };

    QString why;
    BackupMark mark;
    if (mark.take(folder, false, &why) == BackupMark::Take::Busy)
        return failedReport(QStringLiteral("Restore FAILED! A Backup into %1 is running. Try "
                                           "again when it has finished.")
                                .arg(folder) +
                            leftAlone);
    removeAbandonedStages(folder);
    // A backup that died between the files of a pair is finished first, as
    // an open finishes such a replace; one that cannot be finished here (a
    // read-only copy of it) is refused, for its pair would not match.
    for (const SetTable& t : setTables()) {
        const QString table = fileIn(folder, t.table);
        if (tr::leftover(table, rt::memoFilePath(table)) != tr::Leftover::Committed ||
            settleLeftover(table, &why))
            continue;
        return failedReport(
            QStringLiteral("Restore FAILED! The backup in %1 was interrupted while %2 "
                           "was being written, and it cannot be completed there.\n%3")
                .arg(folder, t.table, why.isEmpty() ? QStringLiteral("The file is in use.") : why) +
            leftAlone);
    }
    const QList<DataFile> files = dataFileSet();
    for (const DataFile& f : files)
        if (!rt::pathExists(f.name, folder))
            return failedReport(QStringLiteral("Data file missing, restore can not continue.\n"
                                               "The file %1 is not there.")
                                    .arg(folder + f.name));
    // A backup stopped while it replaced an earlier one holds files of both.
    if (const auto mix = BackupMark::mixIn(folder)) {
        QString text = QStringLiteral(
                           "Restore FAILED! The backup begun in %1 on %2 was stopped "
                           "before it was complete, so the folder holds files of two "
                           "backups.\nOf that backup: %3.\nOf the backup before it: "
                           "%4.")
                           .arg(folder, mix->begun, mix->ofNew.join(QStringLiteral(", ")),
                                mix->ofEarlier.join(QStringLiteral(", ")));
        if (QFileInfo(mix->kept).isDir())
            text +=
                QStringLiteral("\nFiles of the backup before it are kept in %1.").arg(mix->kept);
        return failedReport(text +
                            QStringLiteral("\nRun Backup into that folder again, or restore from "
                                           "another backup.") +
                            leftAlone);
    }

    // The backup is copied beside the files it replaces and checked there,
    // as the program will open it, before anything is replaced.
    std::map<QString, std::unique_ptr<Stage>> stages;  // by target folder
    QList<Placement> set;
    for (const SetTable& t : setTables()) {
        auto& stage = stages[t.folder];
        if (!stage) {
            removeAbandonedStages(t.folder);
            stage = std::make_unique<Stage>();
            if (!stage->make(t.folder, &why)) return failed(why);
        }
        if (!copyTable(t, folder, stage->path(), &why, t.folder))
            return failed(why.replace(stage->path(), t.folder));
        rt::Table copy;
        why = checkedOpen(copy, stage->path() + t.table, t);
        if (!why.isEmpty())
            return failedReport(
                QStringLiteral("Restore FAILED! The backup of %1 in %2 cannot be used.\n")
                    .arg(t.table, folder) +
                why.replace(stage->path(), folder) + leftAlone);
        // The prayers' name index is rebuilt for the new prayers below.
        const QString index = t.memo == QStringLiteral("prayers.dbt")
                                  ? rt::resolvePath(QStringLiteral("prname.ntx"), t.folder)
                                  : QString();
        set.append({t, stage.get(), t.folder, index});
    }

    for (const DataFile& f : files) {
        if (NEWERDATE(fileIn(f.folder, f.name), fileIn(folder, f.name))) {
            if (!continueOverNewer()) return {};
            break;
        }
    }

    // Nobody may use the tables while they are replaced: each current table
    // is held for exclusive use until every file is in place. A damaged one
    // is held like any other; only another user's hold refuses.
    Holds held;
    for (const SetTable& t : setTables()) {
        auto hold = std::make_unique<tr::ExclusiveHold>();
        const QString table = fileIn(t.folder, t.table);
        if (rt::pathExists(t.table, t.folder) &&
            !hold->take(table, rt::memoFilePath(table), &why)) {
            if (!why.isEmpty()) return failed(why);
            return failedReport(QStringLiteral("Restore FAILED! %1 is in use in a window of this "
                                               "program or on another workstation. Close it and "
                                               "try again.")
                                    .arg(t.table));
        }
        held.push_back(std::move(hold));
    }

    // Noted in each folder before anything is replaced, so that a restore
    // that dies part way is told to whoever opens that folder next.
    std::map<QString, RestoreNote> notes;   // by target folder
    std::map<QString, QByteArray> earlier;  // of an earlier restore that died part way
    for (const auto& [target, stage] : stages) {
        if (!stage->makeKept(&why)) return failed(why);
        RestoreNote& note = notes[target];
        note.from = folder;
        note.stages = {QDir::cleanPath(stage->path())};
        note.kept = stage->kept();
        QFile file(target + kRestoreNote);
        if (file.open(QIODevice::ReadOnly)) earlier[target] = file.readAll();
    }
    for (const Placement& p : set)
        notes[p.folder].tables.append({p.table.table, fileIn(p.folder, p.table.table),
                                       inodeOf(p.stage->path() + p.table.table)});
    for (const auto& [target, note] : notes)
        if (!rt::atomicWrite(target + kRestoreNote, note.text(), &why)) {
            for (const auto& [t, s] : stages) QDir().rmdir(s->kept());
            for (const auto& [t, n] : notes)
                if (!earlier.count(t)) QFile::remove(t + kRestoreNote);
            return failed(why);
        }

    PlaceFailure failure;
    const bool placed = putSetInPlace(set, held, &failure);
    held.clear();
    for (auto& [target, note] : notes) {
        bool touched = false;
        for (const Placement& p : set)
            touched = touched || (p.folder == target && !failure.before.contains(p.table.table));
        const QString path = target + kRestoreNote;
        if (placed || (!touched && !earlier.count(target))) {
            QFile::remove(path);
        } else if (!touched) {
            rt::atomicWrite(path, earlier[target]);  // what that one left is still to be told
        } else {
            note.failed = true;
            note.stages.clear();
            if (!failure.kept.contains(note.kept)) note.kept.clear();
            rt::atomicWrite(path, note.text());
        }
    }
    // A pair whose going back is committed holds the designs of before.
    const bool replaced = placed || !failure.replaced.isEmpty();

    // The prayers' name index is built again for the prayers now in place,
    // where that table lives.
    const QString prayersFolder = dataFolder();
    const QString index = rt::resolvePath(QStringLiteral("prname.ntx"), prayersFolder);
    QString indexProblem;
    if (!QFileInfo::exists(index)) {
        rt::Table prayers;
        if (!prayers.open(rt::resolvePath(QStringLiteral("prayers.dbf"), prayersFolder),
                          {false, false}) ||
            !prayers.createIndex(index, QStringLiteral("PRNAME")))
            indexProblem = prayers.lastError();
    }
    if (!placed) {
        SetReport report =
            failedReport(failedText + failure.why +
                         leftText(failure, QStringLiteral("Now the backup's"), leftAlone));
        report.replaced = replaced;
        return report;
    }
    if (!indexProblem.isEmpty())
        return {false, true, kWarning,
                QStringLiteral("The data files were restored, but the prayer index could not be "
                               "built. Use Reindex Prayers Database. %1")
                    .arg(indexProblem)};
    QString text =
        QStringLiteral("Data files have been successfully restored from %1.").arg(folder);
    if (prayersFolder != rt::startFolder())
        text += QStringLiteral(" Designs, prayers and addresses were restored to %1.")
                    .arg(prayersFolder);
    return {true, true, QStringLiteral("Restore is complete"), text};
}

UnfinishedRestore unfinishedRestore() {
    UnfinishedRestore told;
    for (const QString& folder : liveFolders()) {
        removeAbandonedStages(folder);
        auto note = RestoreNote::read(folder);
        if (!note || note->running()) continue;
        // Replaces left committed are finished before the tables are compared.
        QStringList fromBackup, asBefore;
        for (const RestoreNote::Entry& t : note->tables) {
            QString why;
            settleLeftover(t.file, &why);
            // A replace that could not be finished now is by the next open.
            const QString pending = tr::workPath(t.file);
            const quint64 inode =
                tr::leftover(t.file, rt::memoFilePath(t.file)) == tr::Leftover::Committed &&
                        QFileInfo::exists(pending)
                    ? inodeOf(pending)
                    : inodeOf(t.file);
            (inode == t.inode ? fromBackup : asBefore).append(t.name);
        }
        const bool keeps = !note->kept.isEmpty() && pruneKept(note->kept, folder);
        QString text = folder == rt::startFolder()
                           ? QStringLiteral("The last restore from %1 ").arg(note->from)
                           : QStringLiteral("The last restore of the data folder %1 from %2 ")
                                 .arg(folder, note->from);
        text += note->failed ? QStringLiteral("could not be completed.")
                             : QStringLiteral("was interrupted.");
        text += fromBackup.isEmpty() ? QStringLiteral("\nNo table was taken from the backup.")
                                     : QStringLiteral("\nTaken from the backup: %1.")
                                           .arg(fromBackup.join(QStringLiteral(", ")));
        if (!asBefore.isEmpty() && !fromBackup.isEmpty())
            text += QStringLiteral("\nAs they were before it: %1.")
                        .arg(asBefore.join(QStringLiteral(", ")));
        if (keeps)
            text += QStringLiteral("\nThe files it replaced are kept in %1.").arg(note->kept);
        text += QStringLiteral("\nRun Restore from that folder again to complete it.");
        if (fromBackup.isEmpty() && !keeps) {
            QFile::remove(folder + kRestoreNote);  // nothing of it is left to tell again
        } else {
            note->stages.clear();
            if (!keeps) note->kept.clear();
            rt::atomicWrite(folder + kRestoreNote, note->text());
            told.lasting = true;
        }
        if (!told.text.isEmpty()) told.text += QStringLiteral("\n\n");
        told.text += text;
    }
    return told;
}

void dismissUnfinishedRestore() {
    for (const QString& folder : liveFolders()) {
        const auto note = RestoreNote::read(folder);
        if (note && !note->running()) QFile::remove(folder + kRestoreNote);
    }
}

}  // namespace qf::shell
