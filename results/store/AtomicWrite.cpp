// A new file written whole, flushed, and put in place in one step, with the old one's owner and mode.
#include "AtomicWrite.h"

#include "ResultsFile.h"
#include "SystemCalls.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace results::disk {

namespace {

// A name beside the file for a new file that is about to take its place.
std::string TemporaryName(const std::string &leaf) {
    return leaf + ".new-" + std::to_string(QRandomGenerator::system()->generate());
}

}  // namespace

bool WriteAll(int fd, const char *data, std::size_t size) {
    while (size != 0) {
        const ssize_t put = base::sys::Write(fd, data, size);
        if (put < 0)
            return false;
        // A write that takes nothing of a non-empty block has found no room.
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

void WriteResults(int fd, const ResultsList &list, std::string_view lastPlayerName) {
    CompressResults(ResultsFilePieces(list, lastPlayerName),
                    [fd](const char *data, std::size_t size) { return WriteAll(fd, data, size); });
    if (base::sys::Fsync(fd) != 0)
        throw ResultsError("Stream write error");
}

bool OpenFolder(const std::string &path, Folder &folder) {
    folder.path = path;
    folder.fd.Reset(base::sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#ifdef O_PATH
    // A folder that may be entered but not listed can still be written in, only not flushed.
    if (!folder.fd && errno == EACCES) {
        folder.fd.Reset(base::sys::Open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        folder.flushable = false;
    }
#endif
    return static_cast<bool>(folder.fd);
}

bool FlushFolder(const Folder &folder) {
    // Some file systems have nothing to flush for a folder and say so with EINVAL.
    return !folder.flushable || base::sys::Fsync(folder.fd.get()) == 0 || errno == EINVAL;
}

NewFile::~NewFile() {
    if (!name_.empty())
        base::sys::UnlinkAt(folder_, name_.c_str(), 0);
}

int NewFile::Create(const std::string &leaf, mode_t mode) {
#ifdef O_TMPFILE
    // The unnamed file gets its name through its descriptor's entry in /proc.
    if (base::sys::Access("/proc/self/fd", X_OK) == 0) {
        fd_.Reset(base::sys::OpenAt(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (fd_)
            return 0;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(leaf);
        fd_.Reset(base::sys::OpenAt(folder_, name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd_) {
            name_ = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

bool NewFile::Replace(const std::string &leaf) {
    if (name_.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int attempt = 0; name_.empty(); ++attempt) {
            const std::string name = TemporaryName(leaf);
            if (base::sys::LinkAt(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                name_ = name;
            else if (errno != EEXIST || attempt == 100)
                return false;
        }
    }
    if (base::sys::RenameAt(folder_, name_.c_str(), folder_, leaf.c_str()) != 0)
        return false;
    name_.clear();
    return true;
}

int TakeOwnerAndMode(int fd, const struct stat &old) {
    struct stat st;
    if (base::sys::Fstat(fd, &st) != 0)
        return errno;
    if (st.st_uid != old.st_uid) {
        if (base::sys::Fchown(fd, old.st_uid, old.st_gid) != 0)
            return errno;
    } else if (st.st_gid != old.st_gid) {
        [[maybe_unused]] const int kept = base::sys::Fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // After the owner, which clears the set-user and set-group bits.
    return base::sys::Fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

}  // namespace results::disk
