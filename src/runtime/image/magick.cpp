#include "runtime/image/magick.h"

#include <Magick++.h>

#include <mutex>

namespace qf::rt {

void ensureMagick() {
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

}  // namespace qf::rt
