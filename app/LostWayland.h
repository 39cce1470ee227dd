// The end of the program when its Wayland connection is lost: through the exit handlers, which save.
#pragma once

// The start of the warning Qt's Wayland support gives when the connection to the compositor breaks, right
// before it ends the process with _exit(1): "The Wayland connection broke. Did the Wayland compositor
// die?", or "… experienced a fatal error: …". The program knows the loss by this text alone, so a test
// holds it to the installed Qt.
inline constexpr char LostWaylandWarning[] = "The Wayland connection ";

// From now on, Qt's warning of a lost Wayland connection ends the program with exit(1), as Qt's X support
// ends it when the X connection breaks, so that the exit handlers run and the game's results are saved
// (GameClose) before the process goes. Call once the application object has opened the window system,
// after ChooseWindowSystem's handling of the messages Qt gives while it opens one.
void EndOnLostWayland();
