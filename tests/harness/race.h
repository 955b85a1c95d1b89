#pragma once
// Two processes doing one thing at the same moment, as two workstations do.

#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <functional>

namespace qf::test {

// Forks two children that each run `child` and end with the character it
// returns as their answer. `child` is given a call that waits for the common
// start (false when it never came), so that both go at once. The two answers
// come back sorted; fewer when a child gave none.
inline QByteArray raceTwo(const std::function<char(const std::function<bool()>& start)>& child) {
    int go[2], answers[2];
    if (::pipe(go) != 0) return {};
    if (::pipe(answers) != 0) {
        ::close(go[0]);
        ::close(go[1]);
        return {};
    }
    pid_t children[2];
    for (pid_t& pid : children) {
        pid = ::fork();
        if (pid != 0) continue;
        const char said = child([&] {
            char c;
            return ::read(go[0], &c, 1) == 1;
        });
        (void)!::write(answers[1], &said, 1);
        ::_exit(0);
    }
    (void)!::write(go[1], "gg", 2);
    QByteArray said;
    char c;
    for (int i = 0; i < 2 && ::read(answers[0], &c, 1) == 1; ++i) said += c;
    for (pid_t pid : children)
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    for (int fd : {go[0], go[1], answers[0], answers[1]}) ::close(fd);
    std::sort(said.begin(), said.end());
    return said;
}

}  // namespace qf::test
