// Linear congruential steps and the scaling of a step onto 0 … n − 1.
#include "RandomSource.h"

#include "Invariant.h"

namespace puzzle {

std::uint32_t RandomSource::SeedFromTimeOfDay(int hour, int minute, int second, int millisecond) {
    base::Expect(hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 61 &&
                     millisecond >= 0 && millisecond < 1000,
                 "a time of day");
    return static_cast<std::uint32_t>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
}

std::uint32_t RandomSource::RandomIndex(std::uint32_t n) {
    base::Expect(n >= 1, "something to choose from");
    x_ = x_ * 134775813u + 1u;  // arithmetic modulo 2^32
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(x_) * n) >> 32);
}

}  // namespace puzzle
