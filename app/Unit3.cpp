// Layout of the About window.
#include "Unit3.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <qdrawutil.h>

#include "Fonts.h"

namespace {

// A panel with a raised inner bevel inside a lowered outer one.
class BevelPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QRect outer = rect();
        qDrawShadePanel(&p, outer, palette(), true, 1);
        qDrawShadePanel(&p, outer.adjusted(1, 1, -1, -1), palette(), false, 1);
    }
};

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, int left, int top,
                  const QFont &font, bool red) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    if (red) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
        label->setPalette(p);
    }
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    const Fonts &fonts = AppFonts();
    const QFont small = PixelFont(fonts.sans, 11, false);
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(298, 241);
    setFont(small);
    QPalette face = palette();  // the window and its panel are drawn in the button-face colour
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAttribute(Qt::WA_QuitOnClose, false);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 281, 201);

    ProductName = MakeLabel(Panel1, "ProductName", QStringLiteral("Zorvandika"), 80, 8,
                            PixelFont(fonts.sans, 19, true), false);
    Version = MakeLabel(Panel1, "Version", QStringLiteral("Version 1.0"), 104, 32, small, true);
    Distribution =
        MakeLabel(Panel1, "Distribution", QStringLiteral("Свободная программа (MIT)"), 112, 48, small, true);
    Author = MakeLabel(Panel1, "Author", QStringLiteral("Автор: Команда Зорвандики"), 88, 152, small, false);
    Contact =
        MakeLabel(Panel1, "Contact", QStringLiteral("Связь: см. README проекта"), 32, 168, small, false);
    PlaceAndYear = MakeLabel(Panel1, "PlaceAndYear", QStringLiteral("2026"), 88, 184, small, false);

    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 64, 265, 89);
    Memo1->setFont(small);
    Memo1->setReadOnly(true);
    Memo1->setAccessibleName(QStringLiteral("Правила игры"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(
        QStringLiteral("Ваша цель - расположить фишки по \n"
                       "возрастанию \n"
                       "их номеров(фишки 14 и 15 могут \n"
                       "располагаться \n"
                       "не по порядку).\n"
                       "\n"
                       "Зорвандика - свободная программа, \n"
                       "её можно копировать, изменять и \n"
                       "распространять на условиях \n"
                       "лицензии MIT."));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(119, 212, 75, 25);
    OKButton->setDefault(true);  // Enter presses it
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

    // Without a window manager there is no frame and this centres the window; a window manager's
    // frame is known only once it has framed the window, when the frame is centred instead.
    if (const QScreen *s = screen())
        move(s->geometry().center() - rect().center());
}

void TAboutBox::ShowModeless() {
    show();
    OKButton->setFocus();
    raise();
    activateWindow();
}

void TAboutBox::OKButtonClick() { hide(); }

void TAboutBox::moveEvent(QMoveEvent *event) {
    QDialog::moveEvent(event);
    // The window manager's frame arrives with the first move after the window is shown: from then on
    // the frame, title bar included, is what stands centred on the screen.
    if (frameCentred_ || !isVisible() || frameGeometry() == geometry())
        return;
    frameCentred_ = true;
    if (const QScreen *s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->geometry().center());
        move(frame.topLeft());
    }
}
