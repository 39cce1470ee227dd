// The 4 × 4 board as the pixel positions of its sixteen tiles, with the geometry rules over them.
#pragma once

#include <array>
#include <cstddef>

namespace puzzle {

// Tiles are numbered 0 … 15 here (Button1 … Button16); index 15 is the blank.
inline constexpr int TileCount = 16;
inline constexpr int Blank = 15;
inline constexpr int CellSize = 100;

// A tile's top-left corner in the main window's client area, in pixels.
struct Position {
    int Left = 0;
    int Top = 0;
    friend constexpr bool operator==(Position, Position) = default;
};

// Pixel position of the cell in column c and row r, both 1 … 4.
constexpr Position CellPosition(int c, int r) { return {CellSize * c - 50, CellSize * r - 50}; }

// Column and row (1 … 4) of the cell a position stands on.
constexpr int ColumnOf(Position p) { return (p.Left + 50) / CellSize; }
constexpr int RowOf(Position p) { return (p.Top + 50) / CellSize; }

// Home cell of tile index t: tiles fill the rows left to right, top to bottom.
constexpr Position HomePosition(int t) { return CellPosition(t % 4 + 1, t / 4 + 1); }

// Cells between a tile's position and its home, counted along rows and columns.
int CellDistanceFromHome(int t, Position p);

// The board is nothing but where each tile stands and whether the tiles take clicks.
struct Board {
    std::array<Position, TileCount> tiles;
    bool enabled = false;

    // Every tile at home and disabled, as at start-up.
    static Board Home();

    // True when tile t shares a row or column with the blank and stands one cell from it.
    bool NextToBlank(int t) const;

    // True for the home arrangement and for it with tiles 14 and 15 exchanged.
    bool IsFinished() const;

    friend bool operator==(const Board &, const Board &) = default;
};

}  // namespace puzzle
