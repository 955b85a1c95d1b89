#include "runtime/gui/paintingthreads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <memory>

namespace qf::rt {

void keepPaintingThreadsStartable() {
    // Qt's painting work needs a few kilobytes of stack, not the usual 8 MB.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setStackSize(256 * 1024);
    pool->setExpiryTimeout(-1);
    // Every thread the pool may use is started now, while there is room: one
    // the painting would start later, where none is left, leaves the rows
    // handed to it undone and the painting waiting for them. Each waits until
    // all run, so that none is taken twice.
    struct Gate {
        QSemaphore running, go;
    };
    const auto gate = std::make_shared<Gate>();
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool->start([gate] {
            gate->running.release();
            gate->go.acquire();
        });
    gate->running.acquire(threads);
    gate->go.release(threads);
}

}  // namespace qf::rt
