#include "products/postcards/postcards.h"

#include <QPrinter>
#include <algorithm>
#include <cstdlib>

#include "addresses/mergedialog.h"
#include "addresses/selectins.h"
#include "controls/richtextcontrols.h"
#include "dialogs/printabort.h"
#include "editor/objectdescriptor.h"
#include "products/postcards/addresslist.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/messagebox.h"
#include "shell/standardshellwindow.h"

namespace qf {

namespace {

constexpr int kBlockWidth = 300;
constexpr int kBlockHeight = 100;

}  // namespace

void POSTCARDS::ADDRADDRESSFIELD() {
    // Placed by its own rule: no lower bound, and the press point's Y as it is.
    const int allowance = LBSBAR ? 17 : 0;
    QPoint origin(0, NTOPY - kBlockHeight);
    if (const std::optional<QPoint>& at = OADPOINT) {
        origin.setX(at->x() + kBlockWidth > NENDX ? NENDX - kBlockWidth - 6 : at->x());
        origin.setY(at->y() + kBlockHeight > NTOPY - allowance
                        ? NTOPY - allowance - kBlockHeight - 6
                        : at->y());
    }
    ObjectDescriptor d(QStringLiteral(".RTF") + QString(38, u' ') + QStringLiteral("255255255") +
                       QString(20, u' ') + QStringLiteral("M0000000R"));
    d.setBox(QRect(origin, QSize(kBlockWidth, kBlockHeight)), ObjectDescriptor::Padding::Zeros);
    if (const int n = addObject(d, QString()))
        // Plain text in the new text's default character format.
        if (auto* rich = qobject_cast<MULTIRICH*>(ALAYOUT[n].control.data()))
            rich->replaceSelection(addressBlockText());
    LCHANGE = true;
}

void POSTCARDS::MERGEINSERT() {
    addresses::SELECTINS dialog(this);
    dialog.exec();
    if (dialog.RESULT != 1) return;
    if (auto* rich = qobject_cast<MULTIRICH*>(OSELEDIT.data()))
        rich->replaceSelection(dialog.CSELITM);
}

bool POSTCARDS::__ISMERGE() const {
    for (int n = 1; n <= ObjectSlots::kCount; ++n)
        if (_ISMERGEFIELD(ALAYOUT.at(n).control)) return true;
    return false;
}

rt::DesignPicture POSTCARDS::METAGET(const MergeRecord& record) const {
    RenderOptions options = pictureOptions();
    options.merge = [record](const SnapshotObject& object, QTextDocument& copy,
                             bool& drawEmptyBackground) {
        mergeCard(object, copy, drawEmptyBackground, record);
    };
    return designPicture(options);
}

void POSTCARDS::PRINTIT() {
    if (__ISMERGE())
        MERGEIT();
    else
        LayoutEditor::PRINTIT();
}

void POSTCARDS::MERGEIT() {
    if (OPRNTR) return;  // one job at a time
    // One device for the selection's whole life, on the printer chosen for
    // the program and its paper: what its printer set-up configures is what
    // every job printed from it runs on. That set-up opens before each of
    // its prints; where the chosen printer is gone, the selection says so
    // at its first print, and the set-up opens on another after that; where
    // the print service does not answer, each print's set-up offers a file.
    QString gone;
    const std::unique_ptr<QPrinter> device = newDevice(&gone);
    // The clerk gave up waiting for the print service: the merge ends.
    if (!device) {
        tellNoDevice(gone, false);
        return;
    }
    addresses::POMERGDLG selection(this, {APRINTS.SDEV(), APRINTS.XDEV(), APRINTS.YDEV()},
                                   APRINTS.FODE(), device.get(), this);
    selection.setPrinterGone(gone);
    selection.SHOW();
}

void POSTCARDS::MERGEPRINT(QObject* dialog, bool list, QPrinter* device) {
    if (OPRNTR || !dialog) return;  // one job at a time
    NCARDS = dialog->property("NCARDS").toInt();
    NLEFT = qMax(0, NCARDS);
    LREVORD = dialog->property("LREV").toBool();
    NMERGE = LREVORD ? NCARDS : 1;
    const QString job = list ? QStringLiteral("Address List") : PROFILE().printJobName;
    auto* selection = qobject_cast<QWidget*>(dialog);
    const QStringList leftOut = dialog->property("LEFTOUT").toStringList();
    if (NLEFT < 1) {
        reportMerge(selection, job, list, 0, leftOut);
        return;
    }
    QString why;
    const std::optional<QList<ListRecord>> rows = readMergeTable(NCARDS, &why);
    if (!rows) {
        rt::showMessage(
            this, job,
            tr("The addresses to print could not be read; nothing was printed.\n%1").arg(why),
            rt::MessageButtons::Ok, rt::MessageIcon::Stop);
        return;
    }
    // The progress window belongs to the merge selection, the modal window
    // the user is in, so that its Cancel answers.
    SequenceJob where;
    where.progressOwner = selection;
    where.device = device;
    // The cards are held to the paper the printer had as they were set up.
    if (const auto* merge = qobject_cast<const addresses::MergeDialogBase*>(dialog))
        where.printersPaper = {merge->printersPaperOf(), merge->printersPaper()};
    const bool printed = list ? printList(*rows, where) : printCards(*rows, *dialog, where);
    // A job that stopped has told what came out of it.
    if (printed)
        reportMerge(selection, job, list, NCARDS, leftOut, where.device,
                    list ? listReplacedAFile_ : lastJobReplacedAFile(),
                    list ? listPrinterStopped_ : lastJobPrinterStopped());
}

void POSTCARDS::reportMerge(QWidget* parent, const QString& job, bool list, int printed,
                            const QStringList& leftOut, const QPrinter* device, bool replaced,
                            bool stopped) {
    QString text;
    // A stopped printer holds what it was sent: nothing is printed yet.
    const QString printer = device ? device->printerName() : QString();
    if (stopped && printed > 0 && list)
        text = printed == 1 ? tr("The address list with 1 address was sent to the printer %1, "
                                 "which is stopped: it prints once the printer is started again.")
                                  .arg(printer)
                            : tr("The address list with %1 addresses was sent to the printer %2, "
                                 "which is stopped: it prints once the printer is started again.")
                                  .arg(printed)
                                  .arg(printer);
    else if (stopped && printed > 0)
        text = printed == 1 ? tr("1 post card was sent to the printer %1, which is stopped: it "
                                 "prints once the printer is started again.")
                                  .arg(printer)
                            : tr("%1 post cards were sent to the printer %2, which is stopped: "
                                 "they print once the printer is started again.")
                                  .arg(printed)
                                  .arg(printer);
    else if (list)
        text = printed < 1    ? tr("No address list was printed.")
               : printed == 1 ? tr("The address list was printed with 1 address.")
                              : tr("The address list was printed with %1 addresses.").arg(printed);
    else
        text = printed < 1    ? tr("No post card was printed.")
               : printed == 1 ? tr("1 post card was printed.")
                              : tr("%1 post cards were printed.").arg(printed);
    if (const QString note =
            device ? shell::withoutPrinterNote(SHELL(), *device, replaced) : QString();
        printed > 0 && !note.isEmpty())
        text += QStringLiteral("\n\n") + note;
    if (!leftOut.isEmpty()) {
        // A long list is cut so that the box stays on the screen.
        constexpr int kNamed = 20;
        text += QStringLiteral("\n\n") + tr("Left out, their addresses are incomplete:");
        for (const QString& addressee : leftOut.mid(0, kNamed)) text += u'\n' + addressee;
        if (leftOut.size() > kNamed)
            text += u'\n' + tr("and %1 more.").arg(leftOut.size() - kNamed);
    }
    rt::showMessage(
        parent ? parent : this, job, text, rt::MessageButtons::Ok,
        leftOut.isEmpty() && printed > 0 ? rt::MessageIcon::Information : rt::MessageIcon::Warning);
}

void POSTCARDS::MERGEPAGE(QPrinter* device, bool list) {
    if (!device) return;
    if (list)
        readyListDevice(*device);
    else
        readySequenceDevice(cardRequest(nullptr), *device);
}

PrintRequest POSTCARDS::cardRequest(const QObject* dialog) const {
    PrintRequest request;
    request.NFORM = 1;
    request.landscape = APRINTS.isLandscape();
    if (!dialog) return request;
    // Offsets of more than an inch are ignored here (the print dialog's path
    // takes up to two).
    const auto within = [](int value) { return std::abs(value) <= 32 ? value : 0; };
    request.NSADJ = dialog->property("NSADJ").toInt();
    request.NHADJ = within(dialog->property("NHADJ").toInt());
    request.NVADJ = within(dialog->property("NVADJ").toInt());
    return request;
}

bool POSTCARDS::printCards(const QList<ListRecord>& rows, const QObject& dialog,
                           SequenceJob where) {
    where.printerClass = QStringLiteral("PMPRINTER");
    int asked = 0;
    const bool printed = printSequence(
        cardRequest(&dialog), NCARDS, LREVORD,
        [&](int number) {
            NMERGE = number;
            NLEFT = NCARDS - ++asked;
            record_ = cardRecord(rows[number - 1]);
        },
        where);
    record_.clear();
    return printed;
}

void POSTCARDS::readyListDevice(QPrinter& device) {
    device.setDocName(QStringLiteral("Address List"));
    device.setPageOrientation(QPageLayout::Portrait);
    // A file gets the letter page the list is laid out for, not the locale's.
    if (device.outputFormat() == QPrinter::PdfFormat)
        device.setPageSize(QPageSize(QPageSize::Letter));
}

bool POSTCARDS::printList(QList<ListRecord> rows, const SequenceJob& where) {
    std::unique_ptr<QPrinter> own;
    QPrinter* const device = jobDevice(where.device, own);
    if (!device) return false;
    QPrinter& printer = *device;
    readyListDevice(printer);
    printer.setCopyCount(1);
    if (LREVORD) std::reverse(rows.begin(), rows.end());
    PLPRINTER job(printer, std::move(rows));
    job.setObjectName(QStringLiteral("PLPRINTER"));
    connect(&job, &PLPRINTER::progress, this, [this](int done, int) {
        NLEFT = NCARDS - done;
        NMERGE = LREVORD ? NCARDS - done + 1 : done;
    });
    OPRNTR = &job;
    PRINTABORT progress(where.progressOwner ? where.progressOwner : this, &job);
    connect(&job, &PLPRINTER::progress, &progress, &PRINTABORT::setProgress);
    connect(&job, &PLPRINTER::sent, &progress, &PRINTABORT::setSent);
    progress.show();
    bool printed = false;
    {
        rt::BusyCursor busy(Qt::BusyCursor);  // the progress window's Cancel answers
        printed = job.START();
    }
    progress.finish();
    OPRNTR = nullptr;
    listReplacedAFile_ = job.replacedAFile();
    listPrinterStopped_ = printed && job.printerStopped();
    // Whatever stopped the list, the clerk is told what came out of it.
    if (!printed)
        rt::showMessage(this, QStringLiteral("Address List"), job.report(), rt::MessageButtons::Ok,
                        job.wasCancelled() ? rt::MessageIcon::Information : rt::MessageIcon::Stop);
    return printed;
}

}  // namespace qf
