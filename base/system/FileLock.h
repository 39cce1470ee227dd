// A flock taken without waiting, on a file or folder opened for it.
#pragma once

#include "Descriptor.h"

#include <sys/types.h>

namespace base {

// What a try of a lock gave.
enum class LockOutcome {
    Taken,        // this process holds the lock now
    Held,         // another process holds it
    Unavailable,  // the lock cannot be had here: the path cannot be opened, or its file system has no flock
};

// Opens path (with the open flags and mode given) and tries once, without waiting, to take the flock on
// it alone. Where it is taken, `locked` holds the descriptor, which keeps the lock for as long as it is
// open; otherwise `locked` is left as it was.
LockOutcome TryLock(const char *path, int flags, mode_t mode, Descriptor &locked);

}  // namespace base
