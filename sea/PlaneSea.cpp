/*
 * Builds, fills, reads and counts a sea held as two bit planes, one for sharks and one for
 * minnows. Shared helpers take a Planes and do the work; the free functions pass them the
 * process's own sea, and PlaneSea methods pass the sea they own. Cells are set and read in the
 * present planes, Compute (defined with the rule) decides the coming ones, and AdvanceSea swaps
 * the two pairs. Every routine that writes cells here leaves the bits past the last row at 0,
 * because counting works on whole words.
 */
#include "sea/PlaneSea.h"

#include "sea/PlaneSeaInternal.h"
#include "sea/PlaneSeaState.h"
#include "sea/RandomSource.h"
#include "sea/RandomSourceInternal.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <vector>

// The sea's planes and its cells one at a time. The generation, which works
// on whole words, is in PlaneRule.cpp.

namespace planesea {

// Gives only the word; the caller finds the bit as y % 64. In a sea 100 wide, cell (5, 70) is in
// word 1 * 100 + 5 = 105, at bit 6.
std::size_t Planes::Index(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y / 64) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

} // namespace planesea

using planesea::Planes;

namespace {

// Rounds up, so a partly filled last word still counts: 64 rows take 1 word, 65 take 2 and 100
// take 2.
std::int32_t WordRowsFor(std::int32_t height) {
    return (height + 63) / 64;
}

// The process's own sea, drawing from the program's stream: an empty one,
// 0 x 0, until the first MakePlaneSea.
std::unique_ptr<Planes>& ProcessHolder() {
    // Built on the first call, so the accessors have a sea to answer from before any is made. The
    // stream is set by hand because a new Planes draws from its own.
    static std::unique_ptr<Planes> held = [] {
        auto empty = std::make_unique<Planes>();
        empty->random = &ProgramStream();
        return empty;
    }();
    return held;
}

Planes& Process() {
    return *ProcessHolder();
}

// Held outside the sea because MakePlaneSea replaces the whole sea and copies this setting into
// the new one.
std::int32_t processThreads = 1;

} // namespace

// For 100 x 100: 200 words a plane, so 800 for four; the working rows take 808 + 100 + 156 + 2 =
// 1066; 1866 words of 8 bytes make 14928 bytes.
std::uint64_t PlaneSeaBytes(std::int32_t width, std::int32_t height) {
    const auto words =
        static_cast<std::uint64_t>(WordRowsFor(height)) * static_cast<std::uint64_t>(width);
    // Four planes, the working rows (per species two digits of three-row
    // sums over the columns of a band and one either side, and two of
    // two-row sums; the union of each column's due words) and the bits of a
    // band's draws, one a cell at most, with the two words after them that
    // the hand-out reads.
    const auto band = static_cast<std::uint64_t>(std::min(width, planesea::BandColumns));
    const std::uint64_t working =
        2 * (2 * (band + 2) + 2 * band) + band + band * static_cast<std::uint64_t>(height) / 64 + 2;
    return (4 * words + working) * sizeof(PlaneWord);
}

namespace planesea {

// Besides sizing, assign zeroes the rows, which gives dueColumns the clear start it must have
// between generations. The triple rows have two extra words for the column on either side of the
// band. The winners are not sized here.
void SizeScratch(Scratch& scratch, std::size_t band, std::size_t columns) {
    scratch.dueColumns.assign(columns, 0);
    for (auto& digits : scratch.triple) {
        for (auto& digit : digits) {
            digit.assign(band + 2, 0);
        }
    }
    for (auto& digits : scratch.pair) {
        for (auto& digit : digits) {
            digit.assign(band, 0);
        }
    }
}

// The ranges are the caller's duty: the asserts vanish in a build with NDEBUG. A failed allocation
// at any step ends in the catch, with the half-made sea already freed by its unique_ptr.
std::unique_ptr<Planes> MakeSea(std::int32_t width, std::int32_t height, SeaRule rule,
                                RandomStream* random) {
    assert(width >= SmallestSeaSide && width <= LargestSeaSide);
    assert(height >= SmallestSeaSide && height <= LargestSeaSide);
    assert(rule.minnowsToLive >= 0 && rule.minnowsToLive <= LargestThreshold);
    assert(rule.sharksToEat >= 0 && rule.sharksToEat <= LargestThreshold);
    try {
        auto made = std::make_unique<Planes>();
        made->width = width;
        made->height = height;
        made->wordRows = WordRowsFor(height);
        // With 100 rows the last word holds 36, so the mask is the low 36 bits. A multiple of 64
        // needs its own case, since the shift by 0 would give an empty mask although the last word
        // is full.
        made->lastRowMask = height % 64 == 0 ? ~PlaneWord{0} : (PlaneWord{1} << (height % 64)) - 1;
        made->rule = rule;
        // Left alone, the pointer aims at the stream inside this same Planes. That holds while the
        // object stays at its heap address, so a sea is handed on by unique_ptr and not copied.
        if (random != nullptr) {
            made->random = random;
        }
        const std::size_t words =
            static_cast<std::size_t>(made->wordRows) * static_cast<std::size_t>(width);
        // All four planes get the same size, which lets AdvanceSea swap them freely.
        for (auto* plane : {&made->sharks, &made->minnows, &made->nextSharks, &made->nextMinnows}) {
            plane->assign(words, 0);
        }
        const auto band = static_cast<std::size_t>(std::min(width, BandColumns));
        SizeScratch(made->scratch, band, band);
        ChooseCode();
        return made;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

// The shark bit becomes bit 0 and the minnow bit becomes bit 1, so the result is 0, 1 or 2.
// Coordinates are not wrapped here: x and y must lie inside the sea.
CellKind CellOf(const Planes& sea, std::int32_t x, std::int32_t y) {
    const std::size_t i = sea.Index(x, y);
    const int bit = y % 64;
    return static_cast<CellKind>(((sea.sharks[i] >> bit) & 1) |
                                 (((sea.minnows[i] >> bit) & 1) << 1));
}

// Writes both planes whatever the kind, so a cell never ends up as shark and minnow at once; an
// empty kind clears both. The coming planes are untouched, so a generation already computed does
// not see the change.
void SetCellOf(Planes& sea, std::int32_t x, std::int32_t y, CellKind kind) {
    const std::size_t i = sea.Index(x, y);
    const PlaneWord bit = PlaneWord{1} << (y % 64);
    sea.sharks[i] = kind == Shark ? sea.sharks[i] | bit : sea.sharks[i] & ~bit;
    sea.minnows[i] = kind == Minnow ? sea.minnows[i] | bit : sea.minnows[i] & ~bit;
}

void FillSea(Planes& sea, CellKind kind) {
    // The first word of the last row of words: 100 for a 100 x 100 sea. In the 0 x 0 sea the
    // product is 0 and the fills cover nothing.
    const std::size_t lastRow =
        static_cast<std::size_t>(sea.wordRows - 1) * static_cast<std::size_t>(sea.width);
    for (auto* plane : {&sea.sharks, &sea.minnows}) {
        const bool full = plane == &sea.sharks ? kind == Shark : kind == Minnow;
        std::fill(plane->begin(), plane->end(), full ? ~PlaneWord{0} : 0);
        // The fill also set bits below the last row. They are cut off again here, or CountSea
        // would count them as fish.
        if (full) {
            std::fill(plane->begin() + static_cast<std::ptrdiff_t>(lastRow), plane->end(),
                      sea.lastRowMask);
        }
    }
}

// Calls kindOf(x, y) for every cell in visiting order, setting the cell to
// the kind it returns, a whole word at a time.
template <class KindOf> void SetEveryCell(Planes& sea, KindOf&& kindOf) {
    // Columns must stay the outer loop: kindOf may draw random numbers, and another order would
    // give each draw to a different cell.
    for (std::int32_t x = 0; x < sea.width; ++x) {
        for (std::int32_t r = 0; r < sea.wordRows; ++r) {
            PlaneWord s = 0;
            PlaneWord m = 0;
            const std::int32_t first = r * 64;
            // With 100 rows the first word takes 64 and the second 36; the bits not visited stay
            // 0.
            const std::int32_t rows = std::min(64, sea.height - first);
            for (std::int32_t i = 0; i < rows; ++i) {
                // Kinds must be 0, 1 or 2. A 3 would set both planes, and since kind >> 1 is not
                // masked, a 4 would reach the next row's bit.
                const auto kind = static_cast<PlaneWord>(kindOf(x, first + i));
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

void PlaceSea(Planes& sea, const std::uint8_t* kinds) {
    // Widened first because x * height can pass 32 bits: the largest sea has 10,000,000,000 cells.
    const auto height = static_cast<std::size_t>(sea.height);
    SetEveryCell(sea, [&](std::int32_t x, std::int32_t y) {
        return kinds[static_cast<std::size_t>(x) * height + static_cast<std::size_t>(y)];
    });
}

void ScatterFish(Planes& sea) {
    RandomStream& random = *sea.random;
    SetEveryCell(sea, [&](std::int32_t, std::int32_t) { return random.Below(3); });
}

void ReadSea(const Planes& sea, std::uint8_t* kinds) {
    // The loops below run in the order of kinds[x * height + y], so the pointer simply steps on;
    // the caller provides width * height bytes.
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

// Counts whole words with no mask, which is right only while the bits past the last row are 0.
PlaneCensus CountSea(const Planes& sea) {
    PlaneCensus census{0, 0};
    for (PlaneWord w : sea.sharks) {
        census.sharks += Count(w);
    }
    for (PlaneWord w : sea.minnows) {
        census.minnows += Count(w);
    }
    return census;
}

// Exchanges buffers without copying a word. The former present sea becomes the coming one, so a
// second call with no generation computed between them brings it back.
void AdvanceSea(Planes& sea) {
    sea.sharks.swap(sea.nextSharks);
    sea.minnows.swap(sea.nextMinnows);
}

} // namespace

} // namespace planesea

// The new sea is complete before the old one is dropped, so a failure changes nothing, but both
// are in memory for a moment.
bool MakePlaneSea(std::int32_t width, std::int32_t height, SeaRule rule) {
    auto made = planesea::MakeSea(width, height, rule, &ProgramStream());
    if (made == nullptr) {
        return false;
    }
    made->threads = processThreads;
    // Destroys the former sea, and with it any plane pointers taken from it.
    ProcessHolder() = std::move(made);
    return true;
}

void SetPlaneSeaThreads(std::int32_t threads) {
    processThreads = std::max(threads, 1);
    Process().threads = processThreads;
}

std::int32_t PlaneSeaWidth() {
    return Process().width;
}

std::int32_t PlaneSeaHeight() {
    return Process().height;
}

SeaRule PlaneSeaRule() {
    return Process().rule;
}

std::int32_t PlaneWordRows() {
    return Process().wordRows;
}

// The pointer follows the buffer, not its role: after AdvancePlaneGeneration it points at the
// coming plane and must be fetched again. Whoever writes through it must keep the bits past the
// last row 0.
PlaneWord* PresentSharks() {
    return Process().sharks.data();
}

PlaneWord* PresentMinnows() {
    return Process().minnows.data();
}

const PlaneWord* ComingSharks() {
    return Process().nextSharks.data();
}

const PlaneWord* ComingMinnows() {
    return Process().nextMinnows.data();
}

CellKind PlaneCell(std::int32_t x, std::int32_t y) {
    return planesea::CellOf(Process(), x, y);
}

void SetPlaneCell(std::int32_t x, std::int32_t y, CellKind kind) {
    planesea::SetCellOf(Process(), x, y, kind);
}

void FillPlaneSea(CellKind kind) {
    planesea::FillSea(Process(), kind);
}

void PlacePlaneSea(const std::uint8_t* kinds) {
    planesea::PlaceSea(Process(), kinds);
}

void ScatterPlaneFish() {
    planesea::ScatterFish(Process());
}

void ReadPlaneSea(std::uint8_t* kinds) {
    planesea::ReadSea(Process(), kinds);
}

PlaneCensus CountPlaneSea() {
    return planesea::CountSea(Process());
}

GenerationChange ComputePlaneGeneration(BirthChance chance) {
    return planesea::Compute(Process(), chance);
}

void AdvancePlaneGeneration() {
    planesea::AdvanceSea(Process());
}

void TakePlaneCensus(std::uint8_t* census) {
    planesea::TakeCensus(Process(), census);
}

// The sea of its own.

std::unique_ptr<PlaneSea> PlaneSea::Make(std::int32_t width, std::int32_t height, SeaRule rule) {
    // The null stream makes the sea draw from its own.
    auto sea = planesea::MakeSea(width, height, rule, nullptr);
    if (sea == nullptr) {
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. If this small allocation fails, the
    // result is null and the local pointer still frees the planes.
    return std::unique_ptr<PlaneSea>(new (std::nothrow) PlaneSea(std::move(sea)));
}

PlaneSea::PlaneSea(std::unique_ptr<planesea::Planes> sea) : sea_(std::move(sea)) {}

// Defined here, where Planes is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
PlaneSea::~PlaneSea() = default;

std::int32_t PlaneSea::Width() const {
    return sea_->width;
}

std::int32_t PlaneSea::Height() const {
    return sea_->height;
}

SeaRule PlaneSea::Rule() const {
    return sea_->rule;
}

CellKind PlaneSea::Cell(std::int32_t x, std::int32_t y) const {
    return planesea::CellOf(*sea_, x, y);
}

void PlaneSea::SetCell(std::int32_t x, std::int32_t y, CellKind kind) {
    planesea::SetCellOf(*sea_, x, y, kind);
}

void PlaneSea::Fill(CellKind kind) {
    planesea::FillSea(*sea_, kind);
}

void PlaneSea::Place(const std::uint8_t* kinds) {
    planesea::PlaceSea(*sea_, kinds);
}

void PlaneSea::Read(std::uint8_t* kinds) const {
    planesea::ReadSea(*sea_, kinds);
}

// Restarts the stream only; the cells stay as they are.
void PlaneSea::Seed(std::uint32_t seed) {
    sea_->random->Seed(seed);
}

void PlaneSea::ScatterFish() {
    planesea::ScatterFish(*sea_);
}

PlaneCensus PlaneSea::Count() const {
    return planesea::CountSea(*sea_);
}

GenerationChange PlaneSea::Compute(BirthChance chance) {
    return planesea::Compute(*sea_, chance);
}

void PlaneSea::Advance() {
    planesea::AdvanceSea(*sea_);
}

// Anything below 1 counts as 1. Only this sea is affected.
void PlaneSea::SetThreads(std::int32_t threads) {
    sea_->threads = std::max(threads, 1);
}

std::int32_t PlaneSea::WordRows() const {
    return sea_->wordRows;
}

// Holds WordRows() * Width() words. Advance swaps the buffers, so fetch the pointer again
// afterwards.
const std::uint64_t* PlaneSea::Sharks() const {
    return sea_->sharks.data();
}

const std::uint64_t* PlaneSea::Minnows() const {
    return sea_->minnows.data();
}
