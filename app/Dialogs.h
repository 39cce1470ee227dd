// What the main window asks of the game's other two windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class Dialogs {
public:
    // The name dialog over a finished game: the name confirmed, in Windows-1251, or nothing when the
    // dialog was closed another way (TForm2::Ask).
    virtual std::optional<std::string> AskName(std::int32_t difficulty, std::int32_t moves,
                                               const std::string &offered) = 0;
    // Confirms the name dialog, where it is open, with the name in its field, as Enter does; false when
    // it is not open, or stays open.
    virtual bool ConfirmOpenNameDialog() = 0;
    // The name confirming the open name dialog would give now, worked out without touching a widget (for
    // an end of the program outside the event loop); nothing when the dialog is not open.
    virtual std::optional<std::string> NameInOpenDialog() const = 0;
    // Shows the About window without blocking the game, or brings it forward.
    virtual void ShowAbout() = 0;

protected:
    ~Dialogs() = default;
};
