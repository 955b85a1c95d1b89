#pragma once
// Another member of a group, for tests of what a second user of a shared
// folder meets: needs root to become that user.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace qf::test {

// Runs `act` in a child process as another member (uid 65534) of the group
// `gid`; its exit status, 0 when `act` answered true.
inline int asOtherMember(gid_t gid, const std::function<bool()>& act) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(1, &gid) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(act() ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qf::test
