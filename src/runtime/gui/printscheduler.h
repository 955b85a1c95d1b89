#pragma once

#include <QPageSize>
#include <QString>
#include <atomic>
#include <chrono>

typedef struct cups_option_s cups_option_t;

namespace qf::rt {

// The print scheduler (CUPS) as this program asks it. No question to it
// waits without a bound, on any thread, the toolkit's own among them: every
// connection libcups makes in this process is made, and made again, through
// this program's httpConnect2 and httpReconnect2 (printscheduler.cpp,
// exported from each program in the place of libcups' own), whose waits give
// up once the scheduler has said nothing for kSchedulerWait ms, and its
// attempts to connect after as long; past a thread's SchedulerDeadline, or
// once its clerk gave up, no connection is made or made again. Where a
// question gave up in the last kSchedulerWait ms, the next gives up after
// kSchedulerTick ms of silence: a scheduler that takes the connection and
// never answers (stopped, hung) holds a print, or a toolkit asking it several
// questions in a row, for about one bound, not one for each question.

constexpr int kSchedulerWait = 5000;
constexpr int kSchedulerTick = 250;
// The bound of a send from its last sign of life (a part of the document
// taken): kSchedulerWait for the scheduler's answer, and a moment more for
// asking what became of a job not confirmed, and cancelling it.
constexpr int kSendWait = kSchedulerWait + 1000;

// How many questions to the scheduler gave up in this process so far; what
// the toolkit asks without saying so (a printer set-up of its own) is seen
// giving up by this count.
unsigned schedulerSilences();

// While it lives, every question to the scheduler that this thread asks
// gives up by `until` (or by the deadline of an outer one, if earlier),
// besides its bound, and at once where `abandon` (when given) is set: the
// clerk gave up waiting. A give-up for `abandon` is not counted as the
// scheduler's silence.
class SchedulerDeadline {
public:
    explicit SchedulerDeadline(std::chrono::steady_clock::time_point until,
                               const std::atomic<bool>* abandon = nullptr);
    ~SchedulerDeadline();
    SchedulerDeadline(const SchedulerDeadline&) = delete;
    SchedulerDeadline& operator=(const SchedulerDeadline&) = delete;

private:
    std::chrono::steady_clock::time_point outer_;
    const std::atomic<bool>* outerAbandon_;
};

// While it lives, this thread connects to the scheduler not at all, and
// the toolkit's connection of this thread is closed: what the toolkit asks
// here fails at once, as where no scheduler runs. For a device that writes
// a file, which needs no print service.
class NoSchedulerHere {
public:
    NoSchedulerHere();
    ~NoSchedulerHere();
    NoSchedulerHere(const NoSchedulerHere&) = delete;
    NoSchedulerHere& operator=(const NoSchedulerHere&) = delete;
};

struct PrinterLookup {
    enum class Status {
        Known,        // the scheduler has the printer
        Unknown,      // the scheduler answered that it has no such printer
        NoScheduler,  // nothing takes the connection: no scheduler runs
        NoAnswer,     // it took the connection and did not answer in time
        Failed,       // it answered with another error
    };
    Status status = Status::Failed;
    QString name;     // the printer's name (for the default printer)
    QPageSize paper;  // its default paper (media-default); invalid if none
};

// What the scheduler says of the printer `name` (a queue, or a queue and
// its instance, of which the queue is asked); an empty name asks for the
// computer's default printer. Each answer tells which printer is the
// computer's default, as the stops below name it.
PrinterLookup lookUpPrinter(const QString& name);

// The stops told for a print to the printer `name`: that the printer is
// gone, or the printing service does not answer ("Nothing was printed" in
// both). A printer is named as the one chosen in the printer setup, unless
// it is the computer's default printer as the scheduler last said; an empty
// name is the default printer, not known.
QString printerGone(const QString& name);
QString schedulerSilent(const QString& name);

// The stop told for a job to the printer `name` that was made, or may have
// been, when the scheduler stopped answering, and whose end is not known:
// it may still print once the scheduler answers again.
QString jobMayStillPrint(const QString& name);

// The stop told for a job to the printer `name` whose send the scheduler
// did not confirm, but which the printer got (it was printing or printed
// when asked): all or part of it may have printed.
QString jobReachedPrinter(const QString& name);

// How a send to the printer ended.
enum class SendOutcome {
    Sent,           // the scheduler confirmed the job whole
    Refused,        // it answered with a refusal; a job made is cancelled
    NoAnswer,       // it did not answer in time, and nothing is printed: no
                    // job was made, or the job was cancelled while it waited
                    // (pending or held) or was found ended unprinted
    MayStillPrint,  // it did not answer, and what became of the job is not
                    // known (its creation or its state had no answer, or
                    // its cancel): it may print when it answers again
    Reached,        // it did not confirm the job, but the printer got it: it
                    // was printing, or had printed, when asked
    Cancelled,      // the clerk gave up before the job was sent whole, and
                    // nothing is printed (as NoAnswer)
};

// Sends `file` to the printer `name` as one job named `title` with
// `options`. Where the send has no answer (or the clerk gives up, `abandon`
// set, before the job is confirmed), the job's state is asked before
// anything else: a job waiting (pending or held) is cancelled, one the
// printer has begun or printed is left alone; each question bounded as
// every other. A job refused while it was sent is cancelled. For Refused,
// `refusal` holds the scheduler's words.
// Each answer and each part of the document the scheduler takes is a sign
// of life in `alive`, the steady clock's count.
SendOutcome sendToPrinter(const QString& name, const QString& file, const QString& title, int count,
                          cups_option_t* options, const std::atomic<bool>* abandon,
                          std::atomic<std::chrono::steady_clock::rep>* alive, QString* refusal);

}  // namespace qf::rt
