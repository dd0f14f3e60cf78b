#pragma once
// The benchmarks' display does nothing, and their clock always reads
// BenchSeed: Randomize always starts the stream of that seed.

#include <cstdint>

constexpr std::int64_t BenchSeed = 20'000'000;
