// The results as the game keeps them while it runs: the list and the last confirmed player name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ResultsList.h"

namespace results {

// One finished game: the name as typed, the difficulty and the moves, separated by single spaces.
std::string ResultLine(std::string_view name, std::int32_t difficulty, std::int32_t moves);

struct Results {
    ResultsList List;
    std::string LastPlayerName;  // Windows-1251, like the list

    // A confirmed name becomes the last name and adds the game's line at the bottom.
    void ConfirmName(std::string_view name, std::int32_t difficulty, std::int32_t moves);

    // Empties the list and puts the header back.
    void ClearList();
};

}  // namespace results
