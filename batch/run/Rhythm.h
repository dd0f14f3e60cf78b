#pragma once
// The rhythm of a run: the dominant period of its shark count over the run's
// second half, found from the periodogram of the count, and the counts of
// the second half, gathered generation by generation as the run goes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The power of `series` at each frequency k = 0 .. n/2 (k whole cycles in
// its n values): |X_k|^2 of its discrete Fourier transform, with the mean
// taken off first, so that the power at 0 is 0.
std::vector<double> Periodogram(std::span<const double> series);

struct Rhythm {
    double period = -1;    // in generations; below 0: no peak stands out
    double amplitude = -1; // in fish; below 0 with the period
};

// The least share of a series' power that its peak must hold to stand out.
constexpr double PeakShare = 0.5;
// The fewest values a series must have for a period.
constexpr std::size_t FewestForPeriod = 8;

// The dominant period of `series`, its values `stride` generations apart,
// over its last values of the longest length whose prime factors are 2, 3,
// 5 and 7 alone (which FFTW transforms fastest; at most a few hundredths of
// it are left out at its start). The peak is the frequency of most power; it stands out when it and
// its two neighbours hold at least PeakShare of the series' power (its variance times its length)
// and the series makes at least two whole cycles of it. The period is refined between the
// frequencies by a parabola through the magnitudes of the peak and its neighbours, and made whole
// where the series repeats itself exactly with the whole period next to it (a sea that cycles); the
// amplitude is half the swing of the wave that holds the power of the peak and its neighbours (A
// for a sine of amplitude A).
Rhythm DominantRhythm(std::span<const double> series, double stride);

// The counts of both species of a run, generation by generation from the
// filled sea, for its second half: from generation ceil(G / 2) to the last,
// G. A run longer than MostSamples generations keeps every second, then
// every fourth... of them, so that at most MostSamples are held.
class RunCounts {
public:
    static constexpr std::size_t MostSamples = std::size_t{1} << 20;

    // Makes room for the counts of a run of up to `generations` generations.
    void Reserve(std::int32_t generations);
    void Add(std::int64_t sharks, std::int64_t minnows);
    // The means over the second half.
    double SharksHalfMean() const;
    double MinnowsHalfMean() const;
    // The rhythm of the shark count over the second half.
    Rhythm SharksRhythm() const;

private:
    // The first sample of the second half.
    std::size_t HalfStart() const;
    static double MeanFrom(const std::vector<std::int64_t>& counts, std::size_t first);

    std::vector<std::int64_t> sharks_;
    std::vector<std::int64_t> minnows_;
    std::int64_t stride_ = 1;      // generations between the samples
    std::int64_t generations_ = 0; // added so far: the last is generations_ - 1
};
