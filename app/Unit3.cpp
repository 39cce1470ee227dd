// Layout of the About window.
#include "Unit3.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <qdrawutil.h>

#include "FixedLayout.h"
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

constexpr QColor Red(0xFF, 0x00, 0x00);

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

    ProductName = MakeLabel(Panel1, "ProductName", QStringLiteral("Zorvandika"),
                            PixelFont(fonts.sans, 19, true), 80, 8);
    Version = MakeLabel(Panel1, "Version", QStringLiteral("Version 1.0"), small, 104, 32, Red);
    Distribution =
        MakeLabel(Panel1, "Distribution", QStringLiteral("Свободная программа (MIT)"), small, 112, 48, Red);
    Author = MakeLabel(Panel1, "Author", QStringLiteral("Автор: Команда Зорвандики"), small, 88, 152);
    Contact = MakeLabel(Panel1, "Contact", QStringLiteral("Связь: см. README проекта"), small, 32, 168);
    PlaceAndYear = MakeLabel(Panel1, "PlaceAndYear", QStringLiteral("2026"), small, 88, 184);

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
    CentreOnScreen(this);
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
    CentreOnScreen(this);
}
