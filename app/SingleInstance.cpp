// The lock on the current folder's results file and the local socket of the hand-over.
//
// Two locks keep one game per folder. The one in the runtime folder is per user, and carries the
// hand-over's socket beside it; the folder's own advisory lock (flock) needs no new file anywhere, so it
// still holds when the runtime folder is full or read-only. Only then does it decide: another user's game
// in a shared folder holds it too, and that game's results file is not this player's to wait for.
//
// The hand-over is a connection to a Unix-domain socket and nothing else: the running game listens, a
// second start connects and ends. The socket is the system's own, watched by a QSocketNotifier, rather
// than a QLocalServer: Qt Network and the libraries it loads (Kerberos, libproxy) made every start-up
// measurably slower and larger, for one connection (bench/README.md has the figures).
#include "SingleInstance.h"

#include "WindowManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

QString RuntimeName() {
    struct stat folder = {};
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || ::stat(".", &folder) != 0)
        return {};
    return runtime + QStringLiteral("/zorvandika-%1-%2")
                         .arg(static_cast<qulonglong>(folder.st_dev))
                         .arg(static_cast<qulonglong>(folder.st_ino));
}

// The socket's address; false when the path is too long for one.
bool Address(const QString &path, sockaddr_un &address) {
    const QByteArray encoded = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (encoded.isEmpty() || encoded.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    return true;
}

}  // namespace

SingleInstance::SingleInstance() : name_(RuntimeName()), lock_(name_ + QStringLiteral(".lock")) {
    // A lock is never stale by its age, only when the game that made it is gone.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (folder_ >= 0)
        ::close(folder_);
    if (server_ < 0)
        return;
    delete notifier_;  // before its descriptor is closed
    ::close(server_);
    QFile::remove(name_);
}

bool SingleInstance::Claim(const LaunchTokens &) {
    const bool folderFree = LockFolder();
    const auto alone = [folderFree] {
        if (!folderFree)
            std::fprintf(stderr, "Zorvandika: a game is running on this folder's results file already\n");
        return folderFree;
    };
    if (name_.isEmpty())
        return alone();
    // A lock left by a game that is gone (killed, crashed) is taken over: tryLock removes it when its
    // process no longer runs, and removeStaleLockFile when nobody holds its lock any more.
    if (!lock_.tryLock(0)) {
        if (lock_.error() != QLockFile::LockFailedError)
            return alone();
        if (HandOver())
            return false;
        if (!lock_.removeStaleLockFile() || !lock_.tryLock(0))
            return lock_.error() != QLockFile::LockFailedError && alone();
    }
    Listen();
    return true;
}

bool SingleInstance::LockFolder() {
    folder_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return true;
    int locked;
    do {
        locked = ::flock(folder_, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return true;
    const bool taken = errno == EWOULDBLOCK;
    // A file system without locks: nothing to hold.
    ::close(folder_);
    folder_ = -1;
    return !taken;
}

bool SingleInstance::HandOver() const {
    sockaddr_un address;
    if (!Address(name_, address))
        return false;
    // The running game listens a moment after taking its lock; a connection is the whole message.
    const QDeadlineTimer deadline(3000);
    do {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected)
            return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

void SingleInstance::Listen() {
    sockaddr_un address;
    if (!Address(name_, address))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    ::unlink(address.sun_path);  // a socket left by a game that is gone; the lock is this game's now
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    server_ = fd;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::Accept);
}

void SingleInstance::Accept() {
    for (int connection; (connection = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        ::close(connection);
    Forward();
}

void SingleInstance::SetWindow(QWidget *window) {
    window_ = window;
    if (std::exchange(asked_, false))
        Forward();
}

void SingleInstance::Forward() {
    if (!window_) {
        asked_ = true;
        return;
    }
    BringForward(window_, {});
}
