#include "runtime/gui/tcpcounts.h"

// The kernel's own layout of what it tells of a connection: the C
// library's copy (netinet/tcp.h, which the printing library's headers
// include, and which cannot share a source with this one) ends before the
// byte counts.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace qf::rt {

bool tcpCounts(int fd, TcpCounts* counts) {
    tcp_info info{};
    socklen_t size = sizeof info;
    // A system older than the header fills less of it.
    constexpr socklen_t kCounted =
        offsetof(tcp_info, tcpi_bytes_received) + sizeof(info.tcpi_bytes_received);
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || size < kCounted) return false;
    counts->taken = (long long)info.tcpi_bytes_acked;
    counts->said = (long long)info.tcpi_bytes_received;
    return true;
}

}  // namespace qf::rt
