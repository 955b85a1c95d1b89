#include "runtime/gui/printersetup.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <optional>

#include "runtime/gui/jobdevice.h"
#include "runtime/gui/printerthread.h"
#include "runtime/gui/printjob.h"
#include "runtime/gui/printscheduler.h"
#include "runtime/gui/toolkitanswers.h"

namespace qf::rt {

namespace {

// Closes every modal window above `below` (none: every one), the newest
// first: a set-up and the windows it opened over itself.
void closeModalsAbove(const QWidget* below) {
    for (QWidget* top = QApplication::activeModalWidget(); top && top != below;
         top = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(top))
            dialog->reject();
        else
            top->close();
        if (QApplication::activeModalWidget() == top) top->hide();
        if (QApplication::activeModalWidget() == top) return;  // one that stays up
    }
}

// What a device prints with, from `from` onto `to`, whatever each prints on.
void takeJobSettings(const QPrinter& from, QPrinter& to) {
    to.setFullPage(from.fullPage());
    to.setPageLayout(from.pageLayout());
    to.setCopyCount(from.copyCount());
    to.setCollateCopies(from.collateCopies());
    to.setDuplex(from.duplex());
    to.setColorMode(from.colorMode());
    to.setPageOrder(from.pageOrder());
    to.setPaperSource(from.paperSource());
    to.printEngine()->setProperty(
        QPrintEngine::PrintEnginePropertyKey(kPrinterOptions),
        from.printEngine()->property(QPrintEngine::PrintEnginePropertyKey(kPrinterOptions)));
}

// What a set-up chooses, from `from` onto `to`: the printer or file, and
// what the printer prints with. Only a printer changed is asked for; false,
// `to` put back on its printer or file, with `stop` saying why, where that
// printer cannot be had.
bool takeSettings(const QPrinter& from, QPrinter& to, QString* stop) {
    bool otherPrinter = false;
    if (writesFile(from)) {
        if (!writesFile(to)) to.setOutputFormat(QPrinter::PdfFormat);
        to.setOutputFileName(from.outputFileName());
    } else if (writesFile(to) || to.printerName() != from.printerName()) {
        otherPrinter = true;
        const bool wasFile = writesFile(to);
        const QString was = wasFile ? to.outputFileName() : to.printerName();
        to.setOutputFileName(QString());
        if (!usePrinter(to, from.printerName(), stop)) {
            QString unused;
            if (wasFile) {
                to.setOutputFormat(QPrinter::PdfFormat);
                to.setOutputFileName(was);
            } else {
                usePrinter(to, was, &unused);
            }
            return false;
        }
    }
    takeJobSettings(from, to);
    // What a printer prints is its own border in from its paper's edges,
    // not the one of the printer or file the set-up began on, which the
    // toolkit's set-up keeps as the clerk picks another.
    if (otherPrinter) {
        const QPageLayout layout = to.pageLayout();
        to.setPageMargins(layout.minimumMargins(), layout.units());
    }
    return true;
}

// A device like `device`, on the printer `printer` or on its file (on a
// file where `onFile`), for a set-up to work on: the toolkit's set-up
// changes the device it shows as the clerk picks a printer, before anything
// is taken.
std::unique_ptr<QPrinter> workingCopy(const QPrinter& device, const QString& printer, bool onFile) {
    std::unique_ptr<QPrinter> copy =
        onFile ? fileDevice({})
               : std::make_unique<QPrinter>(QPrinterInfo::printerInfo(printer),
                                            QPrinter::HighResolution);
    copy->setDocName(device.docName());
    if (writesFile(device) == onFile) {
        QString unused;
        takeSettings(device, *copy, &unused);
    } else {
        takeJobSettings(device, *copy);
    }
    return copy;
}

// The toolkit's printer set-up puts the device it shows on a printer as it
// opens (the computer's default, where the device names none), whatever
// file it writes: `copy` is put back on its file `file` and on `layout`,
// so that the set-up shows the file.
void showFile(QPrinter& copy, const QString& file, const QPageLayout& layout) {
    if (writesFile(copy)) return;
    copy.setOutputFormat(QPrinter::PdfFormat);
    if (!file.isEmpty()) copy.setOutputFileName(file);
    copy.setPageLayout(layout);
}

// Says in a printer's set-up that it offers a file only, the print service
// not answering.
void tellFileOnly(QDialog& setup) {
    auto* box = qobject_cast<QBoxLayout*>(setup.layout());
    if (!box) return;
    const QString text =
        schedulerFault() == SchedulerFault::Refused
            ? QCoreApplication::translate("qf::rt::PrintJob",
                                          "The printing service of this computer %1: no printer "
                                          "can be chosen now. Print to a file. %2")
                  .arg(schedulerFaultWords(), schedulerRefusalRemedy())
            : QCoreApplication::translate("qf::rt::PrintJob",
                                          "The printing service of this computer %1: no printer "
                                          "can be chosen now. Print to a file, or open the setup "
                                          "again in a moment.")
                  .arg(schedulerFaultWords());
    auto* words = new QLabel(text, &setup);
    words->setObjectName(QStringLiteral("serviceSilent"));
    words->setWordWrap(true);
    box->insertWidget(0, words);
}

// What a printer's set-up asks before it opens, on the printer thread, the
// window painted meanwhile: whether the printer `name` answers, and then
// what the toolkit will ask of it (`answers`, null where that gave up).
struct SetupLookUp {
    PrinterLookup found;
    std::shared_ptr<ToolkitAnswers> answers;
    bool cancelled = false;  // the clerk gave up waiting
};

SetupLookUp lookUpForSetup(const QString& name) {
    auto asked = std::make_shared<SetupLookUp>();
    asked->found.status = PrinterLookup::Status::NoAnswer;
    const PrinterTask ran = runOnPrinterThread(
        [asked, name] {
            asked->found = lookUpPrinter(name);
            if (asked->found.status != PrinterLookup::Status::NoAnswer &&
                asked->found.status != PrinterLookup::Status::NoScheduler)
                asked->answers = askForToolkit(name.isEmpty() ? asked->found.name : name);
        },
        kSchedulerWait, false);
    if (ran != PrinterTask::Done) {
        SetupLookUp none;
        none.found.status = PrinterLookup::Status::NoAnswer;
        none.cancelled = ran == PrinterTask::Cancelled;
        return none;
    }
    return *asked;
}

}  // namespace

SetupEnd runPrinterSetup(SetupKind kind, QPrinter& device, QWidget* parent, QString* stop,
                         bool unreached, const QString& printer, bool* stopgap,
                         const std::function<void(QPrinter&)>& readyFile,
                         std::shared_ptr<ToolkitAnswers> madeWith, bool* pageChosen) {
    stop->clear();
    if (pageChosen) *pageChosen = false;
    // Once a question of the set-up, or of the toolkit in it, gave up, the
    // toolkit's next ones are not asked: the window answers again at once.
    const SchedulerTask questions(SchedulerTask::AfterSilence::AskNoMore);
    // Our question whether the printer answers, and what the toolkit asks
    // as the set-up opens, are one wait: one chain of questions, bounded by
    // its ceiling, whichever thread asks. Once open, what the clerk chooses
    // asks anew.
    SchedulerChain chain;
    // Where libcups' waits are not the program's to bound, the toolkit
    // asks nothing in a set-up, which then cannot hold the window.
    std::optional<NoSchedulerHere> unbounded;
    if (!schedulerWaitsBounded()) unbounded.emplace();
    // A device made while the service did not answer writes no file yet,
    // and a file taken only because it did not answer stands in for a
    // printer: once it answers, the set-up opens on the printer chosen for
    // the program, as a device made then is.
    const bool standIn = kind == SetupKind::Printer && writesFile(device) &&
                         (device.outputFileName().isEmpty() || (stopgap && *stopgap));
    bool file = writesFile(device) && (unreached || !standIn);
    const QString name = file ? QString() : standIn ? printer : device.printerName();
    // The set-up's own questions are asked only once one of ours answered.
    // While the service does not answer, a printer's set-up offers a file,
    // which needs none, and says why.
    bool silent = false, fileOnly = false;
    // Asked on the printer thread, the window painted meanwhile.
    const bool looked = !unreached && !file;
    SetupLookUp asked;
    if (looked && madeWith) {
        asked.found.status = PrinterLookup::Status::Known;
        asked.answers = std::move(madeWith);
    } else if (looked) {
        asked = lookUpForSetup(name);
        // The clerk gave up waiting: nothing opens, and the service is not
        // said to be silent.
        if (asked.cancelled) {
            *stop = printerWaitCancelled(name);
            return SetupEnd::Cancelled;
        }
    }
    if (unreached || (!file && asked.found.status == PrinterLookup::Status::NoAnswer)) {
        if (kind == SetupKind::Page) {
            *stop = setupUnanswered(name);
            return SetupEnd::Unanswered;
        }
        file = silent = fileOnly = true;
        // Nothing is asked in it: no printer could be chosen.
        if (!unbounded) unbounded.emplace();
    }
    // The printer answered, and what the toolkit asks of it did not come.
    if (looked && !file && asked.found.status != PrinterLookup::Status::NoScheduler &&
        !asked.answers) {
        *stop = setupUnanswered(name);
        return SetupEnd::Unanswered;
    }
    // The toolkit's questions of the printer are answered from that look-up.
    const ToolkitAnswersHere toolkit(asked.answers);
    unsigned silences = schedulerGiveUpsHere();
    // What the toolkit asks besides is asked on this thread, which waits
    // unpainted: only the event loop could paint inside libcups' wait, and
    // it would run calls posted here too, one of which might ask the
    // service again on this thread's one connection of libcups, in the
    // middle of a question.
    QWidget* const below = QApplication::activeModalWidget();
    const std::unique_ptr<QPrinter> copy = workingCopy(device, name, file);
    // A file offered only because the service does not answer is on the
    // page the job prints a file on, whatever the device was made for.
    if (fileOnly && readyFile) readyFile(*copy);
    const QString taken = copy->outputFileName();
    const QPageLayout layout = copy->pageLayout();
    std::unique_ptr<QDialog> setup;
    if (kind == SetupKind::Printer)
        setup = std::make_unique<QPrintDialog>(copy.get(), parent);
    else
        setup = std::make_unique<QPageSetupDialog>(copy.get(), parent);
    if (kind == SetupKind::Printer && file) showFile(*copy, taken, layout);
    if (schedulerGiveUpsHere() != silences) {
        if (!file) {
            *stop = setupUnanswered(name);
            return SetupEnd::Unanswered;
        }
        silent = true;
        silences = schedulerGiveUpsHere();
    }
    if (silent && kind == SetupKind::Printer) tellFileOnly(*setup);
    // A printer's paper and the page's turn are chosen in its Properties
    // alone; taken as offered, the toolkit's set-up hands back its
    // printer's own paper, not the one it opened on, which stays where it
    // was the device's own (a set-up made from a file, stand-in or not,
    // gives the printer's).
    const QString shown = writesFile(*copy) || writesFile(device) ? QString() : copy->printerName();
    bool propertiesOpened = false;
    if (auto* properties = setup->findChild<QPushButton*>(QStringLiteral("properties")))
        QObject::connect(properties, &QPushButton::clicked, setup.get(),
                         [&propertiesOpened] { propertiesOpened = true; });
    // A question of the set-up that gave up ends it as soon as the window
    // answers again.
    bool unanswered = false;
    QTimer watch;
    watch.setInterval(kSchedulerTick / 2);
    // Its own questions are this thread's: one of another thread's that
    // gave up meanwhile (given up late) is none of its own, whether it
    // offers a file only or the toolkit is kept from the service.
    const auto gaveUpHere = [&] { return schedulerGiveUpsHere() != silences; };
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The window answers: what the clerk chooses next asks anew.
        chain.restart();
        if (!gaveUpHere()) return;
        unanswered = true;
        watch.stop();
        closeModalsAbove(below);
    });
    // Once it shows: a file's set-up stays open whatever the toolkit's
    // opening asked in vain.
    QTimer::singleShot(0, setup.get(), [&] {
        if (file) silences = schedulerGiveUpsHere();
        watch.start();
    });
    const bool accepted = setup->exec() == QDialog::Accepted;
    watch.stop();
    if (kind == SetupKind::Printer && !propertiesOpened && !shown.isEmpty() && !writesFile(*copy) &&
        copy->printerName() == shown)
        copy->setPageLayout(layout);
    if (accepted && !unanswered && !gaveUpHere()) {
        if (!takeSettings(*copy, device, stop)) return SetupEnd::Unanswered;
        if (pageChosen) *pageChosen = propertiesOpened;
        // A file taken where no printer could be chosen stands in for one;
        // what is taken where one could is the clerk's choice.
        if (stopgap && (fileOnly || !silent)) *stopgap = fileOnly && writesFile(device);
        if (!gaveUpHere()) return SetupEnd::Accepted;
    }
    if (!unanswered && !gaveUpHere()) return SetupEnd::Rejected;
    *stop = schedulerFault() == SchedulerFault::TooSlow
                ? QCoreApplication::translate("qf::rt::PrintJob",
                                              "The printer setup was closed: the printing service "
                                              "of this computer answers too slowly. What was "
                                              "chosen in it was not taken; open it again in a "
                                              "moment.")
                : QCoreApplication::translate("qf::rt::PrintJob",
                                              "The printer setup was closed: the printing service "
                                              "of this computer stopped answering. What was "
                                              "chosen in it was not taken; open it again in a "
                                              "moment.");
    return SetupEnd::Unanswered;
}

QString setupUnanswered(const QString& name) {
    // A refusal is not cured by opening it again.
    const QString again =
        schedulerFault() == SchedulerFault::Refused
            ? schedulerRefusalRemedy()
            : QCoreApplication::translate("qf::rt::PrintJob", "Open it again in a moment.");
    if (name.isEmpty())
        return QCoreApplication::translate("qf::rt::PrintJob",
                                           "The printer setup cannot be opened: the printing "
                                           "service of this computer %1. %2")
            .arg(schedulerFaultWords(), again);
    return QCoreApplication::translate("qf::rt::PrintJob",
                                       "The printer setup cannot be opened: the printer %1 cannot "
                                       "be reached, the printing service of this computer %2. %3")
        .arg(name, schedulerFaultWords(), again);
}

}  // namespace qf::rt
