#include "editor/layouteditor.h"

#include <QPrinter>

#include "common/printsetup.h"
#include "common/settingsvalues.h"
#include "dialogs/printabort.h"
#include "dialogs/printadjust.h"
#include "dialogs/printdialog.h"
#include "editor/designloader.h"
#include "editor/printplan.h"
#include "editor/productextension.h"
#include "editor/productprofile.h"
#include "editor/sheetprinter.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/jobdevice.h"
#include "runtime/gui/messagebox.h"
#include "runtime/gui/printerthread.h"
#include "runtime/gui/printjob.h"
#include "runtime/gui/printscheduler.h"
#include "shell/standardshellwindow.h"

namespace qf {

void LayoutEditor::PRINTIT() {
    if (OPRNTR) return;  // one job at a time
    const ProductProfile& profile = PROFILE();
    const PrintDialogKind* kind = printDialogKind(profile.printDialogClass);
    if (!kind || APRINTS.isEmpty()) return;
    reportMissingPictures(*this);

    QString gone;
    const std::unique_ptr<QPrinter> made = newDevice(&gone);
    if (!made) {
        tellNoDevice(gone, false);
        return;
    }
    QPrinter& device = *made;

    const int nsub = APRINTS.NSUB();
    NCARDS = profile.countPreset ? profile.countPreset(CFORMAT, nsub) : itemsPerSheetPreset(nsub);
    PrintDialogInput input;
    input.format = CFORMAT;
    input.description = APRINTS.FODE();
    input.itemsPerSheet = nsub;
    input.NCARDS = NCARDS;
    input.NSADJ = APRINTS.SDEV();
    input.NHADJ = APRINTS.XDEV();
    input.NVADJ = APRINTS.YDEV();
    if (profile.forms) input.forms = profile.forms(CFORMAT);
    input.printer = shell::programPrinter(SHELL());
    if (profile.copies)
        input.copies = [&profile, format = CFORMAT, nsub](int n) {
            return profile.copies(format, n, nsub);
        };
    PrintDialog dialog(*kind, this, input, &device);
    dialog.exec();
    if (dialog.RESULT != 1) return;
    // Qt kept the device on another printer, or on no file yet where the
    // print service does not answer: it prints only where the clerk chose a
    // printer or file in the dialog's Setup. Print leaves the preview mode,
    // printed or not.
    if (!gone.isEmpty() && !dialog.printerChosen()) {
        FORMVIEW();
        tellNoDevice(gone, true);
        return;
    }

    if (dialog.LLAND) device.setPageOrientation(QPageLayout::Landscape);
    PrintRequest request;
    request.NCARDS = dialog.NCARDS;
    request.NFORM = dialog.NFORM;
    request.NSADJ = dialog.NSADJ;
    request.NHADJ = dialog.NHADJ;
    request.NVADJ = dialog.NVADJ;
    request.LLAND = dialog.LLAND;
    request.landscape = device.pageLayout().orientation() == QPageLayout::Landscape;
    PrintPlan plan = makePlan(request, device);
    // The sheets follow from the positions the plan prints, as the items do.
    plan.copies = plan.sheetsFor(request.NCARDS);

    FORMVIEW();
    QPointer<ProductExtension> extension = EXTENSION();
    SheetPrinter printer(
        device, plan, [this] { return METAGET(); },
        [extension](ItemPlacement& p) {
            if (extension) extension->placeItem(p);
        });
    printer.setObjectName(profile.printerClass);
    if (!runJob(printer)) return;
    // A stopped printer holds what it was sent: nothing is printed yet.
    if (printerStopped_) {
        rt::showMessage(this, profile.printJobName,
                        tr("The print was sent to the printer %1, which is stopped: it prints "
                           "once the printer is started again.")
                            .arg(device.printerName()),
                        rt::MessageButtons::Ok, rt::MessageIcon::Information);
        return;
    }
    // Without a printer the print is a file, which the next print replaces.
    shell::tellWithoutPrinter(this, profile.printJobName, device, replacedAFile_);
}

bool LayoutEditor::printSequence(const PrintRequest& request, int count, bool reverse,
                                 const std::function<void(int number)>& prepareItem,
                                 const SequenceJob& job) {
    if (OPRNTR || APRINTS.isEmpty() || count < 1) return false;
    std::unique_ptr<QPrinter> own;
    QPrinter* const chosen = jobDevice(job.device, own);
    if (!chosen) return false;
    QPrinter& device = *chosen;
    const PrintPlan plan = sequencePlan(request, device);
    FORMVIEW();
    QPointer<ProductExtension> extension = EXTENSION();
    SheetPrinter printer(
        device, plan, count, reverse,
        [this, &prepareItem](int number) {
            if (prepareItem) prepareItem(number);
            return METAGET();
        },
        [extension](ItemPlacement& p) {
            if (extension) extension->placeItem(p);
        });
    printer.setObjectName(job.printerClass.isEmpty() ? PROFILE().printerClass : job.printerClass);
    // A file holds the whole page; on a printer, an item that would come
    // out cut is found as it is drawn, and the job told before it is sent.
    printer.judgeCuts(!rt::writesFile(device));
    printer.checkBeforeSending(
        [this, &printer, set = job.printersPaper] { return cutOnPaper(printer, set); });
    return runJob(printer, job.progressOwner);
}

QString LayoutEditor::cutOnPaper(SheetPrinter& printer, const rt::TakenPaper& set) const {
    const QPrinter& device = printer.device();
    if (rt::writesFile(device)) return {};
    const PrintPlan& plan = printer.plan();
    const QPageLayout page = device.pageLayout();
    const QString name = device.printerName();
    const QPageSize sent = rt::sentPaper(device);
    // The printer as the print service says it is now: its papers, and the
    // one it is set to. Where it does not answer, the send will; where the
    // clerk gave up waiting, the job is cancelled.
    bool cancelled = false;
    const rt::PrinterLookup now = rt::lookUpPrinterThere(name, &cancelled);
    if (cancelled) {
        printer.ABORT();
        return {};
    }
    const bool known = now.status == rt::PrinterLookup::Status::Known;
    // The sheet's paper, its width and length as it is fed.
    const double wide = plan.landscape ? plan.format.FHIG() : plan.format.FWID();
    const double high = plan.landscape ? plan.format.FWID() : plan.format.FHIG();
    if (wide > 0 && high > 0) {
        const QPageSize sheet(QSizeF(wide, high), QPageSize::Inch);
        const QString cards = rt::describePaper(sheet, page.orientation());
        const QString paperOfSheet = sheet.id() == QPageSize::Custom
                                         ? tr("paper of that size")
                                         : tr("%1 paper").arg(sheet.key());
        // A printer without the sheet's paper is offered no way but another
        // printer: no choice in its own set-up can give it that paper.
        if (known && now.offers(sheet) == false)
            return tr("The cards of this print lie on %1, the paper of their sheet; the printer %2 "
                      "has no such paper. Nothing was printed. Choose in the printer setup a "
                      "printer that has %3.")
                .arg(cards, name, paperOfSheet);
        const QString remedy = tr("Load the sheets in the printer and choose %1 in the printer "
                                  "setup, or choose there a printer that has that paper.")
                                   .arg(paperOfSheet);
        // A printer set to another paper since the job was set up on the one
        // it had: the job's paper is named as the job's, not the printer's.
        if (!sent.isEquivalentTo(sheet) && known && set.printer == name &&
            set.paper.isEquivalentTo(sent) && now.paper.isValid() &&
            !now.paper.isEquivalentTo(set.paper))
            return tr("The cards of this print lie on %1, the paper of their sheet; the print was "
                      "set up for the printer %2 on %3; the printer has been set to %4, since. "
                      "Nothing was printed. %5")
                .arg(cards, name, rt::describePaper(sent, page.orientation()),
                     rt::describePaper(now.paper, page.orientation()), remedy);
        if (!sent.isEquivalentTo(sheet) || !page.pageSize().isEquivalentTo(sheet))
            return tr("The cards of this print lie on %1, the paper of their sheet; the printer "
                      "%2 is set to %3, on which they would not come out where the sheet has "
                      "them. Nothing was printed. %4")
                .arg(cards, name,
                     rt::describePaper(sent.isEquivalentTo(sheet) ? page.pageSize() : sent,
                                       page.orientation()),
                     remedy);
        // The printer's paper changed while the job was set up (its stock
        // changed): the job asks for what it no longer has in it.
        if (known && set.printer == name && set.paper.isValid() && now.paper.isValid() &&
            !now.paper.isEquivalentTo(set.paper))
            return tr("The printer %1 was set to %2 while the print was set up for %3. The cards "
                      "of this print lie on %4, the paper of their sheet. Nothing was printed. %5")
                .arg(name, rt::describePaper(now.paper, page.orientation()),
                     rt::describePaper(set.paper, page.orientation()), cards, remedy);
    }
    const QString paper = rt::describePaper(page.pageSize(), page.orientation());
    // The cards were laid out for the printed area the printer had as the
    // job was set up; one that shrank since (its driver changed) cuts them.
    const QMarginsF laid = page.margins(QPageLayout::Millimeter);
    const QMarginsF upright = page.orientation() == QPageLayout::Landscape
                                  ? QMarginsF(laid.top(), laid.left(), laid.bottom(), laid.right())
                                  : laid;
    if (known && now.printsWithin(page.pageSize(), upright) == false)
        return tr("The printer %1 was changed while the print was set up: it now prints less of "
                  "%2, its unprinted edges wider, and the cards of this print, laid out for the "
                  "printer as it was, would be cut. Nothing was printed. Print again, the cards "
                  "laid out for the printer as it is now, or choose in the printer setup another "
                  "printer.")
            .arg(name, paper);
    if (!printer.cut()) return {};
    // The print adjustment is the cause where the cards would be whole
    // without it: it is named, with the way to set it back.
    const bool adjusted = plan.hAdjust || plan.vAdjust || plan.sAdjust;
    if (adjusted) {
        const PrintPlan plain = plan.withoutAdjustment();
        if (printer.itemsWhole(&plain)) {
            QStringList named;
            if (plan.hAdjust) named << PRINTADJUST::horizontalTextFor(plan.hAdjust);
            if (plan.vAdjust) named << PRINTADJUST::verticalTextFor(plan.vAdjust);
            if (plan.sAdjust) named << PRINTADJUST::scaleTextFor(plan.sAdjust);
            const bool saved = plan.hAdjust == APRINTS.XDEV() && plan.vAdjust == APRINTS.YDEV() &&
                               plan.sAdjust == APRINTS.SDEV();
            return tr("The print adjustment %1%2 moves the cards of this print past what the "
                      "printer %3 prints of %4: they would be cut. Nothing was printed. Set the "
                      "adjustment back to 0 in Adjustments%5, and print again.")
                .arg(named.join(QStringLiteral(", ")),
                     saved ? tr(", saved for this format,") : QString(), name, paper,
                     saved ? tr(", with the box that saves it for the format ticked") : QString());
        }
    }
    return tr("The printer %1 does not print near enough to the edges of %2, for the cards of "
              "this print: they would be cut. Nothing was printed. Choose in the printer setup a "
              "printer that prints the whole card.")
        .arg(name, paper);
}

void LayoutEditor::readySequenceDevice(const PrintRequest& request, QPrinter& device) {
    readyDevice(device);
    sequencePlan(request, device);
}

PrintPlan LayoutEditor::sequencePlan(const PrintRequest& request, QPrinter& device) {
    if (request.landscape) device.setPageOrientation(QPageLayout::Landscape);
    return makePlan(request, device);
}

std::unique_ptr<QPrinter> LayoutEditor::newDevice(QString* gone) const {
    std::unique_ptr<QPrinter> device = shell::jobDevice(SHELL(), gone);
    if (device) readyDevice(*device);
    return device;
}

void LayoutEditor::tellNoDevice(const QString& gone, bool made) {
    rt::showMessage(this, PROFILE().printJobName, gone, rt::MessageButtons::Ok,
                    made ? rt::MessageIcon::Stop : rt::MessageIcon::Information);
}

QPrinter* LayoutEditor::jobDevice(QPrinter* given, std::unique_ptr<QPrinter>& own) {
    if (given) {
        readyDevice(*given);
        return given;
    }
    QString gone;
    own = newDevice(&gone);
    if (gone.isEmpty()) return own.get();
    tellNoDevice(gone, own != nullptr);
    own.reset();
    return nullptr;
}

void LayoutEditor::readyDevice(QPrinter& device) const {
    // A PDF at the printer's usual 600 dpi rather than the engine's 1200.
    if (device.outputFormat() == QPrinter::PdfFormat) device.setResolution(600);
    device.setDocName(PROFILE().printJobName);
    device.setPageOrientation(APRINTS.isLandscape() ? QPageLayout::Landscape
                                                    : QPageLayout::Portrait);
}

PrintPlan LayoutEditor::makePlan(const PrintRequest& request, QPrinter& device) {
    // The form's sheet changes a copy: the next print starts from the format.
    FormatArray sheet = APRINTS;
    if (ProductExtension* extension = EXTENSION())
        extension->prepareSheet(sheet, CFORMAT, request.NFORM, request.landscape);
    const PrintSettings settings{GLPSETSIZ, GLPMFEDGE, GLRITEDGE};
    PrintPlan plan = PrintPlan::make(sheet, CFORMAT, request, settings);
    plan.margin = NMARGIN;
    if (ProductExtension* extension = EXTENSION()) extension->preparePlan(plan, settings);
    if (plan.setsPaper())
        _SETPAPERSIZE(device, plan.paperLength, plan.paperWidth);
    else if (plan.standardPaper)
        device.setPageSize(QPageSize(*plan.standardPaper));
    else if (device.outputFormat() == QPrinter::PdfFormat)
        device.setPageSize(QPageSize(plan.fileSheet(), QPageSize::Inch));
    return plan;
}

bool LayoutEditor::runJob(SheetPrinter& printer, QWidget* progressOwner) {
    OPRNTR = &printer;
    PRINTABORT progress(progressOwner ? progressOwner : this, &printer);
    connect(&printer, &SheetPrinter::progress, &progress, &PRINTABORT::setProgress);
    connect(&printer, &SheetPrinter::sent, &progress, &PRINTABORT::setSent);
    progress.show();
    bool printed = false;
    {
        // Busy, not waiting: the progress window's Cancel answers.
        rt::BusyCursor busy(Qt::BusyCursor);
        printed = printer.START();
    }
    progress.finish();
    OPRNTR = nullptr;
    replacedAFile_ = printer.replacedAFile();
    printerStopped_ = printed && printer.printerStopped();
    // Whatever stopped the job, the clerk is told what came out of it.
    if (!printed)
        rt::showMessage(
            this, PROFILE().printJobName, printer.report(), rt::MessageButtons::Ok,
            printer.wasCancelled() ? rt::MessageIcon::Information : rt::MessageIcon::Stop);
    return printed;
}

bool LayoutEditor::UPFORMAT() {
    QVariantList entries;
    for (int n = 1; n <= FormatArray::kEntries; ++n) entries << APRINTS.at(n);
    QString error;
    if (_UPDATEADJ(entries, CFORMAT, &error)) return true;
    // A format the table does not hold has nothing to keep the values.
    if (!error.isEmpty())
        rt::showMessage(
            this, QStringLiteral("Print adjustments"),
            QStringLiteral("The adjustments could not be saved for this format.\n%1").arg(error),
            rt::MessageButtons::Ok, rt::MessageIcon::Stop);
    return false;
}

bool LayoutEditor::UPFORMAT(int sadj, int hadj, int vadj) {
    APRINTS.setSDEV(sadj);
    APRINTS.setXDEV(hadj);
    APRINTS.setYDEV(vadj);
    return UPFORMAT();
}

}  // namespace qf
