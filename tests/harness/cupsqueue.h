#pragma once
// A CUPS scheduler of the test's own on the loopback interface, with its
// configuration, spool and logs in a temporary folder, and one PDF queue
// (cups-pdf) whose output PDFs are kept in outFolder(). For test programs
// that link qf_test_cups.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "harness/noroom.h"

namespace qf::test {

// A request to the scheduler at which a relay stops it.
enum class SchedulerRequest {
    DefaultPrinter,      // CUPS-Get-Default: the program's first question
    PrinterDescription,  // the printer's description file, which only the
                         // toolkit fetches, as it makes a device
    JobCreation,         // Create-Job
    DocumentSend,        // Send-Document
    JobCancel,           // Cancel-Job
    PrinterAttributes,   // Get-Printer-Attributes: a print's first question
    JobRelease,          // Release-Job
};

// How a relay paces the scheduler: each answer held until `answerDelayMs`
// after the last the program sent, and what the program sends taken at
// `bytesPerSecond` at most (0: as fast as it comes); each answer passed on
// a byte at a time, one every `answerByteEveryMs` (0: as it comes); the
// body of the answer to the first `pausedBodyOf` passed on
// `bodyPauseMs` after its headers (0: with them).
struct SchedulerPace {
    int answerDelayMs = 0;
    qint64 bytesPerSecond = 0;
    int answerByteEveryMs = 0;
    int bodyPauseMs = 0;
    SchedulerRequest pausedBodyOf = SchedulerRequest::DefaultPrinter;
};

// What a relay makes of the body of an answer it alters.
using AnswerChange = std::function<QByteArray(const QByteArray& body)>;

class SchedulerRelay;

class CupsQueue {
public:
    CupsQueue();
    // Stops the scheduler and removes the queue's settings.
    ~CupsQueue();
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;

    // Starts the scheduler and adds the queue, on letter paper with the
    // filters making the copies, and two-sided printing (off by default).
    // Called from a fixture's SetUp, which returns when the test was
    // skipped (no cupsd or cups-pdf, not root) or failed.
    void start();

    // The queue's name.
    QString name() const { return queue_; }
    // Adds another queue like it, `name`, whose PDFs go to outFolder() too;
    // on A4 paper by default where `a4`.
    void addQueue(const QString& name, bool a4 = false);
    // The same on `paper` by default (a size the driver names: "8x10",
    // "A4", "Letter"), whose every paper the printer prints only
    // `borderPoints` in from each edge; with no other paper, and no size of
    // the clerk's own, where `onlyThatPaper`.
    void addQueue(const QString& name, const QString& paper, int borderPoints,
                  bool onlyThatPaper = false);
    // Ends the scheduler, as when the printing service of the computer
    // stops; its queues and jobs stay in its folders.
    void stopScheduler();
    // Stops the scheduler where it is (SIGSTOP): it keeps its connections
    // and takes new ones, and answers none until resumed (SIGCONT).
    void pauseScheduler();
    void resumeScheduler();
    // From now on the process's connections to the scheduler go through a
    // relay that pauses it (pauseScheduler) as the first `request` reaches
    // it, before the scheduler can read the request; the test's CUPS tools
    // still go to the scheduler itself. Once the scheduler is resumed, what
    // the relay holds reaches it.
    void pauseSchedulerAt(SchedulerRequest request);
    // The same relay, which instead lets the first `request` reach the
    // scheduler, and the scheduler go on with it, but loses every word the
    // scheduler says back on that connection: its answer never comes.
    void loseAnswerTo(SchedulerRequest request);
    // The same relay, which instead cuts the connection (both ways, at
    // once) that carries the first `request`, once half a kilobyte of it
    // passed: in the middle of a document sent.
    void cutConnectionAt(SchedulerRequest request);
    // On the relay set up last: the first `request` is held, not yet
    // reaching the scheduler, until `first` (run on the relay's thread, the
    // scheduler answering the test's CUPS tools meanwhile) returns.
    void beforeRequest(SchedulerRequest request, std::function<void()> first);
    // From now on the process's connections to the scheduler go through a
    // relay that paces it as `pace` says, and makes no fault; over a local
    // socket of the relay's where `overLocalSocket`.
    void paceScheduler(SchedulerPace pace, bool overLocalSocket = false);
    // The same relay, which passes every answer as it comes but the body of
    // the answer to the first `request`, which `change` makes anew.
    void alterAnswerTo(SchedulerRequest request, AnswerChange change);
    // The same relay, which answers every `request` with the HTTP error
    // `status` (403, 404, 500) and nothing else, in place of the scheduler's
    // answer.
    void refuseAnswerTo(SchedulerRequest request, int status);
    // The same relay, which answers the first `request` at once, as it
    // begins, with the HTTP error `status` and nothing else, and ends the
    // connection: the request never reaches the scheduler.
    void refuseAtOnce(SchedulerRequest request, int status);
    // The link of the paced relay stops: nothing passes it either way, as
    // on a network that stops carrying, until it moves again. What the
    // program sent meanwhile waits on its side.
    void stopLink();
    void moveLink();
    // The bytes the relay took from the process so far, on every connection.
    qint64 bytesRelayed() const;
    // From now on the process asks the scheduler over its local socket, the
    // usual way on a computer of its own.
    void useLocalSocket();
    // When each request the relay took began, in order.
    std::vector<std::chrono::steady_clock::time_point> requestsRelayed() const;
    QString localSocket() const { return root_ + QStringLiteral("/cups.sock"); }
    // Whether the relay took a `request` whole from the process (its
    // document's end too): the process waits for its answer.
    bool tookWhole(SchedulerRequest request) const;
    // The connections to the scheduler the relay took so far.
    int connectionsRelayed() const;
    // Whether the relay met its request: the scheduler paused, or its
    // answer lost, paused or altered.
    bool relayFaulted() const;
    // Where the queue writes each job's PDF.
    QString outFolder() const { return root_ + QStringLiteral("/out"); }
    // The PDFs in outFolder().
    QStringList outputs() const;
    // Removes every PDF of outFolder().
    void clearOutput() const;

    // Runs a CUPS tool for at most 30 s; true when it succeeded, `said`
    // (when given) holding what it wrote, else `failure` (when given) says
    // why. A tool still running is killed.
    bool run(const QString& tool, const QStringList& args, QString* failure = nullptr,
             QString* said = nullptr) const;
    // The scheduler's list of the queue's jobs, done ones too; a test
    // failure when it cannot be read.
    QString jobs() const;
    // The same for every queue.
    QString allJobs() const;
    // Whether every job of every queue is done (printed or cancelled)
    // within 60 s; none is left held or waiting.
    bool jobsSettle() const;
    // The PDF a queue wrote for the job, once every job is done; a test
    // failure and empty when none came within 60 s.
    QString output() const;
    // What the scheduler keeps of the last job of the queue, or of `queue`:
    // each job attribute by name, its values as text.
    std::map<QString, QString> lastJob(const QString& queue = {}) const;
    // What a job for the queue says when its temporary folder `folder` has
    // no room of `kind`.
    QString spoolStop(NoRoomKind kind, const QString& folder) const;

private:
    bool jobsDone() const;
    // Adds the queue `name` with the printer description file `description`.
    void addQueueWith(const QString& name, const QString& description);
    void relayWith(SchedulerRequest request, bool pause);
    void relayThrough(std::unique_ptr<SchedulerRelay> relay);
    quint16 schedulerPort() const;

    QTemporaryDir server_;
    QString root_;
    QString queue_;
    QStringList pdfConfs_;  // each queue's settings
    QProcessEnvironment env_;
    QProcess cupsd_;
    std::unique_ptr<SchedulerRelay> relay_;
};

// While it lives, the process's temporary folder (TMPDIR) is `folder`.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const QString& folder) : was_(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolderAt() {
        if (was_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", was_);
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

private:
    QByteArray was_;
};

}  // namespace qf::test
