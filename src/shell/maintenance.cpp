#include "shell/maintenance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "common/netpath.h"
#include "controls/editorprompts.h"
#include "data/tables.h"
#include "dialogs/smalldialogs.h"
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
// when another user holds it exclusively (it stays closed); else why not.
QString openWhole(rt::Table& table, const QString& file, const SetTable& t) {
    if (!table.open(file, {true, true})) return table.lastError();
    QString why = data::columnProblem(table, t.columns);
    if (why.isEmpty() && !table.verify()) why = table.lastError();
    if (!why.isEmpty()) table.close();
    return why;
}

// Copies the table `t` found in `from` and its memo file into `to`, taking
// the same names in lower case. False with `why`.
bool copyTable(const SetTable& t, const QString& from, const QString& to, QString* why) {
    if (!rt::fileCopy(fileIn(from, t.table), to + t.table, why)) return false;
    return t.memo.isEmpty() || rt::fileCopy(fileIn(from, t.memo), to + t.memo, why);
}

// Checked copies waiting in `stage` (a folder on the target's file system)
// to replace the files of one table in `folder`.
struct Placement {
    SetTable table;
    QString stage;
    QString folder;
};

// Puts the staged tables in place pair by pair, each pair as a whole. When
// one cannot be put in place, the pairs already replaced get their old files
// back (kept in "old" inside their stage) and `why` says what failed.
bool putSetInPlace(const QList<Placement>& set, QString* why) {
    const auto keep = [](const QString& file, const QString& kept) {
        if (!QFileInfo::exists(file)) return true;
        QDir().mkpath(QFileInfo(kept).absolutePath());
        return ::link(QFile::encodeName(file).constData(), QFile::encodeName(kept).constData()) ==
                   0 ||
               QFile::copy(file, kept);
    };
    const auto pathsOf = [](const Placement& p) {
        const QString table = fileIn(p.folder, p.table.table);
        return std::pair{table, p.table.memo.isEmpty() ? rt::memoFilePath(table)
                                                       : fileIn(p.folder, p.table.memo)};
    };
    qsizetype done = 0;
    for (; done < set.size(); ++done) {
        const Placement& p = set[done];
        const auto [table, memo] = pathsOf(p);
        const QString old = p.stage + QStringLiteral("old/");
        if (!keep(table, old + p.table.table) ||
            (!p.table.memo.isEmpty() && !keep(memo, old + p.table.memo))) {
            *why = QStringLiteral("Cannot keep a copy of %1 while it is replaced.").arg(table);
            break;
        }
        if (!rt::tablereplace::putInPlace(
                p.stage + p.table.table,
                p.table.memo.isEmpty() ? QString() : p.stage + p.table.memo, table, memo, why))
            break;
    }
    if (done == set.size()) return true;
    for (qsizetype i = done - 1; i >= 0; --i) {
        const Placement& p = set[i];
        const auto [table, memo] = pathsOf(p);
        const QString old = p.stage + QStringLiteral("old/");
        if (QFileInfo::exists(old + p.table.table)) {
            rt::tablereplace::putInPlace(old + p.table.table,
                                         p.table.memo.isEmpty() ? QString() : old + p.table.memo,
                                         table, memo, nullptr);
        } else {
            QFile::remove(table);
            if (!p.table.memo.isEmpty()) QFile::remove(memo);
        }
    }
    return false;
}

// A folder for new files beside the files of `folder`, removed with what it
// holds when it goes.
std::unique_ptr<QTemporaryDir> stageIn(const QString& folder, QString* why) {
    auto dir = std::make_unique<QTemporaryDir>(folder + QStringLiteral(".qfstage-XXXXXX"));
    if (dir->isValid()) return dir;
    *why = QStringLiteral("Cannot make a work folder in %1: %2").arg(folder, dir->errorString());
    return nullptr;
}

}  // namespace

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
                 QStringLiteral("Data file missing, backup is unusable and will be terminated."));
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
    const auto writeFailed = [&](const QString& why) {
        return refuse(
            QStringLiteral("An error has occurred, backup is unusable and will be terminated.\n") +
            why + leftAlone);
    };

    // The new backup is taken beside the old one and replaces it only when
    // every table of it is whole, so the folder always holds one whole backup.
    QString why;
    const auto stage = stageIn(folder, &why);
    if (!stage) return writeFailed(why);
    const QString stageFolder = stage->path() + QLatin1Char('/');
    QList<Placement> set;
    for (const SetTable& t : setTables()) {
        // Held for reading, so no pack replaces the pair between the copies
        // of its two files.
        rt::Table current;
        why = openWhole(current, fileIn(t.folder, t.table), t);
        if (!why.isEmpty())
            return refuse(QStringLiteral("Backup FAILED! ") + unreadableProblem(t.what, why) +
                          leftAlone);
        // A copy taken while another workstation writes is checked as a
        // restore would check it, and taken again when it is not whole.
        constexpr int kTries = 3;
        for (int attempt = 1;; ++attempt) {
            if (!copyTable(t, t.folder, stageFolder, &why)) return writeFailed(why);
            rt::Table copy;
            why = openWhole(copy, stageFolder + t.table, t);
            if (why.isEmpty()) break;
            if (attempt == kTries)
                return refuse(QStringLiteral("Backup FAILED! The copy of %1 was not whole in %2 "
                                             "tries while it was being changed: %3\nTry again "
                                             "when the other workstations have finished saving.")
                                  .arg(t.table)
                                  .arg(kTries)
                                  .arg(why.replace(stageFolder, folder)) +
                              leftAlone);
        }
        set.append({t, stageFolder, folder});
    }
    if (!putSetInPlace(set, &why)) return writeFailed(why);
    busy.reset();
    QString text = QStringLiteral("Data files have been successfully copied to %1.").arg(folder);
    if (dataFolder() != rt::startFolder())
        text +=
            QStringLiteral(" Designs, prayers and addresses were taken from %1.").arg(dataFolder());
    warn(this, QStringLiteral("Backup is complete"), text);
    return true;
}

bool STANDARDSHELLWINDOW::GETDATAFILES() {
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
    const QList<DataFile> files = dataFileSet();
    for (const DataFile& f : files) {
        if (!rt::pathExists(f.name, folder)) {
            busy.reset();
            warn(this, kWarning, QStringLiteral("Data file missing, restore can not continue."));
            return false;
        }
    }
    const auto refuse = [&](const QString& text) {
        busy.reset();
        warn(this, kWarning, text);
        return false;
    };
    const QString leftAlone = QStringLiteral("\nThe data files were left as they were.");
    const auto failed = [&](const QString& why) {
        return refuse(QStringLiteral("An error has occurred, restore could not be completed.\n") +
                      why + leftAlone);
    };

    // The backup is copied beside the files it replaces and checked there,
    // as the program will open it, before anything is replaced.
    QString why;
    QMap<QString, std::shared_ptr<QTemporaryDir>> stages;  // by target folder
    QList<Placement> set;
    for (const SetTable& t : setTables()) {
        auto& stage = stages[t.folder];
        if (!stage) stage = stageIn(t.folder, &why);
        if (!stage) return failed(why);
        const QString stageFolder = stage->path() + QLatin1Char('/');
        if (!copyTable(t, folder, stageFolder, &why)) return failed(why);
        rt::Table copy;
        why = openWhole(copy, stageFolder + t.table, t);
        if (!why.isEmpty())
            return refuse(QStringLiteral("Restore FAILED! The backup of %1 in %2 cannot be used.\n")
                              .arg(t.table, folder) +
                          why.replace(stageFolder, folder) + leftAlone);
        set.append({t, stageFolder, t.folder});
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
    std::vector<std::unique_ptr<rt::tablereplace::ExclusiveHold>> held;
    for (const SetTable& t : setTables()) {
        if (!rt::pathExists(t.table, t.folder)) continue;
        const QString table = fileIn(t.folder, t.table);
        auto hold = std::make_unique<rt::tablereplace::ExclusiveHold>();
        if (!hold->take(table, rt::memoFilePath(table), &why)) {
            if (!why.isEmpty()) return failed(why);
            return refuse(QStringLiteral("Restore FAILED! %1 is in use in a window of this "
                                         "program or on another workstation. Close it and try "
                                         "again.")
                              .arg(t.table));
        }
        held.push_back(std::move(hold));
    }
    const bool placed = putSetInPlace(set, &why);
    held.clear();
    stages.clear();
    if (!placed) return failed(why);

    // The prayers' name index is built again for the restored table, where
    // that table lives.
    const QString prayersFolder = dataFolder();
    const QString index = rt::resolvePath(QStringLiteral("prname.ntx"), prayersFolder);
    QFile::remove(index);
    {
        rt::Table prayers;
        if (!prayers.open(rt::resolvePath(QStringLiteral("prayers.dbf"), prayersFolder),
                          {false, false}) ||
            !prayers.createIndex(index, QStringLiteral("PRNAME"))) {
            busy.reset();
            warn(this, kWarning,
                 QStringLiteral("The data files were restored, but the prayer index could not be "
                                "built. Use Reindex Prayers Database. %1")
                     .arg(prayers.lastError()));
            GETLAST5();
            return false;
        }
    }
    GETLAST5();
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
