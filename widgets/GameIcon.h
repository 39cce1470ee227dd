// The game's icon, as the windows and the task bar show it.
#pragma once

#include <QIcon>

// The icon at every size built into the program, so that the desktop picks a sharp one wherever it shows it.
QIcon GameIcon();
