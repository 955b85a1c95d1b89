#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace qf::rt {

// What the items of a job are called when the clerk is told what came out.
struct PrintItems {
    QString one;
    QString many;
};

// One print job on a QPrinter: the only code that opens a printer, stops a
// job and ends it, for every job of the program. The job draws in run();
// the device is opened only when the job first draws, so a job stopped
// before that (Cancel, a picture, memory) leaves a printer queue without a
// job and a file as it was, byte for byte. A job stopped after it drew is
// ended with nothing sent to a printer queue (Qt's CUPS device ignores
// abort() and would send what was drawn); a file keeps the items drawn
// before the stop, except after a stop for want of memory, when it is
// removed rather than stand for a whole print. Qt's PDF writer that finds
// no memory to compress what is drawn says so only in a warning and writes
// the part empty: the job listens for it while it runs and stops for want
// of memory as if it had run out itself.
class PrintJob {
public:
    PrintJob(QPrinter& device, PrintItems items);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Runs `draw` as a job of `total` items and ends it; true when it went
    // out whole. `draw` takes the painter from painter() when it draws, counts
    // each item drawn with itemDone(), and returns once stopped() is true.
    // std::bad_alloc thrown from it stops the job for want of memory.
    bool run(int total, const std::function<void()>& draw);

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
    // what came out (nothing sent to the printer, the file left as it was,
    // or the file's name and the items it holds).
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
    void tellWhatCameOut();

    QPrinter& device_;
    PrintItems items_;
    std::unique_ptr<QPainter> painter_;
    int total_ = 0;
    int done_ = 0;
    bool running_ = false;
    bool cancelled_ = false;
    bool outOfMemory_ = false;
    bool opened_ = false;
    bool existed_ = false;  // the file was there when the job opened it
    bool replaced_ = false;
    bool sent_ = false;  // ended to a printer queue, whatever was found after
    // Qt's PDF writer said it wrote a part empty for want of memory.
    std::atomic<bool> writerDropped_ = false;
    QString error_;
    QString cameOut_;
};

// What to tell the user when `device` cannot be opened for printing.
QString printerOpenError(const QPrinter& device);

}  // namespace qf::rt
