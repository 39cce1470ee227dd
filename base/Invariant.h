// The program's internal invariants, checked in every build, release builds included.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace base {

// A broken invariant: a fault of the program, never of its input. Thrown rather than left to run on,
// where it would become an index out of range or a list gone wrong; a handler's guard shows it in the
// error box, and the game goes on and saves its results.
class InvariantError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Checks that `holds`; throws InvariantError naming `what` was expected, and where.
inline void Expect(bool holds, const char *what,
                   std::source_location where = std::source_location::current()) {
    if (holds) [[likely]]
        return;
    const std::string_view file = where.file_name();
    throw InvariantError("internal error: expected " + std::string(what) + " (" +
                         std::string(file.substr(file.rfind('/') + 1)) + ":" + std::to_string(where.line()) +
                         ")");
}

}  // namespace base
