// What the game tells the window manager (an X window manager or a Wayland compositor) about its windows:
// which one to bring forward, and with which launch's leave; which one stays out of task bars.
#pragma once

#include "HandOverMessage.h"

class QWidget;

// Brings `window` forward for a start launched with `tokens`: restored from minimised, raised, and the
// focus asked for with the tokens, for the box the game waits for where one is open. Where the window
// manager declines (a compositor may only mark the window as wanting attention), its choice stands.
void BringForward(QWidget *window, const LaunchTokens &tokens);

// From now on, whenever the window system gives the focus to a window that a modal dialog blocks (a
// click on the main window under the name dialog), the game asks for the focus for that dialog, so that
// the keyboard reaches it: Qt takes no key for a blocked window. Qt's X support passes the focus on so
// itself, its Wayland support does not. Needs the application object.
void KeepModalsInFront();

// Keeps a dialog out of task bars: call right before it is shown. Qt marks a dialog as one, but on X has
// no flag for this; a Wayland compositor leaves a window with a parent out of its task bar by itself.
void SkipTaskBar(const QWidget *dialog);
