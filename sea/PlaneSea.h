#pragma once
// The sea as bit planes: one bit a cell for "is a shark" and one for "is a
// minnow", for a sea of any width and height whose edges wrap, with the
// rule's thresholds set when the sea is made. A PlaneSea is one such sea with
// a random stream of its own; the free functions work on the process's own
// sea, made by MakePlaneSea and kept until the next one is made, which draws
// from the program's random source. The rule is the window's:
// the same random source, the cells visited column by column and each column
// from the top, one draw for each empty cell that is due one; at 100 x 100
// with thresholds 3 and 3 every generation is the window's generation.

#include "sea/BirthChance.h"
#include "sea/SeaState.h"

#include <cstdint>
#include <memory>

constexpr std::int32_t SmallestSeaSide = 3;
constexpr std::int32_t LargestSeaSide = 100000;
// A cell has eight neighbours: a threshold is 0 to 8.
constexpr std::int32_t LargestThreshold = 8;

struct SeaRule {
    std::int32_t minnowsToLive = 3; // a shark with fewer minnows around it starves
    std::int32_t sharksToEat = 3;   // a minnow with this many sharks or more around it is eaten
    bool operator==(const SeaRule&) const = default;
};

// The bytes the planes of a width x height sea take, the generation's working
// rows and the bits of its draws included.
std::uint64_t PlaneSeaBytes(std::int32_t width, std::int32_t height);

// Makes the sea: width x height empty cells (each side SmallestSeaSide to
// LargestSeaSide) under `rule` (each threshold 0 to LargestThreshold). When
// the memory cannot be had it returns false and the sea before stays.
bool MakePlaneSea(std::int32_t width, std::int32_t height, SeaRule rule);

std::int32_t PlaneSeaWidth();
std::int32_t PlaneSeaHeight();
SeaRule PlaneSeaRule();

CellKind PlaneCell(std::int32_t x, std::int32_t y);
void SetPlaneCell(std::int32_t x, std::int32_t y, CellKind kind);

// Every cell `kind`.
void FillPlaneSea(CellKind kind);
// Every cell from kinds[x * height + y], each an Empty, Shark or Minnow value.
void PlacePlaneSea(const std::uint8_t* kinds);
// Every cell into kinds[x * height + y].
void ReadPlaneSea(std::uint8_t* kinds);
// One draw a cell, column by column and each column from the top, RandomBelow(3)
// being the cell's kind: the scatter of Random Fish. Does not reseed.
void ScatterPlaneFish();

struct PlaneCensus {
    std::int64_t sharks;
    std::int64_t minnows;
};
PlaneCensus CountPlaneSea();

// What a generation changes: the sharks and minnows born less those that
// died, and the cells whose kind differs.
struct GenerationChange {
    std::int64_t sharks;
    std::int64_t minnows;
    std::int64_t changedCells;
};

// Decides the coming generation of the sea at `chance` (0 to ChanceParts
// parts), drawing from the random source; the sea stays the present one
// until AdvancePlaneGeneration.
GenerationChange ComputePlaneGeneration(BirthChance chance);
// Makes the generation ComputePlaneGeneration decided the present one.
void AdvancePlaneGeneration();

namespace planesea {
struct Planes;
}

// A plane sea of its own: its planes, its working rows and its random
// stream (MT19937 as the program's source, started from the standard seed
// until Seed), sharing no state with any other sea or with the program's.
// Its generation is exactly the free functions' on the same sea and stream,
// with any number of threads.
class PlaneSea {
public:
    // A width x height empty sea under `rule`, as MakePlaneSea checks them;
    // nullptr when the memory cannot be had.
    static std::unique_ptr<PlaneSea> Make(std::int32_t width, std::int32_t height, SeaRule rule);
    ~PlaneSea();
    PlaneSea(const PlaneSea&) = delete;
    PlaneSea& operator=(const PlaneSea&) = delete;

    std::int32_t Width() const;
    std::int32_t Height() const;
    SeaRule Rule() const;

    CellKind Cell(std::int32_t x, std::int32_t y) const;
    void SetCell(std::int32_t x, std::int32_t y, CellKind kind);
    void Fill(CellKind kind);
    // kinds[x * height + y], as PlacePlaneSea and ReadPlaneSea.
    void Place(const std::uint8_t* kinds);
    void Read(std::uint8_t* kinds) const;

    // Starts the sea's stream that belongs to `seed`, as RandomSeed does the
    // program's.
    void Seed(std::uint32_t seed);
    // The scatter of Random Fish from the sea's own stream; does not reseed.
    void ScatterFish();

    PlaneCensus Count() const;
    GenerationChange Compute(BirthChance chance);
    void Advance();

    // The threads a generation may use (1 and more; a sea of fewer bands of
    // columns uses as many as it has): the result is the same for any.
    void SetThreads(std::int32_t threads);

    // The planes, laid out as PlaneSeaInternal.h says: word r of column x is
    // plane[r * width + x].
    std::int32_t WordRows() const;
    const std::uint64_t* Sharks() const;
    const std::uint64_t* Minnows() const;

private:
    explicit PlaneSea(std::unique_ptr<planesea::Planes> sea);
    std::unique_ptr<planesea::Planes> sea_;
};

// The threads the process's own sea may use for a generation, as
// PlaneSea::SetThreads; kept when a new sea is made.
void SetPlaneSeaThreads(std::int32_t threads);
