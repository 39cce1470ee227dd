// The program's system calls, retried on EINTR, with the tests' fault hook in front of each attempt.
#include "SystemCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat

namespace base::sys {

namespace {

// Passes each system call through one retry loop, so that callers get the call's own result, or -1
// with errno set, and never see EINTR. The wrappers add only the call's name and a lambda that
// captures their arguments. The one piece of shared state is this hook pointer, which is null
// until SetFaultHook stores one and is read again before every attempt.
std::atomic<FaultHook> faultHook{nullptr};

// Makes the call until it is not interrupted. Failure is -1 for every call here.
template <typename Call>
auto Retried(const char *name, Call call) -> decltype(call()) {
    for (;;) {
        decltype(call()) result;
        const FaultHook hook = faultHook.load(std::memory_order_relaxed);
        // A nonzero answer from the hook stands in for the call, which is then not made. If the
        // hook gives ENOSPC for "write", Write returns -1 with errno ENOSPC and no byte reaches
        // the file. Zero lets the real call run.
        if (const int fault = hook ? hook(name) : 0) {
            errno = fault;
            result = -1;
        } else {
            result = call();
        }
        // The result is tested first because a successful call may leave an old EINTR in errno. An
        // injected EINTR goes round again too, so a hook that gives it every time would keep the
        // loop from ending.
        if (result != -1 || errno != EINTR)
            return result;
    }
}

}  // namespace

int Open(const char *path, int flags, mode_t mode) {
    return Retried("open", [&] { return ::open(path, flags, mode); });
}

int OpenAt(int folder, const char *path, int flags, mode_t mode) {
    return Retried("openat", [&] { return ::openat(folder, path, flags, mode); });
}

int Stat(const char *path, struct stat *st) {
    return Retried("stat", [&] { return ::stat(path, st); });
}

int Lstat(const char *path, struct stat *st) {
    return Retried("lstat", [&] { return ::lstat(path, st); });
}

int Fstat(int fd, struct stat *st) {
    return Retried("fstat", [&] { return ::fstat(fd, st); });
}

int FstatAt(int folder, const char *path, struct stat *st, int flags) {
    return Retried("fstatat", [&] { return ::fstatat(folder, path, st, flags); });
}

ssize_t Read(int fd, void *buffer, std::size_t size) {
    return Retried("read", [&] { return ::read(fd, buffer, size); });
}

// Only an interruption is retried, not a short count: a write of 100 bytes that stores 60 returns
// 60, and the rest is left to the caller.
ssize_t Write(int fd, const void *data, std::size_t size) {
    return Retried("write", [&] { return ::write(fd, data, size); });
}

// The link's text gets no terminating zero, so its length is known only from the result.
ssize_t ReadLink(const char *path, char *buffer, std::size_t size) {
    return Retried("readlink", [&] { return ::readlink(path, buffer, size); });
}

int Fsync(int fd) {
    return Retried("fsync", [&] { return ::fsync(fd); });
}

int Ftruncate(int fd, off_t size) {
    return Retried("ftruncate", [&] { return ::ftruncate(fd, size); });
}

int Fchown(int fd, uid_t owner, gid_t group) {
    return Retried("fchown", [&] { return ::fchown(fd, owner, group); });
}

int Fchmod(int fd, mode_t mode) {
    return Retried("fchmod", [&] { return ::fchmod(fd, mode); });
}

int LinkAt(int fromFolder, const char *from, int toFolder, const char *to, int flags) {
    return Retried("linkat", [&] { return ::linkat(fromFolder, from, toFolder, to, flags); });
}

int RenameAt(int fromFolder, const char *from, int toFolder, const char *to) {
    return Retried("renameat", [&] { return ::renameat(fromFolder, from, toFolder, to); });
}

int UnlinkAt(int folder, const char *path, int flags) {
    return Retried("unlinkat", [&] { return ::unlinkat(folder, path, flags); });
}

int FaccessAt(int folder, const char *path, int mode, int flags) {
    return Retried("faccessat", [&] { return ::faccessat(folder, path, mode, flags); });
}

int Access(const char *path, int mode) {
    return Retried("access", [&] { return ::access(path, mode); });
}

ssize_t PRead(int fd, void *buffer, std::size_t size, off_t offset) {
    return Retried("pread", [&] { return ::pread(fd, buffer, size, offset); });
}

int Mkdir(const char *path, mode_t mode) {
    return Retried("mkdir", [&] { return ::mkdir(path, mode); });
}

ssize_t GetDents(int folder, void *buffer, std::size_t size) {
    return Retried("getdents64", [&] { return ::getdents64(folder, buffer, size); });
}

// With LOCK_NB, a lock held elsewhere fails at once with EWOULDBLOCK, which ends the loop and
// which TryLock reads from errno.
int Flock(int fd, int operation) {
    return Retried("flock", [&] { return ::flock(fd, operation); });
}

int Bind(int fd, const sockaddr *address, socklen_t size) {
    return Retried("bind", [&] { return ::bind(fd, address, size); });
}

int Listen(int fd, int backlog) {
    return Retried("listen", [&] { return ::listen(fd, backlog); });
}

ssize_t Send(int fd, const void *data, std::size_t size, int flags) {
    return Retried("send", [&] { return ::send(fd, data, size, flags); });
}

// Null takes the hook away. Relaxed order covers the pointer alone, so it does not publish to
// other threads any data the hook uses.
void SetFaultHook(FaultHook hook) { faultHook.store(hook, std::memory_order_relaxed); }

}  // namespace base::sys
