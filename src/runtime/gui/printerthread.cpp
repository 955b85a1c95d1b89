#include "runtime/gui/printerthread.h"

#include <cups/cups.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "runtime/gui/paintingthreads.h"
#include "runtime/gui/printscheduler.h"
#include "runtime/gui/toolkitthreads.h"
#include "runtime/gui/windowinput.h"

namespace qf::rt {

namespace {

using Clock = std::chrono::steady_clock;

// How much longer than its bound a task is waited for: the tick at which
// its last question gives up, and the task's own work after.
constexpr auto kSlack = std::chrono::milliseconds(1000);
// How long the window waits before it offers the clerk a Cancel: a service
// that answers at once shows nothing.
constexpr int kOfferCancelAfter = 1000;

thread_local bool onPrinterThread = false;

// One task's end, shared by the thread that runs it and the one waiting.
struct Ending {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    QPointer<QEventLoop> loop;  // touched on the window's thread only
};

// How often, between tasks, the thread asks again for the jobs sends gave
// up on, and how long each time at most: a task handed meanwhile waits no
// longer than that (a connection being made cannot be broken off).
constexpr auto kAskAgainAfter = std::chrono::milliseconds(kSchedulerWait);
constexpr int kAskAgainFor = 2000;

// The thread and the task it runs, made once and never destroyed: the
// thread may still wait on them as the program ends.
struct Worker {
    std::mutex lock;
    std::condition_variable wake;
    std::function<void()> task;
    std::function<void()> ended;  // told once the thread is free again
    bool busy = false;
    bool started = false;
    // Asking again for jobs given up on: a task handed meanwhile sets
    // `yield`, which ends those questions at once, and runs next.
    bool askingAgain = false;
    std::atomic<bool> yield{false};

    void run() {
        onPrinterThread = true;
        for (;;) {
            std::function<void()> next, tell;
            {
                std::unique_lock<std::mutex> hold(lock);
                // Jobs a send left where the scheduler did not answer are
                // cancelled once it answers again: asked for between tasks.
                if (!task && givenUpJobsWait())
                    wake.wait_for(hold, kAskAgainAfter, [this] { return bool(task); });
                else
                    wake.wait(hold, [this] { return bool(task); });
                if (!task) {
                    busy = askingAgain = true;
                    yield = false;
                } else {
                    next = std::move(task);
                    tell = std::move(ended);
                    task = nullptr;
                    ended = nullptr;
                }
            }
            if (!next) {
                {
                    const SchedulerChain round(kAskAgainFor);
                    cancelGivenUpJobs(&yield);
                }
                const std::lock_guard<std::mutex> hold(lock);
                askingAgain = false;
                busy = bool(task);  // a task handed meanwhile runs next
                continue;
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
bool handOver(std::function<void()> task, std::function<void()> ended, bool* started,
              bool leaveRoom) {
    Worker& w = worker();
    const std::lock_guard<std::mutex> hold(w.lock);
    // Only a task of the clerk's holds the thread: asking again for jobs
    // given up on gives way at once.
    if (w.busy && !w.askingAgain) {
        *started = true;
        return false;
    }
    // The toolkit's own threads, which it waits for for ever, go first.
    if (!w.started && leaveRoom && startableThreads(kToolkitThreads + 1) <= kToolkitThreads) {
        *started = false;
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
    if (w.askingAgain) w.yield = true;
    w.task = std::move(task);
    w.ended = std::move(ended);
    w.wake.notify_one();
    return true;
}

// While the window's thread waits for the printer thread, and what the
// clerk does may reach only the wait's own box: the window stays painted,
// its timers run, and no click or key starts anything in it meanwhile.
class OnlyTheBox : public QObject {
public:
    OnlyTheBox() { qApp->installEventFilter(this); }
    ~OnlyTheBox() override { qApp->removeEventFilter(this); }
    OnlyTheBox(const OnlyTheBox&) = delete;
    OnlyTheBox& operator=(const OnlyTheBox&) = delete;

    QPointer<QWidget> box;

protected:
    bool eventFilter(QObject* to, QEvent* e) override {
        if (!isWindowInput(e)) return false;
        if (box &&
            (to == box->windowHandle() ||
             (to->isWidgetType() && (to == box || box->isAncestorOf(static_cast<QWidget*>(to))))))
            return false;
        return true;
    }
};

// The wait's box: the clerk may give up waiting for the printing service.
QDialog* waitBox(const std::function<void()>& cancel) {
    auto* box = new QDialog(QApplication::activeWindow());
    box->setObjectName(QStringLiteral("printerWait"));
    box->setWindowTitle(QStringLiteral("Quillfern"));
    auto* layout = new QVBoxLayout(box);
    auto* words =
        new QLabel(QCoreApplication::translate(
                       "qf::rt::PrintJob", "Waiting for the printing service of this computer..."),
                   box);
    layout->addWidget(words);
    auto* button = new QPushButton(QCoreApplication::translate("qf::rt::PrintJob", "Cancel"), box);
    button->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(button, 0, Qt::AlignRight);
    QObject::connect(button, &QPushButton::clicked, box, [button, cancel] {
        button->setEnabled(false);
        cancel();
    });
    QObject::connect(box, &QDialog::rejected, box, [button, cancel] {
        button->setEnabled(false);
        cancel();
    });
    return box;
}

}  // namespace

PrinterTask runOnPrinterThread(const std::function<void()>& task, int bound, bool answering,
                               TaskThread thread, const SignOfLife* alive,
                               std::shared_ptr<std::atomic<bool>> abandon) {
    // The task's signs of life, the scheduler's among them: shared with the
    // task, which may go on alone.
    const auto life = std::make_shared<SignOfLife>();
    markLife(*life);
    const Clock::time_point began = Clock::now();
    // A task that is a chain of questions is part of the caller's chain,
    // where one runs: both end at its ceiling.
    const Clock::time_point chainEnd =
        std::min(SchedulerChain::endHere(), began + std::chrono::milliseconds(kChainCeiling));
    // A task that is no send ends its questions at the clerk's Cancel; a
    // send is given its caller's flag, and decides itself.
    const bool ownFlag = !abandon;
    if (ownFlag) abandon = std::make_shared<std::atomic<bool>>(false);
    // How its questions that had no answer ended, for the words the window
    // tells: the task's own, whatever other threads ask meanwhile.
    const auto faults = std::make_shared<FaultRecord>(-1);
    const auto run = [life, alive, abandon, ownFlag, chainEnd,
                      faults](const std::function<void()>& work) {
        const SchedulerTask questions(
            alive ? SchedulerTask::AfterSilence::AskOn : SchedulerTask::AfterSilence::AskNoMore,
            life.get(), ownFlag ? abandon.get() : nullptr, faults.get());
        std::optional<SchedulerChain> chain;
        if (!alive) chain.emplace(kChainCeiling, chainEnd);
        work();
    };
    // On the printer thread itself, a task is part of the one it runs.
    if (onPrinterThread) {
        task();
        return PrinterTask::Done;
    }
    if (thread == TaskThread::Calling) {
        run(task);
        return PrinterTask::Done;
    }
    // The scheduler as the calling thread asks it: libcups keeps what it
    // asks with for each thread.
    const http_encryption_t encryption = cupsEncryption();
    const auto ending = std::make_shared<Ending>();
    bool started = false;
    const bool given = handOver(
        [task, run, encryption] {
            // The scheduler as the environment names it now, on a
            // connection of this task's own.
            cupsSetServer(nullptr);
            cupsSetEncryption(encryption);
            run(task);
        },
        [ending] { finish(ending); }, &started, thread == TaskThread::PrinterIfRoom);
    if (!given && started) return PrinterTask::Busy;
    if (!given) {
        run(task);
        return PrinterTask::Done;
    }
    // When the window stops waiting: the bound from the task's last sign
    // of life, and for a chain of questions its ceiling at the latest.
    const auto wait = std::chrono::milliseconds(bound);
    const auto end = [life, wait, alive, chainEnd] {
        Clock::rep last = life->load();
        if (alive) last = std::max(last, alive->load());
        Clock::time_point until = Clock::time_point(Clock::duration(last)) + wait;
        if (!alive) until = std::min(until, chainEnd);
        return until + kSlack;
    };
    // A task not ended in time is, for the window, one whose service fell
    // silent, or answered too slowly where the chain's ceiling passed,
    // unless one of its questions said which as it gave up.
    const auto tooLate = [&] {
        int none = -1;
        faults->compare_exchange_strong(
            none, int(!alive && Clock::now() >= chainEnd ? SchedulerFault::TooSlow
                                                         : SchedulerFault::Silent));
        takeFault(*faults);
        return PrinterTask::TooLate;
    };
    const auto finished = [&ending] {
        const std::lock_guard<std::mutex> hold(ending->lock);
        return ending->finished;
    };
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        bool cancelled = false;
        QEventLoop loop;
        ending->loop = &loop;
        QTimer watch;
        watch.setInterval(kSchedulerTick / 2);
        QObject::connect(&watch, &QTimer::timeout, &loop, [&loop, &end] {
            if (Clock::now() >= end()) loop.quit();
        });
        watch.start();
        std::optional<OnlyTheBox> guard;
        // Its window's child: gone with it, should that window go first.
        QPointer<QDialog> box;
        QTimer offer;
        if (!answering) {
            guard.emplace();
            offer.setSingleShot(true);
            offer.setInterval(kOfferCancelAfter);
            QObject::connect(&offer, &QTimer::timeout, &loop, [&] {
                box = waitBox([&cancelled, abandon] {
                    cancelled = true;
                    abandon->store(true);
                });
                guard->box = box.data();
                box->show();
            });
            offer.start();
        }
        while (!finished() && Clock::now() < end()) loop.exec();
        ending->loop = nullptr;
        // Gone from the screen, and the windows it covered drawn again,
        // before the window's thread goes on, which may wait without
        // painting next (a printer set-up's own questions): no Cancel stands
        // there that could not answer.
        if (box) {
            box->hide();
            QGuiApplication::sync();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) w->repaint();
        }
        delete box.data();
        if (!finished()) return tooLate();
        takeFault(*faults);
        return cancelled && ownFlag ? PrinterTask::Cancelled : PrinterTask::Done;
    }
    std::unique_lock<std::mutex> hold(ending->lock);
    while (!ending->finished && Clock::now() < end())
        ending->done.wait_until(hold, std::min(end(), Clock::now() + kSlack));
    if (!ending->finished) {
        hold.unlock();
        return tooLate();
    }
    takeFault(*faults);
    return PrinterTask::Done;
}

PrinterLookup lookUpPrinterThere(const QString& name, bool* cancelled) {
    const auto found = std::make_shared<PrinterLookup>();
    found->status = PrinterLookup::Status::NoAnswer;
    const PrinterTask ran =
        runOnPrinterThread([found, name] { *found = lookUpPrinter(name); }, kSchedulerWait, false);
    if (cancelled) *cancelled = ran == PrinterTask::Cancelled;
    if (ran != PrinterTask::Done) {
        PrinterLookup none;
        none.status = PrinterLookup::Status::NoAnswer;
        return none;
    }
    return *found;
}

QString printerWaitCancelled(const QString& name) {
    if (name.isEmpty())
        return QCoreApplication::translate("qf::rt::PrintJob",
                                           "The wait for the printing service of this computer "
                                           "was cancelled. Nothing was printed.");
    return QCoreApplication::translate("qf::rt::PrintJob",
                                       "The wait for the printing service of this computer was "
                                       "cancelled: the printer %1 was not reached. Nothing was "
                                       "printed.")
        .arg(name);
}

}  // namespace qf::rt
