/*
 * Turns cells into bits and back for the process's one sea: a shark sets a bit in one plane, a
 * minnow the same bit in the other, an empty cell neither. MakePlaneSea comes first, as it sizes
 * the planes that the cell routines index. Edits, fills, reads and counts touch the present pair
 * of planes, and AdvancePlaneGeneration swaps the coming pair in. The fills keep the bits past the
 * last row at 0, and the census relies on that.
 */
#include "sea/PlaneSea.h"

#include "sea/PlaneSeaInternal.h"
#include "sea/PlaneSeaState.h"
#include "sea/RandomSource.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <vector>

// The sea's planes and its cells one at a time. The generation, which works
// on whole words, is in PlaneRule.cpp.

namespace planesea {

Sea sea;

// The caller takes bit y % 64 of this word. At width 100, cell (5, 70) is in word 1 * 100 + 5 =
// 105, bit 6.
std::size_t Sea::Index(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y / 64) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

} // namespace planesea

using planesea::sea;

namespace {

// Rounds up: 100 rows take 163 / 64 = 2 words, 64 rows take 127 / 64 = 1.
std::int32_t WordRowsFor(std::int32_t height) {
    return (height + 63) / 64;
}

} // namespace

std::uint64_t PlaneSeaBytes(std::int32_t width, std::int32_t height) {
    const auto words =
        static_cast<std::uint64_t>(WordRowsFor(height)) * static_cast<std::uint64_t>(width);
    // Four planes, the working rows (per species two digits of three-row
    // sums over the columns of a band and one either side, and two of
    // two-row sums; the union of each column's due words) and the bits of a
    // band's draws, one a cell at most, with the two words after them that
    // the hand-out reads.
    const auto band = static_cast<std::uint64_t>(std::min(width, planesea::BandColumns));
    // For 100 x 100 this is 2 * (204 + 200) + 100 + 156 + 2 = 1066 words; with four planes of 200
    // words the total is 1866 words, or 14928 bytes.
    const std::uint64_t working =
        2 * (2 * (band + 2) + 2 * band) + band + band * static_cast<std::uint64_t>(height) / 64 + 2;
    return (4 * words + working) * sizeof(PlaneWord);
}

bool MakePlaneSea(std::int32_t width, std::int32_t height, SeaRule rule) {
    assert(width >= SmallestSeaSide && width <= LargestSeaSide);
    assert(height >= SmallestSeaSide && height <= LargestSeaSide);
    assert(rule.minnowsToLive >= 0 && rule.minnowsToLive <= LargestThreshold);
    assert(rule.sharksToEat >= 0 && rule.sharksToEat <= LargestThreshold);
    // Every allocation here goes into this local sea, so a failure part way leaves the global one
    // untouched.
    planesea::Sea made;
    made.width = width;
    made.height = height;
    made.wordRows = WordRowsFor(height);
    // Height 100 leaves 36 rows in the last word, so the low 36 bits are set. A multiple of 64 is
    // a case of its own because it would give 1 - 1 = 0, a mask with no rows.
    made.lastRowMask = height % 64 == 0 ? ~PlaneWord{0} : (PlaneWord{1} << (height % 64)) - 1;
    made.rule = rule;
    const std::size_t words =
        static_cast<std::size_t>(made.wordRows) * static_cast<std::size_t>(width);
    try {
        for (auto* plane : {&made.sharks, &made.minnows, &made.nextSharks, &made.nextMinnows}) {
            plane->assign(words, 0);
        }
        const auto band = static_cast<std::size_t>(std::min(width, planesea::BandColumns));
        for (auto& digits : made.triple) {
            for (auto& digit : digits) {
                digit.assign(band + 2, 0);
            }
        }
        for (auto& digits : made.pair) {
            for (auto& digit : digits) {
                digit.assign(band, 0);
            }
        }
        made.dueColumns.assign(band, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The former planes are freed here, so pointers taken from PresentSharks and its like before
    // this call are dead.
    sea = std::move(made);
    planesea::ChooseCode();
    return true;
}

std::int32_t PlaneSeaWidth() {
    return sea.width;
}

std::int32_t PlaneSeaHeight() {
    return sea.height;
}

SeaRule PlaneSeaRule() {
    return sea.rule;
}

std::int32_t PlaneWordRows() {
    return sea.wordRows;
}

// The pointer follows the buffer, not the role: after AdvancePlaneGeneration it points at the
// coming plane, so fetch it again.
PlaneWord* PresentSharks() {
    return sea.sharks.data();
}

PlaneWord* PresentMinnows() {
    return sea.minnows.data();
}

const PlaneWord* ComingSharks() {
    return sea.nextSharks.data();
}

const PlaneWord* ComingMinnows() {
    return sea.nextMinnows.data();
}

CellKind PlaneCell(std::int32_t x, std::int32_t y) {
    const std::size_t i = sea.Index(x, y);
    const int bit = y % 64;
    // The shark bit counts 1 and the minnow bit 2, which are the values of Shark and Minnow.
    return static_cast<CellKind>(((sea.sharks[i] >> bit) & 1) |
                                 (((sea.minnows[i] >> bit) & 1) << 1));
}

void SetPlaneCell(std::int32_t x, std::int32_t y, CellKind kind) {
    const std::size_t i = sea.Index(x, y);
    const PlaneWord bit = PlaneWord{1} << (y % 64);
    // Both planes are written whatever the kind, so a shark put over a minnow clears the minnow's
    // bit and no cell is both.
    sea.sharks[i] = kind == Shark ? sea.sharks[i] | bit : sea.sharks[i] & ~bit;
    sea.minnows[i] = kind == Minnow ? sea.minnows[i] | bit : sea.minnows[i] & ~bit;
}

void FillPlaneSea(CellKind kind) {
    const std::size_t lastRow =
        static_cast<std::size_t>(sea.wordRows - 1) * static_cast<std::size_t>(sea.width);
    for (auto* plane : {&sea.sharks, &sea.minnows}) {
        const bool full = plane == &sea.sharks ? kind == Shark : kind == Minnow;
        std::fill(plane->begin(), plane->end(), full ? ~PlaneWord{0} : 0);
        if (full) {
            // Trims the last row of words. At 100 x 100 the 28 spare bits of each column would
            // otherwise add 2800 fish to the census.
            std::fill(plane->begin() + static_cast<std::ptrdiff_t>(lastRow), plane->end(),
                      sea.lastRowMask);
        }
    }
}

namespace {

// Calls kindOf(x, y) for every cell in visiting order, setting the cell to
// the kind it returns, a whole word at a time.
template <class KindOf> void SetEveryCell(KindOf&& kindOf) {
    // Columns outside and rows inside: kindOf may draw random numbers, so another order would give
    // a different sea from the same stream.
    for (std::int32_t x = 0; x < sea.width; ++x) {
        for (std::int32_t r = 0; r < sea.wordRows; ++r) {
            PlaneWord s = 0;
            PlaneWord m = 0;
            const std::int32_t first = r * 64;
            const std::int32_t rows = std::min(64, sea.height - first);
            for (std::int32_t i = 0; i < rows; ++i) {
                const auto kind = static_cast<PlaneWord>(kindOf(x, first + i));
                // A kind must be 0 to 2: Minnow, 2, gives shark bit 0 and minnow bit 1, while 3
                // would set both.
                s |= (kind & 1) << i;
                m |= (kind >> 1) << i;
            }
            const std::size_t at =
                static_cast<std::size_t>(r) * static_cast<std::size_t>(sea.width) +
                static_cast<std::size_t>(x);
            sea.sharks[at] = s;
            sea.minnows[at] = m;
        }
    }
}

} // namespace

void PlacePlaneSea(const std::uint8_t* kinds) {
    const auto height = static_cast<std::size_t>(sea.height);
    SetEveryCell([&](std::int32_t x, std::int32_t y) {
        return kinds[static_cast<std::size_t>(x) * height + static_cast<std::size_t>(y)];
    });
}

void ScatterPlaneFish() {
    SetEveryCell([](std::int32_t, std::int32_t) { return RandomBelow(3); });
}

void ReadPlaneSea(std::uint8_t* kinds) {
    // Whole columns are visited from the top, so a running pointer lands on kinds[x * height + y]
    // without computing it.
    std::uint8_t* out = kinds;
    for (std::int32_t x = 0; x < sea.width; ++x) {
        for (std::int32_t r = 0; r < sea.wordRows; ++r) {
            const std::size_t at =
                static_cast<std::size_t>(r) * static_cast<std::size_t>(sea.width) +
                static_cast<std::size_t>(x);
            const PlaneWord s = sea.sharks[at];
            const PlaneWord m = sea.minnows[at];
            const std::int32_t rows = std::min(64, sea.height - r * 64);
            for (std::int32_t i = 0; i < rows; ++i) {
                *out++ = static_cast<std::uint8_t>(((s >> i) & 1) | (((m >> i) & 1) << 1));
            }
        }
    }
}

PlaneCensus CountPlaneSea() {
    PlaneCensus census{0, 0};
    for (PlaneWord w : sea.sharks) {
        census.sharks += planesea::Count(w);
    }
    for (PlaneWord w : sea.minnows) {
        census.minnows += planesea::Count(w);
    }
    return census;
}

// Swaps buffers without copying a cell. The old present sea is left in the coming planes, so a
// second call with no new generation computed between brings it back.
void AdvancePlaneGeneration() {
    sea.sharks.swap(sea.nextSharks);
    sea.minnows.swap(sea.nextMinnows);
}
