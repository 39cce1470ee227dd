// Chooses the window system before the application object opens it, and turns a missing display into one
// plain line.
#pragma once

// Called first in main, before the application object exists. Where the desktop has an X server
// (XWayland too) and the environment names no platform, the game uses X, where it can centre its
// windows on the screen; Wayland leaves the placing of windows to the compositor. If no window
// system can be opened at all, the program prints one line saying it needs a graphical display and
// exits with status 1, where Qt alone would abort with a core dump.
void ChooseWindowSystem();
