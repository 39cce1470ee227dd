// Chooses the window system before the application object opens it, and turns a missing display into one
// plain line.
#pragma once

#include <QByteArray>

class QWidget;

// Called first in main, before the application object exists. Where the desktop has an X server
// (XWayland too) and the environment names no platform, the game uses X, where it can centre its
// windows on the screen; Wayland leaves the placing of windows to the compositor. If no window
// system can be opened at all, the program prints one line saying it needs a graphical display and
// exits with status 1, where Qt alone would abort with a core dump.
void ChooseWindowSystem();

// What a start was launched with for its window to come forward by: the Wayland activation token
// (XDG_ACTIVATION_TOKEN) and the X11 startup-notification id (DESKTOP_STARTUP_ID), each empty when the
// launcher gave none. A second start passes its own to the running game.
struct LaunchTokens {
    QByteArray activation;
    QByteArray startupId;
};

// This process's own launch tokens. Read before the application object exists, which takes the startup
// id out of the environment.
LaunchTokens OwnLaunchTokens();

// Brings `window` forward for a start launched with `tokens`: restored from minimised, raised and given
// the focus, with a box the game waits for kept in front of it.
void BringForward(QWidget *window, const LaunchTokens &tokens);
