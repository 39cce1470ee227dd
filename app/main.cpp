// Entry point: the application object, its windows in their order, and the event loop.
#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QStyleFactory>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

#include "ExitSignals.h"
#include "GameIcon.h"
#include "GameWindows.h"
#include "HandOverMessage.h"
#include "LostDisplay.h"
#include "RandomSource.h"
#include "ResultsStore.h"
#include "SingleInstance.h"
#include "WindowManager.h"
#include "WindowSystem.h"

namespace {

// The random source's seed: the UTC time of day. (The store reads the clock as well, to date the copies it
// keeps aside; the game's rules never see it.)
std::uint32_t SeedFromClock() {
    const QTime now = QDateTime::currentDateTimeUtc().time();
    return puzzle::RandomSource::SeedFromTimeOfDay(now.hour(), now.minute(), now.second(), now.msec());
}

// The game, from the claim of its results file to the end of its event loop, within the application
// object; the status it ends with.
int Play(const LaunchTokens &launched) {
    ExitSignals exitSignals;
    QApplication::setApplicationName(QStringLiteral("Zorvandika"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVANDIKA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(ZORVANDIKA_APP_ID));
    SingleInstance instance;
    if (!instance.Claim(launched))
        return 0;  // the game already running on this results file has come forward instead
    // A large results file takes a while to read and inflate: that goes on beside the making of the
    // windows, on another core.
    std::future<results::StoreLoad> load = results::StartLoad();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    QApplication::setWindowIcon(GameIcon());
    KeepModalsInFront();

    // The windows come first, the receiver of the exit signals after them: a signal that comes while the
    // windows are made (or while the start-up's error box is up in there) waits until the game can close.
    GameWindows windows(SeedFromClock(), std::move(load));
    exitSignals.SetReceiver([&windows](int signal) { windows.Form1.SignalClose(signal); });

    windows.Form1.show();
    instance.SetWindow(&windows.Form1);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char *argv[]) {
    ExitSignals::Install();
    const LaunchTokens launched = OwnLaunchTokens();
    ChooseWindowSystem();
    // The game looks the same on every desktop, so Qt is to load no desktop's platform theme: neither the
    // one a session's environment would choose (GTK's on GNOME, Plasma's on KDE) nor one named in
    // QT_QPA_PLATFORMTHEME. A theme costs start-up time and memory and can change the windows' colours
    // and the text cursor's blinking; GTK's opens a connection of its own to the display and ends the
    // process itself when that breaks, before the results are saved. Qt's own generic theme remains.
    QGuiApplication::setDesktopSettingsAware(false);
    qunsetenv("QT_QPA_PLATFORMTHEME");
    // The program takes no arguments: Qt sees only the program name.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    EndOnLostDisplay();
    const int status = Play(launched);
    // All of the game's own has ended here: the results are saved, the locks and the hand-over's socket
    // given back, the windows gone. The application object is left as it is: taking it down, Qt's
    // Wayland support may wait for good, its two event threads each waiting for the other to read.
    std::fflush(nullptr);
    std::_Exit(status);
}
