// The printer thread: made once and kept; a task that outlasts its bound
// holds it, and the next is told at once rather than queued behind it; the
// window answers while it waits where asked to.
#include "runtime/gui/printerthread.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "harness/loopback.h"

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

// A window that counts the files dragged onto it.
class DropTarget : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }
    int drags = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override {
        ++drags;
        e->acceptProposedAction();
    }
};

// While a task runs, the window stays painted and runs its timers, both
// where it answers (the clerk's click on a progress window's Cancel comes
// the same way) and where it only waits. Where it only waits, neither a
// click, nor text an input method composed (a dead key, a compose
// sequence), nor a file dragged onto the window reaches it; after a moment
// a box of the wait's own offers a Cancel, which ends the task's questions
// at once.
TEST(PrinterThread, TheWindowIsPaintedWhileItWaits) {
    const struct {
        const char* name;
        bool answering;
        bool cancel;  // the clerk clicks the wait's Cancel
    } rows[] = {{"answering", true, false}, {"waiting", false, false}, {"cancelled", false, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        int ticks = 0;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start();
        QPushButton button;
        button.show();
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
        DropTarget target;
        target.show();
        QLineEdit field;
        field.show();
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/card.jpg"))});
        bool boxShown = false;
        QTimer clerk;
        clerk.setInterval(50);
        QObject::connect(&clerk, &QTimer::timeout, [&] {
            QTest::mouseClick(&button, Qt::LeftButton);
            QDragEnterEvent drag(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton,
                                 Qt::NoModifier);
            QApplication::sendEvent(&target, &drag);
            QInputMethodEvent composed;
            composed.setCommitString(QStringLiteral("\u00e9"));
            QApplication::sendEvent(&field, &composed);
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != "printerWait" || !w->isVisible()) continue;
                boxShown = true;
                if (r.cancel)
                    QTest::mouseClick(w->findChild<QPushButton*>("cancel"), Qt::LeftButton);
            }
        });
        clerk.start();
        // A moment longer than the box takes to show; where the clerk gives
        // up, a question to a scheduler that takes the connection and says
        // nothing, which his Cancel ends at once, not as a silence.
        int port = 0;
        const int silent = qf::test::listenOnLoopback(SOCK_STREAM, &port);
        ASSERT_GE(silent, 0);
        const unsigned silences = qf::rt::schedulerSilences();
        const bool ask = r.cancel;
        const PrinterTask ran = runOnPrinterThread(
            [ask, port] {
                if (!ask) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
                    return;
                }
                http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET,
                                            HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
                char line[256];
                if (http) httpGets(line, sizeof line, http);
                if (http) httpClose(http);
            },
            20000, r.answering);
        ::close(silent);
        EXPECT_EQ(qf::rt::schedulerSilences(), silences);
        clerk.stop();
        tick.stop();
        EXPECT_EQ(ran, r.cancel ? PrinterTask::Cancelled : PrinterTask::Done);
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(clicks > 0, r.answering);
        EXPECT_EQ(target.drags > 0, r.answering);
        EXPECT_EQ(field.text().isEmpty(), !r.answering) << field.text().toStdString();
        EXPECT_EQ(boxShown, !r.answering);
    }
}

// A task run for a chain of questions of the calling thread (a printer
// set-up's look-up) is part of that chain: its questions give up at the
// chain's end, not at a ceiling of their own, and the window waits for it
// no longer either, also where the task is then held where no bound
// reaches, its last sign of life just before the chain's end.
TEST(PrinterThread, ATaskOfAChainEndsWithTheChain) {
    const struct {
        const char* name;
        bool held;  // after its question, where no bound reaches
        PrinterTask ran;
        int withinMs;  // the chain's end, and the moment the window waits beyond it
    } rows[] = {{"asking", false, PrinterTask::Done, 1500 + 4 * qf::rt::kSchedulerTick},
                {"held after asking", true, PrinterTask::TooLate,
                 1500 + 1000 + 4 * qf::rt::kSchedulerTick}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A scheduler that says a byte now and then, never a whole line.
        int port = 0;
        const int listener = qf::test::listenOnLoopback(SOCK_STREAM, &port);
        ASSERT_GE(listener, 0);
        std::atomic<bool> end{false};
        std::thread dribble([listener, &end] {
            const int c = ::accept(listener, nullptr, nullptr);
            while (c >= 0 && !end && ::send(c, "x", 1, MSG_NOSIGNAL) == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (c >= 0) ::close(c);
        });
        const auto release = std::make_shared<QSemaphore>();
        const auto whole = std::make_shared<std::atomic<bool>>(true);
        PrinterTask ran = PrinterTask::Busy;
        QElapsedTimer took;
        {
            const qf::rt::SchedulerChain chain(1500);
            took.start();
            ran = runOnPrinterThread(
                [port, whole, release, held = r.held] {
                    http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET,
                                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
                    char line[256];
                    *whole = http && httpGets(line, sizeof line, http) != nullptr;
                    if (http) httpClose(http);
                    if (held) release->acquire();
                },
                qf::rt::kSchedulerWait, false);
        }
        const qint64 ms = took.elapsed();
        release->release();
        // The thread free again before the next row.
        QElapsedTimer freed;
        freed.start();
        while (runOnPrinterThread([] {}, 1000, false) == PrinterTask::Busy &&
               freed.elapsed() < 10000)
            QTest::qWait(20);
        EXPECT_EQ(ran, r.ran);
        EXPECT_LT(ms, r.withinMs);
        EXPECT_FALSE(*whole);
        EXPECT_EQ(qf::rt::schedulerFault(), qf::rt::SchedulerFault::TooSlow);
        end = true;
        ::shutdown(listener, SHUT_RDWR);
        dribble.join();
        ::close(listener);
    }
}

}  // namespace
