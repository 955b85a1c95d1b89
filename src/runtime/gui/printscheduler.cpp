#include "runtime/gui/printscheduler.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMarginsF>
#include <QSizeF>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/gui/tcpcounts.h"

namespace qf::rt {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::milliseconds(kSchedulerWait);
constexpr auto kTick = std::chrono::milliseconds(kSchedulerTick);
// How soon after a question met a scheduler's silence the next one meets
// the same silence: a chain of questions, not a clerk asking again later.
constexpr auto kRecently = 4 * kTick;

// What moved on a connection's socket, as last looked at.
struct Sent {
    // The bytes the scheduler took, and those it said, so far, where the
    // system counts them (TCP); -1 elsewhere (a local socket).
    long long taken = -1, said = -1;
    int queued = -1;    // bytes sent and not yet taken by the scheduler; -1 none known
    bool full = false;  // no more could be sent
};

// Each connection libcups made in this process and has not closed: the
// scheduler it reached, by its one name, and how it is getting on.
struct Connection {
    QByteArray scheduler;
    Sent sent;
    bool quiet = false;  // a wait on it is getting nothing
    Clock::time_point quietFrom;
    // A wait on it gave up: libcups, asking again for the same wait, hears
    // the same.
    bool gaveUp = false;
    // The body of its last answer could not be read, and why: where no
    // wait gave up and the connection did not fail, what came was no
    // answer. libcups tells both alike, as an invalid argument.
    bool bodyFailed = false, bodyUnreadable = false;
};

// What the process knows of its connections, made once and never
// destroyed: libcups may close a connection as the program ends.
struct Known {
    std::mutex lock;
    std::map<const http_t*, Connection> connections;
    // The schedulers a question gave up on that have said nothing since,
    // and when a question last met that silence.
    std::map<QByteArray, Clock::time_point> silentSchedulers;
    // The connections of questions cut short by such a silence, each its
    // own copy of the socket, kept a while by scheduler: an answer that
    // comes to one late is the scheduler's word, however slow.
    struct CutShort {
        QByteArray scheduler;
        int fd;
        Clock::time_point at;
    };
    std::vector<CutShort> cutShort;
};

Known& known() {
    static auto* const k = new Known;
    return *k;
}
std::atomic<unsigned> silences{0};

thread_local SchedulerTask::Here task{nullptr, nullptr, false, 0, nullptr};
// How this thread's last question that had no answer ended, and the HTTP
// status of a refusal.
thread_local SchedulerFault faultHere = SchedulerFault::Silent;
thread_local int refusedWith = 0;
// A fault and a refusal's status as one value of a FaultRecord.
constexpr int kFaultKinds = 16;
thread_local unsigned givenUpHere = 0;  // this thread's questions that gave up
// When this thread's chain of questions, and its question of ours, reach
// their ceilings (steady clock counts; none: the largest).
constexpr Clock::rep kNoCeiling = std::numeric_limits<Clock::rep>::max();
thread_local Clock::rep chainEnd = kNoCeiling;
thread_local Clock::rep questionEnd = kNoCeiling;
thread_local bool refused = false;  // NoSchedulerHere
// The connection whose answer this thread reads now (ippRead): libcups
// waits between the parts of an answer's body without asking the
// connection's callback, for the connection's own timeout, the tick.
thread_local const http_t* answerRead = nullptr;
// The connection whose rest this thread throws away now (httpFlush): what
// has not come yet is not waited for.
thread_local const http_t* flushed = nullptr;
// schedulerWaitsBounded() at work: which of the program's functions libcups
// reached.
thread_local bool probing = false;
thread_local bool connectReached = false, reconnectReached = false;

// The one name of the scheduler `http` is connected to, however it was
// named to libcups ("localhost", an address, a local socket's path): the
// address it reached, and its port where it has one.
QByteArray schedulerOf(http_t* http) {
    http_addr_t* at = httpGetAddress(http);
    if (!at) return {};
    char address[256] = "";
    httpAddrString(at, address, sizeof address);
    return httpAddrFamily(at) == AF_LOCAL
               ? QByteArray(address)
               : address + QByteArray(":") + QByteArray::number(httpAddrPort(at));
}

Sent sentOn(int fd) {
    Sent now;
    TcpCounts counted;
    if (tcpCounts(fd, &counted)) {
        now.taken = counted.taken;
        now.said = counted.said;
    }
    if (::ioctl(fd, SIOCOUTQ, &now.queued) != 0) now.queued = -1;
    pollfd out{fd, POLLOUT, 0};
    now.full = ::poll(&out, 1, 0) == 0;
    return now;
}

// What the scheduler did on a connection between two looks.
enum class Heard {
    Nothing,
    Took,  // it took something sent: a send gets on (its system may take
           // what its program never reads, a request or so)
    Said,  // it said something: it answers
};

// What the scheduler did between `before` and `now`, as the system counts
// it; elsewhere it took something where less waits to be taken, or where
// anything moved while no more could be sent (what was sent since went
// only where it took).
Heard heard(const Sent& before, const Sent& now) {
    if (before.said >= 0 && now.said >= 0)
        return now.said != before.said     ? Heard::Said
               : now.taken != before.taken ? Heard::Took
                                           : Heard::Nothing;
    if (before.queued < 0 || now.queued < 0) return Heard::Nothing;
    return now.queued < before.queued || (before.full && now.queued != before.queued)
               ? Heard::Took
               : Heard::Nothing;
}

void markLifeHere() {
    if (task.alive) markLife(*task.alive);
}

// The time left to this thread's question and chain (none past it).
Clock::duration leftHere(Clock::time_point now) {
    const Clock::rep end = std::min(chainEnd, questionEnd);
    if (end == kNoCeiling) return Clock::duration::max();
    return std::max(Clock::duration(end) - now.time_since_epoch(), Clock::duration::zero());
}

// Whether this thread's question or chain reached its ceiling: it gives up
// then, counted as the scheduler's silence is, but told as its slowness.
bool pastCeiling(Clock::time_point now = Clock::now()) {
    return leftHere(now) == Clock::duration::zero();
}
// A question of this thread had no answer, for `why`: its thread's and
// its task's fault.
void faulted(SchedulerFault why, int status = 0) {
    faultHere = why;
    refusedWith = status;
    if (task.faults) task.faults->store(int(why) + kFaultKinds * status);
}

// Whether the HTTP status `status` the scheduler answered a question with
// is a refusal of its own, which no waiting cures: not one that asks to be
// asked again later (a time-out, too many requests: 429, which libcups has
// no name for, or a service not available now).
bool refusal(http_status_t status) {
    return status >= HTTP_STATUS_BAD_REQUEST && status != HTTP_STATUS_REQUEST_TIMEOUT &&
           status != http_status_t(429) && status != HTTP_STATUS_SERVICE_UNAVAILABLE;
}

void giveUpAtCeiling() {
    ++givenUpHere;
    faulted(SchedulerFault::TooSlow);
    silences.fetch_add(1, std::memory_order_relaxed);
}

// While it lives, this thread asks one question of ours: it gives up once
// it waited kQuestionCeiling for its whole answer.
class SchedulerQuestion {
public:
    SchedulerQuestion() : outer_(questionEnd) {
        const Clock::rep end =
            (Clock::now() + std::chrono::milliseconds(kQuestionCeiling)).time_since_epoch().count();
        questionEnd = std::min(outer_, end);
    }
    ~SchedulerQuestion() { questionEnd = outer_; }
    SchedulerQuestion(const SchedulerQuestion&) = delete;
    SchedulerQuestion& operator=(const SchedulerQuestion&) = delete;

private:
    Clock::rep outer_;
};

// The silence of `scheduler` ends: it said something. Under known().lock.
void heardFrom(Known& k, const QByteArray& scheduler) {
    k.silentSchedulers.erase(scheduler);
    std::erase_if(k.cutShort, [&scheduler](const Known::CutShort& cut) {
        if (cut.scheduler != scheduler) return false;
        ::close(cut.fd);
        return true;
    });
}

// Whether a question to `scheduler` at `now` meets a silence met of late:
// not where it answered since a question cut short by it, late. Under
// known().lock.
bool silentOfLate(Known& k, const QByteArray& scheduler, Clock::time_point now) {
    // Copies kept longer than a bound tell nothing more of the moment.
    std::erase_if(k.cutShort, [now](const Known::CutShort& cut) {
        if (now - cut.at < kBound) return false;
        ::close(cut.fd);
        return true;
    });
    const auto met = k.silentSchedulers.find(scheduler);
    if (met == k.silentSchedulers.end() || now - met->second > kRecently) return false;
    for (const Known::CutShort& cut : k.cutShort) {
        pollfd in{cut.fd, POLLIN, 0};
        if (cut.scheduler == scheduler && ::poll(&in, 1, 0) > 0) {
            heardFrom(k, scheduler);
            return false;
        }
    }
    return true;
}

// A look at `c` that found `sent`: whether the scheduler did anything
// since the last, which ends the connection's silence, and where it said
// something, its scheduler's. Under known().lock.
bool look(Connection& c, http_t* http, const Sent& sent, Heard h = Heard::Nothing) {
    if (c.scheduler.isEmpty()) c.scheduler = schedulerOf(http);
    if (h == Heard::Nothing) h = heard(c.sent, sent);
    c.sent = sent;
    if (h == Heard::Nothing) return false;
    c.quiet = false;
    if (h == Heard::Said) heardFrom(known(), c.scheduler);
    return true;
}

// Whether a wait of `http` that got nothing for a tick goes on (1) or
// gives up (0): once nothing moved on the connection for the bound, or
// its scheduler's silence met of late goes on; at once where the clerk
// gave up. A wait given up on is given up on for good: libcups may ask
// again for the wait it was told of. What is left of an answer thrown away
// is not waited for.
int keepWaiting(http_t* http, void*) {
    if (http == flushed) return 0;
    const Clock::time_point now = Clock::now();
    const Sent sent = sentOn(httpGetFd(http));
    const bool abandoned = task.abandon && task.abandon->load();
    {
        Known& k = known();
        const std::lock_guard<std::mutex> hold(k.lock);
        if (const auto at = k.connections.find(http);
            at != k.connections.end() && at->second.gaveUp)
            return 0;
    }
    if (!abandoned && pastCeiling(now)) {
        {
            Known& k = known();
            const std::lock_guard<std::mutex> hold(k.lock);
            Connection& c = k.connections[http];
            look(c, http, sent);
            c.quiet = false;
            c.gaveUp = true;
        }
        giveUpAtCeiling();
        return 0;
    }
    bool alive = false, silent = false;
    {
        Known& k = known();
        const std::lock_guard<std::mutex> hold(k.lock);
        Connection& c = k.connections[http];
        alive = look(c, http, sent);
        if (!alive) {
            // A wait to read began where waited() saw it begin; one to send
            // more, a tick before at the latest.
            if (!c.quiet) c.quietFrom = now - kTick;
            c.quiet = true;
            const bool early = now - c.quietFrom < kBound;
            silent = !early || silentOfLate(k, c.scheduler, now);
            if (silent && !abandoned) {
                k.silentSchedulers[c.scheduler] = now;
                // Cut short: watched for an answer that comes late.
                const int copy = early ? ::fcntl(httpGetFd(http), F_DUPFD_CLOEXEC, 0) : -1;
                if (copy >= 0) k.cutShort.push_back({c.scheduler, copy, now});
            }
        }
        if (silent || abandoned) {
            c.quiet = false;
            c.gaveUp = true;
        }
    }
    if (alive) markLifeHere();
    if (!silent && !abandoned) return 1;
    ++givenUpHere;
    if (!abandoned) {
        faulted(SchedulerFault::Silent);
        silences.fetch_add(1, std::memory_order_relaxed);
    }
    return 0;
}

// What the system still holds of what was sent on `fd`, not yet taken by
// the scheduler: 0 where it does not say.
int stillQueued(int fd) {
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? std::max(queued, 0) : 0;
}

// Notes in `left` what of `written` bytes of a document sent on `fd` has
// left this computer.
void noteLeft(int fd, long long written, std::atomic<long long>* left) {
    if (left) left->store(std::max(0LL, written - stillQueued(fd)));
}

// Waits while what was sent on `http` still leaves for the scheduler (the
// system holds it, sent by libcups at once): a document that moves is not
// cut off by the ceiling of its answer's question, which begins once it
// has left. Judged a tick at a time as every wait is (keepWaiting): each
// part taken is a sign of life, and one that stops moving for the bound is
// the scheduler's silence, its answer then not waited for. True once all
// of it left; false where the wait gave up with some of it still here.
// What of the `written` bytes of a document left is noted in `left`.
bool waitWhileLeaving(http_t* http, long long written, std::atomic<long long>* left) {
    constexpr auto kLook = kTick / 5;
    for (;;) {
        noteLeft(httpGetFd(http), written, left);
        if (stillQueued(httpGetFd(http)) <= 0) return true;
        ::poll(nullptr, 0, int(kLook.count()));
        if (!keepWaiting(http, nullptr)) return stillQueued(httpGetFd(http)) <= 0;
    }
}

// The HTTP status of what the scheduler said on `http` that libcups took
// in but did not read (the write that found the connection ended failed
// first, and libcups reads nothing more while it holds what it could not
// write); none where it took in no status line.
http_status_t statusLeft(http_t* http) {
    char line[64] = {};
    // The status line, past the end of the line before it.
    bool read = false;
    for (int lines = 0; lines < 3 && !line[0] && httpGetReady(http) > 0; ++lines) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        read = httpGets(line, sizeof line, http) != nullptr;
#pragma GCC diagnostic pop
        if (!read) break;
    }
    int status = 0;
    if (!read || std::strncmp(line, "HTTP/1.", 7) != 0 || line[8] != ' ' ||
        std::sscanf(line + 9, "%3d", &status) != 1)
        return HTTP_STATUS_NONE;
    return http_status_t(status);
}

// Drops what the system still holds of what was sent on `fd`, as the
// connection closes: it is reset, not ended, so that nothing of it leaves
// later (a document the program gave up on would otherwise still reach
// the scheduler once it takes again, and print).
void dropQueued(int fd) {
    if (fd < 0) return;
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

// A wait of `http` begun at `start` found something the scheduler said,
// where `ready`, or the scheduler took or said something meanwhile; or
// nothing: its silence runs from then at the latest. A look that did not
// wait (libcups checks so between the parts of a document it sends) begins
// no silence.
void waited(http_t* http, Clock::time_point start, bool ready, bool waiting) {
    const Sent sent = sentOn(httpGetFd(http));
    {
        Known& k = known();
        const std::lock_guard<std::mutex> hold(k.lock);
        const auto at = k.connections.find(http);
        if (at == k.connections.end()) return;
        Connection& c = at->second;
        ready = look(c, http, sent, ready ? Heard::Said : Heard::Nothing);
        if (!ready && waiting) {
            if (!c.quiet) c.quietFrom = start;
            c.quiet = true;
            // A silence met of late, met again.
            if (silentOfLate(k, c.scheduler, start)) k.silentSchedulers[c.scheduler] = Clock::now();
        }
    }
    if (ready) markLifeHere();
}

// A new connection, or one to be connected anew: named once it reached its
// scheduler.
void connecting(const http_t* http) {
    Known& k = known();
    const std::lock_guard<std::mutex> hold(k.lock);
    k.connections[http] = Connection();
}

void closed(const http_t* http) {
    Known& k = known();
    const std::lock_guard<std::mutex> hold(k.lock);
    k.connections.erase(http);
}

bool recorded(const http_t* http) {
    Known& k = known();
    const std::lock_guard<std::mutex> hold(k.lock);
    return k.connections.count(http) != 0;
}

// Whether a wait on `http` gave up (the scheduler silent, or the clerk
// gave up): what it still holds to send is no one's.
bool gaveUpOn(const http_t* http) {
    Known& k = known();
    const std::lock_guard<std::mutex> hold(k.lock);
    const auto at = k.connections.find(http);
    return at != k.connections.end() && at->second.gaveUp;
}

// The body of an answer on `http` could not be read: recorded while
// libcups' own account of why is still the connection's.
void bodyUnread(http_t* http) {
    const int error = httpError(http);
    Known& k = known();
    const std::lock_guard<std::mutex> hold(k.lock);
    const auto at = k.connections.find(http);
    if (at == k.connections.end()) return;
    at->second.bodyFailed = true;
    at->second.bodyUnreadable = !at->second.gaveUp && error == 0;
}

// Whether what the scheduler said on `http` to the question just asked,
// which had no answer, was no answer that can be read (its status line,
// headers or body), rather than nothing, or a connection broken off. A
// line of the headers that is none leaves the connection in error without
// a failure of the connection's own.
bool saidNoAnswer(http_t* http) {
    const int error = httpError(http);
    const bool misread =
        httpGetStatus(http) == HTTP_STATUS_ERROR && (error == 0 || error == EINVAL);
    Known& k = known();
    const std::lock_guard<std::mutex> hold(k.lock);
    const auto at = k.connections.find(http);
    if (at == k.connections.end()) return false;
    const Connection& c = at->second;
    return c.bodyFailed ? c.bodyUnreadable : !c.gaveUp && misread;
}

// Whether this thread may not ask the scheduler now: the clerk gave up, its
// task asks no more after a silence, or it is kept from the scheduler.
bool mayNotAsk() {
    if (refused) return true;
    if (!(task.abandon && task.abandon->load()) && pastCeiling()) {
        giveUpAtCeiling();
        return true;
    }
    const bool abandoned = task.abandon && task.abandon->load();
    if (!abandoned && !(task.askNoMore && givenUpHere != task.givenUpBefore)) return false;
    ++givenUpHere;
    return true;
}

template <typename F>
F libcups(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

}  // namespace qf::rt

// Every connection libcups makes in this process, the toolkit's own among
// them, is made here (libcups calls it through its table of imports, which
// the program's own definition takes): made without connecting, recorded,
// given its bound, and only then connected through httpReconnect2 below,
// so that every wait of it, the encryption's set-up's too, is bounded.
extern "C" http_t* httpConnect2(const char* host, int port, http_addrlist_t* addrlist, int family,
                                http_encryption_t encryption, int blocking, int msec, int* cancel) {
    using Connect =
        http_t* (*)(const char*, int, http_addrlist_t*, int, http_encryption_t, int, int, int*);
    static const auto connect = qf::rt::libcups<Connect>("httpConnect2");
    if (qf::rt::probing) qf::rt::connectReached = true;
    if (!connect || qf::rt::probing || qf::rt::mayNotAsk()) {
        errno = ECONNREFUSED;
        return nullptr;
    }
    http_t* http = connect(host, port, addrlist, family, encryption, blocking, 0, cancel);
    if (!http) return nullptr;
    qf::rt::connecting(http);
    httpSetTimeout(http, qf::rt::kSchedulerTick / 1000.0, &qf::rt::keepWaiting, nullptr);
    if (msec != 0 && httpReconnect2(http, msec, cancel) != 0) {
        const int cause = errno;
        httpClose(http);
        errno = cause;
        return nullptr;
    }
    return http;
}

// libcups connects a connection again through here, before it asks again
// on it: the attempt to connect gives up after the bound, and the clerk's
// giving up and the task's holds for it too. Where it may not ask, the
// connection is still closed (what the scheduler would say to an earlier
// question is never read as the answer to a later one), and the attempt to
// connect ends before it begins.
extern "C" int httpReconnect2(http_t* http, int msec, int* cancel) {
    using Reconnect = int (*)(http_t*, int, int*);
    static const auto reconnect = qf::rt::libcups<Reconnect>("httpReconnect2");
    if (qf::rt::probing) qf::rt::reconnectReached = true;
    if (!reconnect || qf::rt::probing) {
        errno = ECONNREFUSED;
        return -1;
    }
    // A question given up on is dropped where it waits as the connection
    // closes: it never reaches the scheduler later.
    if (qf::rt::gaveUpOn(http)) qf::rt::dropQueued(httpGetFd(http));
    qf::rt::connecting(http);
    int stopped = 1;
    if (qf::rt::mayNotAsk()) return reconnect(http, 0, &stopped);
    int wait = msec < 0 || msec > qf::rt::kSchedulerWait ? qf::rt::kSchedulerWait : msec;
    // Nor past the ceiling of the question or chain it is for.
    const auto left = qf::rt::leftHere(std::chrono::steady_clock::now());
    if (left < std::chrono::milliseconds(wait))
        wait =
            std::max(1, int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    return reconnect(http, wait, cancel);
}

// libcups sets a wait of its own on a connection, and no callback, for the
// encryption's set-up (10 s, and the set-up then fails as if no scheduler
// ran): a connection of this program's keeps its tick and its bound there
// too, so that a scheduler silent then is given up on as silent.
extern "C" void httpSetTimeout(http_t* http, double timeout, http_timeout_cb_t cb, void* data) {
    using Set = void (*)(http_t*, double, http_timeout_cb_t, void*);
    static const auto set = qf::rt::libcups<Set>("httpSetTimeout");
    if (!set) return;
    if (!cb && http && qf::rt::recorded(http))
        set(http, qf::rt::kSchedulerTick / 1000.0, &qf::rt::keepWaiting, nullptr);
    else
        set(http, timeout, cb, data);
}

// A connection closed leaves the record; one a wait gave up on is reset,
// so that what it still held to send never reaches the scheduler later.
extern "C" void httpClose(http_t* http) {
    using Close = void (*)(http_t*);
    static const auto close = qf::rt::libcups<Close>("httpClose");
    if (http && qf::rt::gaveUpOn(http)) qf::rt::dropQueued(httpGetFd(http));
    qf::rt::closed(http);
    if (close) close(http);
}

// libcups waits here, through its table of imports, before it reads what
// the scheduler said: what such a wait finds is a sign of its life, and one
// that finds nothing begins a silence.
extern "C" int _httpWait(http_t* http, int msec, int usessl) {
    using Wait = int (*)(http_t*, int, int);
    static const auto wait = qf::rt::libcups<Wait>("_httpWait");
    const auto start = std::chrono::steady_clock::now();
    // Past its ceiling a question finds nothing more: its callback then
    // gives it up, however much the scheduler is still saying.
    if (qf::rt::pastCeiling(start)) return 0;
    const int ready = wait ? wait(http, msec, usessl) : 0;
    qf::rt::waited(http, start, ready > 0, msec != 0);
    return ready;
}

extern "C" int httpWait(http_t* http, int msec) {
    using Wait = int (*)(http_t*, int);
    static const auto wait = qf::rt::libcups<Wait>("httpWait");
    if (!wait) return 0;
    // Between the parts of an answer's body libcups waits a tick without
    // asking the connection's callback, and then gives the answer up: such
    // a wait is judged here, a tick at a time, as every other wait is.
    if (http && http == qf::rt::answerRead && msec != 0 && qf::rt::recorded(http)) {
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            const int ready = qf::rt::pastCeiling(start) ? 0 : wait(http, qf::rt::kSchedulerTick);
            qf::rt::waited(http, start, ready > 0, true);
            if (ready) return ready;
            if (!qf::rt::keepWaiting(http, nullptr)) return 0;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    if (qf::rt::pastCeiling(start)) return 0;
    const int ready = wait(http, msec);
    qf::rt::waited(http, start, ready > 0, msec != 0);
    return ready;
}

// libcups throws away what is left of an answer here, through its table
// of imports (an answer it could not read, an error's page, one it did not
// read to its end): what it waits for there is not waited for, and the
// connection is closed where more was to come.
extern "C" void httpFlush(http_t* http) {
    using Flush = void (*)(http_t*);
    static const auto flush = qf::rt::libcups<Flush>("httpFlush");
    if (!flush) return;
    const http_t* const outer = std::exchange(qf::rt::flushed, http);
    flush(http);
    qf::rt::flushed = outer;
}

// libcups reads the body of each answer here, through its table of
// imports: the waits between its parts are judged by httpWait above, and
// a body that cannot be read is told apart from one cut short.
extern "C" ipp_state_t ippRead(http_t* http, ipp_t* ipp) {
    using Read = ipp_state_t (*)(http_t*, ipp_t*);
    static const auto read = qf::rt::libcups<Read>("ippRead");
    if (!read) return IPP_STATE_ERROR;
    const http_t* const outer = std::exchange(qf::rt::answerRead, http);
    const ipp_state_t state = read(http, ipp);
    qf::rt::answerRead = outer;
    if (state == IPP_STATE_ERROR) qf::rt::bodyUnread(http);
    return state;
}

namespace qf::rt {

void markLife(SignOfLife& alive) {
    alive.store(Clock::now().time_since_epoch().count());
}

bool schedulerWaitsBounded() {
    static const bool bounded = [] {
        using Connect =
            http_t* (*)(const char*, int, http_addrlist_t*, int, http_encryption_t, int, int, int*);
        const auto connect = libcups<Connect>("httpConnect2");
        if (!connect || !libcups<void*>("httpReconnect2") || !libcups<void*>("httpClose") ||
            !libcups<void*>("_httpWait") || !libcups<void*>("httpWait") ||
            !libcups<void*>("httpSetTimeout") || !libcups<void*>("ippRead") ||
            !libcups<void*>("httpFlush"))
            return false;
        // libcups' own connecting and connecting again, to a name that is
        // no scheduler: the program's functions are met first, and connect
        // nothing.
        probing = true;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        if (http_t* http = httpConnect("/", 0)) httpClose(http);
        if (http_t* http =
                connect("/", 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 0, nullptr)) {
            httpReconnect(http);
            httpClose(http);
        }
#pragma GCC diagnostic pop
        probing = false;
        return connectReached && reconnectReached;
    }();
    return bounded;
}

QString schedulerWaitsUnbounded() {
    return QCoreApplication::translate(
        "qf::rt::PrintJob",
        "The printing library of this computer does not let Quillfern bound its waits on the "
        "printing service: while that service does not answer, a print may hold the window. "
        "Printer setups open without asking the service; a print to a file is not affected.");
}

unsigned schedulerSilences() {
    return silences.load(std::memory_order_relaxed);
}

void takeFault(const FaultRecord& faults) {
    const int why = faults.load();
    if (why >= 0) faulted(SchedulerFault(why % kFaultKinds), why / kFaultKinds);
}

unsigned schedulerGiveUpsHere() {
    return givenUpHere;
}

SchedulerFault schedulerFault() {
    return faultHere;
}

QString schedulerFaultWords() {
    switch (schedulerFault()) {
        case SchedulerFault::TooSlow:
            return QCoreApplication::translate("qf::rt::PrintJob", "answers too slowly");
        case SchedulerFault::Unreadable:
            return QCoreApplication::translate("qf::rt::PrintJob",
                                               "gave an answer that cannot be read");
        case SchedulerFault::Refused:
            return QCoreApplication::translate("qf::rt::PrintJob",
                                               "refused the question (HTTP %1 %2)")
                .arg(refusedWith)
                .arg(QString::fromUtf8(httpStatus(http_status_t(refusedWith))));
        case SchedulerFault::Silent:
            break;
    }
    return QCoreApplication::translate("qf::rt::PrintJob", "does not answer");
}

QString schedulerRefusalRemedy() {
    return QCoreApplication::translate("qf::rt::PrintJob",
                                       "Whoever keeps the printing service of this computer (its "
                                       "administrator) can change that.");
}

SchedulerChain::SchedulerChain(int ceiling, End within)
    : outer_(chainEnd),
      within_(std::min(outer_, within.time_since_epoch().count())),
      ceiling_(ceiling) {
    const Clock::rep end =
        (Clock::now() + std::chrono::milliseconds(ceiling_)).time_since_epoch().count();
    chainEnd = std::min(within_, end);
}

SchedulerChain::~SchedulerChain() {
    chainEnd = outer_;
}

void SchedulerChain::restart() {
    chainEnd = (Clock::now() + std::chrono::milliseconds(ceiling_)).time_since_epoch().count();
}

SchedulerChain::End SchedulerChain::endHere() {
    return End(Clock::duration(chainEnd));
}

SchedulerTask::SchedulerTask(AfterSilence after, SignOfLife* alive,
                             const std::atomic<bool>* abandon, FaultRecord* faults)
    : outer_(task) {
    if (alive) task.alive = alive;
    if (abandon) task.abandon = abandon;
    if (faults) task.faults = faults;
    if (after == AfterSilence::AskNoMore && !task.askNoMore) {
        task.askNoMore = true;
        task.givenUpBefore = givenUpHere;
    }
}

SchedulerTask::~SchedulerTask() {
    task = outer_;
}

namespace {
// A scheduler that is no one: a local socket's name that is not a socket,
// which refuses a connection at once.
const char kNoScheduler[] = "/dev/null";
}  // namespace

NoSchedulerHere::NoSchedulerHere() : outer_(refused) {
    refused = true;
    // The toolkit's connection of this thread, which it would ask on, is
    // closed. Where libcups connects without the program's functions, they
    // cannot keep it from the scheduler: it is named no scheduler instead,
    // whose refusal comes at once, not after libcups' own waits; one inside
    // another names it so again, never the scheduler.
    cupsSetServer(schedulerWaitsBounded() ? nullptr : kNoScheduler);
}

NoSchedulerHere::~NoSchedulerHere() {
    refused = outer_;
    // The scheduler as the environment names it again, once the outermost
    // ends.
    if (!outer_ && !schedulerWaitsBounded()) cupsSetServer(nullptr);
}

namespace {

// A connection to the scheduler of its own, not libcups' shared one; its
// waits are bounded as every connection's.
class SchedulerConnection {
public:
    SchedulerConnection() : givenUpBefore_(givenUpHere), http_(connect()) {}
    ~SchedulerConnection() {
        if (http_) httpClose(http_);
    }
    SchedulerConnection(const SchedulerConnection&) = delete;
    SchedulerConnection& operator=(const SchedulerConnection&) = delete;

    http_t* http() const { return http_; }
    // A question on it gave up.
    bool timedOut() const { return givenUpHere != givenUpBefore_; }

    // `request` asked on it: its answer, null where none came whole within
    // the question's ceiling, or what came cannot be read (told so then:
    // schedulerFault). An answer read is the answer, whatever a wait on the
    // connection met before it.
    ipp_t* ask(ipp_t* request) {
        const SchedulerQuestion question;
        const unsigned before = givenUpHere;
        ipp_t* response = cupsDoRequest(http_, request, "/");
        // No wait gave up on it, which would have said why: what came was
        // no answer, or the connection was broken off, as when the service
        // stops.
        if (!response && givenUpHere == before) {
            const http_status_t status = httpGetStatus(http_);
            if (refusal(status))
                faulted(SchedulerFault::Refused, status);
            else
                faulted(saidNoAnswer(http_) ? SchedulerFault::Unreadable : SchedulerFault::Silent);
        }
        return response;
    }

private:
    static http_t* connect() {
        const SchedulerQuestion question;
        return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                            kSchedulerWait, nullptr);
    }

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

// The paper of a media collection's media-size (media-col-default);
// invalid if none.
QPageSize paperOfSize(ipp_attribute_t* col) {
    ipp_t* media =
        col && ippGetValueTag(col) == IPP_TAG_BEGIN_COLLECTION ? ippGetCollection(col, 0) : nullptr;
    ipp_attribute_t* size =
        media ? ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION) : nullptr;
    ipp_t* dimensions = size ? ippGetCollection(size, 0) : nullptr;
    ipp_attribute_t* x =
        dimensions ? ippFindAttribute(dimensions, "x-dimension", IPP_TAG_INTEGER) : nullptr;
    ipp_attribute_t* y =
        dimensions ? ippFindAttribute(dimensions, "y-dimension", IPP_TAG_INTEGER) : nullptr;
    if (!x || !y || ippGetInteger(x, 0) <= 0 || ippGetInteger(y, 0) <= 0) return {};
    return QPageSize(QSizeF(ippGetInteger(x, 0) / 100.0, ippGetInteger(y, 0) / 100.0),
                     QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

QByteArray printerUri(const QByteArray& queue, bool asClass) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     asClass ? "/classes/%s" : "/printers/%s", queue.constData());
    return uri;
}

// The printer's name in `response`, where it is one: false where it is of
// another type than a name, or, where the answer `needed` it (the default
// printer's), where there is none.
bool nameOf(ipp_t* response, bool needed, QString* name) {
    ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_ZERO);
    const ipp_tag_t type = a ? ippGetValueTag(a) : IPP_TAG_ZERO;
    if (a && type != IPP_TAG_NAME && type != IPP_TAG_NAMELANG) return false;
    if (a) *name = QString::fromUtf8(ippGetString(a, 0, nullptr));
    return !needed || !name->isEmpty();
}

// The papers of `media` (media-supported) into `found`: each named size,
// and the range of a size of the clerk's own ("custom_min_...",
// "custom_max_...").
void readPapers(ipp_attribute_t* media, PrinterLookup& found) {
    for (int i = 0; media && i < ippGetCount(media); ++i) {
        const char* name = ippGetString(media, i, nullptr);
        const pwg_media_t* pwg = name ? pwgMediaForPWG(name) : nullptr;
        if (!pwg || pwg->width <= 0 || pwg->length <= 0) continue;
        const QSizeF mm(pwg->width / 100.0, pwg->length / 100.0);
        if (!strncmp(name, "custom_min_", 11))
            found.smallestOwn = mm;
        else if (!strncmp(name, "custom_max_", 11))
            found.largestOwn = mm;
        else
            found.papers << QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    }
}

// The printed area of each paper the printer describes (media-col-database:
// its size and its four margins, in hundredths of a millimetre).
void readPrintedAreas(ipp_attribute_t* database, PrinterLookup& found) {
    for (int i = 0; database && ippGetValueTag(database) == IPP_TAG_BEGIN_COLLECTION &&
                    i < ippGetCount(database);
         ++i) {
        ipp_t* media = ippGetCollection(database, i);
        ipp_attribute_t* size = ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION);
        ipp_t* dimensions = size ? ippGetCollection(size, 0) : nullptr;
        const auto number = [](ipp_t* in, const char* name) {
            ipp_attribute_t* a = in ? ippFindAttribute(in, name, IPP_TAG_INTEGER) : nullptr;
            return a ? ippGetInteger(a, 0) / 100.0 : -1.0;
        };
        const QSizeF mm(number(dimensions, "x-dimension"), number(dimensions, "y-dimension"));
        const QMarginsF margins(
            number(media, "media-left-margin"), number(media, "media-top-margin"),
            number(media, "media-right-margin"), number(media, "media-bottom-margin"));
        if (mm.width() <= 0 || mm.height() <= 0 || margins.left() < 0 || margins.top() < 0 ||
            margins.right() < 0 || margins.bottom() < 0)
            continue;
        found.printedAreas.push_back({mm, margins});
    }
}

// One question about the printer `queue` (the default printer when empty)
// on `connection`.
PrinterLookup ask(SchedulerConnection& connection, const QByteArray& queue, bool asClass) {
    PrinterLookup found;
    static const char* const wanted[] = {
        "printer-name",    "media-default", "media-col-default", "printer-type",
        "media-supported", "printer-state", "media-col-database"};
    ipp_t* request =
        ippNewRequest(queue.isEmpty() ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES);
    if (!queue.isEmpty())
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     printerUri(queue, asClass).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);
    ipp_t* response = connection.ask(request);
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
    } else if (!nameOf(response, queue.isEmpty(), &found.name)) {
        // A printer named with what is no name is no answer that can be read.
        faulted(SchedulerFault::Unreadable);
        found.status = PrinterLookup::Status::NoAnswer;
    } else {
        found.status = PrinterLookup::Status::Known;
        if (ipp_attribute_t* a = ippFindAttribute(response, "media-default", IPP_TAG_ZERO))
            found.paper = paperOf(ippGetString(a, 0, nullptr));
        // A paper the printer's description names twice may be named by its
        // size alone.
        if (!found.paper.isValid())
            found.paper =
                paperOfSize(ippFindAttribute(response, "media-col-default", IPP_TAG_ZERO));
        readPapers(ippFindAttribute(response, "media-supported", IPP_TAG_ZERO), found);
        readPrintedAreas(ippFindAttribute(response, "media-col-database", IPP_TAG_ZERO), found);
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
            found.stopped = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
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

std::optional<bool> PrinterLookup::offers(const QPageSize& wanted) const {
    if (papers.isEmpty() && largestOwn.isEmpty()) return std::nullopt;
    // Narrow side first, whichever way the paper is named; within a
    // millimetre, as descriptions round their sizes.
    const auto upright = [](const QSizeF& mm) {
        return mm.width() <= mm.height() ? mm : mm.transposed();
    };
    const QSizeF mm = upright(wanted.size(QPageSize::Millimeter));
    for (const QPageSize& paper : papers) {
        const QSizeF other = upright(paper.size(QPageSize::Millimeter));
        if (std::abs(other.width() - mm.width()) <= 1 &&
            std::abs(other.height() - mm.height()) <= 1)
            return true;
    }
    // A size of the clerk's own, either way round.
    const auto fits = [this](const QSizeF& size) {
        return size.width() >= smallestOwn.width() - 1 &&
               size.height() >= smallestOwn.height() - 1 &&
               size.width() <= largestOwn.width() + 1 && size.height() <= largestOwn.height() + 1;
    };
    return !largestOwn.isEmpty() && (fits(mm) || fits(mm.transposed()));
}

std::optional<bool> PrinterLookup::printsWithin(const QPageSize& paper,
                                                const QMarginsF& margins) const {
    // Within a millimetre, as descriptions round their sizes; a margin
    // within a tenth of one, as they round the points of a description.
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    bool described = false;
    for (const PrintedArea& area : printedAreas) {
        if (std::abs(area.size.width() - mm.width()) > 1 ||
            std::abs(area.size.height() - mm.height()) > 1)
            continue;
        described = true;
        const auto within = [](double a, double b, double c, double d) {
            return std::max(a, b) <= std::max(c, d) + 0.1;
        };
        if (within(area.margins.left(), area.margins.right(), margins.left(), margins.right()) &&
            within(area.margins.top(), area.margins.bottom(), margins.top(), margins.bottom()))
            return true;
    }
    if (!described) return std::nullopt;
    return false;
}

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
    if (schedulerFault() == SchedulerFault::Refused) {
        if (name.isEmpty())
            return QCoreApplication::translate("qf::rt::PrintJob",
                                               "The print cannot be made: the printing service "
                                               "of this computer %1. Nothing was printed. %2")
                .arg(schedulerFaultWords(), schedulerRefusalRemedy());
        return QCoreApplication::translate("qf::rt::PrintJob",
                                           "%1 cannot be reached: the printing service of this "
                                           "computer %2. Nothing was printed. %3")
            .arg(printerNamed(name), schedulerFaultWords(), schedulerRefusalRemedy());
    }
    if (name.isEmpty())
        return QCoreApplication::translate("qf::rt::PrintJob",
                                           "The print cannot be made: the printing service of "
                                           "this computer %1. Nothing was printed; print again "
                                           "in a moment.")
            .arg(schedulerFaultWords());
    return QCoreApplication::translate("qf::rt::PrintJob",
                                       "%1 cannot be reached: the printing service of this "
                                       "computer %2. Nothing was printed; print again in a "
                                       "moment.")
        .arg(printerNamed(name), schedulerFaultWords());
}

QString jobMayStillPrint(const QString& name) {
    return QCoreApplication::translate(
               "qf::rt::PrintJob",
               "%1 cannot be reached: the printing service of this computer does not answer. The "
               "job is cancelled once it answers again, unless the printer takes it up first: "
               "look at the printer's queue before printing again.")
        .arg(printerNamed(name));
}

QString jobHeld(const QString& name) {
    return QCoreApplication::translate(
               "qf::rt::PrintJob",
               "%1 cannot be reached: the printing service of this computer %2. Nothing was "
               "printed: the job waits, held, in the printer's queue, where it prints nothing; "
               "it is cancelled once the service answers again, and can be cancelled there "
               "should this program be closed first. Print again in a moment.")
        .arg(printerNamed(name), schedulerFaultWords());
}

QString serviceWords(const char* said) {
    // A line of text at most: what no message shows as text goes, and a
    // long answer is cut at a word.
    constexpr qsizetype kMost = 200;
    QList<uint> text = QString::fromUtf8(said).toUcs4();
    // A terminal's control sequence (ESC [, its parameters and its final
    // letter: a colour, say) is no text at all.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != 0x1b || text[i + 1] != '[') continue;
        qsizetype end = i + 2;
        while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x3f) ++end;
        if (end < text.size() && text[end] >= 0x40 && text[end] <= 0x7e)
            text.remove(i, end + 1 - i);
    }
    for (uint& c : text) {
        switch (QChar::category(char32_t(c))) {
            case QChar::Other_Control:
            case QChar::Other_Format:
            case QChar::Other_Surrogate:
            case QChar::Other_PrivateUse:
            case QChar::Other_NotAssigned:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph:
                c = ' ';
                break;
            default:
                break;
        }
    }
    text = QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData()), text.size())
               .simplified()
               .toUcs4();
    if (text.size() <= kMost)
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData()), text.size());
    qsizetype cut = text.lastIndexOf(' ', kMost);
    if (cut < kMost / 2) cut = kMost;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData()), cut) +
           QChar(0x2026);
}

QString jobWithoutDocument(const QString& name) {
    return QCoreApplication::translate(
               "qf::rt::PrintJob",
               "%1 cannot be reached: the printing service of this computer %2. Nothing was "
               "printed; a job without its document may be left in the printer's queue, where it "
               "prints nothing until it is cancelled once the service answers again. Print again "
               "in a moment.")
        .arg(printerNamed(name), schedulerFaultWords());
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
// true when the scheduler answered that it did. `answered` (where given):
// it answered at all, so that the job is not to be asked for again.
bool cancelJob(const QByteArray& queue, bool asClass, int job, bool* answered = nullptr) {
    if (answered) *answered = false;
    SchedulerConnection connection;
    if (!connection.http()) return false;
    ipp_t* request = jobRequest(IPP_OP_CANCEL_JOB, queue, asClass, job);
    ipp_t* response = connection.ask(request);
    const bool heard = response && !connection.timedOut();
    if (answered) *answered = heard;
    const bool cancelled = heard && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    ippDelete(response);
    return cancelled;
}

// A job as the scheduler says it is: its state, and whether the printer
// took it up (time-at-processing, an integer once it was, out of band
// before).
struct JobSeen {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    bool begun = false;
};

// What the scheduler says of the job `job` of the printer `queue`, on a
// connection of its own; false where it did not answer.
bool lookAtJob(const QByteArray& queue, bool asClass, int job, JobSeen* seen) {
    SchedulerConnection connection;
    if (!connection.http()) return false;
    static const char* const wanted[] = {"job-state", "time-at-processing"};
    ipp_t* request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, queue, asClass, job);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);
    ipp_t* response = connection.ask(request);
    ipp_attribute_t* state = response && !connection.timedOut() &&
                                     ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE
                                 ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM)
                                 : nullptr;
    if (state) {
        seen->state = ipp_jstate_t(ippGetInteger(state, 0));
        seen->begun = ippFindAttribute(response, "time-at-processing", IPP_TAG_INTEGER) != nullptr;
    }
    ippDelete(response);
    return state != nullptr;
}

// Cancels the job `job`, found waiting or not known, and tells what became
// of it as the scheduler says once it was asked to cancel it: the printer
// may have taken it up before the cancel reached it, whether the cancel was
// taken or not (too late for a job printed). `nothing`: what a job
// cancelled before it was taken up is; `unknown`: what one whose end has no
// answer is (Held where the scheduler holds it: it cannot be taken up).
SendOutcome cancelWaiting(const QByteArray& queue, bool asClass, int job, SendOutcome nothing,
                          SendOutcome unknown) {
    const bool cancelled = cancelJob(queue, asClass, job);
    JobSeen after;
    if (!lookAtJob(queue, asClass, job, &after)) return unknown;
    if (after.begun) return SendOutcome::Reached;
    switch (after.state) {
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED:
            return nothing;
        case IPP_JSTATE_PENDING:
        case IPP_JSTATE_HELD:
            return cancelled ? nothing : unknown;
        case IPP_JSTATE_PROCESSING:
        case IPP_JSTATE_STOPPED:
        case IPP_JSTATE_COMPLETED:
            break;
    }
    return SendOutcome::Reached;
}

// Whether `response` names the attribute `name` among those the scheduler
// does not support: ignored, or the cause of its refusal.
bool unsupported(ipp_t* response, const char* name) {
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response))
        if (ippGetGroupTag(a) == IPP_TAG_UNSUPPORTED_GROUP && ippGetName(a) &&
            !std::strcmp(ippGetName(a), name))
            return true;
    return false;
}

// A name for a new job that no other job has: a UUID of its own.
QByteArray jobUuid() {
    return "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

// Cancels the job named `uuid` of the printer `queue`, whose creation had
// no answer, where the scheduler made it: true where it answered that it
// has no such job waiting, or cancelled it. `answered` (where given): it
// answered each question, so that the job is not to be asked for again.
bool cancelUnnumbered(const QByteArray& queue, bool asClass, const QByteArray& uuid,
                      bool* answered = nullptr) {
    if (answered) *answered = false;
    int job = 0;
    {
        SchedulerConnection connection;
        if (!connection.http()) return false;
        static const char* const wanted[] = {"job-id", "job-uuid"};
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     printerUri(queue, asClass).constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                     "not-completed");
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(wanted)), nullptr, wanted);
        ipp_t* response = connection.ask(request);
        if (!response || ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            if (answered) *answered = response && !connection.timedOut();
            ippDelete(response);
            return false;
        }
        // Each job's attributes in a group of their own.
        int id = 0;
        bool named = false;
        for (ipp_attribute_t* a = ippFirstAttribute(response); a && job == 0;
             a = ippNextAttribute(response)) {
            const char* name = ippGetName(a);
            if (!name || ippGetGroupTag(a) != IPP_TAG_JOB) {
                id = 0;
                named = false;
            } else if (!strcmp(name, "job-id") && ippGetValueTag(a) == IPP_TAG_INTEGER) {
                id = ippGetInteger(a, 0);
            } else if (!strcmp(name, "job-uuid") && ippGetValueTag(a) == IPP_TAG_URI) {
                named = uuid == ippGetString(a, 0, nullptr);
            }
            if (named && id > 0) job = id;
        }
        ippDelete(response);
    }
    if (job != 0) return cancelJob(queue, asClass, job, answered);
    if (answered) *answered = true;
    return true;
}

// What became of the job `job` whose send had no answer, as the scheduler
// says now: a job still waiting is cancelled, one the printer has begun or
// printed is left as it is. `abandoned`: the clerk gave up the send.
// `held`: the scheduler holds the job until it is released, which it was
// not, so that it cannot print whatever the scheduler does not answer.
SendOutcome fateOf(const QByteArray& queue, bool asClass, int job, bool abandoned, bool held) {
    const SendOutcome nothing = abandoned ? SendOutcome::Cancelled : SendOutcome::NoAnswer;
    const SendOutcome unknown = held ? SendOutcome::Held : SendOutcome::MayStillPrint;
    JobSeen seen;
    // Not known: the clerk's Cancel is still asked for, and taken where the
    // scheduler takes it before the job prints; a job held cannot print,
    // and is cancelled once the scheduler answers again.
    if (!lookAtJob(queue, asClass, job, &seen))
        return abandoned && !held ? cancelWaiting(queue, asClass, job, nothing, unknown) : unknown;
    switch (seen.state) {
        case IPP_JSTATE_PENDING:
        case IPP_JSTATE_HELD:
            if (seen.begun) return SendOutcome::Reached;
            return cancelWaiting(queue, asClass, job, nothing, unknown);
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED:
            return seen.begun ? SendOutcome::Reached : nothing;
        case IPP_JSTATE_PROCESSING:
        case IPP_JSTATE_STOPPED:
        case IPP_JSTATE_COMPLETED:
            break;
    }
    return SendOutcome::Reached;
}

// What a send left at a scheduler that stopped answering: a job, or the
// creation of one, to be cancelled once it answers again.
struct GivenUpJob {
    QByteArray scheduler;  // as cupsSetServer takes it
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
    QByteArray queue;
    bool asClass = false;
    int job = 0;      // 0: its creation had no answer
    QByteArray uuid;  // its own name
};

std::mutex givenUpLock;
std::vector<GivenUpJob>& givenUp() {
    static auto* const jobs = new std::vector<GivenUpJob>;
    return *jobs;
}

// The scheduler this thread asks now, as cupsSetServer takes it.
QByteArray schedulerAsked() {
    const QByteArray server = cupsServer();
    return server.startsWith('/') ? server : server + ':' + QByteArray::number(ippPort());
}

void cancelLater(GivenUpJob job) {
    job.scheduler = schedulerAsked();
    job.encryption = cupsEncryption();
    const std::lock_guard<std::mutex> hold(givenUpLock);
    givenUp().push_back(std::move(job));
}

// What the scheduler says now of a job given up on: no answer; no such
// job of its (it is gone, or the number is another's: its name differs);
// waiting, never taken up; or taken up, printed or ended.
enum class SeenAgain { NoAnswer, NotOurs, Waiting, TakenUp };

SeenAgain seenAgain(const GivenUpJob& job) {
    SchedulerConnection connection;
    if (!connection.http()) return SeenAgain::NoAnswer;
    static const char* const wanted[] = {"job-state", "time-at-processing", "job-uuid"};
    ipp_t* request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, job.queue, job.asClass, job.job);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);
    ipp_t* response = connection.ask(request);
    SeenAgain seen = SeenAgain::NoAnswer;
    if (response && !connection.timedOut()) {
        ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        ipp_attribute_t* name = ippFindAttribute(response, "job-uuid", IPP_TAG_URI);
        if (ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE || !state ||
            (name && job.uuid != ippGetString(name, 0, nullptr))) {
            seen = SeenAgain::NotOurs;
        } else {
            const int at = ippGetInteger(state, 0);
            const bool begun =
                ippFindAttribute(response, "time-at-processing", IPP_TAG_INTEGER) != nullptr;
            seen = (at == IPP_JSTATE_PENDING || at == IPP_JSTATE_HELD) && !begun
                       ? SeenAgain::Waiting
                       : SeenAgain::TakenUp;
        }
    }
    ippDelete(response);
    return seen;
}

// Asks again for `job`: true once the scheduler answered for it (it is
// cancelled, or taken up, or was never made, or is not ours), false while
// it does not answer. A job is cancelled only while it waits, never taken
// up, and only where it is ours, by its own name: another scheduler may
// have come where its scheduler was, its numbers its own.
bool askAgain(const GivenUpJob& job) {
    bool answered = false;
    if (job.job == 0) {
        cancelUnnumbered(job.queue, job.asClass, job.uuid, &answered);
        return answered;
    }
    switch (seenAgain(job)) {
        case SeenAgain::NoAnswer:
            return false;
        case SeenAgain::NotOurs:
        case SeenAgain::TakenUp:
            return true;
        case SeenAgain::Waiting:
            break;
    }
    cancelJob(job.queue, job.asClass, job.job, &answered);
    return answered;
}

}  // namespace

namespace {

SendOutcome send(const QString& name, int document, const QString& title, int count,
                 cups_option_t* options, const std::atomic<bool>* abandon, SignOfLife* alive,
                 std::atomic<long long>* left, SendReport* report) {
    const auto living = [alive] { markLife(*alive); };
    const auto abandoned = [abandon] { return abandon && abandon->load(); };
    const QByteArray queue = queueOf(name);
    bool asClass = false;
    int job = 0;
    bool whole = false;  // the whole document left this computer
    bool hold = false;   // the scheduler holds the job until it is released
    // A name of the job's own, by which it is found where the answer that
    // numbers it is lost, and known for its own where it is asked for again.
    const QByteArray uuid = jobUuid();
    {
        SchedulerConnection connection;
        // The printer is asked for first: a scheduler that does not answer
        // is given up on before it is asked to make a job it would make once
        // it answers again.
        PrinterLookup found = connection.http() ? ask(connection, queue, false) : PrinterLookup();
        asClass = found.status == PrinterLookup::Status::Unknown;
        if (asClass) found = ask(connection, queue, true);
        if (!connection.http() || found.status == PrinterLookup::Status::NoAnswer)
            return SendOutcome::NoAnswer;
        // The scheduler's own word for the refusal stays cupsLastError's.
        if (found.status != PrinterLookup::Status::Known) return SendOutcome::Refused;
        report->printerStopped = found.stopped;
        living();
        if (abandoned()) return SendOutcome::Cancelled;
        // The job, then its one document, each on this connection. The
        // job's creation is waited for whatever the clerk does, so that its
        // number is known. It is made held, and let go only once its
        // document is confirmed whole: a send given up on or cancelled
        // leaves a job that cannot print, whatever reaches the scheduler
        // after. A hold the clerk chose among the printer's own options
        // stays the clerk's.
        const QByteArray jobName = title.toLocal8Bit();
        const auto create = [&](bool held) {
            ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                         printerUri(queue, asClass).constData());
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                         cupsUser());
            if (!jobName.isEmpty())
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                             jobName.constData());
            ippAddString(request, IPP_TAG_JOB, IPP_TAG_URI, "job-uuid", nullptr, uuid.constData());
            if (held)
                ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr,
                             "indefinite");
            cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
            cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
            cupsEncodeOptions2(request, count, options, IPP_TAG_SUBSCRIPTION);
            return connection.ask(request);
        };
        hold = !cupsGetOption("job-hold-until", count, options);
        bool askedToHold = hold;
        ipp_t* response = create(hold);
        // A scheduler that refuses to hold a job is asked for one as before,
        // and that is said.
        if (hold && response && ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE &&
            unsupported(response, "job-hold-until")) {
            ippDelete(response);
            hold = askedToHold = false;
            report->notHeld = true;
            response = create(false);
        }
        // A request that had no answer may yet have made the job, which holds
        // no document and never prints: it is looked for and cancelled, and
        // where the scheduler does not answer that, once it answers again.
        if (!response) {
            bool answered = false;
            if (cancelUnnumbered(queue, asClass, uuid, &answered)) return SendOutcome::NoAnswer;
            if (!answered) cancelLater({{}, {}, queue, asClass, 0, uuid});
            return SendOutcome::EmptyJob;
        }
        if (ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
            if (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
                job = ippGetInteger(a, 0);
            // One that made the job but ignored its hold.
            if (hold && unsupported(response, "job-hold-until")) {
                hold = false;
                report->notHeld = true;
            }
        }
        ippDelete(response);
        if (job <= 0) return SendOutcome::Refused;
        living();
        // From here the clerk's giving up ends the wait, and the document
        // is left unfinished (the scheduler then ends the job unprinted).
        const SchedulerTask clerk(SchedulerTask::AfterSilence::AskOn, nullptr, abandon);
        http_status_t status = abandoned()
                                   ? HTTP_STATUS_CONTINUE
                                   : cupsStartDocument(connection.http(), queue.constData(), job,
                                                       jobName.constData(), CUPS_FORMAT_AUTO, 1);
        bool written = !abandoned() && status == HTTP_STATUS_CONTINUE;
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        off_t at = 0;
        bool read = false;  // the whole document read
        while (written && !read && !abandoned()) {
            const ssize_t n = ::pread(document, chunk.data(), size_t(chunk.size()), at);
            read = n == 0;
            if (n > 0)
                status = cupsWriteRequestData(connection.http(), chunk.constData(), size_t(n));
            written = read || (n > 0 && status == HTTP_STATUS_CONTINUE);
            if (n > 0 && written) {
                at += n;
                living();
                noteLeft(httpGetFd(connection.http()), at, left);
            }
        }
        // The document's end, and the scheduler's answer to it read here
        // once all of it left: the status libcups keeps for a response that
        // never came may be the job's.
        const bool sent = written && read && !abandoned();
        ipp_t* answer = nullptr;
        if (sent) {
            httpFlushWrite(connection.http());
            whole = waitWhileLeaving(connection.http(), at, left);
            if (whole) {
                const SchedulerQuestion question;
                answer = cupsGetResponse(connection.http(), "/");
            }
        }
        // A refusal of the service's own (an HTTP error) in place of an
        // answer, also one said as it ended the connection in the middle of
        // the document, which libcups took in but did not read, the write
        // failing first.
        http_status_t said = refusal(status) ? status : httpGetStatus(connection.http());
        if (!answer && !refusal(said) && status == HTTP_STATUS_ERROR && !abandoned())
            said = statusLeft(connection.http());
        const bool refused = !answer && refusal(said) && !abandoned() && !connection.timedOut();
        // What of the document has not left never does: it is dropped where
        // it waits, so that the job cannot get it later and print.
        if (!whole) dropQueued(httpGetFd(connection.http()));
        // A connection broken off, in the middle of the document or before
        // its answer (libcups' own status for it, or no answer and no word
        // of a refusal: its last error is then still an earlier answer's),
        // is the scheduler stopping, not a refusal: it is told as one that
        // does not answer.
        const bool broken = !answer && !refused &&
                            (status == HTTP_STATUS_ERROR || httpError(connection.http()) != 0 ||
                             (whole && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE));
        const bool unanswered =
            connection.timedOut() || abandoned() || broken || (sent && !whole && !refused);
        const bool confirmed =
            answer && !unanswered && ippGetStatusCode(answer) <= IPP_STATUS_OK_EVENTS_COMPLETE;
        // Whether the scheduler holds the job, as asked, or let it go itself,
        // as its answer says the job's state (where it says none, as its
        // answer to the job's creation said).
        ipp_attribute_t* state =
            confirmed ? ippFindAttribute(answer, "job-state", IPP_TAG_ENUM) : nullptr;
        const bool stillHeld =
            askedToHold && (state ? ippGetInteger(state, 0) == IPP_JSTATE_HELD : hold);
        ippDelete(answer);
        if (confirmed && askedToHold && !stillHeld) report->notHeld = true;
        if (confirmed && !stillHeld) return SendOutcome::Sent;
        if (confirmed) {
            // Whole and confirmed: the job is let go to print.
            ipp_t* released = connection.ask(jobRequest(IPP_OP_RELEASE_JOB, queue, asClass, job));
            const bool heard = released && !connection.timedOut();
            const bool let = heard && ippGetStatusCode(released) <= IPP_STATUS_OK_EVENTS_COMPLETE;
            ippDelete(released);
            if (let) return SendOutcome::Sent;
            if (heard) {
                report->refusal = serviceWords(cupsLastErrorString());
                cancelJob(queue, asClass, job);
                return SendOutcome::Refused;
            }
            // The release had no answer: it may have reached the scheduler,
            // and the job be printing. It is asked for as a job sent whole
            // and not confirmed.
            hold = false;
        }
        if (!confirmed && !unanswered) {
            // The refusal is told, and a job left without its whole document
            // is cancelled; the refusal stays the one told.
            if (refused) {
                faulted(SchedulerFault::Refused, said);
                report->refusal =
                    QCoreApplication::translate("qf::rt::PrintJob",
                                                "the printing service of this computer %1")
                        .arg(schedulerFaultWords());
                report->serviceRefused = true;
            } else {
                report->refusal = serviceWords(cupsLastErrorString());
            }
            cancelJob(queue, asClass, job);
            return SendOutcome::Refused;
        }
    }
    // A document cut short never reaches the job, which never prints: it is
    // cancelled, and where the cancel has no answer, it is left without a
    // document until it is cancelled once the scheduler answers again. One
    // that left whole but was not confirmed may have been taken and be
    // printing, so the job is asked for before anything is done.
    if (!whole) {
        const SendOutcome nothing = abandoned() ? SendOutcome::Cancelled : SendOutcome::NoAnswer;
        bool answered = false;
        if (cancelJob(queue, asClass, job, &answered) || answered) return nothing;
        cancelLater({{}, {}, queue, asClass, job, uuid});
        return SendOutcome::EmptyJob;
    }
    const SendOutcome fate = fateOf(queue, asClass, job, abandoned(), hold);
    if (fate == SendOutcome::MayStillPrint || fate == SendOutcome::Held)
        cancelLater({{}, {}, queue, asClass, job, uuid});
    return fate;
}

}  // namespace

SendOutcome sendToPrinter(const QString& name, int document, const QString& title, int count,
                          cups_option_t* options, const std::atomic<bool>* abandon,
                          SignOfLife* alive, std::atomic<long long>* left, SendReport* report) {
    // The scheduler's words for a refusal: set where they would be lost,
    // else its last error on this thread.
    *report = SendReport();
    const SendOutcome outcome =
        send(name, document, title, count, options, abandon, alive, left, report);
    if (outcome == SendOutcome::Refused && report->refusal.isEmpty())
        report->refusal = serviceWords(cupsLastErrorString());
    return outcome;
}

bool givenUpJobsWait() {
    const std::lock_guard<std::mutex> hold(givenUpLock);
    return !givenUp().empty();
}

void cancelGivenUpJobs(const std::atomic<bool>* yield) {
    std::vector<GivenUpJob> waiting;
    {
        const std::lock_guard<std::mutex> hold(givenUpLock);
        waiting = givenUp();
    }
    if (waiting.empty()) return;
    // Its questions give way to the clerk's: they end at once where `yield`
    // is set, which counts as no silence of the scheduler.
    const SchedulerTask questions(SchedulerTask::AfterSilence::AskOn, nullptr, yield);
    for (const GivenUpJob& job : waiting) {
        if (yield && yield->load()) break;
        // Each at the scheduler it was left at.
        cupsSetServer(job.scheduler.constData());
        cupsSetEncryption(job.encryption);
        if (!askAgain(job)) continue;
        const std::lock_guard<std::mutex> hold(givenUpLock);
        std::erase_if(givenUp(), [&job](const GivenUpJob& other) {
            return other.scheduler == job.scheduler && other.queue == job.queue &&
                   other.job == job.job && other.uuid == job.uuid;
        });
    }
    cupsSetServer(nullptr);
}

}  // namespace qf::rt
