// A SANE library for tests, loaded in place of libsane: one scanner,
// "stuck:0", that gives a 4 x 4 grey page (or a three-pass colour page) and
// records the calls of each scan. Its reads can be held, as those of a
// scanner that stops answering, until the test lets them go.

#include <sane/sane.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kSide = 4;
constexpr int kFrameBytes = kSide * kSide;

std::mutex mutex;
std::condition_variable changed;
int frames = 1;         // 1 grey frame, or 3 for red, green and blue passes
int frame = 0;          // the frame being scanned
int sent = 0;           // bytes of it read
bool holding = false;   // reads wait until released
bool heldRead = false;  // a read is waiting now
std::string calls;

SANE_Device device{"stuck:0", "Quillfern", "stuck scanner", "virtual device"};
const SANE_Device* devices[] = {&device, nullptr};

void record(const char* call) {
    if (!calls.empty()) calls += ' ';
    calls += call;
    changed.notify_all();
}

bool endsWithCancel() {
    const std::string cancel = "cancel";
    return calls.size() >= cancel.size() &&
           calls.compare(calls.size() - cancel.size(), cancel.size(), cancel) == 0;
}

}  // namespace

extern "C" {

// Starts afresh: `frameCount` frames a page, reads held when `hold`.
void stucksane_setup(int frameCount, int hold) {
    std::lock_guard lock(mutex);
    frames = frameCount;
    frame = 0;
    sent = 0;
    holding = hold != 0;
    calls.clear();
}

// Waits at most `ms` for a read to be held; nonzero when one is.
int stucksane_wait_for_held_read(int ms) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [] { return heldRead; });
}

// Waits at most `ms` for the scan to be ended with sane_cancel(); nonzero
// when it was.
int stucksane_wait_for_cancel(int ms) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), endsWithCancel);
}

// Lets held reads go on.
void stucksane_release() {
    std::lock_guard lock(mutex);
    holding = false;
    changed.notify_all();
}

// The calls since the setup: "start", "read", "eof" (a read that ended the
// frame), "cancel", separated by blanks.
const char* stucksane_calls() {
    static std::string copy;
    std::lock_guard lock(mutex);
    copy = calls;
    return copy.c_str();
}

SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback) {
    if (version) *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

void sane_exit() {}

SANE_String_Const sane_strstatus(SANE_Status) {
    return "stuck scanner status";
}

SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool) {
    *list = devices;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle) {
    if (std::strcmp(name, device.name) != 0) return SANE_STATUS_INVAL;
    *handle = &device;
    return SANE_STATUS_GOOD;
}

void sane_close(SANE_Handle) {}

const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int option) {
    static const SANE_Option_Descriptor count = {"",
                                                 "Number of options",
                                                 "",
                                                 SANE_TYPE_INT,
                                                 SANE_UNIT_NONE,
                                                 sizeof(SANE_Word),
                                                 SANE_CAP_SOFT_DETECT,
                                                 SANE_CONSTRAINT_NONE,
                                                 {nullptr}};
    return option == 0 ? &count : nullptr;
}

SANE_Status sane_control_option(SANE_Handle, SANE_Int option, SANE_Action action, void* value,
                                SANE_Int* info) {
    if (info) *info = 0;
    if (option != 0 || action != SANE_ACTION_GET_VALUE) return SANE_STATUS_INVAL;
    *static_cast<SANE_Int*>(value) = 1;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters* p) {
    std::lock_guard lock(mutex);
    static const SANE_Frame passes[] = {SANE_FRAME_RED, SANE_FRAME_GREEN, SANE_FRAME_BLUE};
    p->format = frames == 1 ? SANE_FRAME_GRAY : passes[frame];
    p->last_frame = frame == frames - 1;
    p->bytes_per_line = kSide;
    p->pixels_per_line = kSide;
    p->lines = kSide;
    p->depth = 8;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_start(SANE_Handle) {
    std::lock_guard lock(mutex);
    record("start");
    sent = 0;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_read(SANE_Handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
    std::unique_lock lock(mutex);
    *length = 0;
    heldRead = holding;
    changed.notify_all();
    // Held for a minute at most, so that a test that goes wrong still ends.
    const bool released = changed.wait_for(lock, std::chrono::minutes(1), [] { return !holding; });
    heldRead = false;
    if (!released) return SANE_STATUS_IO_ERROR;
    if (sent == kFrameBytes) {
        record("eof");
        frame = (frame + 1) % frames;
        return SANE_STATUS_EOF;
    }
    record("read");
    const int n = std::min(maxLength, kFrameBytes - sent);
    std::memset(data, 0x80, size_t(n));
    sent += n;
    *length = n;
    return SANE_STATUS_GOOD;
}

void sane_cancel(SANE_Handle) {
    std::lock_guard lock(mutex);
    record("cancel");
    frame = 0;
}

}  // extern "C"
