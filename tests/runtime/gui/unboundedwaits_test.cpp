// A program whose libcups connects without it (built without handing
// libcups its own connecting and waits), as where the printing library
// binds its waits itself: the start check says so, and a print to a file
// reaches no scheduler from the window's thread, so that a service that
// does not answer cannot hold the window.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <string>

#include "harness/loopback.h"
#include "runtime/gui/jobdevice.h"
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
