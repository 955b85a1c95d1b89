#pragma once

namespace qf::rt {

// What the system counts of a TCP connection's bytes: those its peer took
// (acknowledged) and those it said (received).
struct TcpCounts {
    long long taken = -1;
    long long said = -1;
};

// The counts of the connection `fd`; false, `counts` left as it was, where
// the system counts none (not a TCP connection, or a system that does not
// count them).
bool tcpCounts(int fd, TcpCounts* counts);

}  // namespace qf::rt
