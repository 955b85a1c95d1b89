#include "addresses/mergedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "addresses/addressgrid.h"
#include "addresses/addresssort.h"
#include "addresses/mergelimitdlg.h"
#include "common/settingsrecord.h"
#include "common/settingsvalues.h"
#include "controls/editorprompts.h"
#include "controls/smallcontrols.h"
#include "data/tables.h"
#include "dialogs/dialogcontrols.h"
#include "dialogs/printadjust.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/dispatch.h"
#include "runtime/gui/jobdevice.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/printersetup.h"
#include "runtime/gui/printscheduler.h"
#include "runtime/table/table.h"
#include "shell/standardshellwindow.h"

namespace qf::addresses {

namespace {

const QString kMergeFile = QStringLiteral("merge.dbf");
const QString kImportFile = QStringLiteral("imports.dbf");

// The page of `page` as the clerk reads it.
QString describePage(const QPageLayout& page) {
    return rt::describePaper(page.pageSize(), page.orientation());
}

}  // namespace

MergeDialogBase::MergeDialogBase(QPointer<QObject> owner, const MergeAdjustments& adjustments,
                                 QString formatDescription, QPrinter* device, QWidget* parent)
    : QDialog(parent),
      NSADJ(adjustments.scale),
      NHADJ(adjustments.horizontal),
      NVADJ(adjustments.vertical),
      device_(device),
      owner_(std::move(owner)),
      formatDescription_(std::move(formatDescription)) {
    auto addresses = std::make_shared<data::MAILDATA>(true, false);
    showNetPathWarning(addresses->folderWarning());
    checkTable(QStringLiteral("The address book"), *addresses);
    server_ = std::move(addresses);
}

MergeDialogBase::~MergeDialogBase() = default;

void MergeDialogBase::setCSLIM(const QString& limit) {
    limits_.code = trimmedRight(limit);
}
void MergeDialogBase::setCLLIM(const QString& limit) {
    limits_.lastName = trimmedRight(limit);
}
void MergeDialogBase::setCZLIM(const QString& limit) {
    limits_.zip = trimmedRight(limit);
}

int MergeDialogBase::SHOW() {
    // An address book that cannot be opened opens no selection: a list
    // read from no table would pass for an empty book. The set-up has told
    // why.
    if (!server_->isOpen()) return RESULT;
    return exec();
}

QPushButton* MergeDialogBase::addButton(int number, const QString& text, const QRect& at) {
    const QByteArray name = "PUSHBUTTON" + QByteArray::number(number);
    QPushButton* b = makeButton(this, name.constData(), text, at);
    buttons_[number - 1] = b;
    void (MergeDialogBase::*command)() = nullptr;
    switch (number) {
        case 1:
            command = &MergeDialogBase::SELECTADDRESSEES;
            break;
        case 2:
            command = &MergeDialogBase::DESELECT;
            break;
        case 3:
            command = &MergeDialogBase::PRINTLIST;
            break;
        case 5:
            command = &MergeDialogBase::ADJUSTMENTS;
            break;
        case 6:
            command = &MergeDialogBase::PRINTCARDS;
            break;
        case 7:
            command = &MergeDialogBase::CLOSE;
            break;
    }
    if (command) connect(b, &QPushButton::clicked, this, command);
    return b;
}

QPushButton* MergeDialogBase::button(int number) const {
    return number >= 1 && number <= 7 ? buttons_[number - 1] : nullptr;
}

QCheckBox* MergeDialogBase::addReverseBox(const QRect& at) {
    reverse_ = new QCheckBox(QStringLiteral("Process in reverse order"), this);
    reverse_->setObjectName(QStringLiteral("CHECKBOX1"));
    reverse_->setGeometry(at);
    return reverse_;
}

void MergeDialogBase::SETLIMITS() {
    if (!server_->isOpen()) return;
    selection_.apply(*server_, limits_);
    listChanged();
}

void MergeDialogBase::SELECTADDRESSEES() {
    MERGELIMITDLG limits(this);
    if (limits.SHOW() != 1) return;
    SETLIMITS();
    limitsApplied();
}

void MergeDialogBase::DESELECT() {
    const quint32 recno = recordToRemove();
    if (!recno) return;
    const quint32 at = server_->recNo();
    server_->goTo(recno);
    const QString name = addresseeName(*server_);
    server_->goTo(at);
    // A new sort keeps the addressee out: only choosing the addressees
    // again, or the next opening, brings it back.
    const auto answer = rt::showMessage(
        this, QStringLiteral("Temporally remove selected item?"),
        QStringLiteral("Remove \"%1\" from the list until addressees are selected again or the "
                       "list is next opened?")
            .arg(name),
        rt::MessageButtons::OkCancel, rt::MessageIcon::Question);
    if (answer != rt::MessageAnswer::Ok) return;
    selection_.remove(*server_, recno);
    removed(recno);
}

void MergeDialogBase::PRINTCARDS() {
    print(false);
}

void MergeDialogBase::PRINTLIST() {
    print(true);
}

bool MergeDialogBase::readyDevice(bool list) {
    // Whether the printer answers, the device made and its set-up are one
    // wait, bounded as every set-up's; the print after it is not.
    const rt::SchedulerChain oneWait;
    QString unreached;
    if (!printerGone_.isEmpty()) {
        const QString stop = std::exchange(printerGone_, QString());
        if (device_ && rt::writesFile(*device_) && device_->outputFileName().isEmpty()) {
            // The printing service did not answer as the selection opened:
            // the device, on no file yet, is made anew by this print, which
            // asks again.
            device_ = nullptr;
        } else {
            // Told once: the set-up of the next print opens on the printer
            // the device is on, where the clerk may choose another.
            tellStop(stop);
            return false;
        }
    } else if (device_ && !printerAnswers(&unreached)) {
        return false;
    }
    return setUpDevice(list, unreached);
}

void MergeDialogBase::print(bool list) {
    // Told before anything of the printer is asked or set up: there is
    // nothing to print.
    if (server_->isOpen()) server_->goTop();
    if (!server_->isOpen() || server_->eof()) {
        rt::showMessage(this, QStringLiteral("No addresses selected"),
                        QStringLiteral("An address item must be selected to continue print job."),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return;
    }
    if (!readyDevice(list)) return;
    LREV = reverse_ && reverse_->isChecked();
    QString error;
    const int count = selection_.copyTo(*server_, kMergeFile, &error, &leftOut_);
    listChanged();
    if (count < 0) {
        // Printing from a file that was not written would print another run's addressees.
        rt::showMessage(
            this, caption(),
            QStringLiteral("The addresses could not be copied for printing.\n%1").arg(error),
            rt::MessageButtons::Ok, rt::MessageIcon::Stop);
        return;
    }
    NCARDS = count;
    RESULT = list ? 2 : 1;
    if (owner_)
        rt::invokeMethod(
            owner_, "MERGEPRINT",
            {QVariant::fromValue(static_cast<QObject*>(this)), list, QVariant::fromValue(device_)});
}

void MergeDialogBase::tellStop(const QString& stop) {
    rt::showMessage(this, caption(), stop, rt::MessageButtons::Ok, rt::MessageIcon::Stop);
}

bool MergeDialogBase::printerAnswers(QString* unreached) {
    printersPaperOf_.clear();
    printersPaper_ = QPageSize();
    // A file needs no print service.
    if (rt::writesFile(*device_)) return true;
    const QString name = device_->printerName();
    bool cancelled = false;
    const rt::PrinterLookup found = rt::lookUpPrinterThere(name, &cancelled);
    // The clerk gave up waiting: the print ends, and the service is not
    // said to be silent.
    if (cancelled) {
        rt::showMessage(this, caption(), rt::printerWaitCancelled(name), rt::MessageButtons::Ok,
                        rt::MessageIcon::Information);
        return false;
    }
    QString stop;
    switch (found.status) {
        case rt::PrinterLookup::Status::Known: {
            printersPaperOf_ = name;
            printersPaper_ = found.paper;
            // Each print takes the printer's paper as it is now (or the one
            // taken for it in the program's page setup), unless its own
            // set-up chooses another.
            const shell::STANDARDSHELLWINDOW* program = shell::shellOf(this);
            const QPageSize paper =
                rt::jobPaper(rt::takenPaper(program ? program->PRINTER() : nullptr,
                                            program && program->paperChosen()),
                             name, rt::printersPaper(name, found.paper));
            if (paper.isValid()) device_->setPageSize(paper);
            return true;
        }
        case rt::PrinterLookup::Status::Failed:
            return true;
        case rt::PrinterLookup::Status::Unknown: {
            // Told once: the next print's set-up opens on the computer's
            // default printer and its own paper, where the clerk may choose.
            stop = rt::printerGone(name);
            QString silent;
            if (std::unique_ptr<QPrinter> standard = rt::makeJobDevice(nullptr, false, &silent)) {
                ownDevice_ = std::move(standard);
                device_ = ownDevice_.get();
            }
            break;
        }
        case rt::PrinterLookup::Status::NoScheduler:
        case rt::PrinterLookup::Status::NoAnswer:
            *unreached = rt::schedulerSilent(name);
            return true;
    }
    tellStop(stop);
    return false;
}

void MergeDialogBase::ADJUSTMENTS() {
    PRINTADJUST adjust(this, NHADJ, NVADJ, NSADJ, formatDescription_);
    adjust.exec();
    if (adjust.RESULT != 1) return;
    NSADJ = adjust.NADJS;
    NHADJ = adjust.NADJH;
    NVADJ = adjust.NADJV;
    if (adjust.LUPDT && owner_) rt::invokeMethod(owner_, "UPFORMAT", {NSADJ, NHADJ, NVADJ});
}

void MergeDialogBase::CLOSE() {
    server_->close();
    RESULT = 0;
    done(0);
}

// ---------------------------------------------------------------------------

POMERGDLG::POMERGDLG(QPointer<QObject> owner, const MergeAdjustments& adjustments,
                     const QString& formatDescription, QPrinter* device, QWidget* parent)
    : MergeDialogBase(std::move(owner), adjustments, formatDescription, device, parent) {
    setObjectName(QStringLiteral("POMERGDLG"));
    setWindowTitle(caption());
    const rt::DialogUnits du(font());
    setFixedSize(du.size(536, 294));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(du.rect(8, 28, 520, 229));
    browser_ = new ROBROWSER(frame);
    browser_->setObjectName(QStringLiteral("POMERGDAT"));
    browser_->setSelectionBehavior(QAbstractItemView::SelectRows);
    browser_->setSelectionMode(QAbstractItemView::SingleSelection);
    browser_->verticalHeader()->hide();
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(browser_);

    addReverseBox(du.rect(374, 11, 92, 11));
    addButton(1, QStringLiteral("S&elect addressee(s)"), du.rect(19, 269, 70, 12));
    addButton(2, QStringLiteral("&De-select addressee(s)"), du.rect(105, 269, 81, 12));
    addButton(3, QStringLiteral("Print &List"), du.rect(275, 269, 53, 12));
    addButton(5, QStringLiteral("&Adjustments"), du.rect(344, 269, 53, 12));
    addButton(6, QStringLiteral("&Print post cards"), du.rect(202, 269, 56, 12));
    addButton(7, QStringLiteral("&Close"), du.rect(412, 269, 54, 12));
    sort_ = new QComboBox(this);
    sort_->setObjectName(QStringLiteral("COMBOBOX1"));
    sort_->setGeometry(du.rect(56, 6, 94, 12));
    makeLabel(this, "FIXEDTEXT1", QStringLiteral("Sorted by:"), du.rect(17, 8, 36, 12));

    // Opening: the saved sort entry and limits, the selection they make, and
    // the list in the order the sort box shows.
    for (int entry = 1; entry <= 7; ++entry)
        sort_->addItem(QString::fromLatin1(sortChoice(entry)->text));
    int entry = sortEntryOf(trimmedRight(GCPCSORT1));
    if (!entry) entry = kSortByLastName;
    sort_->setCurrentIndex(entry - 1);
    setCSLIM(GCPCLIM1);
    setCLLIM(GCPCLIM2);
    setCZLIM(GCPCLIM3);
    model_ = showInGrid(*browser_, *server_, addressColumns(), this);
    SETLIMITS();
    SETSORT(entry);
    reverse_->hide();

    connect(sort_, &QComboBox::activated, this, [this](int index) {
        GCPCSORT1 = sort_->itemText(index).trimmed();
        SETSORT(index + 1);
        UPDATEPARAMS();
    });
}

POMERGDLG::~POMERGDLG() = default;

QString POMERGDLG::caption() const {
    return QStringLiteral("Address Book selections for mail merge print");
}

void POMERGDLG::SETSORT(int entry) {
    if (!sortChoice(entry) || !server_->isOpen()) return;
    QString why;
    if (!applySort(*server_, entry, &why)) {
        // The box says what the list shows; the saved choice stays for the
        // next opening.
        rt::showMessage(this, caption(),
                        sortRefused(QString::fromLatin1(sortChoice(entry)->text), why),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        sort_->setCurrentIndex(0);
    }
    refresh(0);  // a new order starts at its first row
}

void POMERGDLG::UPDATEPARAMS() {
    QString ignored;  // a busy settings file keeps the values for this run only
    writeSettingsRecord({{QStringLiteral("LPMFEDGE"), GLPMFEDGE},
                         {QStringLiteral("LRITEDGE"), GLRITEDGE},
                         {QStringLiteral("LPSETSIZ"), GLPSETSIZ},
                         {QStringLiteral("CPCSORT1"), GCPCSORT1},
                         {QStringLiteral("CPCLIM1"), GCPCLIM1},
                         {QStringLiteral("CPCLIM2"), GCPCLIM2},
                         {QStringLiteral("CPCLIM3"), GCPCLIM3}},
                        &ignored);
}

bool POMERGDLG::SETSERVER(bool addressBook) {
    std::shared_ptr<rt::Table> next;
    QList<GridColumn> columns;
    if (addressBook) {
        auto addresses = std::make_shared<data::MAILDATA>(true, false);
        showNetPathWarning(addresses->folderWarning());
        next = std::move(addresses);
        columns = addressColumns();
    } else {
        next = std::make_shared<rt::Table>();
        next->open(kImportFile, {});
        columns = tableColumns(*next);
    }
    if (!next->isOpen()) {
        const QString file = addressBook ? QStringLiteral("maildata.dbf") : kImportFile;
        const QString why =
            next->refused() ? QStringLiteral("It is in use elsewhere.") : next->lastError();
        rt::showMessage(this, caption(),
                        QStringLiteral("%1 could not be opened.\n%2").arg(file, why),
                        rt::MessageButtons::Ok, rt::MessageIcon::Stop);
        return false;
    }
    server_->close();
    AddressGridModel* previous = model_;
    model_ = showInGrid(*browser_, *next, columns, this);
    delete previous;
    server_ = std::move(next);
    // The new table opens in record order; its selection is made anew, as
    // the old one named the other table's records.
    sort_->setCurrentIndex(0);
    SETLIMITS();
    return true;
}

quint32 POMERGDLG::currentRecord() const {
    return model_->recordAt(browser_->currentIndex().row());
}

void POMERGDLG::refresh(quint32 recno) {
    model_->refresh();
    int row = recno ? model_->rowOf(recno) : -1;
    if (row < 0 && model_->rowCount() > 0) row = 0;
    if (row >= 0) browser_->setCurrentIndex(model_->index(row, 0));
}

bool POMERGDLG::setUpDevice(bool list, const QString& unreached) {
    // Whatever the set-up chooses (printer or file, paper, tray, duplex)
    // stays on the device the jobs print on. A device that cannot be printed
    // on as it is (its printer gone, or the printing service not answering)
    // is printed on only once the clerk took a printer or file there. The
    // device made first and the set-up are one wait.
    const rt::SchedulerChain oneWait;
    QString stop = unreached;
    const bool made = !device_;
    if (made) {
        ownDevice_ = shell::jobDevice(shell::shellOf(this), &stop);
        device_ = ownDevice_.get();
        // The clerk gave up waiting for the print service: this print ends.
        if (!device_) {
            rt::showMessage(this, caption(), stop, rt::MessageButtons::Ok,
                            rt::MessageIcon::Information);
            return false;
        }
    }
    const QVariantList page{QVariant::fromValue(device_), list};
    rt::invokeMethod(owner(), "MERGEPAGE", page);
    QString setupStop;
    // The service was just found silent: its printer, or the making of a
    // device, which then writes no file yet.
    const bool silent =
        !unreached.isEmpty() || (made && !stop.isEmpty() && rt::writesFile(*device_));
    if (made) fileStopgap_ = false;
    bool pageChosen = false;
    rt::SetupEnd end = rt::runPrinterSetup(
        rt::SetupKind::Printer, *device_, this, &setupStop, silent,
        shell::programPrinter(shell::shellOf(this)), &fileStopgap_,
        [this, list](QPrinter& file) {
            rt::invokeMethod(owner(), "MERGEPAGE", {QVariant::fromValue(&file), list});
        },
        nullptr, &pageChosen);
    // Taken without a file where nothing else could be printed on, it chose
    // nothing.
    if (end == rt::SetupEnd::Accepted && !stop.isEmpty() && rt::writesFile(*device_) &&
        device_->outputFileName().isEmpty())
        end = rt::SetupEnd::Rejected;
    if (end != rt::SetupEnd::Accepted) {
        // A device made here with a stop is made again by the next print,
        // which may find the printer or the service again.
        if (made && !stop.isEmpty()) {
            device_ = nullptr;
            ownDevice_.reset();
        }
        if (end == rt::SetupEnd::Unanswered)
            rt::showMessage(this, caption(), setupStop, rt::MessageButtons::Ok,
                            rt::MessageIcon::Warning);
        else if (end == rt::SetupEnd::Cancelled)
            rt::showMessage(this, caption(), setupStop, rt::MessageButtons::Ok,
                            rt::MessageIcon::Information);
        else if (!stop.isEmpty())
            tellStop(stop);
        return false;
    }
    // The page the job prints on with the output chosen, against the one
    // chosen. A page the clerk did not choose (the printer's Properties not
    // opened; a printer picked hands back its own) is the job's: the job
    // judges before it is sent whether the cards come out on that printer.
    const QPageLayout chosen = device_->pageLayout();
    rt::invokeMethod(owner(), "MERGEPAGE", page);
    const QPageLayout job = device_->pageLayout();
    if (!pageChosen || (job.orientation() == chosen.orientation() &&
                        job.pageSize().isEquivalentTo(chosen.pageSize())))
        return true;
    rt::showMessage(this, caption(),
                    QStringLiteral("%1 on %2.\nThe printer set-up chose %3, which this job "
                                   "cannot print on. Nothing was printed; print again to print "
                                   "on %2.")
                        .arg(list ? QStringLiteral("The address list prints")
                                  : QStringLiteral("The post cards print"),
                             describePage(job), describePage(chosen)),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    return false;
}

void POMERGDLG::limitsApplied() {
    UPDATEPARAMS();
}

quint32 POMERGDLG::recordToRemove() {
    return currentRecord();
}

void POMERGDLG::removed(quint32 recno) {
    // The row before it becomes current, the first when it was the first.
    const int row = model_->rowOf(recno);
    quint32 next = model_->recordAt(row - 1);
    if (!next) next = model_->recordAt(row + 1);
    refresh(next);
}

void POMERGDLG::listChanged() {
    if (model_) refresh(currentRecord());
}

}  // namespace qf::addresses
