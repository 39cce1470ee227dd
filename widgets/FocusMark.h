// When a control marks the keyboard focus: only while the player is using the keyboard.
#pragma once

class QWidget;

// A window is in keyboard use from a key pressed in it (Tab and Shift+Tab among them) until the next
// mouse press in it or its next activation. Only then does the control with the focus draw its mark,
// so a player who uses the mouse alone never sees one. The state is the window's own
// Qt::WA_KeyboardFocusChange, which Qt sets as well when a key moves the focus.

// Starts following the keys, the mouse and the activations of every window of the application; the
// application object must exist. Later calls do nothing.
void FollowKeyboardUse();

// True while the widget has the focus and its window is in keyboard use: the widget draws its mark.
bool FocusMarkShown(const QWidget *widget);
