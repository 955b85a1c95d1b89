#include "shell/standardshellwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

#include "common/settingsvalues.h"
#include "controls/editorprompts.h"
#include "keeping/backupset.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/childwindowkeys.h"
#include "runtime/gui/dispatch.h"
#include "runtime/gui/jobdevice.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/printersetup.h"
#include "runtime/gui/printscheduler.h"
#include "shell/desktoplinks.h"
#include "shell/helpabout.h"
#include "shell/maintenance.h"
#include "shell/programversion.h"
#include "shell/qflogo.h"
#include "shell/settingstable.h"
#include "shell/shelltoolbar.h"
#include "shell/splashwindow.h"
#include "shell/standardshellmenu.h"
#include "shell/stddatawindow.h"
#include "shell/upgradequestion.h"

namespace qf::shell {

namespace {

// Tells what a put-right found once the open that ran it is done and no
// box the clerk answers is open (the Save's name box): not on top of it.
void tellOnceNoBoxIsOpen(const QPointer<STANDARDSHELLWINDOW>& window) {
    if (!window) return;
    QTimer::singleShot(0, window, [window] {
        if (!window) return;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QObject::connect(
                modal, &QObject::destroyed, window, [window] { tellOnceNoBoxIsOpen(window); },
                Qt::SingleShotConnection);
            return;
        }
        tellInterruptedRestore(window);
    });
}

}  // namespace

namespace {

QString printFileName() {
    return QDir::home().filePath(QStringLiteral("print.pdf"));
}

}  // namespace

void nameFileWithoutPrinter(QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty())
        printer.setOutputFileName(printFileName());
}

QString fileWithoutPrinter(const QPrinter& printer) {
    const bool file = printer.outputFormat() == QPrinter::PdfFormat &&
                      printer.outputFileName() == printFileName();
    return file ? printer.outputFileName() : QString();
}

QString withoutPrinterNote(const STANDARDSHELLWINDOW* shell, const QPrinter& printer,
                           bool replaced) {
    const QString file = fileWithoutPrinter(printer);
    if (file.isEmpty()) return {};
    if (shell && (!shell->PRINTER() || fileWithoutPrinter(*shell->PRINTER()) != file)) return {};
    return (replaced ? QStringLiteral("This computer has no printer: the print was written to "
                                      "the file %1, in place of the print before it.")
                     : QStringLiteral("This computer has no printer: the print was written to "
                                      "the file %1."))
        .arg(QDir::toNativeSeparators(file));
}

void tellWithoutPrinter(QWidget* parent, const QString& caption, const QPrinter& printer,
                        bool replaced) {
    const QString note = withoutPrinterNote(shellOf(parent), printer, replaced);
    if (!note.isEmpty())
        rt::showMessage(parent, caption, note, rt::MessageButtons::Ok,
                        rt::MessageIcon::Information);
}

STANDARDSHELLWINDOW::STANDARDSHELLWINDOW(QObject* owner)
    : QMainWindow(nullptr),
      canvas_(new QMdiArea(this)),
      clock_(new QLabel(this)),
      helpDisplay_(this, QStringLiteral("qf_help.chm")) {
    setObjectName(QStringLiteral("STANDARDSHELLWINDOW"));
    setCentralWidget(canvas_);
    // A child window that goes leaves the one worked in before it active.
    canvas_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    // A child window's buttons take their Alt keys before the menu bar.
    new rt::ChildWindowKeys(canvas_);
    // Rich text and the Hebrew calendar are linked into the program, so
    // there is no library to load here.

    CVER = programVersion();

    // The status bar with its clock.
    clock_->setObjectName(QStringLiteral("clock"));
    statusBar()->addPermanentWidget(clock_);
    auto* tick = new QTimer(this);
    auto showTime = [this] {
        clock_->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    };
    connect(tick, &QTimer::timeout, this, showTime);
    showTime();
    tick->start(1000);

    setMenu(new STANDARDSHELLMENU(this));
    setWindowIcon(QFLOGO());
    new WindowHelpKey(helpDisplay_, this);

    settings_ = LocalSettings::load();  // the edition is fixed from here on
    CVER = versionCaption(CVER, settings_.edition);
    setWindowTitle(QStringLiteral("Quillfern") + CVER);
    if (!settings_.tooLarge.isEmpty())
        rt::showMessage(nullptr, QStringLiteral("Quillfern"), settings_.tooLarge,
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);

    if (!rt::schedulerWaitsBounded())
        rt::showMessage(nullptr, QStringLiteral("Quillfern"), rt::schedulerWaitsUnbounded(),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);

    POSTINIT(owner);
}

void STANDARDSHELLWINDOW::startPrinter() {
    if (printer_ || ended_) return;
    bool cancelled = false;
    // What ran while it waited may have ended the shell.
    if (makePrinter(&cancelled) || ended_) return;
    // Told once: the program works without a printer meanwhile. A service
    // that answered what cannot be read is not waited for to answer, nor
    // one that answered too slowly.
    const QString why =
        cancelled
            ? tr("The wait for the printing service of this computer was cancelled: the program "
                 "starts without a printer. Once it answers, printing goes to the computer's "
                 "default printer, or to the one chosen in the printer setup.")
        : rt::schedulerFault() == rt::SchedulerFault::Unreadable
            ? tr("The printing service of this computer %1: the program starts without a "
                 "printer. Once its answers can be read, printing goes to the computer's default "
                 "printer, or to the one chosen in the printer setup.")
                  .arg(rt::schedulerFaultWords())
        : rt::schedulerFault() == rt::SchedulerFault::Refused
            ? tr("The printing service of this computer %1: the program starts without a "
                 "printer. %2")
                  .arg(rt::schedulerFaultWords(), rt::schedulerRefusalRemedy())
        : rt::schedulerFault() == rt::SchedulerFault::TooSlow
            ? tr("The printing service of this computer %1: the program starts without a "
                 "printer. Once it answers in time, printing goes to the computer's default "
                 "printer, or to the one chosen in the printer setup.")
                  .arg(rt::schedulerFaultWords())
            : tr("The printing service of this computer %1: the program starts without a "
                 "printer. Once it answers, printing goes to the computer's default printer, or "
                 "to the one chosen in the printer setup.")
                  .arg(rt::schedulerFaultWords());
    rt::showMessage(this, QStringLiteral("Quillfern"), why, rt::MessageButtons::Ok,
                    rt::MessageIcon::Warning);
}

STANDARDSHELLWINDOW::~STANDARDSHELLWINDOW() {
    // The child windows go first: they take themselves off ACHILDWINDOWS.
    delete canvas_;
    // So do the tool bars, whose font boxes report to this window when their
    // lists close.
    qDeleteAll(findChildren<MYTOOLBAR*>(Qt::FindDirectChildrenOnly));
}

void STANDARDSHELLWINDOW::setPermanentText(const QString& text) {
    auto* label = statusBar()->findChild<QLabel*>(QStringLiteral("PermanentText"));
    if (!label) {
        label = new QLabel(statusBar());
        label->setObjectName(QStringLiteral("PermanentText"));
        statusBar()->addPermanentWidget(label);
    }
    label->setText(text);
}

STANDARDSHELLMENU* STANDARDSHELLWINDOW::MENU() const {
    return qobject_cast<STANDARDSHELLMENU*>(menuBar());
}

void STANDARDSHELLWINDOW::setMenu(STANDARDSHELLMENU* menu) {
    setMenuBar(menu);
    connect(menu, &STANDARDSHELLMENU::chosen, this,
            [this](int, const QByteArray& name) { dispatchCommand(name); });
    connect(menu, &STANDARDSHELLMENU::menuSelected, this, &STANDARDSHELLWINDOW::MENUSELECT);
}

void STANDARDSHELLWINDOW::POSTINIT(QObject*) {
    const NetPathWarningOnce oneWarning;
    // The steps of the shell's post-set-up, in this order, as each exists:
    // settings repair and load; what a stopped restore left put right,
    // before any table of the set is opened;
    // the upgrade question and the table upgrades;
    // the rebuild of a missing prayer index; the rebuild of the recent
    // designs, the menu and the tool bar; the reindex item greyed when a
    // network folder is set.
    SETTINGSSETUP(this);
    guardTablesOfStoppedRestores([window = QPointer<STANDARDSHELLWINDOW>(this)] {
        // Told once the open that put it right is done.
        tellOnceNoBoxIsOpen(window);
    });
    const SettledRestores settled = putRightStoppedRestores();
    QString heldBack;  // told with the refusal of a folder not put right
    if (!RELEASEUPGRADE(this, &heldBack)) {
        // The question was closed without an answer: the program ends before
        // the shell is shown, with every data file as it was.
        ENDWINDOW();
        QCoreApplication::quit();
        return;
    }
    REBUILDPRAYERINDEX(this);
    tellInterruptedRestore(this, settled, heldBack);
    GETLAST5();
    if (!GNETPATH.isEmpty())
        if (QAction* reindex = MENU()->item(28635)) reindex->setEnabled(false);
}

QObject* STANDARDSHELLWINDOW::activeChildFor(const QByteArray& name) const {
    QMdiSubWindow* sub = canvas_->currentSubWindow();
    if (!sub) return nullptr;
    if (rt::hasMethod(sub, name.constData())) return sub;
    if (rt::hasMethod(sub->widget(), name.constData())) return sub->widget();
    return nullptr;
}

namespace {
QHash<QByteArray, STANDARDSHELLWINDOW::Command>& registeredCommands() {
    static QHash<QByteArray, STANDARDSHELLWINDOW::Command> commands;
    return commands;
}
}  // namespace

void STANDARDSHELLWINDOW::registerCommand(const QByteArray& name, Command command) {
    registeredCommands().insert(name, std::move(command));
}

bool STANDARDSHELLWINDOW::hasCommand(const QByteArray& name) {
    return registeredCommands().contains(name);
}

void STANDARDSHELLWINDOW::dispatchCommand(const QByteArray& name) {
    const NetPathWarningOnce oneWarning;
    if (rt::hasMethod(this, name.constData())) {
        rt::invokeMethod(this, name.constData());
        return;
    }
    if (auto it = registeredCommands().constFind(name); it != registeredCommands().constEnd()) {
        const Command command = *it;  // the command may register others
        command(*this);
        return;
    }
    if (QObject* child = activeChildFor(name)) {
        rt::invokeMethod(child, name.constData());
        return;
    }
    // Window classes a menu item may name instead of a method.
    if (name == "HELPABOUT") HELPABOUTDIALOG();
}

void STANDARDSHELLWINDOW::showAtStart() {
    if (QScreen* screen = this->screen()) resize(screen->availableGeometry().size());
    if (!settings_.windowGeometry.isEmpty() && restoreGeometry(settings_.windowGeometry)) {
        show();  // keeps the maximised state restoreGeometry set
        return;
    }
    showMaximized();
}

void STANDARDSHELLWINDOW::showSplash() {
    SplashWindow* splash = nullptr;
    switch (settings_.edition) {
        case Edition::Harwick:
            splash = new OPENSHOW(canvas_);
            break;
        case Edition::Selbrook:
            splash = new OPENSHOW_1(canvas_);
            break;
        case Edition::Standard:
        case Edition::Penmore:
            return;
    }
    OOMSG = splash;
    splash->setGeometry(canvas_->rect());
    splash->show();
    splash->raise();
}

void STANDARDSHELLWINDOW::MENUSELECT() {
    delete OOMSG.data();
}

void STANDARDSHELLWINDOW::RESIZE() {
    delete OOMSG.data();
}

void STANDARDSHELLWINDOW::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    RESIZE();
}

void STANDARDSHELLWINDOW::closeEvent(QCloseEvent* e) {
    if (ended_) {
        e->accept();
        return;
    }
    closing_ = true;
    CLOSE();
    closing_ = false;
    e->setAccepted(ended_);
}

void STANDARDSHELLWINDOW::CLOSE() {
    const QString marker = QStringLiteral("tw_init.dat");
    // The name itself in the start folder, never what a link there leads to.
    const rt::Folder start = rt::openFolder(rt::startFolder());
    if (start.isOpen()) start.remove(rt::nameIn(start, marker));
    FILEEXIT();
}

void STANDARDSHELLWINDOW::FILEEXIT() {
    if (ended_ || LQUITING) return;  // already ending
    LQUITING = true;
    // Each child asks about its unsaved changes as it closes; a child that
    // stays open (the user cancelled) stops the exit and the program runs on.
    for (QMdiSubWindow* child : canvas_->subWindowList()) {
        if (!child->close()) {
            LQUITING = false;
            return;
        }
    }
    ENDWINDOW();
}

void STANDARDSHELLWINDOW::ENDWINDOW() {
    ended_ = true;
    if (isVisible()) LocalSettings::saveWindowGeometry(saveGeometry());
    if (!closing_) close();
}

void STANDARDSHELLWINDOW::REMOVECHILD(QWidget* window) {
    ACHILDWINDOWS.removeAll(window);
    if (ACHILDWINDOWS.isEmpty())
        if (QWidget* bar = TOOLBAR()) bar->hide();
}

void STANDARDSHELLWINDOW::reactivate() {
    QWidget* window = OACTIVE;
    if (!window || !ACHILDWINDOWS.contains(window)) window = canvas_->currentSubWindow();
    if (!window || !ACHILDWINDOWS.contains(window)) return;
    rt::invokeMethod(window, "ACTIVATE");
}

void STANDARDSHELLWINDOW::CLOSEALL() {
    while (!ACHILDWINDOWS.isEmpty()) {
        const QPointer<QWidget> first = ACHILDWINDOWS.first();
        delete first.data();  // its destruction takes it off the list
        if (!ACHILDWINDOWS.isEmpty() && ACHILDWINDOWS.first() == first) ACHILDWINDOWS.removeFirst();
    }
}

void STANDARDSHELLWINDOW::WINDOWCASCADE() {
    canvas_->cascadeSubWindows();
}

void STANDARDSHELLWINDOW::WINDOWICON() {
    // Minimising again lines the minimised windows up along the bottom.
    for (QMdiSubWindow* child : canvas_->subWindowList())
        if (child->isMinimized()) child->showMinimized();
}

void STANDARDSHELLWINDOW::WINDOWTILE() {
    canvas_->tileSubWindows();
}

void STANDARDSHELLWINDOW::FILEOPEN() {
    QFileDialog dialog(this, QStringLiteral("Open"), QString(),
                       QStringLiteral("dBASE tables (*.dbf *.DBF);;All files (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // for the read-only box
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.selectFile(QStringLiteral("*.dbf"));
    auto* readOnly = new QCheckBox(QStringLiteral("Open as &read-only"), &dialog);
    readOnly->setObjectName(QStringLiteral("readOnly"));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString name = dialog.selectedFiles().constFirst();
    if (!name.isEmpty()) DOOPENFILE(name, readOnly->isChecked());
}

void STANDARDSHELLWINDOW::DROP(const QStringList& files) {
    for (const QString& f : files)
        if (rt::nameOnDisk(f).reachesFile()) DOOPENFILE(f);
}

void STANDARDSHELLWINDOW::DOOPENFILE(const QString& fileName, bool readOnly) {
    if (fileName.size() > 3 && fileName.right(4).toUpper() == u".DBF") {
        NEWDATAWINDOW(fileName, readOnly);
        return;
    }
    rt::showMessage(
        this, QStringLiteral("File Open Error"),
        QStringLiteral("Cannot open ") + fileName + QStringLiteral(" - Not a DBF file"));
}

void STANDARDSHELLWINDOW::NEWDATAWINDOW(const QString& fileName, bool readOnly) {
    auto* window = new STDDATAWINDOW(this, fileName, readOnly);
    if (!window->opened()) {
        delete window;
        return;
    }
    canvas_->addSubWindow(window);
    window->show();
    ACHILDWINDOWS.append(window);
}

bool STANDARDSHELLWINDOW::makePrinter(bool* cancelled,
                                      std::shared_ptr<rt::ToolkitAnswers>* toolkit) {
    // On the printer thread, the window painted meanwhile, where the start
    // leaves room for threads beyond the toolkit's own, else on the
    // window's thread; bounded by the ceiling of a chain of questions
    // either way.
    QString stop;
    printer_ =
        rt::makeJobDevice(nullptr, false, &stop, rt::TaskThread::PrinterIfRoom, cancelled, toolkit);
    if (!printer_) return false;
    nameFileWithoutPrinter(*printer_);
    return true;
}

void STANDARDSHELLWINDOW::FILEPRINTERSETUP() {
    // The printer made first, where there is none yet, and the set-up are
    // one wait, and one look-up: the set-up opens from what was asked as
    // the printer was made.
    const rt::SchedulerChain oneWait;
    QString stop;
    bool cancelled = false;
    std::shared_ptr<rt::ToolkitAnswers> madeWith;
    const rt::SetupEnd end = printer_ || makePrinter(&cancelled, &madeWith)
                                 ? rt::runPrinterSetup(rt::SetupKind::Page, *printer_, this, &stop,
                                                       false, {}, nullptr, {}, madeWith)
                                 : rt::SetupEnd::Unanswered;
    if (end == rt::SetupEnd::Accepted) paperChosen_ = true;
    // The clerk who gave up waiting knows why nothing opens.
    if (end != rt::SetupEnd::Unanswered || cancelled) return;
    if (stop.isEmpty()) stop = rt::setupUnanswered({});
    rt::showMessage(this, QStringLiteral("Printer Setup"), stop, rt::MessageButtons::Ok,
                    rt::MessageIcon::Warning);
}

std::unique_ptr<QPrinter> STANDARDSHELLWINDOW::jobDevice(QString* stop, bool* cancelled) const {
    std::unique_ptr<QPrinter> device =
        rt::makeJobDevice(printer_.get(), paperChosen_, stop, rt::TaskThread::Printer, cancelled);
    if (device && !printer_) nameFileWithoutPrinter(*device);
    return device;
}

std::unique_ptr<QPrinter> jobDevice(const STANDARDSHELLWINDOW* shell, QString* stop,
                                    bool* cancelled) {
    bool gaveUp = false;
    std::unique_ptr<QPrinter> device =
        shell ? shell->jobDevice(stop, &gaveUp)
              : rt::makeJobDevice(nullptr, false, stop, rt::TaskThread::Printer, &gaveUp);
    if (cancelled) *cancelled = gaveUp;
    if (device || gaveUp) return device;
    // While the print service does not answer, the job's printer set-up
    // still offers a file, which needs none; `stop` holds any other print.
    // The file is on the paper the job would print on, that of the printer
    // chosen for the program.
    device = rt::fileDevice({});
    if (const QPrinter* chosen = shell ? shell->PRINTER() : nullptr)
        device->setPageSize(chosen->pageLayout().pageSize());
    return device;
}

QString programPrinter(const STANDARDSHELLWINDOW* shell) {
    const QPrinter* chosen = shell ? shell->PRINTER() : nullptr;
    return chosen && !rt::writesFile(*chosen) ? chosen->printerName() : QString();
}

STANDARDSHELLWINDOW* shellOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* shell = qobject_cast<STANDARDSHELLWINDOW*>(const_cast<QWidget*>(w))) return shell;
    return GOSHELL;
}

void STANDARDSHELLWINDOW::HELPCONTENTS() {
    helpDisplay_.SHOW(QStringLiteral("Contents"));
}
void STANDARDSHELLWINDOW::HELPINDEX() {
    helpDisplay_.SHOW(QStringLiteral("HelpIndex"));
}
void STANDARDSHELLWINDOW::HELPUSINGHELP() {
    helpDisplay_.SHOW(QStringLiteral("HelpOnHelp"));
}
void STANDARDSHELLWINDOW::MAINQUICKHELP() {
    helpDisplay_.SHOW(QStringLiteral("Main Menu Overview"));
}

void STANDARDSHELLWINDOW::HELPPDF() {
    openLocalFile(this, QStringLiteral("qf_manual.pdf"));
}

void STANDARDSHELLWINDOW::HELPABOUTDIALOG() {
    HELPABOUT box(this);
    box.exec();
}

void STANDARDSHELLWINDOW::openSite(Site site, const QString& path) {
    const QString* base = nullptr;
    QString what;
    switch (site) {
        case Site::Vendor:
            base = &settings_.vendorSite, what = QStringLiteral("Vendor");
            break;
        case Site::Partner:
            base = &settings_.partnerSite, what = QStringLiteral("Partner");
            break;
        case Site::Maker:
            base = &settings_.makerSite, what = QStringLiteral("Maker");
            break;
    }
    if (base->isEmpty()) {
        rt::showMessage(this, QStringLiteral("Quillfern"),
                        QStringLiteral("No web address is set for this page. It belongs in "
                                       "quillfern.ini, section [Web], key %1.")
                            .arg(what),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return;
    }
    openWebPage(this, *base + path);
}

void STANDARDSHELLWINDOW::WEB1() {
    openSite(Site::Vendor, QStringLiteral("/funeralservice.html"));
}
void STANDARDSHELLWINDOW::WEB2() {
    openSite(Site::Vendor, QStringLiteral("/memorial_bookmarks.html"));
}
void STANDARDSHELLWINDOW::WEB3() {
    openSite(Site::Vendor, QStringLiteral("/memorial_calendars.html"));
}
void STANDARDSHELLWINDOW::WEB4() {
    openSite(Site::Vendor, QStringLiteral("/memorial_programs.html"));
}
void STANDARDSHELLWINDOW::WEB5() {
    openSite(Site::Vendor, QStringLiteral("/laminating_pouches.html"));
}
void STANDARDSHELLWINDOW::WEB6() {
    openSite(Site::Vendor, QStringLiteral("/prayer_cards.html"));
}
void STANDARDSHELLWINDOW::WEB7() {
    openSite(Site::Vendor, QStringLiteral("/funeral_procession_tags.html"));
}
void STANDARDSHELLWINDOW::WEB8() {
    openSite(Site::Vendor, QStringLiteral("/service_folders.html"));
}
void STANDARDSHELLWINDOW::WEB9() {
    openSite(Site::Vendor, QStringLiteral("/thank_you_cards.html"));
}
void STANDARDSHELLWINDOW::WEB10() {
    openSite(Site::Partner, QStringLiteral("/Portraits.cfm"));
}
void STANDARDSHELLWINDOW::WEB11() {
    openSite(Site::Maker, QStringLiteral("/download.html#update"));
}
void STANDARDSHELLWINDOW::WEB12() {
    openSite(Site::Vendor, QStringLiteral("/products/post-cards"));
}
void STANDARDSHELLWINDOW::WEBFAQS() {
    openSite(Site::Maker, QStringLiteral("/faqs.html"));
}
void STANDARDSHELLWINDOW::WEBCUSTOM() {
    openSite(Site::Vendor, QString());
}

}  // namespace qf::shell
