// The board as screen readers see it: the tiles as one group inside the window, each tile a button of it.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class Tile;

// The board for screen readers: a group named "Поле" holding the tiles that are shown, in place of
// the tiles among the window's own children, with a description the window keeps up to date. It
// draws nothing and takes no input, so the tiles stay where they are in the window.
//
// The window makes its group before any widget of its own, and its tiles after it: Qt (6.8 on) makes
// a widget's accessible interface as the widget is made, and keeps it, so the window and the tiles
// are seen as above only where the group is known by then.
class TileGroup : public QObject {
    Q_OBJECT
public:
    explicit TileGroup(QWidget *window);

    // A tile of the board, in the tiles' order.
    void Add(Tile *tile);

    // The tiles still there: while the window is destroyed some go before the group.
    QList<Tile *> Tiles() const;
    QString Description() const { return description_; }
    // Tells screen readers when the description changes.
    void SetDescription(const QString &description);

private:
    QList<QPointer<Tile>> tiles_;
    QString description_;
};

// Makes screen readers see the tiles, the board and the window holding it as above; once is enough.
void InstallBoardAccessibility();
