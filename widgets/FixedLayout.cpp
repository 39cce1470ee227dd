// Labels sized to their text, and windows centred on the screen.
#include "FixedLayout.h"

#include <QLabel>
#include <QPalette>
#include <QScreen>

// Builds labels that take their size from their text, and centres windows by their outer frame.
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, const QFont &font, int left,
                  int top, std::optional<QColor> colour) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    if (colour) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, *colour);
        label->setPalette(p);
    }
    label->move(left, top);
    // The size follows from the text and the font, so this has to come after setFont.
    label->adjustSize();
    return label;
}

void CentreOnScreen(QWidget *window) {
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    // move() places a window by its frame's corner, so the frame is what gets centred, not the
    // area inside it.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->geometry().center());
    window->move(frame.topLeft());
}
