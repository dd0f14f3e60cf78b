#pragma once
// Where a chart's axes are ticked: at round numbers, one, two or five times a
// power of ten apart, so that a reader can tell the values between them.

#include <cmath>
#include <initializer_list>

struct AxisTicks {
    double first = 0; // the lowest tick
    double step = 1;  // between two ticks
    int count = 1;    // ticks from the first on, `step` apart

    double Last() const { return first + step * (count - 1); }
};

// The fewest round ticks, at most `most` of them (2 at least), over the
// range from `lowest` to `highest`: within it, or, with `cover`, reaching
// past it at both ends where it does not end on a tick (for an axis that is
// stretched to its ticks). `whole`: ticks at whole numbers only, for counts.
inline AxisTicks RoundTicks(double lowest, double highest, int most, bool whole, bool cover) {
    most = most < 2 ? 2 : most;
    if (!(highest > lowest)) {
        highest = lowest + 1;
    }
    // Values within a millionth of a step of a tick lie on it: 0.3 / 0.1 is
    // not quite 3 in doubles.
    constexpr double Slack = 1e-6;
    const double span = highest - lowest;
    for (int power = static_cast<int>(std::floor(std::log10(span / most))) - 1;; ++power) {
        for (const double times : {1.0, 2.0, 5.0}) {
            const double step = times * std::pow(10.0, power);
            if (whole && step < 1) {
                continue;
            }
            const double from =
                cover ? std::floor(lowest / step + Slack) : std::ceil(lowest / step - Slack);
            const double to =
                cover ? std::ceil(highest / step - Slack) : std::floor(highest / step + Slack);
            const double count = to - from + 1;
            if (count <= most) {
                return {from * step, step, static_cast<int>(count)};
            }
        }
    }
}
