// Drawing of the flat buttons.
#include "SpeedButton.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <qdrawutil.h>

#include "Invariant.h"

namespace {

// Every pixel of the colour at the bottom-left corner is transparent.
QPixmap LoadKeyed(const QString &path) {
    const QImage image(path);
    if (image.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    // The mask makes every pixel that matches the one in column 0 of the last row transparent,
    // wherever it lies in the picture.
    pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, image.height() - 1)));
    return pixmap;
}

QString TwiceAsLarge(const QString &path) {
    const auto dot = path.lastIndexOf(QLatin1Char('.'));
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

}  // namespace

SpeedButton::SpeedButton(QWidget *parent) : QAbstractButton(parent) {
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt send the hover events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
}

void SpeedButton::setPicture(const QString &path, bool opaque) {
    picture_ = LoadKeyed(path);
    picture2x_ = LoadKeyed(TwiceAsLarge(path));
    // At ratio 2 a picture 32 pixels wide counts as 16 logical ones, so paintEvent lays out both
    // pictures alike.
    picture2x_.setDevicePixelRatio(2.0);
    opaque_ = opaque;
    // Only the plain picture is required; without the larger one picture2x_ stays null and
    // paintEvent draws the plain one.
    base::Expect(!picture_.isNull(), "a picture built into the program");
    update();
}

bool SpeedButton::event(QEvent *e) {
    // The edge depends on whether the mouse is over the button.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(e);
}

void SpeedButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRect r = rect();
    if (opaque_)
        p.fillRect(r, palette().button());

    const bool down = isDown();
    const QPoint sink = down ? QPoint(1, 1) : QPoint();  // the face sinks with the button
    if (!picture_.isNull()) {
        const bool sharp = devicePixelRatioF() > 1.0 && !picture2x_.isNull();
        const QPixmap &pic = sharp ? picture2x_ : picture_;
        // The size is in logical pixels, as rect() is: a picture 16 wide on a button 24 wide
        // starts at 4, or at 5 while pressed.
        const QSize size = pic.deviceIndependentSize().toSize();
        p.drawPixmap(QPoint((r.width() - size.width()) / 2, (r.height() - size.height()) / 2) + sink, pic);
    } else {
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(r.translated(sink), Qt::AlignCenter, text());
    }

    // Pressed wins over hovered, and a disabled button gets no raised edge.
    if (down)
        qDrawShadePanel(&p, r, palette(), true, 1);
    else if (isEnabled() && underMouse())
        qDrawShadePanel(&p, r, palette(), false, 1);
}
