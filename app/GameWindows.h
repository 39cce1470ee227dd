// The game's three windows, made in their order and wired to each other.
#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>

#include "Dialogs.h"
#include "ResultsStore.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

// The main window first (its making seeds the random source and takes the loaded results), then the name
// dialog and the About window, both kept with the main one: the window system keeps them together and
// gives the dialogs no task-bar entries of their own. The program and the tests make the windows this
// one way.
//
// The order is load-bearing: a load error's box is shown, modally, inside TForm1's constructor, before
// the name dialog and the About window exist. That is safe only because the main window is not shown
// yet (nothing can ask for the dialogs) and the exit signals are held until main sets their receiver,
// after these windows are made: a signal meanwhile only closes the box (ExitSignals).
class GameWindows : private Dialogs {
public:
    // `seed` and `load` as the main window takes them.
    GameWindows(std::uint32_t seed, std::future<results::StoreLoad> load);

    TForm1 Form1;
    TForm2 Form2;
    TAboutBox AboutBox;

private:
    std::optional<std::string> AskName(std::int32_t difficulty, std::int32_t moves,
                                       const std::string &offered) override;
    bool ConfirmOpenNameDialog() override;
    std::optional<std::string> NameInOpenDialog() const override;
    void ShowAbout() override;
};
