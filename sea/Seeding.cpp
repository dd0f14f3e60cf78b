/*
 * Fills the window's cell array and paints each cell as it is written. A whole-sea fill sets the
 * tallies and the generation number before it shows them, since ShowFilledSea reads the globals.
 * CycleCell changes a single cell and leaves the tallies as they were.
 */
#include "sea/Seeding.h"

#include "sea/RandomSource.h"
#include "sea/SeaDisplay.h"
#include "sea/SeaState.h"

namespace {

// What a fill writes into a cell: all three fields, every time.
constexpr Cell FillValue[3] = {
    {Empty, 0, 0},
    {Shark, 0, 3},
    {Minnow, 0, 0},
};

void ShowFilledSea() {
    ShowPopulation(sharkCount, minnowCount);
    ShowIterations(iterationCount);
}

// The two uniform fills: 10000 fish of one kind, counted as exactly that.
void FillWith(CellKind kind) {
    for (std::int32_t x = 0; x < SeaSize; ++x) {
        for (std::int32_t y = 0; y < SeaSize; ++y) {
            currentSea[x][y] = FillValue[kind];
            PaintCell(x, y, kind);
        }
    }
    iterationCount = 0;
    // The literal is SeaSize * SeaSize, 100 * 100, and must change along with it.
    sharkCount = kind == Shark ? 10000 : 0;
    minnowCount = kind == Minnow ? 10000 : 0;
    ShowFilledSea();
}

} // namespace

void EmptyTheSea() {
    for (std::int32_t x = 0; x < SeaSize; ++x) {
        for (std::int32_t y = 0; y < SeaSize; ++y) {
            currentSea[x][y] = FillValue[Empty];
            // The coming sea is emptied as well, which the other fills do not do.
            nextSea[x][y] = FillValue[Empty];
            PaintCell(x, y, Empty);
        }
    }
    iterationCount = 0;
    sharkCount = 0;
    minnowCount = 0;
    ShowFilledSea();
}

void FillAllSharks() {
    FillWith(Shark);
}

void FillAllMinnows() {
    FillWith(Minnow);
}

void ScatterRandomFish() {
    // Reseeds before the first draw, so two scatters within one clock second give the same sea.
    Randomize();
    minnowCount = 0;
    sharkCount = 0;
    for (std::int32_t x = 0; x < SeaSize; ++x) {
        for (std::int32_t y = 0; y < SeaSize; ++y) {
            const auto kind = static_cast<CellKind>(RandomBelow(3));
            currentSea[x][y] = FillValue[kind];
            PaintCell(x, y, kind);
            sharkCount += kind == Shark ? 1 : 0;
            minnowCount += kind == Minnow ? 1 : 0;
        }
    }
    iterationCount = 0;
    ShowFilledSea();
}

void CycleCell(std::int32_t x, std::int32_t y) {
    // Empty becomes Shark, Shark becomes Minnow, and Minnow goes back to Empty as (2 + 1) % 3 = 0.
    const auto kind = static_cast<CellKind>((currentSea[x][y].kind + 1) % 3);
    currentSea[x][y].kind = kind;
    PaintCell(x, y, kind);
}

void PlaceSea(const std::uint8_t* kinds) {
    sharkCount = 0;
    minnowCount = 0;
    for (std::int32_t x = 0; x < SeaSize; ++x) {
        for (std::int32_t y = 0; y < SeaSize; ++y) {
            // Needs 10000 bytes, column after column, each 0 to 2; the values are not checked.
            const auto kind = static_cast<CellKind>(kinds[x * SeaSize + y]);
            currentSea[x][y].kind = kind;
            PaintCell(x, y, kind);
            sharkCount += kind == Shark ? 1 : 0;
            minnowCount += kind == Minnow ? 1 : 0;
        }
    }
    iterationCount = 0;
    ShowFilledSea();
}
