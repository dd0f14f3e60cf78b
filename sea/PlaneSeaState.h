#pragma once
// A plane sea's state, shared by its cell routines (PlaneSea.cpp) and its
// rule (PlaneRule.cpp). Private to those two files.

#include "sea/PlaneSea.h"
#include "sea/PlaneSeaInternal.h"
#include "sea/RandomSourceInternal.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace planesea {

// The columns of one band: the rule decides the sea band by band, in
// visiting order, and hands out each band's draws while its planes are still
// in the processor's cache, however large the sea. A 100 x 100 sea is one band.
constexpr std::int32_t BandColumns = 128;

// The working rows of one thread of the rule, the columns of a band in one
// row of words at a time, per species and binary digit: the sums over three
// rows of every column, with the column either side, and over the two rows
// around; the union of the due words of each of its columns, clear between
// generations; and which of a band's draws win, one bit each in drawing
// order.
struct Scratch {
    std::vector<PlaneWord> dueColumns;
    std::vector<PlaneWord> triple[2][2];
    std::vector<PlaneWord> pair[2][2];
    std::vector<PlaneWord> winners;
};

// The threads a generation keeps between generations beside the caller's
// (PlaneRule.cpp).
class Crew;

struct Planes {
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
    // The first thread's working rows, and each thread's when there are more,
    // with the due words of every column of the sea and the threads kept.
    Scratch scratch;
    std::vector<Scratch> crew;
    std::vector<PlaneWord> dueColumns;
    std::shared_ptr<Crew> helpers;
    std::int32_t threads = 1;
    std::int64_t draws = -1; // the last generation's, none before the first
    // The stream the draws come from: the sea's own, or the program's.
    RandomStream own;
    RandomStream* random = &own;

    // The word that holds cell (x, y).
    std::size_t Index(std::int32_t x, std::int32_t y) const;
};

// Makes a sea as MakePlaneSea says, drawing from `random` (its own stream
// when null); null when the memory cannot be had.
std::unique_ptr<Planes> MakeSea(std::int32_t width, std::int32_t height, SeaRule rule,
                                RandomStream* random);
// The working rows of one thread, for bands of at most `band` columns, and
// its due columns for `columns` of them.
void SizeScratch(Scratch& scratch, std::size_t band, std::size_t columns);

// The rule on a sea (PlaneRule.cpp).
GenerationChange Compute(Planes& sea, BirthChance chance);
void TakeCensus(Planes& sea, std::uint8_t* census);

// Picks the code the processor runs best, once: later calls keep the choice
// (a test's included).
void ChooseCode();

inline std::int64_t Count(PlaneWord w) {
    return std::popcount(w);
}

} // namespace planesea
