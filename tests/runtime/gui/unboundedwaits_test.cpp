// A program whose libcups connects without it (built without handing
// libcups its own connecting and waits), as where the printing library
// binds its waits itself: the start check says so, and a print to a file
// reaches no scheduler from the window's thread, so that a service that
// does not answer cannot hold the window.

#include <arpa/inet.h>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include "runtime/gui/jobdevice.h"
#include "runtime/gui/printjob.h"
#include "runtime/gui/printscheduler.h"

namespace {

TEST(UnboundedWaits, APrintToAFileAsksNoScheduler) {
    // A scheduler that takes connections and says nothing.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
    qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(ntohs(a.sin_port)));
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

}  // namespace
