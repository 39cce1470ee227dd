// A lock file in the player's runtime folder, held by one process at a time through the system's flock.
#pragma once

#include <QByteArray>
#include <sys/types.h>

#include "Descriptor.h"
#include "FileLock.h"

// Whoever holds the flock on the file the path names holds the lock. The kernel drops a flock with the
// last descriptor of its holder, so the lock of a game that was killed or crashed is free again at once:
// no lock is ever stale, and the file a game left behind (or a lock file of an older version, which
// locked it the same way) is simply taken. The holder removes the file when it lets go, while it still
// holds it, so that the folder keeps nothing of a game that ended.
class RuntimeLock {
public:
    RuntimeLock() = default;
    RuntimeLock(const RuntimeLock &) = delete;
    RuntimeLock &operator=(const RuntimeLock &) = delete;
    // Lets go of the lock, if held.
    ~RuntimeLock();

    // Tries once, without waiting, to take the lock file at `path`.
    base::LockOutcome Take(const QByteArray &path);
    // Removes the file and lets go of the lock, if held.
    void Release();

private:
    base::Descriptor fd_;  // the locked file, none while this process holds no lock
    QByteArray path_;
    dev_t device_ = 0;  // the locked file's, to tell it from a file that has taken its name since
    ino_t inode_ = 0;
};
