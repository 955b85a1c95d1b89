// libcups' own connecting, from inside the library, goes through the
// program's: kept from the scheduler, a thread neither connects nor
// connects again, whichever function of libcups it calls.
#include "runtime/gui/printscheduler.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "harness/loopback.h"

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

// A scheduler that says a byte of a line now and then, never falling
// silent, and ends the line after `bytes` of them; on a thread of its own.
class Dribbler {
public:
    Dribbler(int everyMs, int bytes) {
        fd_ = qf::test::listenOnLoopback(SOCK_STREAM, &port_);
        thread_ = std::thread([this, everyMs, bytes] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            for (int i = 0; i <= bytes && !end_; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
                const char b = i == bytes ? '\n' : 'x';
                if (::send(c, &b, 1, MSG_NOSIGNAL) != 1) break;
            }
            while (!end_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(c);
        });
    }
    ~Dribbler() {
        end_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    Dribbler(const Dribbler&) = delete;
    Dribbler& operator=(const Dribbler&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> end_{false};
    std::thread thread_;
};

// A scheduler that says a little now and then is never silent: a question
// to it waits for its whole answer, but a chain of questions gives up at
// its ceiling all the same, counted as a give-up and told as slowness.
TEST(PrintScheduler, AChainGivesUpAtItsCeilingOnASchedulerThatNeverFallsSilent) {
    const struct {
        const char* name;
        int ceiling;  // the chain's; 0: no chain
        bool answered;
    } rows[] = {{"no chain", 0, true}, {"a chain shorter than the answer", 1500, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A byte every 400 ms, the line whole after 3 s.
        const Dribbler scheduler(400, 7);
        ASSERT_NE(scheduler.port(), 0);
        std::optional<qf::rt::SchedulerChain> chain;
        if (r.ceiling) chain.emplace(r.ceiling);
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
            EXPECT_TRUE(qf::rt::schedulerTooSlow());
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
    EXPECT_FALSE(qf::rt::schedulerTooSlow());
}

}  // namespace
