// Preloaded into the scanimage runs the scanner tests compare with: the same
// guard the program exports (runtime/scanner/saneapi.cpp), so that SANE's
// test backend, which cancels its reader thread at the end of every frame,
// cannot hang scanimage by cancelling that thread inside malloc.

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

extern "C" int pthread_setcanceltype(int type, int* oldtype) {
    using SetCancelType = int (*)(int, int*);
    static const auto next =
        reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!next) return EINVAL;
    return next(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldtype);
}
