#include "runtime/gui/printjob.h"

#include <cups/cups.h>
#include <sys/mman.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <new>
#include <optional>

namespace qf::rt {

namespace {

// Address space held back while a job draws and given back for the engine
// to end the job in, also after the job stopped for want of memory: ending
// compresses the last page through two buffers of 16 MB each, beside the
// compressor's own state, then writes the fonts and the index of the file's
// parts; 4 MB are kept for those. Never written to, it takes no memory of
// the machine.
class EndingRoom {
public:
    EndingRoom()
        : at_(::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
    ~EndingRoom() { release(); }
    EndingRoom(const EndingRoom&) = delete;
    EndingRoom& operator=(const EndingRoom&) = delete;
    bool held() const { return at_ != MAP_FAILED; }
    void release() {
        if (held()) ::munmap(at_, kBytes);
        at_ = MAP_FAILED;
    }

private:
    static constexpr size_t kBytes = size_t(36) << 20;
    void* at_;
};

// CUPS pointed at no scheduler while it lives: the engine of a printer
// queue sends its job to CUPS as it ends, and a job to be dropped is then
// sent nowhere (the engine removes its spool file all the same).
struct NoScheduler {
    NoScheduler() { cupsSetServer("/dev/null/no-scheduler"); }
    ~NoScheduler() { cupsSetServer(nullptr); }
    NoScheduler(const NoScheduler&) = delete;
    NoScheduler& operator=(const NoScheduler&) = delete;
};

// Listens, while it lives, for Qt's PDF writer saying that it could not
// compress a part for want of memory (it then writes the part empty and
// carries on); the warnings still reach the handler before it. Watches
// nest, the innermost listening.
class WriterWatch {
public:
    explicit WriterWatch(std::atomic<bool>& dropped)
        : dropped_(dropped), outer_(current_.exchange(this)) {
        previous_ = qInstallMessageHandler(&WriterWatch::handle);
    }
    ~WriterWatch() {
        qInstallMessageHandler(previous_);
        current_ = outer_;
    }
    WriterWatch(const WriterWatch&) = delete;
    WriterWatch& operator=(const WriterWatch&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        WriterWatch* watch = current_;
        if (!watch) return;
        if (text.startsWith(QLatin1String("qCompress")) ||
            text.startsWith(QLatin1String("QPdfStream::writeCompressed")))
            watch->dropped_ = true;
        if (watch->previous_) watch->previous_(type, context, text);
    }

    static inline std::atomic<WriterWatch*> current_ = nullptr;
    std::atomic<bool>& dropped_;
    WriterWatch* outer_;
    QtMessageHandler previous_ = nullptr;
};

QString fileName(const QPrinter& device) {
    return QDir::toNativeSeparators(device.outputFileName());
}

}  // namespace

PrintJob::PrintJob(QPrinter& device, PrintItems items)
    : device_(device), items_(std::move(items)) {}

PrintJob::~PrintJob() = default;

QString PrintJob::notEnoughMemoryToPrint() {
    return QCoreApplication::translate("qf::rt::PrintJob", "There is not enough memory to print.");
}

bool PrintJob::toFile() const {
    return !device_.outputFileName().isEmpty();
}

bool PrintJob::run(int total, const std::function<void()>& draw) {
    if (running_) return false;
    running_ = true;
    total_ = total;
    done_ = 0;
    cancelled_ = outOfMemory_ = opened_ = existed_ = replaced_ = sent_ = false;
    writerDropped_ = false;
    error_.clear();
    cameOut_.clear();
    if (!device_.isValid()) {
        fail(printerOpenError(device_));
    } else {
        WriterWatch watch(writerDropped_);
        EndingRoom room;
        // The PDF engine throws std::bad_alloc when it finds no memory for
        // what it writes, and so may what the job asks for to draw: the job
        // stops there, saying so, and the program goes on.
        try {
            if (!room.held()) throw std::bad_alloc();
            draw();
            // A whole job that drew nothing still prints its blank page.
            if (!stopped()) painter();
        } catch (const std::bad_alloc&) {
            outOfMemory(notEnoughMemoryToPrint());
        }
        end([&room] { room.release(); });
    }
    tellWhatCameOut();
    running_ = false;
    return !stopped();
}

QPainter* PrintJob::painter() {
    if (painter_) return painter_.get();
    if (stopped()) return nullptr;
    existed_ = toFile() && QFile::exists(device_.outputFileName());
    // From here the engine may write its file, also when it runs out of
    // memory opening it.
    opened_ = true;
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&device_)) {
        painter_.reset();
        opened_ = false;
        fail(printerOpenError(device_));
        return nullptr;
    }
    return painter_.get();
}

bool PrintJob::newPage() {
    if (!painter()) return false;
    if (device_.newPage()) return true;
    fail(QCoreApplication::translate("qf::rt::PrintJob", "The printer stopped while printing."));
    return false;
}

void PrintJob::itemDone() {
    ++done_;
    if (writerDropped_ && !stopped()) outOfMemory(notEnoughMemoryToPrint());
}

void PrintJob::cancel() {
    if (running_) cancelled_ = true;
}

void PrintJob::fail(const QString& why) {
    if (error_.isEmpty()) error_ = why;
}

void PrintJob::outOfMemory(const QString& why) {
    fail(QCoreApplication::translate("qf::rt::PrintJob", "Printing stopped. %1").arg(why));
    outOfMemory_ = true;
}

void PrintJob::end(const std::function<void()>& giveBack) {
    if (!painter_) return;        // nothing drawn: nothing sent, the file as it was
    if (!painter_->isActive()) {  // its opening ran out of memory
        painter_.reset();
        return;
    }
    if (writerDropped_ && !stopped()) outOfMemory(notEnoughMemoryToPrint());
    const bool stop = stopped();
    const bool queue = !toFile();
    giveBack();
    // The engine closes the print's file as it ends, or sends a queue its
    // job, whatever abort() would have told it: a stopped job is never sent
    // half, to spoil a sheet of pre-cut stock.
    std::optional<NoScheduler> unsent;
    if (stop && queue) unsent.emplace();
    try {
        const bool ended = painter_->end();
        sent_ = queue && !stop && ended;
        if (!stop && !ended)
            fail(QCoreApplication::translate("qf::rt::PrintJob",
                                             "The printer stopped while printing."));
    } catch (const std::bad_alloc&) {
        outOfMemory(notEnoughMemoryToPrint());
        // Its engine still open (and its file), the painter would end it
        // again when destroyed, where nothing catches what that throws: Qt's
        // painting is built without exceptions. It is left open to the end
        // of the program, the job never sent.
        (void)painter_.release();
        return;
    }
    // The last page compressed as the engine ended, and found no memory.
    if (writerDropped_ && !stopped()) outOfMemory(notEnoughMemoryToPrint());
    painter_.reset();
}

void PrintJob::tellWhatCameOut() {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("qf::rt::PrintJob", text);
    };
    const QString file = fileName(device_);
    if (!stopped()) {
        replaced_ = toFile() && existed_;
        return;
    }
    if (!toFile()) {
        cameOut_ = sent_ ? tr("What was sent to the printer may lack pictures; print it again.")
                         : tr("Nothing was sent to the printer.");
        return;
    }
    if (!opened_) {
        cameOut_ =
            QFile::exists(device_.outputFileName())
                ? tr("Nothing was written to the file %1; it holds the print before it.").arg(file)
                : tr("Nothing was written to the file %1.").arg(file);
        return;
    }
    if (outOfMemory_) {
        // What a job stopped for want of memory wrote is no whole print: the
        // file goes, rather than stand for one.
        if (!QFile::exists(device_.outputFileName()))
            cameOut_ = tr("Nothing was written to the file %1.").arg(file);
        else if (QFile::remove(device_.outputFileName()))
            cameOut_ = tr("The unfinished file %1 was removed.").arg(file);
        else
            cameOut_ =
                tr("The file %1 is unfinished and cannot be removed; do not print it.").arg(file);
        return;
    }
    cameOut_ = tr("The file %1 holds %2 of the %3 %4.")
                   .arg(file)
                   .arg(done_)
                   .arg(total_)
                   .arg(total_ == 1 ? items_.one : items_.many);
}

QString PrintJob::report() const {
    if (!stopped()) return {};
    const QString why =
        cancelled_ ? QCoreApplication::translate("qf::rt::PrintJob", "Printing was cancelled.")
                   : error_;
    return cameOut_.isEmpty() ? why : why + QStringLiteral("\n\n") + cameOut_;
}

QString printerOpenError(const QPrinter& device) {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("qf::rt::PrintJob", text);
    };
    const QString name = device.outputFormat() == QPrinter::PdfFormat ? device.outputFileName()
                                                                      : device.printerName();
    return name.isEmpty() ? tr("The printer could not be opened; choose one in the printer setup.")
                          : tr("The printer \"%1\" could not be opened.").arg(name);
}

}  // namespace qf::rt
