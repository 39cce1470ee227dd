// Result lines and the two changes the game makes to its results.
#include "Results.h"

namespace results {

std::string ResultLine(std::string_view name, std::int32_t difficulty, std::int32_t moves) {
    std::string line(name);
    line += ' ';
    line += std::to_string(difficulty);
    line += ' ';
    line += std::to_string(moves);
    return line;
}

void Results::ConfirmName(std::string_view name, std::int32_t difficulty, std::int32_t moves) {
    LastPlayerName = name;
    List.Add(ResultLine(name, difficulty, moves));
}

void Results::ClearList() {
    List.Clear();
    List.Add(ResultsHeader);
}

}  // namespace results
