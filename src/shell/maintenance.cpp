#include "shell/maintenance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/netpath.h"
#include "controls/editorprompts.h"
#include "data/tables.h"
#include "dialogs/smalldialogs.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/windowcaption.h"
#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

namespace {

const QString kWarning = QStringLiteral("WARNING!!!");

void warn(QWidget* owner, const QString& caption, const QString& text) {
    rt::showMessage(owner, caption, text, rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

// The folder of the shared tables: the network folder when it holds the
// designs, else the start folder. No message: the table objects give it.
QString dataFolder() {
    const QString net = sharedTablesFolder();
    if (!net.isEmpty())
        return QFileInfo(rt::resolvePath(net)).absoluteFilePath() + QLatin1Char('/');
    return rt::startFolder();
}

// A folder chooser that, when asked to, makes a chosen folder that is not
// there yet after the user agrees, instead of refusing it.
class FolderChooser : public QFileDialog {
public:
    FolderChooser(QWidget* owner, const QString& title, bool makeMissing)
        : QFileDialog(owner, title), makeMissing_(makeMissing) {
        setFileMode(QFileDialog::Directory);
        setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        const QString preset = rt::startFolder() + QStringLiteral("backup");
        if (QFileInfo(preset).isDir()) {
            setDirectory(preset);
            return;
        }
        setDirectory(rt::startFolder());
        if (!makeMissing_) return;
        selectFile(preset);
        // The dialog greys its button for a folder that is not there; here
        // such a name can be chosen.
        auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* box = findChild<QDialogButtonBox*>();
        QPushButton* choose = box ? box->button(QDialogButtonBox::Open) : nullptr;
        if (!name || !choose) return;
        auto enable = [name, choose] {
            if (!name->text().trimmed().isEmpty()) choose->setEnabled(true);
        };
        connect(name, &QLineEdit::textChanged, this, enable);
        enable();
    }

    void accept() override {
        const QString folder = selectedFiles().value(0).trimmed();
        if (makeMissing_ && !folder.isEmpty() && !QFileInfo::exists(folder)) {
            if (rt::showMessage(this, windowTitle(),
                                QStringLiteral("The folder %1 does not exist. Create it?")
                                    .arg(QDir::toNativeSeparators(folder)),
                                rt::MessageButtons::YesNo,
                                rt::MessageIcon::Question) != rt::MessageAnswer::Yes)
                return;
            if (!QDir().mkpath(folder)) {
                warn(this, kWarning,
                     QStringLiteral("The folder %1 could not be created.")
                         .arg(QDir::toNativeSeparators(folder)));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool makeMissing_;
};

// Asks for a folder, starting in the start folder's "backup"; empty when the
// user cancels. With `makeMissing` a folder that is not there is made on
// request. The text has a trailing '/' and no surrounding blanks.
QString chooseFolder(QWidget* owner, const QString& title, bool makeMissing) {
    FolderChooser chooser(owner, title, makeMissing);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
    QString folder = chooser.selectedFiles().first().trimmed();
    if (folder.isEmpty()) return {};
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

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

// Opens the table `file` for reading as its class would and reads every
// record and memo text. Empty when the table is whole (it stays open) or
// when another user holds it exclusively (it stays closed, refused() says
// so); else why not.
QString openWhole(rt::Table& table, const QString& file, const SetTable& t) {
    if (!table.open(file, {true, true})) return table.lastError();
    QString why = data::columnProblem(table, t.columns);
    if (why.isEmpty() && !table.verify()) why = table.lastError();
    if (!why.isEmpty()) table.close();
    return why;
}

// The files of a table of the set, as messages list them.
QStringList filesOf(const SetTable& t) {
    return t.memo.isEmpty() ? QStringList{t.table} : QStringList{t.table, t.memo};
}

// Gives the staged copy `staged` the mode (and, where the process may, the
// owner) of `target`, the file it is to replace, or the mode of a new file
// when there is none: a backup on read-only media must not make read-only
// tables.
bool giveModeOf(const QString& staged, const QString& target, QString* why) {
    const int fd = ::open(QFile::encodeName(staged).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("Cannot open %1: %2")
                   .arg(staged, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    bool ok = true;
    if (QFileInfo::exists(target)) {
        ok = rt::keepFileMode(fd, target, why);
    } else if (::fchmod(fd, rt::umaskFileMode()) != 0) {
        *why = QStringLiteral("Cannot give %1 its permissions: %2")
                   .arg(staged, QString::fromLocal8Bit(strerror(errno)));
        ok = false;
    }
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
    switch (rt::tablereplace::leftover(table, memo)) {
        case rt::tablereplace::Leftover::None:
            return true;
        case rt::tablereplace::Leftover::WorkFiles:
            if (QFileInfo::exists(table)) break;
            rt::tablereplace::discard(table, memo);
            return true;
        case rt::tablereplace::Leftover::Committed:
            if (!QFileInfo::exists(table)) return rt::tablereplace::finish(table, memo, true, why);
            break;
    }
    rt::tablereplace::ExclusiveHold hold;
    return hold.take(table, memo, why);
}

// A work folder ".qfstage-*" beside the files of a folder, removed with what
// it holds when it goes. A lock on its file ".run" tells other runs that it
// is in use; a folder whose lock nobody holds was left by a run that died.
class Stage {
public:
    Stage() = default;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    ~Stage() {
        if (lock_ >= 0) ::close(lock_);
    }

    bool make(const QString& folder, QString* why) {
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
            *why = QStringLiteral("Cannot lock the work folder %1: %2")
                       .arg(dir_->path(), QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        return true;
    }
    QString path() const { return dir_->path() + QLatin1Char('/'); }
    QString old() const { return path() + QStringLiteral("old/"); }
    // Leaves the folder in place: it keeps files nothing else keeps.
    void keep() { dir_->setAutoRemove(false); }

    static bool lockRun(int fd, short type) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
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
    // The work folders in `folder` that no running Backup or Restore uses.
    static QStringList abandonedIn(const QString& folder) {
        QStringList found;
        for (const QFileInfo& fi : QDir(folder).entryInfoList(
                 {QStringLiteral(".qfstage-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            if (abandoned(fi.absoluteFilePath())) found.append(fi.absoluteFilePath());
        return found;
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    int lock_ = -1;
};

// A visible folder in `folder` that will keep files a failed or interrupted
// run replaced; its name tells when.
QString keptFolderIn(const QString& folder) {
    const QString base = folder + QStringLiteral("kept-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n) name = base + QStringLiteral("-%1").arg(n);
    return name + QLatin1Char('/');
}

// Moves the files kept in `old` (a stage's "old" folder) to a visible folder
// beside the stage; that folder, or `old` itself when the move fails.
QString keepOldFiles(const QString& old) {
    const QFileInfo stage(QFileInfo(QDir::cleanPath(old)).absolutePath());
    const QString kept = QDir::cleanPath(keptFolderIn(stage.absolutePath() + QLatin1Char('/')));
    if (::rename(QFile::encodeName(QDir::cleanPath(old)).constData(),
                 QFile::encodeName(kept).constData()) == 0)
        return kept + QLatin1Char('/');
    return old;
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
    QString why;           // what failed
    QStringList replaced;  // files that are the new set's
    QStringList before;    // files as they were
    QStringList kept;      // folders that keep the files that stayed replaced
};

using Holds = std::vector<std::unique_ptr<rt::tablereplace::ExclusiveHold>>;

// Puts the staged tables in place pair by pair, each pair as a whole. `held`
// (one per table; the old table held by the caller when it exists) ends
// holding whatever is in place, for the caller to release once the set is
// done, so nobody opens a new table before the whole set stands. When a pair
// cannot be put in place, the pairs already replaced get their old files
// back (kept in the stage's "old" folder); what could not be put back stays
// the new set's, its old files are moved to a visible folder, and `failure`
// says all of it.
bool putSetInPlace(const QList<Placement>& set, Holds& held, PlaceFailure* failure) {
    namespace tr = rt::tablereplace;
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
        const QString moved = p.stage->old() + QFileInfo(p.index).fileName();
        if (!p.index.isEmpty() && QFileInfo::exists(moved) && !QFileInfo::exists(p.index))
            ::rename(QFile::encodeName(moved).constData(), QFile::encodeName(p.index).constData());
    };
    qsizetype done = 0;
    bool stuck = false;  // the failed pair was committed and will be finished by its next open
    for (; done < set.size(); ++done) {
        const Placement& p = set[done];
        const auto [table, memo] = pathsOf(p);
        const QString old = p.stage->old();
        if (!QDir().mkpath(old) || !keep(table, old + p.table.table) ||
            (!p.table.memo.isEmpty() && !keep(memo, old + p.table.memo))) {
            failure->why =
                QStringLiteral("Cannot keep a copy of %1 while it is replaced.").arg(table);
            break;
        }
        // An index goes before its table is replaced, so that it never
        // describes another table; the caller builds it again.
        if (!p.index.isEmpty() && QFileInfo::exists(p.index) &&
            ::rename(QFile::encodeName(p.index).constData(),
                     QFile::encodeName(old + QFileInfo(p.index).fileName()).constData()) != 0) {
            failure->why = QStringLiteral("Cannot move %1 aside: %2")
                               .arg(p.index, QString::fromLocal8Bit(strerror(errno)));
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
        // The old table now lies only in the stage; the new one is held instead.
        held[done] = std::move(placed);
    }
    if (done == set.size()) return true;

    if (!stuck) indexBack(set[done]);
    bool keepOld = stuck;
    for (qsizetype i = done - 1; i >= 0; --i) {
        const Placement& p = set[i];
        const auto [table, memo] = pathsOf(p);
        const QString old = p.stage->old();
        bool back = false;
        if (QFileInfo::exists(old + p.table.table)) {
            // The old files go back as links of their own, so a stop part
            // way, which loses the work files, still leaves them kept.
            const QString links = p.stage->path() + QStringLiteral("back/");
            const QString oldMemo = staged(old, p.table, true);
            const bool hadMemo = !oldMemo.isEmpty() && QFileInfo::exists(oldMemo);
            auto restored = std::make_unique<tr::ExclusiveHold>();
            QString why;
            back = QDir().mkpath(links) && keep(old + p.table.table, links + p.table.table) &&
                   (!hadMemo || keep(oldMemo, links + p.table.memo)) &&
                   tr::putInPlace(links + p.table.table, hadMemo ? links + p.table.memo : QString(),
                                  table, memo, &why, restored.get());
            if (back) {
                held[i] = std::move(restored);
                if (!p.table.memo.isEmpty() && !hadMemo) QFile::remove(memo);
                indexBack(p);
                for (const QString& name : filesOf(p.table)) QFile::remove(old + name);
            }
        } else {
            // There was none before: the new pair goes again.
            back = QFile::remove(table) && (!QFileInfo::exists(memo) || QFile::remove(memo));
            held[i]->release();
        }
        (back ? failure->before : failure->replaced) += filesOf(p.table);
        keepOld = keepOld || !back;
    }
    if (stuck) failure->replaced += filesOf(set[done].table);
    for (qsizetype i = done + (stuck ? 1 : 0); i < set.size(); ++i)
        failure->before += filesOf(set[i].table);
    if (keepOld) {
        for (const Placement& p : set) {
            const QString old = p.stage->old();
            if (!QFileInfo::exists(old)) continue;  // a stage serves more than one table
            const QString kept = keepOldFiles(old);
            if (kept == old) p.stage->keep();
            failure->kept.append(kept);
        }
    }
    return false;
}

// What a failed placement left, told after its reason: `asBefore` when
// nothing stayed replaced, else the files that are now `theirs` ("Now the
// backup's"), those as they were and where the replaced files are kept.
QString leftText(const PlaceFailure& f, const QString& theirs, const QString& asBefore) {
    if (f.replaced.isEmpty()) return asBefore;
    QString text = QStringLiteral("\n%1: %2.").arg(theirs, f.replaced.join(QStringLiteral(", ")));
    if (!f.before.isEmpty())
        text += QStringLiteral("\nAs they were: %1.").arg(f.before.join(QStringLiteral(", ")));
    if (!f.kept.isEmpty())
        text += QStringLiteral("\nThe files they replaced are kept in %1.")
                    .arg(f.kept.join(QStringLiteral(", ")));
    return text;
}

// The note a restore leaves in the start folder while it replaces tables:
// where it took them from, its work folders and, per table, the file that
// replaces it, so that a restore that dies part way is told and named.
const QString kRestoreNote = QStringLiteral(".qfrestore");

struct RestoreNote {
    QString from;
    QStringList stages;  // work folders, or the folders that keep replaced files
    struct Entry {
        QString name;   // the table as the set names it
        QString file;   // its path
        quint64 inode;  // of the copy that replaces it
    };
    QList<Entry> tables;

    QByteArray text() const {
        QByteArray out = "from\t" + QFile::encodeName(from) + '\n';
        for (const QString& s : stages) out += "stage\t" + QFile::encodeName(s) + '\n';
        for (const Entry& t : tables)
            out += "table\t" + QFile::encodeName(t.name) + '\t' + QFile::encodeName(t.file) + '\t' +
                   QByteArray::number(t.inode) + '\n';
        return out;
    }
    static std::optional<RestoreNote> read() {
        QFile f(rt::startFolder() + kRestoreNote);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        RestoreNote note;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() == 2 && parts[0] == "from") note.from = QFile::decodeName(parts[1]);
            if (parts.size() == 2 && parts[0] == "stage")
                note.stages.append(QFile::decodeName(parts[1]));
            if (parts.size() == 4 && parts[0] == "table")
                note.tables.append({QFile::decodeName(parts[1]), QFile::decodeName(parts[2]),
                                    parts[3].toULongLong()});
        }
        return note;
    }
};

quint64 inodeOf(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// Removes the work folders in `folder` that no running Backup or Restore uses.
void removeAbandonedStages(const QString& folder) {
    for (const QString& stage : Stage::abandonedIn(folder)) QDir(stage).removeRecursively();
}

}  // namespace

// Tells the user about a restore that died part way (the note is there and
// none of its work folders is in use): which tables came from the backup and
// which are as before. The files it replaced are moved to a visible folder.
// The note stays until a restore completes.
void tellInterruptedRestore(QWidget* owner) {
    auto note = RestoreNote::read();
    if (!note) return;
    QStringList kept;
    for (const QString& stage : note->stages) {
        if (!QFileInfo(stage).isDir()) continue;
        if (!QFileInfo(stage).fileName().startsWith(QStringLiteral(".qfstage-"))) {
            kept.append(stage);
            continue;
        }
        if (!Stage::abandoned(stage)) return;  // that restore is still running
        const QString old = stage + QStringLiteral("/old/");
        if (QFileInfo::exists(old)) {
            const QString moved = keepOldFiles(old);
            if (moved != old) kept.append(moved);
        }
        QDir(stage).removeRecursively();
    }
    // Replaces left committed are finished before the tables are compared.
    QStringList fromBackup, asBefore;
    for (const RestoreNote::Entry& t : note->tables) {
        QString why;
        settleLeftover(t.file, &why);
        (inodeOf(t.file) == t.inode ? fromBackup : asBefore).append(t.name);
    }
    note->stages = kept;
    rt::atomicWrite(rt::startFolder() + kRestoreNote, note->text());
    QString text = QStringLiteral("The last restore from %1 was interrupted.").arg(note->from);
    text += fromBackup.isEmpty() ? QStringLiteral("\nNo table was taken from the backup.")
                                 : QStringLiteral("\nTaken from the backup: %1.")
                                       .arg(fromBackup.join(QStringLiteral(", ")));
    if (!asBefore.isEmpty())
        text += QStringLiteral("\nAs they were before it: %1.")
                    .arg(asBefore.join(QStringLiteral(", ")));
    if (!kept.isEmpty())
        text += QStringLiteral("\nThe files it replaced are kept in %1.")
                    .arg(kept.join(QStringLiteral(", ")));
    text += QStringLiteral("\nRun Restore from that folder again to complete it.");
    warn(owner, kWarning, text);
}

bool NEWERDATE(const QString& current, const QString& copy) {
    const QFileInfo a(current);
    const QFileInfo b(copy);
    if (!a.exists() || !b.exists()) return false;
    const QDateTime ta = a.lastModified();
    const QDateTime tb = b.lastModified();
    if (!ta.isValid() || !tb.isValid()) return false;
    if (ta.date() != tb.date()) return ta.date() > tb.date();
    const QString format = QStringLiteral("HH:mm:ss");
    return ta.time().toString(format) > tb.time().toString(format);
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

DLGBACKUP::DLGBACKUP(QWidget* owner, int mode) : QDialog(owner) {
    setObjectName(QStringLiteral("DlgBackup"));
    setModal(true);
    const rt::DialogUnits du(font());
    setFixedSize(du.size(248, 65));
    setWindowTitle(QStringLiteral("Backup data files"));
    auto* text = new QLabel(QStringLiteral("Backup databases and stationery layouts?"), this);
    text->setObjectName(QStringLiteral("FIXEDTEXT1"));
    text->setGeometry(du.rect(16, 13, 205, 15));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setGeometry(du.rect(179, 41, 53, 13));
    auto* yes = new QPushButton(QStringLiteral("&Yes"), this);
    yes->setGeometry(du.rect(14, 41, 53, 13));
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    help->setGeometry(du.rect(98, 41, 53, 13));
    for (QPushButton* b : {cancel, yes, help}) b->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        reject();
    });
    connect(yes, &QPushButton::clicked, this, [this] {
        RESULT = 1;
        accept();
    });
    connect(help, &QPushButton::clicked, this, &DLGBACKUP::openHelp);
    if (mode == 2) {
        setWindowTitle(QStringLiteral("Restore data files."));
        text->setText(QStringLiteral("Restore data files from a previous backup?"));
    }
    rt::fitCaption(this);
}

void DLGBACKUP::openHelp() {
    QUICKHELP help(this, QStringLiteral("qhfiles/QHBackup.rtf"));
    help.setWindowTitle(QStringLiteral("Quick help for backup/restore"));
    help.exec();
}

DLGNEWER::DLGNEWER(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("DlgNewer"));
    setModal(true);
    const rt::DialogUnits du(font());
    setFixedSize(du.size(263, 66));
    setWindowTitle(QStringLiteral("Warning ! Files with more recent dates will be overwriten"));
    auto* no = new QPushButton(QStringLiteral("&No, cancel"), this);
    no->setGeometry(du.rect(36, 43, 66, 12));
    auto* yes = new QPushButton(QStringLiteral("&Yes, continue"), this);
    yes->setGeometry(du.rect(156, 43, 66, 12));
    for (QPushButton* b : {no, yes}) b->setAutoDefault(false);
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("FIXEDTEXT1"));
    text->setGeometry(du.rect(10, 12, 238, 26));
    text->setText(
        QStringLiteral("The dates of one or more files in your Quillfern directory are newer\n"
                       "than the files to be restored. Do you wish to continue?"));
    connect(no, &QPushButton::clicked, this, [this] {
        RESULT = 0;
        reject();
    });
    connect(yes, &QPushButton::clicked, this, [this] {
        RESULT = 1;
        accept();
    });
    rt::fitCaption(this);
}

bool STANDARDSHELLWINDOW::SAVEDATAFILES() {
    tellInterruptedRestore(this);
    {
        DLGBACKUP ask(this, 1);
        ask.exec();
        if (ask.RESULT != 1) return false;
    }
    const QString folder = chooseFolder(
        this, QStringLiteral("Select folder to which data files will be copied."), true);
    if (folder.isEmpty()) return false;
    rt::BusyCursor busy(Qt::BusyCursor);  // from the chosen folder until the next message
    if (isLiveFolder(folder)) {
        busy.reset();
        warn(this, kWarning,
             QStringLiteral("Backup FAILED! Destination folder can not be the same as the source "
                            "folder. Choose another destination."));
        return false;
    }
    const QList<DataFile> files = dataFileSet();
    for (const DataFile& f : files) {
        if (!rt::pathExists(f.name, f.folder)) {
            busy.reset();
            warn(this, kWarning,
                 QStringLiteral("Data file missing, backup is unusable and will be terminated.\n"
                                "The file %1 is not there.")
                     .arg(f.path()));
            return false;
        }
    }
    const auto refuse = [&](const QString& text) {
        busy.reset();
        warn(this, kWarning, text);
        return false;
    };
    const QString leftAlone =
        QStringLiteral("\nThe files in %1 were left as they were.").arg(folder);
    const QString failedText =
        QStringLiteral("An error has occurred, backup is unusable and will be terminated.\n");
    const auto writeFailed = [&](const QString& why) {
        return refuse(failedText + why + leftAlone);
    };
    const auto inUse = [&](const QString& file) {
        return refuse(QStringLiteral("Backup FAILED! %1 is in use in a window of this program or "
                                     "on another workstation. Try again when it is free.")
                          .arg(file) +
                      leftAlone);
    };

    // The new backup is taken beside the old one and replaces it only when
    // every table of it is whole, so the folder always holds one whole backup.
    removeAbandonedStages(folder);
    QString why;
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
            why = openWhole(current, fileIn(t.folder, t.table), t);
            if (!why.isEmpty())
                return refuse(QStringLiteral("Backup FAILED! ") + unreadableProblem(t.what, why) +
                              leftAlone);
            if (current.isOpen()) break;
            if (wait == kWaits) return inUse(t.table);
            QThread::msleep(50);
        }
        // A copy taken while another workstation writes is checked as a
        // restore would check it, and taken again when it is not whole.
        constexpr int kTries = 3;
        for (int attempt = 1;; ++attempt) {
            if (!copyTable(t, t.folder, stage.path(), &why))
                return writeFailed(why.replace(stage.path(), folder));
            rt::Table copy;
            why = openWhole(copy, stage.path() + t.table, t);
            if (why.isEmpty()) break;
            if (attempt == kTries)
                return refuse(QStringLiteral("Backup FAILED! The copy of %1 was not whole in %2 "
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
        auto hold = std::make_unique<rt::tablereplace::ExclusiveHold>();
        if (!settleLeftover(table, &why) ||
            (QFileInfo::exists(table) && !hold->take(table, rt::memoFilePath(table), &why))) {
            if (why.isEmpty()) return inUse(table);
            return writeFailed(why);
        }
        held.push_back(std::move(hold));
    }
    PlaceFailure failure;
    if (!putSetInPlace(set, held, &failure))
        return refuse(failedText + failure.why +
                      leftText(failure, QStringLiteral("Now the new backup's"), leftAlone));
    held.clear();
    busy.reset();
    QString text = QStringLiteral("Data files have been successfully copied to %1.").arg(folder);
    if (dataFolder() != rt::startFolder())
        text +=
            QStringLiteral(" Designs, prayers and addresses were taken from %1.").arg(dataFolder());
    warn(this, QStringLiteral("Backup is complete"), text);
    return true;
}

bool STANDARDSHELLWINDOW::GETDATAFILES() {
    tellInterruptedRestore(this);
    {
        DLGBACKUP ask(this, 2);
        ask.exec();
        if (ask.RESULT != 1) return false;
    }
    const QString folder = chooseFolder(
        this, QStringLiteral("Select folder from which data files will be taken"), false);
    if (folder.isEmpty()) return false;
    rt::BusyCursor busy(Qt::BusyCursor);  // from the chosen folder until the next message
    if (isLiveFolder(folder)) {
        busy.reset();
        warn(this, kWarning,
             QStringLiteral("Restore FAILED! Destination folder can not be the same as the source "
                            "folder. Choose another source."));
        return false;
    }
    const auto refuse = [&](const QString& text) {
        busy.reset();
        warn(this, kWarning, text);
        return false;
    };
    const QString leftAlone = QStringLiteral("\nThe data files were left as they were.");
    const QString failedText =
        QStringLiteral("An error has occurred, restore could not be completed.\n");
    const auto failed = [&](const QString& why) { return refuse(failedText + why + leftAlone); };

    // A backup that died between the files of a pair is finished first, as
    // an open finishes such a replace; one that cannot be finished here (a
    // read-only copy of it) is refused, for its pair would not match.
    QString why;
    for (const SetTable& t : setTables()) {
        const QString table = fileIn(folder, t.table);
        if (rt::tablereplace::leftover(table, rt::memoFilePath(table)) !=
                rt::tablereplace::Leftover::Committed ||
            settleLeftover(table, &why))
            continue;
        return refuse(
            QStringLiteral("Restore FAILED! The backup in %1 was interrupted while %2 "
                           "was being written, and it cannot be completed there.\n%3")
                .arg(folder, t.table, why.isEmpty() ? QStringLiteral("The file is in use.") : why) +
            leftAlone);
    }
    const QList<DataFile> files = dataFileSet();
    for (const DataFile& f : files) {
        if (!rt::pathExists(f.name, folder)) {
            busy.reset();
            warn(this, kWarning,
                 QStringLiteral("Data file missing, restore can not continue.\n"
                                "The file %1 is not there.")
                     .arg(folder + f.name));
            return false;
        }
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
        why = openWhole(copy, stage->path() + t.table, t);
        if (why.isEmpty()) why = data::kindProblem(copy, t.columns, t.what.toLower());
        if (!why.isEmpty())
            return refuse(QStringLiteral("Restore FAILED! The backup of %1 in %2 cannot be used.\n")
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
            DLGNEWER ask(this);
            ask.exec();
            if (ask.RESULT != 1) return false;
            break;
        }
    }

    // Nobody may use the tables while they are replaced: each current table
    // is held for exclusive use until every file is in place. A damaged one
    // is held like any other; only another user's hold refuses.
    Holds held;
    for (const SetTable& t : setTables()) {
        auto hold = std::make_unique<rt::tablereplace::ExclusiveHold>();
        const QString table = fileIn(t.folder, t.table);
        if (rt::pathExists(t.table, t.folder) &&
            !hold->take(table, rt::memoFilePath(table), &why)) {
            if (!why.isEmpty()) return failed(why);
            return refuse(QStringLiteral("Restore FAILED! %1 is in use in a window of this "
                                         "program or on another workstation. Close it and try "
                                         "again.")
                              .arg(t.table));
        }
        held.push_back(std::move(hold));
    }

    // Noted before anything is replaced, so a restore that dies part way is
    // told at the next start.
    RestoreNote note{folder, {}, {}};
    for (const auto& [target, stage] : stages) note.stages.append(QDir::cleanPath(stage->path()));
    for (const Placement& p : set)
        note.tables.append({p.table.table, fileIn(p.folder, p.table.table),
                            inodeOf(p.stage->path() + p.table.table)});
    const QString notePath = rt::startFolder() + kRestoreNote;
    QFile earlierFile(notePath);  // of an earlier restore that died part way
    const QByteArray earlier =
        earlierFile.open(QIODevice::ReadOnly) ? earlierFile.readAll() : QByteArray();
    if (!rt::atomicWrite(notePath, note.text(), &why)) return failed(why);

    PlaceFailure failure;
    const bool placed = putSetInPlace(set, held, &failure);
    held.clear();
    if (placed || (failure.replaced.isEmpty() && earlier.isEmpty())) {
        QFile::remove(notePath);
    } else if (failure.replaced.isEmpty()) {
        rt::atomicWrite(notePath, earlier);  // what that one left is still to be completed
    } else {
        note.stages = failure.kept;
        rt::atomicWrite(notePath, note.text());
    }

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
        if (!failure.replaced.isEmpty()) GETLAST5();
        return refuse(failedText + failure.why +
                      leftText(failure, QStringLiteral("Now the backup's"), leftAlone));
    }
    GETLAST5();
    if (!indexProblem.isEmpty()) {
        busy.reset();
        warn(this, kWarning,
             QStringLiteral("The data files were restored, but the prayer index could not be "
                            "built. Use Reindex Prayers Database. %1")
                 .arg(indexProblem));
        return false;
    }
    busy.reset();
    QString text =
        QStringLiteral("Data files have been successfully restored from %1.").arg(folder);
    if (prayersFolder != rt::startFolder())
        text += QStringLiteral(" Designs, prayers and addresses were restored to %1.")
                    .arg(prayersFolder);
    warn(this, QStringLiteral("Restore is complete"), text);
    return true;
}

bool STANDARDSHELLWINDOW::REINDEXFILES() {
    if (rt::showMessage(
            nullptr, QStringLiteral("WARNING!!.. All other users must close Litany Desk."),
            QStringLiteral("Please be certain there are no other users of Litany Desk "
                           "during this procedure."),
            rt::MessageButtons::OkCancel, rt::MessageIcon::Information) != rt::MessageAnswer::Ok)
        return false;
    const QString folder = dataFolder();
    for (;;) {
        rt::Table prayers;
        if (prayers.open(rt::resolvePath(QStringLiteral("prayers.dbf"), folder), {false, false},
                         QStringLiteral("prayers"))) {
            const bool done =
                prayers.pack() &&
                prayers.createIndex(rt::resolvePath(QStringLiteral("prname.ntx"), folder),
                                    QStringLiteral("PRNAME"));
            const QString why = prayers.lastError();
            prayers.close();
            if (!done) {
                warn(this, kWarning,
                     QStringLiteral("The prayer file could not be packed and reindexed. %1")
                         .arg(why));
                return false;
            }
            warn(this, QStringLiteral("File reindex complete."),
                 QStringLiteral("Files have been sucessfully packed and reindexed."));
            return true;
        }
        if (!prayers.refused()) {
            // Not a sharing conflict: retrying cannot help.
            warn(this, kWarning, prayers.lastError());
            return false;
        }
        if (rt::showMessage(
                this, QStringLiteral("Exclusive use of Prayer file required."),
                QStringLiteral("Please be certain the Prayer file is closed by all users."),
                rt::MessageButtons::RetryCancel, rt::MessageIcon::Stop) != rt::MessageAnswer::Retry)
            return false;
    }
}

}  // namespace qf::shell
