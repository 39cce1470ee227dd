// What the windows' fixed layouts are made of beyond Qt's own widgets: labels sized to their text, and
// windows centred on the screen.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

class QFont;
class QLabel;
class QWidget;

// A label of a fixed layout, named `name` (its control's name): `text` in `font`, in the text colour
// `colour` where one is given, at `left`, `top` of `parent`, sized to its text.
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, const QFont &font, int left,
                  int top, std::optional<QColor> colour = std::nullopt);

// Moves `window` to the centre of its screen, with the window manager's frame where it has one already.
// A Wayland compositor places windows itself and leaves this without effect.
void CentreOnScreen(QWidget *window);
