// The generation on the planes. A plane answers one question for 64 cells of
// a column in one word (is it a shark? a minnow?), and the neighbour census
// is added up in bit slices: four planes hold the four binary digits of every
// cell's count. The rule goes over one row of words at a time, the same word
// operations for every column and no branches, so the compiler turns it into
// vector code. The generation's draws are looked at once, all together, and
// only their hand-out goes column by column, in visiting order, over the
// words that hold cells due one.
//
// The passes over rows of words are compiled for baseline x86-64, for
// x86-64-v3 (AVX2) and for x86-64-v4 with AVX-512's population count of
// whole vectors (VPOPCNTDQ), which counts a generation's births and deaths
// eight words at a time and whose pass is written in vectors of eight
// columns; the best the processor runs is chosen when the first sea is made.
#include "sea/PlaneSea.h"
#include "sea/PlaneSeaInternal.h"
#include "sea/PlaneSeaState.h"
#include "sea/RandomSourceInternal.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

// QUORRIN_NO_WIDE_VARIANTS builds the plain code only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(QUORRIN_NO_WIDE_VARIANTS)
#define QUORRIN_PLANE_WIDE_CODE 1
#include <immintrin.h>
// The rule's helpers also take and give whole vectors, always inlined into
// the code built for AVX-512: no call passes one, so the warning that such
// a call's conventions differ without AVX-512 does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#define QUORRIN_PASS_BODY inline __attribute__((always_inline))

using planesea::BandColumns;
using planesea::Planes;
using planesea::Scratch;

namespace {

using Word = PlaneWord;

// One row of words for the row passes: the rows of words above, here and
// below for each species, with how the wrap brings in the cell past either
// end of the column, and where the coming generation goes.
struct RowJob {
    const Word* sharks[3];
    const Word* minnows[3];
    int upShift;   // the bit of the word above that holds the row just above bit 0 here
    int downShift; // the bit here that holds the last row: the word below's bit 0 lies under it
    Word mask;     // the rows here that hold cells
    Word* nextSharks;
    Word* nextMinnows;
    std::int32_t width;
    // The thresholds' binary digits, each all ones or all zeros.
    Word minnowsToLive[4];
    Word sharksToEat[4];
};

struct RowCounts {
    std::int64_t sharks = 0;  // the coming generation's sharks less the present ones
    std::int64_t minnows = 0; // the same for minnows
    std::int64_t changed = 0; // cells whose kind changes
    std::int64_t due = 0;     // empty cells due a draw
};

// Row y of `above` holds row y-1 of column word `c`, row y of `below` row
// y+1: the cells past the ends of the word come from the words above and
// below, wrapping from the last row of the sea to the first.
struct Shifted {
    Word above;
    Word below;
};

QUORRIN_PASS_BODY Shifted ShiftColumn(Word up, Word c, Word down, int upShift, int downShift,
                                      Word mask) {
    return {((c << 1) | ((up >> upShift) & 1)) & mask, (c >> 1) | ((down & 1) << downShift)};
}

// The three-row sums of column x in two binary digits.
QUORRIN_PASS_BODY void SumColumn(const Word* const (&rows)[3], const RowJob& job, std::int32_t x,
                                 Word& triple0, Word& triple1) {
    const Word c = rows[1][x];
    const auto [a, b] =
        ShiftColumn(rows[0][x], c, rows[2][x], job.upShift, job.downShift, job.mask);
    triple0 = a ^ b ^ c;
    triple1 = (a & c) | (b & (a ^ c));
}

// The column sums of one species over `count` columns of one row of words
// from column `first`: triple[i] is the three-row sum of column first + i - 1
// (wrapping at either end of the sea), pair[i] the sum of the rows above and
// below in column first + i.
QUORRIN_PASS_BODY void SumColumns(const Word* const (&rows)[3], const RowJob& job,
                                  std::int32_t first, std::int32_t count, Word* __restrict triple0,
                                  Word* __restrict triple1, Word* __restrict pair0,
                                  Word* __restrict pair1) {
    const Word* __restrict up = rows[0] + first;
    const Word* __restrict here = rows[1] + first;
    const Word* __restrict down = rows[2] + first;
    const int upShift = job.upShift;
    const int downShift = job.downShift;
    const Word mask = job.mask;
    for (std::int32_t i = 0; i < count; ++i) {
        const Word c = here[i];
        const auto [a, b] = ShiftColumn(up[i], c, down[i], upShift, downShift, mask);
        triple0[i + 1] = a ^ b ^ c;
        triple1[i + 1] = (a & c) | (b & (a ^ c));
        pair0[i] = a ^ b;
        pair1[i] = a & b;
    }
    const std::int32_t left = first == 0 ? job.width - 1 : first - 1;
    const std::int32_t right = first + count == job.width ? 0 : first + count;
    SumColumn(rows, job, left, triple0[0], triple1[0]);
    SumColumn(rows, job, right, triple0[count + 1], triple1[count + 1]);
}

// The column sums of both species over columns first .. first + count - 1 of
// one row of words, in the sea's working rows: [species][digit], sharks
// first, laid out as SumColumns says.
struct Sums {
    const Word* triple[2][2];
    const Word* pair[2][2];
};

QUORRIN_PASS_BODY Sums SumBothSpecies(const RowJob& job, Scratch& scratch, std::int32_t first,
                                      std::int32_t count) {
    Sums sums{};
    for (int species = 0; species < 2; ++species) {
        auto& triple = scratch.triple[species];
        auto& pair = scratch.pair[species];
        SumColumns(species == 0 ? job.sharks : job.minnows, job, first, count, triple[0].data(),
                   triple[1].data(), pair[0].data(), pair[1].data());
        for (int digit = 0; digit < 2; ++digit) {
            sums.triple[species][digit] = triple[digit].data();
            sums.pair[species][digit] = pair[digit].data();
        }
    }
    return sums;
}

// A census in four digits: the three-row sums of the columns either side
// plus the two-row sum of the cell's own column.
// W is a word, or a vector of them (the masked leftover of a row).
template <class W>
QUORRIN_PASS_BODY void AddNeighbours(W l0, W l1, W r0, W r1, W p0, W p1, W (&digits)[4]) {
    // left + right: 0..6 in three digits
    const W a0 = l0 ^ r0;
    const W carry0 = l0 & r0;
    const W a1 = l1 ^ r1 ^ carry0;
    const W a2 = (l1 & r1) | (carry0 & (l1 ^ r1));
    // plus the own column: 0..8 in four digits
    const W carry1 = a0 & p0;
    const W carry2 = (a1 & p1) | (carry1 & (a1 ^ p1));
    digits[0] = a0 ^ p0;
    digits[1] = a1 ^ p1 ^ carry1;
    digits[2] = a2 ^ carry2;
    digits[3] = a2 & carry2;
}

// Where the count in `digits` is at least the threshold in `threshold`,
// compared digit by digit from the highest.
template <class W> QUORRIN_PASS_BODY W AtLeast(const W (&digits)[4], const W (&threshold)[4]) {
    W greater{};
    W same = ~W{};
    for (int d = 3; d >= 0; --d) {
        greater |= same & digits[d] & ~threshold[d];
        same &= ~(digits[d] ^ threshold[d]);
    }
    return greater | same;
}

// The thresholds' digits as RowJob holds them. The window's thresholds, 3
// and 3, are also built into a copy of the rule of their own: with their
// digits known to the compiler, the comparisons with them fold to a few
// operations.
constexpr Word WindowThresholdDigits[4] = {~Word{0}, ~Word{0}, 0, 0};
static_assert(SeaRule{}.minnowsToLive == 3 && SeaRule{}.sharksToEat == 3,
              "WindowThresholdDigits holds the digits of 3");

// The sums around a column word of one species: the three-row sums of the
// columns left and right in two digits each, and the two-row sum of its own.
template <class W> struct Around { W left0, left1, right0, right1, own0, own1; };

template <class W> struct Decided {
    W sharks;
    W minnows;
    W due;
};

// The rule for a column word (or a vector of them): a shark lives on with
// enough minnows around it, a minnow unless enough sharks surround it, and
// an empty cell with more of one species around it than of the other is due
// a draw and is counted born.
template <class W>
QUORRIN_PASS_BODY Decided<W> DecideCells(const Around<W>& around, const Around<W>& minnowsAround,
                                         W s, W m, W mask, const W (&minnowsToLive)[4],
                                         const W (&sharksToEat)[4]) {
    W sc[4];
    W mc[4];
    AddNeighbours(around.left0, around.left1, around.right0, around.right1, around.own0,
                  around.own1, sc);
    AddNeighbours(minnowsAround.left0, minnowsAround.left1, minnowsAround.right0,
                  minnowsAround.right1, minnowsAround.own0, minnowsAround.own1, mc);
    // Digit by digit from the highest: `more` where the shark count is
    // the greater, `same` where the two are equal.
    W more{};
    W same = ~W{};
    for (int d = 3; d >= 0; --d) {
        more |= same & sc[d] & ~mc[d];
        same &= ~(sc[d] ^ mc[d]);
    }
    const W due = ~(s | m) & ~same & mask;
    return {(s & AtLeast(mc, minnowsToLive)) | (due & more),
            (m & ~AtLeast(sc, sharksToEat)) | (due & ~more), due};
}

// The rule over the words of one row, every pointer its own array: the
// loop is vectorised only when the compiler knows that no store changes
// what another pointer reads. Births land on empty cells and deaths leave
// fish ones, and no fish turns into the other species: four counts give
// every figure of the row. When draws follow, the columns' due cells are
// gathered into dueColumns, each word of it the union of a column's due
// words, so that the hand-out goes straight to the columns that have any.
template <bool WindowRule, bool Draws>
QUORRIN_PASS_BODY RowCounts DecideWords(const Word* __restrict st0, const Word* __restrict st1,
                                        const Word* __restrict sp0, const Word* __restrict sp1,
                                        const Word* __restrict mt0, const Word* __restrict mt1,
                                        const Word* __restrict mp0, const Word* __restrict mp1,
                                        const Word* __restrict sharks,
                                        const Word* __restrict minnows, Word* __restrict nextSharks,
                                        Word* __restrict nextMinnows, Word* __restrict dueColumns,
                                        std::int32_t count, const RowJob& job) {
    const Word mask = job.mask;
    Word minnowsToLive[4];
    Word sharksToEat[4];
    for (int d = 0; d < 4; ++d) {
        minnowsToLive[d] = WindowRule ? WindowThresholdDigits[d] : job.minnowsToLive[d];
        sharksToEat[d] = WindowRule ? WindowThresholdDigits[d] : job.sharksToEat[d];
    }
    std::int64_t sharksBorn = 0;
    std::int64_t minnowsBorn = 0;
    std::int64_t sharksDied = 0;
    std::int64_t minnowsDied = 0;
    for (std::int32_t x = 0; x < count; ++x) {
        const Decided<Word> next =
            DecideCells<Word>({st0[x], st1[x], st0[x + 2], st1[x + 2], sp0[x], sp1[x]},
                              {mt0[x], mt1[x], mt0[x + 2], mt1[x + 2], mp0[x], mp1[x]}, sharks[x],
                              minnows[x], mask, minnowsToLive, sharksToEat);
        const Word s = sharks[x];
        const Word m = minnows[x];
        nextSharks[x] = next.sharks;
        nextMinnows[x] = next.minnows;
        if constexpr (Draws) {
            dueColumns[x] |= next.due;
        }
        sharksBorn += planesea::Count(next.sharks & ~s);
        minnowsBorn += planesea::Count(next.minnows & ~m);
        sharksDied += planesea::Count(s & ~next.sharks);
        minnowsDied += planesea::Count(m & ~next.minnows);
    }
    RowCounts counts;
    counts.sharks = sharksBorn - sharksDied;
    counts.minnows = minnowsBorn - minnowsDied;
    counts.due = sharksBorn + minnowsBorn;
    counts.changed = counts.due + sharksDied + minnowsDied;
    return counts;
}

// The rule for one row of words, the draws aside: a shark lives on with
// enough minnows around it, a minnow unless enough sharks surround it, and an
// empty cell with more of one species around it than of the other is due a
// draw; the coming generation holds every such cell as born, and the draws
// take the unlucky ones out. Counts what changes if every due cell is born.
template <bool WindowRule, bool Draws>
QUORRIN_PASS_BODY RowCounts DecideRowBody(const RowJob& job, Scratch& scratch, Word* dueColumns,
                                          std::int32_t first, std::int32_t count) {
    const Sums sums = SumBothSpecies(job, scratch, first, count);
    return DecideWords<WindowRule, Draws>(sums.triple[0][0], sums.triple[0][1], sums.pair[0][0],
                                          sums.pair[0][1], sums.triple[1][0], sums.triple[1][1],
                                          sums.pair[1][0], sums.pair[1][1], job.sharks[1] + first,
                                          job.minnows[1] + first, job.nextSharks + first,
                                          job.nextMinnows + first, dueColumns, count, job);
}

// With AVX-512 the row goes eight columns at a time in one pass, with no
// working rows: the three-row sums of a vector of columns are made once, and
// those of the columns either side are the lanes of it and of the vectors
// before and after, moved one lane along. The columns past the ends of the
// band are summed alone, and the few left over at its end (at 100 columns,
// 4) go through one vector too rather than a loop a word at a time: every
// load of them masked, their results and counts kept to their lanes, every
// store masked.
#ifdef QUORRIN_PLANE_WIDE_CODE
constexpr std::int32_t Lanes = 8;
// Eight words as the compiler's vector, with its operators (the intrinsics' own
// type, less the aliasing that a template argument cannot carry).
using Vector8 = long long __attribute__((vector_size(64)));
// The same as unsigned words, for their shifts.
using Unsigned8 = unsigned long long __attribute__((vector_size(64)));

// The sums of one species over a vector of columns: the three rows of each
// column in two digits, and the rows above and below in two.
struct VectorSums {
    Vector8 triple0, triple1, pair0, pair1;
};

#define QUORRIN_WIDE __attribute__((target("arch=x86-64-v4,avx512vpopcntdq"), always_inline)) inline

QUORRIN_WIDE Vector8 EveryLane(Word word) {
    return _mm512_set1_epi64(static_cast<long long>(word));
}

// The sums of the columns from x on in lanes `lanes` (0 in the others). A
// row of words inside the sea (Inside) has the row above bit 0 in bit 63 of
// the word above, the row below bit 63 in bit 0 of the word below, and
// cells in every bit: its shifts are known.
template <bool Inside>
QUORRIN_WIDE VectorSums SumVector(const Word* const (&rows)[3], std::int32_t x, __mmask8 lanes,
                                  const Vector8& upShift, const Vector8& downShift,
                                  const Vector8& mask) {
    const Vector8 up = _mm512_maskz_loadu_epi64(lanes, rows[0] + x);
    const Vector8 c = _mm512_maskz_loadu_epi64(lanes, rows[1] + x);
    const Vector8 down = _mm512_maskz_loadu_epi64(lanes, rows[2] + x);
    if constexpr (Inside) {
        const auto a = (Vector8)((Unsigned8)c << 1 | (Unsigned8)up >> 63);
        const auto b = (Vector8)((Unsigned8)c >> 1 | (Unsigned8)down << 63);
        return {a ^ b ^ c, (a & c) | (b & (a ^ c)), a ^ b, a & b};
    }
    const Vector8 one = EveryLane(1);
    const Vector8 a =
        ((Vector8)((Unsigned8)c << 1) | ((Vector8)((Unsigned8)up >> (Unsigned8)upShift) & one)) &
        mask;
    const Vector8 b =
        (Vector8)((Unsigned8)c >> 1) | (Vector8)((Unsigned8)(down & one) << (Unsigned8)downShift);
    return {a ^ b ^ c, (a & c) | (b & (a ^ c)), a ^ b, a & b};
}

// The three-row sums of one column in every lane.
QUORRIN_WIDE VectorSums SumOne(const Word* const (&rows)[3], const RowJob& job, std::int32_t x) {
    Word triple0 = 0;
    Word triple1 = 0;
    SumColumn(rows, job, x, triple0, triple1);
    return {EveryLane(triple0), EveryLane(triple1), Vector8{}, Vector8{}};
}

QUORRIN_WIDE Vector8 OneLaneLater(const Vector8& before, const Vector8& here) {
    return __builtin_shuffle(before, here,
                             Vector8{7, 8, 9, 10, 11, 12, 13, 14}); // lane 0: 7 of before
}
QUORRIN_WIDE Vector8 OneLaneSooner(const Vector8& here, const Vector8& after) {
    return __builtin_shuffle(here, after, Vector8{1, 2, 3, 4, 5, 6, 7, 8}); // lane 7: 0 of after
}

// The sums of both species over the columns from x on in lanes `lanes`, the
// first `used` of the vector; when it has lanes unused, the first of them
// holds the three-row sums of the column after them, `rightSums`.
template <bool Inside>
QUORRIN_WIDE void SumBoth(const RowJob& job, std::int32_t x, __mmask8 lanes, std::int32_t used,
                          const VectorSums (&rightSums)[2], const Vector8& upShift,
                          const Vector8& downShift, const Vector8& mask, VectorSums (&sums)[2]) {
    for (int species = 0; species < 2; ++species) {
        sums[species] = SumVector<Inside>(species == 0 ? job.sharks : job.minnows, x, lanes,
                                          upShift, downShift, mask);
        if (used < Lanes) {
            const auto past = static_cast<__mmask8>(1U << used);
            sums[species].triple0 =
                _mm512_mask_mov_epi64(sums[species].triple0, past, rightSums[species].triple0);
            sums[species].triple1 =
                _mm512_mask_mov_epi64(sums[species].triple1, past, rightSums[species].triple1);
        }
    }
}

// Asks for the row below and the coming generation's row some vectors ahead
// of the rule: at a sea larger than the processor's cache they come from
// memory, and the rule's work on each vector hides too few of their loads
// behind it for the processor's own fetching ahead to keep up. The planes
// above and here were read by the row before. Addresses past the planes'
// ends are only looked up, never read.
constexpr std::int32_t FetchDistance = 192; // words

QUORRIN_WIDE void FetchAhead(const RowJob& job, std::int32_t x) {
    const auto at = [x](const Word* row) {
        return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(row) +
                                             sizeof(Word) *
                                                 static_cast<std::size_t>(x + FetchDistance));
    };
    __builtin_prefetch(at(job.sharks[2]), 0, 3);
    __builtin_prefetch(at(job.minnows[2]), 0, 3);
    __builtin_prefetch(at(job.nextSharks), 1, 3);
    __builtin_prefetch(at(job.nextMinnows), 1, 3);
}

QUORRIN_WIDE std::int64_t AddLanes(const Vector8& counts) {
    std::int64_t sum = 0;
    for (int lane = 0; lane < Lanes; ++lane) {
        sum += counts[lane];
    }
    return sum;
}

template <bool WindowRule, bool Draws, bool Inside>
QUORRIN_WIDE RowCounts DecideRowFused(const RowJob& job, Word* dueColumns, std::int32_t first,
                                      std::int32_t count) {
    Vector8 minnowsToLive[4];
    Vector8 sharksToEat[4];
    for (int d = 0; d < 4; ++d) {
        minnowsToLive[d] = EveryLane(WindowRule ? WindowThresholdDigits[d] : job.minnowsToLive[d]);
        sharksToEat[d] = EveryLane(WindowRule ? WindowThresholdDigits[d] : job.sharksToEat[d]);
    }
    const Vector8 upShift = EveryLane(static_cast<Word>(job.upShift));
    const Vector8 downShift = EveryLane(static_cast<Word>(job.downShift));
    const Vector8 mask = EveryLane(Inside ? ~Word{0} : job.mask);
    const std::int32_t left = first == 0 ? job.width - 1 : first - 1;
    const std::int32_t right = first + count == job.width ? 0 : first + count;
    const std::int32_t vectors = (count + Lanes - 1) / Lanes;
    const std::int32_t lastLanes = count - (vectors - 1) * Lanes; // 1 .. 8
    const auto lanesOf = [&](std::int32_t v) {
        return static_cast<__mmask8>(v + 1 < vectors ? 0xFFU : (1U << lastLanes) - 1U);
    };
    // The vectors before, here and after, per species: sharks, minnows. The
    // last vector's column after its last lane, the one right of the band,
    // goes into its first unused lane, or into the vector after when it has
    // none unused.
    const VectorSums rightSums[2] = {SumOne(job.sharks, job, right),
                                     SumOne(job.minnows, job, right)};
    VectorSums before[2] = {SumOne(job.sharks, job, left), SumOne(job.minnows, job, left)};
    VectorSums here[2];
    VectorSums after[2];
    SumBoth<Inside>(job, first, lanesOf(0), vectors == 1 ? lastLanes : Lanes, rightSums, upShift,
                    downShift, mask, here);
    Vector8 sharksBorn{};
    Vector8 minnowsBorn{};
    Vector8 sharksDied{};
    Vector8 minnowsDied{};
    for (std::int32_t v = 0; v < vectors; ++v) {
        if (v + 1 < vectors) {
            SumBoth<Inside>(job, first + (v + 1) * Lanes, lanesOf(v + 1),
                            v + 2 == vectors ? lastLanes : Lanes, rightSums, upShift, downShift,
                            mask, after);
        } else {
            after[0] = rightSums[0];
            after[1] = rightSums[1];
        }
        Around<Vector8> around[2];
        for (int species = 0; species < 2; ++species) {
            around[species] = {OneLaneLater(before[species].triple0, here[species].triple0),
                               OneLaneLater(before[species].triple1, here[species].triple1),
                               OneLaneSooner(here[species].triple0, after[species].triple0),
                               OneLaneSooner(here[species].triple1, after[species].triple1),
                               here[species].pair0,
                               here[species].pair1};
        }
        const std::int32_t x = first + v * Lanes;
        const __mmask8 lanes = lanesOf(v);
        FetchAhead(job, x);
        const Vector8 s = _mm512_maskz_loadu_epi64(lanes, job.sharks[1] + x);
        const Vector8 m = _mm512_maskz_loadu_epi64(lanes, job.minnows[1] + x);
        Decided<Vector8> next =
            DecideCells<Vector8>(around[0], around[1], s, m, mask, minnowsToLive, sharksToEat);
        if (v + 1 == vectors) {
            next.sharks = _mm512_maskz_mov_epi64(lanes, next.sharks);
            next.minnows = _mm512_maskz_mov_epi64(lanes, next.minnows);
            next.due = _mm512_maskz_mov_epi64(lanes, next.due);
        }
        _mm512_mask_storeu_epi64(job.nextSharks + x, lanes, next.sharks);
        _mm512_mask_storeu_epi64(job.nextMinnows + x, lanes, next.minnows);
        if constexpr (Draws) {
            Word* dueAt = dueColumns + v * Lanes;
            _mm512_mask_storeu_epi64(dueAt, lanes,
                                     _mm512_maskz_loadu_epi64(lanes, dueAt) | next.due);
        }
        sharksBorn += _mm512_popcnt_epi64(next.sharks & ~s);
        minnowsBorn += _mm512_popcnt_epi64(next.minnows & ~m);
        sharksDied += _mm512_popcnt_epi64(s & ~next.sharks);
        minnowsDied += _mm512_popcnt_epi64(m & ~next.minnows);
        before[0] = here[0];
        before[1] = here[1];
        here[0] = after[0];
        here[1] = after[1];
    }
    const std::int64_t bornSharks = AddLanes(sharksBorn);
    const std::int64_t bornMinnows = AddLanes(minnowsBorn);
    const std::int64_t deadSharks = AddLanes(sharksDied);
    const std::int64_t deadMinnows = AddLanes(minnowsDied);
    RowCounts counts;
    counts.sharks = bornSharks - deadSharks;
    counts.minnows = bornMinnows - deadMinnows;
    counts.due = bornSharks + bornMinnows;
    counts.changed = counts.due + deadSharks + deadMinnows;
    return counts;
}
#undef QUORRIN_WIDE
#endif

// The i-th bit of `bits` onto the i-th set bit of `due`, one at a time.
Word DepositPlain(Word bits, Word due) {
    Word placed = 0;
    for (; due != 0; due &= due - 1, bits >>= 1) {
        if ((bits & 1) != 0) {
            placed |= due & (~due + 1);
        }
    }
    return placed;
}

#ifdef QUORRIN_PLANE_WIDE_CODE
__attribute__((target("bmi2"))) inline Word DepositBmi2(Word bits, Word due) {
    return _pdep_u64(bits, due);
}
#endif

// The bits of `bits` from bit `first` on, as many as a word holds; those
// past the last draw are whatever the words hold, and a deposit uses only as
// many as the word it places them in has due cells. `bits` holds a word past
// the last one with a draw, and one more, so that no branch is needed.
QUORRIN_PASS_BODY Word TakeBits(const Word* bits, std::int64_t first) {
    const auto word = static_cast<std::size_t>(first / 64);
    const int offset = static_cast<int>(first % 64);
    return (bits[word] >> offset) | ((bits[word + 1] << 1) << (63 - offset));
}

// The hand-out visits only the columns that have due cells, and in them
// finds the words that have, a run of them at a time in visiting order,
// without a branch on the cells: many words of a sea at a low chance have
// none, and a branch per word would guess wrong often.
constexpr int DueWordRun = 256;

// The coming sea and what is drawn in a band so far, for the hand-out of its
// draws.
struct DrawState {
    const Word* sharks;
    const Word* minnows;
    Word* nextSharks;
    Word* nextMinnows;
    const Word* winners;
    std::int64_t drawn;         // the band's draws handed out
    std::int64_t sharksUnlucky; // due cells that would have been sharks and lost
};

QUORRIN_PASS_BODY Word DueIn(const DrawState& state, std::size_t i) {
    return (state.nextSharks[i] | state.nextMinnows[i]) & ~(state.sharks[i] | state.minnows[i]);
}

// A word with due cells, found by the hand-out: where it lies and its due
// cells.
struct DueWord {
    std::size_t index;
    Word due;
};

// The draws of the words `dueWords` (`found` of them, in visiting order): the
// due cells take the winners' bits one each, and the unlucky ones stay empty.
template <Word (*Deposit)(Word, Word)>
QUORRIN_PASS_BODY void HandOut(DrawState& state, const DueWord* dueWords, int found) {
    for (int k = 0; k < found; ++k) {
        const std::size_t i = dueWords[k].index;
        const Word due = dueWords[k].due;
        const Word ns = state.nextSharks[i];
        const Word unlucky = due & ~Deposit(TakeBits(state.winners, state.drawn), due);
        state.drawn += planesea::Count(due);
        state.nextSharks[i] = ns & ~unlucky;
        state.nextMinnows[i] &= ~unlucky;
        state.sharksUnlucky += planesea::Count(ns & unlucky);
    }
}

// Eight bytes as a word, the first in the lowest byte.
QUORRIN_PASS_BODY Word EightBytes(const std::uint8_t* bytes) {
    Word word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, sizeof word);
    } else {
        for (int i = 0; i < 8; ++i) {
            word |= static_cast<Word>(bytes[i]) << (8 * i);
        }
    }
    return word;
}

// The draws of the band of `count` columns from `first` in visiting order,
// column by column and each column from the top, its columns' due words in
// dueColumns. Takes the unlucky cells out of `change`, which counted every
// due cell born; `won` is how many of the band's draws won.
template <Word (*Deposit)(Word, Word)>
QUORRIN_PASS_BODY GenerationChange DrawBody(Planes& sea, const Word* winners, std::int64_t won,
                                            GenerationChange change, Word* dueColumns,
                                            std::int32_t first, std::int32_t count) {
    DrawState state{sea.sharks.data(),
                    sea.minnows.data(),
                    sea.nextSharks.data(),
                    sea.nextMinnows.data(),
                    winners,
                    0,
                    0};
    const auto width = static_cast<std::size_t>(sea.width);
    const std::size_t words = sea.sharks.size();
    DueWord dueWords[DueWordRun];
    int found = 0;
    // A byte for each column, 1 where it has due cells, read eight at a time
    // as a word, so that columns without are passed over with no branch
    // each; dueColumns is left clear for the next band or generation.
    std::uint8_t withDue[BandColumns + 7] = {};
    for (std::int32_t c = 0; c < count; ++c) {
        withDue[c] = dueColumns[c] != 0 ? 1 : 0;
    }
    std::fill(dueColumns, dueColumns + count, Word{0});
    for (std::int32_t group = 0; group < count; group += 8) {
        for (Word flags = EightBytes(withDue + group); flags != 0; flags &= flags - 1) {
            const auto x = static_cast<std::size_t>(first + group + std::countr_zero(flags) / 8);
            for (std::size_t i = x; i < words; i += width) {
                const Word due = DueIn(state, i);
                dueWords[found] = {i, due};
                found += due != 0 ? 1 : 0;
                if (found == DueWordRun) {
                    HandOut<Deposit>(state, dueWords, found);
                    found = 0;
                }
            }
        }
    }
    HandOut<Deposit>(state, dueWords, found);
    // A due cell is born a shark or a minnow, never both.
    const std::int64_t unlucky = state.drawn - won;
    change.sharks -= state.sharksUnlucky;
    change.minnows -= unlucky - state.sharksUnlucky;
    change.changedCells -= unlucky;
    return change;
}

// Each pass in a copy per instruction set, the rule with the window's
// thresholds built in and with any, the draws placed bit by bit and by bit
// deposit.
using DecideRow = RowCounts (*)(const RowJob&, Scratch&, Word*, std::int32_t, std::int32_t);
using Draw = GenerationChange (*)(Planes&, const Word*, std::int64_t, GenerationChange, Word*,
                                  std::int32_t, std::int32_t);

template <bool WindowRule, bool Draws>
RowCounts DecideRowPlain(const RowJob& job, Scratch& scratch, Word* dueColumns, std::int32_t first,
                         std::int32_t count) {
    return DecideRowBody<WindowRule, Draws>(job, scratch, dueColumns, first, count);
}
GenerationChange DrawPlain(Planes& sea, const Word* winners, std::int64_t won,
                           GenerationChange change, Word* dueColumns, std::int32_t first,
                           std::int32_t count) {
    return DrawBody<DepositPlain>(sea, winners, won, change, dueColumns, first, count);
}
#ifdef QUORRIN_PLANE_WIDE_CODE
__attribute__((target("bmi2"))) GenerationChange
DrawPlainBmi2(Planes& sea, const Word* winners, std::int64_t won, GenerationChange change,
              Word* dueColumns, std::int32_t first, std::int32_t count) {
    return DrawBody<DepositBmi2>(sea, winners, won, change, dueColumns, first, count);
}
template <bool WindowRule, bool Draws>
__attribute__((target("arch=x86-64-v3"))) RowCounts
DecideRowAvx2(const RowJob& job, Scratch& scratch, Word* dueColumns, std::int32_t first,
              std::int32_t count) {
    return DecideRowBody<WindowRule, Draws>(job, scratch, dueColumns, first, count);
}
template <Word (*Deposit)(Word, Word)>
__attribute__((target("arch=x86-64-v3"))) GenerationChange
DrawAvx2(Planes& sea, const Word* winners, std::int64_t won, GenerationChange change,
         Word* dueColumns, std::int32_t first, std::int32_t count) {
    return DrawBody<Deposit>(sea, winners, won, change, dueColumns, first, count);
}
template <bool WindowRule, bool Draws>
__attribute__((target("arch=x86-64-v4,avx512vpopcntdq"))) RowCounts
DecideRowAvx512(const RowJob& job, Scratch&, Word* dueColumns, std::int32_t first,
                std::int32_t count) {
    if (job.upShift == 63 && job.downShift == 63 && job.mask == ~Word{0}) {
        return DecideRowFused<WindowRule, Draws, true>(job, dueColumns, first, count);
    }
    return DecideRowFused<WindowRule, Draws, false>(job, dueColumns, first, count);
}
template <Word (*Deposit)(Word, Word)>
__attribute__((target("arch=x86-64-v4,avx512vpopcntdq"))) GenerationChange
DrawAvx512(Planes& sea, const Word* winners, std::int64_t won, GenerationChange change,
           Word* dueColumns, std::int32_t first, std::int32_t count) {
    return DrawBody<Deposit>(sea, winners, won, change, dueColumns, first, count);
}
#endif

struct Code {
    DecideRow decideRow[2][2]; // [with the window's thresholds][with draws to follow]
    Draw draw;                 // placing the winners bit by bit
    Draw drawDeposit;          // placing them by bit deposit
};

Code CodeFor(PlaneCode code) {
    switch (code) {
#ifdef QUORRIN_PLANE_WIDE_CODE
    case PlaneCode::Avx2:
        return {{{DecideRowAvx2<false, false>, DecideRowAvx2<false, true>},
                 {DecideRowAvx2<true, false>, DecideRowAvx2<true, true>}},
                DrawAvx2<DepositPlain>,
                DrawAvx2<DepositBmi2>};
    case PlaneCode::Avx512:
        return {{{DecideRowAvx512<false, false>, DecideRowAvx512<false, true>},
                 {DecideRowAvx512<true, false>, DecideRowAvx512<true, true>}},
                DrawAvx512<DepositPlain>,
                DrawAvx512<DepositBmi2>};
    default:
        return {{{DecideRowPlain<false, false>, DecideRowPlain<false, true>},
                 {DecideRowPlain<true, false>, DecideRowPlain<true, true>}},
                DrawPlain,
                DrawPlainBmi2};
#else
    default:
        return {{{DecideRowPlain<false, false>, DecideRowPlain<false, true>},
                 {DecideRowPlain<true, false>, DecideRowPlain<true, true>}},
                DrawPlain,
                DrawPlain};
#endif
    }
}

bool Runs(PlaneCode code) {
    switch (code) {
    case PlaneCode::Plain:
        return true;
#ifdef QUORRIN_PLANE_WIDE_CODE
    case PlaneCode::Avx2:
        return __builtin_cpu_supports("x86-64-v3") != 0;
    case PlaneCode::Avx512:
        return __builtin_cpu_supports("x86-64-v4") != 0 &&
               __builtin_cpu_supports("avx512vpopcntdq") != 0;
#endif
    default:
        return false;
    }
}

bool RunsBitDeposit() {
#ifdef QUORRIN_PLANE_WIDE_CODE
    return __builtin_cpu_supports("bmi2") != 0;
#else
    return false;
#endif
}

// Bit deposit is done in microcode, many times slower than the plain loop,
// on the processors before Zen 3 of the one maker that has it so.
bool BitDepositIsFast() {
#ifdef QUORRIN_PLANE_WIDE_CODE
    return RunsBitDeposit() &&
           !(__builtin_cpu_is("amd") && (__builtin_cpu_is("znver1") || __builtin_cpu_is("znver2") ||
                                         __builtin_cpu_is("amdfam15h")));
#else
    return false;
#endif
}

bool chosen = false;
PlaneCode codeInUse = PlaneCode::Plain;
Code code = CodeFor(PlaneCode::Plain);
bool bitDeposit = false;
bool windowRuleCode = true;
bool everyThread = false;

// The threshold t as four digit masks.
void ThresholdDigits(std::int32_t t, Word (&digits)[4]) {
    for (int d = 0; d < 4; ++d) {
        digits[d] = ((t >> d) & 1) != 0 ? ~Word{0} : 0;
    }
}

// The job for row of words r, writing into the coming planes.
RowJob JobFor(Planes& sea, std::int32_t r) {
    const auto width = static_cast<std::size_t>(sea.width);
    const std::int32_t last = sea.wordRows - 1;
    const auto rowAt = [&](const std::vector<Word>& plane, std::int32_t row) {
        return plane.data() + static_cast<std::size_t>(row) * width;
    };
    const std::int32_t above = r == 0 ? last : r - 1;
    const std::int32_t below = r == last ? 0 : r + 1;
    const int lastBit = (sea.height - 1) % 64;
    RowJob job{};
    job.sharks[0] = rowAt(sea.sharks, above);
    job.sharks[1] = rowAt(sea.sharks, r);
    job.sharks[2] = rowAt(sea.sharks, below);
    job.minnows[0] = rowAt(sea.minnows, above);
    job.minnows[1] = rowAt(sea.minnows, r);
    job.minnows[2] = rowAt(sea.minnows, below);
    job.upShift = r == 0 ? lastBit : 63;
    job.downShift = r == last ? lastBit : 63;
    job.mask = r == last ? sea.lastRowMask : ~Word{0};
    job.nextSharks = sea.nextSharks.data() + static_cast<std::size_t>(r) * width;
    job.nextMinnows = sea.nextMinnows.data() + static_cast<std::size_t>(r) * width;
    job.width = sea.width;
    ThresholdDigits(sea.rule.minnowsToLive, job.minnowsToLive);
    ThresholdDigits(sea.rule.sharksToEat, job.sharksToEat);
    return job;
}

} // namespace

namespace planesea {

void ChooseCode() {
    if (chosen) {
        return;
    }
    chosen = true;
    for (PlaneCode best : {PlaneCode::Avx512, PlaneCode::Avx2, PlaneCode::Plain}) {
        if (UsePlaneCode(best)) {
            break;
        }
    }
    bitDeposit = BitDepositIsFast();
}

} // namespace planesea

bool UsePlaneCode(PlaneCode wanted) {
    if (!Runs(wanted)) {
        return false;
    }
    chosen = true;
    codeInUse = wanted;
    code = CodeFor(wanted);
    return true;
}

PlaneCode PlaneCodeInUse() {
    return codeInUse;
}

bool UseBitDeposit(bool use) {
    if (use && !RunsBitDeposit()) {
        return false;
    }
    chosen = true;
    bitDeposit = use;
    return true;
}

bool BitDepositInUse() {
    return bitDeposit;
}

bool UseEveryThread(bool use) {
    everyThread = use;
    return true;
}

bool UseWindowRuleCode(bool use) {
    windowRuleCode = use;
    return true;
}

namespace {

// The band of `count` columns from `first`, row of words by row of words,
// into the coming planes, with its due words gathered in dueColumns.
RowCounts DecideBand(Planes& sea, DecideRow decideRow, Scratch& scratch, Word* dueColumns,
                     std::int32_t first, std::int32_t count, GenerationChange& change) {
    RowCounts band;
    for (std::int32_t r = 0; r < sea.wordRows; ++r) {
        const RowCounts counts = decideRow(JobFor(sea, r), scratch, dueColumns, first, count);
        change.sharks += counts.sharks;
        change.minnows += counts.minnows;
        change.changedCells += counts.changed;
        band.due += counts.due;
    }
    return band;
}

// What a run of a certain chance's pieces changes, and its due cells.
struct CertainPart {
    GenerationChange change{0, 0, 0};
    std::int64_t due = 0;
};

// Pieces `from` .. `to` - 1 of a sea taken at a certain chance: piece i is
// band i % bands of row of words i / bands, so that a run of them goes along
// whole rows of words, reading and writing the planes in one run from start
// to end, which the processor fetches ahead of need by itself.
CertainPart DecideCertainPieces(Planes& sea, DecideRow decideRow, Scratch& scratch,
                                std::int64_t from, std::int64_t to) {
    const std::int32_t bands = (sea.width + BandColumns - 1) / BandColumns;
    CertainPart part;
    for (std::int64_t piece = from; piece < to;) {
        const auto r = static_cast<std::int32_t>(piece / bands);
        const RowJob job = JobFor(sea, r);
        const std::int64_t rowEnd = std::min(to, std::int64_t{r + 1} * bands);
        for (; piece < rowEnd; ++piece) {
            const std::int32_t first = static_cast<std::int32_t>(piece % bands) * BandColumns;
            const std::int32_t count = std::min(BandColumns, sea.width - first);
            // No due words are gathered where no draw is looked at.
            const RowCounts counts = decideRow(job, scratch, nullptr, first, count);
            part.change.sharks += counts.sharks;
            part.change.minnows += counts.minnows;
            part.change.changedCells += counts.changed;
            part.due += counts.due;
        }
    }
    return part;
}

// At a certain chance every draw wins: the numbers are drawn but never
// looked at, so nothing needs the bands' visiting order: the rule goes along
// whole rows of words instead, each row's bands in turn.
GenerationChange ComputeCertain(Planes& sea, DecideRow decideRow) {
    const std::int32_t bands = (sea.width + BandColumns - 1) / BandColumns;
    const CertainPart part =
        DecideCertainPieces(sea, decideRow, sea.scratch, 0, std::int64_t{bands} * sea.wordRows);
    sea.draws = part.due;
    sea.random->Discard(part.due);
    return part.change;
}

GenerationChange ComputeAlone(Planes& sea, BirthChance chance, DecideRow decideRow, Draw draw) {
    if (chance.parts >= ChanceParts) {
        return ComputeCertain(sea, decideRow);
    }
    GenerationChange change{0, 0, 0};
    sea.draws = 0;
    Scratch& scratch = sea.scratch;
    // The sea in bands of columns, in visiting order: the rule decides a
    // band, row of words by row of words, and its draws are handed out while
    // its planes are still in the processor's cache.
    for (std::int32_t first = 0; first < sea.width; first += BandColumns) {
        const std::int32_t count = std::min(BandColumns, sea.width - first);
        const std::int64_t due =
            DecideBand(sea, decideRow, scratch, scratch.dueColumns.data(), first, count, change)
                .due;
        sea.draws += due;
        // The band's draws are looked at once, all together: at 100 x 100
        // the whole generation's. The two words past the last are read,
        // never used, by the hand-out.
        scratch.winners.resize(static_cast<std::size_t>(due / 64 + 2));
        const std::int64_t won = sea.random->Winners(due, chance, scratch.winners.data());
        change =
            draw(sea, scratch.winners.data(), won, change, scratch.dueColumns.data(), first, count);
    }
    return change;
}

} // namespace

// The threads a generation keeps beside the caller's, waiting between
// generations: starting a thread costs about as much as deciding a band. A
// process forked from the one that started them has none of them, only a
// copy of their state, which waits for them and can never be taken down:
// there the sea makes a crew of its own and leaves the copy as it is.
class planesea::Crew {
public:
    explicit Crew(std::int32_t helpers) : process_(getpid()), team_(std::make_unique<Team>()) {
        for (std::int32_t t = 1; t <= helpers; ++t) {
            team_->helpers.emplace_back([team = team_.get(), t] { team->Serve(t); });
        }
    }
    ~Crew() {
        if (!Ours()) {
            static_cast<void>(team_.release());
            return;
        }
        {
            const std::lock_guard<std::mutex> held(team_->lock);
            team_->stop = true;
        }
        team_->start.notify_all();
        for (std::thread& helper : team_->helpers) {
            helper.join();
        }
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    std::int32_t Threads() const { return static_cast<std::int32_t>(team_->helpers.size()) + 1; }
    bool Ours() const { return getpid() == process_; }

    // work(t) for each of the first `threads` threads t (at most Threads()),
    // the caller's being 0; returns when all have done theirs.
    void Run(const std::function<void(std::int32_t)>& work, std::int32_t threads) {
        Team& team = *team_;
        {
            const std::lock_guard<std::mutex> held(team.lock);
            team.work = &work;
            team.threads = threads;
            team.busy.store(threads - 1);
            ++team.round;
            team.wanted.store(threads, std::memory_order_relaxed);
            team.posted.store(team.round, std::memory_order_release);
        }
        team.start.notify_all();
        work(0);
        Team::Spin([&team] { return team.busy.load(std::memory_order_acquire) == 0; });
        std::unique_lock<std::mutex> held(team.lock);
        team.finished.wait(held, [&team] { return team.busy.load() == 0; });
        team.work = nullptr;
    }

private:
    struct Team {
        // Looks for `happened` for a while before the caller sleeps on it:
        // the next generation, and the last helper's end, usually come
        // within microseconds, and a thread woken from sleep starts some
        // tenths of a millisecond later on a busy machine.
        template <class Happened> static void Spin(Happened&& happened) {
            constexpr auto spinFor = std::chrono::microseconds(50);
            const auto until = std::chrono::steady_clock::now() + spinFor;
            for (int i = 1; !happened(); ++i) {
                if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) {
                    return;
                }
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }

        // A helper sits out the rounds that take fewer threads than its
        // number, asleep: looking for them would take processor time from
        // the threads at work on a busy machine.
        void Serve(std::int32_t t) {
            std::uint64_t done = 0;
            for (;;) {
                const std::function<void(std::int32_t)>* job = nullptr;
                Spin([&] {
                    return posted.load(std::memory_order_acquire) != done &&
                           t < wanted.load(std::memory_order_relaxed);
                });
                {
                    std::unique_lock<std::mutex> held(lock);
                    start.wait(held, [&] { return stop || (round != done && t < threads); });
                    if (stop) {
                        return;
                    }
                    done = round;
                    job = work;
                }
                (*job)(t);
                if (busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                    // Under the lock, so that the caller is either before its
                    // look at busy or already waiting.
                    const std::lock_guard<std::mutex> held(lock);
                    finished.notify_one();
                }
            }
        }

        std::mutex lock;
        std::condition_variable start;
        std::condition_variable finished;
        const std::function<void(std::int32_t)>* work = nullptr;
        std::int32_t threads = 0;
        std::uint64_t round = 0;
        std::atomic<std::uint64_t> posted{0}; // the round, to look at without the lock
        std::atomic<std::int32_t> wanted{0};  // its threads, the same
        std::atomic<std::int32_t> busy{0};
        bool stop = false;
        std::vector<std::thread> helpers;
    };

    pid_t process_;
    std::unique_ptr<Team> team_;
};

namespace {

// As many of `allowed` threads as have work enough each to pay for
// themselves. A thread costs its waking, and the wait for the last of them
// on a busy machine: at a certain chance each is given the deciding of two
// million cells at least (a 4000 x 4000 sea takes 8 threads, 2.7 times as
// fast as one; 4 gave 2.6 times, and all 15 of a busy machine less than 4).
// When the draws are looked at a thread costs a jump of the stream too:
// then eight million, a draw counting as four cells (the draws are the last
// generation's, or a quarter of the cells before the first).
std::int32_t ThreadsWorthIt(const Planes& sea, bool certain, std::int32_t allowed) {
    const std::int64_t cells = static_cast<std::int64_t>(sea.width) * sea.height;
    const std::int64_t draws = sea.draws >= 0 ? sea.draws : cells / 4;
    const std::int64_t work = certain ? cells : cells + 4 * draws;
    const std::int64_t each = certain ? std::int64_t{1} << 21 : std::int64_t{1} << 23;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(work / each, 1, allowed));
}

// The most threads a generation of the sea takes: one band each at least
// when the draws are looked at, a row of words' band at a certain chance.
std::int32_t MostThreads(const Planes& sea, bool certain) {
    const std::int32_t bands = (sea.width + BandColumns - 1) / BandColumns;
    return std::min(sea.threads, certain ? static_cast<std::int32_t>(std::min<std::int64_t>(
                                               std::int64_t{bands} * sea.wordRows, INT32_MAX))
                                         : bands);
}

// The working rows and the crew as many as the sea allows at any chance, so
// that a generation that takes fewer threads than the last, or is drawn
// where the last was certain, makes none anew; the winners only for the
// threads that hand out draws.
void ReadyCrew(Planes& sea) {
    const auto band = static_cast<std::size_t>(BandColumns);
    const std::size_t winnerWords =
        band * static_cast<std::size_t>(sea.wordRows) + 2; // a draw a cell at most
    const std::int32_t drawing = MostThreads(sea, false);
    const std::int32_t allowed = std::max(MostThreads(sea, true), drawing);
    if (sea.crew.size() != static_cast<std::size_t>(allowed) ||
        sea.crew[0].winners.size() != winnerWords) {
        sea.crew.assign(static_cast<std::size_t>(allowed), Scratch{});
        for (std::int32_t t = 0; t < allowed; ++t) {
            Scratch& scratch = sea.crew[static_cast<std::size_t>(t)];
            SizeScratch(scratch, band, 0);
            if (t < drawing) {
                scratch.winners.assign(winnerWords, 0);
            }
        }
        sea.dueColumns.assign(static_cast<std::size_t>(sea.width), 0);
    }
    if (sea.helpers == nullptr || sea.helpers->Threads() != allowed || !sea.helpers->Ours()) {
        sea.helpers.reset();
        sea.helpers = std::make_shared<planesea::Crew>(allowed - 1);
    }
}

// At a certain chance the sea over several threads, the first the caller's,
// each deciding a run of pieces along whole rows of words as ComputeCertain
// does alone, about as many pieces each: the changes and the due cells are
// sums, so no thread waits for another's, and the stream passes over the
// draws of them all at once.
GenerationChange ComputeCertainTogether(Planes& sea, DecideRow decideRow, std::int32_t threads) {
    ReadyCrew(sea);
    const std::int32_t bands = (sea.width + BandColumns - 1) / BandColumns;
    const std::int64_t pieces = std::int64_t{bands} * sea.wordRows;
    std::vector<CertainPart> parts(static_cast<std::size_t>(threads));
    const std::function<void(std::int32_t)> work = [&](std::int32_t t) {
        const auto firstPiece = [&](std::int32_t of) { return pieces * of / threads; };
        // Stored once: the threads' figures side by side share a cache line.
        parts[static_cast<std::size_t>(t)] =
            DecideCertainPieces(sea, decideRow, sea.crew[static_cast<std::size_t>(t)],
                                firstPiece(t), firstPiece(t + 1));
    };
    sea.helpers->Run(work, threads);
    GenerationChange change{0, 0, 0};
    std::int64_t due = 0;
    for (const CertainPart& part : parts) {
        change.sharks += part.change.sharks;
        change.minnows += part.change.minnows;
        change.changedCells += part.change.changedCells;
        due += part.due;
    }
    sea.draws = due;
    sea.random->Discard(due);
    return change;
}

// The sea over several threads, the first the caller's, each deciding a
// run of whole bands side by side (bands taken in turn by whichever thread
// is free proved slower: the planes are then read in short pieces far
// apart). Once all are decided, every band's first draw in the stream is
// known, the draws of the bands before summed in visiting order, and the
// bands are shared out again in runs side by side of about as much drawing
// each: each thread hands out its run's draws from a copy of the stream
// jumped ahead to the run's first. The stream then stands where the last
// run's copy ended: where one thread would have left it.
GenerationChange ComputeTogether(Planes& sea, BirthChance chance, DecideRow decideRow, Draw draw,
                                 std::int32_t threads) {
    const std::int32_t bands = (sea.width + BandColumns - 1) / BandColumns;
    ReadyCrew(sea);
    std::vector<std::int64_t> due(static_cast<std::size_t>(bands), 0);
    std::vector<std::int64_t> drawnBefore(static_cast<std::size_t>(bands) + 1, 0);
    std::vector<std::int32_t> runFrom(static_cast<std::size_t>(threads) + 1, bands);
    std::vector<GenerationChange> changes(static_cast<std::size_t>(threads), {0, 0, 0});
    std::vector<RandomStream> streams(static_cast<std::size_t>(threads));
    const auto columnsOf = [&](std::int32_t b) {
        return std::min(BandColumns, sea.width - b * BandColumns);
    };
    // The runs: a band's hand-out costs about a draw for each due cell and
    // a visit for every word of its columns that have any, which here count
    // as a draw each too.
    const auto shared = [&]() noexcept {
        for (std::int32_t b = 0; b < bands; ++b) {
            drawnBefore[static_cast<std::size_t>(b) + 1] =
                drawnBefore[static_cast<std::size_t>(b)] + due[static_cast<std::size_t>(b)];
        }
        const auto cost = [&](std::int32_t b) {
            return drawnBefore[static_cast<std::size_t>(b)] +
                   static_cast<std::int64_t>(b) * BandColumns * sea.wordRows;
        };
        const std::int64_t total = cost(bands);
        runFrom[0] = 0;
        std::int32_t b = 0;
        for (std::int32_t t = 1; t < threads; ++t) {
            const std::int64_t share = total / threads * t + total % threads * t / threads;
            while (b < bands && cost(b) < share) {
                ++b;
            }
            // Every run at least one band, the last one's included.
            b = std::clamp(b, runFrom[static_cast<std::size_t>(t) - 1] + 1, bands - (threads - t));
            runFrom[static_cast<std::size_t>(t)] = b;
        }
    };
    std::barrier decided(threads, shared);
    const std::function<void(std::int32_t)> work = [&](std::int32_t t) {
        Scratch& scratch = sea.crew[static_cast<std::size_t>(t)];
        // Added up here and stored once: the threads' figures side by side
        // share a cache line.
        GenerationChange change{0, 0, 0};
        const auto firstBand = [&](std::int32_t of) {
            return static_cast<std::int32_t>(std::int64_t{bands} * of / threads);
        };
        for (std::int32_t b = firstBand(t); b < firstBand(t + 1); ++b) {
            const std::int32_t first = b * BandColumns;
            due[static_cast<std::size_t>(b)] =
                DecideBand(sea, decideRow, scratch, sea.dueColumns.data() + first, first,
                           columnsOf(b), change)
                    .due;
        }
        decided.arrive_and_wait();
        const std::int32_t from = runFrom[static_cast<std::size_t>(t)];
        const std::int32_t to = runFrom[static_cast<std::size_t>(t) + 1];
        RandomStream& stream = streams[static_cast<std::size_t>(t)];
        stream = sea.random->Ahead(drawnBefore[static_cast<std::size_t>(from)]);
        for (std::int32_t b = from; b < to; ++b) {
            const std::int32_t first = b * BandColumns;
            const std::int64_t draws = due[static_cast<std::size_t>(b)];
            const std::int64_t won = stream.Winners(draws, chance, scratch.winners.data());
            change = draw(sea, scratch.winners.data(), won, change, sea.dueColumns.data() + first,
                          first, columnsOf(b));
        }
        changes[static_cast<std::size_t>(t)] = change;
    };
    sea.helpers->Run(work, threads);
    sea.draws = drawnBefore[static_cast<std::size_t>(bands)];
    *sea.random = streams.back();
    GenerationChange change{0, 0, 0};
    for (const GenerationChange& part : changes) {
        change.sharks += part.sharks;
        change.minnows += part.minnows;
        change.changedCells += part.changedCells;
    }
    return change;
}

} // namespace

namespace planesea {

GenerationChange Compute(Planes& sea, BirthChance chance) {
    const DecideRow decideRow = code.decideRow[windowRuleCode && sea.rule == SeaRule{} ? 1 : 0]
                                              [chance.parts < ChanceParts ? 1 : 0];
    const Draw draw = bitDeposit ? code.drawDeposit : code.draw;
    const bool certain = chance.parts >= ChanceParts;
    const std::int32_t most = MostThreads(sea, certain);
    const std::int32_t threads = everyThread ? most : ThreadsWorthIt(sea, certain, most);
    if (threads <= 1) {
        return ComputeAlone(sea, chance, decideRow, draw);
    }
    if (certain) {
        return ComputeCertainTogether(sea, decideRow, threads);
    }
    return ComputeTogether(sea, chance, decideRow, draw, threads);
}

void TakeCensus(Planes& sea, std::uint8_t* census) {
    const auto height = static_cast<std::size_t>(sea.height);
    for (std::int32_t r = 0; r < sea.wordRows; ++r) {
        const RowJob job = JobFor(sea, r);
        const std::int32_t rows = std::min(64, sea.height - r * 64);
        for (std::int32_t first = 0; first < sea.width; first += BandColumns) {
            const std::int32_t count = std::min(BandColumns, sea.width - first);
            const Sums sums = SumBothSpecies(job, sea.scratch, first, count);
            const Word* st0 = sums.triple[0][0];
            const Word* st1 = sums.triple[0][1];
            const Word* sp0 = sums.pair[0][0];
            const Word* sp1 = sums.pair[0][1];
            const Word* mt0 = sums.triple[1][0];
            const Word* mt1 = sums.triple[1][1];
            const Word* mp0 = sums.pair[1][0];
            const Word* mp1 = sums.pair[1][1];
            for (std::int32_t i = 0; i < count; ++i) {
                Word sc[4];
                Word mc[4];
                AddNeighbours(st0[i], st1[i], st0[i + 2], st1[i + 2], sp0[i], sp1[i], sc);
                AddNeighbours(mt0[i], mt1[i], mt0[i + 2], mt1[i + 2], mp0[i], mp1[i], mc);
                const auto x = static_cast<std::size_t>(first + i);
                for (std::int32_t bit = 0; bit < rows; ++bit) {
                    int s = 0;
                    int m = 0;
                    for (int d = 0; d < 4; ++d) {
                        s |= static_cast<int>((sc[d] >> bit) & 1) << d;
                        m |= static_cast<int>((mc[d] >> bit) & 1) << d;
                    }
                    census[x * height + static_cast<std::size_t>(r * 64 + bit)] =
                        static_cast<std::uint8_t>(s + 16 * m);
                }
            }
        }
    }
}

} // namespace planesea
