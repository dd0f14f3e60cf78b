#include "sea/RandomJump.h"

#include <NTL/GF2X.h>
#include <NTL/vec_GF2.h>

#include <cassert>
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

namespace {

constexpr int StateWords = 624;
constexpr int ShiftWords = 397;
constexpr long Degree = 19937;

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

} // namespace

void JumpMersenneState(std::uint32_t* state, std::uint64_t steps) {
    if (steps == 0) {
        return;
    }
    NTL::ZZ exponent;
    NTL::conv(exponent, static_cast<unsigned long>(steps));
    NTL::GF2X q;
    NTL::PowerXMod(q, exponent, Modulus());
    const long top = NTL::deg(q);
    // w holds every window Horner's scheme passes through: the one after k
    // steps is w[k .. k + 623].
    std::vector<std::uint32_t> w(static_cast<std::size_t>(StateWords + top));
    std::copy(state, state + StateWords, w.begin());
    const auto* coefficients = q.xrep.elts();
    for (long i = top - 1; i >= 0; --i) {
        const auto k = static_cast<std::size_t>(top - 1 - i);
        w[k + StateWords] = Twisted(w[k], w[k + 1], w[k + ShiftWords]);
        if (((coefficients[i / NTL_BITS_PER_LONG] >> (i % NTL_BITS_PER_LONG)) & 1) != 0) {
            std::uint32_t* window = w.data() + k + 1;
            for (int j = 0; j < StateWords; ++j) {
                window[j] ^= state[j];
            }
        }
    }
    std::copy(w.begin() + top, w.begin() + top + StateWords, state);
}
