// An axis is ticked at round numbers: one, two or five times a power of ten
// apart, as few as say the range, within it or stretched to cover it.
#include "batch/drawing/ChartTicks.h"

#include <gtest/gtest.h>

namespace {

struct TicksCase {
    double lowest;
    double highest;
    int most;
    bool whole;
    bool cover;
    double first;
    double step;
    int count;
};

TEST(ChartTicksTest, RoundTicksForRangesOfEverySize) {
    const TicksCase cases[] = {
        // The generations of a run of 225, no longer ticked at 56 and 112.
        {0, 225, 6, true, false, 0, 50, 5},
        {0, 225, 12, true, false, 0, 20, 12},
        {0, 60, 6, true, false, 0, 20, 4},
        // Whole numbers only: a range of one is ticked at its ends, never at halves.
        {0, 1, 6, true, false, 0, 1, 2},
        {0, 3, 11, true, false, 0, 1, 4},
        // Shares of the sea below one, ticked at tenths without drifting.
        {0, 0.3, 4, false, false, 0, 0.1, 4},
        {0, 1, 6, false, false, 0, 0.2, 6},
        // A range that starts off a tick is ticked from the first round number in it.
        {3, 9, 6, true, false, 4, 2, 3},
        {1, 10, 11, true, false, 1, 1, 10},
        // The largest generation limit.
        {0, 2147483647, 6, true, false, 0, 5e8, 5},
        // Covered: a count axis reaching to the round number at or above its highest.
        {0, 9712, 6, true, true, 0, 2000, 6},
        {0, 100, 6, true, true, 0, 20, 6},
        {0, 21.5, 6, false, true, 0, 5, 6},
        {0, 20, 6, true, true, 0, 5, 5},
        // An empty range is ticked as if it were one wide.
        {5, 5, 6, true, true, 5, 1, 2},
    };
    for (const TicksCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.lowest << " to " << c.highest << ", at most " << c.most
                     << (c.whole ? ", whole" : "") << (c.cover ? ", covered" : ""));
        const AxisTicks ticks = RoundTicks(c.lowest, c.highest, c.most, c.whole, c.cover);
        EXPECT_DOUBLE_EQ(ticks.first, c.first);
        EXPECT_DOUBLE_EQ(ticks.step, c.step);
        EXPECT_EQ(ticks.count, c.count);
        EXPECT_LE(ticks.count, c.most);
        if (c.cover) {
            EXPECT_LE(ticks.first, c.lowest);
            EXPECT_GE(ticks.Last(), c.highest);
        } else {
            EXPECT_GE(ticks.first, c.lowest);
            EXPECT_LE(ticks.Last(), c.highest + 1e-9);
        }
    }
}

} // namespace
