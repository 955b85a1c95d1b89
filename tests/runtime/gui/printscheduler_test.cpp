// libcups' own connecting, from inside the library, goes through the
// program's: kept from the scheduler, a thread neither connects nor
// connects again, whichever function of libcups it calls.
#include "runtime/gui/printscheduler.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace {

// A scheduler that takes connections and says nothing: a listening
// socket on the loopback interface.
class Listener {
public:
    Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(fd_, 8) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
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
    int fd_;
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
