/*
 * Ignores SIGXFSZ process-wide; programs started by exec inherit the ignoring.
 */
#include "runtime/fs/filesizelimit.h"

#include <csignal>

namespace qf::rt {

void failWritesPastTheFileSizeLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace qf::rt
