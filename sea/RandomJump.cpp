#include "sea/RandomJump.h"

#include <NTL/GF2X.h>
#include <NTL/vec_GF2.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The jump ahead of an F2-linear generator, after Haramoto, Matsumoto,
// Nishimura, Panneton and L'Ecuyer, "Efficient Jump Ahead for F2-Linear
// Random Number Generators", INFORMS Journal on Computing 20(3), 2008.
//
// One step of MT19937 is a linear map T over GF(2) on its state: the window
// of 624 words w[k .. k+623] becomes w[k+1 .. k+624], the new word made of
// the upper bit of w[k], the lower 31 of w[k+1] and w[k+397]. Every bit of
// the word sequence obeys the recurrence of T's characteristic polynomial p,
// of degree 19937 (the 31 low bits of w[k] that the step drops are the
// difference to the 19968 bits of the window). For a jump of J steps write
// x^J = a(x) p(x) + q(x) with deg q < 19937: since p(T) sends every window to
// one that differs from zero only in those dropped bits, q(T) s gives the
// window T^J s would, up to them. q(T) s is evaluated by Horner's scheme on
// windows, from q's highest coefficient: step the window once, then add s
// where the coefficient is 1. p itself comes from the Berlekamp-Massey
// algorithm run on one bit of the word sequence (2 x 19937 terms determine a
// recurrence of that degree), and q = x^J mod p from NTL's polynomials over
// GF(2), by repeated squaring.
//
// Finding q costs several times what applying it does (some 20 to 35
// squarings modulo p, each about as dear as the whole of Horner's scheme),
// and stepping the window is cheap: a few hundredths of a nanosecond a word.
// So a jump goes only as far as the last point of a coarse grid below its
// count and steps the rest of the way, and the q of each point of the grid is
// kept for the process once it has been found. The threads of a generation
// jump to nearly the same counts generation after generation, so they find
// their q kept nearly always.

// The stepping and Horner's scheme run in vector code; with a wider
// instruction set at hand, in a copy of their own compiled for it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(QUORRIN_NO_WIDE_VARIANTS)
#define QUORRIN_JUMP_CLONES                                                                        \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define QUORRIN_JUMP_CLONES
#endif

namespace {

constexpr int StateWords = 624;
constexpr int ShiftWords = 397;
constexpr long Degree = 19937;

// Counts up to this are stepped rather than jumped; beyond it the grid's
// spacing is a 64th of the count, between this and GridMost, a power of two.
constexpr std::uint64_t GridLeast = std::uint64_t{1} << 21;
constexpr std::uint64_t GridMost = std::uint64_t{1} << 24;
// The jump polynomials kept, at most: some 2.5 kB each.
constexpr std::size_t KeptMost = 4096;

std::uint32_t Twisted(std::uint32_t upper, std::uint32_t lower, std::uint32_t shifted) {
    const std::uint32_t y = (upper & 0x80000000U) | (lower & 0x7fffffffU);
    return shifted ^ (y >> 1) ^ ((y & 1U) * 0x9908b0dfU);
}

NTL::GF2XModulus MakeModulus() {
    // Any start whose sequence is not zero: the polynomial is irreducible,
    // so the sequence's own is the whole of it.
    const long terms = 2 * Degree;
    std::vector<std::uint32_t> w(static_cast<std::size_t>(StateWords + terms));
    w[0] = 5489U;
    for (int i = 1; i < StateWords; ++i) {
        w[i] = 1812433253U * (w[i - 1] ^ (w[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    }
    NTL::vec_GF2 bits;
    bits.SetLength(terms);
    for (long k = 0; k < terms; ++k) {
        const std::size_t at = static_cast<std::size_t>(k);
        w[at + StateWords] = Twisted(w[at], w[at + 1], w[at + ShiftWords]);
        bits[k] = static_cast<long>(w[at + StateWords] >> 31);
    }
    NTL::GF2X p;
    NTL::MinPolySeq(p, bits, Degree);
    assert(NTL::deg(p) == Degree);
    return NTL::GF2XModulus(p);
}

const NTL::GF2XModulus& Modulus() {
    static const NTL::GF2XModulus modulus = MakeModulus();
    return modulus;
}

// x^J mod p: its coefficients, bit i % 64 of word i / 64 for x^i, up to its
// degree.
struct JumpPolynomial {
    std::vector<std::uint64_t> coefficients;
    long degree = -1;
};

JumpPolynomial FindPolynomial(std::uint64_t steps) {
    NTL::ZZ exponent;
    NTL::conv(exponent, static_cast<unsigned long>(steps));
    NTL::GF2X q;
    NTL::PowerXMod(q, exponent, Modulus());
    JumpPolynomial found;
    found.degree = NTL::deg(q);
    const long words = found.degree / 64 + 1;
    found.coefficients.assign(static_cast<std::size_t>(words), 0);
    static_assert(NTL_BITS_PER_LONG == 64, "NTL's words are 64 bits");
    for (long i = 0; i < words && i < q.xrep.length(); ++i) {
        found.coefficients[static_cast<std::size_t>(i)] = q.xrep[i];
    }
    return found;
}

// The polynomials of the grid's points found so far, for every thread.
struct KeptPolynomials {
    std::mutex lock;
    std::map<std::uint64_t, std::shared_ptr<const JumpPolynomial>> kept;
};

KeptPolynomials& Kept() {
    static KeptPolynomials kept;
    return kept;
}

std::shared_ptr<const JumpPolynomial> PolynomialFor(std::uint64_t steps) {
    KeptPolynomials& all = Kept();
    {
        const std::lock_guard<std::mutex> held(all.lock);
        const auto found = all.kept.find(steps);
        if (found != all.kept.end()) {
            return found->second;
        }
    }
    // Found outside the lock: threads after different points find theirs at
    // once, and two after the same one keep the same polynomial.
    auto found = std::make_shared<const JumpPolynomial>(FindPolynomial(steps));
    const std::lock_guard<std::mutex> held(all.lock);
    if (all.kept.size() < KeptMost) {
        all.kept.emplace(steps, found);
    }
    return found;
}

// The window moved `steps` words on, word by word: a whole block of them at
// a time renewed in place, as the generator itself does, and the rest through
// a window twice as long.
QUORRIN_JUMP_CLONES void StepState(std::uint32_t* __restrict state, std::uint64_t steps) {
    for (; steps >= StateWords; steps -= StateWords) {
        for (int i = 0; i < StateWords - ShiftWords; ++i) {
            state[i] = Twisted(state[i], state[i + 1], state[i + ShiftWords]);
        }
        for (int i = StateWords - ShiftWords; i < StateWords - 1; ++i) {
            state[i] = Twisted(state[i], state[i + 1], state[i + ShiftWords - StateWords]);
        }
        state[StateWords - 1] = Twisted(state[StateWords - 1], state[0], state[ShiftWords - 1]);
    }
    if (steps == 0) {
        return;
    }
    const int rest = static_cast<int>(steps);
    std::uint32_t w[2 * StateWords];
    std::copy(state, state + StateWords, w);
    for (int k = 0; k < rest; ++k) {
        w[k + StateWords] = Twisted(w[k], w[k + 1], w[k + ShiftWords]);
    }
    std::copy(w + rest, w + rest + StateWords, state);
}

// q(T) applied to the window by Horner's scheme, ChunkBits coefficients at
// a time: with the window h so far, h becomes T^ChunkBits h + g(T) s, g the
// chunk's coefficients, and the sums g(T) s of every chunk made first, from
// s, T s, T^2 s, ... . An addition of a whole window for each chunk rather
// than for every coefficient that is 1 makes the scheme several times
// faster. `w` holds every window the scheme passes through: the one after k
// steps is w[k .. k + 623], starting from the empty window.
constexpr int ChunkBits = 6;
constexpr int Chunks = 1 << ChunkBits;

QUORRIN_JUMP_CLONES void ApplyPolynomial(std::uint32_t* __restrict state, const JumpPolynomial& q) {
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(Chunks * StateWords), 0);
    std::uint32_t powers[StateWords + ChunkBits];
    std::copy(state, state + StateWords, powers);
    for (int k = 0; k + 1 < ChunkBits; ++k) {
        powers[k + StateWords] = Twisted(powers[k], powers[k + 1], powers[k + ShiftWords]);
    }
    for (int g = 1; g < Chunks; ++g) {
        // g(T) s is the sum for g less its lowest set bit plus T^bit s.
        const int bit = std::countr_zero(static_cast<unsigned>(g));
        const std::uint32_t* __restrict rest =
            sums.data() + static_cast<std::size_t>(g & (g - 1)) * StateWords;
        std::uint32_t* __restrict sum = sums.data() + static_cast<std::size_t>(g) * StateWords;
        for (int j = 0; j < StateWords; ++j) {
            sum[j] = rest[j] ^ powers[bit + j];
        }
    }
    const long chunks = q.degree / ChunkBits + 1;
    std::vector<std::uint32_t> w(static_cast<std::size_t>(StateWords + chunks * ChunkBits), 0);
    const std::uint64_t* coefficients = q.coefficients.data();
    const long words = static_cast<long>(q.coefficients.size());
    for (long c = chunks - 1; c >= 0; --c) {
        const auto k = static_cast<std::size_t>((chunks - 1 - c) * ChunkBits);
        for (std::size_t i = k; i < k + ChunkBits; ++i) {
            w[i + StateWords] = Twisted(w[i], w[i + 1], w[i + ShiftWords]);
        }
        const long first = c * ChunkBits;
        std::uint64_t bits = coefficients[first / 64] >> (first % 64);
        if (first % 64 > 64 - ChunkBits && first / 64 + 1 < words) {
            bits |= coefficients[first / 64 + 1] << (64 - first % 64);
        }
        const auto g = static_cast<std::size_t>(bits & (Chunks - 1));
        if (g != 0) {
            std::uint32_t* __restrict window = w.data() + k + ChunkBits;
            const std::uint32_t* __restrict sum = sums.data() + g * StateWords;
            for (int j = 0; j < StateWords; ++j) {
                window[j] ^= sum[j];
            }
        }
    }
    const auto end = static_cast<std::ptrdiff_t>(chunks * ChunkBits);
    std::copy(w.begin() + end, w.begin() + end + StateWords, state);
}

} // namespace

void JumpMersenneState(std::uint32_t* state, std::uint64_t steps) {
    if (steps <= GridLeast) {
        StepState(state, steps);
        return;
    }
    const std::uint64_t grid = std::clamp(std::bit_floor(steps) / 64, GridLeast, GridMost);
    const std::uint64_t point = steps / grid * grid;
    ApplyPolynomial(state, *PolynomialFor(point));
    StepState(state, steps - point);
}
