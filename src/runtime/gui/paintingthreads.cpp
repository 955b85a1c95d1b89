#include "runtime/gui/paintingthreads.h"

#include <pthread.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <memory>
#include <vector>

namespace qf::rt {

namespace {

// Qt's painting work needs a few kilobytes of stack, not the usual 8 MB.
constexpr qsizetype kStackBytes = 256 * 1024;

int threadsOfThisProcess() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

void* waitForTheEnd(void* end) {
    static_cast<QSemaphore*>(end)->acquire();
    return nullptr;
}

// How many threads, up to `wanted`, this process can start now: as many are
// started and ended again. A per-user process limit (ulimit -u) may allow
// fewer than the pool's maximum, and a thread the pool fails to make stays
// counted busy for ever: work handed to it is never done, and the process
// waits for it at its end.
int startableThreads(int wanted) {
    const int before = threadsOfThisProcess();
    QSemaphore end;
    std::vector<pthread_t> started;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    for (pthread_t thread; int(started.size()) < wanted; started.push_back(thread))
        if (pthread_create(&thread, &attributes, waitForTheEnd, &end) != 0) break;
    pthread_attr_destroy(&attributes);
    end.release(int(started.size()));
    for (const pthread_t thread : started) pthread_join(thread, nullptr);
    // An ended thread counts against the limit until the system lets it go,
    // a moment after the join.
    const QDeadlineTimer deadline(1000);
    while (threadsOfThisProcess() > before && !deadline.hasExpired()) QThread::msleep(1);
    return int(started.size());
}

}  // namespace

bool keepPaintingThreadsStartable(int spare) {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setStackSize(kStackBytes);
    pool->setExpiryTimeout(-1);
    // The pool keeps to the threads there is room for beside the spare ones.
    // Where there is room for none, it is left as it is: nothing here may
    // wait.
    const int threads = startableThreads(pool->maxThreadCount() + spare) - spare;
    if (threads < 1) return false;
    pool->setMaxThreadCount(threads);
    // Every thread the pool may use is started now, while there is room: one
    // the painting would start later, where none is left, leaves the rows
    // handed to it undone and the painting waiting for them. Each waits until
    // all run, so that none is taken twice. A thread refused all the same
    // (another process of the user took its room meanwhile) never runs: the
    // wait for it ends, and those that run do the work.
    struct Gate {
        QSemaphore running, go;
    };
    const auto gate = std::make_shared<Gate>();
    for (int i = 0; i < threads; ++i)
        pool->start([gate] {
            gate->running.release();
            gate->go.acquire();
        });
    gate->running.tryAcquire(threads, 5000);
    gate->go.release(threads);
    return true;
}

}  // namespace qf::rt
