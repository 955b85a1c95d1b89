// libcups' own connecting, from inside the library, goes through the
// program's: kept from the scheduler, a thread neither connects nor
// connects again, whichever function of libcups it calls.
#include "runtime/gui/printscheduler.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "harness/loopback.h"
#include "runtime/gui/printerthread.h"

namespace {

// A scheduler that takes connections and says nothing: a listening
// socket on the loopback interface.
class Listener {
public:
    Listener() { fd_ = qf::test::listenOnLoopback(SOCK_STREAM | SOCK_NONBLOCK, &port_); }
    ~Listener() {
        if (fd_ >= 0) ::close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return port_; }
    // How many connections came since last asked.
    int taken() const {
        int n = 0;
        for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++n) ::close(c);
        return n;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// libcups' wrappers of its connecting functions, which call them inside
// the library: old names, kept by libcups for this.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
http_t* connectThroughLibcups(int port) {
    return httpConnect("127.0.0.1", port);
}
int reconnectThroughLibcups(http_t* http) {
    return httpReconnect(http);
}
#pragma GCC diagnostic pop

TEST(PrintScheduler, LibcupsConnectsAndConnectsAgainThroughTheProgram) {
    const Listener scheduler;
    ASSERT_NE(scheduler.port(), 0);
    http_t* http = connectThroughLibcups(scheduler.port());
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(scheduler.taken(), 1);
    const struct {
        const char* name;
        bool kept;    // the thread is kept from the scheduler
        bool nested;  // by a keeping that outlived another inside it
    } rows[] = {{"asking", false, false},
                {"kept from the scheduler", true, false},
                {"still kept once an inner keeping ended", true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::optional<qf::rt::NoSchedulerHere> kept;
        if (r.kept) kept.emplace();
        if (r.nested) {
            const qf::rt::NoSchedulerHere inner;
        }
        EXPECT_EQ(reconnectThroughLibcups(http), r.kept ? -1 : 0);
        http_t* another = connectThroughLibcups(scheduler.port());
        EXPECT_EQ(another == nullptr, r.kept);
        if (another) httpClose(another);
        EXPECT_EQ(scheduler.taken(), r.kept ? 0 : 2);
    }
    httpClose(http);
    // The program's own check at the start finds the same, connecting nothing.
    EXPECT_TRUE(qf::rt::schedulerWaitsBounded());
    EXPECT_EQ(scheduler.taken(), 0);
}

// A connection that the scheduler takes and says nothing on gives up,
// whether it was made blocking or not (libcups may wait longer between its
// calls back on a connection without blocking).
TEST(PrintScheduler, AConnectionGivesUpOnASilentSchedulerWithOrWithoutBlocking) {
    for (const int blocking : {1, 0}) {
        SCOPED_TRACE(blocking ? "blocking" : "without blocking");
        // A scheduler of each row's own, whose silence no other met.
        const Listener scheduler;
        ASSERT_NE(scheduler.port(), 0);
        http_t* http = httpConnect2("127.0.0.1", scheduler.port(), nullptr, AF_INET,
                                    HTTP_ENCRYPTION_IF_REQUESTED, blocking, 5000, nullptr);
        ASSERT_NE(http, nullptr);
        const unsigned silences = qf::rt::schedulerSilences();
        // Waited for on a thread of its own: one that never gives up fails
        // the test rather than hold it.
        auto ended = std::make_shared<std::promise<bool>>();
        std::future<bool> answer = ended->get_future();
        std::thread([http, ended] {
            char line[256];
            ended->set_value(httpGets(line, sizeof line, http) == nullptr);
        }).detach();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_TRUE(answer.get());
        EXPECT_EQ(qf::rt::schedulerSilences(), silences + 1);
        httpClose(http);
    }
}

}  // namespace

namespace {

// A scheduler of the test's own, on a thread of its own: `play` says what
// it says on the first connection it takes, which it then keeps open until
// the scheduler ends, where `play` answered true (else it closes it).
class PlayedScheduler {
public:
    using Play = std::function<bool(int connection, const std::atomic<bool>& end)>;
    explicit PlayedScheduler(Play play) {
        fd_ = qf::test::listenOnLoopback(SOCK_STREAM, &port_);
        thread_ = std::thread([this, play = std::move(play)] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            if (play(c, end_))
                while (!end_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(c);
        });
    }
    ~PlayedScheduler() {
        end_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    PlayedScheduler(const PlayedScheduler&) = delete;
    PlayedScheduler& operator=(const PlayedScheduler&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> end_{false};
    std::thread thread_;
};

// A scheduler that says a byte of a line now and then, never falling
// silent, and ends the line after `bytes` of them.
PlayedScheduler::Play dribbling(int everyMs, int bytes) {
    return [everyMs, bytes](int c, const std::atomic<bool>& end) {
        for (int i = 0; i <= bytes && !end; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
            const char b = i == bytes ? '\n' : 'x';
            if (::send(c, &b, 1, MSG_NOSIGNAL) != 1) break;
        }
        return true;
    };
}

// A scheduler that says a little now and then is never silent: a question
// to it waits for its whole answer, but a chain of questions gives up at
// its ceiling all the same, counted as a give-up and told as slowness. A
// chain begun anew (a set-up that opened, the clerk asking) has its whole
// ceiling again, also inside an outer chain that has ended meanwhile.
TEST(PrintScheduler, AChainGivesUpAtItsCeilingOnASchedulerThatNeverFallsSilent) {
    const struct {
        const char* name;
        int ceiling;  // the chain's; 0: no chain
        bool answered;
        bool anewInAnEndedChain = false;
    } rows[] = {{"no chain", 0, true},
                {"a chain shorter than the answer", 1500, false},
                {"a chain begun anew inside one that ended", qf::rt::kChainCeiling, true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A byte every 400 ms, the line whole after 3 s.
        const PlayedScheduler scheduler(dribbling(400, 7));
        ASSERT_NE(scheduler.port(), 0);
        std::optional<qf::rt::SchedulerChain> outer;
        if (r.anewInAnEndedChain) {
            outer.emplace(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        std::optional<qf::rt::SchedulerChain> chain;
        if (r.ceiling) chain.emplace(r.ceiling);
        if (r.anewInAnEndedChain) chain->restart();
        const unsigned silences = qf::rt::schedulerSilences();
        http_t* http = httpConnect2("127.0.0.1", scheduler.port(), nullptr, AF_INET,
                                    HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
        ASSERT_NE(http, nullptr);
        char line[256];
        const bool whole = httpGets(line, sizeof line, http) != nullptr;
        httpClose(http);
        EXPECT_EQ(whole, r.answered);
        EXPECT_EQ(qf::rt::schedulerSilences(), silences + (r.answered ? 0 : 1));
        if (!r.answered) {
            EXPECT_EQ(qf::rt::schedulerFault(), qf::rt::SchedulerFault::TooSlow);
        }
    }
}

// With encryption always, libcups sets a wait of its own for the
// encryption's set-up: a scheduler that takes the connection and says
// nothing there is given up on as silent, not taken for no scheduler.
TEST(PrintScheduler, AnEncryptionSetUpThatMeetsASilenceIsASilence) {
    const Listener scheduler;
    ASSERT_NE(scheduler.port(), 0);
    const unsigned silences = qf::rt::schedulerSilences();
    http_t* http = httpConnect2("127.0.0.1", scheduler.port(), nullptr, AF_INET,
                                HTTP_ENCRYPTION_ALWAYS, 1, 5000, nullptr);
    EXPECT_EQ(http, nullptr);
    if (http) httpClose(http);
    EXPECT_EQ(qf::rt::schedulerSilences(), silences + 1);
    EXPECT_EQ(qf::rt::schedulerFault(), qf::rt::SchedulerFault::Silent);
}

}  // namespace

namespace {

// A scheduler that answers the first request it reads with `parts`, a
// pause of `pauseMs` before each part after the first, and then says
// nothing more; a part "" ends the connection there instead.
PlayedScheduler::Play answering(QList<QByteArray> parts, int pauseMs) {
    return [parts = std::move(parts), pauseMs](int c, const std::atomic<bool>& end) {
        // The request whole: its headers, then the length they give.
        QByteArray request;
        char buffer[4096];
        for (qsizetype head = -1, need = -1; need < 0 || request.size() < need;) {
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, n);
            if (head < 0 && (head = request.indexOf("\r\n\r\n")) >= 0) {
                const QByteArray headers = request.left(head).toLower();
                const qsizetype at = headers.indexOf("content-length:");
                need = head + 4 +
                       (at < 0 ? 0 : headers.mid(at + 15).split('\r')[0].trimmed().toLongLong());
            }
        }
        for (qsizetype i = 0; i < parts.size() && !end; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            if (parts[i].isEmpty()) return false;
            if (::send(c, parts[i].constData(), size_t(parts[i].size()), MSG_NOSIGNAL) < 0) break;
        }
        return true;
    };
}

// An IPP attribute of `tag` named `name` with `value`.
QByteArray ippAttribute(char tag, const QByteArray& name, const QByteArray& value) {
    QByteArray a(1, tag);
    a += char(name.size() >> 8);
    a += char(name.size() & 0xff);
    a += name;
    a += char(value.size() >> 8);
    a += char(value.size() & 0xff);
    a += value;
    return a;
}

// The body of an IPP answer of success naming the default printer `name`,
// a name of type `tag`.
QByteArray defaultPrinterAnswer(const QByteArray& name, char tag = 0x42) {
    return QByteArray::fromHex("0200000000000001") + '\x01' +
           ippAttribute(0x47, "attributes-charset", "utf-8") +
           ippAttribute(0x48, "attributes-natural-language", "en") + '\x04' +
           ippAttribute(tag, "printer-name", name) + '\x03';
}

QByteArray answerHeaders(qsizetype length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
           QByteArray::number(length) + "\r\n\r\n";
}

// An answer is judged whole: a pause that the bound allows, between its
// headers and its body or inside its body, is waited out, and the answer
// read is the answer. What came that is no answer (a body that is none, a
// status line that is none, a printer named with what is no name) is told
// as such, and a connection broken off in the middle of the body as a
// service that does not answer.
TEST(PrintScheduler, AnAnswerIsJudgedWhole) {
    const QByteArray body = defaultPrinterAnswer("paced");
    const QByteArray headers = answerHeaders(body.size());
    const QByteArray wrongType = defaultPrinterAnswer("paced", 0x41);
    const QByteArray garbage(body.size(), 'x');
    const struct {
        const char* name;
        QList<QByteArray> parts;
        int pauseMs;
        qf::rt::PrinterLookup::Status status;
        qf::rt::SchedulerFault fault;  // where it had no answer
    } rows[] = {
        {"a pause between headers and body",
         {headers, body},
         300,
         qf::rt::PrinterLookup::Status::Known,
         qf::rt::SchedulerFault::Silent},
        {"a pause inside the body",
         {headers + body.left(20), body.mid(20)},
         300,
         qf::rt::PrinterLookup::Status::Known,
         qf::rt::SchedulerFault::Silent},
        {"a long pause between headers and body",
         {headers, body},
         4000,
         qf::rt::PrinterLookup::Status::Known,
         qf::rt::SchedulerFault::Silent},
        {"a body cut off with the connection",
         {headers + body.left(20), ""},
         300,
         qf::rt::PrinterLookup::Status::NoAnswer,
         qf::rt::SchedulerFault::Silent},
        {"a body that is no answer",
         {answerHeaders(garbage.size()), garbage},
         300,
         qf::rt::PrinterLookup::Status::NoAnswer,
         qf::rt::SchedulerFault::Unreadable},
        {"a status line that is none",
         {"garbage\r\n\r\n" + body},
         0,
         qf::rt::PrinterLookup::Status::NoAnswer,
         qf::rt::SchedulerFault::Unreadable},
        {"a printer named with what is no name",
         {answerHeaders(wrongType.size()), wrongType},
         0,
         qf::rt::PrinterLookup::Status::NoAnswer,
         qf::rt::SchedulerFault::Unreadable},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A scheduler of each row's own, whose silence no other met.
        const PlayedScheduler scheduler(answering(r.parts, r.pauseMs));
        ASSERT_NE(scheduler.port(), 0);
        qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(scheduler.port()));
        cupsSetServer(nullptr);
        const unsigned silences = qf::rt::schedulerSilences();
        const qf::rt::PrinterLookup found = qf::rt::lookUpPrinter({});
        EXPECT_EQ(found.status, r.status);
        EXPECT_EQ(qf::rt::schedulerSilences(), silences);
        if (r.status == qf::rt::PrinterLookup::Status::Known) {
            EXPECT_EQ(found.name, "paced");
        } else {
            EXPECT_EQ(qf::rt::schedulerFault(), r.fault);
        }
    }
    qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
}

// How a question had no answer stays with the thread that asked it: a
// question of another thread that meets another fault meanwhile (a print
// while a set-up is open) changes nothing here, and a task waited for on
// the printer thread tells its own to the thread that waited for it.
TEST(PrintScheduler, EachQuestionsFaultStaysWithItsTask) {
    const QByteArray garbage(40, 'x');
    const auto unreadable = [&garbage] {
        return PlayedScheduler::Play(answering({answerHeaders(garbage.size()), garbage}, 0));
    };
    const auto serve = [](const PlayedScheduler& scheduler) {
        qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(scheduler.port()));
        cupsSetServer(nullptr);
    };
    // Here: a chain that reaches its ceiling.
    {
        const PlayedScheduler scheduler(dribbling(400, 7));
        ASSERT_NE(scheduler.port(), 0);
        const qf::rt::SchedulerChain chain(1000);
        http_t* http = httpConnect2("127.0.0.1", scheduler.port(), nullptr, AF_INET,
                                    HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
        ASSERT_NE(http, nullptr);
        char line[256];
        EXPECT_EQ(httpGets(line, sizeof line, http), nullptr);
        httpClose(http);
    }
    ASSERT_EQ(qf::rt::schedulerFault(), qf::rt::SchedulerFault::TooSlow);
    // Elsewhere: an answer that cannot be read.
    {
        const PlayedScheduler scheduler(unreadable());
        ASSERT_NE(scheduler.port(), 0);
        serve(scheduler);
        qf::rt::SchedulerFault there = qf::rt::SchedulerFault::Silent;
        std::thread([&there] {
            EXPECT_EQ(qf::rt::lookUpPrinter({}).status, qf::rt::PrinterLookup::Status::NoAnswer);
            there = qf::rt::schedulerFault();
        }).join();
        EXPECT_EQ(there, qf::rt::SchedulerFault::Unreadable);
    }
    EXPECT_EQ(qf::rt::schedulerFault(), qf::rt::SchedulerFault::TooSlow);
    // The printer thread's, for this thread.
    {
        const PlayedScheduler scheduler(unreadable());
        ASSERT_NE(scheduler.port(), 0);
        serve(scheduler);
        EXPECT_EQ(qf::rt::lookUpPrinterThere({}).status, qf::rt::PrinterLookup::Status::NoAnswer);
    }
    EXPECT_EQ(qf::rt::schedulerFault(), qf::rt::SchedulerFault::Unreadable);
    qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
}

// What the scheduler says of a refusal is shown as one line of text: what
// is no text (control characters, a terminal's colour sequences,
// bidirectional overrides) left out, a long one cut at a word.
TEST(PrintScheduler, TheServicesWordsAreOneLineOfText) {
    QByteArray longWords;
    for (int i = 0; i < 500; ++i) longWords += "refused ";
    const QString cut = qf::rt::serviceWords(longWords.constData());
    EXPECT_LE(cut.size(), 201);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(cut.chopped(1).endsWith("refused")) << cut.toStdString();
    const struct {
        const char* said;
        const char* shown;
    } rows[] = {
        {"Printer \"p\" is not accepting jobs.", "Printer \"p\" is not accepting jobs."},
        {"line one\nline two\r\n\tand three", "line one line two and three"},
        {"bell\x07 escape\x1b[31m red", "bell escape red"},
        {"\x1b[1;31mRED \x1b[0m and \x1b[1;", "RED and [1;"},
        {"right\xe2\x80\xae"
         "to left",
         "right to left"},
        {"caf\xc3\xa9 \xf0\x9f\x96\xa8", "caf\xc3\xa9 \xf0\x9f\x96\xa8"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(qf::rt::serviceWords(r.said).toStdString(), std::string(r.shown)) << r.said;
}

}  // namespace
