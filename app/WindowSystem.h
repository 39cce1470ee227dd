// Chooses the window system before the application object opens it, and turns a missing display into one
// plain line.
#pragma once

// Called first in main, before the application object exists. Where the environment names no
// platform, the game runs natively on a Wayland compositor that draws the title bars of the windows
// it shows (xdg-decoration), and otherwise on the X server where there is one (XWayland too), which
// draws them for every compositor; a Wayland session without an X server gets Wayland all the same.
// If no window system can be opened at all, the program prints one line saying it needs a graphical
// display and exits with status 1, where Qt alone would abort with a core dump. (What a lost display
// does is EndOnLostDisplay's, in LostDisplay.h.)
void ChooseWindowSystem();
