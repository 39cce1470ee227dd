// The keys the tests' keyboards press, by the names the tests give them, as Linux input codes.
#include "keys.h"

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
