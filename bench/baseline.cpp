// baseline: a bare Qt Widgets window with the game's kinds, number and places of widgets, the yardstick for
// start-up time and memory.
//
// Nothing is loaded from resources or files; the five pictures are drawn in code.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <array>

namespace {

constexpr int windowWidth = 654;
constexpr int windowHeight = 543;
constexpr int tileSize = 100;
constexpr int pictureSize = 50;

// No layout manages these widgets, so adjustSize() fits the label to its text; without it the
// label would keep a default size that could cut the text off.
void addLabel(QWidget *parent, const QString &text, QPoint at) {
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->move(at);
    label->adjustSize();
}

// The icon size is set to the whole pixmap, because the style's default would scale the picture
// down. The parent owns the button.
void addPicture(QWidget *parent, QColor colour, QPoint at) {
    QPixmap pixmap(pictureSize, pictureSize);
    pixmap.fill(colour);
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
    button->setGeometry(at.x(), at.y(), pictureSize, pictureSize);
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);

    // Declared after app, so it is destroyed first; it deletes its heap-allocated children with
    // it.
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(windowWidth, windowHeight);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    addLabel(&window, QStringLiteral("Пятнашки"), {32, 8});
    addLabel(&window, QStringLiteral("Ходов: 0"), {264, 16});

    const std::array<QPoint, 5> pictures{{{56, 464}, {536, 464}, {336, 464}, {280, 464}, {592, 464}}};
    const std::array<QColor, 5> colours{
        {Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkYellow, Qt::darkCyan}};
    // Place and colour are paired by index, so both arrays must keep the same length and order.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        addPicture(&window, colours[i], pictures[i]);

    QFont tileFont = window.font();
    tileFont.setPointSize(24);
    tileFont.setBold(true);
    // The remainder gives the column and the quotient the row: i = 6 lands in column 2, row 1, at
    // (250, 150), and reads "7".
    for (int i = 0; i < 16; ++i) {
        auto *tile = new QPushButton(&window);
        tile->setFont(tileFont);
        tile->setGeometry(50 + tileSize * (i % 4), 50 + tileSize * (i / 4), tileSize, tileSize);
        if (i < 15)
            tile->setText(QString::number(i + 1));
        else
            tile->hide();
    }

    auto *memo = new QPlainTextEdit(&window);
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setGeometry(464, 48, 185, 401);
    memo->setPlainText(QStringLiteral("Лучшие результаты"));

    auto *status = new QLineEdit(&window);
    status->setFrame(false);
    status->setReadOnly(true);
    // Eight pixels wider than the window, which clips the right end.
    status->setGeometry(0, 520, 662, 21);
    status->setText(QStringLiteral("Готово"));

    // Subtracting the window's own centre turns the screen's centre into a top-left corner: on a
    // 1920x1080 screen at the origin, (959, 539) - (326, 271) = (633, 268).
    if (const QScreen *screen = window.screen())
        window.move(screen->geometry().center() - window.rect().center());
    // Shows the children made so far too, except the sixteenth tile, which was hidden explicitly.
    window.show();
    return app.exec();
}
