#include "sea/Generation.h"

#include "sea/GenerationInternal.h"
#include "sea/RandomSourceInternal.h"
#include "sea/SeaDisplay.h"

#include <bit>

// The rule works on bit planes: a column of the sea is 100 bits, one per row,
// for each question asked of its cells (is it a shark? a minnow? is it due a
// draw?). One machine word answers the question for 64 cells at once, and the
// neighbour census is added up in bit slices: four planes hold the four binary
// digits of every cell's count. Only the hand-out of the draws goes from cell
// to cell, and only over the cells that are due one.
//
// A column is split into a low word (rows 0..63, bit y for row y) and a high
// word (rows 64..99 in bits 0..35). The passes over the columns do the same
// word operations for every column and have no branches, so the compiler
// turns them into vector code; with a wider instruction set at hand they run
// in a copy of their own compiled for it, chosen once when the program starts.

// QUORRIN_NO_WIDE_VARIANTS builds the plain variants only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(QUORRIN_NO_WIDE_VARIANTS)
#define QUORRIN_WIDE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
// The passes that move cells between the sea and the planes are written
// for AVX2 by hand, beside a plain variant; the compiler calls the one the
// processor can run.
#define QUORRIN_PLAIN_VARIANT __attribute__((target("default")))
#define QUORRIN_AVX2_VARIANT __attribute__((target("avx2")))
#include <immintrin.h>
#else
#define QUORRIN_WIDE_VECTOR_CLONES
#define QUORRIN_PLAIN_VARIANT
#endif

namespace {

using Word = std::uint64_t;

constexpr int LowRows = 64;
constexpr int HighRows = SeaSize - LowRows;
static_assert(HighRows > 0 && HighRows < 64, "a column is one full and one partial word");
constexpr Word HighMask = (Word{1} << HighRows) - 1;
// The rows of each half of a column that hold cells.
constexpr Word HalfMask[2] = {~Word{0}, HighMask};
constexpr int HalfFirstRow[2] = {0, LowRows};

enum Half { Low = 0, High = 1 };

// A plane: one bit per cell, [half][x].
using Plane = Word[2][SeaSize];
// A plane with a wrapped column either side: [half][x + 1], so that
// column -1 is column 99 and column 100 is column 0.
using WrappedPlane = Word[2][SeaSize + 2];

std::int32_t WrapCoordinate(std::int32_t c) {
    if (c == -1) {
        return SeaSize - 1;
    }
    if (c == SeaSize) {
        return 0;
    }
    return c;
}

// The present sea as planes.
alignas(64) Plane sharks;
alignas(64) Plane minnows;
// Each species' column sums over rows y-1, y and y+1 (two bit slices), and
// over rows y-1 and y+1 only (two bit slices).
alignas(64) WrappedPlane sharkTriple[2];
alignas(64) WrappedPlane minnowTriple[2];
alignas(64) Plane sharkPair[2];
alignas(64) Plane minnowPair[2];
// The four binary digits of every cell's shark and minnow census.
alignas(64) Plane sharkCensus[4];
alignas(64) Plane minnowCensus[4];
// The rule without the draws: who lives on, and which empty cells are due a
// draw that breeds a shark or a minnow.
alignas(64) Plane sharkLives;
alignas(64) Plane minnowLives;
alignas(64) Plane breedsShark;
alignas(64) Plane breedsMinnow;
// The coming generation, and the cells where it differs from the present
// one: what CommitGeneration copies and paints.
alignas(64) Plane nextSharks;
alignas(64) Plane nextMinnows;
alignas(64) Plane changed;
bool changesPending = false;

// Reads the kinds of currentSea into the two species planes. Empty is 0,
// Shark 1 and Minnow 2: bit 0 of a kind says shark and bit 1 minnow.
QUORRIN_PLAIN_VARIANT void ReadSea() {
    for (int x = 0; x < SeaSize; ++x) {
        for (int half = Low; half <= High; ++half) {
            const Cell* cells = &currentSea[x][HalfFirstRow[half]];
            const int rows = half == Low ? LowRows : HighRows;
            Word s = 0;
            Word m = 0;
            for (int i = 0; i < rows; ++i) {
                const auto kind = static_cast<Word>(cells[i].kind);
                s |= (kind & 1) << i;
                m |= (kind >> 1) << i;
            }
            sharks[half][x] = s;
            minnows[half][x] = m;
        }
    }
}

#ifdef QUORRIN_AVX2_VARIANT
// Eight cells are 24 words of 32 bits, three vector loads, with the kinds in
// words 0, 3, ..., 21. Blending the loads puts the kinds of cells 0, 3, 6, 1,
// 4, 7, 2 and 5 in the eight lanes; the same order as a permutation sorts
// them back (it is its own inverse).
constexpr int GroupCells = 8;

// The kinds of eight cells in cell order, one per lane.
QUORRIN_AVX2_VARIANT inline __m256i LoadKinds(const Cell* cells) {
    const auto* words = reinterpret_cast<const __m256i*>(cells);
    const __m256i first = _mm256_loadu_si256(words);
    const __m256i second = _mm256_loadu_si256(words + 1);
    const __m256i third = _mm256_loadu_si256(words + 2);
    const __m256i blended =
        _mm256_blend_epi32(_mm256_blend_epi32(first, second, 0b10010010), third, 0b00100100);
    return _mm256_permutevar8x32_epi32(blended, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
}

QUORRIN_AVX2_VARIANT void ReadSea() {
    for (int x = 0; x < SeaSize; ++x) {
        Word planes[2][2] = {}; // [species][half]
        const Cell* column = currentSea[x];
        int y = 0;
        for (; y + GroupCells <= SeaSize; y += GroupCells) {
            const __m256i kinds = LoadKinds(column + y);
            const auto s = static_cast<Word>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(kinds, 31))));
            const auto m = static_cast<Word>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(kinds, 30))));
            const int half = y < LowRows ? Low : High;
            const int shift = y - HalfFirstRow[half];
            planes[0][half] |= s << shift;
            planes[1][half] |= m << shift;
        }
        for (; y < SeaSize; ++y) {
            const auto kind = static_cast<Word>(column[y].kind);
            planes[0][High] |= (kind & 1) << (y - LowRows);
            planes[1][High] |= (kind >> 1) << (y - LowRows);
        }
        sharks[Low][x] = planes[0][Low];
        sharks[High][x] = planes[0][High];
        minnows[Low][x] = planes[1][Low];
        minnows[High][x] = planes[1][High];
    }
}
#endif

// The column sums of one species: each cell's row neighbours come from the
// column rotated by one row either way, wrapping from row 99 to row 0.
QUORRIN_WIDE_VECTOR_CLONES void SumColumns(const Plane& plane, WrappedPlane (&triple)[2],
                                           Plane (&pair)[2]) {
    for (int x = 0; x < SeaSize; ++x) {
        const Word lo = plane[Low][x];
        const Word hi = plane[High][x];
        // Row y of `above` holds row y-1, row y of `below` row y+1.
        const Word aboveLo = (lo << 1) | (hi >> (HighRows - 1));
        const Word aboveHi = ((hi << 1) | (lo >> (LowRows - 1))) & HighMask;
        const Word belowLo = (lo >> 1) | (hi << (LowRows - 1));
        const Word belowHi = (hi >> 1) | ((lo & 1) << (HighRows - 1));
        const Word above[2] = {aboveLo, aboveHi};
        const Word below[2] = {belowLo, belowHi};
        const Word centre[2] = {lo, hi};
        for (int half = Low; half <= High; ++half) {
            const Word a = above[half];
            const Word b = centre[half];
            const Word c = below[half];
            triple[0][half][x + 1] = a ^ b ^ c;
            triple[1][half][x + 1] = (a & b) | (c & (a ^ b));
            pair[0][half][x] = a ^ c;
            pair[1][half][x] = a & c;
        }
    }
    for (int half = Low; half <= High; ++half) {
        for (int digit = 0; digit < 2; ++digit) {
            triple[digit][half][0] = triple[digit][half][SeaSize];
            triple[digit][half][SeaSize + 1] = triple[digit][half][1];
        }
    }
}

// Every cell's census, in four bit slices: the three-row sums of the columns
// to the left and to the right, plus the two-row sum of its own column.
QUORRIN_WIDE_VECTOR_CLONES void AddNeighbours(const WrappedPlane (&triple)[2],
                                              const Plane (&pair)[2], Plane (&census)[4]) {
    for (int half = Low; half <= High; ++half) {
        for (int x = 0; x < SeaSize; ++x) {
            const Word l0 = triple[0][half][x];
            const Word l1 = triple[1][half][x];
            const Word r0 = triple[0][half][x + 2];
            const Word r1 = triple[1][half][x + 2];
            const Word p0 = pair[0][half][x];
            const Word p1 = pair[1][half][x];
            // left + right: 0..6 in three digits
            const Word a0 = l0 ^ r0;
            const Word carry0 = l0 & r0;
            const Word a1 = l1 ^ r1 ^ carry0;
            const Word a2 = (l1 & r1) | (carry0 & (l1 ^ r1));
            // plus the own column: 0..8 in four digits
            const Word carry1 = a0 & p0;
            const Word carry2 = (a1 & p1) | (carry1 & (a1 ^ p1));
            census[0][half][x] = a0 ^ p0;
            census[1][half][x] = a1 ^ p1 ^ carry1;
            census[2][half][x] = a2 ^ carry2;
            census[3][half][x] = a2 & carry2;
        }
    }
}

void TakeCensusPlanes() {
    SumColumns(sharks, sharkTriple, sharkPair);
    SumColumns(minnows, minnowTriple, minnowPair);
    AddNeighbours(sharkTriple, sharkPair, sharkCensus);
    AddNeighbours(minnowTriple, minnowPair, minnowCensus);
}

// The rule for every cell, without the draws: a shark starves unless three
// or more minnows surround it, a minnow is eaten when three or more sharks
// do, and an empty cell with more of one species around it than of the other
// is due a draw that may breed that species.
QUORRIN_WIDE_VECTOR_CLONES void DecideWithoutDraws() {
    for (int half = Low; half <= High; ++half) {
        for (int x = 0; x < SeaSize; ++x) {
            const Word s0 = sharkCensus[0][half][x];
            const Word s1 = sharkCensus[1][half][x];
            const Word s2 = sharkCensus[2][half][x];
            const Word s3 = sharkCensus[3][half][x];
            const Word m0 = minnowCensus[0][half][x];
            const Word m1 = minnowCensus[1][half][x];
            const Word m2 = minnowCensus[2][half][x];
            const Word m3 = minnowCensus[3][half][x];
            const Word threeSharks = s3 | s2 | (s1 & s0);
            const Word threeMinnows = m3 | m2 | (m1 & m0);
            // Compared digit by digit from the highest: `more` where the
            // shark count is the greater, `same` where the two are equal.
            Word more = s3 & ~m3;
            Word same = ~(s3 ^ m3);
            more |= same & s2 & ~m2;
            same &= ~(s2 ^ m2);
            more |= same & s1 & ~m1;
            same &= ~(s1 ^ m1);
            more |= same & s0 & ~m0;
            same &= ~(s0 ^ m0);
            const Word s = sharks[half][x];
            const Word m = minnows[half][x];
            const Word drawDue = ~(s | m) & ~same & HalfMask[half];
            sharkLives[half][x] = s & threeMinnows;
            minnowLives[half][x] = m & ~threeSharks;
            breedsShark[half][x] = drawDue & more;
            breedsMinnow[half][x] = drawDue & ~more;
        }
    }
}

// The cells of `due` (bit i for row first + i) that win their draws, handing
// the coming numbers of the stream to them in row order. Only the numbers
// handed out are looked at.
Word LuckyCells(Word due, std::int32_t chance) {
    const int count = std::popcount(due);
    if (count == 0) {
        return 0;
    }
    const std::int32_t* draws = RandomPeek(count);
    Word lucky = 0;
    if (chance >= 10) {
        lucky = due; // every RandomBelow(10) is below the chance
    } else if (chance > 0) {
        const auto below = static_cast<std::uint32_t>(chance);
        for (int i = 0; due != 0; ++i) {
            const Word cell = due & (~due + 1);
            // The numbers are never negative: unsigned arithmetic is cheaper.
            if (static_cast<std::uint32_t>(draws[i]) % 10U < below) {
                lucky |= cell;
            }
            due ^= cell;
        }
    }
    RandomConsume(count);
    return lucky;
}

// The draws, one for each cell that is due one, in visiting order: column
// by column, each column from row 0 to row 99. Marks the cells that change
// and moves the counts: sharks never turn into minnows nor minnows into
// sharks in one generation, so births less deaths of a species is the change
// of its number in the sea.
QUORRIN_WIDE_VECTOR_CLONES void DecideDraws() {
    const std::int32_t chance = birthChance;
    std::int32_t sharkChange = 0;
    std::int32_t minnowChange = 0;
    for (int x = 0; x < SeaSize; ++x) {
        for (int half = Low; half <= High; ++half) {
            const Word toShark = breedsShark[half][x];
            const Word toMinnow = breedsMinnow[half][x];
            const Word lucky = LuckyCells(toShark | toMinnow, chance);
            const Word s = sharkLives[half][x] | (toShark & lucky);
            const Word m = minnowLives[half][x] | (toMinnow & lucky);
            nextSharks[half][x] = s;
            nextMinnows[half][x] = m;
            changed[half][x] = (s ^ sharks[half][x]) | (m ^ minnows[half][x]);
            sharkChange += std::popcount(s) - std::popcount(sharks[half][x]);
            minnowChange += std::popcount(m) - std::popcount(minnows[half][x]);
        }
    }
    sharkCount += sharkChange;
    minnowCount += minnowChange;
}

// Writes every cell's next kind into nextSea.
QUORRIN_PLAIN_VARIANT void WriteNextSea() {
    for (int x = 0; x < SeaSize; ++x) {
        for (int half = Low; half <= High; ++half) {
            const Word s = nextSharks[half][x];
            const Word m = nextMinnows[half][x];
            Cell* cells = &nextSea[x][HalfFirstRow[half]];
            const int rows = half == Low ? LowRows : HighRows;
            for (int i = 0; i < rows; ++i) {
                cells[i].kind = static_cast<CellKind>(((s >> i) & 1) | (((m >> i) & 1) << 1));
            }
        }
    }
}

#ifdef QUORRIN_AVX2_VARIANT
QUORRIN_AVX2_VARIANT void WriteNextSea() {
    // Lane i of a group's kinds goes to word 3 * order[i] of the group: the
    // first vector takes lanes 0, 3 and 6 (cells 0, 1, 2), the second lanes
    // 1, 4 and 7, the third lanes 2 and 5. The masked stores write the kinds
    // only, never the aux fields between them.
    const __m256i order = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
    const __m256i minnowShift = _mm256_add_epi32(order, _mm256_set1_epi32(8 - 1));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i two = _mm256_set1_epi32(2);
    const __m256i firstLanes = _mm256_setr_epi32(-1, 0, 0, -1, 0, 0, -1, 0);
    const __m256i secondLanes = _mm256_setr_epi32(0, -1, 0, 0, -1, 0, 0, -1);
    const __m256i thirdLanes = _mm256_setr_epi32(0, 0, -1, 0, 0, -1, 0, 0);
    for (int x = 0; x < SeaSize; ++x) {
        const Word planes[2][2] = {{nextSharks[Low][x], nextSharks[High][x]},
                                   {nextMinnows[Low][x], nextMinnows[High][x]}};
        Cell* column = nextSea[x];
        int y = 0;
        for (; y + GroupCells <= SeaSize; y += GroupCells) {
            const int half = y < LowRows ? Low : High;
            const int shift = y - HalfFirstRow[half];
            // Sharks of the eight cells in bits 0..7, minnows in bits 8..15.
            const auto bits = static_cast<int>(((planes[0][half] >> shift) & 0xFF) |
                                               (((planes[1][half] >> shift) & 0xFF) << 8));
            const __m256i all = _mm256_set1_epi32(bits);
            const __m256i kinds =
                _mm256_or_si256(_mm256_and_si256(_mm256_srlv_epi32(all, order), one),
                                _mm256_and_si256(_mm256_srlv_epi32(all, minnowShift), two));
            auto* words = reinterpret_cast<int*>(column + y);
            _mm256_maskstore_epi32(words, firstLanes, kinds);
            _mm256_maskstore_epi32(words + 8, secondLanes, kinds);
            _mm256_maskstore_epi32(words + 16, thirdLanes, kinds);
        }
        for (; y < SeaSize; ++y) {
            const int bit = y - LowRows;
            column[y].kind = static_cast<CellKind>(((planes[0][High] >> bit) & 1) |
                                                   (((planes[1][High] >> bit) & 1) << 1));
        }
    }
}
#endif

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

void TakeCensus(SeaCensus& out) {
    ReadSea();
    TakeCensusPlanes();
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            const int half = y < LowRows ? Low : High;
            const int bit = y - HalfFirstRow[half];
            int s = 0;
            int m = 0;
            for (int digit = 0; digit < 4; ++digit) {
                s |= static_cast<int>((sharkCensus[digit][half][x] >> bit) & 1) << digit;
                m |= static_cast<int>((minnowCensus[digit][half][x] >> bit) & 1) << digit;
            }
            out[x][y] = static_cast<std::uint8_t>(s + 16 * m);
        }
    }
}

void ComputeNextGeneration() {
    ReadSea();
    TakeCensusPlanes();
    DecideWithoutDraws();
    DecideDraws();
    WriteNextSea();
    changesPending = true;
}

// The changed cells are those ComputeNextGeneration marked: the generation
// it has just computed from the present currentSea.
void CommitGeneration() {
    ShowPopulation(sharkCount, minnowCount);
    if (changesPending) {
        changesPending = false;
        for (int x = 0; x < SeaSize; ++x) {
            for (int half = Low; half <= High; ++half) {
                for (Word rows = changed[half][x]; rows != 0; rows &= rows - 1) {
                    const int y = HalfFirstRow[half] + std::countr_zero(rows);
                    currentSea[x][y].kind = nextSea[x][y].kind;
                    PaintCell(x, y, currentSea[x][y].kind);
                }
            }
        }
    }
    PumpMessages();
}
