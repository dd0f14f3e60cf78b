/*
 * Defines the shared sea state: all cells Empty, births at ten tenths.
 */
#include "sea/SeaState.h"

Sea currentSea{};
Sea nextSea{};
std::int32_t sharkCount = 0;
std::int32_t minnowCount = 0;
std::int32_t iterationCount = 0;
std::int32_t birthChance = 10;
