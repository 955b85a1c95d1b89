#include "runtime/gui/printjob.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/door.h"
#include "runtime/fs/linkrule.h"
#include "runtime/fs/resolve.h"
#include "runtime/gui/jobdevice.h"
#include "runtime/gui/printerthread.h"
#include "runtime/gui/printscheduler.h"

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

// Throws std::bad_alloc unless the address space has `bytes` free now.
void requireRoom(size_t bytes) {
    void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) throw std::bad_alloc();
    ::munmap(room, bytes);
}

// Processes the events waiting while a job draws (the clerk's Cancel, the
// progress window's painting) only where that painting has room: Qt's
// painting, built without exceptions, that runs out of memory leaves its
// painter on the window open, where nothing can end it, and the window's
// device is destroyed painted. Where there is none, std::bad_alloc stops
// the job for want of memory here, outside Qt's code. The room is well
// over what a small window's painting asks (its states, the style's
// pieces, the glyphs of its words).
void letEventsIn() {
    requireRoom(size_t(4) << 20);
    QCoreApplication::processEvents();
}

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
        case ELOOP:
            return tr("it is a link in a circle of links that lead to no file");
        case 0:  // no cause found
            return tr("it came out incomplete");
        default:
            break;
    }
    QString said = QString::fromLocal8Bit(std::strerror(cause));
    if (!said.isEmpty()) said[0] = said[0].toLower();
    return said;
}

// Why the file `path` could not be made or replaced (errno `cause`): a
// refusal of the folder or of the file in the words of every writer,
// naming what refused it; otherwise as writeFailure().
QString replaceFailure(const QString& path, int cause) {
    return cause == EACCES || cause == EPERM ? writeRefusal(path, cause) : writeFailure(cause);
}

// What frees the cause `cause` (errno) of a file that could not be written
// at `where`: a refusal of this user, a full disk, the limit on a file's
// size, a disk that does not answer; nothing for a cause the clerk cannot
// free, whose words say it.
QString refusalRemedy(const QString& where, int cause) {
    const FailCause freed = failCauseOf(cause, FailCause::Damaged);
    return freed == FailCause::Damaged ? QString() : remedyFor(freed, where);
}

// The file could not be written, why, and on a line of its own what frees it.
QString notWritten(const QString& file, const QString& why, const QString& remedy = QString()) {
    const QString told =
        QCoreApplication::translate("qf::rt::PrintJob", "The file %1 could not be written: %2.")
            .arg(QDir::toNativeSeparators(file), why);
    return remedy.isEmpty() ? told : told + QLatin1Char('\n') + remedy;
}

// Why the job for a printer could not be written in the temporary folder
// `folder`, from the system's error number as for writeFailure().
QString spoolFailure(int cause, const QString& folder) {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("qf::rt::PrintJob", text);
    };
    const QString at = QDir::toNativeSeparators(folder);
    switch (cause) {
        case ENOSPC:
        case EDQUOT:
            return tr("the disk holding the temporary folder %1 is full").arg(at);
        case EFBIG:
            return tr("it would be larger than this computer lets a file be in the temporary "
                      "folder %1")
                .arg(at);
        case ENOENT:
        case ENOTDIR:
            return tr("the temporary folder %1 does not exist").arg(at);
        case EACCES:
        case EPERM:
            return tr("you may not write in the temporary folder %1").arg(at);
        case EROFS:
            return tr("the disk holding the temporary folder %1 can only be read").arg(at);
        default:
            break;
    }
    return tr("%1 in the temporary folder %2").arg(writeFailure(cause), at);
}

// The work files a print is written to before it takes its name.
const HeldName& kPrintWork = held(Held::PrintWork);

// A new, empty work file of this process in `folder`, after what stopped
// processes left there is cleared; empty with `cause` set when it cannot be
// made. Its name ends in a tail without '-' (clearStaleWorkFiles reads the
// process from the right), whatever the clerk's file is called. One
// `isPrivate` only this user may read from its first byte: a printer's job
// in the temporary folder every user of the computer shares, and the print
// that is to replace a file, which takes that file's mode only as it is put
// in place (a print killed before that lies there until the next).
// Made in the folder open as `folder` without following a link: its name,
// the file held open as `fd`.
QString workFileAt(const Folder& folder, bool isPrivate, Fd* fd, int* cause) {
    clearStaleWorkFiles(folder, kPrintWork);
    const QString work = kPrintWork.workName(
        QStringLiteral("-%1.pdf").arg(QRandomGenerator::global()->generate(), 0, 36));
    *fd = openToWrite(folder, work, Held::PrintWork, {Opening::New, {}, isPrivate ? 0600u : 0666u});
    if (!*fd) {
        *cause = errno;
        return {};
    }
    // A new file of a shared folder is open to its group; a file it replaces
    // passes its own mode on when it is put in place.
    if (!isPrivate) folder.giveNewFileMode(fd->get());
    return work;
}

// The system's temporary folder; where the TMPDIR of the environment names
// one that is not there, that name, which Qt leaves for none.
QString temporaryFolder() {
    const QString folder = QDir::tempPath();
    return folder.isEmpty() ? QFileInfo(qEnvironmentVariable("TMPDIR")).absoluteFilePath() : folder;
}

// The engine opens its file by a path: this one leads to the work file open
// as `fd` itself, whatever becomes of the names on the way to it.
QString engineName(const Fd& fd) {
    return QStringLiteral("/proc/self/fd/%1").arg(fd.get());
}

// Whether this user may replace the existing file of `owner` in `at` by a
// rename: a folder open to all (sticky) lets only the file's owner, the
// folder's and root do so.
bool mayReplace(const Folder& at, uid_t owner) {
    struct stat folder;
    if (::fstat(at.fd(), &folder) != 0) return true;  // the work file beside it says why
    const uid_t me = fileSystemUser();
    return !(folder.st_mode & S_ISVTX) || me == 0 || owner == me || folder.st_uid == me;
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

// The system's error number of a write to the work file open as `fd` that
// failed: the engine does not say why, and a write of our own after it (at
// its end) meets the same cause. 0 when it finds none.
int writeCause(int fd) {
    int cause = 0;
    // A write the system had put off fails at the latest here.
    if (::fsync(fd) != 0) cause = errno;
    static const char block[64 * 1024] = {};
    struct stat st {};
    off_t end = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    // A write that only part of finds room is followed by one that says why.
    for (int tries = 0; tries < 4 && cause == 0; ++tries) {
        const ssize_t n = ::pwrite(fd, block, sizeof block, end);
        if (n < 0)
            cause = errno;
        else if (n == 0)
            cause = ENOSPC;
        else
            end += n;
    }
    return cause;
}

// Whether the finished work file open as `fd` is a whole print; when not,
// `cause` is why (0: it came out incomplete, no cause found). A file cut
// short is found by its end.
bool writtenWhole(int fd, int* cause) {
    struct stat st;
    // A write the system had put off fails at the latest here.
    if (::fstat(fd, &st) != 0 || ::fsync(fd) != 0) {
        *cause = errno;
        return false;
    }
    const bool whole = endsWhole(fd, st.st_size);
    if (!whole) *cause = writeCause(fd);
    return whole;
}

// What to tell the user when the printer `name` cannot be opened.
QString printerNotOpened(const QString& name) {
    return name.isEmpty() ? QCoreApplication::translate(
                                "qf::rt::PrintJob",
                                "The printer could not be opened; choose one in the printer setup.")
                          : QCoreApplication::translate("qf::rt::PrintJob",
                                                        "The printer \"%1\" could not be opened.")
                                .arg(name);
}

// The paper as the scheduler names it: a standard size by its PPD name
// (Qt's own key may be one the scheduler does not know, as "AnsiA" for
// letter paper), any other by Qt's key.
QByteArray mediaOf(const QPageSize& paper) {
    if (paper.id() != QPageSize::Custom) {
        const QSizeF mm = paper.size(QPageSize::Millimeter);
        const pwg_media_t* pwg =
            pwgMediaForSize(qRound(mm.width() * 100), qRound(mm.height() * 100));
        if (pwg && pwg->ppd) return pwg->ppd;
    }
    return paper.key().toLocal8Bit();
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
    cancelled_ = opened_ = replaced_ = nothingPrinted_ = cancellable_ = printerStopped_ = false;
    dropsBefore_ = writerDrops;
    error_.clear();
    cameOut_.clear();
    target_ = toFile() ? device_.outputFileName() : QString();
    named_ = target_;
    file_.clear();
    spoolFolder_.clear();
    work_.clear();
    workFolder_ = Folder();
    fileName_.clear();
    workName_.clear();
    workFd_.reset();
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
            if (cancellable_ && !stopped()) letEventsIn();
            // A whole job that drew nothing still prints its blank page.
            if (!stopped()) painter();
        } catch (const std::bad_alloc&) {
            outOfMemory(notEnoughMemoryToPrint());
        }
        end([&room] { room.release(); });
        // Also where the engine's opening stopped half-way.
        device_.printEngine()->setProperty(QPrintEngine::PPK_OutputFileName, target_);
        if (!work_.isEmpty()) {
            if (!stopped()) {
                int cause = 0;
                if (!writtenWhole(workFd_.get(), &cause))
                    failWrite(cause);
                else if (target_.isEmpty())
                    checkAndSend();
                else
                    placeFile();
            }
            if (!workName_.isEmpty()) workFolder_.remove(workName_);
            work_.clear();
            workName_.clear();
            workFd_.reset();
        }
    }
    writerDrops = dropsBefore_;
    tellWhatCameOut();
    running_ = false;
    return !stopped();
}

bool PrintJob::writerDropped() const {
    return writerDrops != dropsBefore_;
}

bool PrintJob::makeWorkFile() {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("qf::rt::PrintJob", text);
    };
    int cause = 0;
    if (target_.isEmpty()) {
        // A device with neither a file nor a printer of its own.
        if (device_.outputFormat() != QPrinter::NativeFormat || device_.printerName().isEmpty()) {
            fail(printerOpenError(device_));
            return false;
        }
        // The job for a printer is written whole in the temporary folder
        // before anything is sent; from here on it is reached only through
        // that folder's handle and the work file's own descriptor.
        spoolFolder_ = temporaryFolder();
        workFolder_ = openFolder(spoolFolder_);
        if (workFolder_.isOpen()) workName_ = workFileAt(workFolder_, true, &workFd_, &cause);
        if (!workFolder_.isOpen()) cause = errno;
        if (workName_.isEmpty()) {
            failWrite(cause);
            return false;
        }
        work_ = engineName(workFd_);
        return true;
    }
    // The name followed link by link, each judged by the link rule, to the
    // file it stands for: one a link to nothing names is made there.
    QString why, at;
    std::optional<Resolved> resolved = resolve(target_, &why, &at, Reach::Replace);
    if (!resolved) {
        const int cause = errno;
        if (cause == EPERM) {
            fail(notWritten(named_, why, remedyFor(FailCause::NoRight, at)));
            return false;
        }
        // A failure past a link names the file the link leads to.
        const NameOnDisk link = nameOnDisk(at);
        if (cause != ELOOP && link.kind == NameOnDisk::Link)
            named_ = tr("%1 (a link to %2)")
                         .arg(target_, QDir::toNativeSeparators(QDir::cleanPath(
                                           QFileInfo(at).dir().filePath(link.target))));
        fail(notWritten(named_, writeFailure(cause)));
        return false;
    }
    // The one rule of every whole file: never over a file the program
    // holds (a table, a record), plainly named or through a link.
    FailCause held = FailCause::NoRight;
    if (const QString table = wholeFileRefusal(*resolved, &at, &held); !table.isEmpty()) {
        fail(notWritten(named_, table, remedyFor(held, at)));
        return false;
    }
    file_ = resolved->path();
    if (resolved->throughLink())
        named_ = tr("%1 (a link to %2)").arg(target_, QDir::toNativeSeparators(file_));
    // From here on the file is reached only through the handle on its folder.
    workFolder_ = std::move(resolved->folder);
    fileName_ = resolved->name;
    const NameOnDisk& found = resolved->found;
    const bool exists = found.kind == NameOnDisk::File;
    if (!exists && found.kind != NameOnDisk::Nothing) {
        fail(notWritten(named_, tr("it is not a file a print can be written to, but a "
                                   "folder, a pipe or a device")));
        return false;
    }
    // The work file replaces the clerk's by a rename, which the folder
    // allows even where the file itself is read-only to this user: such a
    // file is refused, as an open for writing would refuse it; so is one a
    // folder open to all (sticky) keeps for its owner.
    if (exists) {
        const int denied = ::faccessat(workFolder_.fd(), QFile::encodeName(fileName_).constData(),
                                       W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0
                               ? errno
                           : mayReplace(workFolder_, found.owner) ? 0
                                                                  : EPERM;
        if (denied != 0) {
            fail(notWritten(named_, replaceFailure(file_, denied), refusalRemedy(file_, denied)));
            return false;
        }
    }
    workName_ = workFileAt(workFolder_, exists, &workFd_, &cause);
    if (workName_.isEmpty()) {
        fail(notWritten(named_, replaceFailure(file_, cause), refusalRemedy(file_, cause)));
        return false;
    }
    work_ = engineName(workFd_);
    return true;
}

QPainter* PrintJob::painter() {
    if (painter_) return painter_.get();
    if (stopped()) return nullptr;
    if (!makeWorkFile()) return nullptr;
    // The engine writes the work file: a printer's engine then sends
    // nothing itself.
    device_.printEngine()->setProperty(QPrintEngine::PPK_OutputFileName, work_);
    // From here the engine may write, also when it runs out of memory
    // opening its file.
    opened_ = true;
    painter_ = std::make_unique<QPainter>();
    const bool begun = painter_->begin(&device_);
    // The engine has its work file open: to everyone else the device names
    // the clerk's file again, or none, while the job runs (QPrinter refuses
    // a new name while active; the engine only keeps it).
    device_.printEngine()->setProperty(QPrintEngine::PPK_OutputFileName, target_);
    if (!begun) {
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
    // The engine's file could not be written.
    failWrite(writeCause(workFd_.get()));
    return false;
}

void PrintJob::failWrite(int cause) {
    if (target_.isEmpty()) {
        nothingPrinted_ = true;
        fail(QCoreApplication::translate(
                 "qf::rt::PrintJob",
                 "The job for the printer \"%1\" could not be written: %2; nothing was printed.")
                 .arg(device_.printerName(), spoolFailure(cause, spoolFolder_)));
    } else {
        fail(notWritten(named_, replaceFailure(file_, cause), refusalRemedy(file_, cause)));
    }
}

void PrintJob::letCancelIn() {
    cancellable_ = true;
    letEventsIn();
}

void PrintJob::itemDone() {
    if (writerDropped() && !stopped()) outOfMemory(notEnoughMemoryToPrint());
}

void PrintJob::cancel() {
    if (!running_) return;
    // The send decides what a Cancel comes to.
    if (sending_)
        abandon_->store(true);
    else
        cancelled_ = true;
}

void PrintJob::fail(const QString& why) {
    if (error_.isEmpty()) error_ = why;
}

void PrintJob::outOfMemory(const QString& why) {
    fail(QCoreApplication::translate("qf::rt::PrintJob", "Printing stopped. %1").arg(why));
}

void PrintJob::end(const std::function<void()>& giveBack) {
    if (!painter_) return;        // nothing drawn: nothing written
    if (!painter_->isActive()) {  // its opening ran out of memory
        painter_.reset();
        return;
    }
    if (writerDropped() && !stopped()) outOfMemory(notEnoughMemoryToPrint());
    const bool stop = stopped();
    giveBack();
    // The engine closes its work file as it ends, whatever abort() would
    // have told it; what goes out is decided after.
    try {
        if (!painter_->end() && !stop) failWrite(writeCause(workFd_.get()));
    } catch (const std::bad_alloc&) {
        outOfMemory(notEnoughMemoryToPrint());
        // Its engine still open (and its file), the painter would end it
        // again when destroyed, where nothing catches what that throws: Qt's
        // painting is built without exceptions. It is left open to the end
        // of the program, its file removed.
        (void)painter_.release();
        return;
    }
    // The last page compressed as the engine ended, and found no memory.
    if (writerDropped() && !stopped()) outOfMemory(notEnoughMemoryToPrint());
    painter_.reset();
}

namespace {

// The options of a send, held by the printer thread's task.
struct SendOptions {
    int count = 0;
    cups_option_t* list = nullptr;
    ~SendOptions() { cupsFreeOptions(count, list); }
};

// What the printer thread says of a send.
struct SendResult {
    SendOutcome outcome = SendOutcome::MayStillPrint;
    SendReport report;
};

}  // namespace

void PrintJob::checkAndSend() {
    const QString why = beforeSending_ ? beforeSending_() : QString();
    // The clerk's Cancel in the check's own wait, told as every Cancel is.
    if (cancelled_) return;
    if (!why.isEmpty()) {
        fail(why);
        nothingPrinted_ = true;
        return;
    }
    send();
}

void PrintJob::send() {
    // What the clerk chose on the device, as the device's own engine would
    // have told the scheduler; the printer's own options set in the print
    // dialog last, so that they hold. The orientation is the pages' own
    // shape: the queue's filters lay a landscape page on the paper, and a
    // turn asked of them besides may turn or cut it again, so none is
    // asked.
    const auto options = std::make_shared<SendOptions>();
    const auto add = [&](const QByteArray& name, const QByteArray& value) {
        options->count =
            cupsAddOption(name.constData(), value.constData(), options->count, &options->list);
    };
    const QPageLayout layout = device_.pageLayout();
    add("media", mediaOf(layout.pageSize()));
    const int copies = device_.copyCount();
    if (copies > 1) {
        add("copies", QByteArray::number(copies));
        // Said both ways, so that the queue's own default does not choose.
        add("Collate", device_.collateCopies() ? "True" : "False");
    }
    const bool portrait = layout.orientation() == QPageLayout::Portrait;
    switch (device_.duplex()) {
        case QPrinter::DuplexNone:
            add("sides", "one-sided");
            break;
        case QPrinter::DuplexAuto:
            add("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
            break;
        case QPrinter::DuplexLongSide:
            add("sides", "two-sided-long-edge");
            break;
        case QPrinter::DuplexShortSide:
            add("sides", "two-sided-short-edge");
            break;
    }
    const QStringList own = device_.printEngine()
                                ->property(QPrintEngine::PrintEnginePropertyKey(kPrinterOptions))
                                .toStringList();
    for (qsizetype i = 0; i + 1 < own.size(); i += 2)
        add(own[i].toLocal8Bit(), own[i + 1].toLocal8Bit());
    const QString printer = device_.printerName();
    // The work file for the send, through a descriptor of the task's own:
    // the task may outlast the job.
    const auto document = std::make_shared<Fd>(::fcntl(workFd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!document->valid()) {
        failWrite(errno);
        return;
    }
    const QString title = device_.docName();
    const auto result = std::make_shared<SendResult>();
    const auto abandon = abandon_ = std::make_shared<std::atomic<bool>>(false);
    const auto alive = std::make_shared<SignOfLife>(0);
    const auto left = std::make_shared<std::atomic<long long>>(0);
    // What has left this computer, told as it goes.
    struct stat file {};
    const qint64 size = ::fstat(document->get(), &file) == 0 ? qint64(file.st_size) : 0;
    QTimer going;
    going.setInterval(100);
    QObject::connect(&going, &QTimer::timeout, [this, left, size] {
        if (sendingTold_) sendingTold_(left->load(), size);
    });
    going.start();
    sending_ = true;
    const PrinterTask ran = runOnPrinterThread(
        [options, result, abandon, alive, left, printer, document, title] {
            result->outcome =
                sendToPrinter(printer, document->get(), title, options->count, options->list,
                              abandon.get(), alive.get(), left.get(), &result->report);
        },
        kSendWait, cancellable_, TaskThread::Printer, alive.get(), abandon);
    sending_ = false;
    going.stop();
    // Each stop says itself what came out.
    nothingPrinted_ = true;
    if (ran == PrinterTask::Busy) {
        fail(schedulerSilent(printer));
        return;
    }
    // The clerk's Cancel that met the service's silence is told first, then
    // what that silence leaves.
    const QString cancelled = abandon->load() ? QCoreApplication::translate(
                                                    "qf::rt::PrintJob", "Printing was cancelled.") +
                                                    QLatin1Char('\n')
                                              : QString();
    if (ran == PrinterTask::TooLate) {
        // What the task, gone on alone, finds after is no one's: a job it
        // sees confirmed late is not let go to print.
        abandon->store(true);
        fail(cancelled + jobMayStillPrint(printer));
        return;
    }
    // Why a job given up on may have printed, where the service would not
    // hold it.
    const QString unheld =
        result->report.notHeld
            ? QCoreApplication::translate("qf::rt::PrintJob",
                                          "The printing service of this computer would not hold "
                                          "the job until its document was whole. ")
            : QString();
    switch (result->outcome) {
        case SendOutcome::Sent:
            nothingPrinted_ = false;
            printerStopped_ = result->report.printerStopped;
            return;
        case SendOutcome::Cancelled:
            // Told as every Cancel is: nothing was sent.
            nothingPrinted_ = false;
            cancelled_ = true;
            return;
        case SendOutcome::NoAnswer:
            fail(schedulerSilent(printer));
            return;
        case SendOutcome::MayStillPrint:
            fail(cancelled + unheld + jobMayStillPrint(printer));
            return;
        case SendOutcome::Held:
            fail(cancelled + jobHeld(printer));
            return;
        case SendOutcome::EmptyJob:
            fail(cancelled + jobWithoutDocument(printer));
            return;
        case SendOutcome::Reached:
            fail(cancelled + unheld + jobReachedPrinter(printer));
            return;
        case SendOutcome::Refused:
            break;
    }
    QString said = result->report.refusal.trimmed();
    while (said.endsWith(QLatin1Char('.'))) said.chop(1);
    const QString refused = QCoreApplication::translate("qf::rt::PrintJob",
                                                        "The printer \"%1\" did not take the job: "
                                                        "%2; nothing was printed.")
                                .arg(printer, said);
    // The printing service's own refusal: no waiting cures it.
    if (result->report.serviceRefused) {
        fail(refused + QLatin1Char(' ') + schedulerRefusalRemedy());
        return;
    }
    // The scheduler answers a printer it does not know with the system's
    // "No such file or directory", which is no cause the clerk can act on.
    if (const QString gone = printerNotFound(printer); !gone.isEmpty()) {
        fail(gone);
        return;
    }
    fail(refused);
}

void PrintJob::placeFile() {
    const bool existed = workFolder_.describe(fileName_).kind == NameOnDisk::File;
    QString why;
    const bool placed = atomicReplace(workFolder_, workName_, fileName_, &why);
    const int cause = errno;
    // Where the print took the name and only the folder's flush failed (a
    // failing disk), the work file is gone: told as the print in place,
    // never as done.
    if (placed || workFolder_.describe(workName_).kind == NameOnDisk::Nothing) {
        replaced_ = existed;
        work_.clear();
        workName_.clear();
        workFd_.reset();
    }
    if (placed) return;
    if (workName_.isEmpty()) {
        unflushed_ = true;
        fail(sentence(why) + QLatin1Char('\n') + refusalRemedy(file_, cause));
        return;
    }
    fail(notWritten(named_, replaceFailure(file_, cause), refusalRemedy(file_, cause)));
}

void PrintJob::tellWhatCameOut() {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("qf::rt::PrintJob", text);
    };
    if (!stopped()) return;
    if (target_.isEmpty()) {
        if (!nothingPrinted_) cameOut_ = tr("Nothing was sent to the printer.");
        return;
    }
    // Whatever stopped it, the clerk's file is as it was, but for a print
    // that took its name on a disk that then failed: an ordinary file the
    // walk reaches as the print would have replaced it holds the print
    // before it; a file the program holds, or
    // one a link the rule refuses leads to, is no print of the clerk's and
    // is not told so.
    const QString file = QDir::toNativeSeparators(target_);
    if (unflushed_) {
        cameOut_ = tr("The print is in the file %1, but the disk did not confirm it.").arg(file);
        return;
    }
    const std::optional<Resolved> earlier = resolve(target_, nullptr, nullptr, Reach::Replace);
    const bool holdsEarlier =
        earlier && earlier->found.kind == NameOnDisk::File && !heldNameOf(earlier->name);
    cameOut_ =
        holdsEarlier
            ? tr("Nothing was written to the file %1; it holds the print before it.").arg(file)
            : tr("Nothing was written to the file %1.").arg(file);
}

QString PrintJob::report() const {
    if (!stopped()) return {};
    if (cancelled_) {
        // One line under the other: a Cancel is no paragraph of its own.
        const QString why =
            QCoreApplication::translate("qf::rt::PrintJob", "Printing was cancelled.");
        return cameOut_.isEmpty() ? why : why + QLatin1Char('\n') + cameOut_;
    }
    return cameOut_.isEmpty() ? error_ : error_ + QStringLiteral("\n\n") + cameOut_;
}

void checkImageWriterRoom() {
    // Well over what the writer asks under its lock, with the heap's own
    // step of growth.
    requireRoom(size_t(256) << 10);
}

QString printerOpenError(const QPrinter& device) {
    if (!device.outputFileName().isEmpty())
        return QCoreApplication::translate("qf::rt::PrintJob", "The file %1 could not be written.")
            .arg(QDir::toNativeSeparators(device.outputFileName()));
    return printerNotOpened(device.printerName());
}

QString printerNotFound(const QString& name) {
    if (name.isEmpty()) return {};
    switch (lookUpPrinterThere(name).status) {
        case PrinterLookup::Status::Unknown:
            return printerGone(name);
        case PrinterLookup::Status::NoScheduler:  // which knows no printer either
        case PrinterLookup::Status::NoAnswer:
            return schedulerSilent(name);
        case PrinterLookup::Status::Known:
        case PrinterLookup::Status::Failed:
            break;
    }
    return {};
}

bool usePrinter(QPrinter& device, const QString& name, QString* error) {
    // A device already on the printer is not put on it again: the toolkit
    // would ask the scheduler for it anew.
    if (device.outputFormat() != QPrinter::NativeFormat || device.printerName() != name) {
        device.setOutputFormat(QPrinter::NativeFormat);
        device.setPrinterName(name);
    }
    if (device.outputFormat() == QPrinter::NativeFormat && device.printerName() == name)
        return true;
    *error = printerNotFound(name);
    if (error->isEmpty()) *error = printerNotOpened(name);
    return false;
}

}  // namespace qf::rt
