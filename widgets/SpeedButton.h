// A flat button: raised edge under the mouse, sunken while pressed; shows a picture or a caption.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

class SpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget *parent);

    // `path` names a bitmap resource whose bottom-left colour is transparent; a twice-as-large
    // "@2x" sibling serves high-DPI screens. An opaque button fills its face with the palette's
    // button colour under the picture.
    void setPicture(const QString &path, bool opaque);

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;

private:
    QPixmap picture_;
    QPixmap picture2x_;
    bool opaque_ = false;
};
