#pragma once
// The planes themselves and the choice of code that runs the rule, internal
// to the simulation: the window's generation reads and writes its cell arrays
// through the planes, and the tests force each code path in turn.
//
// A plane holds one bit a cell. A column of the sea is height bits split into
// words of 64 rows (bit i of word r is row 64 r + i; the rows past the last
// are always 0), and the words of one row of words lie side by side:
// word r of column x is plane[r * width + x].

#include <cstdint>

using PlaneWord = std::uint64_t;

// The words of a column.
std::int32_t PlaneWordRows();

// The present sea, and the coming one that ComputePlaneGeneration decided.
PlaneWord* PresentSharks();
PlaneWord* PresentMinnows();
const PlaneWord* ComingSharks();
const PlaneWord* ComingMinnows();

// Each cell's census among its eight neighbours in the present sea:
// census[x * height + y] = sharks + 16 * minnows, the same sums the rule takes.
void TakePlaneCensus(std::uint8_t* census);

// The code that runs the passes over whole rows of words: the processor's
// best is chosen when the first sea is made. Plain runs everywhere; Avx512
// needs x86-64-v4 and the vector population count (VPOPCNTDQ).
enum class PlaneCode { Plain, Avx2, Avx512 };
// False, changing nothing, when the processor cannot run it (or the build
// left it out).
bool UsePlaneCode(PlaneCode code);
PlaneCode PlaneCodeInUse();

// The winners of a column word's draws placed with the processor's bit
// deposit (PDEP) rather than bit by bit: used where the processor does it
// fast. False, changing nothing, when it cannot.
bool UseBitDeposit(bool use);
bool BitDepositInUse();

// The rule of a sea with the window's thresholds (3 and 3) runs in a copy
// with those thresholds built in, unless this is false: then in the code for
// any thresholds, as every other sea. True, as both run everywhere.
bool UseWindowRuleCode(bool use);

// A generation uses every thread a sea allows it, however little work each
// then has, when this is true; otherwise only as many as pay for
// themselves. False, as the result is the same either way.
bool UseEveryThread(bool use);
