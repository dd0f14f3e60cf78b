#pragma once
// A birth chance finer than the slider's tenths, and the draw that decides it.

#include <cstdint>

// A birth chance in parts of ten thousand: ChanceParts is certain, a whole
// tenth is 1000 parts, 6.525 tenths is 6525 parts.
constexpr std::int32_t ChanceParts = 10000;
constexpr std::int32_t PartsPerTenth = ChanceParts / 10;

struct BirthChance {
    std::int32_t parts = ChanceParts;

    static constexpr BirthChance Tenths(std::int32_t tenths) { return {tenths * PartsPerTenth}; }
    constexpr bool WholeTenths() const { return parts % PartsPerTenth == 0; }
    bool operator==(const BirthChance&) const = default;
};

// Each empty cell due a birth takes one draw r from the random source, 0 to
// 2^31 - 1. At a whole number of tenths t the birth happens when r % 10 < t,
// the window's test. At any other chance it happens when r < WinningDraws,
// the chance rounded to the nearest multiple of 2^-31: the chance the rule
// plays differs from parts / ChanceParts by at most 2^-32.
constexpr std::int64_t WinningDraws(BirthChance chance) {
    return (static_cast<std::int64_t>(chance.parts) * (std::int64_t{1} << 31) + ChanceParts / 2) /
           ChanceParts;
}
