// Drawing of a tile's focus frame.
#include "Tile.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "BoardAccessible.h"
#include "FocusMark.h"

namespace {

// The frame lies inside the tile's bevel, well clear of the number.
constexpr int FrameInset = 5;
constexpr int FrameWidth = 2;

}  // namespace

Tile::Tile(QWidget *parent) : QPushButton(parent) {
    InstallBoardAccessibility();
    FollowKeyboardUse();
}

void Tile::paintEvent(QPaintEvent *) {
    // The style's own focus mark, a faint dotted line, gives way to a solid frame in the text's colour,
    // drawn only while the keyboard is in use: played with the mouse, the tile looks as if unfocused.
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_HasFocus;
    p.drawControl(QStyle::CE_PushButton, option);
    if (FocusMarkShown(this)) {
        p.setPen(QPen(palette().color(QPalette::ButtonText), FrameWidth, Qt::SolidLine, Qt::SquareCap,
                      Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        const qreal half = FrameWidth / 2.0;
        p.drawRect(QRectF(rect()).adjusted(FrameInset + half, FrameInset + half, -FrameInset - half,
                                           -FrameInset - half));
    }
}
