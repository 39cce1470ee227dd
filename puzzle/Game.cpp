// New games, moves and the win check over the board model.
#include "Game.h"

#include "Invariant.h"

#include <utility>
#include <vector>

namespace puzzle {

Board Deal(RandomSource &random) {
    std::vector<int> left;  // the deal list, Button1 … Button16 in order
    left.reserve(TileCount);
    for (int t = 0; t < TileCount; ++t)
        left.push_back(t);

    Board board;
    for (int c = 1; c <= 4; ++c) {
        for (int r = 1; r <= 4; ++r) {
            // The range shrinks from 16 to 1 as tiles leave the list, so RandomIndex never gets 0
            // and each tile lands in exactly one cell.
            const auto i = random.RandomIndex(static_cast<std::uint32_t>(left.size()));
            const int t = left[i];
            left.erase(left.begin() + i);
            board.tiles[t] = CellPosition(c, r);
        }
    }
    board.enabled = true;
    return board;
}

std::int32_t ComputeDifficulty(const Board &board) {
    std::int32_t sum = 0;
    // Tiles 0 and 15 exchanged, with the rest at home, give 6 + 6 = 12.
    for (int t = 0; t < TileCount; ++t)
        sum += CellDistanceFromHome(t, board.tiles[t]);
    return sum;
}

void Game::NewGame(RandomSource &random) {
    MoveCount = 0;
    Board = Deal(random);
    Difficulty = ComputeDifficulty(Board);
    Dealt = true;
}

bool Game::ClickTile(int t) {
    base::Expect(t >= 0 && t < Blank, "a numbered tile");
    if (!Board.enabled)
        return false;  // a disabled tile takes no click
    if (Board.NextToBlank(t)) {
        ++MoveCount;
        std::swap(Board.tiles[t], Board.tiles[Blank]);
    }
    // Checked even when nothing slid: a deal that is already finished ends on a click away from
    // the blank, with MoveCount still 0.
    return CheckSolved();
}

bool Game::CheckSolved() {
    if (!Board.IsFinished())
        return false;
    // Later clicks stop at the enabled test, so ClickTile reports a win once per deal.
    Board.enabled = false;
    return true;
}

}  // namespace puzzle
