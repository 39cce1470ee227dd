// The accessibility of the tiles, the board and the window holding it.
#include "BoardAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <utility>

#include "Tile.h"

namespace {

// Answers Qt's accessibility queries for a window with a board, so that the tiles appear as
// children of one group instead of loose widgets of the window. Creating a TileGroup registers the
// factory; when Qt asks for an interface, the factory picks one for a tile, a group, or a window
// that has a group as its direct child. The window lists the group, the group lists the tiles not
// hidden, and a listed tile names the group as its parent. The interfaces hold no copy of the
// board: each query reads the TileGroup again, so hiding or showing a tile changes the next
// answer.
TileGroup *GroupOf(const QWidget *window) {
    return window->findChild<TileGroup *>(QString(), Qt::FindDirectChildrenOnly);
}

// A tile as screen readers see it: a push button inside the board group. The hidden blank is no
// control at all: not focusable, no actions.
class TileAccessible : public QAccessibleWidget {
public:
    explicit TileAccessible(Tile *tile) : QAccessibleWidget(tile, QAccessible::Button) {}

    Tile *tile() const { return static_cast<Tile *>(widget()); }
    bool shown() const { return !tile()->isHidden(); }

    QAccessible::Role role() const override { return shown() ? QAccessible::Button : QAccessible::Client; }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (!shown())
            s.focusable = s.focused = false;
        s.pressed = tile()->isDown();
        return s;
    }

    // Has to agree with the group's child list: a hidden tile, or one not yet added to the group,
    // is no child there and keeps the parent Qt gives it.
    QAccessibleInterface *parent() const override {
        TileGroup *group = tile()->parentWidget() ? GroupOf(tile()->parentWidget()) : nullptr;
        if (group && shown() && group->Tiles().contains(tile()))
            return QAccessible::queryAccessibleInterface(group);
        return QAccessibleWidget::parent();
    }

    QStringList actionNames() const override {
        if (!shown())
            return {};
        QStringList names = QAccessibleWidget::actionNames();
        // A disabled tile keeps the actions Qt offers for the widget but has no press.
        if (tile()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    // Repeats the checks of actionNames, because a tile can be hidden or disabled between the
    // listing and the request.
    void doAction(const QString &name) override {
        if (name == pressAction()) {
            // Clicked from the event loop, not inside the reader's request: a winning move opens a dialog.
            if (shown() && tile()->isEnabled())
                tile()->animateClick();
            return;
        }
        if (shown())
            QAccessibleWidget::doAction(name);
    }
};

// The board group: its children are the tiles that are shown, in the tiles' order.
class TileGroupAccessible : public QAccessibleObject {
public:
    explicit TileGroupAccessible(TileGroup *group) : QAccessibleObject(group) {}

    TileGroup *group() const { return static_cast<TileGroup *>(object()); }
    QWidget *windowWidget() const { return static_cast<QWidget *>(group()->parent()); }

    // The single source of the group's child indexes: with three tiles and the second hidden, the
    // third has index 1. isHidden is asked, not isVisible, so tiles stay listed while only their
    // window is not showing.
    QList<Tile *> shownTiles() const {
        QList<Tile *> tiles;
        for (Tile *tile : group()->Tiles())
            if (!tile->isHidden())
                tiles.append(tile);
        return tiles;
    }

    QWindow *window() const override { return windowWidget()->windowHandle(); }
    QAccessibleInterface *parent() const override {
        return QAccessible::queryAccessibleInterface(windowWidget());
    }
    int childCount() const override { return static_cast<int>(shownTiles().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<Tile *> tiles = shownTiles();
        return index >= 0 && index < tiles.size() ? QAccessible::queryAccessibleInterface(tiles[index])
                                                  : nullptr;
    }
    // A hidden tile or a foreign object gives -1, the counterpart of child returning null.
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child)
            return -1;
        const QList<Tile *> tiles = shownTiles();
        const auto at = std::find(tiles.begin(), tiles.end(), child->object());
        return at == tiles.end() ? -1 : static_cast<int>(at - tiles.begin());
    }
    QAccessibleInterface *focusChild() const override {
        for (Tile *tile : shownTiles())
            if (tile->hasFocus())
                return QAccessible::queryAccessibleInterface(tile);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return QStringLiteral("Поле");
        if (t == QAccessible::Description)
            return group()->Description();
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !windowWidget()->isVisible();
        return s;
    }
    // The square the tiles cover, blank included, on the screen.
    QRect rect() const override {
        // Starts null, which a union ignores. Tiles at (0,0) and (50,0), each 50 by 50, give 100
        // by 50. Geometry is relative to the tiles' parent, so mapping the corner through the
        // window needs the window to be that parent.
        QRect square;
        for (Tile *tile : group()->Tiles())
            square |= tile->geometry();
        return QRect(windowWidget()->mapToGlobal(square.topLeft()), square.size());
    }
};

// The window holding the board: a frame, named by its title, whose children are its own with the
// board group standing where the first tile would.
class BoardWindowAccessible : public QAccessibleWidget {
public:
    explicit BoardWindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}

    // Swaps the first tile met for the group and drops the later ones: label, tile, tile, button
    // becomes label, group, button.
    QList<QAccessibleInterface *> children() const {
        TileGroup *group = GroupOf(widget());
        const QList<Tile *> tiles = group ? group->Tiles() : QList<Tile *>();
        QList<QAccessibleInterface *> list;
        bool groupPlaced = false;
        // The base class must be named here: a plain childCount or child would reach the overrides
        // below, which call this method again without end.
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *c = QAccessibleWidget::child(i);
            if (!c)
                continue;
            // The cast gives null for anything but a tile, and Tiles never holds null, so other
            // widgets pass through. Without a group the list is empty, so the branch that queries
            // the group is not reached.
            if (!tiles.contains(qobject_cast<Tile *>(c->object())))
                list.append(c);
            else if (!std::exchange(groupPlaced, true))
                list.append(QAccessible::queryAccessibleInterface(group));
        }
        return list;
    }

    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<QAccessibleInterface *> list = children();
        return index >= 0 && index < list.size() ? list[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return static_cast<int>(children().indexOf(const_cast<QAccessibleInterface *>(child)));
    }
};

// Returning null leaves the object to Qt's other factories. The casts rest on the class name
// matching the object's real type.
QAccessibleInterface *MakeAccessible(const QString &className, QObject *object) {
    if (!object)
        return nullptr;
    if (className == QLatin1String("Tile"))
        return new TileAccessible(static_cast<Tile *>(object));
    if (className == QLatin1String("TileGroup"))
        return new TileGroupAccessible(static_cast<TileGroup *>(object));
    if (object->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(object);
        if (widget->isWindow() && GroupOf(widget))
            return new BoardWindowAccessible(widget);
    }
    return nullptr;
}

}  // namespace

void InstallBoardAccessibility() {
    // A static's initializer runs once, however many groups are made.
    static const bool installed = (QAccessible::installFactory(MakeAccessible), true);
    Q_UNUSED(installed);
}

TileGroup::TileGroup(QWidget *window) : QObject(window) { InstallBoardAccessibility(); }

void TileGroup::Add(Tile *tile) { tiles_.append(tile); }

// Entries turn null when their tile is destroyed; skipping them lets callers use each pointer
// unchecked.
QList<Tile *> TileGroup::Tiles() const {
    QList<Tile *> tiles;
    for (const QPointer<Tile> &tile : tiles_)
        if (tile)
            tiles.append(tile);
    return tiles;
}

void TileGroup::SetDescription(const QString &description) {
    if (description == description_)
        return;
    // Stored before the event goes out, so a reader that asks in response gets the new text.
    description_ = description;
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}
