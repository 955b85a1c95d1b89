#include "runtime/scanner/saneapi.h"

#include <dlfcn.h>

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
