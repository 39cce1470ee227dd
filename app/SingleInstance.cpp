// The locks on the current folder's results file and the local socket of the hand-over.
//
// Two locks keep one game per folder, taken in this order. The folder's own advisory lock (flock) needs
// no new file anywhere, so it holds whatever state the runtime folder is in and whichever user runs the
// game: whenever a game holds it, no other game starts on the folder. The lock in the runtime folder is
// per user and carries the hand-over's socket beside it: a start that finds it held hands over to the
// game that holds it. Another user's game is not this player's to hand over to, nor is a game that got
// no runtime lock; a start that finds the folder locked ends then. The runtime lock alone decides on a
// file system without flock; where neither lock can be had the game runs.
//
// The hand-over is a connection to a Unix-domain socket: the running game listens, a second start
// connects, writes its launch tokens (HandOverMessage.h) and ends. The socket is the system's own,
// watched by QSocketNotifiers, rather than a QLocalServer: Qt Network and the libraries it loads
// (Kerberos, libproxy) made every start-up measurably slower and larger, for one connection
// (bench/README.md has the figures).
#include "SingleInstance.h"

#include "HandOverMessage.h"
#include "SystemCalls.h"
#include "WindowManager.h"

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

// How many second starts' connections are read at once; more are let go, and still bring the game
// forward. Only a process that connects and never ends its message keeps one open.
constexpr qsizetype ConnectionLimit = 16;

// The socket's path; empty where there is no runtime folder or the current folder cannot be named.
QByteArray SocketPath() {
    struct stat folder = {};
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || results::sys::Stat(".", &folder) != 0)
        return {};
    return QFile::encodeName(runtime + QStringLiteral("/zorvandika-%1-%2")
                                           .arg(static_cast<qulonglong>(folder.st_dev))
                                           .arg(static_cast<qulonglong>(folder.st_ino)));
}

// The socket's address; false when the path is too long for one.
bool Address(const QByteArray &path, sockaddr_un &address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

}  // namespace

SingleInstance::~SingleInstance() {
    for (auto connection = incoming_.cbegin(); connection != incoming_.cend(); ++connection) {
        delete connection->notifier;  // before its descriptor is closed
        ::close(connection.key());
    }
    if (server_ >= 0) {
        delete notifier_;
        ::close(server_);
        // While the lock is still held: a game after this one binds its own socket at the name.
        results::sys::UnlinkAt(AT_FDCWD, path_.constData(), 0);
    }
    lock_.Release();
    if (folder_ >= 0)
        ::close(folder_);
}

bool SingleInstance::Claim(const LaunchTokens &launched) {
    const LockOutcome folder = LockFolder();
    path_ = SocketPath();
    const QByteArray lockPath = path_ + ".lock";
    LockOutcome runtime = path_.isEmpty() ? LockOutcome::Unavailable : lock_.Take(lockPath);
    // The game that holds the runtime lock listens a moment after taking it, and lets go of it as it
    // ends: a start waits a while for one or the other.
    const QDeadlineTimer deadline(3000);
    while (runtime == LockOutcome::Held) {
        if (HandOver(launched))
            return false;
        if (deadline.hasExpired())
            break;
        QThread::msleep(50);
        runtime = lock_.Take(lockPath);
    }
    // A folder locked by a game that is not this user's, or that has no runtime lock, is no less taken;
    // the runtime lock taken meanwhile is given back at once.
    if (runtime == LockOutcome::Held || folder == LockOutcome::Held) {
        lock_.Release();
        std::fprintf(stderr, "Zorvandika: a game is running on this folder's results file already\n");
        return false;
    }
    if (runtime == LockOutcome::Taken)
        Listen();
    return true;
}

LockOutcome SingleInstance::LockFolder() {
    folder_ = results::sys::Open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return LockOutcome::Unavailable;
    if (results::sys::Flock(folder_, LOCK_EX | LOCK_NB) == 0)
        return LockOutcome::Taken;
    const bool held = errno == EWOULDBLOCK;
    // A file system without locks: nothing to hold.
    ::close(folder_);
    folder_ = -1;
    return held ? LockOutcome::Held : LockOutcome::Unavailable;
}

bool SingleInstance::HandOver(const LaunchTokens &launched) const {
    sockaddr_un address;
    if (!Address(path_, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (connected) {
        // The game has come forward whatever becomes of the tokens: an older version reads none, and
        // closes the connection at once (MSG_NOSIGNAL: with no SIGPIPE to end this start for it).
        const QByteArray message = HandOverMessage(launched);
        for (qsizetype sent = 0; sent < message.size();) {
            const ssize_t n =
                results::sys::Send(fd, message.constData() + sent,
                                   static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL);
            if (n < 0)
                break;
            sent += n;
        }
    }
    ::close(fd);
    return connected;
}

void SingleInstance::Listen() {
    sockaddr_un address;
    if (!Address(path_, address))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // A socket left by a game that is gone; the lock is this game's now.
    results::sys::UnlinkAt(AT_FDCWD, path_.constData(), 0);
    if (results::sys::Bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    if (results::sys::Listen(fd, 8) != 0) {
        ::close(fd);
        results::sys::UnlinkAt(AT_FDCWD, path_.constData(), 0);  // the bind made it
        return;
    }
    server_ = fd;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::Accept);
}

void SingleInstance::Accept() {
    for (int connection;
         (connection = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
        if (incoming_.size() >= ConnectionLimit) {
            ::close(connection);
            Forward({});
            continue;
        }
        auto *notifier = new QSocketNotifier(connection, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &SingleInstance::Read);
        incoming_.insert(connection, {{}, notifier});
    }
}

void SingleInstance::Read(QSocketDescriptor connection) {
    const int fd = connection;
    const auto found = incoming_.find(fd);
    if (found == incoming_.end())
        return;
    QByteArray &message = found->message;
    // What has come so far, never waiting for more: the notifier calls again when there is. Past the
    // longest message there is nothing more to know.
    char buffer[512];
    ssize_t n = 0;
    while (message.size() <= HandOverLimit && (n = results::sys::Read(fd, buffer, sizeof buffer)) > 0)
        message.append(buffer, n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    // The end of the message or more than a message holds; a connection broken off has no tokens.
    const LaunchTokens tokens = n < 0 ? LaunchTokens{} : ReadHandOverMessage(message);
    QSocketNotifier *notifier = found->notifier;
    incoming_.erase(found);
    // Deleted once its signal has returned, but given up now, before the descriptor is closed.
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(fd);
    Forward(tokens);
}

void SingleInstance::SetWindow(QWidget *window) {
    window_ = window;
    if (std::optional<LaunchTokens> asked = std::exchange(asked_, std::nullopt))
        Forward(*asked);
}

void SingleInstance::Forward(const LaunchTokens &tokens) {
    if (!window_) {
        asked_ = tokens;
        return;
    }
    BringForward(window_, tokens);
}
