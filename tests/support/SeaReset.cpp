/*
 * Overwrites the shared sea globals in place, so a test that calls it first inherits nothing from
 * earlier ones.
 */
#include "SeaReset.h"

#include "sea/RandomSourceInternal.h"
#include "sea/SeaState.h"

#include <random>

void ResetSeaState() {
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            currentSea[x][y] = {Empty, 0, 0};
            nextSea[x][y] = {Empty, 0, 0};
        }
    }
    sharkCount = 0;
    minnowCount = 0;
    iterationCount = 0;
    birthChance = 10;
    // A default-constructed std::mt19937 starts from this same seed.
    RandomSeed(std::mt19937::default_seed);
}
