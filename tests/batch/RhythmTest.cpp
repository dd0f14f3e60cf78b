// A run's rhythm: the periodogram against a plainly written discrete Fourier
// transform, the dominant period of series whose period is known, the means
// of a run's second half, and the period of a small sea that cycles.
#include "batch/run/Rhythm.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The power |X_k|^2 at k = 0 .. n/2 of the series less its mean, summed
// term by term.
std::vector<double> PlainPeriodogram(const std::vector<double>& series) {
    const std::size_t n = series.size();
    double mean = 0;
    for (const double value : series) {
        mean += value;
    }
    // With the mean taken out, the power at k = 0 is nothing but rounding; left in, the level of
    // the series would swamp the other powers. The series must hold at least one value, as its
    // length divides here.
    mean /= static_cast<double>(n);
    // The values are real, so the powers above n/2 mirror those below and are left out: 7 values
    // give 4 powers, 64 give 33.
    std::vector<double> power(n / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k) {
        double re = 0;
        double im = 0;
        for (std::size_t t = 0; t < n; ++t) {
            const double angle =
                2 * std::numbers::pi * static_cast<double>(k * t) / static_cast<double>(n);
            re += (series[t] - mean) * std::cos(angle);
            im -= (series[t] - mean) * std::sin(angle);
        }
        power[k] = re * re + im * im;
    }
    return power;
}

// Numbers that look like noise: a linear congruential generator's.
std::vector<double> Noise(std::size_t n, std::uint32_t state) {
    std::vector<double> values;
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the same start state gives the same series on
        // every platform.
        state = state * 1664525u + 1013904223u;
        // The high 16 bits are taken because the low bits of such a generator repeat after a few
        // steps; the values run from 0 to just under 100.
        values.push_back(static_cast<double>(state >> 16) / 65536.0 * 100);
    }
    return values;
}

// A sine sampled once a step around `level`. The phase of 0.3 keeps the first sample off the level
// itself.
std::vector<double> Wave(std::size_t n, double period, double amplitude, double level) {
    std::vector<double> values;
    for (std::size_t t = 0; t < n; ++t) {
        values.push_back(
            level +
            amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(t) / period + 0.3));
    }
    return values;
}

// The length need not be a multiple of the cycle, which must not be empty: 7, 7, 5 over 101 values
// is 33 whole cycles and then 7, 7.
std::vector<double> Repeated(const std::vector<double>& cycle, std::size_t n) {
    std::vector<double> values;
    for (std::size_t t = 0; t < n; ++t) {
        values.push_back(cycle[t % cycle.size()]);
    }
    return values;
}

} // namespace

TEST(RhythmTest, ThePeriodogramIsThePlainTransformsPower) {
    // The lengths take in the smallest, a power of two, odd primes and a number of many factors,
    // so that the fast transform is held to the plain one whatever the length divides by.
    for (const std::size_t n : {1u, 2u, 7u, 64u, 101u, 360u}) {
        const std::vector<double> series = Noise(n, static_cast<std::uint32_t>(n));
        const std::vector<double> fast = Periodogram(series);
        const std::vector<double> plain = PlainPeriodogram(series);
        ASSERT_EQ(fast.size(), plain.size()) << n;
        // The tolerance scales with the largest power, since a bin near zero carries rounding from
        // the big terms that cancelled in it. The floor of 1 serves a series of one value, whose
        // only power is 0.
        double largest = 1;
        for (const double power : plain) {
            largest = std::max(largest, power);
        }
        for (std::size_t k = 0; k < plain.size(); ++k) {
            EXPECT_NEAR(fast[k], plain[k], 1e-9 * largest) << "n " << n << " k " << k;
        }
    }
}

TEST(RhythmTest, TheDominantPeriodOfSeriesWhosePeriodIsKnown) {
    // The amplitude is checked only where the series holds whole cycles, such as 200 values of
    // period 12.5. It is half the swing: 1 for counts going between 12 and 14.
    struct Case {
        const char* name;
        std::vector<double> series;
        // Generations from one value to the next; the period is told in generations, so a cycle of
        // 3 values at stride 4 has period 12.
        double stride;
        double period;    // below 0: none stands out
        double within;    // of the period
        double amplitude; // below 0: not checked
    } cases[] = {
        {"a sine of period 7 over 10 cycles", Wave(70, 7, 5, 100), 1, 7, 1e-9, 5},
        {"a sine of period 12.5 over 16 cycles", Wave(200, 12.5, 2, 50), 1, 12.5, 1e-9, 2},
        {"a sine whose period does not divide the series", Wave(100, 7.3, 5, 100), 1, 7.3, 0.15,
         -1},
        {"a sine with noise on it",
         [] {
             std::vector<double> values = Wave(400, 20, 30, 500);
             const std::vector<double> noise = Noise(400, 7);
             for (std::size_t i = 0; i < values.size(); ++i) {
                 // The noise is centred and scaled to within 10 either way, against a sine of
                 // amplitude 30.
                 values[i] += (noise[i] - 50) * 0.2;
             }
             return values;
         }(),
         1, 20, 0.01, -1},
        {"counts that alternate", Repeated({12, 14}, 100), 1, 2, 0, 1},
        {"counts that alternate over an odd length", Repeated({12, 14}, 101), 1, 2, 0, -1},
        {"counts that cycle in 3 over an odd length", Repeated({7, 7, 5}, 101), 1, 3, 0, -1},
        {"a cycle of 3 sampled every 4th generation", Repeated({7, 7, 5}, 90), 4, 12, 0, -1},
        {"a constant count", std::vector<double>(64, 9), 1, -1, 0, -1},
        {"a count that only grows",
         [] {
             std::vector<double> values;
             for (int t = 0; t < 64; ++t) {
                 values.push_back(t);
             }
             return values;
         }(),
         1, -1, 0, -1},
        {"noise", Noise(500, 11), 1, -1, 0, -1},
        {"a single cycle", Wave(64, 64, 5, 10), 1, -1, 0, -1},
        {"too few values", Repeated({1, 2}, FewestForPeriod - 1), 1, -1, 0, -1},
    };
    for (const Case& c : cases) {
        const Rhythm rhythm = DominantRhythm(c.series, c.stride);
        if (c.period < 0) {
            EXPECT_LT(rhythm.period, 0) << c.name;
            EXPECT_LT(rhythm.amplitude, 0) << c.name;
            continue;
        }
        // `within` is an absolute distance in generations, and 0 demands the exact period.
        EXPECT_NEAR(rhythm.period, c.period, c.within) << c.name;
        if (c.amplitude >= 0) {
            EXPECT_NEAR(rhythm.amplitude, c.amplitude, 1e-3 * c.amplitude) << c.name;
        }
    }
}

TEST(RhythmTest, TheSecondHalfRunsFromHalfTheLastGenerationOn) {
    // Generations 0..4: the second half is 2, 3, 4; generations 0..5: 3, 4, 5.
    RunCounts even;
    RunCounts odd;
    // The means wanted are of sharks 3, 4, 5 and minnows 20, 30, 40 for the shorter run, and of
    // sharks 4, 5, 6 and minnows 30, 40, 50 for the longer.
    for (int g = 0; g <= 5; ++g) {
        if (g <= 4) {
            even.Add(g + 1, 10 * g);
        }
        odd.Add(g + 1, 10 * g);
    }
    EXPECT_DOUBLE_EQ(even.SharksHalfMean(), 4);
    EXPECT_DOUBLE_EQ(even.MinnowsHalfMean(), 30);
    EXPECT_DOUBLE_EQ(odd.SharksHalfMean(), 5);
    EXPECT_DOUBLE_EQ(odd.MinnowsHalfMean(), 40);
    // A single generation is its own second half, and is too little for a period.
    RunCounts one;
    one.Add(7, 8);
    EXPECT_DOUBLE_EQ(one.SharksHalfMean(), 7);
    EXPECT_LT(one.SharksRhythm().period, 0);

    // A run longer than the samples held keeps every second generation: its
    // period is still told in generations, and its means are of the
    // generations kept (40, 45, 38 of the cycle).
    RunCounts longRun;
    const std::int64_t generations = 3 * static_cast<std::int64_t>(RunCounts::MostSamples) / 2;
    const std::int64_t cycle[] = {40, 42, 45, 41, 38, 36};
    for (std::int64_t g = 0; g < generations; ++g) {
        longRun.Add(cycle[g % 6], 100);
    }
    EXPECT_DOUBLE_EQ(longRun.SharksRhythm().period, 6);
    EXPECT_DOUBLE_EQ(longRun.MinnowsHalfMean(), 100);
    // The mean of 40, 45 and 38; over all six counts of the cycle it would be about 40.33, so this
    // tells which generations were kept.
    EXPECT_DOUBLE_EQ(longRun.SharksHalfMean(), 41);
}

// A small sea under a certain birth settles into a cycle: the summary's
// period is the one its counts repeat with, found plainly from its table.
TEST(RhythmTest, ASmallSeaThatCyclesHasThePeriodOfItsCounts) {
    TempFolder folder;
    const ToolResult result = RunTool({"--size", "6x6", "--chance", "10", "--seed", "1-2",
                                       "--generations", "200", "--quiet", "--out", folder / "t.csv",
                                       "--summary", folder / "s.csv", "--outcome-columns"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::vector<std::int64_t>> sharks(2);
    std::istringstream table(ReadFile(folder / "t.csv"));
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        long long seed = 0;
        int generation = 0;
        long long count = 0;
        // The 10 in the format also holds each row to the chance asked for; columns after the
        // third are not read.
        ASSERT_EQ(std::sscanf(line.c_str(), "10,%lld,%d,%lld", &seed, &generation, &count), 3);
        sharks[static_cast<std::size_t>(seed - 1)].push_back(count);
    }
    std::vector<std::string> periods;
    for (const std::vector<std::int64_t>& counts : sharks) {
        // Generations 0 to 200, both ends counted.
        ASSERT_EQ(counts.size(), 201u);
        std::size_t period = 1;
        const auto repeats = [&](std::size_t p) {
            // Only generations from 100 on are compared, leaving the sea the first half of the run
            // to settle.
            for (std::size_t g = 100; g + p < counts.size(); ++g) {
                if (counts[g] != counts[g + p]) {
                    return false;
                }
            }
            return true;
        };
        // Counting up from 1 finds the shortest period, not a multiple of it. The loop ends by 101
        // at the latest, where no pair is left to compare.
        while (!repeats(period)) {
            ++period;
        }
        // A period of 1 would be a constant count, which has no rhythm to find.
        ASSERT_GE(period, 2u);
        periods.push_back(std::to_string(period) + ".000");
    }
    // Pinning both periods keeps the check below from passing on seas that no longer cycle this
    // way.
    EXPECT_EQ(periods, (std::vector<std::string>{"2.000", "3.000"}));
    const std::vector<std::string> summary = Lines(ReadFile(folder / "s.csv"));
    ASSERT_EQ(summary.size(), 3u);
    for (std::size_t run = 0; run < 2; ++run) {
        const std::string& row = summary[run + 1];
        const std::size_t outcome = row.find(",coexisting,");
        ASSERT_NE(outcome, std::string::npos) << row;
        // The field straight after the outcome is the one compared, so both runs must also end
        // with the outcome coexisting.
        const std::string rhythm = row.substr(outcome + std::string(",coexisting,").size());
        EXPECT_EQ(rhythm.substr(0, rhythm.find(',')), periods[run]) << row;
    }
}
