#pragma once
// Birth chances as the tool holds and writes them: held in parts of ten
// thousand (a tenth is 1000 parts, 6.525 tenths is 6525 parts), written in
// tenths with the fewest decimals that tell them ("6", "6.5", "6.525").

#include "sea/BirthChance.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The most decimals of a tenth a chance may be written with.
constexpr int ChanceDecimals = 3;
// The most characters a chance takes: "10", "6.525".
constexpr int MostChanceChars = 6;

// Writes `parts` in tenths at `at` (room for MostChanceChars); returns the end.
char* PutChance(char* at, std::int64_t parts);
std::string ChanceText(std::int64_t parts);

// Tenths as written, "6", "6.5", "6.525" (no sign, at most ChanceDecimals
// decimals), at `at`, which moves past them, into `parts`; false when there
// is none, or it is 0 or above 10.
bool TakeChance(const char*& at, const char* end, std::int32_t& parts);

// Tenths as written, digits with at most ChanceDecimals decimals, in parts;
// nothing for any other text. `decimals` tells how many decimals it has.
std::optional<std::int64_t> ParseTenths(std::string_view text, int& decimals);
