/*
 * Works out a whole generation into nextSea while currentSea stays unchanged, then copies over and
 * paints the cells that differ. The shared counts are adjusted in the first pass, so the new
 * population is shown before any cell is painted. Messages are pumped last, once currentSea holds
 * the new generation.
 */
#include "StraightforwardRule.h"

#include "sea/Generation.h"
#include "sea/RandomSource.h"
#include "sea/SeaDisplay.h"
#include "sea/SeaState.h"

void StraightforwardGeneration() {
    for (std::int32_t x = 0; x < SeaSize; ++x) {
        for (std::int32_t y = 0; y < SeaSize; ++y) {
            const NeighbourCensus census = CountNeighbours(x, y);
            const std::int32_t s = census.sharkNeighbours;
            const std::int32_t m = census.minnowNeighbours;
            // Survival is the default: a shark with 3 minnows or a minnow with 2 sharks keeps its
            // cell.
            CellKind next = currentSea[x][y].kind;
            switch (currentSea[x][y].kind) {
            case Shark:
                if (m <= 2) {
                    next = Empty;
                    --sharkCount;
                }
                break;
            case Minnow:
                if (s >= 3) {
                    next = Empty;
                    --minnowCount;
                }
                break;
            case Empty:
                // A tie makes no draw, so testing s != m second would shift the random stream.
                // With s = 2, m = 1 and birthChance 3, a draw of 2 bears a shark and 3 leaves the
                // cell empty.
                if (s != m && RandomBelow(10) < birthChance) {
                    if (s > m) {
                        next = Shark;
                        ++sharkCount;
                    } else {
                        next = Minnow;
                        ++minnowCount;
                    }
                }
                break;
            }
            nextSea[x][y].kind = next;
        }
    }
    ShowPopulation(sharkCount, minnowCount);
    for (std::int32_t x = 0; x < SeaSize; ++x) {
        for (std::int32_t y = 0; y < SeaSize; ++y) {
            if (currentSea[x][y].kind != nextSea[x][y].kind) {
                currentSea[x][y].kind = nextSea[x][y].kind;
                PaintCell(x, y, currentSea[x][y].kind);
            }
        }
    }
    PumpMessages();
}
