#include "runtime/gui/jobdevice.h"

#include <cups/cups.h>

#include <QPageSize>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#include "runtime/gui/printjob.h"
#include "runtime/gui/printscheduler.h"
#include "runtime/gui/toolkitanswers.h"

namespace qf::rt {

namespace {

// What the printer thread made of a job's device.
struct Made {
    std::unique_ptr<QPrinter> device;
    QString stop;
    std::shared_ptr<ToolkitAnswers> answers;  // where asked for a set-up
};

// A new device on the printer `name` (the default printer where empty, or
// where the toolkit knows none of that name), on `paper` where valid, else
// on the toolkit's own default paper of the printer; null where the
// scheduler stopped answering as the toolkit asked it.
std::unique_ptr<QPrinter> deviceOn(const QString& name, const QPageSize& paper) {
    const unsigned silences = schedulerGiveUpsHere();
    auto device = name.isEmpty() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                                 : std::make_unique<QPrinter>(QPrinterInfo::printerInfo(name),
                                                              QPrinter::HighResolution);
    if (paper.isValid())
        device->setPageSize(paper);
    else if (device->outputFormat() == QPrinter::NativeFormat)
        device->setPageSize(printersPaper(device->printerName(), {}));
    if (schedulerGiveUpsHere() != silences) return nullptr;
    return device;
}

// The device of a job on the printer `name` (the default printer where
// empty), on the paper `taken` for it where there is one: made on the
// printer thread. `forSetup`: what the toolkit asks as it makes it is
// answered from one look-up, kept in `made` for the set-up.
void makeOn(const QString& name, const TakenPaper& taken, bool forSetup, Made& made) {
    const PrinterLookup found = lookUpPrinter(name);
    switch (found.status) {
        case PrinterLookup::Status::NoAnswer:
            made.stop = schedulerSilent(name);
            return;
        case PrinterLookup::Status::NoScheduler:
            // The toolkit finds no printer either: its device feeds none.
            made.device = deviceOn({}, {});
            if (!name.isEmpty()) made.stop = schedulerSilent(name);
            return;
        case PrinterLookup::Status::Unknown:
            if (name.isEmpty()) break;
            // Gone: the device is put on the computer's default printer, on
            // that printer's own paper, for the set-up the clerk may choose
            // in.
            {
                const PrinterLookup standard = lookUpPrinter({});
                if (standard.status != PrinterLookup::Status::NoAnswer)
                    made.device = deviceOn(standard.name, standard.paper);
                made.stop = made.device ? printerGone(name) : schedulerSilent(name);
            }
            return;
        case PrinterLookup::Status::Known:
        case PrinterLookup::Status::Failed:
            break;
    }
    if (forSetup) {
        made.answers = askForToolkit(name.isEmpty() ? found.name : name);
        if (!made.answers) {
            made.stop = schedulerSilent(name);
            return;
        }
    }
    const ToolkitAnswersHere toolkit(made.answers);
    made.device = deviceOn(name, jobPaper(taken, name, found.paper));
    if (!made.device)
        made.stop = schedulerSilent(name);
    else if (!name.isEmpty())
        usePrinter(*made.device, name, &made.stop);
}

}  // namespace

bool writesFile(const QPrinter& device) {
    return device.outputFormat() == QPrinter::PdfFormat;
}

QPageSize printersPaper(const QString& name, const QPageSize& said) {
    return said.isValid() ? said : QPrinterInfo::printerInfo(name).defaultPageSize();
}

TakenPaper takenPaper(const QPrinter* chosen, bool paperChosen) {
    if (!paperChosen || !chosen || writesFile(*chosen)) return {};
    return {chosen->printerName(), chosen->pageLayout().pageSize()};
}

QPageSize jobPaper(const TakenPaper& taken, const QString& printer, const QPageSize& printersOwn) {
    return taken.paper.isValid() && taken.printer == printer ? taken.paper : printersOwn;
}

QPageSize sentPaper(const QPrinter& device) {
    const QStringList own = device.printEngine()
                                ->property(QPrintEngine::PrintEnginePropertyKey(kPrinterOptions))
                                .toStringList();
    // The last one named holds, as the scheduler takes them.
    for (qsizetype i = (own.size() & ~qsizetype(1)) - 2; i >= 0; i -= 2) {
        if (own[i].compare(QLatin1String("media"), Qt::CaseInsensitive) != 0 &&
            own[i].compare(QLatin1String("PageSize"), Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray name = own[i + 1].toUtf8();
        const pwg_media_t* media = pwgMediaForPPD(name.constData());
        if (!media) media = pwgMediaForPWG(name.constData());
        if (!media) media = pwgMediaForLegacy(name.constData());
        if (media)
            return QPageSize(QSizeF(media->width / 100.0, media->length / 100.0),
                             QPageSize::Millimeter);
    }
    return device.pageLayout().pageSize();
}

QString describePaper(const QPageSize& paper, QPageLayout::Orientation orientation) {
    const QSizeF inches = paper.size(QPageSize::Inch);
    const QString size =
        QStringLiteral("%1 x %2 in").arg(inches.width(), 0, 'g', 4).arg(inches.height(), 0, 'g', 4);
    // A standard size by its own name, whatever a printer's description
    // calls it ("AnsiA" for letter paper).
    const QString named =
        paper.id() == QPageSize::Custom
            ? size + QStringLiteral(" paper")
            : QStringLiteral("%1 paper (%2)").arg(QPageSize(paper.id()).key(), size);
    return named + (orientation == QPageLayout::Landscape ? QStringLiteral(", landscape")
                                                          : QStringLiteral(", portrait"));
}

std::unique_ptr<QPrinter> fileDevice(const QString& file) {
    // A file needs no print service: the toolkit, which would ask it for
    // the default printer, is kept from it.
    const NoSchedulerHere noService;
    auto device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    device->setOutputFormat(QPrinter::PdfFormat);
    device->setOutputFileName(file);
    return device;
}

std::unique_ptr<QPrinter> makeJobDevice(const QPrinter* chosen, bool paperChosen, QString* stop,
                                        TaskThread thread, bool* cancelled,
                                        std::shared_ptr<ToolkitAnswers>* toolkit) {
    stop->clear();
    if (cancelled) *cancelled = false;
    if (toolkit) toolkit->reset();
    if (chosen && writesFile(*chosen)) {
        auto device = fileDevice(chosen->outputFileName());
        device->setPageSize(chosen->pageLayout().pageSize());
        return device;
    }
    const QString name = chosen ? chosen->printerName() : QString();
    const TakenPaper taken = takenPaper(chosen, paperChosen);
    // Shared with the task, which goes on alone where it outlasts its bound.
    const auto made = std::make_shared<Made>();
    const bool forSetup = toolkit != nullptr;
    switch (
        runOnPrinterThread([made, name, taken, forSetup] { makeOn(name, taken, forSetup, *made); },
                           kSchedulerWait, false, thread)) {
        case PrinterTask::Done:
            *stop = made->stop;
            if (toolkit && made->device) *toolkit = std::move(made->answers);
            return std::move(made->device);
        case PrinterTask::Cancelled:
            *stop = printerWaitCancelled(name);
            if (cancelled) *cancelled = true;
            return nullptr;
        case PrinterTask::Busy:
        case PrinterTask::TooLate:
            break;
    }
    *stop = schedulerSilent(name);
    return nullptr;
}

}  // namespace qf::rt
