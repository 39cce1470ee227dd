// A file descriptor that is closed when it goes.
#pragma once

#include <unistd.h>

#include <utility>

namespace base {

// Owns one open descriptor (a file, a folder, a socket), or none (-1); it can be moved, never copied, so
// that each descriptor is closed exactly once.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept {
        Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Descriptor() { Reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes the descriptor held, if any, and holds fd instead.
    void Reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace base
