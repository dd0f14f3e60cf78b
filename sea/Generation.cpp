#include "sea/Generation.h"

#include "sea/GenerationInternal.h"
#include "sea/PlaneSea.h"
#include "sea/PlaneSeaInternal.h"
#include "sea/SeaDisplay.h"

#include <bit>
#include <cassert>
#include <cstddef>

// The window's generation over the plane sea: ComputeNextGeneration reads
// currentSea into the planes (the window edits its cells between
// generations), lets the plane rule decide the coming generation at 100 x 100
// under the window's thresholds, and writes it into nextSea; CommitGeneration
// copies and paints the cells whose kind changes.
//
// A column of 100 cells is two words of the planes: a low word (rows 0..63,
// bit y for row y) and a high word (rows 64..99 in bits 0..35), at
// [half * SeaSize + x].

// QUORRIN_NO_WIDE_VARIANTS builds the plain variants only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(QUORRIN_NO_WIDE_VARIANTS)
// The passes that move cells between the sea and the planes are written
// for AVX2 by hand, beside a plain variant; the compiler calls the one the
// processor can run.
#define QUORRIN_PLAIN_VARIANT __attribute__((target("default")))
#define QUORRIN_AVX2_VARIANT __attribute__((target("avx2")))
#include <immintrin.h>
#else
#define QUORRIN_PLAIN_VARIANT
#endif

namespace {

using Word = PlaneWord;

constexpr int LowRows = 64;
constexpr int HighRows = SeaSize - LowRows;
static_assert(HighRows > 0 && HighRows < 64, "a column is one full and one partial word");
constexpr int HalfFirstRow[2] = {0, LowRows};

enum Half { Low = 0, High = 1 };

std::size_t At(int half, int x) {
    return static_cast<std::size_t>(half * SeaSize + x);
}

std::int32_t WrapCoordinate(std::int32_t c) {
    if (c == -1) {
        return SeaSize - 1;
    }
    if (c == SeaSize) {
        return 0;
    }
    return c;
}

// The window's sea is the process's plane sea, made when it is first needed.
void MakeWindowSea() {
    if (PlaneSeaWidth() != SeaSize || PlaneSeaHeight() != SeaSize || PlaneSeaRule() != SeaRule{}) {
        const bool made = MakePlaneSea(SeaSize, SeaSize, SeaRule{});
        assert(made);
        (void)made;
    }
}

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
            PresentSharks()[At(half, x)] = s;
            PresentMinnows()[At(half, x)] = m;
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
        Word* sharks = PresentSharks();
        Word* minnows = PresentMinnows();
        sharks[At(Low, x)] = planes[0][Low];
        sharks[At(High, x)] = planes[0][High];
        minnows[At(Low, x)] = planes[1][Low];
        minnows[At(High, x)] = planes[1][High];
    }
}
#endif

// Writes every cell's next kind into nextSea.
QUORRIN_PLAIN_VARIANT void WriteNextSea() {
    for (int x = 0; x < SeaSize; ++x) {
        for (int half = Low; half <= High; ++half) {
            const Word s = ComingSharks()[At(half, x)];
            const Word m = ComingMinnows()[At(half, x)];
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
    // 1, 4 and 7, the third lanes 2 and 5. Each vector of the group is read,
    // the kinds blended in and written back whole: the aux fields between
    // the kinds go back as they were. (A masked store would leave them
    // untouched too, but some processors take many cycles over one.)
    const __m256i order = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
    const __m256i minnowShift = _mm256_add_epi32(order, _mm256_set1_epi32(8 - 1));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i two = _mm256_set1_epi32(2);
    for (int x = 0; x < SeaSize; ++x) {
        const Word* sharks = ComingSharks();
        const Word* minnows = ComingMinnows();
        const Word planes[2][2] = {{sharks[At(Low, x)], sharks[At(High, x)]},
                                   {minnows[At(Low, x)], minnows[At(High, x)]}};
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
            auto* words = reinterpret_cast<__m256i*>(column + y);
            _mm256_storeu_si256(words,
                                _mm256_blend_epi32(_mm256_loadu_si256(words), kinds, 0b01001001));
            _mm256_storeu_si256(
                words + 1, _mm256_blend_epi32(_mm256_loadu_si256(words + 1), kinds, 0b10010010));
            _mm256_storeu_si256(
                words + 2, _mm256_blend_epi32(_mm256_loadu_si256(words + 2), kinds, 0b00100100));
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
    MakeWindowSea();
    ReadSea();
    TakePlaneCensus(&out[0][0]);
}

void ComputeNextGeneration() {
    MakeWindowSea();
    ReadSea();
    const GenerationChange change = ComputePlaneGeneration(BirthChance::Tenths(birthChance));
    sharkCount += static_cast<std::int32_t>(change.sharks);
    minnowCount += static_cast<std::int32_t>(change.minnows);
    WriteNextSea();
    changesPending = true;
}

// The changed cells are those where the coming generation that
// ComputeNextGeneration decided differs from the present one it read.
void CommitGeneration() {
    ShowPopulation(sharkCount, minnowCount);
    if (changesPending) {
        changesPending = false;
        const Word* sharks = PresentSharks();
        const Word* minnows = PresentMinnows();
        const Word* nextSharks = ComingSharks();
        const Word* nextMinnows = ComingMinnows();
        for (int x = 0; x < SeaSize; ++x) {
            for (int half = Low; half <= High; ++half) {
                const std::size_t at = At(half, x);
                const Word changed =
                    (sharks[at] ^ nextSharks[at]) | (minnows[at] ^ nextMinnows[at]);
                for (Word rows = changed; rows != 0; rows &= rows - 1) {
                    const int y = HalfFirstRow[half] + std::countr_zero(rows);
                    currentSea[x][y].kind = nextSea[x][y].kind;
                    PaintCell(x, y, currentSea[x][y].kind);
                }
            }
        }
    }
    PumpMessages();
}
