// Tests of the puzzle rules: random source, deal, difficulty, moves and the finished board.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <queue>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Board.h"
#include "Game.h"
#include "Invariant.h"
#include "RandomSource.h"

using namespace puzzle;

namespace {

// A board with the given tiles exchanged from the home arrangement (tile numbers 1 … 16).
Board HomeWithSwaps(std::initializer_list<std::pair<int, int>> swaps) {
    Board b = Board::Home();
    b.enabled = true;
    for (auto [a, c] : swaps)
        std::swap(b.tiles[a - 1], b.tiles[c - 1]);
    return b;
}

// The test's own search for a way to finish a board, from the rules alone: weighted A* over the cells,
// towards the home arrangement or the one with 14 and 15 exchanged, whichever it reaches. Returns the
// tiles to click in order; empty when it gives up.
std::vector<int> FindWin(const Board &board) {
    using Cells = std::array<std::uint8_t, TileCount>;  // the tile in each cell, row by row
    const auto pack = [](const Cells &cells) {
        std::uint64_t key = 0;
        for (std::uint8_t tile : cells)
            key = key << 4 | tile;
        return key;
    };
    const auto distance = [](int cell, int home) {
        return std::abs(cell % 4 - home % 4) + std::abs(cell / 4 - home / 4);
    };
    const auto estimate = [&](const Cells &cells) {
        int far = 0, fourteen = 0, fifteen = 0;
        for (int cell = 0; cell < TileCount; ++cell) {
            const int tile = cells[cell];
            if (tile == 13)
                fourteen = cell;
            else if (tile == 14)
                fifteen = cell;
            else if (tile != Blank)
                far += distance(cell, tile);
        }
        return far + std::min(distance(fourteen, 13) + distance(fifteen, 14),
                              distance(fourteen, 14) + distance(fifteen, 13));
    };
    const auto finished = [](const Cells &cells) {
        for (int cell = 0; cell < 13; ++cell)
            if (cells[cell] != cell)
                return false;
        return cells[Blank] == Blank &&
               ((cells[13] == 13 && cells[14] == 14) || (cells[13] == 14 && cells[14] == 13));
    };

    Cells start{};
    for (int t = 0; t < TileCount; ++t)
        start[(RowOf(board.tiles[t]) - 1) * 4 + ColumnOf(board.tiles[t]) - 1] = static_cast<std::uint8_t>(t);
    struct Step {
        std::uint64_t from;
        int tile;  // clicked to get here
    };
    std::unordered_map<std::uint64_t, Step> came{{pack(start), {0, -1}}};
    using Entry = std::pair<int, std::pair<int, Cells>>;  // weighted cost, then moves and cells
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    open.push({3 * estimate(start), {0, start}});
    while (!open.empty() && came.size() < 20'000'000) {
        const auto [moves, cells] = open.top().second;
        open.pop();
        const std::uint64_t key = pack(cells);
        if (finished(cells)) {
            std::vector<int> clicks;
            for (std::uint64_t at = key; came.at(at).tile >= 0; at = came.at(at).from)
                clicks.insert(clicks.begin(), came.at(at).tile);
            return clicks;
        }
        const int blank = static_cast<int>(std::find(cells.begin(), cells.end(), Blank) - cells.begin());
        for (const int step : {-4, 4, -1, 1}) {
            const int cell = blank + step;
            if (cell < 0 || cell >= TileCount || ((step == -1 || step == 1) && cell / 4 != blank / 4))
                continue;
            Cells next = cells;
            std::swap(next[blank], next[cell]);
            if (came.emplace(pack(next), Step{key, cells[cell]}).second)
                open.push({moves + 1 + 3 * estimate(next), {moves + 1, next}});
        }
    }
    return {};
}

}  // namespace

// Every deal can be won: for seeds across the range, the game's deal is played through the game's own
// clicks along a way the test finds, and the last click of it, and only that one, finishes the game.
TEST(EveryDeal, CanBeWon) {
    std::vector<std::uint32_t> seeds = {0, 1, 43'200'000, 86'399'999, 0xFFFFFFFF};
    std::mt19937 pick(15);
    while (seeds.size() < 40)
        seeds.push_back(static_cast<std::uint32_t>(pick()));
    for (const std::uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        RandomSource random(seed);
        Game game;
        game.NewGame(random);
        const std::vector<int> clicks = FindWin(game.Board);
        ASSERT_FALSE(clicks.empty()) << "no way to a finished board found";
        for (std::size_t i = 0; i < clicks.size(); ++i)
            ASSERT_EQ(game.ClickTile(clicks[i]), i + 1 == clicks.size()) << "click " << i;
        EXPECT_EQ(game.MoveCount, static_cast<std::int32_t>(clicks.size()));
        EXPECT_FALSE(game.Board.enabled);
    }
}

TEST(RandomSource, SeedIsMillisecondsSinceMidnight) {
    EXPECT_EQ(RandomSource::SeedFromTimeOfDay(0, 0, 0, 0), 0u);
    EXPECT_EQ(RandomSource::SeedFromTimeOfDay(12, 0, 0, 0), 43'200'000u);
    EXPECT_EQ(RandomSource::SeedFromTimeOfDay(23, 59, 59, 999), 86'399'999u);
    EXPECT_EQ(RandomSource::SeedFromTimeOfDay(1, 2, 3, 4), 3'723'004u);
}

TEST(RandomSource, KnownSequences) {
    // States after each step from seed 0: x := x·134775813 + 1 mod 2^32.
    RandomSource steps(0);
    for (std::uint32_t expected : {1u, 134775814u, 3698175007u, 870078620u, 1172187917u}) {
        steps.RandomIndex(1);
        EXPECT_EQ(steps.State(), expected);
    }
    // The index is the upper half of the 64-bit product state · n. At the largest bounds the
    // product needs all 64 bits: n = 2^32 − 1 gives the state less one, n = 2^31 half the state.
    struct Case {
        std::uint32_t seed, n;
        std::vector<std::uint32_t> values;
    };
    const Case cases[] = {
        {0, 1, {0, 0, 0}},
        {0, 16, {0, 0, 13, 3, 4, 10}},
        {43'200'000, 100, {37, 42, 77, 25, 41, 70, 50, 15}},
        {0xfffffffe, 0xffffffff, {4025415670, 1597912019, 764433188, 265860025, 2042063522, 1621696815}},
        {0xfffffffe, 0x80000000, {2012707835, 798956010, 382216594, 132930013, 1021031761, 810848408}},
    };
    for (const auto &c : cases) {
        RandomSource r(c.seed);
        for (std::uint32_t v : c.values)
            EXPECT_EQ(r.RandomIndex(c.n), v) << "seed " << c.seed << ", n " << c.n;
    }
}

TEST(Deal, KnownSeedsGiveKnownArrangements) {
    // Each deal is sixteen draws from lists of 16, 15, … 1 tiles, so both the arrangement and the
    // random state afterwards are known for a seed.
    struct Case {
        std::uint32_t seed;
        std::array<int, TileCount> dealt;  // tile number in each cell, column by column from the top
        std::int32_t difficulty;
        std::uint32_t stateAfter;
    };
    const Case cases[] = {
        {0, {1, 2, 15, 5, 7, 12, 8, 4, 9, 10, 3, 13, 6, 16, 11, 14}, 38, 1259699184},
        {1, {1, 14, 4, 6, 12, 7, 3, 9, 10, 2, 11, 5, 16, 8, 13, 15}, 38, 3939707825},
        {43'200'000, {7, 8, 13, 4, 6, 12, 10, 2, 1, 16, 9, 15, 11, 3, 5, 14}, 38, 3464309232},
        {86'399'999, {12, 16, 5, 4, 2, 1, 14, 15, 10, 11, 6, 13, 7, 8, 9, 3}, 38, 2988910639},
        {0xffffffff, {16, 4, 9, 2, 14, 1, 8, 15, 6, 12, 11, 13, 5, 7, 10, 3}, 40, 2874657839},
    };
    for (const auto &c : cases) {
        RandomSource r(c.seed);
        const Board b = Deal(r);
        for (int i = 0; i < TileCount; ++i)
            EXPECT_EQ(b.tiles[c.dealt[i] - 1], CellPosition(i / 4 + 1, i % 4 + 1))
                << "seed " << c.seed << ", Button" << c.dealt[i];
        EXPECT_TRUE(b.enabled) << "seed " << c.seed;
        EXPECT_EQ(ComputeDifficulty(b), c.difficulty) << "seed " << c.seed;
        EXPECT_EQ(r.State(), c.stateAfter) << "seed " << c.seed << ": one draw per cell";
    }
}

TEST(Game, NewGameResetsMovesAndDealsFromRandomStateOnly) {
    RandomSource r1(777), r2(777);
    Game played;
    played.Board = HomeWithSwaps({{1, 2}, {5, 16}});
    played.MoveCount = 41;
    played.NewGame(r1);
    Game fresh;
    fresh.NewGame(r2);
    EXPECT_EQ(played.MoveCount, 0);
    EXPECT_EQ(played.Board, fresh.Board);
    EXPECT_EQ(played.Difficulty, ComputeDifficulty(played.Board));
    EXPECT_TRUE(played.Board.enabled);
}

TEST(Difficulty, ExamplesAndExtremes) {
    Board mirrored = Board::Home();
    for (int t = 0; t < TileCount; ++t)
        mirrored.tiles[t] = HomePosition(TileCount - 1 - t);
    struct Case {
        const char *name;
        Board board;
        int expected;
    };
    const Case cases[] = {
        {"home", Board::Home(), 0},
        {"15 and the blank exchanged", HomeWithSwaps({{15, 16}}), 2},
        {"14 and 15 exchanged", HomeWithSwaps({{14, 15}}), 2},
        {"blank and the tile above it", HomeWithSwaps({{12, 16}}), 2},
        {"opposite corners", HomeWithSwaps({{1, 16}}), 12},
        {"every tile mirrored through the centre", mirrored, 64},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComputeDifficulty(c.board), c.expected) << c.name;
}

TEST(Moves, OnlyStraightNeighboursOfTheBlankMove) {
    // Blank in the middle at column 3, row 3 (tile 11's home); tile 11 stands at the blank's home.
    struct Case {
        const char *name;
        int tile;  // tile number
        bool moves;
    };
    const Case cases[] = {
        {"below the blank", 15, true},   {"above the blank", 7, true}, {"right of the blank", 12, true},
        {"left of the blank", 10, true}, {"diagonal", 6, false},       {"two cells away", 3, false},
        {"far corner", 1, false},
    };
    for (const auto &c : cases) {
        Game g;
        g.Board = HomeWithSwaps({{11, 16}});
        const Position tileBefore = g.Board.tiles[c.tile - 1];
        const Position blankBefore = g.Board.tiles[Blank];
        EXPECT_FALSE(g.ClickTile(c.tile - 1)) << c.name;
        if (c.moves) {
            EXPECT_EQ(g.MoveCount, 1) << c.name;
            EXPECT_EQ(g.Board.tiles[c.tile - 1], blankBefore) << c.name;
            EXPECT_EQ(g.Board.tiles[Blank], tileBefore) << c.name;
        } else {
            EXPECT_EQ(g.MoveCount, 0) << c.name;
            EXPECT_EQ(g.Board, HomeWithSwaps({{11, 16}})) << c.name;
        }
        EXPECT_TRUE(g.Board.enabled) << c.name;
    }
}

// The checks hold in every build the game ships: a click on anything but a numbered tile (the blank, an
// index past the board) changes nothing and is reported.
TEST(Moves, ANonTileIsRefusedAndChangesNothing) {
    for (const int t : {-1, Blank, TileCount}) {
        Game g;
        g.Board = HomeWithSwaps({{15, 16}});
        EXPECT_THROW(g.ClickTile(t), base::InvariantError) << t;
        EXPECT_EQ(g.Board, HomeWithSwaps({{15, 16}})) << t;
        EXPECT_EQ(g.MoveCount, 0) << t;
    }
}

TEST(CheckSolved, FinishedArrangements) {
    Board blankAway = HomeWithSwaps({{15, 16}});
    Board offGrid = Board::Home();
    offGrid.tiles[0].Left += 1;
    struct Case {
        const char *name;
        Board board;
        bool finished;
    };
    const Case cases[] = {
        {"home", HomeWithSwaps({}), true},
        {"14 and 15 exchanged", HomeWithSwaps({{14, 15}}), true},
        {"13 and 14 exchanged", HomeWithSwaps({{13, 14}}), false},
        {"1 and 2 exchanged", HomeWithSwaps({{1, 2}}), false},
        {"blank not home", blankAway, false},
        {"14 and 15 exchanged, blank not home", HomeWithSwaps({{14, 15}, {12, 16}}), false},
        {"tile one pixel off", offGrid, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.board.IsFinished(), c.finished) << c.name;
        Game g;
        g.Board = c.board;
        g.Board.enabled = true;
        EXPECT_EQ(g.CheckSolved(), c.finished) << c.name;
        EXPECT_EQ(g.Board.enabled, !c.finished) << c.name << ": a win freezes the board";
    }
}

TEST(CheckSolved, TheWinningMoveFreezesTheBoard) {
    Game g;
    g.Board = HomeWithSwaps({{15, 16}});
    EXPECT_TRUE(g.ClickTile(14));
    EXPECT_EQ(g.MoveCount, 1);
    EXPECT_FALSE(g.Board.enabled);
    // After the win clicks change nothing.
    EXPECT_FALSE(g.ClickTile(11));
    EXPECT_EQ(g.MoveCount, 1);
}

TEST(CheckSolved, FinishedDealEndsOnlyOnAClickThatDoesNotMove) {
    Game stay;
    stay.Board = HomeWithSwaps({});
    EXPECT_TRUE(stay.ClickTile(0)) << "tile 1 is far from the blank: the game ends with no move";
    EXPECT_EQ(stay.MoveCount, 0);

    Game slide;
    slide.Board = HomeWithSwaps({});
    EXPECT_FALSE(slide.ClickTile(14)) << "tile 15 slides into the blank's cell and the game goes on";
    EXPECT_EQ(slide.MoveCount, 1);
    EXPECT_TRUE(slide.Board.enabled);
}
