#include "shell/maintenance.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include "controls/editorprompts.h"
#include "dialogs/smalldialogs.h"
#include "keeping/setfiles.h"
#include "runtime/fs/flushwatch.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/windowcaption.h"
#include "runtime/table/table.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

namespace {

const QString kWarning = QStringLiteral("WARNING!!!");

void warn(QWidget* owner, const QString& caption, const QString& text) {
    rt::showMessage(owner, caption, text, rt::MessageButtons::Ok, rt::MessageIcon::Warning);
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
        if (rt::openFolder(preset).isOpen()) {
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
        if (makeMissing_ && !folder.isEmpty() && !rt::nameTaken(folder)) {
            if (rt::showMessage(this, windowTitle(),
                                QStringLiteral("The folder %1 does not exist. Create it?")
                                    .arg(QDir::toNativeSeparators(folder)),
                                rt::MessageButtons::YesNo,
                                rt::MessageIcon::Question) != rt::MessageAnswer::Yes)
                return;
            // Walked from the root as the backup then reaches it, each
            // missing folder made on the way.
            QString why;
            if (!rt::makeFolders(folder, &why).isOpen()) {
                warn(this, kWarning,
                     QStringLiteral("The folder %1 could not be created: %2")
                         .arg(QDir::toNativeSeparators(folder), rt::sentence(why)));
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

// What stops a Restore at the live tables, found before anything is asked:
// a table that cannot be written (told with its folder where this user may
// write neither: a Restore replaces the tables there), is no file, or is in
// use on another workstation (damage is what a Restore mends). Empty when
// nothing does; the protocol checks again as it runs.
QString liveTableRefusal() {
    // Where several of their files refuse this user, all of them at once.
    QList<data::StepTable> step;
    for (const SetTable& t : setTables())
        step.append({t.what, fileIn(t.folder, t.table), data::StepTable::Replace});
    if (const QString refused = data::stepRefusal(step); !refused.isEmpty()) return refused;
    for (const SetTable& t : setTables()) {
        rt::Table table;
        if (table.open(fileIn(t.folder, t.table), {true, false})) continue;
        const bool damaged =
            table.cause() == rt::FailCause::Damaged || table.cause() == rt::FailCause::DamagedIndex;
        if (damaged && !table.refused() && !table.guarded()) continue;
        return tableProblem(t.what, table, true);
    }
    return {};
}

}  // namespace

bool tellInterruptedRestore(QWidget* owner, const SettledRestores& settled,
                            const QString& heldBack) {
    UnfinishedRestore left = unfinishedRestore(settled);
    if (left.text.isEmpty()) return true;
    // Told here, a refusal is not told again by a table the same action opens.
    for (const QString& folder : left.refused) guardedFolderTold(folder);
    if (!left.refused.isEmpty() && !heldBack.isEmpty())
        left.text += QStringLiteral("\n\n") + heldBack;
    if (!left.lasting) {
        warn(owner, kWarning, left.text);
        return left.refused.isEmpty();
    }
    // Told at each start until a restore completes, unless the user has
    // seen enough of it; the kept files stay either way.
    const QString question =
        left.keeps ? QStringLiteral("\n\nDismiss this message? The kept files stay where they are.")
                   : QStringLiteral("\n\nDismiss this message?");
    if (rt::showMessage(owner, kWarning, left.text + question, rt::MessageButtons::YesNo,
                        rt::MessageIcon::Warning) == rt::MessageAnswer::Yes)
        dismissUnfinishedRestore(left);
    return left.refused.isEmpty();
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
    // A folder that cannot be put right, or a live table that cannot be
    // backed up, is refused before anything is asked.
    if (!tellInterruptedRestore(this)) return false;
    // A wait for a table in use elsewhere is told on the status bar while
    // it lasts: nothing else answers meanwhile.
    const BackupWaiting waiting = [this](const QString& words) {
        if (words.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(words);
        statusBar()->repaint();
    };
    {
        rt::BusyCursor busy;  // a table in exclusive use is waited for
        if (const QString refused = backupRefusedByLiveTables(waiting); !refused.isEmpty()) {
            busy.reset();
            warn(this, kWarning, refused);
            return false;
        }
    }
    {
        DLGBACKUP ask(this, 1);
        ask.exec();
        if (ask.RESULT != 1) return false;
    }
    const QString folder = chooseFolder(
        this, QStringLiteral("Select folder to which data files will be copied."), true);
    if (folder.isEmpty()) return false;
    rt::BusyCursor busy(Qt::BusyCursor);  // from the chosen folder until the next message
    const SetReport report = backUpSet(folder, waiting);
    busy.reset();
    warn(this, report.caption, report.text);
    return report.done;
}

bool STANDARDSHELLWINDOW::GETDATAFILES() {
    // A folder that cannot be put right, or a live table that stops it, is
    // refused before anything is asked.
    if (!tellInterruptedRestore(this)) return false;
    if (const QString refused = liveTableRefusal(); !refused.isEmpty()) {
        warn(this, kWarning, QStringLiteral("Restore FAILED! ") + refused);
        return false;
    }
    {
        DLGBACKUP ask(this, 2);
        ask.exec();
        if (ask.RESULT != 1) return false;
    }
    const QString folder = chooseFolder(
        this, QStringLiteral("Select folder from which data files will be taken"), false);
    if (folder.isEmpty()) return false;
    rt::BusyCursor busy(Qt::BusyCursor);  // from the chosen folder until the next message
    const SetReport report = restoreSet(folder, [this] {
        DLGNEWER ask(this);
        ask.exec();
        return ask.RESULT == 1;
    });
    {
        // Told by this window once, whatever opens meanwhile.
        const TellingRestore telling(report);
        busy.reset();
        if (!report.caption.isEmpty()) warn(this, report.caption, report.text);
        // The recent designs of the tables restored, read once the Restore is
        // told: neither their order nor why a table cannot be read for them
        // is any of its work, which its own box told.
        if (report.replaced) {
            const TablesUntold untold;
            GETLAST5();
        }
        // Its journal goes once it is told; a flush of that removal that
        // fails is told after it, as the recent designs' order is.
        if (const QString unflushed = restoreTold(report); !unflushed.isEmpty())
            warn(this, kWarning, unflushed);
    }
    return report.done;
}

bool STANDARDSHELLWINDOW::REINDEXFILES() {
    if (rt::showMessage(
            nullptr, QStringLiteral("WARNING!!.. All other users must close Litany Desk."),
            QStringLiteral("Please be certain there are no other users of Litany Desk "
                           "during this procedure."),
            rt::MessageButtons::OkCancel, rt::MessageIcon::Information) != rt::MessageAnswer::Ok)
        return false;
    const QString folder = dataFolder();
    const QString index = rt::resolvePath(QStringLiteral("prname.ntx"), folder);
    const auto refused = [&](const QString& why, rt::FailCause cause, const QString& at) {
        warn(this, kWarning,
             rt::withRemedy(
                 QStringLiteral("The prayer file could not be packed and reindexed. %1").arg(why),
                 cause, at));
        return false;
    };
    // An index name that leads to a file the program holds as another kind
    // (the address book) refuses the step before the pack changes anything.
    if (const std::optional<rt::Resolved> file = rt::resolve(index))
        if (const QString why = rt::heldFileRefusal(*file, rt::meantAt(*file)); !why.isEmpty())
            return refused(QStringLiteral("Cannot create the index %1: %2").arg(index, why),
                           rt::FailCause::NoRight, index);
    // A flush that fails on the way, even one that goes through when it is
    // tried again, may have lost what it was given: never told complete.
    const rt::FlushWatch flushes;
    for (;;) {
        rt::Table prayers;
        if (prayers.open(rt::resolvePath(QStringLiteral("prayers.dbf"), folder), {false, false},
                         QStringLiteral("prayers"))) {
            const bool done =
                prayers.pack() && prayers.createIndex(index, QStringLiteral("PRNAME"));
            const QString why = prayers.lastError();
            const rt::FailCause cause = prayers.cause();
            const QString at = prayers.causeAt();
            prayers.close();
            if (!done) return refused(why, cause, at);
            if (flushes.failed()) {
                warn(this, kWarning,
                     rt::withRemedy(
                         flushes.words(QStringLiteral("The prayer file was packed and reindexed")),
                         rt::FailCause::Unreached, flushes.path()));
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
