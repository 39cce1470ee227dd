// Tests of the results the game keeps while it runs: confirming a name and clearing the list.
#include "Results.h"
#include "results_test_support.h"
#include "table_case.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// A confirmed name with its game's difficulty and moves, or the clear button when clear is set.
struct Action {
    bool clear;
    std::string name;
    std::int32_t difficulty = 0;
    std::int32_t moves = 0;
};

Action Confirm(std::string name, std::int32_t difficulty, std::int32_t moves) {
    return {false, std::move(name), difficulty, moves};
}

const Action Clear{true, ""};

struct ResultsCase : results_test::NamedCase {
    std::string listBefore;
    std::string nameBefore;
    std::vector<Action> actions;
    std::string listAfter;
    std::string nameAfter;
};

class ResultsRules : public testing::TestWithParam<ResultsCase> {};

TEST_P(ResultsRules, ListAndLastNameFollowTheActions) {
    const ResultsCase &c = GetParam();
    results::Results results;
    results.List = results_test::ListOf(c.listBefore);
    results.LastPlayerName = c.nameBefore;
    for (const Action &action : c.actions) {
        if (action.clear)
            results.ClearList();
        else
            results.ConfirmName(action.name, action.difficulty, action.moves);
    }
    EXPECT_EQ(results.List.Text(), c.listAfter);
    EXPECT_EQ(results.LastPlayerName, c.nameAfter);
}

const std::string HeaderLine = results_test::Header + "\r\n";
const std::string Olya = results_test::Cp1251("Оля");
constexpr std::int32_t Largest = std::numeric_limits<std::int32_t>::max();

const ResultsCase ResultsCases[] = {
    // A result line is the name, a space, the difficulty, a space and the moves.
    {"ConfirmAfterHeader",
     HeaderLine,
     "Player",
     {Confirm(Olya, 24, 131)},
     HeaderLine + Olya + " 24 131\r\n",
     Olya},
    {"ConfirmEmptyName", HeaderLine, "Player", {Confirm("", 24, 131)}, HeaderLine + " 24 131\r\n", ""},
    {"ConfirmNameWithSpaces", "", "Player", {Confirm("Ann Lee", 0, 7)}, "Ann Lee 0 7\r\n", "Ann Lee"},
    {"ConfirmLargestCounts",
     HeaderLine,
     "",
     {Confirm("Bob", 64, Largest)},
     HeaderLine + "Bob 64 2147483647\r\n",
     "Bob"},
    {"ConfirmAfterUnfinishedLastLine",
     "Bob 2 95",
     "Bob",
     {Confirm("Eve", 10, 48)},
     "Bob 2 95\r\nEve 10 48",
     "Eve"},
    {"ConfirmTwice",
     HeaderLine,
     "Player",
     {Confirm("Ann", 2, 1), Confirm("Bob", 38, 200)},
     HeaderLine + "Ann 2 1\r\nBob 38 200\r\n",
     "Bob"},
    // Clearing leaves exactly the header, however often, and keeps the last name.
    {"ClearList", HeaderLine + "Ann 2 1\r\nBob 38 200", "Bob", {Clear}, HeaderLine, "Bob"},
    {"ClearEmptyList", "", "Ann", {Clear}, HeaderLine, "Ann"},
    {"ClearTwice", HeaderLine + "Ann 2 1\r\n", "Ann", {Clear, Clear}, HeaderLine, "Ann"},
    {"ConfirmAfterClear",
     "Bob 2 95",
     "Bob",
     {Clear, Confirm("Ann", 4, 9)},
     HeaderLine + "Ann 4 9\r\n",
     "Ann"},
};

INSTANTIATE_TEST_SUITE_P(Actions, ResultsRules, testing::ValuesIn(ResultsCases), results_test::CaseName());

}  // namespace
