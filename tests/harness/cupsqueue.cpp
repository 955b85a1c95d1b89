#include "harness/cupsqueue.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace qf::test {

namespace {

const char* const kCupsd = "/usr/sbin/cupsd";
const char* const kPdfBackend = "/usr/lib/cups/backend/cups-pdf";
const char* const kPdfDriver = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// A port of the loopback interface that nothing listens on now; 0 when none.
quint16 freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Whether process `pid` holds the socket listening on the loopback
// interface's `port`: the scheduler that answers there is that process.
bool listensOn(qint64 pid, quint16 port) {
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QByteArray local =
        QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QByteArray inode;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 9 && f[1] == local && f[3] == "0A") inode = f[9];
    }
    if (inode.isEmpty()) return false;
    const QByteArray socket = "socket:[" + inode + "]";
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        char target[64] = {};
        const QByteArray name = QFile::encodeName(fds + '/' + fd);
        const ssize_t n = ::readlink(name.constData(), target, sizeof target - 1);
        if (n > 0 && socket == QByteArray(target, int(n))) return true;
    }
    return false;
}

bool writeText(const QString& name, const QString& text) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// Stops the process `pid` and returns once the system shows it stopped, so
// that nothing it does follows.
void stopAndSeeStopped(pid_t pid) {
    if (::kill(pid, SIGSTOP) != 0) return;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    for (int i = 0; i < 200; ++i) {
        stat.close();
        if (!stat.open(QIODevice::ReadOnly)) return;
        const QByteArray fields = stat.readAll();
        const qsizetype state = fields.lastIndexOf(')') + 2;
        if (state > 1 && state < fields.size() && fields[state] == 'T') return;
        QThread::msleep(10);
    }
}

}  // namespace

// A relay on the loopback interface in front of the scheduler, that pauses
// the scheduler as the first request of a kind passes it, or loses what the
// scheduler answers to it, or cuts the connection in the middle of it; or
// that paces it: each answer held until a
// while after the last the program sent, what the program sends taken at a
// set rate.
class SchedulerRelay {
public:
    enum class Fault { Pause, LoseAnswer, Cut, RefuseAtOnce, None };
    using Clock = std::chrono::steady_clock;

    // Listening on the loopback interface, or on the local socket `local`
    // where it is named.
    // An answer altered (`change`) says the HTTP status `status` where one
    // is given, in place of the scheduler's.
    SchedulerRelay(quint16 scheduler, pid_t cupsd, SchedulerRequest at, Fault fault,
                   SchedulerPace pace = {}, const QString& local = {}, AnswerChange change = {},
                   int status = 0)
        : scheduler_(scheduler),
          cupsd_(cupsd),
          at_(at),
          fault_(fault),
          pace_(pace),
          change_(std::move(change)),
          status_(status) {
        if (pace_.bodyPauseMs > 0 || change_)
            answered_ = operationOf(change_ ? at_ : pace_.pausedBodyOf);
        listener_ = ::socket(local.isEmpty() ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // Taken at a rate, what the program sends waits on its side, as on a
        // slow link, not in a large buffer of the relay's.
        const int buffer = 16 * 1024;
        if (pace_.bytesPerSecond > 0 && listener_ >= 0)
            ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        if (!local.isEmpty()) {
            sockaddr_un u{};
            u.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(local);
            if (name.size() < qsizetype(sizeof u.sun_path)) {
                std::copy(name.begin(), name.end(), u.sun_path);
                ::unlink(name.constData());
                if (listener_ >= 0 &&
                    ::bind(listener_, reinterpret_cast<sockaddr*>(&u), sizeof u) == 0 &&
                    ::listen(listener_, 64) == 0)
                    port_ = 1;  // listening: a local socket has no port
            }
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            if (listener_ >= 0 &&
                ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                ::listen(listener_, 64) == 0 &&
                ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
                port_ = ntohs(a.sin_port);
        }
        if (port_) thread_ = std::thread([this] { run(); });
    }
    ~SchedulerRelay() {
        end_ = true;
        if (thread_.joinable()) thread_.join();
        for (Link& link : links_) {
            ::close(link.client.fd);
            ::close(link.server.fd);
        }
        if (listener_ >= 0) ::close(listener_);
    }
    SchedulerRelay(const SchedulerRelay&) = delete;
    SchedulerRelay& operator=(const SchedulerRelay&) = delete;

    quint16 port() const { return port_; }
    int connections() const { return connections_; }
    qint64 taken() const { return taken_; }
    std::vector<Clock::time_point> requests() const {
        const std::lock_guard<std::mutex> hold(requestsLock_);
        return requests_;
    }
    bool faulted() const { return faulted_; }
    // Whether the relay took a `request` whole from the program.
    bool tookWhole(SchedulerRequest request) const {
        const std::lock_guard<std::mutex> hold(requestsLock_);
        return std::find(whole_.begin(), whole_.end(), operationOf(request)) != whole_.end();
    }
    // Nothing passes while stopped; connections are still taken.
    void setStopped(bool stopped) { stopped_ = stopped; }
    // Holds the first `request` until `first` returned; set before the
    // program asks anything through the relay.
    void holdFirst(SchedulerRequest request, std::function<void()> first) {
        holdAt_ = request;
        hold_ = std::move(first);
        holdArmed_.store(true);
    }

private:
    struct Side {
        int fd = -1;
        QByteArray pending;  // to be written to it
        bool ended = false;  // it sends no more
    };
    struct Link {
        Side client, server;
        QByteArray seen;       // what the client sent, while the relay looks
        qsizetype next = 0;    // where its next request begins
        bool deaf = false;     // what the scheduler says back is lost
        bool refused = false;  // answered at once by the relay, and ended
        Clock::time_point lastSent, lastSaid, opened = Clock::now();
        qint64 taken = 0;      // bytes taken from the client
        qint64 cutAfter = -1;  // the link is cut once this many were taken
        // What the client sent, while the relay looks for the request it
        // holds, and where the next request begins.
        QByteArray seenForHold;
        qsizetype nextForHold = 0;
        // Every request the client sent: what of them is not yet passed
        // whole, the operation of each one begun, in order, and how many of
        // them the scheduler answered.
        QByteArray unparsed;
        bool begun = false;  // the request at the start of `unparsed` was counted
        std::vector<int> asked;
        size_t answered = 0;
        // What the scheduler said, where the relay alters an answer: until
        // each answer is whole.
        QByteArray said;
        // Of what the client is to be told, the first `heldFrom` bytes may
        // go now, the rest only from `heldUntil` (-1: all of it).
        qsizetype heldFrom = -1;
        Clock::time_point heldUntil;
    };

    // How many bytes the paced relay may take from `link`'s client now.
    qint64 mayTake(const Link& link) const {
        if (pace_.bytesPerSecond <= 0) return 65536;
        const double seconds = std::chrono::duration<double>(Clock::now() - link.opened).count();
        return std::min<qint64>(65536, qint64(seconds * pace_.bytesPerSecond) - link.taken);
    }
    // Whether `link`'s answers may be passed on now.
    bool mayAnswer(const Link& link) const {
        const Clock::time_point now = Clock::now();
        return now >= link.lastSent + std::chrono::milliseconds(pace_.answerDelayMs) &&
               now >= link.lastSaid + std::chrono::milliseconds(pace_.answerByteEveryMs);
    }

    // The operation of a GET of a printer's description file, and of
    // another GET.
    static constexpr int kDescription = -2, kGet = -3;

    static int operationOf(SchedulerRequest request) {
        switch (request) {
            case SchedulerRequest::DefaultPrinter:
                return 0x4001;
            case SchedulerRequest::JobCreation:
                return 0x0005;
            case SchedulerRequest::DocumentSend:
                return 0x0006;
            case SchedulerRequest::JobCancel:
                return 0x0008;
            case SchedulerRequest::PrinterAttributes:
                return 0x000b;
            case SchedulerRequest::JobRelease:
                return 0x000d;
            case SchedulerRequest::PrinterDescription:
                break;
        }
        return kDescription;
    }

    // Where the body of the HTTP message whose headers `headers` (in lower
    // case) end at `body` in `s` ends: -1 where not all of it is in `s`.
    static qsizetype bodyEnd(const QByteArray& s, const QByteArray& headers, qsizetype body) {
        if (!headers.contains("transfer-encoding: chunked")) {
            const qsizetype length = headers.indexOf("content-length:");
            const qsizetype end =
                length < 0
                    ? body
                    : body + headers.mid(length + 15, headers.indexOf("\r\n", length) - length - 15)
                                 .trimmed()
                                 .toLongLong();
            return end <= s.size() ? end : -1;
        }
        for (qsizetype end = body;;) {
            const qsizetype line = s.indexOf("\r\n", end);
            if (line < 0) return -1;
            bool ok = false;
            const qsizetype size = s.mid(end, line - end).split(';')[0].toLongLong(&ok, 16);
            if (!ok) return -1;
            end = line + 2 + size + 2;
            if (end > s.size()) return -1;
            if (size == 0) return end;
        }
    }

    // The request that begins at `at` in `s`: its operation once it shows
    // (false before), and where it ends (-1 until all of it is in `s`).
    static bool requestAt(const QByteArray& s, qsizetype at, int* op, qsizetype* end) {
        const qsizetype head = s.indexOf("\r\n\r\n", at);
        if (head < 0) return false;
        const QByteArray headers = s.mid(at, head - at).toLower();
        const qsizetype body = head + 4;
        if (headers.startsWith("get ")) {
            *op = headers.left(headers.indexOf("\r\n")).contains(".ppd") ? kDescription : kGet;
            *end = body;
            return true;
        }
        // An IPP request: its operation is its body's third and fourth
        // bytes.
        qsizetype data = body;
        if (headers.contains("transfer-encoding: chunked")) {
            const qsizetype line = s.indexOf("\r\n", body);
            if (line < 0) return false;
            data = line + 2;
        }
        if (s.size() < data + 4) return false;
        *op = (uchar(s[data + 2]) << 8) | uchar(s[data + 3]);
        *end = bodyEnd(s, headers, body);
        return true;
    }

    // Whether the requests of `link` seen so far, from its next one on,
    // hold the one the relay stops at; moves past each one whole.
    bool holdsTheRequest(Link& link) const { return holds(link.seen, link.next, at_); }

    // Whether the requests in `s`, from `next` on, hold `at`; moves `next`
    // past each one whole.
    static bool holds(const QByteArray& s, qsizetype& next, SchedulerRequest at) {
        for (;;) {
            int op = 0;
            qsizetype end = -1;
            if (!requestAt(s, next, &op, &end)) return false;
            if (op == operationOf(at)) return true;
            if (end < 0) return false;
            next = end;
        }
    }

    // Counts each request `link`'s client began in `got`, and notes its
    // operation.
    void count(Link& link, const QByteArray& got) {
        link.unparsed.append(got);
        for (;;) {
            int op = 0;
            qsizetype end = -1;
            if (!requestAt(link.unparsed, 0, &op, &end)) return;
            if (!link.begun) {
                link.begun = true;
                link.asked.push_back(op);
                const std::lock_guard<std::mutex> hold(requestsLock_);
                requests_.push_back(Clock::now());
            }
            if (end < 0) return;
            {
                const std::lock_guard<std::mutex> hold(requestsLock_);
                whole_.push_back(op);
            }
            link.unparsed.remove(0, end);
            link.begun = false;
        }
    }

    // Passes on each answer of what the scheduler said on `link` once it is
    // whole, the one the relay alters altered.
    void answer(Link& link) {
        for (;;) {
            const qsizetype head = link.said.indexOf("\r\n\r\n");
            if (head < 0) return;
            const QByteArray headers = link.said.left(head).toLower();
            // An interim answer (100 Continue) has no body, and answers no
            // request whole.
            const bool interim = headers.startsWith("http/1.1 1");
            const qsizetype end = interim ? head + 4 : bodyEnd(link.said, headers, head + 4);
            if (end < 0) return;
            QByteArray whole = link.said.left(end);
            link.said.remove(0, end);
            const int op =
                interim || link.answered >= link.asked.size() ? 0 : link.asked[link.answered++];
            // A refusal is said to every such request, as a service that
            // refuses does.
            if (op != answered_ || (altered_ && !status_)) {
                link.client.pending.append(whole);
                continue;
            }
            altered_ = true;
            faulted_ = true;
            if (change_) {
                const QByteArray body = change_(whole.mid(head + 4));
                // Its length said anew.
                QByteArray top;
                for (const QByteArray& line : whole.left(head).split('\n')) {
                    const QByteArray field = line.trimmed().toLower();
                    if (status_ && top.isEmpty())
                        top = "HTTP/1.1 " + QByteArray::number(status_) + ' ' +
                              httpStatus(http_status_t(status_)) + "\r\n";
                    else if (!field.startsWith("content-length:") &&
                             !field.startsWith("transfer-encoding:"))
                        top += line.trimmed() + "\r\n";
                }
                link.client.pending.append(
                    top + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                continue;
            }
            link.client.pending.append(whole.left(head + 4));
            link.heldFrom = link.client.pending.size();
            link.heldUntil = Clock::now() + std::chrono::milliseconds(pace_.bodyPauseMs);
            link.client.pending.append(whole.mid(head + 4));
        }
    }

    // How much of what `link`'s client is to be told may go now.
    static qsizetype tellable(const Link& link) {
        return link.heldFrom >= 0 && Clock::now() < link.heldUntil ? link.heldFrom
                                                                   : link.client.pending.size();
    }

    // Answers the request `link` holds at once with the bare HTTP error
    // `status_`, as a service in front of the scheduler may, and ends the
    // connection once it is said: the request never reaches the scheduler,
    // and what more the program sends is not read.
    void refuseAtOnce(Link& link) {
        link.refused = true;
        link.server.pending.clear();
        link.client.pending.append("HTTP/1.1 " + QByteArray::number(status_) + ' ' +
                                   httpStatus(http_status_t(status_)) +
                                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }

    // Stopped before the request reaches it.
    void pause() { stopAndSeeStopped(cupsd_); }

    void accept() {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
        if (client < 0) return;
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(scheduler_);
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(client);
            if (server >= 0) ::close(server);
            return;
        }
        ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
        Link link;
        link.client.fd = client;
        link.server.fd = server;
        links_.push_back(std::move(link));
        ++connections_;
    }

    // Reads what `from` sent, `most` bytes at most, into `to`'s pending
    // data; false at its end.
    static bool readInto(Side& from, Side& to, qint64 most = 65536) {
        char buffer[65536];
        const ssize_t n =
            ::read(from.fd, buffer, size_t(std::clamp<qint64>(most, 0, sizeof buffer)));
        if (n > 0) {
            to.pending.append(buffer, n);
            return true;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }

    static bool writePending(Side& side, qsizetype most = -1) {
        if (side.pending.isEmpty()) return true;
        const qsizetype size = most < 0 ? side.pending.size() : std::min(most, side.pending.size());
        const ssize_t n = ::send(side.fd, side.pending.constData(), size_t(size), MSG_NOSIGNAL);
        if (n > 0) side.pending.remove(0, n);
        return n >= 0 || errno == EAGAIN || errno == EINTR;
    }

    void run() {
        while (!end_) {
            std::vector<pollfd> polled{{listener_, POLLIN, 0}};
            const bool stopped = stopped_;
            for (const Link& link : links_) {
                if (stopped) {
                    polled.push_back({link.client.fd, 0, 0});
                    polled.push_back({link.server.fd, 0, 0});
                    continue;
                }
                const bool take = !link.client.ended && !link.refused && mayTake(link) > 0;
                const bool answer = tellable(link) > 0 && mayAnswer(link);
                polled.push_back(
                    {link.client.fd, short((take ? POLLIN : 0) | (answer ? POLLOUT : 0)), 0});
                polled.push_back({link.server.fd,
                                  short((link.server.ended ? 0 : POLLIN) |
                                        (link.server.pending.isEmpty() ? 0 : POLLOUT)),
                                  0});
            }
            // A paced relay looks again soon: its rate and its delays pass.
            const bool paced = pace_.bytesPerSecond > 0 || pace_.answerDelayMs > 0 ||
                               pace_.answerByteEveryMs > 0 || pace_.bodyPauseMs > 0;
            if (::poll(polled.data(), polled.size(), paced ? 10 : 100) <= 0 && !paced) continue;
            if (polled[0].revents & POLLIN) accept();
            if (stopped) continue;
            for (size_t i = 0; i < links_.size() && 1 + 2 * i + 1 < polled.size(); ++i) {
                Link& link = links_[i];
                const short client = polled[1 + 2 * i].revents;
                const short server = polled[2 + 2 * i].revents;
                bool broken = false;
                if (client & (POLLIN | POLLHUP | POLLERR)) {
                    const qsizetype before = link.server.pending.size();
                    link.client.ended = !readInto(link.client, link.server, mayTake(link));
                    const qsizetype got = link.server.pending.size() - before;
                    if (got > 0) {
                        link.taken += got;
                        taken_ += got;
                        link.lastSent = Clock::now();
                        count(link, link.server.pending.mid(before));
                    }
                    if (fault_ != Fault::None && !faulted_ && got > 0) {
                        link.seen.append(link.server.pending.mid(before));
                        if (holdsTheRequest(link)) {
                            faulted_ = true;
                            if (fault_ == Fault::Pause)
                                pause();
                            else if (fault_ == Fault::Cut)
                                link.cutAfter = link.next + 512;  // `seen` is all it sent
                            else if (fault_ == Fault::RefuseAtOnce)
                                refuseAtOnce(link);
                            else
                                link.deaf = true;
                        }
                    }
                    // The request held reaches the scheduler once `hold_`
                    // returned: what was read is written after.
                    if (holdArmed_.load() && !held_ && got > 0) {
                        link.seenForHold.append(link.server.pending.mid(before));
                        if (holds(link.seenForHold, link.nextForHold, holdAt_)) {
                            held_ = true;
                            hold_();
                        }
                    }
                }
                if (link.cutAfter >= 0 && link.taken >= link.cutAfter) {
                    // What came past the cut never reaches the scheduler.
                    link.server.pending.chop(std::min<qsizetype>(link.taken - link.cutAfter,
                                                                 link.server.pending.size()));
                    writePending(link.server);
                    // Reset, not ended: both ends see the connection broken.
                    const linger reset{1, 0};
                    ::setsockopt(link.client.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                    ::setsockopt(link.server.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                    ::close(link.client.fd);
                    ::close(link.server.fd);
                    links_.erase(links_.begin() + qsizetype(i));
                    break;  // the polled entries no longer match
                }
                if (server & (POLLIN | POLLHUP | POLLERR)) {
                    if (answered_ == 0) {
                        link.server.ended = !readInto(link.server, link.client);
                    } else {
                        // Each answer whole before it is passed on.
                        Side said;
                        link.server.ended = !readInto(link.server, said);
                        link.said.append(said.pending);
                        answer(link);
                        if (link.server.ended)
                            link.client.pending.append(std::exchange(link.said, {}));
                    }
                    if (link.deaf) link.client.pending.clear();
                }
                if (link.refused) link.server.pending.clear();
                broken = !writePending(link.server);
                const qsizetype most = tellable(link);
                if (link.heldFrom >= 0 && most == link.client.pending.size()) link.heldFrom = -1;
                if (most > 0 && mayAnswer(link)) {
                    const qsizetype before = link.client.pending.size();
                    broken = broken ||
                             !writePending(link.client, pace_.answerByteEveryMs > 0 ? 1 : most);
                    const qsizetype told = before - link.client.pending.size();
                    if (told > 0) link.lastSaid = Clock::now();
                    if (link.heldFrom >= 0) link.heldFrom -= told;
                }
                // What the client sent reaches the scheduler before its end.
                if (link.client.ended && link.server.pending.isEmpty())
                    ::shutdown(link.server.fd, SHUT_WR);
                if (broken || (link.server.ended && link.client.pending.isEmpty()) ||
                    (link.client.ended && link.server.ended) ||
                    (link.refused && link.client.pending.isEmpty())) {
                    ::close(link.client.fd);
                    ::close(link.server.fd);
                    links_.erase(links_.begin() + qsizetype(i));
                    break;  // the polled entries no longer match
                }
            }
        }
    }

    quint16 scheduler_;
    pid_t cupsd_;
    SchedulerRequest at_;
    Fault fault_;
    SchedulerPace pace_;
    AnswerChange change_;
    int status_;
    // The operation whose first answer the relay alters (0: none), and
    // whether it has.
    int answered_ = 0;
    bool altered_ = false;
    mutable std::mutex requestsLock_;
    std::vector<Clock::time_point> requests_;
    std::vector<int> whole_;  // the operation of each request taken whole
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> faulted_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> holdArmed_{false};
    bool held_ = false;
    SchedulerRequest holdAt_ = SchedulerRequest::DefaultPrinter;
    std::function<void()> hold_;
    std::atomic<int> connections_{0};
    std::atomic<qint64> taken_{0};
    std::atomic<bool> end_{false};
    std::vector<Link> links_;
    std::thread thread_;
};

CupsQueue::CupsQueue() = default;

void CupsQueue::start() {
    if (!QFile::exists(kCupsd) || !QFile::exists(kPdfBackend) || !QFile::exists(kPdfDriver))
        GTEST_SKIP() << "cupsd or the cups-pdf queue is not installed (packages cups and "
                        "printer-driver-cups-pdf)";
    // The PDF backend runs only as root, and reads its settings for a
    // queue from the system's CUPS folder.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the cups-pdf backend runs only under a scheduler run as root";
    ASSERT_TRUE(server_.isValid());
    root_ = server_.path();
    for (const char* d : {"conf", "spool", "cache", "state", "log", "tmp", "out", "pdfspool"})
        ASSERT_TRUE(QDir(root_).mkpath(QLatin1String(d)));
    // Filters run as the lp user and must reach the spool and temporary files.
    for (const QString& d : {root_, root_ + "/conf", root_ + "/spool", root_ + "/cache",
                             root_ + "/state", root_ + "/log", root_ + "/out"})
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                     QFile::ExeOther);
    ::chmod(QFile::encodeName(root_ + "/tmp").constData(), 01777);

    queue_ = QStringLiteral("qftest%1").arg(::getpid());
    ASSERT_TRUE(writeText(root_ + "/conf/cups-files.conf", QStringLiteral(R"(ServerRoot %1/conf
RequestRoot %1/spool
CacheDir %1/cache
StateDir %1/state
TempDir %1/tmp
ErrorLog %1/log/error_log
AccessLog %1/log/access_log
PageLog %1/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
Sandboxing Relaxed
)")
                                                               .arg(root_)));
    // The cups-pdf driver with letter paper by default, and copies made
    // by the filters so that each copy is a page of the PDF.
    QFile driver(kPdfDriver);
    ASSERT_TRUE(driver.open(QIODevice::ReadOnly));
    QString ppd = QString::fromLatin1(driver.readAll());
    ppd.replace("*DefaultPageSize: A4", "*DefaultPageSize: Letter\n*cupsManualCopies: True");
    ppd.replace("*DefaultPageRegion: A4", "*DefaultPageRegion: Letter");
    ppd.replace("*DefaultImageableArea: A4", "*DefaultImageableArea: Letter");
    ppd.replace("*DefaultPaperDimension: A4", "*DefaultPaperDimension: Letter");
    // Two-sided printing, off by default, so that the device offers it.
    ppd.replace("*OpenUI *Resolution", R"(*OpenUI *Duplex/2-Sided Printing: PickOne
*OrderDependency: 10 AnySetup *Duplex
*DefaultDuplex: None
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex

*OpenUI *Resolution)");
    ASSERT_TRUE(writeText(root_ + "/queue.ppd", ppd));
    // The same on the driver's own default paper, A4.
    ppd.replace("*DefaultPageSize: Letter", "*DefaultPageSize: A4");
    ppd.replace("*DefaultPageRegion: Letter", "*DefaultPageRegion: A4");
    ppd.replace("*DefaultImageableArea: Letter", "*DefaultImageableArea: A4");
    ppd.replace("*DefaultPaperDimension: Letter", "*DefaultPaperDimension: A4");
    ASSERT_TRUE(writeText(root_ + "/queue-a4.ppd", ppd));

    // The port is free when chosen, but a scheduler of a test running beside
    // this one may take it first: ours then listens nowhere (it says so in
    // its log) and is started again on another port. Only ours is asked.
    const QString cupsdConf = QStringLiteral(R"(Listen 127.0.0.1:%1
Listen %2
LogLevel info
WebInterface No
Browsing Off
DefaultAuthType None
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
Order deny,allow
  </Limit>
</Policy>
)");
    bool answering = false;
    for (int attempt = 0; attempt < 8 && !answering; ++attempt) {
        const quint16 port = freeLoopbackPort();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(writeText(root_ + "/conf/cupsd.conf", cupsdConf.arg(port).arg(localSocket())));

        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(port));
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(port).toLatin1());
        // libcups keeps the scheduler it first found for the process: that
        // of an earlier test, gone.
        cupsSetServer(nullptr);

        const QString log = root_ + "/log/error_log";
        QFile::remove(log);
        cupsd_.setProcessEnvironment(env_);
        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        cupsd_.start(kCupsd, {"-f", "-c", root_ + "/conf/cupsd.conf", "-s",
                              root_ + "/conf/cups-files.conf"});
        if (!cupsd_.waitForStarted(10000))
            GTEST_SKIP() << "cupsd cannot run here: " << cupsd_.errorString().toStdString();
        QElapsedTimer wait;
        wait.start();
        bool portTaken = false;
        while (cupsd_.state() == QProcess::Running && wait.elapsed() < 15000 && !portTaken) {
            answering = listensOn(cupsd_.processId(), port) && run("lpstat", {"-r"});
            if (answering) break;
            QFile f(log);
            portTaken = f.open(QIODevice::ReadOnly) &&
                        f.readAll().contains("Unable to open listen socket for address");
            QThread::msleep(100);
        }
        if (answering) break;
        const bool ended = cupsd_.state() != QProcess::Running;
        cupsd_.kill();
        cupsd_.waitForFinished(5000);
        if (ended) GTEST_SKIP() << "cupsd cannot run here: " << cupsd_.readAll().toStdString();
        ASSERT_TRUE(portTaken) << "the scheduler does not answer";
    }
    ASSERT_TRUE(answering) << "no free port took the scheduler";
    addQueue(queue_);
}

void CupsQueue::addQueue(const QString& name, bool a4) {
    addQueueWith(name, root_ + (a4 ? "/queue-a4.ppd" : "/queue.ppd"));
}

void CupsQueue::addQueueWith(const QString& name, const QString& description) {
    // The queue's own settings: its PDF files go to our folder.
    const QString conf = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(name);
    pdfConfs_ << conf;
    ASSERT_TRUE(writeText(conf, QStringLiteral("Out %1/out\nAnonDirName %1/out\nSpool "
                                               "%1/pdfspool\nLog %1/log\nGrp root\n")
                                    .arg(root_)));
    // A scheduler that has just started answers before it takes queue
    // changes (it is still loading its state), so lpadmin is tried again
    // until it is accepted.
    const QStringList add = {"-p", name, "-E", "-v", "cups-pdf:/" + name, "-P", description};
    QString refusal;
    QElapsedTimer wait;
    wait.start();
    while (!run("lpadmin", add, &refusal) && wait.elapsed() < 30000) {
        ASSERT_EQ(cupsd_.state(), QProcess::Running)
            << "cupsd ended: " << cupsd_.readAll().toStdString();
        QThread::msleep(200);
    }
    ASSERT_TRUE(refusal.isEmpty()) << "lpadmin was refused for 30 s: " << refusal.toStdString();
}

void CupsQueue::addQueue(const QString& name, const QString& paper, int borderPoints,
                         bool onlyThatPaper) {
    QFile letter(root_ + "/queue.ppd");
    ASSERT_TRUE(letter.open(QIODevice::ReadOnly));
    QString ppd = QString::fromLatin1(letter.readAll());
    if (onlyThatPaper) {
        // Every paper's line but its own, and the clerk's own size, gone.
        QStringList kept;
        const QString own = QStringLiteral(" %1/").arg(paper);
        bool custom = false;  // inside the clerk's own size's code, to its *End
        for (const QString& line : ppd.split('\n')) {
            const bool sized = line.startsWith("*PageSize ") || line.startsWith("*PageRegion ") ||
                               line.startsWith("*ImageableArea ") ||
                               line.startsWith("*PaperDimension ");
            if (line.startsWith("*CustomPageSize True:")) custom = true;
            const bool skipped =
                custom || (sized && !line.contains(own)) || line.contains("CustomPageSize") ||
                line.startsWith("*MaxMediaWidth") || line.startsWith("*MaxMediaHeight");
            if (custom && line.startsWith("*End")) custom = false;
            if (skipped) continue;
            kept << (line.startsWith("*VariablePaperSize:")
                         ? QStringLiteral("*VariablePaperSize: False")
                         : line);
        }
        ppd = kept.join('\n');
    }
    for (const char* key : {"PageSize", "PageRegion", "ImageableArea", "PaperDimension"})
        ppd.replace(QStringLiteral("*Default%1: Letter").arg(QLatin1String(key)),
                    QStringLiteral("*Default%1: %2").arg(QLatin1String(key), paper));
    ppd.replace(QStringLiteral("*HWMargins: 0 0 0 0"),
                QStringLiteral("*HWMargins: %1 %1 %1 %1").arg(borderPoints));
    // Each paper's printed area, "left bottom right top" in points.
    static const QRegularExpression area(
        QStringLiteral(R"re(^(\*ImageableArea [^:]+: )"0 0 ([0-9.]+) ([0-9.]+)"$)re"),
        QRegularExpression::MultilineOption);
    QString bordered;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = area.globalMatch(ppd); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bordered += ppd.mid(from, m.capturedStart() - from);
        bordered += QStringLiteral("%1\"%2 %2 %3 %4\"")
                        .arg(m.captured(1))
                        .arg(borderPoints)
                        .arg(m.captured(2).toDouble() - borderPoints)
                        .arg(m.captured(3).toDouble() - borderPoints);
        from = m.capturedEnd();
    }
    bordered += ppd.mid(from);
    const QString file = root_ + "/" + name + ".ppd";
    ASSERT_TRUE(writeText(file, bordered));
    addQueueWith(name, file);
}

void CupsQueue::pauseScheduler() {
    if (cupsd_.state() == QProcess::Running) stopAndSeeStopped(pid_t(cupsd_.processId()));
}

void CupsQueue::pauseSchedulerAt(SchedulerRequest request) {
    relayWith(request, true);
}

void CupsQueue::loseAnswerTo(SchedulerRequest request) {
    relayWith(request, false);
}

void CupsQueue::cutConnectionAt(SchedulerRequest request) {
    relayThrough(std::make_unique<SchedulerRelay>(schedulerPort(), pid_t(cupsd_.processId()),
                                                  request, SchedulerRelay::Fault::Cut));
}

void CupsQueue::beforeRequest(SchedulerRequest request, std::function<void()> first) {
    ASSERT_TRUE(relay_) << "no relay to hold the request";
    relay_->holdFirst(request, std::move(first));
}

void CupsQueue::relayWith(SchedulerRequest request, bool pause) {
    relayThrough(std::make_unique<SchedulerRelay>(
        schedulerPort(), pid_t(cupsd_.processId()), request,
        pause ? SchedulerRelay::Fault::Pause : SchedulerRelay::Fault::LoseAnswer));
}

void CupsQueue::paceScheduler(SchedulerPace pace, bool overLocalSocket) {
    if (!overLocalSocket) {
        relayThrough(std::make_unique<SchedulerRelay>(schedulerPort(), pid_t(cupsd_.processId()),
                                                      SchedulerRequest::DefaultPrinter,
                                                      SchedulerRelay::Fault::None, pace));
        return;
    }
    ASSERT_NE(schedulerPort(), 0);
    const QString local = root_ + QStringLiteral("/paced.sock");
    relay_ = std::make_unique<SchedulerRelay>(schedulerPort(), pid_t(cupsd_.processId()),
                                              SchedulerRequest::DefaultPrinter,
                                              SchedulerRelay::Fault::None, pace, local);
    ASSERT_NE(relay_->port(), 0);
    qputenv("CUPS_SERVER", QFile::encodeName(local));
    cupsSetServer(nullptr);
}

quint16 CupsQueue::schedulerPort() const {
    return env_.value("CUPS_SERVER").section(':', 1).toUShort();
}

void CupsQueue::relayThrough(std::unique_ptr<SchedulerRelay> relay) {
    ASSERT_NE(schedulerPort(), 0);
    ASSERT_EQ(cupsd_.state(), QProcess::Running);
    relay_ = std::move(relay);
    ASSERT_NE(relay_->port(), 0);
    qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(relay_->port()).toLatin1());
    cupsSetServer(nullptr);
}

void CupsQueue::alterAnswerTo(SchedulerRequest request, AnswerChange change) {
    relayThrough(std::make_unique<SchedulerRelay>(schedulerPort(), pid_t(cupsd_.processId()),
                                                  request, SchedulerRelay::Fault::None,
                                                  SchedulerPace(), QString(), std::move(change)));
}

void CupsQueue::refuseAtOnce(SchedulerRequest request, int status) {
    relayThrough(std::make_unique<SchedulerRelay>(
        schedulerPort(), pid_t(cupsd_.processId()), request, SchedulerRelay::Fault::RefuseAtOnce,
        SchedulerPace(), QString(), AnswerChange(), status));
}

void CupsQueue::refuseAnswerTo(SchedulerRequest request, int status) {
    relayThrough(std::make_unique<SchedulerRelay>(
        schedulerPort(), pid_t(cupsd_.processId()), request, SchedulerRelay::Fault::None,
        SchedulerPace(), QString(), [](const QByteArray&) { return QByteArray(); }, status));
}

std::vector<std::chrono::steady_clock::time_point> CupsQueue::requestsRelayed() const {
    return relay_ ? relay_->requests() : std::vector<std::chrono::steady_clock::time_point>();
}

bool CupsQueue::tookWhole(SchedulerRequest request) const {
    return relay_ && relay_->tookWhole(request);
}

void CupsQueue::useLocalSocket() {
    qputenv("CUPS_SERVER", QFile::encodeName(localSocket()));
    cupsSetServer(nullptr);
}

int CupsQueue::connectionsRelayed() const {
    return relay_ ? relay_->connections() : 0;
}

bool CupsQueue::relayFaulted() const {
    return relay_ && relay_->faulted();
}

void CupsQueue::stopLink() {
    ASSERT_TRUE(relay_) << "no relay to stop";
    relay_->setStopped(true);
}

void CupsQueue::moveLink() {
    if (relay_) relay_->setStopped(false);
}

qint64 CupsQueue::bytesRelayed() const {
    return relay_ ? relay_->taken() : 0;
}

void CupsQueue::resumeScheduler() {
    if (cupsd_.state() == QProcess::Running) ::kill(pid_t(cupsd_.processId()), SIGCONT);
}

void CupsQueue::stopScheduler() {
    if (cupsd_.state() != QProcess::Running) return;
    resumeScheduler();  // a paused one would not take the signal to end
    cupsd_.terminate();
    if (!cupsd_.waitForFinished(10000)) cupsd_.kill();
    cupsd_.waitForFinished(5000);
}

CupsQueue::~CupsQueue() {
    relay_.reset();
    stopScheduler();
    for (const QString& conf : pdfConfs_) QFile::remove(conf);
    qunsetenv("CUPS_SERVER");
}

QStringList CupsQueue::outputs() const {
    QStringList pdfs;
    for (const QString& pdf : QDir(outFolder()).entryList({"*.pdf"}, QDir::Files))
        pdfs << outFolder() + '/' + pdf;
    return pdfs;
}

void CupsQueue::clearOutput() const {
    for (const QString& pdf : outputs()) QFile::remove(pdf);
}

bool CupsQueue::run(const QString& tool, const QStringList& args, QString* failure,
                    QString* said) const {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    QString why;
    if (!p.waitForFinished(30000)) {
        why =
            p.state() == QProcess::NotRunning ? p.errorString() : tool + " did not end within 30 s";
        p.kill();
        p.waitForFinished(5000);
    } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        why = QString::fromLocal8Bit(p.readAll()).trimmed();
        if (why.isEmpty()) why = QStringLiteral("exit code %1").arg(p.exitCode());
    }
    if (failure) *failure = why;
    if (said && why.isEmpty()) *said = QString::fromLocal8Bit(p.readAll()).trimmed();
    return why.isEmpty();
}

QString CupsQueue::jobs() const {
    QString said;
    QString failure;
    if (!run("lpstat", {"-W", "all", "-o", queue_}, &failure, &said))
        ADD_FAILURE() << "the queue's jobs cannot be read: " << failure.toStdString();
    return said;
}

QString CupsQueue::output() const {
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 60000) {
        const QStringList pdfs = outputs();
        if (!pdfs.isEmpty() && run("lpstat", {"-o"}) && jobsDone()) return pdfs.first();
        QThread::msleep(200);
    }
    ADD_FAILURE() << "no PDF came out of the queue";
    return {};
}

bool CupsQueue::jobsSettle() const {
    QElapsedTimer wait;
    wait.start();
    while (!jobsDone())
        if (wait.elapsed() > 60000)
            return false;
        else
            QThread::msleep(200);
    return true;
}

bool CupsQueue::jobsDone() const {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start("lpstat", {"-o"});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    return p.exitCode() == 0 && p.readAllStandardOutput().trimmed().isEmpty();
}

QString CupsQueue::allJobs() const {
    QString said;
    QString failure;
    if (!run("lpstat", {"-W", "all", "-o"}, &failure, &said))
        ADD_FAILURE() << "the jobs cannot be read: " << failure.toStdString();
    return said;
}

std::map<QString, QString> CupsQueue::lastJob(const QString& queue) const {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs,
                                   (queue.isEmpty() ? queue_ : queue).toLocal8Bit().constData(), 0,
                                   CUPS_WHICHJOBS_ALL);
    int id = 0;
    for (int i = 0; i < count; ++i) id = std::max(id, jobs[i].id);
    cupsFreeJobs(count, jobs);
    std::map<QString, QString> said;
    if (id == 0) return said;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                 QStringLiteral("ipp://localhost/jobs/%1").arg(id).toLatin1().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        if (ippGetGroupTag(a) != IPP_TAG_JOB || !ippGetName(a)) continue;
        char text[1024];
        ippAttributeString(a, text, sizeof text);
        said[QString::fromUtf8(ippGetName(a))] = QString::fromUtf8(text);
    }
    ippDelete(response);
    return said;
}

QString CupsQueue::spoolStop(NoRoomKind kind, const QString& folder) const {
    const QString cause =
        kind == NoRoomKind::FullDisk
            ? "the disk holding the temporary folder " + folder + " is full"
            : "it would be larger than this computer lets a file be in the temporary folder " +
                  folder;
    return "The job for the printer \"" + queue_ + "\" could not be written: " + cause +
           "; nothing was printed.";
}

}  // namespace qf::test
