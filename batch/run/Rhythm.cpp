#include "batch/run/Rhythm.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

struct FftwFree {
    void operator()(void* memory) const { fftw_free(memory); }
};

// The longest length up to `n` whose prime factors are 2, 3, 5 and 7 alone,
// which FFTW transforms fastest; such lengths lie close together (15000
// below 15001, whose factor 2143 would take FFTW three times as long).
std::size_t SmoothLength(std::size_t n) {
    for (;; --n) {
        std::size_t rest = n;
        for (const std::size_t prime : {2u, 3u, 5u, 7u}) {
            while (rest % prime == 0) {
                rest /= prime;
            }
        }
        if (rest == 1) {
            return n;
        }
    }
}

// Whether every value of `series` comes again `period` values on.
bool Repeats(std::span<const double> series, std::size_t period) {
    for (std::size_t i = 0; i + period < series.size(); ++i) {
        if (series[i] != series[i + period]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<double> Periodogram(std::span<const double> series) {
    const std::size_t n = series.size();
    if (n == 0) {
        return {};
    }
    double mean = 0;
    for (const double value : series) {
        mean += value;
    }
    mean /= static_cast<double>(n);
    // FFTW's own memory, so that its alignment, and with it the plan and the
    // sums it makes, is the same from run to run.
    const std::unique_ptr<double, FftwFree> in(fftw_alloc_real(n));
    const std::unique_ptr<fftw_complex, FftwFree> out(fftw_alloc_complex(n / 2 + 1));
    if (!in || !out) {
        throw std::bad_alloc();
    }
    const int size = static_cast<int>(n);
    fftw_plan plan = fftw_plan_dft_r2c_1d(size, in.get(), out.get(), FFTW_ESTIMATE);
    for (std::size_t i = 0; i < n; ++i) {
        in.get()[i] = series[i] - mean;
    }
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> power(n / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double re = out.get()[k][0];
        const double im = out.get()[k][1];
        power[k] = re * re + im * im;
    }
    power[0] = 0;
    return power;
}

Rhythm DominantRhythm(std::span<const double> given, double stride) {
    if (given.size() < FewestForPeriod) {
        return {};
    }
    const std::size_t n = SmoothLength(given.size());
    const std::span<const double> series = given.subspan(given.size() - n);
    const std::vector<double> power = Periodogram(series);
    const std::size_t top = n / 2;
    // Each frequency below n/2 stands for itself and its mirror image.
    const auto weight = [&](std::size_t k) { return 2 * k == n ? 1.0 : 2.0; };
    double total = 0;
    std::size_t peak = 1;
    for (std::size_t k = 1; k <= top; ++k) {
        total += weight(k) * power[k];
        if (power[k] > power[peak]) {
            peak = k;
        }
    }
    if (!(total > 0) || peak < 2) {
        return {};
    }
    double held = 0;
    for (std::size_t k = peak - 1; k <= std::min(peak + 1, top); ++k) {
        held += weight(k) * power[k];
    }
    if (held < PeakShare * total) {
        return {};
    }
    double shift = 0;
    if (peak + 1 <= top) {
        const double before = std::sqrt(power[peak - 1]);
        const double at = std::sqrt(power[peak]);
        const double after = std::sqrt(power[peak + 1]);
        const double bend = 2 * at - before - after;
        if (bend > 0) {
            shift = std::clamp((after - before) / (2 * bend), -0.5, 0.5);
        }
    }
    double samples = static_cast<double>(n) / (static_cast<double>(peak) + shift);
    // A sea that cycles repeats its counts exactly: the whole period next to
    // the estimate that the series repeats with is the period itself.
    for (const double whole : {std::floor(samples), std::ceil(samples)}) {
        if (whole >= 2 && 2 * whole <= static_cast<double>(n) &&
            Repeats(series, static_cast<std::size_t>(whole))) {
            samples = whole;
            break;
        }
    }
    Rhythm rhythm;
    rhythm.period = samples * stride;
    // Half the swing of the wave: a sine of amplitude A holds n^2 A^2 / 2 of
    // the power; counts that go up and down by A every generation, n^2 A^2.
    rhythm.amplitude = std::sqrt((2 * peak == n ? 1 : 2) * held) / static_cast<double>(n);
    return rhythm;
}

void RunCounts::Reserve(std::int32_t generations) {
    const std::size_t samples =
        std::min(static_cast<std::size_t>(std::max(generations, 0)) + 1, MostSamples);
    sharks_.reserve(samples);
    minnows_.reserve(samples);
}

void RunCounts::Add(std::int64_t sharks, std::int64_t minnows) {
    if (generations_++ % stride_ != 0) {
        return;
    }
    if (sharks_.size() == MostSamples) {
        for (std::size_t i = 0; 2 * i < sharks_.size(); ++i) {
            sharks_[i] = sharks_[2 * i];
            minnows_[i] = minnows_[2 * i];
        }
        sharks_.resize(MostSamples / 2);
        minnows_.resize(MostSamples / 2);
        stride_ *= 2;
        if ((generations_ - 1) % stride_ != 0) {
            return;
        }
    }
    sharks_.push_back(sharks);
    minnows_.push_back(minnows);
}

std::size_t RunCounts::HalfStart() const {
    const std::int64_t last = generations_ - 1;
    const std::int64_t first = (last + 1) / 2;
    return static_cast<std::size_t>((first + stride_ - 1) / stride_);
}

double RunCounts::MeanFrom(const std::vector<std::int64_t>& counts, std::size_t first) {
    if (first >= counts.size()) {
        return 0;
    }
    __extension__ __int128 sum = 0;
    for (std::size_t i = first; i < counts.size(); ++i) {
        sum += counts[i];
    }
    return static_cast<double>(sum) / static_cast<double>(counts.size() - first);
}

double RunCounts::SharksHalfMean() const {
    return MeanFrom(sharks_, HalfStart());
}

double RunCounts::MinnowsHalfMean() const {
    return MeanFrom(minnows_, HalfStart());
}

Rhythm RunCounts::SharksRhythm() const {
    const std::size_t first = std::min(HalfStart(), sharks_.size());
    std::vector<double> half(sharks_.begin() + static_cast<std::ptrdiff_t>(first), sharks_.end());
    return DominantRhythm(half, static_cast<double>(stride_));
}
