// What a start was launched with, which a second start tells the running game: its launch tokens, and the
// bytes of the hand-over that carry them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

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

// The message is a line per token a start has, its variable's name, "=" and the token:
//
//     XDG_ACTIVATION_TOKEN=<token>\n
//     DESKTOP_STARTUP_ID=<token>\n
//
// A start that has neither sends nothing, as an older version's start does. A token is 1 to
// LaunchTokenLimit characters of printable ASCII without spaces; whatever else a line holds is no token.

// The longest token passed on. Desktops' tokens are a few dozen characters.
inline constexpr qsizetype LaunchTokenLimit = 255;

// The longest message: both names and tokens at their limit, with room to spare. The running game reads
// no further.
inline constexpr qsizetype HandOverLimit = 1024;

// The message for `tokens`; tokens that could not be read back are left out.
QByteArray HandOverMessage(const LaunchTokens &tokens);

// The tokens in `message`, which any process of the player's may have sent. A line that is not a known
// name and a whole token is left out, and so is a last line without its line break (a message cut
// short); of a name given twice the later line counts. A message longer than HandOverLimit has none.
LaunchTokens ReadHandOverMessage(QByteArrayView message);
