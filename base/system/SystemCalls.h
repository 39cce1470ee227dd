// The system calls of the results file's store and of the one-game locks and hand-over, each retried while
// the system reports it interrupted.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace base::sys {

// Every call but close is retried on EINTR: network and FUSE file systems return it even for calls
// that a signal handler installed with SA_RESTART would have restarted, and an interrupted call
// failed nothing. Each returns what the system's own call returns, with errno set on failure.
int Open(const char *path, int flags, mode_t mode = 0);
int OpenAt(int folder, const char *path, int flags, mode_t mode = 0);
int Stat(const char *path, struct stat *st);
int Lstat(const char *path, struct stat *st);
int Fstat(int fd, struct stat *st);
int FstatAt(int folder, const char *path, struct stat *st, int flags);
ssize_t Read(int fd, void *buffer, std::size_t size);
ssize_t Write(int fd, const void *data, std::size_t size);
ssize_t ReadLink(const char *path, char *buffer, std::size_t size);
int Fsync(int fd);
int Ftruncate(int fd, off_t size);
int Fchown(int fd, uid_t owner, gid_t group);
int Fchmod(int fd, mode_t mode);
int LinkAt(int fromFolder, const char *from, int toFolder, const char *to, int flags);
int RenameAt(int fromFolder, const char *from, int toFolder, const char *to);
int UnlinkAt(int folder, const char *path, int flags);
int FaccessAt(int folder, const char *path, int mode, int flags);
int Access(const char *path, int mode);
ssize_t PRead(int fd, void *buffer, std::size_t size, off_t offset);
int Mkdir(const char *path, mode_t mode);
// The next entries of the open folder, as the kernel's getdents64 gives them (struct dirent64); 0 at
// the folder's end.
ssize_t GetDents(int folder, void *buffer, std::size_t size);
int Flock(int fd, int operation);
int Bind(int fd, const sockaddr *address, socklen_t size);
int Listen(int fd, int backlog);
ssize_t Send(int fd, const void *data, std::size_t size, int flags);

// The tests' way to fail a call on purpose: when set, it is asked before every attempt of every call
// above with the call's name, and a non-zero answer makes that attempt fail with that errno instead
// of reaching the system. Null in the program.
using FaultHook = int (*)(const char *call);
void SetFaultHook(FaultHook hook);

}  // namespace base::sys
