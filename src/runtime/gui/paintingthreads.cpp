#include "runtime/gui/paintingthreads.h"

#include <dlfcn.h>
#include <pthread.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// The thread that paints on its own, where no pool thread could start; null
// while the pool has threads.
std::atomic<const QThread*> paintsAlone{nullptr};

}  // namespace

// Qt runs the rows of a threaded fill, conversion or smooth scale on the
// calling thread when that thread is one of the pool's own, and otherwise
// hands them to the pool and waits for them. This definition takes the place
// of Qt's own in every program built here (the build exports it from each
// program, ahead of the library's): where no pool thread could start, the
// window's thread counts as one of the pool's, so its painting runs there
// instead of waiting for a thread that never comes. Every other question
// goes to Qt's own answer.
bool QThreadPool::contains(const QThread* thread) const {
    if (thread && thread == paintsAlone.load() && this == QThreadPool::globalInstance())
        return true;
    using Contains = bool (*)(const QThreadPool*, const QThread*);
    static const auto qtContains =
        reinterpret_cast<Contains>(::dlsym(RTLD_NEXT, "_ZNK11QThreadPool8containsEPK7QThread"));
    return qtContains && qtContains(this, thread);
}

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

}  // namespace

// A per-user process limit (ulimit -u) may allow fewer than the pool's
// maximum, and a thread the pool fails to make stays counted busy for ever:
// work handed to it is never done, and the process waits for it at its end.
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

bool keepPaintingThreadsStartable(int spare) {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setStackSize(kStackBytes);
    pool->setExpiryTimeout(-1);
    // The pool keeps to the threads there is room for beside the spare ones.
    // Where there is room for none, it is left as it is and the calling
    // thread paints on its own: nothing here may wait.
    const int threads = startableThreads(pool->maxThreadCount() + spare) - spare;
    if (threads < 1) {
        paintsAlone = QThread::currentThread();
        return false;
    }
    pool->setMaxThreadCount(threads);
    // Every thread the pool may use is started now, while there is room: one
    // the painting would start later, where none is left, leaves the rows
    // handed to it undone and the painting waiting for them. Each waits until
    // all run, so that none is taken twice. A thread refused all the same
    // (another process of the user took its room meanwhile) never runs: the
    // wait for it ends, and those that run do the work; where none runs, the
    // calling thread paints on its own.
    struct Gate {
        QSemaphore running, go;
    };
    const auto gate = std::make_shared<Gate>();
    for (int i = 0; i < threads; ++i)
        pool->start([gate] {
            gate->running.release();
            gate->go.acquire();
        });
    const QDeadlineTimer deadline(5000);
    int ran = 0;
    while (ran < threads && gate->running.tryAcquire(1, int(deadline.remainingTime()))) ++ran;
    gate->go.release(threads);
    paintsAlone = ran > 0 ? nullptr : QThread::currentThread();
    return ran > 0;
}

}  // namespace qf::rt
