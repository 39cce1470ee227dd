// A file descriptor that is closed when it goes, and the flags the store opens every file with.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace results::disk {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { Reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The flags every open of a results file or its copies shares: a FIFO never blocks the open, a
// terminal never becomes the controlling one, and the descriptor does not outlive the process.
constexpr int OpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace results::disk
