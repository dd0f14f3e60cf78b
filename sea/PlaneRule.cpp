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
// eight words at a time; the best the processor runs is chosen when the
// first sea is made.
#include "sea/PlaneSea.h"
#include "sea/PlaneSeaInternal.h"
#include "sea/PlaneSeaState.h"
#include "sea/RandomSourceInternal.h"

#include <algorithm>
#include <cstddef>

// QUORRIN_NO_WIDE_VARIANTS builds the plain code only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(QUORRIN_NO_WIDE_VARIANTS)
#define QUORRIN_PLANE_WIDE_CODE 1
#include <immintrin.h>
#endif

#define QUORRIN_PASS_BODY inline __attribute__((always_inline))

using planesea::sea;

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

// The column sums of one species over one row of words: each cell's row
// neighbours come from the column shifted by one row either way, the cells
// past the ends of the word from the words above and below, wrapping from
// the last row of the sea to the first.
QUORRIN_PASS_BODY void SumColumns(const Word* const (&rows)[3], const RowJob& job,
                                  Word* __restrict triple0, Word* __restrict triple1,
                                  Word* __restrict pair0, Word* __restrict pair1) {
    const Word* __restrict up = rows[0];
    const Word* __restrict here = rows[1];
    const Word* __restrict down = rows[2];
    const int upShift = job.upShift;
    const int downShift = job.downShift;
    const Word mask = job.mask;
    const std::int32_t width = job.width;
    for (std::int32_t x = 0; x < width; ++x) {
        const Word c = here[x];
        // Row y of `a` holds row y-1, row y of `b` row y+1.
        const Word a = ((c << 1) | ((up[x] >> upShift) & 1)) & mask;
        const Word b = (c >> 1) | ((down[x] & 1) << downShift);
        triple0[x + 1] = a ^ b ^ c;
        triple1[x + 1] = (a & c) | (b & (a ^ c));
        pair0[x] = a ^ b;
        pair1[x] = a & b;
    }
    triple0[0] = triple0[width];
    triple1[0] = triple1[width];
    triple0[width + 1] = triple0[1];
    triple1[width + 1] = triple1[1];
}

// The column sums of both species over one row of words, in the sea's
// working rows: [species][digit], sharks first.
struct Sums {
    const Word* triple[2][2];
    const Word* pair[2][2];
};

QUORRIN_PASS_BODY Sums SumBothSpecies(const RowJob& job) {
    Sums sums{};
    for (int species = 0; species < 2; ++species) {
        auto& triple = sea.triple[species];
        auto& pair = sea.pair[species];
        SumColumns(species == 0 ? job.sharks : job.minnows, job, triple[0].data(), triple[1].data(),
                   pair[0].data(), pair[1].data());
        for (int digit = 0; digit < 2; ++digit) {
            sums.triple[species][digit] = triple[digit].data();
            sums.pair[species][digit] = pair[digit].data();
        }
    }
    return sums;
}

// A census in four digits: the three-row sums of the columns either side
// plus the two-row sum of the cell's own column.
QUORRIN_PASS_BODY void AddNeighbours(Word l0, Word l1, Word r0, Word r1, Word p0, Word p1,
                                     Word (&digits)[4]) {
    // left + right: 0..6 in three digits
    const Word a0 = l0 ^ r0;
    const Word carry0 = l0 & r0;
    const Word a1 = l1 ^ r1 ^ carry0;
    const Word a2 = (l1 & r1) | (carry0 & (l1 ^ r1));
    // plus the own column: 0..8 in four digits
    const Word carry1 = a0 & p0;
    const Word carry2 = (a1 & p1) | (carry1 & (a1 ^ p1));
    digits[0] = a0 ^ p0;
    digits[1] = a1 ^ p1 ^ carry1;
    digits[2] = a2 ^ carry2;
    digits[3] = a2 & carry2;
}

// Where the count in `digits` is at least the threshold in `threshold`,
// compared digit by digit from the highest.
QUORRIN_PASS_BODY Word AtLeast(const Word (&digits)[4], const Word (&threshold)[4]) {
    Word greater = 0;
    Word same = ~Word{0};
    for (int d = 3; d >= 0; --d) {
        greater |= same & digits[d] & ~threshold[d];
        same &= ~(digits[d] ^ threshold[d]);
    }
    return greater | same;
}

// The rule over the words of one row, every pointer its own array: the
// loop is vectorised only when the compiler knows that no store changes
// what another pointer reads.
QUORRIN_PASS_BODY void DecideWords(const Word* __restrict st0, const Word* __restrict st1,
                                   const Word* __restrict sp0, const Word* __restrict sp1,
                                   const Word* __restrict mt0, const Word* __restrict mt1,
                                   const Word* __restrict mp0, const Word* __restrict mp1,
                                   const Word* __restrict sharks, const Word* __restrict minnows,
                                   Word* __restrict nextSharks, Word* __restrict nextMinnows,
                                   const RowJob& job) {
    const Word mask = job.mask;
    const std::int32_t width = job.width;
    const Word minnowsToLive[4] = {job.minnowsToLive[0], job.minnowsToLive[1], job.minnowsToLive[2],
                                   job.minnowsToLive[3]};
    const Word sharksToEat[4] = {job.sharksToEat[0], job.sharksToEat[1], job.sharksToEat[2],
                                 job.sharksToEat[3]};
    for (std::int32_t x = 0; x < width; ++x) {
        Word sc[4];
        Word mc[4];
        AddNeighbours(st0[x], st1[x], st0[x + 2], st1[x + 2], sp0[x], sp1[x], sc);
        AddNeighbours(mt0[x], mt1[x], mt0[x + 2], mt1[x + 2], mp0[x], mp1[x], mc);
        // Digit by digit from the highest: `more` where the shark count is
        // the greater, `same` where the two are equal.
        Word more = 0;
        Word same = ~Word{0};
        for (int d = 3; d >= 0; --d) {
            more |= same & sc[d] & ~mc[d];
            same &= ~(sc[d] ^ mc[d]);
        }
        const Word s = sharks[x];
        const Word m = minnows[x];
        const Word due = ~(s | m) & ~same & mask;
        nextSharks[x] = (s & AtLeast(mc, minnowsToLive)) | (due & more);
        nextMinnows[x] = (m & ~AtLeast(sc, sharksToEat)) | (due & ~more);
    }
}

// The rule for one row of words, the draws aside: a shark lives on with
// enough minnows around it, a minnow unless enough sharks surround it, and an
// empty cell with more of one species around it than of the other is due a
// draw; the coming generation holds every such cell as born, and the draws
// take the unlucky ones out. Counts what changes if every due cell is born.
QUORRIN_PASS_BODY RowCounts DecideRowBody(const RowJob& job) {
    const Sums sums = SumBothSpecies(job);
    DecideWords(sums.triple[0][0], sums.triple[0][1], sums.pair[0][0], sums.pair[0][1],
                sums.triple[1][0], sums.triple[1][1], sums.pair[1][0], sums.pair[1][1],
                job.sharks[1], job.minnows[1], job.nextSharks, job.nextMinnows, job);
    const Word* sharks = job.sharks[1];
    const Word* minnows = job.minnows[1];
    const Word* nextSharks = job.nextSharks;
    const Word* nextMinnows = job.nextMinnows;
    const std::int32_t width = job.width;
    // Births land on empty cells and deaths leave fish ones, and no fish
    // turns into the other species: four counts give every figure.
    std::int64_t sharksBorn = 0;
    std::int64_t minnowsBorn = 0;
    std::int64_t sharksDied = 0;
    std::int64_t minnowsDied = 0;
    for (std::int32_t x = 0; x < width; ++x) {
        const Word s = sharks[x];
        const Word m = minnows[x];
        const Word ns = nextSharks[x];
        const Word nm = nextMinnows[x];
        sharksBorn += planesea::Count(ns & ~s);
        minnowsBorn += planesea::Count(nm & ~m);
        sharksDied += planesea::Count(s & ~ns);
        minnowsDied += planesea::Count(m & ~nm);
    }
    RowCounts counts;
    counts.sharks = sharksBorn - sharksDied;
    counts.minnows = minnowsBorn - minnowsDied;
    counts.due = sharksBorn + minnowsBorn;
    counts.changed = counts.due + sharksDied + minnowsDied;
    return counts;
}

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
__attribute__((target("bmi2"))) Word DepositBmi2(Word bits, Word due) {
    return _pdep_u64(bits, due);
}
#endif

using Deposit = Word (*)(Word, Word);

// The `count` bits of `bits` from bit `first` on (count at most 64).
QUORRIN_PASS_BODY Word TakeBits(const Word* bits, std::int64_t first, int count) {
    const auto word = static_cast<std::size_t>(first / 64);
    const int offset = static_cast<int>(first % 64);
    Word taken = bits[word] >> offset;
    if (offset + count > 64) {
        taken |= bits[word + 1] << (64 - offset);
    }
    return count == 64 ? taken : taken & ((Word{1} << count) - 1);
}

// The draws in visiting order, column by column and each column from the
// top: the due cells take the winners' bits one each, and the unlucky ones
// stay empty. Takes them out of `change`, which counted every due cell born.
QUORRIN_PASS_BODY GenerationChange DrawBody(const Word* winners, GenerationChange change,
                                            Deposit deposit) {
    const auto width = static_cast<std::size_t>(sea.width);
    const std::size_t words = sea.sharks.size();
    const Word* sharks = sea.sharks.data();
    const Word* minnows = sea.minnows.data();
    Word* nextSharks = sea.nextSharks.data();
    Word* nextMinnows = sea.nextMinnows.data();
    std::int64_t drawn = 0;
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t i = x; i < words; i += width) {
            const Word ns = nextSharks[i];
            const Word nm = nextMinnows[i];
            const Word due = (ns | nm) & ~(sharks[i] | minnows[i]);
            if (due == 0) {
                continue;
            }
            const int n = static_cast<int>(planesea::Count(due));
            const Word unlucky = due & ~deposit(TakeBits(winners, drawn, n), due);
            drawn += n;
            nextSharks[i] = ns & ~unlucky;
            nextMinnows[i] = nm & ~unlucky;
            change.sharks -= planesea::Count(ns & unlucky);
            change.minnows -= planesea::Count(nm & unlucky);
            change.changedCells -= planesea::Count(unlucky);
        }
    }
    return change;
}

// Each pass in a copy per instruction set.
RowCounts DecideRowPlain(const RowJob& job) {
    return DecideRowBody(job);
}
GenerationChange DrawPlain(const Word* winners, GenerationChange change, Deposit deposit) {
    return DrawBody(winners, change, deposit);
}
#ifdef QUORRIN_PLANE_WIDE_CODE
__attribute__((target("arch=x86-64-v3"))) RowCounts DecideRowAvx2(const RowJob& job) {
    return DecideRowBody(job);
}
__attribute__((target("arch=x86-64-v3"))) GenerationChange
DrawAvx2(const Word* winners, GenerationChange change, Deposit deposit) {
    return DrawBody(winners, change, deposit);
}
__attribute__((target("arch=x86-64-v4,avx512vpopcntdq"))) RowCounts
DecideRowAvx512(const RowJob& job) {
    return DecideRowBody(job);
}
__attribute__((target("arch=x86-64-v4,avx512vpopcntdq"))) GenerationChange
DrawAvx512(const Word* winners, GenerationChange change, Deposit deposit) {
    return DrawBody(winners, change, deposit);
}
#endif

struct Code {
    RowCounts (*decideRow)(const RowJob&);
    GenerationChange (*draw)(const Word*, GenerationChange, Deposit);
};

Code CodeFor(PlaneCode code) {
    switch (code) {
#ifdef QUORRIN_PLANE_WIDE_CODE
    case PlaneCode::Avx2:
        return {DecideRowAvx2, DrawAvx2};
    case PlaneCode::Avx512:
        return {DecideRowAvx512, DrawAvx512};
#endif
    default:
        return {DecideRowPlain, DrawPlain};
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

Word (*DepositInUse())(Word, Word) {
#ifdef QUORRIN_PLANE_WIDE_CODE
    if (bitDeposit) {
        return DepositBmi2;
    }
#endif
    return DepositPlain;
}

// The threshold t as four digit masks.
void ThresholdDigits(std::int32_t t, Word (&digits)[4]) {
    for (int d = 0; d < 4; ++d) {
        digits[d] = ((t >> d) & 1) != 0 ? ~Word{0} : 0;
    }
}

// The job for row of words r, writing into the coming planes.
RowJob JobFor(std::int32_t r) {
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

GenerationChange ComputePlaneGeneration(std::int32_t chance) {
    GenerationChange change{0, 0, 0};
    std::int64_t due = 0;
    for (std::int32_t r = 0; r < sea.wordRows; ++r) {
        const RowCounts counts = code.decideRow(JobFor(r));
        change.sharks += counts.sharks;
        change.minnows += counts.minnows;
        change.changedCells += counts.changed;
        due += counts.due;
    }
    // At chance 10 every draw wins: the numbers are drawn but never looked
    // at. Below, the generation's draws are looked at once, all together.
    if (chance >= 10) {
        RandomDiscard(due);
        return change;
    }
    sea.winners.resize(static_cast<std::size_t>((due + 63) / 64));
    RandomWinners(due, chance, sea.winners.data());
    return code.draw(sea.winners.data(), change, DepositInUse());
}

void TakePlaneCensus(std::uint8_t* census) {
    const auto height = static_cast<std::size_t>(sea.height);
    for (std::int32_t r = 0; r < sea.wordRows; ++r) {
        const Sums sums = SumBothSpecies(JobFor(r));
        const Word* st0 = sums.triple[0][0];
        const Word* st1 = sums.triple[0][1];
        const Word* sp0 = sums.pair[0][0];
        const Word* sp1 = sums.pair[0][1];
        const Word* mt0 = sums.triple[1][0];
        const Word* mt1 = sums.triple[1][1];
        const Word* mp0 = sums.pair[1][0];
        const Word* mp1 = sums.pair[1][1];
        const std::int32_t rows = std::min(64, sea.height - r * 64);
        for (std::int32_t x = 0; x < sea.width; ++x) {
            Word sc[4];
            Word mc[4];
            AddNeighbours(st0[x], st1[x], st0[x + 2], st1[x + 2], sp0[x], sp1[x], sc);
            AddNeighbours(mt0[x], mt1[x], mt0[x + 2], mt1[x + 2], mp0[x], mp1[x], mc);
            for (std::int32_t i = 0; i < rows; ++i) {
                int s = 0;
                int m = 0;
                for (int d = 0; d < 4; ++d) {
                    s |= static_cast<int>((sc[d] >> i) & 1) << d;
                    m |= static_cast<int>((mc[d] >> i) & 1) << d;
                }
                census[static_cast<std::size_t>(x) * height +
                       static_cast<std::size_t>(r * 64 + i)] =
                    static_cast<std::uint8_t>(s + 16 * m);
            }
        }
    }
}
