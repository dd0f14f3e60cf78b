/*
 * Draws a sweep's progress as one terminal line that is rewritten in place. Show keeps the newest
 * figures and draws them unless the last draw was under 200 ms ago; Finish draws the kept figures
 * once more, so the end state appears even if Show skipped it. Draw works out the rate and time
 * left from the clock reading taken at construction.
 */
#include "batch/commands/ProgressBar.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr auto Interval = std::chrono::milliseconds(200);
constexpr int BarWidth = 24;

// Rounds to the nearest second: 59.5 gives 1:00, and 3725 gives 1:02:05.
std::string Duration(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string Rate(double perSecond) {
    char text[32];
    if (perSecond >= 1e6) {
        std::snprintf(text, sizeof text, "%.1fM", perSecond / 1e6);
    } else if (perSecond >= 1e3) {
        std::snprintf(text, sizeof text, "%.1fk", perSecond / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.0f", perSecond);
    }
    return text;
}

} // namespace

ProgressBar::ProgressBar(std::FILE* out, Clock clock)
    : out_(out), clock_(std::move(clock)), started_(clock_()) {}

void ProgressBar::Show(const SweepProgress& progress) {
    last_ = progress;
    const auto now = clock_();
    // The first call passes whatever the clock says, as nothing is shown yet.
    if (shown_ && now - drawn_ < Interval) {
        return;
    }
    drawn_ = now;
    Draw(progress);
}

void ProgressBar::Finish() {
    // If Show was never called, nothing is written, not even the newline.
    if (shown_) {
        Draw(last_);
        std::fputc('\n', out_);
    }
}

void ProgressBar::Draw(const SweepProgress& progress) {
    const double elapsed = std::chrono::duration<double>(clock_() - started_).count();
    const double fraction = progress.runsTotal > 0 ? static_cast<double>(progress.runsDone) /
                                                         static_cast<double>(progress.runsTotal)
                                                   : 1.0;
    const int filled = static_cast<int>(fraction * BarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(BarWidth, '-');
    // After 10 s with a quarter done, 10 / 0.25 - 10 leaves 30 s. With no run done the division
    // would be by zero.
    const std::string left =
        progress.runsDone > 0 ? Duration(elapsed / fraction - elapsed) + " left" : "--:-- left";
    const std::string rate =
        elapsed > 0 ? Rate(static_cast<double>(progress.generationsDone) / elapsed) : "0";
    // The closing escape erases what a longer previous line left behind.
    std::fprintf(out_, "\r[%s] %lld/%lld runs  %s gen/s  %s\033[K", bar.c_str(),
                 static_cast<long long>(progress.runsDone),
                 static_cast<long long>(progress.runsTotal), rate.c_str(), left.c_str());
    std::fflush(out_);
    shown_ = true;
}
