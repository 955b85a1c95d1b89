/*
 * Decides whether an error is thrown or handed to a block. runRecoverable raises a per-thread
 * depth counter while its body runs; RAISE throws when that counter is above zero and otherwise
 * calls the given block or the shared handler.
 */
#include "util/controls/zelerror.h"

namespace qf::util {

namespace {

thread_local int recoveryDepth = 0;

ErrorBlock& errorHandler() {
    static ErrorBlock handler;
    return handler;
}

}  // namespace

ZELERROR& ZELERROR::_BREAK() {
    if (recoveryDepth > 0) throw *this;
    return *this;
}

ZELERROR& ZELERROR::_RAISE(const ErrorBlock& block) {
    if (block)
        block(*this);
    else if (const ErrorBlock handler = errorHandler())
        handler(*this);
    return *this;
}

ZELERROR& ZELERROR::RAISE(const ErrorBlock& block) {
    return recoveryDepth > 0 ? _BREAK() : _RAISE(block);
}

bool runRecoverable(const std::function<void()>& body, const ErrorBlock& recovery) {
    struct Depth {
        Depth() { ++recoveryDepth; }
        ~Depth() { --recoveryDepth; }
    };
    try {
        Depth depth;
        body();
        return true;
    } catch (ZELERROR& error) {
        // The depth guard has already been unwound here, so an error raised by the recovery goes
        // to the next outer recovery point, if there is one.
        if (recovery) recovery(error);
        return false;
    }
}

bool recoveryPointActive() {
    return recoveryDepth > 0;
}

ErrorBlock setErrorHandler(ErrorBlock handler) {
    ErrorBlock previous = std::move(errorHandler());
    errorHandler() = std::move(handler);
    return previous;
}

}  // namespace qf::util
