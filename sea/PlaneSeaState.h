#pragma once
// The process's one plane sea, shared by its cell routines (PlaneSea.cpp) and
// its rule (PlaneRule.cpp). Private to those two files.

#include "sea/PlaneSea.h"
#include "sea/PlaneSeaInternal.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace planesea {

// The columns of one band: the rule decides the sea band by band, in
// visiting order, and hands out each band's draws while its planes are still
// in the processor's cache, however large the sea. A 100 x 100 sea is one band.
constexpr std::int32_t BandColumns = 128;

struct Sea {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t wordRows = 0;
    PlaneWord lastRowMask = 0; // the rows of the last word of a column that hold cells
    SeaRule rule{};
    // The present sea and the coming one, laid out as PlaneSeaInternal.h says.
    std::vector<PlaneWord> sharks;
    std::vector<PlaneWord> minnows;
    std::vector<PlaneWord> nextSharks;
    std::vector<PlaneWord> nextMinnows;
    // The working rows of the rule, the columns of a band in one row of words
    // at a time, per species and binary digit: the sums over three rows of
    // every column, with the column either side, and over the two rows around.
    std::vector<PlaneWord> triple[2][2];
    std::vector<PlaneWord> pair[2][2];
    // The union of the due words of each column of a band, clear between
    // generations.
    std::vector<PlaneWord> dueColumns;
    // Which of a band's draws win, one bit each in drawing order.
    std::vector<PlaneWord> winners;

    // The word that holds cell (x, y).
    std::size_t Index(std::int32_t x, std::int32_t y) const;
};

extern Sea sea;

// Picks the code the processor runs best, once: later calls keep the choice
// (a test's included).
void ChooseCode();

inline std::int64_t Count(PlaneWord w) {
    return std::popcount(w);
}

} // namespace planesea
