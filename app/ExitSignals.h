// The process's signals: SIGTERM, SIGINT and SIGHUP become close requests, SIGPIPE and SIGXFSZ are ignored.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class ExitSignals : public QObject {
    Q_OBJECT
public:
    // Sets the signals up; the first thing main does, before any Qt object. From then on SIGTERM, SIGINT
    // and SIGHUP are caught and wait in a pipe until an ExitSignals object passes them on, so a logout
    // during start-up is not lost either. SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe or
    // past the file-size limit fails as a write (EPIPE, EFBIG) instead of ending the game.
    static void Install();

    // Passes the caught signals on from the event loop; needs the application object. Until a receiver
    // is set, a signal closes the modal box in front (the start-up error box), so the start goes on to
    // where it can be handled, and is kept for the receiver.
    explicit ExitSignals(QObject *parent = nullptr);
    // Gives the exit signals their default action back.
    ~ExitSignals() override;

    // From now on each signal goes to `receiver` (the signal's number); a signal kept from before is
    // passed on from the event loop.
    void SetReceiver(std::function<void(int)> receiver);

private:
    void Arrived();

    QSocketNotifier *notifier_ = nullptr;
    std::function<void(int)> receiver_;
    int kept_ = 0;
};
