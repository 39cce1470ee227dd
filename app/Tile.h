// A tile of the board, plainly marked while it has the keyboard focus.
#pragma once

#include <QPushButton>

// A push button that marks the keyboard focus with a solid frame, easy to see on the light face, while
// the keyboard is in use. Screen readers see it as a button of the board (BoardAccessible.h).
class Tile : public QPushButton {
    Q_OBJECT
public:
    explicit Tile(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
