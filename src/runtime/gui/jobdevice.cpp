#include "runtime/gui/jobdevice.h"

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include "runtime/gui/printjob.h"
#include "runtime/gui/printscheduler.h"

namespace qf::rt {

std::unique_ptr<QPrinter> makeJobDevice(const QPrinter* chosen, bool paperChosen, QString* stop) {
    stop->clear();
    const bool toFile = chosen && chosen->outputFormat() == QPrinter::PdfFormat;
    const QString name = chosen && !toFile ? chosen->printerName() : QString();
    // The toolkit asks the scheduler as it makes any device (for the default
    // printer at least), without a bound: not before the scheduler answered.
    const PrinterLookup found = lookUpPrinter(name);
    if (found.status == PrinterLookup::Status::NoAnswer) {
        *stop = schedulerSilent(name);
        return nullptr;
    }
    auto device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (toFile) {
        device->setOutputFormat(QPrinter::PdfFormat);
        device->setOutputFileName(chosen->outputFileName());
        device->setPageSize(chosen->pageLayout().pageSize());
        return device;
    }
    QPageSize paper = found.paper;
    if (!name.isEmpty()) {
        switch (found.status) {
            case PrinterLookup::Status::Unknown:
                // Qt keeps the device on another printer.
                device->setPrinterName(name);
                *stop = printerGone(name);
                return device;
            case PrinterLookup::Status::NoScheduler:
                *stop = schedulerSilent(name);
                return device;
            case PrinterLookup::Status::Known:
            case PrinterLookup::Status::Failed:
            case PrinterLookup::Status::NoAnswer:
                break;
        }
        if (!usePrinter(*device, name, stop)) return device;
    }
    if (paperChosen && chosen)
        paper = chosen->pageLayout().pageSize();
    else if (!paper.isValid() && device->outputFormat() == QPrinter::NativeFormat)
        paper = QPrinterInfo(*device).defaultPageSize();
    if (paper.isValid()) device->setPageSize(paper);
    return device;
}

}  // namespace qf::rt
