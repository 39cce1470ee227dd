// The main window: the board, the picture buttons, the results list and the status line.
#pragma once

#include <QHash>
#include <QWidget>
#include <array>
#include <cstdint>
#include <exception>
#include <future>

#include "Game.h"
#include "RandomSource.h"
#include "Results.h"
#include "RescueFile.h"
#include "ResultsStore.h"
#include "Tile.h"

class QLabel;
class QLineEdit;
class ResultsView;
class SpeedButton;
class TAboutBox;
class TForm2;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `seed` is the random source's seed, taken from the clock by the caller. `load` is the results
    // file's load, which the caller may have begun early so that it runs beside the start-up.
    explicit TForm1(std::uint32_t seed, std::future<results::StoreLoad> load = results::StartLoad(),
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
    ResultsView *Memo1;
    QLineEdit *Edit1;

    puzzle::RandomSource Random{0};
    puzzle::Game Game;
    results::Results Results;

    // The name dialog and the About window, created after this window.
    TForm2 *Form2 = nullptr;
    TAboutBox *AboutBox = nullptr;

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

    // A close asked for by an exit signal (SIGTERM, SIGINT, SIGHUP: a logout, a shutdown). A name dialog
    // that is up is confirmed first, with the name in its field, as Enter would. Then it saves as every
    // close does; when that fails the results go to a rescue file and the program ends with status
    // 128 + signal; only if that fails too does the window stay open with the error box. A signal that
    // comes while a close's error box is up closes the box and takes over.
    void SignalClose(int signal);
    // The last save when the process ends outside the event loop (the display gone): the results file,
    // else a rescue file; touches no widget. Does nothing once a close has saved.
    void SaveAtAbruptEnd() noexcept;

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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes the list from `load`, read and decoded on another core while the window was being made.
    void FormCreate(std::uint32_t seed, std::future<results::StoreLoad> &load);
    void FormClose();
    // One close: FormClose; when it fails, the results go to the rescue file at once. A signal's close
    // (`signal` not 0) then ends the program, and so does a close request after an earlier close whose
    // results are in the rescue file already; otherwise the error box is shown. False when the window
    // stays open.
    bool RunClose(int signal);
    // Writes the results to the run's rescue file and says where on stderr; false when that fails too.
    bool Rescue(const std::exception &why) noexcept;
    void SetHint(const QString &text);

    // The results file, which remembers for the saves what the load found.
    results::ResultsStore resultsFile_;
    // Where the results go when the results file cannot take them.
    RescueFile rescueFile_;
    // Which mouse-move handler each hinted control's moves go to.
    QHash<QObject *, void (TForm1::*)()> mouseMoveHandlers_;

    bool closing_ = false;        // a close is running; its error box may be up
    int signalWhileClosing_ = 0;  // an exit signal that came meanwhile, for that close to handle
    bool saved_ = false;          // a close has saved: the program is ending
};
