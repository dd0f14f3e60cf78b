// Many generations of turbulent seas with a display that does nothing: the
// simulation's memory must not grow, however long it runs.
#include "RecordingDisplay.h"
#include "sea/Generation.h"
#include "sea/RandomSource.h"
#include "sea/Seeding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Read with plain system calls into the stack, so that taking the figure
// allocates nothing itself.
long ResidentKiB() {
    char text[128] = {};
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0) {
        return -1;
    }
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    long sizePages = 0;
    long residentPages = -1;
    if (length <= 0 || std::sscanf(text, "%ld %ld", &sizePages, &residentPages) != 2) {
        return -1;
    }
    return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

TEST(Soak, HundredsOfThousandsOfGenerationsKeepTheResidentMemory) {
    constexpr int Generations = 300'000;
    constexpr int GenerationsPerSea = 3'000;
    ResetSeaForTest();
    recording::enabled = false;
    // The first reading brings in what reading needs (the C library's number
    // parsing): take it before the figures that are compared.
    ResidentKiB();
    long warmedUp = 0;
    for (int generation = 0; generation < Generations; ++generation) {
        if (generation % GenerationsPerSea == 0) {
            birthChance = 1 + (generation / GenerationsPerSea) % 10;
            ++recording::clockSeconds; // a sea of its own each time
            ScatterRandomFish();
        }
        ComputeNextGeneration();
        CommitGeneration();
        // Measured once every birth chance has had a sea of its own.
        if (generation == Generations / 10) {
            warmedUp = ResidentKiB();
        }
    }
    const long atEnd = ResidentKiB();
    ASSERT_GT(warmedUp, 0);
    // The tallies, exact after the last scatter, still match the sea after
    // its generations: no birth or death went uncounted.
    int sharks = 0;
    int minnows = 0;
    for (const auto& column : currentSea) {
        for (const Cell& cell : column) {
            sharks += cell.kind == Shark ? 1 : 0;
            minnows += cell.kind == Minnow ? 1 : 0;
        }
    }
    EXPECT_EQ(sharkCount, sharks);
    EXPECT_EQ(minnowCount, minnows);
    RecordProperty("ResidentKiBAfterWarmUp", static_cast<int>(warmedUp));
    RecordProperty("ResidentKiBAtEnd", static_cast<int>(atEnd));
    EXPECT_EQ(atEnd, warmedUp) << "resident memory grew from " << warmedUp << " KiB to " << atEnd
                               << " KiB";
}
