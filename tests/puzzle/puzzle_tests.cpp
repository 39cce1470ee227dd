// Tests of the puzzle rules: random source, deal, difficulty, moves and the finished board.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "Board.h"
#include "Game.h"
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

}  // namespace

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
    // The index is the upper half of the 64-bit product state · n.
    struct Case {
        std::uint32_t seed, n;
        std::vector<std::uint32_t> values;
    };
    const Case cases[] = {
        {0, 16, {0, 0, 13, 3, 4, 10}},
        {43'200'000, 100, {37, 42, 77, 25, 41, 70, 50, 15}},
    };
    for (const auto &c : cases) {
        RandomSource r(c.seed);
        for (std::uint32_t v : c.values)
            EXPECT_EQ(r.RandomIndex(c.n), v) << "seed " << c.seed;
    }
}

TEST(RandomSource, IndexStaysWithinBounds) {
    // n = 1 admits only 0; the largest bounds show the product does not overflow.
    for (std::uint32_t n : {1u, 2u, 3u, 16u, 1000u, 0x7fffffffu, 0xffffffffu}) {
        RandomSource r(0xfffffffeu);
        std::uint32_t largest = 0;
        for (int i = 0; i < 2000; ++i)
            largest = std::max(largest, r.RandomIndex(n));
        EXPECT_LT(largest, n);
    }
}

TEST(Deal, KnownSeedGivesKnownArrangement) {
    RandomSource r(43'200'000);
    const Board b = Deal(r);
    const Position expected[TileCount] = {
        {250, 50},  {150, 350}, {350, 150}, {50, 350},  {350, 250}, {150, 50},
        {50, 50},   {50, 150},  {250, 250}, {150, 250}, {350, 50},  {150, 150},
        {50, 250},  {350, 350}, {250, 350}, {250, 150},
    };
    for (int t = 0; t < TileCount; ++t)
        EXPECT_EQ(b.tiles[t], expected[t]) << "Button" << t + 1;
    EXPECT_TRUE(b.enabled);
    EXPECT_EQ(ComputeDifficulty(b), 38);
}

TEST(Deal, SameSeedSameDealAndSixteenDraws) {
    for (std::uint32_t seed : {0u, 1u, 86'399'999u, 0xffffffffu}) {
        RandomSource a(seed), b(seed), steps(seed);
        const Board first = Deal(a);
        EXPECT_EQ(first, Deal(b));
        // One draw per cell, each from a list one tile shorter than the last.
        for (std::uint32_t n = 16; n >= 1; --n)
            steps.RandomIndex(n);
        EXPECT_EQ(a.State(), steps.State());

        std::set<std::pair<int, int>> cells;
        for (auto p : first.tiles) {
            EXPECT_TRUE(p.Left % 100 == 50 && p.Left >= 50 && p.Left <= 350);
            EXPECT_TRUE(p.Top % 100 == 50 && p.Top >= 50 && p.Top <= 350);
            cells.insert({p.Left, p.Top});
        }
        EXPECT_EQ(cells.size(), 16u) << "one tile per cell";
    }
}

TEST(Game, NewGameResetsMovesAndDealsFromRandomStateOnly) {
    RandomSource r1(777), r2(777);
    Game played;
    played.board = HomeWithSwaps({{1, 2}, {5, 16}});
    played.MoveCount = 41;
    played.NewGame(r1);
    Game fresh;
    fresh.NewGame(r2);
    EXPECT_EQ(played.MoveCount, 0);
    EXPECT_EQ(played.board, fresh.board);
    EXPECT_EQ(played.Difficulty, ComputeDifficulty(played.board));
    EXPECT_TRUE(played.board.enabled);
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
        {"below the blank", 15, true}, {"above the blank", 7, true},
        {"right of the blank", 12, true}, {"left of the blank", 10, true},
        {"diagonal", 6, false}, {"two cells away", 3, false},
        {"far corner", 1, false},
    };
    for (const auto &c : cases) {
        Game g;
        g.board = HomeWithSwaps({{11, 16}});
        const Position tileBefore = g.board.tiles[c.tile - 1];
        const Position blankBefore = g.board.tiles[Blank];
        EXPECT_FALSE(g.ClickTile(c.tile - 1)) << c.name;
        if (c.moves) {
            EXPECT_EQ(g.MoveCount, 1) << c.name;
            EXPECT_EQ(g.board.tiles[c.tile - 1], blankBefore) << c.name;
            EXPECT_EQ(g.board.tiles[Blank], tileBefore) << c.name;
        } else {
            EXPECT_EQ(g.MoveCount, 0) << c.name;
            EXPECT_EQ(g.board, HomeWithSwaps({{11, 16}})) << c.name;
        }
        EXPECT_TRUE(g.board.enabled) << c.name;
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
        g.board = c.board;
        g.board.enabled = true;
        EXPECT_EQ(g.CheckSolved(), c.finished) << c.name;
        EXPECT_EQ(g.board.enabled, !c.finished) << c.name << ": a win freezes the board";
    }
}

TEST(CheckSolved, TheWinningMoveFreezesTheBoard) {
    Game g;
    g.board = HomeWithSwaps({{15, 16}});
    EXPECT_TRUE(g.ClickTile(14));
    EXPECT_EQ(g.MoveCount, 1);
    EXPECT_FALSE(g.board.enabled);
    // After the win clicks change nothing.
    EXPECT_FALSE(g.ClickTile(11));
    EXPECT_EQ(g.MoveCount, 1);
}

TEST(CheckSolved, FinishedDealEndsOnlyOnAClickThatDoesNotMove) {
    Game stay;
    stay.board = HomeWithSwaps({});
    EXPECT_TRUE(stay.ClickTile(0)) << "tile 1 is far from the blank: the game ends with no move";
    EXPECT_EQ(stay.MoveCount, 0);

    Game slide;
    slide.board = HomeWithSwaps({});
    EXPECT_FALSE(slide.ClickTile(14)) << "tile 15 slides into the blank's cell and the game goes on";
    EXPECT_EQ(slide.MoveCount, 1);
    EXPECT_TRUE(slide.board.enabled);
}
