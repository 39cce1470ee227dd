// The main window: the board, the picture buttons, the results list and the status line.
#pragma once

#include <QHash>
#include <QWidget>
#include <array>
#include <cstdint>
#include <future>

#include "GameClose.h"
#include "Game.h"
#include "RandomSource.h"
#include "Results.h"
#include "ResultsStore.h"
#include "BoardAccessible.h"
#include "Tile.h"

class Dialogs;
class QLabel;
class QLineEdit;
class SpeedButton;
namespace results {
class ResultsView;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `seed` is the random source's seed, taken from the clock by the caller. `load` is the results
    // file's load, which the caller begins early so that it runs beside the start-up. `dialogs` are the
    // name dialog and the About window, which are made after this window.
    TForm1(std::uint32_t seed, std::future<results::StoreLoad> load, Dialogs &dialogs,
           QWidget *parent = nullptr);

    QLabel *Label1;
    SpeedButton *SpeedButtonGo;
    SpeedButton *SpeedButtonClear;
    QLabel *Label2;
    SpeedButton *SpeedButtonMin;
    SpeedButton *SpeedButtonHelp;
    SpeedButton *SpeedButton1;
    std::array<Tile *, puzzle::TileCount> Tiles;  // Button1 … Button16
    TileGroup *BoardGroup;                        // the tiles as one group, for screen readers
    results::ResultsView *Memo1;
    QLineEdit *Edit1;

    puzzle::RandomSource Random{0};
    puzzle::Game Game;
    results::Results Results;

    // Copies the game into the tiles' geometry and enabled flags and the difficulty label, and tells
    // screen readers where each tile stands and how the game goes.
    void ShowGame();
    // Shows the results list again after a change; `showEnd` scrolls to a line just added.
    void ShowResults(bool showEnd);

    void SpeedButtonGoClick();
    void Button1Click(QPushButton *sender);
    void SpeedButtonClearClick();
    void SpeedButtonMinClick();
    void SpeedButtonHelpClick();
    void SpeedButton1Click();

    // A close asked for by an exit signal (SIGTERM, SIGINT, SIGHUP: a logout, a shutdown); GameClose
    // tells how it goes.
    void SignalClose(int signal);

    // Status-line hints: each sets the status line's whole text.
    void FormMouseMove();
    void SpeedButtonGoMouseMove();
    void SpeedButtonHelpMouseMove();
    void SpeedButtonClearMouseMove();
    void Memo1MouseMove();
    void SpeedButtonMinMouseMove();
    void SpeedButton1MouseMove();
    void Label2MouseMove();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes the list from `load`, read and decoded on another core while the window was being made.
    void FormCreate(std::uint32_t seed, std::future<results::StoreLoad> &load);
    // Every close of the window, whatever asked for it, goes to the game's close.
    void FormClose(QCloseEvent *event);
    // A move of the pointer to `at` over the window itself or a control without a hint of its own.
    void MovedOver(QPointF at);
    void SetHint(const QString &text);

    Dialogs &dialogs_;
    GameClose close_;
    // Which mouse-move handler each hinted control's moves go to.
    QHash<QObject *, void (TForm1::*)()> mouseMoveHandlers_;
};
