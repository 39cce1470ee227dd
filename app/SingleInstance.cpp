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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <utility>

namespace {

// How many second starts' connections are read at once; more are let go, and still bring the game
// forward. Only a process that connects and never ends its message keeps one open.
constexpr qsizetype ConnectionLimit = 16;

// The socket's path; empty where there is no runtime folder or the current folder cannot be named.
QByteArray SocketPath() {
    struct stat folder = {};
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || base::sys::Stat(".", &folder) != 0)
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
    for (auto &[fd, connection] : incoming_)
        delete connection.notifier;  // before its descriptor is closed
    incoming_.clear();
    if (server_) {
        delete notifier_;
        server_.Reset();
        // While the lock is still held: a game after this one binds its own socket at the name.
        base::sys::UnlinkAt(AT_FDCWD, path_.constData(), 0);
    }
    lock_.Release();
}

bool SingleInstance::Claim(const LaunchTokens &launched) {
    const base::LockOutcome folder = LockFolder();
    path_ = SocketPath();
    const QByteArray lockPath = path_ + ".lock";
    base::LockOutcome runtime = path_.isEmpty() ? base::LockOutcome::Unavailable : lock_.Take(lockPath);
    // The game that holds the runtime lock listens a moment after taking it, and lets go of it as it
    // ends: a start waits a while for one or the other.
    const QDeadlineTimer deadline(3000);
    while (runtime == base::LockOutcome::Held) {
        if (HandOver(launched))
            return false;
        if (deadline.hasExpired())
            break;
        QThread::msleep(50);
        runtime = lock_.Take(lockPath);
    }
    // A folder locked by a game that is not this user's, or that has no runtime lock, is no less taken;
    // the runtime lock taken meanwhile is given back at once.
    if (runtime == base::LockOutcome::Held || folder == base::LockOutcome::Held) {
        lock_.Release();
        std::fprintf(stderr, "Zorvandika: a game is running on this folder's results file already\n");
        return false;
    }
    if (runtime == base::LockOutcome::Taken)
        Listen();
    return true;
}

base::LockOutcome SingleInstance::LockFolder() {
    return base::TryLock(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, folder_);
}

bool SingleInstance::HandOver(const LaunchTokens &launched) const {
    sockaddr_un address;
    if (!Address(path_, address))
        return false;
    const base::Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return false;
    const bool connected =
        ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (connected) {
        // The game has come forward whatever becomes of the tokens: an older version reads none, and
        // closes the connection at once (MSG_NOSIGNAL: with no SIGPIPE to end this start for it).
        const QByteArray message = HandOverMessage(launched);
        for (qsizetype sent = 0; sent < message.size();) {
            const ssize_t n = base::sys::Send(fd.get(), message.constData() + sent,
                                              static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL);
            if (n < 0)
                break;
            sent += n;
        }
    }
    return connected;
}

void SingleInstance::Listen() {
    sockaddr_un address;
    if (!Address(path_, address))
        return;
    base::Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return;
    // A socket left by a game that is gone; the lock is this game's now.
    base::sys::UnlinkAt(AT_FDCWD, path_.constData(), 0);
    if (base::sys::Bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return;
    if (base::sys::Listen(fd.get(), 8) != 0) {
        base::sys::UnlinkAt(AT_FDCWD, path_.constData(), 0);  // the bind made it
        return;
    }
    server_ = std::move(fd);
    notifier_ = new QSocketNotifier(server_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::Accept);
}

void SingleInstance::Accept() {
    for (;;) {
        base::Descriptor connection(::accept4(server_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection)
            return;
        if (incoming_.size() >= ConnectionLimit) {
            Forward({});
            continue;
        }
        const int fd = connection.get();
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &SingleInstance::Read);
        incoming_.emplace(fd, Incoming{std::move(connection), {}, notifier});
    }
}

void SingleInstance::Read(QSocketDescriptor connection) {
    const int fd = connection;
    const auto found = incoming_.find(fd);
    if (found == incoming_.end())
        return;
    QByteArray &message = found->second.message;
    // What has come so far, never waiting for more: the notifier calls again when there is. Past the
    // longest message there is nothing more to know.
    char buffer[512];
    ssize_t n = 0;
    while (message.size() <= HandOverLimit && (n = base::sys::Read(fd, buffer, sizeof buffer)) > 0)
        message.append(buffer, n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    // The end of the message or more than a message holds; a connection broken off has no tokens.
    const LaunchTokens tokens = n < 0 ? LaunchTokens{} : ReadHandOverMessage(message);
    // The notifier is deleted once its signal has returned, but given up now, before the descriptor is
    // closed with the connection.
    found->second.notifier->setEnabled(false);
    found->second.notifier->deleteLater();
    incoming_.erase(found);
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
