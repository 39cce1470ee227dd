// A lock file in the player's runtime folder, held by one process at a time through the system's flock.
#include "RuntimeLock.h"

#include "SystemCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace {

// What `path` names itself, a link not followed: zeroes, which no file has, where nothing has that name.
// False when that cannot be known.
bool Named(const QByteArray &path, struct stat &named) {
    named = {};
    return base::sys::Lstat(path.constData(), &named) == 0 || errno == ENOENT;
}

}  // namespace

RuntimeLock::~RuntimeLock() { Release(); }

base::LockOutcome RuntimeLock::Take(const QByteArray &path) {
    Release();
    for (;;) {
        // O_NOFOLLOW: the runtime folder is the player's, but a link at the lock's name is no lock of
        // this game's.
        base::Descriptor fd;
        const base::LockOutcome tried =
            base::TryLock(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600, fd);
        if (tried != base::LockOutcome::Taken)
            return tried;
        // The holder before may have removed the file between its open here and the flock: the lock
        // is then on a file nobody else will look at, and the one to take is at the name now.
        struct stat locked = {};
        struct stat named;
        if (base::sys::Fstat(fd.get(), &locked) != 0 || !Named(path, named))
            return base::LockOutcome::Unavailable;
        if (named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
            fd_ = std::move(fd);
            path_ = path;
            device_ = locked.st_dev;
            inode_ = locked.st_ino;
            return base::LockOutcome::Taken;
        }
    }
}

void RuntimeLock::Release() {
    if (!fd_)
        return;
    // Only the file this process locked: one removed behind its back may have been made again, by a game
    // that holds that one.
    struct stat named;
    if (Named(path_, named) && named.st_dev == device_ && named.st_ino == inode_)
        base::sys::UnlinkAt(AT_FDCWD, path_.constData(), 0);
    fd_.Reset();
}
