// The end of the program when its connection to the display is lost, on the event loop's thread and through
// exit.
#include "LostDisplay.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// How long one of Qt's own threads that meets the broken connection first waits here for the event loop's
// thread to meet it as well and end the program. That thread meets it at its next look at the connection,
// within moments, unless a save of a very large results file holds it; a minute is far more than any
// save takes. After the minute this handler returns, and Qt's Wayland support ends the process with
// _exit(1) there and then: the exit handlers do not run and the results are not saved, but the results
// file is whole, the old one or the new, since a save puts a new file in place in one step (or leaves the
// in-place copy for the next start).
constexpr auto EventLoopGrace = std::chrono::minutes(1);

QtMessageHandler previous = nullptr;  // the handler before this one, which prints

void WatchForLoss(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    previous(type, context, text);
    if (type != QtWarningMsg || !(text.startsWith(QLatin1String(LostX11Warning)) ||
                                  text.startsWith(QLatin1String(LostWaylandWarning))))
        return;
    // Only the event loop's thread ends the program, so that the results are never saved from two threads
    // at once. exit() runs the exit handlers, the one that saves among them, and then the destructors of
    // static objects while Qt's threads may still run: the same as Qt's X support does on a lost X
    // connection up to Qt 6.8. main's own end (_Exit, without the exit handlers) is for when the game has
    // saved already; here it has not. Nor does exit() take the application object down, main's local, whose
    // destructor is where Qt's Wayland support can wait for good.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        std::exit(1);
    std::this_thread::sleep_for(EventLoopGrace);
}

}  // namespace

void EndOnLostDisplay() { previous = qInstallMessageHandler(WatchForLoss); }
