#pragma once
// Jumping the generator of the random source (MT19937) ahead without
// stepping it number by number.

#include <cstdint>

// `state` holds the generator's 624 state words as the renewal of a block
// reads them: the window of its word sequence just before the next word. It
// becomes the window `steps` words on, so that the numbers after are those
// that `steps` more draws would have left next. Only the first word's low 31
// bits, which the generator never reads again, may differ from stepping.
void JumpMersenneState(std::uint32_t* state, std::uint64_t steps);
