#include "runtime/gui/printjob.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "runtime/fs/atomicfile.h"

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

// Drops of Qt's PDF writer (it found no memory to compress a part and wrote
// it empty) counted on this thread. A job compares the count with the one
// at its start, and sets it back as it ends, so that a job run inside
// another's drawing leaves the outer one its own count.
thread_local unsigned writerDrops = 0;

bool isWriterDrop(const QString& text) {
    return text.startsWith(QLatin1String("qCompress")) ||
           text.startsWith(QLatin1String("QPdfStream::writeCompressed"));
}

bool isDefaultCategory(const char* category) {
    return !category || qstrcmp(category, "default") == 0;
}

// The process's one message watch, installed before its first job and
// never removed. Every message goes on to the handler before it; the
// writer's drops are counted on the thread that wrote them. The writer
// warns in the default category, which the logging rules may hide: its
// warnings are kept on for the watch by a category filter chained to the
// one before it, and those the rules hide go no further than the watch.
class MessageWatch {
public:
    static void install() {
        static std::once_flag once;
        std::call_once(once, [] {
            const std::lock_guard<std::recursive_mutex> lock(installing_);
            previousHandler_ = qInstallMessageHandler(&MessageWatch::handle);
            previousFilter_ = QLoggingCategory::installFilter(&MessageWatch::filter);
            installed_.store(true, std::memory_order_release);
        });
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // A message of another thread while the watch is installed waits
        // for the handler before it to be known.
        if (!installed_.load(std::memory_order_acquire)) {
            const std::lock_guard<std::recursive_mutex> lock(installing_);
        }
        if (type == QtWarningMsg && isWriterDrop(text)) ++writerDrops;
        if (type == QtWarningMsg && isDefaultCategory(context.category) &&
            !defaultWarningsShown_.load(std::memory_order_relaxed))
            return;
        if (previousHandler_) previousHandler_(type, context, text);
    }

    static void filter(QLoggingCategory* category) {
        // Null while the filter is being installed: the category then holds
        // what the rules gave it.
        if (previousFilter_) previousFilter_(category);
        if (!isDefaultCategory(category->categoryName())) return;
        defaultWarningsShown_.store(category->isWarningEnabled(), std::memory_order_relaxed);
        category->setEnabled(QtWarningMsg, true);
    }

    static inline std::recursive_mutex installing_;
    static inline std::atomic<bool> installed_ = false;
    static inline QtMessageHandler previousHandler_ = nullptr;
    static inline QLoggingCategory::CategoryFilter previousFilter_ = nullptr;
    // Whether the logging rules show the default category's warnings.
    static inline std::atomic<bool> defaultWarningsShown_ = true;
};

// What the clerk is told of why a file could not be written, from the
// system's error number.
QString writeFailure(int cause) {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("qf::rt::PrintJob", text);
    };
    switch (cause) {
        case ENOSPC:
        case EDQUOT:
            return tr("the disk is full");
        case EFBIG:
            return tr("it would be larger than this computer lets a file be");
        case ENOENT:
        case ENOTDIR:
            return tr("its folder does not exist");
        case EACCES:
        case EPERM:
            return tr("you may not write in its folder");
        case EROFS:
            return tr("the disk can only be read");
        default:
            break;
    }
    QString said = QString::fromLocal8Bit(std::strerror(cause));
    if (!said.isEmpty()) said[0] = said[0].toLower();
    return said;
}

QString notWritten(const QString& file, const QString& why) {
    return QCoreApplication::translate("qf::rt::PrintJob", "The file %1 could not be written: %2.")
        .arg(QDir::toNativeSeparators(file), why);
}

const QString kWorkPrefix = QStringLiteral(".qfprint-");

// A new, empty work file of this process beside `target`, after what
// stopped processes left there is cleared; empty with `cause` set when it
// cannot be made.
QString workFileBeside(const QString& target, int* cause) {
    const QString folder = QFileInfo(target).absolutePath();
    clearStaleWorkFiles(folder, kWorkPrefix, QString());
    // With the file's own suffix, so that naming it on the device keeps the
    // output format the file's name gave the device.
    const QString suffix = QFileInfo(target).suffix();
    const QString work =
        processWorkFile(folder, kWorkPrefix,
                        QStringLiteral("-%1").arg(QRandomGenerator::global()->generate(), 0, 36) +
                            (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    const int fd =
        ::open(QFile::encodeName(work).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *cause = errno;
        return {};
    }
    // A new file of a shared folder is open to its group; a file it replaces
    // passes its own mode on when it is put in place.
    newFileMode(fd, folder);
    ::close(fd);
    return work;
}

// Whether the PDF file `fd` of `size` bytes ends as the writer ends it:
// "startxref", the offset of its cross-reference table, "%%EOF", and that
// table where the offset says.
bool endsWhole(int fd, off_t size) {
    const off_t tail = std::min<off_t>(size, 1024);
    QByteArray end(int(tail), '\0');
    if (::pread(fd, end.data(), size_t(tail), size - tail) != tail) return false;
    end = end.trimmed();
    if (!end.endsWith("%%EOF")) return false;
    const qsizetype at = end.lastIndexOf("startxref");
    if (at < 0) return false;
    bool number = false;
    const qint64 table = end.mid(at + 9, end.size() - 5 - at - 9).trimmed().toLongLong(&number);
    if (!number || table < 0 || table + 4 > size) return false;
    char xref[4];
    return ::pread(fd, xref, 4, table) == 4 && std::memcmp(xref, "xref", 4) == 0;
}

// Why the finished work file `path` is not a whole print; empty when it is.
// The engine does not say when its writes failed: a file cut short is found
// by its end, and a write of our own after it meets the same cause.
QString unwritten(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return writeFailure(errno);
    struct stat st;
    // A write the system had put off fails at the latest here.
    if (::fstat(fd, &st) != 0 || ::fsync(fd) != 0) {
        const int cause = errno;
        ::close(fd);
        return writeFailure(cause);
    }
    const bool whole = endsWhole(fd, st.st_size);
    ::close(fd);
    if (whole) return {};
    int cause = 0;
    const int out = ::open(native.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (out < 0) {
        cause = errno;
    } else {
        static const char block[64 * 1024] = {};
        const ssize_t n = ::write(out, block, sizeof block);
        if (n < 0)
            cause = errno;
        else if (size_t(n) < sizeof block)
            cause = ENOSPC;
        ::close(out);
    }
    return cause ? writeFailure(cause)
                 : QCoreApplication::translate("qf::rt::PrintJob", "it came out incomplete");
}

}  // namespace

PrintJob::PrintJob(QPrinter& device) : device_(device) {}

PrintJob::~PrintJob() = default;

QString PrintJob::notEnoughMemoryToPrint() {
    return QCoreApplication::translate("qf::rt::PrintJob", "There is not enough memory to print.");
}

bool PrintJob::toFile() const {
    return !device_.outputFileName().isEmpty();
}

bool PrintJob::run(const std::function<void()>& draw) {
    if (running_) return false;
    MessageWatch::install();
    running_ = true;
    cancelled_ = opened_ = replaced_ = sent_ = refused_ = cancellable_ = false;
    dropsBefore_ = writerDrops;
    error_.clear();
    cameOut_.clear();
    target_ = toFile() ? device_.outputFileName() : QString();
    work_.clear();
    if (!device_.isValid()) {
        fail(printerOpenError(device_));
    } else {
        EndingRoom room;
        // The PDF engine throws std::bad_alloc when it finds no memory for
        // what it writes, and so may what the job asks for to draw: the job
        // stops there, saying so, and the program goes on.
        try {
            if (!room.held()) throw std::bad_alloc();
            draw();
            // A Cancel clicked while the last item was drawn is taken before
            // anything goes out.
            if (cancellable_ && !stopped()) QCoreApplication::processEvents();
            // A whole job that drew nothing still prints its blank page.
            if (!stopped()) painter();
        } catch (const std::bad_alloc&) {
            outOfMemory(notEnoughMemoryToPrint());
        }
        end([&room] { room.release(); });
        if (!target_.isEmpty()) placeFile();
    }
    writerDrops = dropsBefore_;
    tellWhatCameOut();
    running_ = false;
    return !stopped();
}

bool PrintJob::writerDropped() const {
    return writerDrops != dropsBefore_;
}

QPainter* PrintJob::painter() {
    if (painter_) return painter_.get();
    if (stopped()) return nullptr;
    if (!target_.isEmpty()) {
        // The work file replaces the clerk's by a rename, which the folder
        // allows even where the file itself is read-only to this user: such
        // a file is refused, as an open for writing would refuse it.
        if (::access(QFile::encodeName(target_).constData(), W_OK) != 0 && errno != ENOENT) {
            const int cause = errno;
            fail(notWritten(target_, cause == EACCES || cause == EPERM
                                         ? QCoreApplication::translate("qf::rt::PrintJob",
                                                                       "you may not write to it")
                                         : writeFailure(cause)));
            return nullptr;
        }
        int cause = 0;
        work_ = workFileBeside(target_, &cause);
        if (work_.isEmpty()) {
            fail(notWritten(target_, writeFailure(cause)));
            return nullptr;
        }
        device_.setOutputFileName(work_);
    }
    // From here the engine may write, also when it runs out of memory
    // opening its file.
    opened_ = true;
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&device_)) {
        painter_.reset();
        opened_ = false;
        if (!target_.isEmpty())
            device_.printEngine()->setProperty(QPrintEngine::PPK_OutputFileName, target_);
        fail(printerOpenError(device_));
        return nullptr;
    }
    // The engine has its work file open: to everyone else the device names
    // the clerk's file again while the job runs (QPrinter refuses a new name
    // while active; the engine only keeps it).
    if (!target_.isEmpty())
        device_.printEngine()->setProperty(QPrintEngine::PPK_OutputFileName, target_);
    return painter_.get();
}

bool PrintJob::newPage() {
    if (!painter()) return false;
    if (device_.newPage()) return true;
    fail(QCoreApplication::translate("qf::rt::PrintJob", "The printer stopped while printing."));
    return false;
}

void PrintJob::letCancelIn() {
    cancellable_ = true;
    QCoreApplication::processEvents();
}

void PrintJob::itemDone() {
    if (writerDropped() && !stopped()) outOfMemory(notEnoughMemoryToPrint());
}

void PrintJob::cancel() {
    if (running_) cancelled_ = true;
}

void PrintJob::fail(const QString& why) {
    if (error_.isEmpty()) error_ = why;
}

void PrintJob::outOfMemory(const QString& why) {
    fail(QCoreApplication::translate("qf::rt::PrintJob", "Printing stopped. %1").arg(why));
}

void PrintJob::end(const std::function<void()>& giveBack) {
    if (!painter_) return;        // nothing drawn: nothing sent, nothing written
    if (!painter_->isActive()) {  // its opening ran out of memory
        painter_.reset();
        return;
    }
    if (writerDropped() && !stopped()) outOfMemory(notEnoughMemoryToPrint());
    const bool stop = stopped();
    const bool queue = target_.isEmpty();
    giveBack();
    // The engine closes its file as it ends, or sends a queue its job,
    // whatever abort() would have told it: a stopped job is never sent
    // half, to spoil a sheet of pre-cut stock.
    std::optional<NoScheduler> unsent;
    if (stop && queue) unsent.emplace();
    try {
        const bool ended = painter_->end();
        if (!stop && !ended)
            fail(QCoreApplication::translate("qf::rt::PrintJob",
                                             "The printer stopped while printing."));
        if (queue && !stop && ended) readScheduler();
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
    if (writerDropped() && !stopped()) outOfMemory(notEnoughMemoryToPrint());
    painter_.reset();
}

void PrintJob::readScheduler() {
    // The engine sends the job as it ends and keeps no word of the answer;
    // the scheduler's last answer on this thread is that one.
    if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        sent_ = true;
        return;
    }
    QString said = QString::fromUtf8(cupsLastErrorString()).trimmed();
    while (said.endsWith(QLatin1Char('.'))) said.chop(1);
    refused_ = true;
    fail(QCoreApplication::translate("qf::rt::PrintJob",
                                     "The printer \"%1\" did not take the job: %2; nothing was "
                                     "printed.")
             .arg(device_.printerName(), said));
}

void PrintJob::placeFile() {
    // Also where the engine's opening stopped half-way.
    device_.printEngine()->setProperty(QPrintEngine::PPK_OutputFileName, target_);
    if (work_.isEmpty()) return;  // never opened: nothing was written
    if (!stopped()) {
        QString why = unwritten(work_);
        if (why.isEmpty()) {
            const bool existed = QFileInfo::exists(target_);
            if (atomicReplace(work_, target_)) {
                replaced_ = existed;
                work_.clear();
                return;
            }
            why = writeFailure(errno);
        }
        fail(notWritten(target_, why));
    }
    QFile::remove(work_);
    work_.clear();
}

void PrintJob::tellWhatCameOut() {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("qf::rt::PrintJob", text);
    };
    if (!stopped()) return;
    if (target_.isEmpty()) {
        if (refused_) return;  // the refusal says that nothing was printed
        cameOut_ = sent_ ? tr("What was sent to the printer may lack pictures; print it again.")
                         : tr("Nothing was sent to the printer.");
        return;
    }
    // Whatever stopped it, the clerk's file is as it was.
    const QString file = QDir::toNativeSeparators(target_);
    cameOut_ =
        QFileInfo::exists(target_)
            ? tr("Nothing was written to the file %1; it holds the print before it.").arg(file)
            : tr("Nothing was written to the file %1.").arg(file);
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
    if (!device.outputFileName().isEmpty())
        return tr("The file %1 could not be written.")
            .arg(QDir::toNativeSeparators(device.outputFileName()));
    const QString name = device.printerName();
    return name.isEmpty() ? tr("The printer could not be opened; choose one in the printer setup.")
                          : tr("The printer \"%1\" could not be opened.").arg(name);
}

}  // namespace qf::rt
