// The keys the tests' keyboards press, by the names the tests give them, and what a keyboard client does.
#include "keys.h"

#include <string>
#include <utility>

namespace {

constexpr std::pair<std::string_view, uint32_t> Keys[] = {
    {"F1", KEY_F1}, {"F2", KEY_F2}, {"Tab", KEY_TAB}, {"space", KEY_SPACE}, {"Return", KEY_ENTER},
};

}  // namespace

uint32_t KeyCode(const char *program, std::string_view name) {
    for (const auto &[known, code] : Keys)
        if (name == known)
            return code;
    Die(program, "unknown key; known: F1 F2 Tab space Return, each optionally after shift+");
}

void CheckKeyboardArguments(const char *program, int argc, char **argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (!(argc == 2 && mode == "hold") && !(argc >= 3 && mode == "keys"))
        Die(program, ("usage: " + std::string(program) + " hold | " + program + " keys KEY...").c_str());
}
