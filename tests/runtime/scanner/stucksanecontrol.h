#pragma once

#include <dlfcn.h>

#include <string>

namespace qf::test {

// The controls of the test SANE library built beside this test (see
// stucksane.cpp), whose file name QF_STUCK_SANE holds. Loading it here as
// well gives the one copy the program under test loads. Held reads are let
// go when the object goes.
class StuckSane {
public:
    StuckSane() : library_(dlopen(QF_STUCK_SANE, RTLD_NOW | RTLD_LOCAL)) {}
    ~StuckSane() {
        if (!library_) return;
        release();
        dlclose(library_);
    }
    StuckSane(const StuckSane&) = delete;
    StuckSane& operator=(const StuckSane&) = delete;

    bool isLoaded() const { return library_ != nullptr; }
    // A page of `frames` frames (1 grey, 3 colour passes), with its reads held
    // when `hold`; the calls recorded start afresh.
    void setup(int frames, bool hold) {
        call<void (*)(int, int)>("stucksane_setup")(frames, hold ? 1 : 0);
    }
    // Waits at most `ms` for a read to be held.
    bool waitForHeldRead(int ms) {
        return call<int (*)(int)>("stucksane_wait_for_held_read")(ms) != 0;
    }
    void release() { call<void (*)()>("stucksane_release")(); }
    // Waits at most `ms` for the scan to be ended with sane_cancel().
    bool waitForCancel(int ms) { return call<int (*)(int)>("stucksane_wait_for_cancel")(ms) != 0; }
    // The scanner calls since the setup, such as "start read eof cancel".
    std::string calls() { return call<const char* (*)()>("stucksane_calls")(); }

private:
    template <typename F>
    F call(const char* name) {
        return reinterpret_cast<F>(dlsym(library_, name));
    }
    void* library_;
};

}  // namespace qf::test
