#include "runtime/gui/printscheduler.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>
#include <QSizeF>
#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

namespace qf::rt {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::milliseconds(kSchedulerWait);
constexpr auto kTick = std::chrono::milliseconds(kSchedulerTick);

// When a question to each scheduler (host and port) last gave up for its
// silence, by the steady clock; and how many gave up in the process.
std::mutex silenceLock;
std::map<QByteArray, Clock::time_point> lastSilences;
std::atomic<unsigned> silences{0};

QByteArray schedulerOf(const char* host, int port) {
    return QByteArray(host ? host : "") + ':' + QByteArray::number(port);
}

QByteArray schedulerOf(http_t* http) {
    char host[256] = "";
    httpGetHostname(http, host, sizeof host);
    return schedulerOf(host, httpAddrPort(httpGetAddress(http)));
}

// The silence this thread is waiting through: libcups calls keepWaiting()
// every kSchedulerTick ms that a wait of the connection gets nothing, so
// calls about a tick apart on one connection are one silence (a thread
// held up by others' work may be called late).
struct Silence {
    const http_t* http = nullptr;
    Clock::time_point last, since;
    bool ofLate = false;  // its scheduler gave up on another question of late
};
thread_local Silence silence;
// This thread's bound (SchedulerDeadline) and the questions that gave up
// on it.
thread_local Clock::time_point deadline = Clock::time_point::max();
thread_local const std::atomic<bool>* abandonWhen = nullptr;
thread_local unsigned givenUpHere = 0;
thread_local bool refused = false;  // NoSchedulerHere

bool silentOfLate(const QByteArray& scheduler, Clock::time_point now) {
    const std::lock_guard<std::mutex> hold(silenceLock);
    const auto last = lastSilences.find(scheduler);
    return last != lastSilences.end() && now - last->second < kBound;
}

void giveUp(const QByteArray& scheduler, Clock::time_point now, bool abandoned) {
    ++givenUpHere;
    silence = Silence();
    if (abandoned) return;
    {
        const std::lock_guard<std::mutex> hold(silenceLock);
        lastSilences[scheduler] = now;
    }
    silences.fetch_add(1, std::memory_order_relaxed);
}

// Whether a wait of `http` that got nothing for a tick goes on (1) or
// gives up (0).
int keepWaiting(http_t* http, void*) {
    const Clock::time_point now = Clock::now();
    if (silence.http != http || now - silence.last > 4 * kTick)
        silence = {http, now, now - kTick, silentOfLate(schedulerOf(http), now)};
    silence.last = now;
    const bool abandoned = abandonWhen && abandonWhen->load();
    if (!abandoned && now - silence.since < kBound && now < deadline && !silence.ofLate) return 1;
    giveUp(schedulerOf(http), now, abandoned);
    return 0;
}

// Whether this thread may not ask the scheduler at `host` and `port` now:
// its bound passed, the clerk gave up, or it is kept from the scheduler.
bool mayNotAsk(const char* host, int port) {
    const Clock::time_point now = Clock::now();
    if (refused) return true;
    const bool abandoned = abandonWhen && abandonWhen->load();
    if (!abandoned && now < deadline) return false;
    giveUp(schedulerOf(host, port), now, abandoned);
    return true;
}

}  // namespace

}  // namespace qf::rt

// Every connection libcups makes in this process, the toolkit's own among
// them, is made here (libcups calls it through its table of imports, which
// the program's own definition takes): the attempt to connect is bounded,
// and so is every wait of the connection.
extern "C" http_t* httpConnect2(const char* host, int port, http_addrlist_t* addrlist, int family,
                                http_encryption_t encryption, int blocking, int msec, int* cancel) {
    using Connect =
        http_t* (*)(const char*, int, http_addrlist_t*, int, http_encryption_t, int, int, int*);
    static const auto connect = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "httpConnect2"));
    if (!connect || qf::rt::mayNotAsk(host, port)) {
        errno = ECONNREFUSED;
        return nullptr;
    }
    const int wait = msec < 0 || msec > qf::rt::kSchedulerWait ? qf::rt::kSchedulerWait : msec;
    http_t* http = connect(host, port, addrlist, family, encryption, blocking, wait, cancel);
    if (http) httpSetTimeout(http, qf::rt::kSchedulerTick / 1000.0, &qf::rt::keepWaiting, nullptr);
    return http;
}

// libcups connects a connection again through here, before it asks again
// on it: this thread's bound and the clerk's giving up hold for it too.
// Where it may not ask, the connection is still closed (what the scheduler
// would say to an earlier question is never read as the answer to a later
// one), and the attempt to connect ends before it begins.
extern "C" int httpReconnect2(http_t* http, int msec, int* cancel) {
    using Reconnect = int (*)(http_t*, int, int*);
    static const auto reconnect = reinterpret_cast<Reconnect>(::dlsym(RTLD_NEXT, "httpReconnect2"));
    if (!reconnect) {
        errno = ECONNREFUSED;
        return -1;
    }
    char host[256] = "";
    httpGetHostname(http, host, sizeof host);
    int stopped = 1;
    if (qf::rt::mayNotAsk(host, httpAddrPort(httpGetAddress(http))))
        return reconnect(http, 0, &stopped);
    const int wait = msec < 0 || msec > qf::rt::kSchedulerWait ? qf::rt::kSchedulerWait : msec;
    return reconnect(http, wait, cancel);
}

namespace qf::rt {

unsigned schedulerSilences() {
    return silences.load(std::memory_order_relaxed);
}

SchedulerDeadline::SchedulerDeadline(Clock::time_point until, const std::atomic<bool>* abandon)
    : outer_(deadline), outerAbandon_(abandonWhen) {
    deadline = std::min(until, deadline);
    if (abandon) abandonWhen = abandon;
}

SchedulerDeadline::~SchedulerDeadline() {
    deadline = outer_;
    abandonWhen = outerAbandon_;
}

NoSchedulerHere::NoSchedulerHere() {
    refused = true;
    // The toolkit's connection of this thread, which it would ask on.
    cupsSetServer(nullptr);
}

NoSchedulerHere::~NoSchedulerHere() {
    refused = false;
}

namespace {

// A connection to the scheduler of its own, not libcups' shared one; its
// waits are bounded as every connection's.
class SchedulerConnection {
public:
    SchedulerConnection()
        : givenUpBefore_(givenUpHere),
          http_(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             kSchedulerWait, nullptr)) {}
    ~SchedulerConnection() {
        if (http_) httpClose(http_);
    }
    SchedulerConnection(const SchedulerConnection&) = delete;
    SchedulerConnection& operator=(const SchedulerConnection&) = delete;

    http_t* http() const { return http_; }
    // A question on it gave up, or it was not made for this thread's bound.
    bool timedOut() const { return givenUpHere != givenUpBefore_; }

private:
    unsigned givenUpBefore_;
    http_t* http_;
};

// The computer's default printer as the scheduler last said, by the
// scheduler that said it (where this thread asks now).
std::mutex defaultLock;
std::map<QString, QString> knownDefaults;

QString schedulerHere() {
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(cupsServer())).arg(ippPort());
}

void learnDefault(const QString& name, bool isDefault) {
    const QString scheduler = schedulerHere();
    const std::lock_guard<std::mutex> hold(defaultLock);
    QString& known = knownDefaults[scheduler];
    if (isDefault)
        known = name;
    else if (known == name)
        known.clear();
}

bool isKnownDefault(const QString& name) {
    const QString scheduler = schedulerHere();
    const std::lock_guard<std::mutex> hold(defaultLock);
    const auto known = knownDefaults.find(scheduler);
    return known != knownDefaults.end() && !name.isEmpty() && known->second == name;
}

QPageSize paperOf(const char* media) {
    const pwg_media_t* pwg = media ? pwgMediaForPWG(media) : nullptr;
    if (!pwg || pwg->width <= 0 || pwg->length <= 0) return {};
    // PWG sizes are in hundredths of a millimetre.
    return QPageSize(QSizeF(pwg->width / 100.0, pwg->length / 100.0), QPageSize::Millimeter,
                     QString(), QPageSize::FuzzyMatch);
}

QByteArray printerUri(const QByteArray& queue, bool asClass) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     asClass ? "/classes/%s" : "/printers/%s", queue.constData());
    return uri;
}

// One question about the printer `queue` (the default printer when empty)
// on `connection`.
PrinterLookup ask(SchedulerConnection& connection, const QByteArray& queue, bool asClass) {
    PrinterLookup found;
    static const char* const wanted[] = {"printer-name", "media-default", "printer-type"};
    ipp_t* request =
        ippNewRequest(queue.isEmpty() ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES);
    if (!queue.isEmpty())
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     printerUri(queue, asClass).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    if (!response) {
        // A connection the scheduler broke off is no answer either.
        found.status = PrinterLookup::Status::NoAnswer;
        return found;
    }
    const ipp_status_t status = ippGetStatusCode(response);
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        found.status = PrinterLookup::Status::Unknown;
    } else if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        found.status = PrinterLookup::Status::Failed;
    } else {
        found.status = PrinterLookup::Status::Known;
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME))
            found.name = QString::fromUtf8(ippGetString(a, 0, nullptr));
        if (ipp_attribute_t* a = ippFindAttribute(response, "media-default", IPP_TAG_ZERO))
            found.paper = paperOf(ippGetString(a, 0, nullptr));
        ipp_attribute_t* type = ippFindAttribute(response, "printer-type", IPP_TAG_ENUM);
        const bool isDefault =
            queue.isEmpty() || (type && (ippGetInteger(type, 0) & CUPS_PRINTER_DEFAULT));
        if (!found.name.isEmpty()) learnDefault(found.name, isDefault);
    }
    ippDelete(response);
    return found;
}

QByteArray queueOf(const QString& name) {
    return name.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
}

// The printer `name` as the stops name it, at the start of a sentence.
QString printerNamed(const QString& name) {
    return isKnownDefault(name)
               ? QCoreApplication::translate("qf::rt::PrintJob",
                                             "The computer's default printer %1")
                     .arg(name)
               : QCoreApplication::translate("qf::rt::PrintJob",
                                             "The printer %1 chosen in the printer setup")
                     .arg(name);
}

}  // namespace

PrinterLookup lookUpPrinter(const QString& name) {
    SchedulerConnection connection;
    if (!connection.http()) {
        PrinterLookup none;
        none.status = connection.timedOut() ? PrinterLookup::Status::NoAnswer
                                            : PrinterLookup::Status::NoScheduler;
        return none;
    }
    const QByteArray queue = queueOf(name);
    PrinterLookup found = ask(connection, queue, false);
    // A class of printers is asked for where it lives.
    if (found.status == PrinterLookup::Status::Unknown && !queue.isEmpty())
        found = ask(connection, queue, true);
    if (connection.timedOut()) found.status = PrinterLookup::Status::NoAnswer;
    if (found.status == PrinterLookup::Status::Known && !queue.isEmpty() && found.name.isEmpty())
        found.name = name;
    return found;
}

QString printerGone(const QString& name) {
    return QCoreApplication::translate("qf::rt::PrintJob",
                                       "%1 is no longer on this computer; choose one in the "
                                       "printer setup. Nothing was printed.")
        .arg(printerNamed(name));
}

QString schedulerSilent(const QString& name) {
    if (name.isEmpty())
        return QCoreApplication::translate("qf::rt::PrintJob",
                                           "The print cannot be made: the printing service of "
                                           "this computer does not answer. Nothing was printed; "
                                           "print again in a moment.");
    return QCoreApplication::translate("qf::rt::PrintJob",
                                       "%1 cannot be reached: the printing service of this "
                                       "computer does not answer. Nothing was printed; print "
                                       "again in a moment.")
        .arg(printerNamed(name));
}

QString jobMayStillPrint(const QString& name) {
    return QCoreApplication::translate(
               "qf::rt::PrintJob",
               "%1 cannot be reached: the printing service of this computer does not answer. The "
               "job may still print once it answers again: look at the printer's queue before "
               "printing again.")
        .arg(printerNamed(name));
}

QString jobReachedPrinter(const QString& name) {
    return QCoreApplication::translate(
               "qf::rt::PrintJob",
               "The job reached the printer %1, but the printing service of this computer did "
               "not confirm it: the printer may have printed all or part of it. Look at the "
               "printer before printing again.")
        .arg(name);
}

namespace {

// A request `op` on the job `job` of the printer `queue`, asked as this user.
ipp_t* jobRequest(ipp_op_t op, const QByteArray& queue, bool asClass, int job) {
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printerUri(queue, asClass).constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

// Cancels the job `job` of the printer `queue` on a connection of its own;
// true when the scheduler answered that it did.
bool cancelJob(const QByteArray& queue, bool asClass, int job) {
    SchedulerConnection connection;
    if (!connection.http()) return false;
    ipp_t* request = jobRequest(IPP_OP_CANCEL_JOB, queue, asClass, job);
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    const bool cancelled = response && !connection.timedOut() &&
                           ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    ippDelete(response);
    return cancelled;
}

// What became of the job `job` whose send had no answer, as the scheduler
// says now: a job still waiting is cancelled, one the printer has begun or
// printed is left as it is. `abandoned`: the clerk gave up the send.
SendOutcome fateOf(const QByteArray& queue, bool asClass, int job, bool abandoned) {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    bool begun = false;  // the printer took it up
    {
        SchedulerConnection connection;
        if (!connection.http()) return SendOutcome::MayStillPrint;
        static const char* const wanted[] = {"job-state", "time-at-processing"};
        ipp_t* request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, queue, asClass, job);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(wanted)), nullptr, wanted);
        ipp_t* response = cupsDoRequest(connection.http(), request, "/");
        ipp_attribute_t* stateAt =
            response && !connection.timedOut() &&
                    ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE
                ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM)
                : nullptr;
        if (stateAt) {
            state = ipp_jstate_t(ippGetInteger(stateAt, 0));
            // An integer once the job was taken up; out of band before.
            begun = ippFindAttribute(response, "time-at-processing", IPP_TAG_INTEGER) != nullptr;
        }
        ippDelete(response);
        // Not known: the clerk's Cancel is still asked for, and taken where
        // the scheduler takes it before the job prints.
        if (!stateAt)
            return abandoned && cancelJob(queue, asClass, job) ? SendOutcome::Cancelled
                                                               : SendOutcome::MayStillPrint;
    }
    const SendOutcome nothing = abandoned ? SendOutcome::Cancelled : SendOutcome::NoAnswer;
    switch (state) {
        case IPP_JSTATE_PENDING:
        case IPP_JSTATE_HELD:
            if (begun) return SendOutcome::Reached;
            return cancelJob(queue, asClass, job) ? nothing : SendOutcome::MayStillPrint;
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED:
            return begun ? SendOutcome::Reached : nothing;
        case IPP_JSTATE_PROCESSING:
        case IPP_JSTATE_STOPPED:
        case IPP_JSTATE_COMPLETED:
            break;
    }
    return SendOutcome::Reached;
}

}  // namespace

namespace {

SendOutcome send(const QString& name, const QString& file, const QString& title, int count,
                 cups_option_t* options, const std::atomic<bool>* abandon,
                 std::atomic<Clock::rep>* alive, QString* refusal) {
    const auto living = [alive] { alive->store(Clock::now().time_since_epoch().count()); };
    const auto abandoned = [abandon] { return abandon && abandon->load(); };
    const QByteArray queue = queueOf(name);
    bool asClass = false;
    int job = 0;
    bool whole = false;  // the whole document went out
    {
        SchedulerConnection connection;
        // The printer is asked for first: a scheduler that does not answer
        // is given up on before it is asked to make a job it would make once
        // it answers again.
        PrinterLookup found = connection.http() ? ask(connection, queue, false) : PrinterLookup();
        asClass = found.status == PrinterLookup::Status::Unknown && !connection.timedOut();
        if (asClass) found = ask(connection, queue, true);
        if (!connection.http() || connection.timedOut() ||
            found.status == PrinterLookup::Status::NoAnswer)
            return SendOutcome::NoAnswer;
        // The scheduler's own word for the refusal stays cupsLastError's.
        if (found.status != PrinterLookup::Status::Known) return SendOutcome::Refused;
        living();
        if (abandoned()) return SendOutcome::Cancelled;
        QFile document(file);
        if (!document.open(QIODevice::ReadOnly)) return SendOutcome::Refused;
        // The job, then its one document, each on this connection. The
        // job's creation is waited for whatever the clerk does, so that its
        // number is known.
        ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     printerUri(queue, asClass).constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        const QByteArray jobName = title.toLocal8Bit();
        if (!jobName.isEmpty())
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                         jobName.constData());
        cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
        cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
        cupsEncodeOptions2(request, count, options, IPP_TAG_SUBSCRIPTION);
        ipp_t* response = cupsDoRequest(connection.http(), request, "/");
        // A request that had no answer may yet have made the job, whose
        // number is not known to ask for it.
        if (!response || connection.timedOut()) {
            ippDelete(response);
            return SendOutcome::MayStillPrint;
        }
        if (ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE)
            if (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
                job = ippGetInteger(a, 0);
        ippDelete(response);
        if (job <= 0) return SendOutcome::Refused;
        living();
        // From here the clerk's giving up ends the wait, and the document
        // is left unfinished (the scheduler then ends the job unprinted).
        const SchedulerDeadline clerk(Clock::time_point::max(), abandon);
        bool written = !abandoned() && cupsStartDocument(connection.http(), queue.constData(), job,
                                                         jobName.constData(), CUPS_FORMAT_AUTO,
                                                         1) == HTTP_STATUS_CONTINUE;
        while (written && !document.atEnd() && !abandoned()) {
            const QByteArray chunk = document.read(64 * 1024);
            written = !chunk.isEmpty() &&
                      cupsWriteRequestData(connection.http(), chunk.constData(),
                                           size_t(chunk.size())) == HTTP_STATUS_CONTINUE;
            if (written) living();
        }
        // The document's end, and the scheduler's answer to it read here: the
        // status libcups keeps for a response that never came may be the
        // job's.
        whole = written && document.atEnd() && !abandoned();
        ipp_t* answer = whole ? cupsGetResponse(connection.http(), "/") : nullptr;
        const bool unanswered = connection.timedOut() || abandoned();
        const bool confirmed =
            answer && !unanswered && ippGetStatusCode(answer) <= IPP_STATUS_OK_EVENTS_COMPLETE;
        ippDelete(answer);
        if (confirmed) return SendOutcome::Sent;
        if (!unanswered) {
            // A job left without its whole document is cancelled; the
            // refusal stays the one told.
            *refusal = QString::fromUtf8(cupsLastErrorString());
            cancelJob(queue, asClass, job);
            return SendOutcome::Refused;
        }
    }
    // A document cut short never prints: its job is cancelled. One sent
    // whole but not confirmed may have been taken and be printing, so the
    // job is asked for before anything is done.
    if (!whole) {
        const SendOutcome nothing = abandoned() ? SendOutcome::Cancelled : SendOutcome::NoAnswer;
        return cancelJob(queue, asClass, job) ? nothing : SendOutcome::MayStillPrint;
    }
    return fateOf(queue, asClass, job, abandoned());
}

}  // namespace

SendOutcome sendToPrinter(const QString& name, const QString& file, const QString& title, int count,
                          cups_option_t* options, const std::atomic<bool>* abandon,
                          std::atomic<Clock::rep>* alive, QString* refusal) {
    // The scheduler's words for a refusal: set where they would be lost,
    // else its last error on this thread.
    refusal->clear();
    const SendOutcome outcome = send(name, file, title, count, options, abandon, alive, refusal);
    if (outcome == SendOutcome::Refused && refusal->isEmpty())
        *refusal = QString::fromUtf8(cupsLastErrorString());
    return outcome;
}

}  // namespace qf::rt
