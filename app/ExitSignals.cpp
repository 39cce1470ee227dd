// The self-pipe between the signal handler and the event loop.
#include "ExitSignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>
#include <utility>

namespace {

int pipeFds[2] = {-1, -1};

// Only async-signal-safe work here: the signal's number as one byte into the pipe; the event loop does
// the rest.
extern "C" void OnExitSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

void SetAction(void (*handler)(int), std::initializer_list<int> which) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : which)
        ::sigaction(s, &action, nullptr);
}

}  // namespace

void ExitSignals::Install() {
    SetAction(SIG_IGN, {SIGPIPE, SIGXFSZ});
    if (pipeFds[0] >= 0 || ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // without the pipe the exit signals keep their default action
    SetAction(OnExitSignal, {SIGTERM, SIGINT, SIGHUP});
}

ExitSignals::ExitSignals(QObject *parent) : QObject(parent) {
    if (pipeFds[0] < 0)
        return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ExitSignals::Arrived);
}

ExitSignals::~ExitSignals() {
    if (!notifier_)
        return;
    SetAction(SIG_DFL, {SIGTERM, SIGINT, SIGHUP});
    delete notifier_;  // before its descriptor is closed
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void ExitSignals::SetReceiver(std::function<void(int)> receiver) {
    receiver_ = std::move(receiver);
    if (kept_ != 0)
        QMetaObject::invokeMethod(this, [this] { receiver_(std::exchange(kept_, 0)); }, Qt::QueuedConnection);
}

void ExitSignals::Arrived() {
    // Several signals may have come since the last look; the last one is what is asked now.
    unsigned char bytes[64];
    int signal = 0;
    for (ssize_t n; (n = ::read(pipeFds[0], bytes, sizeof bytes)) > 0;)
        signal = bytes[n - 1];
    if (signal == 0)
        return;
    if (receiver_) {
        receiver_(signal);
        return;
    }
    kept_ = signal;
    if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        box->reject();
}
