// The game's icon, as the windows and the task bar show it.
#pragma once

#include <QIcon>

// The icon at every size built into the program (those the package installs, up to 128 pixels), so that
// the window manager picks a sharp one wherever it shows the window's icon.
QIcon GameIcon();
