// The game's random source: a 32-bit linear congruential generator seeded once from the time of day.
#pragma once

#include <cstdint>

namespace puzzle {

class RandomSource {
public:
    explicit RandomSource(std::uint32_t seed) : x_(seed) {}

    // The seed for a UTC time of day: milliseconds since midnight.
    static std::uint32_t SeedFromTimeOfDay(int hour, int minute, int second, int millisecond);

    // Steps the generator and returns an integer in 0 … n − 1 (n ≥ 1).
    std::uint32_t RandomIndex(std::uint32_t n);

    std::uint32_t State() const { return x_; }

private:
    std::uint32_t x_;
};

}  // namespace puzzle
