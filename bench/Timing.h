#pragma once
// What the benchmarks that time whole processes share: processor seconds of
// a resource usage, and the median of their rounds.

#include <algorithm>
#include <sys/resource.h>
#include <vector>

inline double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
