#pragma once
// A disk that fails one flush, or every flush from one on, for the tests
// that sweep a run's flush points: each flush the program makes is counted,
// and the one the test names fails (with EIO) while this is in scope.

#include <QString>

#include "runtime/fs/faultpoint.h"

namespace qf::test {

class FailingFlush {
public:
    FailingFlush() {
        rt::setFlushFault([this](const QString&) {
            ++flushes;
            return failAt > 0 && (once ? flushes == failAt : flushes >= failAt);
        });
    }
    ~FailingFlush() { rt::setFlushFault({}); }
    FailingFlush(const FailingFlush&) = delete;
    FailingFlush& operator=(const FailingFlush&) = delete;

    int flushes = 0;   // made since the test last set it to 0
    int failAt = 0;    // the flush that fails (counted as `flushes`); 0: none
    bool once = true;  // only that one, else it and every one after it
};

}  // namespace qf::test
