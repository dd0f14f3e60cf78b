#pragma once
// Puts the whole sea state back as a fresh program has it: both seas empty,
// the counts zero, the birth chance 10 and the random source at its fixed
// start state.
void ResetSeaState();
