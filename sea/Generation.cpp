#include "sea/Generation.h"

#include "sea/GenerationInternal.h"
#include "sea/RandomSourceInternal.h"
#include "sea/SeaDisplay.h"

namespace {

std::int32_t WrapCoordinate(std::int32_t c) {
    if (c == -1) {
        return SeaSize - 1;
    }
    if (c == SeaSize) {
        return 0;
    }
    return c;
}

// A cell's weight in its neighbours' census.
constexpr std::uint8_t CensusWeight[3] = {0, 1, 16};

// Scratch space of the rule, fixed for the whole program. The passes over
// these byte grids have no branches, so the compiler turns them into vector
// code; only the walk that hands out the draws goes cell by cell.
std::uint8_t weight[SeaSize][SeaSize];       // each cell's census weight
std::uint8_t columnTriple[SeaSize][SeaSize]; // weights of (x, y-1), (x, y), (x, y+1)
SeaCensus census;
std::uint8_t settled[SeaSize][SeaSize]; // next kind when no birth happens
std::uint8_t breeds[SeaSize][SeaSize];  // kind a lucky draw gives; Empty: no draw due
std::uint8_t decided[SeaSize][SeaSize]; // the next kind of every cell
std::int16_t changedRows[SeaSize];

// How many cells of a byte grid have `bit` set. Counted a column at a time
// in bytes (a column holds at most SeaSize < 256), which vectorises.
std::int32_t CountBit(const std::uint8_t (&grid)[SeaSize][SeaSize], std::uint8_t bit) {
    std::int32_t count = 0;
    for (int x = 0; x < SeaSize; ++x) {
        std::uint8_t column = 0;
        for (int y = 0; y < SeaSize; ++y) {
            column = static_cast<std::uint8_t>(column + ((grid[x][y] & bit) != 0));
        }
        count += column;
    }
    return count;
}

} // namespace

NeighbourCensus CountNeighbours(std::int32_t x, std::int32_t y) {
    NeighbourCensus result{0, 0};
    for (std::int32_t nx = x - 1; nx <= x + 1; ++nx) {
        for (std::int32_t ny = y - 1; ny <= y + 1; ++ny) {
            if (nx == x && ny == y) {
                continue;
            }
            const CellKind kind = currentSea[WrapCoordinate(nx)][WrapCoordinate(ny)].kind;
            if (kind == Shark) {
                ++result.sharkNeighbours;
            } else if (kind == Minnow) {
                ++result.minnowNeighbours;
            }
        }
    }
    return result;
}

// Each census entry is the sum of the three-cell column sums to the left, in
// the middle and to the right, less the cell itself; the wrapped neighbour
// rows and columns are worked out once per column instead of once per cell.
void TakeCensus(SeaCensus& out) {
    for (int x = 0; x < SeaSize; ++x) {
        std::uint8_t column[SeaSize + 2]; // column[y + 1] is row y, with both wrapped rows
        for (int y = 0; y < SeaSize; ++y) {
            column[y + 1] = CensusWeight[currentSea[x][y].kind];
        }
        column[0] = column[SeaSize];
        column[SeaSize + 1] = column[1];
        for (int y = 0; y < SeaSize; ++y) {
            weight[x][y] = column[y + 1];
            columnTriple[x][y] =
                static_cast<std::uint8_t>(column[y] + column[y + 1] + column[y + 2]);
        }
    }
    for (int x = 0; x < SeaSize; ++x) {
        const std::uint8_t* left = columnTriple[x == 0 ? SeaSize - 1 : x - 1];
        const std::uint8_t* middle = columnTriple[x];
        const std::uint8_t* right = columnTriple[x == SeaSize - 1 ? 0 : x + 1];
        for (int y = 0; y < SeaSize; ++y) {
            out[x][y] = static_cast<std::uint8_t>(left[y] + middle[y] + right[y] - weight[x][y]);
        }
    }
}

void ComputeNextGeneration() {
    TakeCensus(census);

    // The rule for every cell, without its draw: a shark starves unless three
    // or more minnows surround it, a minnow is eaten when three or more sharks
    // do, and an empty cell with more of one species around it than of the
    // other is due a draw that may breed that species.
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            // Byte arithmetic with no branch, so that this loop vectorises.
            const std::uint8_t entry = census[x][y];
            const std::uint8_t here = weight[x][y];
            const std::uint8_t sharks = entry & 15;
            const std::uint8_t minnows = entry >> 4;
            const std::uint8_t sharkLives = (here == CensusWeight[Shark]) & (minnows >= 3);
            const std::uint8_t minnowLives = (here == CensusWeight[Minnow]) & (sharks <= 2);
            const std::uint8_t drawDue = (here == CensusWeight[Empty]) & (sharks != minnows);
            const std::uint8_t moreSharks = sharks > minnows;
            settled[x][y] = static_cast<std::uint8_t>(sharkLives * Shark | minnowLives * Minnow);
            breeds[x][y] = static_cast<std::uint8_t>((drawDue & moreSharks) * Shark |
                                                     (drawDue & !moreSharks) * Minnow);
        }
    }

    // The draws, one for each cell that is due one, in visiting order. A
    // column draws at most SeaSize numbers: every cell looks at the next
    // number of the stream, and only a cell due a draw moves past it. A birth
    // needs the draw's RandomBelow(10) to be below birthChance.
    const std::int32_t chance = birthChance;
    for (int x = 0; x < SeaSize; ++x) {
        const std::int32_t* draws = RandomPeek(SeaSize);
        std::uint8_t lucky[SeaSize];
        for (int i = 0; i < SeaSize; ++i) {
            // The numbers are never negative: unsigned arithmetic vectorises.
            const auto tenths = static_cast<std::uint32_t>(draws[i]) % 10U;
            lucky[i] =
                static_cast<std::uint8_t>(tenths < static_cast<std::uint32_t>(chance) ? 0xFF : 0);
        }
        int drawn = 0;
        for (int y = 0; y < SeaSize; ++y) {
            const std::uint8_t breed = breeds[x][y];
            const auto next = static_cast<std::uint8_t>(settled[x][y] | (breed & lucky[drawn]));
            drawn += breed != Empty ? 1 : 0;
            decided[x][y] = next;
            nextSea[x][y].kind = static_cast<CellKind>(next);
        }
        RandomConsume(drawn);
    }

    // Births less deaths of each species is the change of its census.
    sharkCount += CountBit(decided, Shark) - CountBit(weight, CensusWeight[Shark]);
    minnowCount += CountBit(decided, Minnow) - CountBit(weight, CensusWeight[Minnow]);
}

void CommitGeneration() {
    ShowPopulation(sharkCount, minnowCount);
    for (int x = 0; x < SeaSize; ++x) {
        // Collect the changed rows of the column without a branch per cell,
        // then copy and paint just those.
        int changed = 0;
        for (int y = 0; y < SeaSize; ++y) {
            changedRows[changed] = static_cast<std::int16_t>(y);
            changed += static_cast<int>(currentSea[x][y].kind != nextSea[x][y].kind);
        }
        for (int i = 0; i < changed; ++i) {
            const int y = changedRows[i];
            currentSea[x][y].kind = nextSea[x][y].kind;
            PaintCell(x, y, currentSea[x][y].kind);
        }
    }
    PumpMessages();
}
