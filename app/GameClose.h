// The close of the game, whatever asks for it: the one place that ends the game and saves its results.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>

#include "RescueFile.h"
#include "Results.h"
#include "ResultsStore.h"

class Dialogs;
class QWidget;

// The rules of a close, in order:
// 1. Every way to end the game comes here: the main window's close (the exit button and Ctrl+Q close it),
//    the window system's close request, the exit signals SIGTERM, SIGINT and SIGHUP (a logout, a
//    shutdown), and the end of the process when the X or Wayland connection breaks.
// 2. An exit signal that comes while the name dialog is up confirms the name in its field first, as Enter
//    does: the player did not decline it. The close runs once the win is recorded.
// 3. A close saves the results file (the main window's FormClose). When the save succeeds, the game ends
//    with status 0.
// 4. When the save fails, the results go to the rescue file at once, so that nothing waits for another
//    close. A signal's close then ends the game with status 128 + the signal; so does a close request,
//    with status 1, when an earlier failed close had rescued the results already. Otherwise the error box
//    says why the save failed, and the window stays open. Where the rescue file cannot be written either,
//    the window always stays open.
// 5. While a close runs (its error box up), the window system's close requests are turned away and the
//    window's own are left to it; a signal closes the box and runs the close again as the signal's.
// 6. When the process ends on a lost X or Wayland connection, an exit handler saves, or else rescues,
//    touching no widget; once a close has saved it does nothing. A lost connection is an end like a
//    signal: a win waiting in the name dialog is recorded first with the name in its field.
class GameClose {
public:
    // `window` is the main window, `results` what it shows, `dialogs` the other windows.
    GameClose(QWidget &window, results::Results &results, Dialogs &dialogs);
    ~GameClose();
    GameClose(const GameClose &) = delete;
    GameClose &operator=(const GameClose &) = delete;

    // The store the load made: the saves compare what they find with what it read.
    void TakeStore(results::ResultsStore store);

    // A close request for the main window; true when the window may close.
    bool Request();
    // An exit signal (its number).
    void Signal(int signal);
    // A game of the difficulty and moves given is won, and the name dialog is about to ask for its name.
    void WinPending(std::int32_t difficulty, std::int32_t moves);
    // A win's name is recorded (or declined): a signal that came under the name dialog closes now.
    void WinRecorded();

private:
    // One close; false when the window stays open.
    bool Run(int signal);
    void Save();
    // Writes the results to the rescue file and says where on stderr; false when that fails too.
    bool Rescue(const std::exception &why) noexcept;
    // The last save when the process ends outside the event loop.
    void SaveAtExit() noexcept;

    struct Win {
        std::int32_t difficulty, moves;
    };

    QWidget &window_;
    results::Results &results_;
    Dialogs &dialogs_;
    results::ResultsStore store_;
    results::RescueFile rescueFile_;
    bool closing_ = false;           // a close is running; its error box may be up
    int signalWhileClosing_ = 0;     // an exit signal that came meanwhile, for that close to handle
    std::optional<Win> pendingWin_;  // a win whose name the name dialog is asking for
    int signalAfterWin_ = 0;         // an exit signal that waits for the win's name to be recorded
    bool ended_ = false;             // a close has saved or rescued the results: the program is ending
};
