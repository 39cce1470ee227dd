// The end of the program when its connection to the display is lost: through the exit handlers, which save.
#pragma once

// The start of the warning Qt's X support gives when the connection to the X server breaks: "The X11
// connection broke (error N). Did the X11 server die?", or "… broke: REASON (code N)". Qt 6.4 and 6.8
// then end the process with exit(1), through the exit handlers; Qt 6.11 ends the event loop instead, and
// the program would end past every close, unsaved.
inline constexpr char LostX11Warning[] = "The X11 connection broke";

// The start of the warning Qt's Wayland support gives when the connection to the compositor breaks, right
// before it ends the process with _exit(1): "The Wayland connection broke. Did the Wayland compositor
// die?", or "… experienced a fatal error: …".
//
// The program knows either loss by these texts alone, so a test holds them to the installed Qt.
inline constexpr char LostWaylandWarning[] = "The Wayland connection ";

// From now on, Qt's warning of a lost X or Wayland connection ends the program with exit(1), so that the
// exit handlers run and the game's results are saved (GameClose) before the process goes, whatever the
// Qt version would do next. Call once the application object has opened the window system, after
// ChooseWindowSystem's handling of the messages Qt gives while it opens one.
void EndOnLostDisplay();
