#include "runtime/scanner/saneapi.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

// SANE backends start their reader threads through sanei_thread, which
// switches each reader to asynchronous cancellation, and many stop a reader
// with pthread_cancel, some at the end of every page. An asynchronous cancel
// may strike while the reader is inside malloc or free with an arena lock
// held; the reader's own way out then waits for that lock for ever, and so
// does the backend joining it (and the scan with it). This definition, which
// the program exports (see the library's link options), is the one every
// loaded backend calls: a request for asynchronous cancellation becomes a
// deferred one, so a reader is cancelled only at a cancellation point (read,
// write, sleep, poll), where it holds no library lock. Threads that never ask
// for asynchronous cancellation are not affected.
extern "C" int pthread_setcanceltype(int type, int* oldtype) {
    using SetCancelType = int (*)(int, int*);
    static const auto next =
        reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!next) return EINVAL;
    return next(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldtype);
}

namespace qf::rt {

namespace {

template <typename F>
bool resolve(void* library, const char* name, F*& target) {
    target = reinterpret_cast<F*>(dlsym(library, name));
    return target != nullptr;
}

}  // namespace

SaneApi::SaneApi(const QString& fileName) {
    library_ = dlopen(fileName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        loadError_ = QString::fromLocal8Bit(dlerror());
        return;
    }
    const bool complete =
        resolve(library_, "sane_init", init_) && resolve(library_, "sane_exit", exit_) &&
        resolve(library_, "sane_strstatus", strstatus_) &&
        resolve(library_, "sane_get_devices", get_devices) &&
        resolve(library_, "sane_open", open) && resolve(library_, "sane_close", close) &&
        resolve(library_, "sane_get_option_descriptor", get_option_descriptor) &&
        resolve(library_, "sane_control_option", control_option) &&
        resolve(library_, "sane_get_parameters", get_parameters) &&
        resolve(library_, "sane_start", start) && resolve(library_, "sane_read", read) &&
        resolve(library_, "sane_cancel", cancel);
    if (!complete) {
        loadError_ = QStringLiteral("%1 is not a SANE library.").arg(fileName);
        dlclose(library_);
        library_ = nullptr;
    }
}

SaneApi::~SaneApi() {
    exit();
    if (library_) dlclose(library_);
}

bool SaneApi::init() {
    if (!initialised_ && library_) {
        SANE_Int version = 0;
        initialised_ = init_(&version, nullptr) == SANE_STATUS_GOOD;
    }
    return initialised_;
}

void SaneApi::exit() {
    if (initialised_) exit_();
    initialised_ = false;
}

QString SaneApi::statusText(SANE_Status status) const {
    const char* text = strstatus_ ? strstatus_(status) : nullptr;
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("SANE status %1").arg(status);
}

}  // namespace qf::rt
