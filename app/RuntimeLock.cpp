// A lock file in the player's runtime folder, held by one process at a time through the system's flock.
#include "RuntimeLock.h"

#include "SystemCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What `path` names itself, a link not followed: zeroes, which no file has, where nothing has that name.
// False when that cannot be known.
bool Named(const QByteArray &path, struct stat &named) {
    named = {};
    return results::sys::Lstat(path.constData(), &named) == 0 || errno == ENOENT;
}

}  // namespace

RuntimeLock::~RuntimeLock() { Release(); }

LockOutcome RuntimeLock::Take(const QByteArray &path) {
    Release();
    for (;;) {
        // O_NOFOLLOW: the runtime folder is the player's, but a link at the lock's name is no lock of
        // this game's.
        const int fd = results::sys::Open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return LockOutcome::Unavailable;
        if (results::sys::Flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            ::close(fd);
            return held ? LockOutcome::Held : LockOutcome::Unavailable;
        }
        struct stat locked = {};
        if (results::sys::Fstat(fd, &locked) != 0) {
            ::close(fd);
            return LockOutcome::Unavailable;
        }
        // The holder before may have removed the file between its open here and the flock: the lock
        // is then on a file nobody else will look at, and the one to take is at the name now.
        struct stat named;
        if (!Named(path, named)) {
            ::close(fd);
            return LockOutcome::Unavailable;
        }
        if (named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
            fd_ = fd;
            path_ = path;
            device_ = locked.st_dev;
            inode_ = locked.st_ino;
            return LockOutcome::Taken;
        }
        ::close(fd);
    }
}

void RuntimeLock::Release() {
    if (fd_ < 0)
        return;
    // Only the file this process locked: one removed behind its back may have been made again, by a game
    // that holds that one.
    struct stat named;
    if (Named(path_, named) && named.st_dev == device_ && named.st_ino == inode_)
        results::sys::UnlinkAt(AT_FDCWD, path_.constData(), 0);
    ::close(fd_);
    fd_ = -1;
}
