// Layout and handlers of the main window; every rule is a call into the game model.
#include "Unit1.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>

#include "Dialogs.h"
#include "ErrorBox.h"
#include "FixedLayout.h"
#include "Fonts.h"
#include "ResultsView.h"
#include "SpeedButton.h"

namespace {

constexpr QColor Black(0x00, 0x00, 0x00);
constexpr QColor White(0xFF, 0xFF, 0xFF);
constexpr QColor Red(0xFF, 0x00, 0x00);
constexpr QColor Silver(0xC0, 0xC0, 0xC0);
constexpr QColor Grey(0x80, 0x80, 0x80);
constexpr QColor Blue(0x00, 0x00, 0xFF);
constexpr QColor Maroon(0x80, 0x00, 0x00);

// The status line's hints, as they stand (the spellings included).
namespace hint {
const QString Form = QStringLiteral("Зорвандики");
const QString Go = QStringLiteral("Начать новую игру");
const QString Help = QStringLiteral("Помощь");
const QString Clear = QStringLiteral("Очистить спсок результатов");
const QString Memo = QStringLiteral("Список результатов");
const QString Min = QStringLiteral("Свернуть");
const QString Exit = QStringLiteral("Выход - оно Вам надо?");
const QString Label2 = QStringLiteral("Сложность игры");
}  // namespace hint

void SetColours(QWidget *w, QPalette::ColorRole background, QColor back, QPalette::ColorRole foreground,
                QColor fore) {
    QPalette p = w->palette();
    p.setColor(background, back);
    p.setColor(foreground, fore);
    w->setPalette(p);
}

SpeedButton *MakePicture(QWidget *parent, const char *name, const char *picture, bool opaque, int left,
                         int top) {
    auto *button = new SpeedButton(parent);
    button->setPicture(QStringLiteral(":/pictures/%1.bmp").arg(QLatin1String(picture)), opaque);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, 50, 50);
    return button;
}

}  // namespace

TForm1::TForm1(std::uint32_t seed, std::future<results::StoreLoad> load, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      dialogs_(dialogs),
      close_(*this, Results, dialogs) {
    const Fonts &fonts = AppFonts();
    setObjectName(QStringLiteral("Form1"));
    // The window has no title bar to draw a caption in; what the window system shows for it (task bar,
    // window lists) is the application's title.
    setWindowTitle(QStringLiteral("Zorvandika"));
    setFixedSize(654, 543);
    setFont(PixelFont(fonts.sans, 11, false));
    SetColours(this, QPalette::Window, Black, QPalette::WindowText, White);
    setAutoFillBackground(true);

    // The labels stand on the window's black.
    Label1 = MakeLabel(this, "Label1", QStringLiteral("Зорвандика"), PixelFont(fonts.display, 32, false), 32,
                       8, White);
    SpeedButtonGo = MakePicture(this, "SpeedButtonGo", "go", false, 56, 464);
    SpeedButtonClear = MakePicture(this, "SpeedButtonClear", "clear", false, 536, 464);
    Label2 =
        MakeLabel(this, "Label2", QStringLiteral("Сложность"), PixelFont(fonts.sans, 16, true), 264, 16, Red);
    SpeedButtonMin = MakePicture(this, "SpeedButtonMin", "min", true, 336, 464);
    SpeedButtonHelp = MakePicture(this, "SpeedButtonHelp", "help", false, 280, 464);
    SpeedButton1 = MakePicture(this, "SpeedButton1", "exit", false, 592, 464);

    const QFont tileFont = PixelFont(fonts.display, 45, true);
    for (int t = 0; t < puzzle::TileCount; ++t) {
        auto *tile = new Tile(this);
        tile->setObjectName(QStringLiteral("Button%1").arg(t + 1));
        tile->setFont(tileFont);
        tile->setCursor(Qt::PointingHandCursor);
        QPalette p = tile->palette();  // the disabled look stays the style's grey
        for (auto group : {QPalette::Active, QPalette::Inactive})
            p.setColor(group, QPalette::ButtonText, t == puzzle::Blank ? Maroon : Black);
        tile->setPalette(p);
        if (t == puzzle::Blank) {
            tile->setVisible(false);  // the blank marks the empty cell and is never drawn
        } else {
            tile->setText(QString::number(t + 1));
            tile->setAccessibleName(tile->text());
            connect(tile, &QPushButton::clicked, this, [this, tile] { Button1Click(tile); });
        }
        Tiles[t] = tile;
    }

    BoardGroup = new TileGroup(this, QList<Tile *>(Tiles.begin(), Tiles.end()));

    Memo1 = new results::ResultsView(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(464, 48, 185, 401);
    Memo1->setFont(PixelFont(fonts.sans, 13, true));
    SetColours(Memo1, QPalette::Base, Grey, QPalette::Text, Blue);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->SetList(&Results.List);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(0, 520, 662, 21);  // wider than the window: its right end is cut off
    Edit1->setFrame(false);
    Edit1->setFont(PixelFont(fonts.sans, 13, true));
    SetColours(Edit1, QPalette::Base, Black, QPalette::Text, Silver);
    Edit1->setReadOnly(true);
    Edit1->setLayoutDirection(Qt::LeftToRight);

    connect(SpeedButtonGo, &QAbstractButton::clicked, this, &TForm1::SpeedButtonGoClick);
    connect(SpeedButtonClear, &QAbstractButton::clicked, this, &TForm1::SpeedButtonClearClick);
    connect(SpeedButtonMin, &QAbstractButton::clicked, this, &TForm1::SpeedButtonMinClick);
    connect(SpeedButtonHelp, &QAbstractButton::clicked, this, &TForm1::SpeedButtonHelpClick);
    connect(SpeedButton1, &QAbstractButton::clicked, this, &TForm1::SpeedButton1Click);

    // Keyboard focus runs through the tiles, then the results list, then the status line.
    for (int t = 1; t < puzzle::TileCount; ++t)
        setTabOrder(Tiles[t - 1], Tiles[t]);
    setTabOrder(Tiles[puzzle::Blank], Memo1);
    setTabOrder(Memo1, Edit1);

    // The status line's hints follow the mouse over the window and these controls. Tiles, the logo and
    // the status line have none; their moves are not passed on, so the last hint stays.
    mouseMoveHandlers_ = {
        {SpeedButtonGo, &TForm1::SpeedButtonGoMouseMove},
        {SpeedButtonHelp, &TForm1::SpeedButtonHelpMouseMove},
        {SpeedButtonClear, &TForm1::SpeedButtonClearMouseMove},
        {Memo1->viewport(), &TForm1::Memo1MouseMove},
        {SpeedButtonMin, &TForm1::SpeedButtonMinMouseMove},
        {SpeedButton1, &TForm1::SpeedButton1MouseMove},
        {Label2, &TForm1::Label2MouseMove},
    };
    for (QObject *control : mouseMoveHandlers_.keys()) {
        static_cast<QWidget *>(control)->setMouseTracking(true);
        control->installEventFilter(this);
    }
    setMouseTracking(true);
    // A screen reader announces the picture buttons by their hints.
    SpeedButtonGo->setAccessibleName(hint::Go);
    SpeedButtonHelp->setAccessibleName(hint::Help);
    SpeedButtonClear->setAccessibleName(hint::Clear);
    SpeedButtonMin->setAccessibleName(hint::Min);
    SpeedButton1->setAccessibleName(hint::Exit);
    Memo1->setAccessibleName(hint::Memo);
    Edit1->setAccessibleName(QStringLiteral("Строка подсказки"));

    // Keys for what the picture buttons do, which take no focus: a key is the same call as the click,
    // wherever the focus is in this window. Qt passes no keys to a window that a modal dialog (the name
    // dialog, an error box) blocks, not even when the window system gives it the keyboard.
    const std::pair<QKeySequence, void (TForm1::*)()> keys[] = {
        {QKeySequence(Qt::Key_F2), &TForm1::SpeedButtonGoClick},
        {QKeySequence(Qt::Key_F1), &TForm1::SpeedButtonHelpClick},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), &TForm1::SpeedButton1Click},
    };
    for (const auto &[key, handler] : keys) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    }

    ShowGame();
    CentreOnScreen(this);

    Guarded(this, [&] { FormCreate(seed, load); });
}

void TForm1::FormCreate(std::uint32_t seed, std::future<results::StoreLoad> &load) {
    Random = puzzle::RandomSource(seed);
    auto [store, loaded] = load.get();
    close_.TakeStore(std::move(store));
    Results.List = std::move(loaded.List);
    Results.LastPlayerName = std::move(loaded.LastPlayerName);
    ShowResults(false);
    if (!loaded.Error.empty())
        throw results::ResultsError(loaded.Error);
}

void TForm1::ShowGame() {
    for (int t = 0; t < puzzle::TileCount; ++t) {
        const puzzle::Position p = Game.Board.tiles[t];
        Tiles[t]->setGeometry(p.Left, p.Top, puzzle::CellSize, puzzle::CellSize);
        Tiles[t]->setEnabled(Game.Board.enabled);
        if (t != puzzle::Blank) {
            QString cell =
                QStringLiteral("ряд %1, столбец %2").arg(puzzle::RowOf(p)).arg(puzzle::ColumnOf(p));
            if (Game.Board.enabled && Game.Board.NextToBlank(t))
                cell += QStringLiteral(", можно сдвинуть");
            if (cell != Tiles[t]->accessibleDescription())  // only the tiles that moved are announced
                Tiles[t]->setAccessibleDescription(cell);
        }
    }
    Label2->setText(Game.Dealt ? QStringLiteral("Сложность %1 балов").arg(Game.Difficulty)
                               : QStringLiteral("Сложность"));
    Label2->adjustSize();
    BoardGroup->SetDescription(
        Game.Dealt ? QStringLiteral("Сложность %1, ходов %2").arg(Game.Difficulty).arg(Game.MoveCount)
                   : QString());
}

void TForm1::ShowResults(bool showEnd) { Memo1->ListChanged(showEnd); }

void TForm1::SpeedButtonGoClick() {
    Guarded(this, [&] {
        Game.NewGame(Random);
        ShowGame();
    });
}

void TForm1::Button1Click(QPushButton *sender) {
    Guarded(this, [&] {
        const auto t = static_cast<int>(std::find(Tiles.begin(), Tiles.end(), sender) - Tiles.begin());
        const bool won = Game.ClickTile(t);
        ShowGame();
        if (!won)
            return;
        close_.WinPending(Game.Difficulty, Game.MoveCount);
        if (const auto name = dialogs_.AskName(Game.Difficulty, Game.MoveCount, Results.LastPlayerName)) {
            Results.ConfirmName(*name, Game.Difficulty, Game.MoveCount);
            ShowResults(true);
        }
        close_.WinRecorded();
    });
}

void TForm1::SpeedButtonClearClick() {
    Guarded(this, [&] {
        Results.ClearList();
        ShowResults(false);
    });
}

void TForm1::SpeedButtonMinClick() {
    Guarded(this, [&] { showMinimized(); });
}

void TForm1::SpeedButtonHelpClick() {
    Guarded(this, [&] { dialogs_.ShowAbout(); });
}

void TForm1::SpeedButton1Click() {
    Guarded(this, [&] { close(); });
}

void TForm1::closeEvent(QCloseEvent *event) { FormClose(event); }

void TForm1::FormClose(QCloseEvent *event) { event->setAccepted(close_.Request()); }

void TForm1::SignalClose(int signal) { close_.Signal(signal); }

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    // The pointer's entry is a move too: where the window system reports the entry alone (Wayland does,
    // with the pointer's place), no move follows until the pointer moves again.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        if (const auto handler = mouseMoveHandlers_.value(watched))
            Guarded(this, [&] { (this->*handler)(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::mouseMoveEvent(QMouseEvent *event) { MovedOver(event->position()); }

void TForm1::enterEvent(QEnterEvent *event) { MovedOver(event->position()); }

void TForm1::MovedOver(QPointF at) {
    // Moves over a control without a hint travel up here, and the window is entered with any control the
    // pointer enters it on; only the bare background has a hint of the window's own.
    if (!childAt(at.toPoint()))
        Guarded(this, [&] { FormMouseMove(); });
}

void TForm1::SetHint(const QString &text) {
    // The hint the line shows already stays as it is, its selection too: the pointer's entry and its first
    // move both ask for it, and a screen reader would hear it twice.
    if (Edit1->text() != text)
        Edit1->setText(text);
}

void TForm1::FormMouseMove() { SetHint(hint::Form); }
void TForm1::SpeedButtonGoMouseMove() { SetHint(hint::Go); }
void TForm1::SpeedButtonHelpMouseMove() { SetHint(hint::Help); }
void TForm1::SpeedButtonClearMouseMove() { SetHint(hint::Clear); }
void TForm1::Memo1MouseMove() { SetHint(hint::Memo); }
void TForm1::SpeedButtonMinMouseMove() { SetHint(hint::Min); }
void TForm1::SpeedButton1MouseMove() { SetHint(hint::Exit); }
void TForm1::Label2MouseMove() { SetHint(hint::Label2); }
