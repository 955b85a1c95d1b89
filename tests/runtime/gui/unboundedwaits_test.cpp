// A program whose libcups connects without it (built without handing
// libcups its own connecting and waits), as where the printing library
// binds its waits itself: the start check says so, and a print to a file
// reaches no scheduler from the window's thread, so that a service that
// does not answer cannot hold the window.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "harness/loopback.h"
#include "harness/modal.h"
#include "harness/printsetup.h"
#include "runtime/gui/jobdevice.h"
#include "runtime/gui/printersetup.h"
#include "runtime/gui/printjob.h"
#include "runtime/gui/printscheduler.h"

namespace {

TEST(UnboundedWaits, APrintToAFileAsksNoScheduler) {
    // A scheduler that takes connections and says nothing.
    int port = 0;
    const int silent = qf::test::listenOnLoopback(SOCK_STREAM | SOCK_NONBLOCK, &port);
    ASSERT_GE(silent, 0);
    qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(port));
    cupsSetServer(nullptr);

    EXPECT_FALSE(qf::rt::schedulerWaitsBounded());
    // A wait of libcups' own that never ends fails the test rather than
    // hold it.
    ::alarm(60);
    QTemporaryDir dir;
    const QString file = dir.filePath("sheet.pdf");
    // As a job gets its device where the clerk chose the file, and prints.
    const std::unique_ptr<QPrinter> chosen = qf::rt::fileDevice(file);
    QString stop;
    const std::unique_ptr<QPrinter> device = qf::rt::makeJobDevice(chosen.get(), false, &stop);
    ASSERT_TRUE(device);
    EXPECT_EQ(stop, "");
    qf::rt::PrintJob job(*device);
    EXPECT_TRUE(job.run([&job] {
        if (QPainter* painter = job.painter()) painter->fillRect(0, 0, 300, 300, Qt::black);
    })) << job.report().toStdString();
    ::alarm(0);
    EXPECT_TRUE(QFileInfo::exists(file));
    // No connection reached the scheduler.
    EXPECT_LT(::accept(silent, nullptr, nullptr), 0);
    ::close(silent);
    qunsetenv("CUPS_SERVER");
}

// A print service that answers every question at once, on every
// connection, that it knows the printer "answering".
class AnsweringService {
public:
    AnsweringService() {
        fd_ = qf::test::listenOnLoopback(SOCK_STREAM, &port_);
        thread_ = std::thread([this] {
            for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;)
                connections_.emplace_back([this, c] { answer(c); });
        });
    }
    ~AnsweringService() {
        end_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        for (std::thread& t : connections_) t.join();
        ::close(fd_);
    }
    AnsweringService(const AnsweringService&) = delete;
    AnsweringService& operator=(const AnsweringService&) = delete;

    int port() const { return port_; }

private:
    // Each request on the connection `c`, whole, answered.
    void answer(int c) {
        const QByteArray body = QByteArray::fromHex("0200000000000001") + '\x01' +
                                attribute(0x47, "attributes-charset", "utf-8") +
                                attribute(0x48, "attributes-natural-language", "en") + '\x04' +
                                attribute(0x42, "printer-name", "answering") + '\x03';
        const QByteArray answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body;
        QByteArray got;
        char buffer[4096];
        while (!end_) {
            pollfd in{c, POLLIN, 0};
            if (::poll(&in, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, n);
            const qsizetype head = got.indexOf("\r\n\r\n");
            if (head < 0) continue;
            const QByteArray headers = got.left(head).toLower();
            const qsizetype at = headers.indexOf("content-length:");
            const qsizetype need =
                head + 4 +
                (at < 0 ? 0 : headers.mid(at + 15).split('\r')[0].trimmed().toLongLong());
            if (got.size() < need) continue;
            got.remove(0, need);
            if (::send(c, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL) < 0) break;
        }
        ::close(c);
    }

    static QByteArray attribute(char tag, const QByteArray& name, const QByteArray& value) {
        return QByteArray(1, tag) + char(name.size() >> 8) + char(name.size() & 0xff) + name +
               char(value.size() >> 8) + char(value.size() & 0xff) + value;
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> end_{false};
    std::thread thread_;
    std::vector<std::thread> connections_;
};

// Where the toolkit is kept from the service, a printer's set-up offers a
// file only, though the service answers: a question of another thread that
// gives up while it is open (a late give-up) neither closes it nor throws
// away the file the clerk types there, which the print then writes.
TEST(UnboundedWaits, AFileTypedInASetupIsPrintedToWhateverGivesUpElsewhere) {
    const AnsweringService service;
    ASSERT_NE(service.port(), 0);
    int port = 0;
    const int silent = qf::test::listenOnLoopback(SOCK_STREAM | SOCK_NONBLOCK, &port);
    ASSERT_GE(silent, 0);
    qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(service.port()));
    cupsSetServer(nullptr);
    ::alarm(60);
    QTemporaryDir dir;
    const QString file = dir.filePath("typed.pdf");
    // A device made while the service did not answer, for the printer
    // "answering": it writes no file yet.
    const std::unique_ptr<QPrinter> device = qf::rt::fileDevice({});
    QWidget window;
    window.show();
    std::thread elsewhere;
    qf::test::StandingAnswer setups(qf::test::isPrintSetup, [&](QWidget* w) {
        qf::test::typeFileAfterAGiveUpElsewhere(
            w, elsewhere,
            [port] {
                cupsSetServer((QByteArray("127.0.0.1:") + QByteArray::number(port)).constData());
                qf::rt::lookUpPrinter(QStringLiteral("answering"));
            },
            file);
    });
    QString stop;
    const qf::rt::SetupEnd end = qf::rt::runPrinterSetup(
        qf::rt::SetupKind::Printer, *device, &window, &stop, false, QStringLiteral("answering"));
    if (elsewhere.joinable()) elsewhere.join();
    EXPECT_EQ(int(end), int(qf::rt::SetupEnd::Accepted)) << stop.toStdString();
    ASSERT_TRUE(qf::rt::writesFile(*device));
    EXPECT_EQ(device->outputFileName(), file);
    const std::unique_ptr<QPrinter> job = qf::rt::makeJobDevice(device.get(), false, &stop);
    ASSERT_TRUE(job) << stop.toStdString();
    qf::rt::PrintJob print(*job);
    EXPECT_TRUE(print.run([&print] {
        if (QPainter* painter = print.painter()) painter->fillRect(0, 0, 300, 300, Qt::black);
    })) << print.report().toStdString();
    ::alarm(0);
    EXPECT_TRUE(QFileInfo::exists(file));
    ::close(silent);
    qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
}

// Kept from the scheduler, the thread names libcups a scheduler that refuses
// at once, also inside a keeping that ends within another, and the
// environment's again only once the outermost ends.
TEST(UnboundedWaits, ANestedKeepingLeavesTheSchedulerNamedNone) {
    qputenv("CUPS_SERVER", "127.0.0.1:9");
    cupsSetServer(nullptr);
    const std::string environment = cupsServer();
    std::string inner, between, after;
    {
        const qf::rt::NoSchedulerHere outer;
        {
            const qf::rt::NoSchedulerHere nested;
            inner = cupsServer();
        }
        between = cupsServer();
    }
    after = cupsServer();
    EXPECT_EQ(inner, "/dev/null");
    EXPECT_EQ(between, "/dev/null");
    EXPECT_EQ(after, environment);
    qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
}

}  // namespace
