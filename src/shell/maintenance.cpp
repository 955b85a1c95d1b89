#include "shell/maintenance.h"

#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <vector>

#include "common/netpath.h"
#include "dialogs/smalldialogs.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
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

// Copies `from` over `to` through a temporary file beside `to`, so `to` is
// never left half-written.
bool copyFile(const QString& from, const QString& to) {
    const QString temp = to + QStringLiteral(".qfcopy");
    QFile::remove(temp);
    if (!QFile::copy(from, temp)) return false;
    QFile(temp).setPermissions(QFile(from).permissions() | QFileDevice::WriteOwner);
    if (!rt::atomicReplace(temp, to)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

// The folders a backup must not use, or a restore take from: the start
// folder and the data folder.
bool isLiveFolder(const QString& folder) {
    return sameFolder(folder, rt::startFolder()) || sameFolder(folder, dataFolder());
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
    bool failed = false;
    for (const DataFile& f : files)
        if (!copyFile(fileIn(f.folder, f.name), folder + f.name)) failed = true;
    busy.reset();
    if (failed) {
        warn(this, kWarning,
             QStringLiteral("An error has occurred, backup is unusable and will be terminated."));
        return false;
    }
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
    for (const DataFile& f : files) {
        if (NEWERDATE(fileIn(f.folder, f.name), fileIn(folder, f.name))) {
            DLGNEWER ask(this);
            ask.exec();
            if (ask.RESULT != 1) return false;
            break;
        }
    }

    // Nobody may use the tables while they are replaced: each current table
    // is held for exclusive use until every file is in place.
    std::vector<std::unique_ptr<rt::Table>> held;
    for (const DataFile& f : files) {
        if (!f.name.endsWith(QLatin1String(".dbf")) || !rt::pathExists(f.name, f.folder)) continue;
        auto table = std::make_unique<rt::Table>();
        if (!table->open(fileIn(f.folder, f.name), {false, false})) {
            busy.reset();
            warn(this, kWarning,
                 QStringLiteral("Restore FAILED! %1 is in use in a window of this program or on "
                                "another workstation. Close it and try again.")
                     .arg(f.name));
            return false;
        }
        held.push_back(std::move(table));
    }

    // Every file is copied beside its target first; only when all copies
    // succeeded are they put in place, and a failed rename puts back the
    // files already replaced.
    bool failed = false;
    QStringList temps;
    for (const DataFile& f : files) {
        const QString temp = f.folder + f.name + QStringLiteral(".qfrestore");
        QFile::remove(temp);
        temps << temp;
        if (!QFile::copy(fileIn(folder, f.name), temp)) failed = true;
        QFile(temp).setPermissions(QFile(temp).permissions() | QFileDevice::WriteOwner);
    }
    QList<QPair<QString, QString>> replaced;  // target, its kept old file
    if (!failed) {
        for (int i = 0; i < files.size() && !failed; ++i) {
            const QString target = fileIn(files[i].folder, files[i].name);
            const QString kept = target + QStringLiteral(".qfold");
            QFile::remove(kept);
            const bool existed = QFileInfo::exists(target);
            if (existed && !QFile::rename(target, kept)) {
                failed = true;
                break;
            }
            if (!rt::atomicReplace(temps[i], target)) {
                if (existed) QFile::rename(kept, target);
                failed = true;
                break;
            }
            replaced.append({target, existed ? kept : QString()});
        }
        if (failed) {
            for (const auto& [target, kept] : replaced) {
                QFile::remove(target);
                if (!kept.isEmpty()) QFile::rename(kept, target);
            }
        } else {
            for (const auto& r : replaced)
                if (!r.second.isEmpty()) QFile::remove(r.second);
        }
    }
    for (const QString& t : temps) QFile::remove(t);
    held.clear();  // closes the old files

    if (failed) {
        busy.reset();
        warn(this, kWarning,
             QStringLiteral("An error has occurred, restore could not be completed."));
        return false;
    }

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
