// The lock on the current folder's results file and the local socket of the hand-over.
#include "SingleInstance.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <sys/stat.h>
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

}  // namespace

SingleInstance::SingleInstance() : name_(RuntimeName()), lock_(name_ + QStringLiteral(".lock")) {
    // A lock is never stale by its age, only when the game that made it is gone.
    lock_.setStaleLockTime(0);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::Forward);
}

bool SingleInstance::Claim() {
    if (name_.isEmpty())
        return true;
    // A lock left by a game that is gone (killed, crashed) is taken over: tryLock removes it when its
    // process no longer runs, and removeStaleLockFile when nobody holds its lock any more.
    if (!lock_.tryLock(0)) {
        if (lock_.error() != QLockFile::LockFailedError)
            return true;
        if (HandOver())
            return false;
        if (!lock_.removeStaleLockFile() || !lock_.tryLock(0))
            return lock_.error() != QLockFile::LockFailedError;
    }
    QLocalServer::removeServer(name_);  // a socket left by a game that is gone
    server_.listen(name_);
    return true;
}

bool SingleInstance::HandOver() {
    // The running game listens a moment after taking its lock; a connection is the whole message.
    const QDeadlineTimer deadline(3000);
    do {
        QLocalSocket socket;
        socket.connectToServer(name_);
        if (socket.waitForConnected(500)) {
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

void SingleInstance::SetWindow(QWidget *window) {
    window_ = window;
    if (std::exchange(asked_, false))
        Forward();
}

void SingleInstance::Forward() {
    while (QLocalSocket *socket = server_.nextPendingConnection())
        socket->deleteLater();
    if (!window_) {
        asked_ = true;
        return;
    }
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->raise();
    window_->activateWindow();
    // A box the game waits for stays in front of the window it belongs to.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}
