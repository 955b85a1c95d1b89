#pragma once

#include <QList>
#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <chrono>
#include <optional>

typedef struct cups_option_s cups_option_t;

namespace qf::rt {

// The print scheduler (CUPS) as this program asks it. No question to it
// waits without a bound, on any thread, the toolkit's own among them: every
// connection libcups makes in this process is made, and made again, through
// this program's httpConnect2 and httpReconnect2 (printscheduler.cpp,
// exported from each program in the place of libcups' own), which set its
// bound before it connects (the encryption's set-up lies inside it, also
// where libcups sets a wait of its own for it). The bound is on the
// scheduler's silence: a question, a send or a connection gives up once
// nothing has moved on it, in either direction, for kSchedulerWait ms,
// wherever in an answer the silence falls, its body's too (a slow answer,
// a slow link or a long document taken steadily go on); above
// it the ceilings below bound its slowness, all but a document's that
// moves. Each connection is recorded under
// one name of its scheduler, the address it reached (a local socket's
// path), however libcups was given it. While a question to a
// scheduler gave up and it has said nothing since, a question to it that
// meets its silence within a moment gives up after kSchedulerTick ms: a
// scheduler that takes the connection and never answers (stopped, hung)
// holds a toolkit asking it several questions in a row about one bound; any
// sign of life ends that, an answer that comes late to a question so cut
// short among them, so a scheduler that answers again, however slowly,
// gets every question's whole bound once it answered one.

constexpr int kSchedulerWait = 5000;
constexpr int kSchedulerTick = 250;
// Above the bound on silence, ceilings on slowness: a service that says a
// little now and then, never falling silent, is given up on all the same
// once one question of ours waited kQuestionCeiling ms for its whole
// answer, or once a chain of questions (SchedulerChain: making a device,
// opening a printer set-up) asked for kChainCeiling ms. Only a document
// that moves may take longer: its answer's ceiling begins once the last of
// it has left this computer.
constexpr int kQuestionCeiling = 2 * kSchedulerWait;
constexpr int kChainCeiling = 3 * kSchedulerWait;
// The bound of a send from its last sign of life: kSchedulerWait for the
// scheduler's answer, and a moment more for asking what became of a job not
// confirmed, and cancelling it.
constexpr int kSendWait = kSchedulerWait + 1000;

// A task's signs of life: the steady clock's count at the last (the
// scheduler said or took something, or the task got on).
using SignOfLife = std::atomic<std::chrono::steady_clock::rep>;
// Sets `alive` to now.
void markLife(SignOfLife& alive);

// Whether libcups' own connecting goes through this program's, so that
// every wait of libcups on the scheduler is bounded: checked once, with
// the first call, against libcups itself.
bool schedulerWaitsBounded();
// What the program tells once as it starts where they are not.
QString schedulerWaitsUnbounded();

// How many questions to the scheduler gave up in this process so far; what
// the toolkit asks without saying so (a printer set-up of its own) is seen
// giving up by this count.
unsigned schedulerSilences();
// How many questions of this thread gave up so far, the toolkit's on it
// among them: a set-up's own give-ups, none of another thread's (a late
// one of a task that outlasted its wait).
unsigned schedulerGiveUpsHere();
// How the last question of this thread's that had no answer ended (or of a
// task it waited for on another thread, which then told it: takeFault):
// the scheduler fell silent for the bound, it answered too slowly (a
// ceiling), what it said is no answer that can be read, or it refused the
// question with an HTTP error of its own (403, 404, 500: no waiting cures
// that). The words told say which. Each thread's own: a print and a set-up
// at once keep theirs.
enum class SchedulerFault { Silent, TooSlow, Unreadable, Refused };
SchedulerFault schedulerFault();
// A task's faults, as they come, for the thread that waits for it (a
// refusal's HTTP status with it): -1 while none came.
using FaultRecord = std::atomic<int>;
// The last fault in `faults`, where one came, as this thread's own.
void takeFault(const FaultRecord& faults);
// The words for that fault, as the stops say it of "the printing service
// of this computer": "does not answer", "answers too slowly", "gave an
// answer that cannot be read", "refused the question (HTTP 403
// Forbidden)".
QString schedulerFaultWords();
// Who can change a refusal of the service, told in place of asking again
// in a moment where the fault is one (schedulerFault).
QString schedulerRefusalRemedy();

// While it lives, what this thread asks the scheduler is one chain of
// questions: each gives up once `ceiling` ms passed since the chain began,
// however much the scheduler said meanwhile. One made inside another keeps
// the outer's end where that comes first, and so does one made on another
// thread for a task of a chain there, given its end. restart() begins it
// anew, whatever chain it was made in (a set-up that is open, each time the
// clerk may ask again: the clerk's wait, no longer the click's).
class SchedulerChain {
public:
    using End = std::chrono::steady_clock::time_point;
    explicit SchedulerChain(int ceiling = kChainCeiling, End within = End::max());
    ~SchedulerChain();
    SchedulerChain(const SchedulerChain&) = delete;
    SchedulerChain& operator=(const SchedulerChain&) = delete;

    void restart();

    // The end of this thread's chain of questions; End::max() where none.
    static End endHere();

private:
    std::chrono::steady_clock::rep outer_;  // the outer chain's end
    std::chrono::steady_clock::rep within_;
    int ceiling_;
};

// While it lives, what this thread asks the scheduler is one task's, until
// an outer one's again:
// - each sign of life of the scheduler is set in `alive` (when given);
// - where `abandon` (when given) is set, every question ends at once: the
//   clerk gave up waiting, which is not counted as the scheduler's silence;
// - with AfterSilence::AskNoMore, once one question gave up for the
//   scheduler's silence, the thread asks no more (it connects not at all):
//   what a chain of questions would ask next has no answer either;
// - each fault of a question is set in `faults` (when given) too.
class SchedulerTask {
public:
    enum class AfterSilence { AskOn, AskNoMore };
    explicit SchedulerTask(AfterSilence after, SignOfLife* alive = nullptr,
                           const std::atomic<bool>* abandon = nullptr,
                           FaultRecord* faults = nullptr);
    ~SchedulerTask();
    SchedulerTask(const SchedulerTask&) = delete;
    SchedulerTask& operator=(const SchedulerTask&) = delete;

    // What a thread's task is.
    struct Here {
        SignOfLife* alive;
        const std::atomic<bool>* abandon;
        bool askNoMore;
        unsigned givenUpBefore;  // the thread's give-ups as it began
        FaultRecord* faults;
    };

private:
    Here outer_;
};

// While it lives, this thread connects to the scheduler not at all, and
// the toolkit's connection of this thread is closed: what the toolkit asks
// here fails at once, as where no scheduler runs. For a device that writes
// a file, which needs no print service. One made inside another leaves
// the outer one in force as it ends.
class NoSchedulerHere {
public:
    NoSchedulerHere();
    ~NoSchedulerHere();
    NoSchedulerHere(const NoSchedulerHere&) = delete;
    NoSchedulerHere& operator=(const NoSchedulerHere&) = delete;

private:
    bool outer_;  // refused already as it began
};

struct PrinterLookup {
    enum class Status {
        Known,        // the scheduler has the printer
        Unknown,      // the scheduler answered that it has no such printer
        NoScheduler,  // nothing takes the connection: no scheduler runs
        NoAnswer,     // it took the connection and did not answer in time, or
                      // said what is no answer (schedulerFault says which)
        Failed,       // it answered with another error
    };
    Status status = Status::Failed;
    QString name;     // the printer's name (for the default printer)
    QPageSize paper;  // its default paper (media-default); invalid if none
    // The papers it prints on (media-supported), and the least and the
    // largest of a size of the clerk's own where it takes one; none known
    // where all are empty.
    QList<QPageSize> papers;
    QSizeF smallestOwn, largestOwn;  // millimetres
    bool stopped = false;            // it is stopped (printer-state): it holds its jobs
    // What it prints of each paper it describes (media-col-database): the
    // paper's size, upright, and the margins it leaves unprinted, in
    // millimetres.
    struct PrintedArea {
        QSizeF size;
        QMarginsF margins;
    };
    QList<PrintedArea> printedAreas;

    // Whether the printer prints on `paper`; none where it is not known.
    std::optional<bool> offers(const QPageSize& paper) const;
    // Whether the printer prints all of `paper` (upright) that lies within
    // `margins` (millimetres): the widest of its margins across the paper no
    // wider than the widest of those, nor along it; none where it describes
    // no printed area of that paper.
    std::optional<bool> printsWithin(const QPageSize& paper, const QMarginsF& margins) const;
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
// it is cancelled once the scheduler answers again, unless the printer
// takes it up first.
QString jobMayStillPrint(const QString& name);

// What the scheduler said, `said` (its status message), as a stop shows it:
// one line of text, what is no text left out, a long one cut at a word.
QString serviceWords(const char* said);

// The stop told for a job to the printer `name` that the scheduler holds,
// never released, when it stopped answering: it prints nothing, and is
// cancelled once the scheduler answers again (in its queue it waits,
// should the program end first).
QString jobHeld(const QString& name);

// The stop told for a job to the printer `name` that may be left without
// its document, which prints nothing: its creation had no answer and it
// could not be found and cancelled, or its document was cut short and its
// cancel had no answer. It is cancelled once the scheduler answers again.
QString jobWithoutDocument(const QString& name);

// The stop told for a job to the printer `name` whose send the scheduler
// did not confirm, but which the printer got (it was printing or printed
// when asked): all or part of it may have printed.
QString jobReachedPrinter(const QString& name);

// What a send says besides how it ended.
struct SendReport {
    QString refusal;  // the scheduler's words, for Refused
    // The refusal is one of the printing service's own (an HTTP error), its
    // words schedulerFaultWords', which who keeps the service can change.
    bool serviceRefused = false;
    // The printer was stopped as the job was made: it holds the job until
    // it is started again.
    bool printerStopped = false;
    // The scheduler would not hold the job until its document was whole:
    // it went as it came, so that a send given up on may still print.
    bool notHeld = false;
};

// How a send to the printer ended.
enum class SendOutcome {
    Sent,           // the scheduler confirmed the job whole
    Refused,        // it answered with a refusal; a job made is cancelled
    NoAnswer,       // it did not answer in time, and nothing is printed: no
                    // job was made, or the job was cancelled while it waited
                    // (pending or held) or was found ended unprinted
    MayStillPrint,  // it did not answer, and what became of the job sent
                    // whole is not known (its state had no answer, or its
                    // cancel): it may print when it answers again
    EmptyJob,       // its creation had no answer, and the job was not found
                    // to be cancelled, or its document was cut short and
                    // its cancel had no answer: a job may be left without
                    // its document, and nothing is printed
    Reached,        // it did not confirm the job, but the printer got it: it
                    // was printing, or had printed, when asked, or took it up
                    // before the cancel of a job found waiting reached it
    Cancelled,      // the clerk gave up before the job was sent whole, and
                    // nothing is printed (as NoAnswer)
    Held,           // it did not answer, and the job, held until it is
                    // released, which it was not, waits in the printer's
                    // queue: it prints nothing, and is cancelled once the
                    // scheduler answers again
};

// Sends the document open as `document` (read from its start, by offset)
// to the printer `name` as one job named `title` with
// `options`. The job is made held (job-hold-until indefinite, unless the
// options hold a time of the clerk's) and released only once the answer to
// its document confirms it whole: a send given up on, or cancelled, leaves
// a held job, which prints nothing, also where this program ends before it
// is cancelled. A scheduler that refuses the hold, or ignores it, is sent
// the job as it comes (`report` says so). A document that has not left this computer whole when the
// send gives up (the scheduler silent, or the clerk's `abandon` set) is
// dropped where it waits, the connection reset, so that no part of it
// leaves later. Where the send has no answer (or the clerk gives up before
// the job is confirmed), the job's state is asked before anything else: a
// job waiting (pending or held) is cancelled, and asked for again (the
// printer may have taken it up before the cancel reached it), one the
// printer has begun or printed is left alone; each question bounded as
// every other. A connection broken off in the middle of the document or
// before its answer is the scheduler not answering, never a refusal. A job
// whose creation had no answer is looked for (by a name of its own) and
// cancelled where it was made. A job refused while it was sent is
// cancelled. A job, or a job's creation, left so where the scheduler did
// not answer is cancelled once it answers again (cancelGivenUpJobs). For
// Refused, `report` holds the scheduler's words; a refusal of its own
// (HTTP 403, 404, 500) is told as one (schedulerFault). Each part of the
// document the scheduler takes is a sign of life in `alive`, besides the
// scheduler's own (SchedulerTask), and what of the document has left this
// computer is set in `left` (bytes).
SendOutcome sendToPrinter(const QString& name, int document, const QString& title, int count,
                          cups_option_t* options, const std::atomic<bool>* abandon,
                          SignOfLife* alive, std::atomic<long long>* left, SendReport* report);

// Whether jobs given up on wait to be cancelled once their scheduler
// answers again.
bool givenUpJobsWait();
// Asks each scheduler that did not answer a send for what the send left
// there once more: a job waiting is cancelled, one whose creation had no
// answer is looked for and cancelled, and one the scheduler answered for
// is forgotten. Where `yield` is set, its questions end at once (the
// clerk's task comes first). On the printer thread.
void cancelGivenUpJobs(const std::atomic<bool>* yield);

}  // namespace qf::rt
