#pragma once
// A progress bar on stderr: runs done of all, generations per second and
// the time left, redrawn on one line a few times a second.

#include "batch/run/Sweep.h"

#include <chrono>
#include <cstdio>
#include <functional>

class ProgressBar {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Onto `out`, timed by `clock`: stderr and the steady clock for the tool.
    explicit ProgressBar(std::FILE* out = stderr, Clock clock = std::chrono::steady_clock::now);
    void Show(const SweepProgress& progress);
    // Shows the last figures and ends the line.
    void Finish();

private:
    void Draw(const SweepProgress& progress);
    std::FILE* out_;
    Clock clock_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point drawn_{};
    SweepProgress last_{0, 0, 0};
    bool shown_ = false;
};
