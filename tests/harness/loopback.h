#pragma once
// A listening socket on the loopback interface, for tests that play a
// print service of their own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qf::test {

// Listens on the loopback interface at a port the system picks: the socket
// (`type` as socket(2) takes it, SOCK_NONBLOCK among its flags) with that
// port in `port`, or -1 where none could be made.
inline int listenOnLoopback(int type, int* port) {
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 8) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        *port = ntohs(a.sin_port);
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace qf::test
