// One game of the puzzle: the board, the move count and the difficulty, with the rules that change them.
#pragma once

#include <cstdint>

#include "Board.h"
#include "RandomSource.h"

namespace puzzle {

// Deals all sixteen tiles (the blank too) into random cells, column by column, and enables them.
Board Deal(RandomSource &random);

// Sum over all sixteen tiles of their cell distance from home: 0 … 64, always even.
std::int32_t ComputeDifficulty(const Board &board);

struct Game {
    puzzle::Board Board = puzzle::Board::Home();
    std::int32_t MoveCount = 0;
    std::int32_t Difficulty = 0;
    bool Dealt = false;  // false until the first new game

    // The new-game button: deal, reset the move count and score the arrangement.
    void NewGame(RandomSource &random);

    // A click on numbered tile t (0 … 14): slide it into the blank's cell when it is next to it
    // and count the move, then run CheckSolved. Returns true when this click finished the game.
    bool ClickTile(int t);

    // Freezes the board when the tiles stand in order; returns whether they do.
    bool CheckSolved();
};

}  // namespace puzzle
