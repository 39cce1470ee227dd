// The windows' making and what each asks of the others.
#include "GameWindows.h"

#include <utility>

GameWindows::GameWindows(std::uint32_t seed, std::future<results::StoreLoad> load)
    : Form1(seed, std::move(load), *this), Form2(&Form1), AboutBox(&Form1) {}

std::optional<std::string> GameWindows::AskName(std::int32_t difficulty, std::int32_t moves,
                                                const std::string &offered) {
    return Form2.Ask(difficulty, moves, offered);
}

bool GameWindows::ConfirmOpenNameDialog() {
    if (!Form2.isVisible())
        return false;
    Form2.SpeedButton1Click();
    return !Form2.isVisible();
}

void GameWindows::ShowAbout() { AboutBox.ShowModeless(); }
