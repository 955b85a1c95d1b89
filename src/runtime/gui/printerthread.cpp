#include "runtime/gui/printerthread.h"

#include <cups/cups.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "runtime/gui/printscheduler.h"

namespace qf::rt {

namespace {

using Clock = std::chrono::steady_clock;

// How much longer than its bound a task is waited for: the tick at which
// its last question gives up, and the task's own work after.
constexpr auto kSlack = std::chrono::milliseconds(1000);

// One task's end, shared by the thread that runs it and the one waiting.
struct Ending {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    QPointer<QEventLoop> loop;  // touched on the window's thread only
};

// The thread and the task it runs, made once and never destroyed: the
// thread may still wait on them as the program ends.
struct Worker {
    std::mutex lock;
    std::condition_variable wake;
    std::function<void()> task;
    std::function<void()> ended;  // told once the thread is free again
    bool busy = false;
    bool started = false;

    void run() {
        for (;;) {
            std::function<void()> next, tell;
            {
                std::unique_lock<std::mutex> hold(lock);
                wake.wait(hold, [this] { return bool(task); });
                next = std::move(task);
                tell = std::move(ended);
                task = nullptr;
                ended = nullptr;
            }
            next();
            // Free before its caller hears of it: the next task may come at
            // once.
            {
                const std::lock_guard<std::mutex> hold(lock);
                busy = false;
            }
            tell();
        }
    }
};

Worker& worker() {
    static auto* const w = new Worker;
    return *w;
}

void finish(const std::shared_ptr<Ending>& ending) {
    {
        const std::lock_guard<std::mutex> hold(ending->lock);
        ending->finished = true;
    }
    ending->done.notify_all();
    // A window that answers while it waits is woken on its own thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [ending] {
                if (ending->loop) ending->loop->quit();
            },
            Qt::QueuedConnection);
}

// Hands `task` to the thread, and `ended` to tell once the thread is free
// again: false, not given, where it is busy, or where no thread can start
// (`started` false then).
bool handOver(std::function<void()> task, std::function<void()> ended, bool* started) {
    Worker& w = worker();
    const std::lock_guard<std::mutex> hold(w.lock);
    if (w.busy) {
        *started = true;
        return false;
    }
    if (!w.started) {
        try {
            std::thread([&w] { w.run(); }).detach();
            w.started = true;
        } catch (const std::system_error&) {
            *started = false;
            return false;
        }
    }
    *started = true;
    w.busy = true;
    w.task = std::move(task);
    w.ended = std::move(ended);
    w.wake.notify_one();
    return true;
}

}  // namespace

PrinterTask runOnPrinterThread(const std::function<void()>& task, int bound, bool answering,
                               TaskThread thread, const SignOfLife* alive) {
    // The task's signs of life, the scheduler's among them: shared with the
    // task, which may go on alone.
    const auto life = std::make_shared<SignOfLife>();
    markLife(*life);
    const auto run = [life, alive](const std::function<void()>& work) {
        const SchedulerTask questions(
            alive ? SchedulerTask::AfterSilence::AskOn : SchedulerTask::AfterSilence::AskNoMore,
            life.get());
        work();
    };
    if (thread == TaskThread::Calling) {
        run(task);
        return PrinterTask::Done;
    }
    const auto ending = std::make_shared<Ending>();
    bool started = false;
    const bool given = handOver(
        [task, run] {
            // The scheduler as the environment names it now, on a
            // connection of this task's own.
            cupsSetServer(nullptr);
            run(task);
        },
        [ending] { finish(ending); }, &started);
    if (!given && started) return PrinterTask::Busy;
    if (!given) {
        run(task);
        return PrinterTask::Done;
    }
    // When the window stops waiting: the bound from the task's last sign
    // of life.
    const auto wait = std::chrono::milliseconds(bound);
    const auto end = [life, wait, alive] {
        Clock::rep last = life->load();
        if (alive) last = std::max(last, alive->load());
        return Clock::time_point(Clock::duration(last)) + wait + kSlack;
    };
    const auto finished = [&ending] {
        const std::lock_guard<std::mutex> hold(ending->lock);
        return ending->finished;
    };
    if (answering) {
        QEventLoop loop;
        ending->loop = &loop;
        QTimer watch;
        watch.setInterval(kSchedulerTick / 2);
        QObject::connect(&watch, &QTimer::timeout, &loop, [&loop, &end] {
            if (Clock::now() >= end()) loop.quit();
        });
        watch.start();
        if (!finished()) loop.exec();
        ending->loop = nullptr;
        return finished() ? PrinterTask::Done : PrinterTask::TooLate;
    }
    std::unique_lock<std::mutex> hold(ending->lock);
    while (!ending->finished && Clock::now() < end())
        ending->done.wait_until(hold, std::min(end(), Clock::now() + kSlack));
    return ending->finished ? PrinterTask::Done : PrinterTask::TooLate;
}

}  // namespace qf::rt
