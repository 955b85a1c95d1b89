#include "runtime/gui/jobdevice.h"

#include <QCoreApplication>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "runtime/gui/printjob.h"
#include "runtime/gui/printscheduler.h"

namespace qf::rt {

namespace {

// A device being made on a thread of its own, shared by that thread and
// the one waiting for it.
struct Making {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;  // no one waits for it any more
    std::unique_ptr<QPrinter> device;
    QPageSize paper;
};

QString printerOf(const QPrinter& device) {
    return device.outputFormat() == QPrinter::NativeFormat ? device.printerName() : QString();
}

}  // namespace

std::unique_ptr<QPrinter> newDevice(const QString& name, bool schedulerRuns, QPageSize* ownPaper) {
    const auto making = std::make_shared<Making>();
    const bool wantsPaper = ownPaper != nullptr;
    const auto make = [making, name, wantsPaper] {
        auto device = name.isEmpty() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                                     : std::make_unique<QPrinter>(QPrinterInfo::printerInfo(name),
                                                                  QPrinter::HighResolution);
        QPageSize paper;
        if (wantsPaper && device->outputFormat() == QPrinter::NativeFormat)
            paper = QPrinterInfo(*device).defaultPageSize();
        // Given up on: the device goes with this thread, after the lock.
        const std::lock_guard<std::mutex> hold(making->lock);
        if (making->abandoned) return;
        making->device = std::move(device);
        making->paper = paper;
        making->finished = true;
        making->done.notify_all();
    };
    try {
        if (schedulerRuns)
            std::thread(make).detach();
        else
            make();
    } catch (const std::system_error&) {
        // No thread can start: the scheduler has just answered the bounded
        // question before this one.
        make();
    }
    std::unique_lock<std::mutex> hold(making->lock);
    if (!making->done.wait_for(hold, std::chrono::milliseconds(kSchedulerWait),
                               [&making] { return making->finished; })) {
        making->abandoned = true;
        return nullptr;
    }
    if (ownPaper) *ownPaper = making->paper;
    return std::move(making->device);
}

std::unique_ptr<QPrinter> makeJobDevice(const QPrinter* chosen, bool paperChosen, QString* stop) {
    stop->clear();
    const bool toFile = chosen && chosen->outputFormat() == QPrinter::PdfFormat;
    const QString name = chosen && !toFile ? chosen->printerName() : QString();
    // The toolkit asks the scheduler as it makes any device (for the default
    // printer at least): not before the scheduler answered.
    const PrinterLookup found = lookUpPrinter(name);
    if (found.status == PrinterLookup::Status::NoAnswer) {
        *stop = schedulerSilent(name);
        return nullptr;
    }
    const bool ownPaper = !toFile && !(paperChosen && chosen) && !found.paper.isValid();
    QPageSize paper = found.paper;
    QPageSize toolkitPaper;
    auto device =
        newDevice(toFile ? QString() : name, found.status != PrinterLookup::Status::NoScheduler,
                  ownPaper ? &toolkitPaper : nullptr);
    if (!device) {
        *stop = schedulerSilent(name);
        return nullptr;
    }
    if (toFile) {
        device->setOutputFormat(QPrinter::PdfFormat);
        device->setOutputFileName(chosen->outputFileName());
        device->setPageSize(chosen->pageLayout().pageSize());
        return device;
    }
    if (!name.isEmpty()) {
        switch (found.status) {
            case PrinterLookup::Status::Unknown:
                // Qt made the device on another printer.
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
    else if (!paper.isValid())
        paper = toolkitPaper;
    if (paper.isValid()) device->setPageSize(paper);
    return device;
}

QString setupStop(const QPrinter& device) {
    const QString name = printerOf(device);
    return lookUpPrinter(name).status == PrinterLookup::Status::NoAnswer ? setupUnanswered(name)
                                                                         : QString();
}

QString setupUnanswered(const QString& name) {
    if (name.isEmpty())
        return QCoreApplication::translate("qf::rt::PrintJob",
                                           "The printer setup cannot be opened: the printing "
                                           "service of this computer does not answer.");
    return QCoreApplication::translate("qf::rt::PrintJob",
                                       "The printer setup cannot be opened: the printer %1 cannot "
                                       "be reached, the printing service of this computer does "
                                       "not answer.")
        .arg(name);
}

}  // namespace qf::rt
