#include "runtime/gui/paintingthreads.h"

#include <QThreadPool>

namespace qf::rt {

void keepPaintingThreadsStartable() {
    // Qt's painting work needs a few kilobytes of stack, not the usual 8 MB.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setStackSize(256 * 1024);
    pool->setExpiryTimeout(-1);
}

}  // namespace qf::rt
