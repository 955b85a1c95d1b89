/*
 * Lets a harness watch steps, make chosen ones fail, or kill the process at a numbered point. The
 * setters store functions in process-wide globals, an empty one switching its hook off, and the
 * asking functions consult them, answering no fault where none is set. The numbered count runs
 * apart from these and needs no hook.
 */
#include "runtime/fs/faultpoint.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace qf::rt {

namespace {
std::atomic<long> gReached{0};
std::function<void(const QString&, const QString&)> gStepHook;
std::function<void(long)> gFaultPointHook;
std::function<bool(const QString&, const QString&)> gRenameFault;
std::function<bool(const QString&, const QString&)> gLinkFault;
std::function<int(const QString&)> gStateFault;
std::function<bool(const QString&)> gFlushFault;
}  // namespace

void setFlushFault(std::function<bool(const QString& folder)> fault) {
    gFlushFault = std::move(fault);
}

bool flushFaulted(const QString& folder) {
    return gFlushFault && gFlushFault(folder);
}

void setRenameFault(std::function<bool(const QString& from, const QString& to)> fault) {
    gRenameFault = std::move(fault);
}

void setLinkFault(std::function<bool(const QString& from, const QString& to)> fault) {
    gLinkFault = std::move(fault);
}

bool renameFaulted(const QString& from, const QString& to) {
    return gRenameFault && gRenameFault(from, to);
}

bool linkFaulted(const QString& from, const QString& to) {
    return gLinkFault && gLinkFault(from, to);
}

void setStateFault(std::function<int(const QString& path)> fault) {
    gStateFault = std::move(fault);
}

// Unlike the yes-or-no faults, the hook's number is passed on as it is, 0 meaning no fault.
int stateFaulted(const QString& path) {
    return gStateFault ? gStateFault(path) : 0;
}

void faultPoint() {
    // Read once; the count is per process, which is what the harness runs.
    static const long killAt = [] {
        // Unset or not a number gives 0, which no point matches, as the count starts at 1.
        const char* v = std::getenv("QF_TABLE_KILL_AT");
        return v ? std::atol(v) : 0L;
    }();
    const long reached = ++gReached;
    if (gFaultPointHook) gFaultPointHook(reached);
    // With 3 in the variable, the third call runs the hook with 3, then dies here without
    // destructors or exit handlers.
    if (reached == killAt) ::kill(::getpid(), SIGKILL);
}

void setFaultPointHook(std::function<void(long point)> hook) {
    gFaultPointHook = std::move(hook);
}

long faultPoints() {
    return gReached;
}

void setStepHook(std::function<void(const QString& step, const QString& path)> hook) {
    gStepHook = std::move(hook);
}

void reachStep(const QString& step, const QString& path) {
    if (gStepHook) {
        // The hook may run a second actor whose own steps must not call it again.
        const auto hook = std::move(gStepHook);
        // A moved-from function may still hold something, so it is emptied explicitly.
        gStepHook = {};
        hook(step, path);
        // A hook installed during the call stays; otherwise the old one returns.
        if (!gStepHook) gStepHook = hook;
    }
}

}  // namespace qf::rt
