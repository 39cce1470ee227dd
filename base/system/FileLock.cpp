// Taking a flock without waiting: a lock that would block is another process's.
#include "FileLock.h"

#include "SystemCalls.h"

#include <sys/file.h>
#include <sys/types.h>

#include <cerrno>
#include <utility>

namespace base {

LockOutcome TryLock(const char *path, int flags, mode_t mode, Descriptor &locked) {
    Descriptor fd(sys::Open(path, flags, mode));
    if (!fd)
        return LockOutcome::Unavailable;
    if (sys::Flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? LockOutcome::Held : LockOutcome::Unavailable;
    locked = std::move(fd);
    return LockOutcome::Taken;
}

}  // namespace base
