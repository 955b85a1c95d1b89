#pragma once

#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace qf::rt {

// One print job on a QPrinter: the only code that opens a printer, stops a
// job and ends it, for every job of the program. The job draws in run();
// the device is opened only when the job first draws. A print reaches the
// clerk's file or the printer only whole:
// - A file is written under a work name beside it, checked once the engine
//   has ended it (flushed, and ending as the writer ends a whole file) and
//   put in place of the file there by one rename. A stop of any kind removes the
//   work file, so the file at the clerk's name stays byte for byte as it was;
//   a work file that cannot be written whole is a stop saying why.
// - A printer queue gets the job only when it went out whole and no Cancel
//   came after its last item; a stopped job is ended with nothing sent (Qt's
//   CUPS device ignores abort() and would send what was drawn), and a queue
//   that does not take the job is a stop.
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
    // names the clerk's file, not the work file.
    bool run(const std::function<void()>& draw);

    // Processes the events waiting, the clerk's Cancel among them: the one
    // point between items where a job with a Cancel button lets it in.
    void letCancelIn();

    // The painter on the device, opened on the first call; null, the job
    // stopped, when the device cannot be opened or the job has stopped.
    QPainter* painter();
    // The next page; false, the job stopped, when the printer refused it.
    bool newPage();
    // One more item drawn; stops the job when the writer dropped data of it.
    void itemDone();

    // Stops the running job: the clerk's Cancel; a failure saying `why`;
    // want of memory, `why` saying for what.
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

    // Why a job stopped when memory ran short for the job itself.
    static QString notEnoughMemoryToPrint();

private:
    // Whether the device writes a file rather than feed a printer queue.
    bool toFile() const;
    // Ends the device, opened or not, by the rule for what stopped it;
    // `giveBack` gives the writer the room held back for its ending.
    void end(const std::function<void()>& giveBack);
    // A job to a printer queue: whether the scheduler took what was sent.
    void readScheduler();
    // A job to a file: the work file in the clerk's file's place when the
    // job went out whole and the file is whole, otherwise removed.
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
    bool sent_ = false;         // a printer queue took the job, whatever was found after
    bool refused_ = false;      // a printer queue did not take the job
    bool cancellable_ = false;  // the job let a Cancel in
    // The writer's drops counted on this thread when the job began.
    unsigned dropsBefore_ = 0;
    QString target_;  // the clerk's file, for a job to a file
    QString work_;    // the file the engine writes, beside it
    QString error_;
    QString cameOut_;
};

// What to tell the user when `device` cannot be opened for printing.
QString printerOpenError(const QPrinter& device);

}  // namespace qf::rt
