#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

#include "runtime/fs/fd.h"
#include "runtime/fs/folder.h"

class QPainter;
class QPrinter;

namespace qf::rt {

// One print job on a QPrinter: the only code that opens a printer, stops a
// job and ends it, for every job of the program. The job draws in run();
// the device is opened only when the job first draws. Every job is drawn
// into a PDF work file of its own, checked once the engine has ended it
// (flushed, and ending as the writer ends a whole file), and only then goes
// out; a stop of any kind removes it, and one that cannot be written whole
// is a stop saying why:
// - To a file: the clerk's name is resolved once (its links followed, each
//   judged by the link rule) to the folder that holds the file and its name
//   there; the work file is made in that folder through its handle, written
//   by the engine through the work file's own open descriptor, and put in
//   place of the file by one rename through the same handle, so the file
//   stays byte for byte as it was until a whole print replaces it, and no
//   path is followed a second time. A name that leads to no plain file (a
//   pipe, a device) is refused.
// - To a printer: the work file is made in the temporary folder through
//   its handle, written by the engine through its own descriptor, read for
//   the send through that descriptor and removed through the handle, and
//   is sent with libcups as one job with the options set on the device; the
//   device's engine sends nothing itself. A queue that does not take the
//   job is a stop, and so is a printer no longer there (printerNotFound):
//   the job goes to that printer or nowhere. The send runs on the printer
//   thread while the scheduler shows life within a bound (kSendWait), however
//   long the document takes; a job with a Cancel goes on
//   answering while it waits, and a Cancel then gives the send up (one
//   without, the wait's own box's Cancel, printerthread.h). A send
//   that was not confirmed is told as the scheduler then says the job is
//   (sendToPrinter): nothing printed, printed in all or part, or not known.
// Qt's PDF writer that finds no memory to compress what is drawn says so
// only in a warning and writes the part empty: a message watch, installed
// once for the process, sees those warnings whatever the logging rules say,
// and the job running stops for want of memory as if it had run out itself.
class PrintJob {
public:
    explicit PrintJob(QPrinter& device);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Runs `draw` as a job and ends it; true when it went out whole. `draw` takes the painter from
    // painter() when it draws, counts each item drawn with itemDone(), and returns once stopped()
    // is true. std::bad_alloc thrown from it stops the job for want of memory. A job that lets a
    // Cancel in (letCancelIn()) looks once more after `draw` returns, so that a Cancel clicked
    // while its last item was drawn is taken before anything goes out. While it runs the device
    // names the clerk's file (or none), not the work file.
    bool run(const std::function<void()>& draw);

    // Processes the events waiting, the clerk's Cancel among them: the one
    // point between items where a job with a Cancel button lets it in.
    // Throws std::bad_alloc, processing nothing, where the address space
    // has no room for the window's painting.
    void letCancelIn();

    // The last look at a job for a printer, its work file whole, before
    // anything is sent: where `check` answers words, the job stops with
    // them (which say what came out), and nothing is sent; where it
    // cancelled the job (cancel()), nothing is sent either, told as a
    // Cancel.
    void checkBeforeSending(std::function<QString()> check) { beforeSending_ = std::move(check); }
    // Told on this thread, now and then while a job for a printer is sent:
    // how much of it (bytes, `left` of `size`) has left this computer.
    void onSending(std::function<void(qint64 left, qint64 size)> told) {
        sendingTold_ = std::move(told);
    }

    // The painter on the device, opened on the first call; null, the job
    // stopped, when the device cannot be opened or the job has stopped.
    QPainter* painter();
    // The next page; false, the job stopped, when the printer refused it.
    bool newPage();
    // One more item drawn; stops the job when the writer dropped data of it.
    void itemDone();

    // Stops the running job: the clerk's Cancel; a failure saying `why`;
    // want of memory, `why` saying for what. A Cancel while the job is
    // sent gives the send up unless the printer confirmed or got the job,
    // which is then told as it is.
    void cancel();
    void fail(const QString& why);
    void outOfMemory(const QString& why);

    bool isRunning() const { return running_; }
    bool stopped() const { return cancelled_ || !error_.isEmpty(); }
    bool wasCancelled() const { return cancelled_; }
    // The job opened the device: it drew, or ended a page.
    bool opened() const { return opened_; }
    // Why the job stopped; empty for a Cancel and a whole job.
    QString error() const { return error_; }
    // What to tell the clerk of a job that did not go out whole: why, and
    // what came out (nothing sent to the printer, the file left as it was).
    QString report() const;
    // A whole job to a file replaced a file that was there before it.
    bool replacedAFile() const { return replaced_; }
    // A whole job went to a printer that was stopped as it was made: the
    // printer holds it until it is started again.
    bool printerStopped() const { return printerStopped_; }

    // Why a job stopped when memory ran short for the job itself.
    static QString notEnoughMemoryToPrint();

private:
    // Whether the device writes a file rather than feed a printer queue.
    bool toFile() const;
    // Makes the work file the engine writes: in the temporary folder for a
    // printer, beside the file the clerk's name leads to for a file; false,
    // the job stopped saying why, when it cannot be made or the clerk's file
    // cannot be replaced.
    bool makeWorkFile();
    // Stops the job for a write of the work file that failed, from the
    // system's error number `cause` (0: none found).
    void failWrite(int cause);
    // Ends the device, opened or not, by the rule for what stopped it;
    // `giveBack` gives the writer the room held back for its ending.
    void end(const std::function<void()>& giveBack);
    // The job's last look (checkBeforeSending), then send().
    void checkAndSend();
    // The whole work file to the printer queue as one job with the
    // device's options; the scheduler's refusal is a stop.
    void send();
    // The whole work file in place of the clerk's file.
    void placeFile();
    // Qt's PDF writer dropped a part since the job began.
    bool writerDropped() const;
    void tellWhatCameOut();

    QPrinter& device_;
    std::unique_ptr<QPainter> painter_;
    bool running_ = false;
    bool cancelled_ = false;
    bool opened_ = false;
    bool replaced_ = false;
    bool nothingPrinted_ = false;  // the stop for a printer says what came out
    bool unflushed_ = false;       // the file took its name, its folder not flushed
    bool cancellable_ = false;     // the job let a Cancel in
    bool printerStopped_ = false;
    std::function<QString()> beforeSending_;
    std::function<void(qint64, qint64)> sendingTold_;
    bool sending_ = false;  // its send is under way
    // Set by a Cancel during the send; shared with the printer thread.
    std::shared_ptr<std::atomic<bool>> abandon_;
    // The writer's drops counted on this thread when the job began.
    unsigned dropsBefore_ = 0;
    QString target_;       // the clerk's file name, for a job to a file
    QString named_;        // the clerk's file name as a failure names it
    QString file_;         // the file it names, its links followed
    QString spoolFolder_;  // the temporary folder, for a job to a printer
    QString work_;         // the path the engine writes by: the work file's descriptor
    // The folder the work file is made in (the temporary folder, or the one
    // holding the clerk's file), the clerk's file's name there, and the work
    // file made in that folder, held open while the job runs.
    Folder workFolder_;
    QString fileName_;
    QString workName_;
    Fd workFd_;
    QString error_;
    QString cameOut_;
};

// What to tell the user when `device` cannot be opened for printing.
QString printerOpenError(const QPrinter& device);

// Called just before an image is drawn on a paged device. The PDF engine
// hands each image to Qt's image writer, which makes its handler under a
// lock of its own, in code built without exceptions: std::bad_alloc thrown
// there leaves that lock held, and every image read or written after it
// waits for ever. Throws std::bad_alloc here, outside every lock of Qt's,
// unless the address space has room for what the writer asks under it.
void checkImageWriterRoom();

// The stop to tell for a job to the printer `name` (a queue, or a queue and
// its instance) that the print scheduler does not know: the printer is no
// longer on this computer, or the scheduler does not answer. Empty where the
// scheduler knows the printer, or answers otherwise. Asks the scheduler.
QString printerNotFound(const QString& name);

// Puts `device` on the printer `name`, which the clerk chose. Where no
// printer has that name any more, Qt keeps the device on another one: false
// then, the device not to be printed on, and `error` is the stop to tell
// (printerNotFound, or that the printer cannot be opened). The caller shows
// it.
bool usePrinter(QPrinter& device, const QString& name, QString* error);

}  // namespace qf::rt
