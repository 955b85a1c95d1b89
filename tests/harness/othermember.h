#pragma once
// Another member of a group, for tests of what a second user of a shared
// folder meets: needs root to become that user.

#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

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

// From now on this thread reaches files as user `uid` of group `gid` (its
// file-system ids), and as root again with 0, 0.
inline void actAs(uid_t uid, gid_t gid) {
    ::setfsuid(0);  // a group is changed as root
    ::setfsgid(gid);
    ::setfsuid(uid);
}

// Where it ends, the test acts as root again (its file-system ids) and
// `folder`, which the test handed to a clerk or a group, is root's alone
// (0700) as the test's temporary folder was made.
class RootAgainAtEnd {
public:
    explicit RootAgainAtEnd(std::string folder) : folder_(std::move(folder)) {}
    ~RootAgainAtEnd() {
        ::setfsuid(0);
        ::setfsgid(0);
        (void)::chown(folder_.c_str(), 0, 0);
        ::chmod(folder_.c_str(), 0700);
    }
    RootAgainAtEnd(const RootAgainAtEnd&) = delete;
    RootAgainAtEnd& operator=(const RootAgainAtEnd&) = delete;

private:
    std::string folder_;
};

}  // namespace qf::test
