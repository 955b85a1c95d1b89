// The printer thread: made once and kept; a task that outlasts its bound
// holds it, and the next is told at once rather than queued behind it; the
// window answers while it waits where asked to.
#include "runtime/gui/printerthread.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTimer>
#include <memory>
#include <thread>

namespace {

using qf::rt::PrinterTask;
using qf::rt::runOnPrinterThread;

TEST(PrinterThread, ATaskThatOutlastsItsBoundHoldsItAndTheNextIsToldAtOnce) {
    std::thread::id first, later;
    ASSERT_EQ(runOnPrinterThread([&first] { first = std::this_thread::get_id(); }, 1000, false),
              PrinterTask::Done);
    EXPECT_NE(first, std::this_thread::get_id());

    // A task stuck where no bound reaches (as a name lookup of the host).
    const auto release = std::make_shared<QSemaphore>();
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(runOnPrinterThread([release] { release->acquire(); }, 200, false),
              PrinterTask::TooLate);
    EXPECT_LT(took.elapsed(), 5000);

    bool ran = false;
    took.restart();
    EXPECT_EQ(runOnPrinterThread([&ran] { ran = true; }, 1000, true), PrinterTask::Busy);
    EXPECT_LT(took.elapsed(), 500);
    EXPECT_FALSE(ran);

    // Free again once the stuck task ends: the same thread.
    release->release();
    QElapsedTimer freed;
    freed.start();
    PrinterTask next = PrinterTask::Busy;
    while (next == PrinterTask::Busy && freed.elapsed() < 10000)
        next = runOnPrinterThread([&later] { later = std::this_thread::get_id(); }, 1000, false);
    EXPECT_EQ(next, PrinterTask::Done);
    EXPECT_EQ(later, first);
}

// While a task runs, a window that answers runs its timers (the clerk's
// click on a progress window's Cancel comes the same way); one that only
// waits runs none.
TEST(PrinterThread, TheWindowAnswersWhileItWaitsWhereAsked) {
    for (const bool answering : {false, true}) {
        SCOPED_TRACE(answering ? "answering" : "waiting");
        int ticks = 0;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start();
        EXPECT_EQ(
            runOnPrinterThread([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); },
                               5000, answering),
            PrinterTask::Done);
        tick.stop();
        if (answering) {
            EXPECT_GT(ticks, 0);
        } else {
            EXPECT_EQ(ticks, 0);
        }
    }
}

}  // namespace
