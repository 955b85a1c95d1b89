#pragma once

#include <unistd.h>

#include <cerrno>

namespace qf::rt {

// An open file descriptor, closed with its owner; -1 for none.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // The descriptor, no longer closed by this object.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (errno kept), then holds `fd`.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            const int cause = errno;
            ::close(fd_);
            errno = cause;
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace qf::rt
