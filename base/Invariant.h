// The program's internal invariants, checked in every build, release builds included.
#pragma once

#include <stdexcept>
#include <string>

namespace base {

// A broken invariant: a fault of the program, never of its input. Thrown rather than left to run on,
// where it would become an index out of range or a list gone wrong; a handler's guard shows it in the
// error box, and the game goes on and saves its results.
class InvariantError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Checks that `holds`; throws InvariantError naming what was expected (`what`, which each check words
// its own way, so that the message tells which one broke).
inline void Expect(bool holds, const char *what) {
    if (!holds) [[unlikely]]
        throw InvariantError(std::string("internal error: expected ") + what);
}

}  // namespace base
