// A run made in-process, the way the window makes generations, through the
// real rule and fills with a display that records what they show: the
// reference the tool's tables are held against.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class ReferenceFill { Random, Sharks, Minnows, Empty, Drawn };

struct ReferenceRow {
    std::int32_t generation, sharks, minnows, changed;
};

struct ReferenceResult {
    std::vector<ReferenceRow> rows; // generation 0 and every generation after it
    std::string finalSea;           // 100 lines of 100 characters: . S M, row by row
};

// Fills with the clock reading `seed` (random) or from the random source's
// start state (the other fills), sets the birth chance and makes
// `generations` generations. Drawn: the sea `drawn` (100 lines of 100
// characters . S M) clicked in cell by cell, over Random Fish at second
// `seed` when it is 0 or more, with the counts set to its census.
ReferenceResult ReferenceRun(ReferenceFill fill, int chance, std::int64_t seed,
                             std::int32_t generations, const std::string& drawn = {});
