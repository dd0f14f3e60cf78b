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

using planesea::BandColumns;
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

QUORRIN_PASS_BODY Sums SumBothSpecies(const RowJob& job, std::int32_t first, std::int32_t count) {
    Sums sums{};
    for (int species = 0; species < 2; ++species) {
        auto& triple = sea.triple[species];
        auto& pair = sea.pair[species];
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
                                   std::int32_t count, const RowJob& job) {
    const Word mask = job.mask;
    const Word minnowsToLive[4] = {job.minnowsToLive[0], job.minnowsToLive[1], job.minnowsToLive[2],
                                   job.minnowsToLive[3]};
    const Word sharksToEat[4] = {job.sharksToEat[0], job.sharksToEat[1], job.sharksToEat[2],
                                 job.sharksToEat[3]};
    for (std::int32_t x = 0; x < count; ++x) {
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
QUORRIN_PASS_BODY RowCounts DecideRowBody(const RowJob& job, std::int32_t first,
                                          std::int32_t count) {
    const Sums sums = SumBothSpecies(job, first, count);
    const Word* sharks = job.sharks[1] + first;
    const Word* minnows = job.minnows[1] + first;
    Word* nextSharks = job.nextSharks + first;
    Word* nextMinnows = job.nextMinnows + first;
    DecideWords(sums.triple[0][0], sums.triple[0][1], sums.pair[0][0], sums.pair[0][1],
                sums.triple[1][0], sums.triple[1][1], sums.pair[1][0], sums.pair[1][1], sharks,
                minnows, nextSharks, nextMinnows, count, job);
    // Births land on empty cells and deaths leave fish ones, and no fish
    // turns into the other species: four counts give every figure.
    std::int64_t sharksBorn = 0;
    std::int64_t minnowsBorn = 0;
    std::int64_t sharksDied = 0;
    std::int64_t minnowsDied = 0;
    for (std::int32_t x = 0; x < count; ++x) {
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
                                            Deposit deposit, std::int32_t first,
                                            std::int32_t count) {
    const auto width = static_cast<std::size_t>(sea.width);
    const std::size_t words = sea.sharks.size();
    const Word* sharks = sea.sharks.data();
    const Word* minnows = sea.minnows.data();
    Word* nextSharks = sea.nextSharks.data();
    Word* nextMinnows = sea.nextMinnows.data();
    std::int64_t drawn = 0;
    const auto end = static_cast<std::size_t>(first + count);
    for (auto x = static_cast<std::size_t>(first); x < end; ++x) {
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
RowCounts DecideRowPlain(const RowJob& job, std::int32_t first, std::int32_t count) {
    return DecideRowBody(job, first, count);
}
GenerationChange DrawPlain(const Word* winners, GenerationChange change, Deposit deposit,
                           std::int32_t first, std::int32_t count) {
    return DrawBody(winners, change, deposit, first, count);
}
#ifdef QUORRIN_PLANE_WIDE_CODE
__attribute__((target("arch=x86-64-v3"))) RowCounts
DecideRowAvx2(const RowJob& job, std::int32_t first, std::int32_t count) {
    return DecideRowBody(job, first, count);
}
__attribute__((target("arch=x86-64-v3"))) GenerationChange
DrawAvx2(const Word* winners, GenerationChange change, Deposit deposit, std::int32_t first,
         std::int32_t count) {
    return DrawBody(winners, change, deposit, first, count);
}
__attribute__((target("arch=x86-64-v4,avx512vpopcntdq"))) RowCounts
DecideRowAvx512(const RowJob& job, std::int32_t first, std::int32_t count) {
    return DecideRowBody(job, first, count);
}
__attribute__((target("arch=x86-64-v4,avx512vpopcntdq"))) GenerationChange
DrawAvx512(const Word* winners, GenerationChange change, Deposit deposit, std::int32_t first,
           std::int32_t count) {
    return DrawBody(winners, change, deposit, first, count);
}
#endif

struct Code {
    RowCounts (*decideRow)(const RowJob&, std::int32_t, std::int32_t);
    GenerationChange (*draw)(const Word*, GenerationChange, Deposit, std::int32_t, std::int32_t);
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
    std::int64_t discarded = 0;
    // The sea in bands of columns, in visiting order: the rule decides a
    // band, row of words by row of words, and its draws are handed out while
    // its planes are still in the processor's cache.
    for (std::int32_t first = 0; first < sea.width; first += BandColumns) {
        const std::int32_t count = std::min(BandColumns, sea.width - first);
        std::int64_t due = 0;
        for (std::int32_t r = 0; r < sea.wordRows; ++r) {
            const RowCounts counts = code.decideRow(JobFor(r), first, count);
            change.sharks += counts.sharks;
            change.minnows += counts.minnows;
            change.changedCells += counts.changed;
            due += counts.due;
        }
        // At chance 10 every draw wins: the numbers are drawn but never
        // looked at. Below, the band's draws are looked at once, all
        // together: at 100 x 100 the whole generation's.
        if (chance >= 10) {
            discarded += due;
            continue;
        }
        sea.winners.resize(static_cast<std::size_t>((due + 63) / 64));
        RandomWinners(due, chance, sea.winners.data());
        change = code.draw(sea.winners.data(), change, DepositInUse(), first, count);
    }
    RandomDiscard(discarded);
    return change;
}

void TakePlaneCensus(std::uint8_t* census) {
    const auto height = static_cast<std::size_t>(sea.height);
    for (std::int32_t r = 0; r < sea.wordRows; ++r) {
        const RowJob job = JobFor(r);
        const std::int32_t rows = std::min(64, sea.height - r * 64);
        for (std::int32_t first = 0; first < sea.width; first += BandColumns) {
            const std::int32_t count = std::min(BandColumns, sea.width - first);
            const Sums sums = SumBothSpecies(job, first, count);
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
