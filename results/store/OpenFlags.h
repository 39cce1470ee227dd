// The flags the store opens every results file and every copy of one with.
#pragma once

#include <fcntl.h>

namespace results::disk {

// A FIFO never blocks the open, a terminal never becomes the controlling one, and the descriptor does not
// outlive the process.
constexpr int OpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace results::disk
