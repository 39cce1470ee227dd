// Geometry rules of the board: home cells, adjacency and the finished arrangement.
#include "Board.h"

#include <cstdlib>

namespace puzzle {

int CellDistanceFromHome(int t, Position p) {
    const Position home = HomePosition(t);
    return (std::abs(p.Left - home.Left) + std::abs(p.Top - home.Top)) / CellSize;
}

Board Board::Home() {
    Board b;
    for (int t = 0; t < TileCount; ++t)
        b.tiles[t] = HomePosition(t);
    return b;
}

bool Board::NextToBlank(int t) const {
    const Position p = tiles[t];
    const Position b = tiles[Blank];
    // Just below, just above, just right, just left of the blank; never diagonally.
    return (p.Top == b.Top + CellSize && p.Left == b.Left) ||
           (p.Top == b.Top - CellSize && p.Left == b.Left) ||
           (p.Left == b.Left + CellSize && p.Top == b.Top) || (p.Left == b.Left - CellSize && p.Top == b.Top);
}

bool Board::IsFinished() const {
    // Tiles 14 and 15 (indices 13 and 14) may stand either way round in the bottom row.
    constexpr Position cell14 = HomePosition(13);
    constexpr Position cell15 = HomePosition(14);
    for (int t = 0; t < 13; ++t)
        if (tiles[t] != HomePosition(t))
            return false;
    if (tiles[13] != cell14 && tiles[13] != cell15)
        return false;
    if (tiles[14] != cell15 && tiles[14] != cell14)
        return false;
    return tiles[Blank] == HomePosition(Blank);
}

}  // namespace puzzle
