/*
 * Brings the program into a chosen state by clicking its buttons, then polls the screen until the
 * effect shows. Each entry of the table waits after every click, so a test starts from a state
 * that has been seen, not just requested.
 */
#include "WindowStates.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {

bool WaitForRandomSea(Program& program) {
    return xsession::WaitUntil(
        [&] {
            xsession::Image sea = program.GrabSea();
            std::size_t navy = sea.Count(Navy), red = sea.Count(Red), aqua = sea.Count(Aqua);
            // The sum rules out a half-painted sea: one pixel of a fourth colour keeps it below
            // the total and the wait goes on.
            return navy > 0 && red > 0 && aqua > 0 && navy + red + aqua == sea.Pixels().size();
        },
        kLong);
}

bool WaitForPositiveCount(Program& program) {
    return xsession::WaitUntil([&] { return Number(program.CopyText(kEditIterations)) > 0; }, kLong,
                               200ms);
}

const WindowState kWindowStates[3] = {
    {"running",
     [](Program& program) {
         program.Click(kButtonRandomFish);
         ASSERT_TRUE(WaitForRandomSea(program));
         program.Click(kButtonRun);
         ASSERT_TRUE(WaitForPositiveCount(program));
     }},
    {"paused after a Step",
     [](Program& program) {
         program.Click(kButtonRandomFish);
         ASSERT_TRUE(WaitForRandomSea(program));
         program.Click(kButtonStep);
         ASSERT_EQ(program.WaitForText(kEditIterations, "1"), "1");
     }},
    {"with no loop active",
     [](Program& program) {
         program.Click(kButtonEmptyTheSea);
         ASSERT_EQ(program.WaitForSea(UniformSea(Navy)), "");
     }},
};

} // namespace e2e
