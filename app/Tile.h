// A tile of the board, plainly marked while it has the keyboard focus, and the board as screen readers see
// it.
#pragma once

#include <QList>
#include <QPointer>
#include <QPushButton>

// A push button that marks the keyboard focus with a solid frame, easy to see on the light face, while
// the keyboard is in use.
// A hidden tile (the blank) stands for nothing a player can use: screen readers find no control in it.
class Tile : public QPushButton {
    Q_OBJECT
public:
    explicit Tile(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The board for screen readers: a group named "Поле" holding the tiles that are shown, in place of
// the tiles among the window's own children, with a description the window keeps up to date. It
// draws nothing and takes no input, so the tiles stay where they are in the window.
class TileGroup : public QObject {
    Q_OBJECT
public:
    TileGroup(QWidget *window, const QList<Tile *> &tiles);

    // The tiles still there: while the window is destroyed some go before the group.
    QList<Tile *> Tiles() const;
    QString Description() const { return description_; }
    // Tells screen readers when the description changes.
    void SetDescription(const QString &description);

private:
    QList<QPointer<Tile>> tiles_;
    QString description_;
};
