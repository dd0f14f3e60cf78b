// The progress bar's words against a clock the test sets: the runs done of
// all, the generations a second since the start, and the time left at that
// rate of runs; redrawn no more often than five times a second.
#include "batch/commands/ProgressBar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace std::chrono_literals;

// What the bar wrote since the last look.
class Caught {
public:
    Caught() : out_(open_memstream(&text_, &size_)) {}
    ~Caught() {
        std::fclose(out_);
        std::free(text_);
    }
    Caught(const Caught&) = delete;
    Caught& operator=(const Caught&) = delete;
    std::FILE* Stream() const { return out_; }
    std::string New() {
        std::fflush(out_);
        std::string all(text_, size_);
        std::string added = all.substr(seen_);
        seen_ = all.size();
        return added;
    }

private:
    char* text_ = nullptr;
    std::size_t size_ = 0;
    std::size_t seen_ = 0;
    std::FILE* out_;
};

std::string Line(const std::string& bar, const std::string& words) {
    return "\r[" + bar + "] " + words + "\033[K";
}

TEST(ProgressBarTest, SaysTheRunsTheRateAndTheTimeLeftAsTheClockSays) {
    const auto start = std::chrono::steady_clock::time_point{} + 1000h;
    auto now = start;
    Caught caught;
    ProgressBar bar(caught.Stream(), [&] { return now; });
    const struct {
        std::chrono::milliseconds at; // since the bar was made
        SweepProgress progress;
        std::string drawn; // nothing when it is too soon after the last
    } steps[] = {
        {0ms, {0, 20, 0}, Line(std::string(24, '-'), "0/20 runs  0 gen/s  --:-- left")},
        {100ms, {1, 20, 50}, ""},
        // A quarter of the runs in 10 s: 30 s left; 1000 generations in 10 s.
        {10s,
         {5, 20, 1000},
         Line("######" + std::string(18, '-'), "5/20 runs  100 gen/s  0:30 left")},
        {10100ms, {6, 20, 1200}, ""},
        // Half in 4000 s: as long again, past the hour.
        {4000s,
         {10, 20, 6000000},
         Line(std::string(12, '#') + std::string(12, '-'), "10/20 runs  1.5k gen/s  1:06:40 left")},
        // Three quarters in 5000 s: 1667 s left; 20 billion generations.
        {5000s,
         {15, 20, 20000000000},
         Line(std::string(18, '#') + std::string(6, '-'), "15/20 runs  4.0M gen/s  27:47 left")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at.count());
        now = start + step.at;
        bar.Show(step.progress);
        EXPECT_EQ(caught.New(), step.drawn);
    }
    // The end shows the last figures, those held back too, and ends the line.
    now = start + 5000s;
    bar.Show({20, 20, 25000000000});
    EXPECT_EQ(caught.New(), "");
    bar.Finish();
    EXPECT_EQ(caught.New(), Line(std::string(24, '#'), "20/20 runs  5.0M gen/s  0:00 left") + "\n");
}

TEST(ProgressBarTest, ABarNeverShownWritesNothingAtTheEnd) {
    Caught caught;
    ProgressBar bar(caught.Stream(), [] { return std::chrono::steady_clock::time_point{}; });
    bar.Finish();
    EXPECT_EQ(caught.New(), "");
}

} // namespace
