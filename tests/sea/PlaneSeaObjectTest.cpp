// The plane sea as an object of its own: the same generations as the
// process's sea on the same stream, its stream its own, and the same result
// for any number of threads, with each code the processor can run forced.
#include "sea/PlaneSea.h"
#include "sea/PlaneSeaInternal.h"
#include "sea/RandomSource.h"
#include "sea/RandomSourceInternal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Kinds = std::vector<std::uint8_t>; // [x * height + y]

Kinds RandomKinds(std::int32_t width, std::int32_t height, int fishPercent, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    Kinds kinds(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (auto& kind : kinds) {
        kind = percent(generator) < fishPercent
                   ? static_cast<std::uint8_t>(percent(generator) < 50 ? Shark : Minnow)
                   : static_cast<std::uint8_t>(Empty);
    }
    return kinds;
}

Kinds ObjectKinds(const PlaneSea& sea) {
    Kinds kinds(static_cast<std::size_t>(sea.Width()) * static_cast<std::size_t>(sea.Height()));
    sea.Read(kinds.data());
    return kinds;
}

Kinds ProcessKinds() {
    Kinds kinds(static_cast<std::size_t>(PlaneSeaWidth()) *
                static_cast<std::size_t>(PlaneSeaHeight()));
    ReadPlaneSea(kinds.data());
    return kinds;
}

bool SameChange(const GenerationChange& a, const GenerationChange& b) {
    return a.sharks == b.sharks && a.minnows == b.minnows && a.changedCells == b.changedCells;
}

struct Case {
    std::int32_t width;
    std::int32_t height;
    SeaRule rule;
    std::int32_t chance; // parts of ten thousand
};

std::string Describe(const Case& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " thresholds " +
           std::to_string(c.rule.minnowsToLive) + "/" + std::to_string(c.rule.sharksToEat) +
           " chance " + std::to_string(c.chance);
}

TEST(PlaneSeaObject, GenerationsAreTheProcessSeasOnTheSameStream) {
    const Case cases[] = {{3, 3, {}, 1000},
                          {7, 130, {2, 4}, 6500},
                          {100, 100, {}, 1000},
                          {100, 100, {}, 10000},
                          {257, 31, {7, 5}, 2345}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c));
        ASSERT_TRUE(MakePlaneSea(c.width, c.height, c.rule));
        const std::unique_ptr<PlaneSea> sea = PlaneSea::Make(c.width, c.height, c.rule);
        ASSERT_NE(sea, nullptr);
        EXPECT_EQ(sea->Width(), c.width);
        EXPECT_EQ(sea->Height(), c.height);
        EXPECT_EQ(sea->Rule(), c.rule);
        EXPECT_EQ(sea->WordRows(), (c.height + 63) / 64);
        RandomSeed(31);
        sea->Seed(31);
        ScatterPlaneFish();
        sea->ScatterFish();
        ASSERT_TRUE(ObjectKinds(*sea) == ProcessKinds());
        for (int generation = 1; generation <= 5; ++generation) {
            SCOPED_TRACE("generation " + std::to_string(generation));
            const GenerationChange process = ComputePlaneGeneration(BirthChance{c.chance});
            AdvancePlaneGeneration();
            const GenerationChange own = sea->Compute(BirthChance{c.chance});
            sea->Advance();
            EXPECT_TRUE(SameChange(own, process));
            ASSERT_TRUE(ObjectKinds(*sea) == ProcessKinds());
            EXPECT_EQ(sea->Count().sharks, CountPlaneSea().sharks);
            EXPECT_EQ(sea->Count().minnows, CountPlaneSea().minnows);
        }
        // The planes as the layout says.
        const auto width = static_cast<std::size_t>(c.width);
        for (std::int32_t x = 0; x < c.width; x += 3) {
            for (std::int32_t y = 0; y < c.height; y += 5) {
                const std::size_t at =
                    static_cast<std::size_t>(y / 64) * width + static_cast<std::size_t>(x);
                const auto bit = static_cast<unsigned>(y % 64);
                ASSERT_EQ((sea->Sharks()[at] >> bit) & 1, sea->Cell(x, y) == Shark ? 1U : 0U);
                ASSERT_EQ((sea->Minnows()[at] >> bit) & 1, sea->Cell(x, y) == Minnow ? 1U : 0U);
            }
        }
    }
}

// Two seas and the program's source each keep their own stream: seas
// stepped in turn end as each stepped alone, and the program's numbers come
// on as if no sea had drawn.
TEST(PlaneSeaObject, EverySeaKeepsItsOwnStream) {
    const Kinds start = RandomKinds(60, 70, 60, 3);
    const auto run = [&](PlaneSea& sea, std::uint32_t seed) {
        sea.Place(start.data());
        sea.Seed(seed);
    };
    const std::unique_ptr<PlaneSea> alone = PlaneSea::Make(60, 70, {});
    const std::unique_ptr<PlaneSea> first = PlaneSea::Make(60, 70, {});
    const std::unique_ptr<PlaneSea> second = PlaneSea::Make(60, 70, {});
    ASSERT_TRUE(alone && first && second);
    run(*alone, 8);
    run(*first, 8);
    run(*second, 9);
    RandomSeed(8);
    std::mt19937 program(8);
    for (int generation = 0; generation < 6; ++generation) {
        alone->Compute(BirthChance{3000});
        alone->Advance();
        first->Compute(BirthChance{3000});
        first->Advance();
        second->Compute(BirthChance{3000});
        second->Advance();
        ASSERT_EQ(RandomBelow(INT32_MAX), static_cast<std::int32_t>(program() >> 1) % INT32_MAX);
    }
    EXPECT_TRUE(ObjectKinds(*first) == ObjectKinds(*alone));
    EXPECT_FALSE(ObjectKinds(*second) == ObjectKinds(*alone));
    // Fills and cells.
    first->Fill(Minnow);
    EXPECT_EQ(first->Count().minnows, 60 * 70);
    first->SetCell(59, 69, Shark);
    EXPECT_EQ(first->Cell(59, 69), Shark);
    EXPECT_EQ(first->Count().sharks, 1);
}

// What a run of generations leaves: each generation's change and census,
// and the sea at the end.
struct Trace {
    std::vector<GenerationChange> changes;
    std::vector<PlaneCensus> censuses;
    Kinds end;
};

bool operator==(const Trace& a, const Trace& b) {
    if (a.changes.size() != b.changes.size() || a.end != b.end) {
        return false;
    }
    for (std::size_t i = 0; i < a.changes.size(); ++i) {
        if (!SameChange(a.changes[i], b.changes[i]) ||
            a.censuses[i].sharks != b.censuses[i].sharks ||
            a.censuses[i].minnows != b.censuses[i].minnows) {
            return false;
        }
    }
    return true;
}

// `generations` at the case's chance, then one at chance 1 whose draws show
// where the stream was left.
Trace RunThreaded(const Case& c, const Kinds& start, std::int32_t threads, int generations) {
    const std::unique_ptr<PlaneSea> sea = PlaneSea::Make(c.width, c.height, c.rule);
    EXPECT_NE(sea, nullptr);
    Trace trace;
    if (sea == nullptr) {
        return trace;
    }
    sea->SetThreads(threads);
    sea->Place(start.data());
    sea->Seed(2024);
    for (int generation = 0; generation <= generations; ++generation) {
        const BirthChance chance{generation < generations ? c.chance : 1000};
        trace.changes.push_back(sea->Compute(chance));
        sea->Advance();
        trace.censuses.push_back(sea->Count());
    }
    trace.end = ObjectKinds(*sea);
    return trace;
}

struct Path {
    PlaneCode code;
    bool bitDeposit;
};

std::vector<Path> RunnablePaths() {
    std::vector<Path> paths;
    for (PlaneCode code : {PlaneCode::Plain, PlaneCode::Avx2, PlaneCode::Avx512}) {
        for (bool deposit : {false, true}) {
            if (UsePlaneCode(code) && UseBitDeposit(deposit)) {
                paths.push_back({code, deposit});
            }
        }
    }
    return paths;
}

// One band of columns and three (257: the last of one column), bands split
// unevenly among threads and more threads than bands; chances that draw,
// one between the tenths and one that only counts; the window's thresholds
// and others. A certain chance shares out the bands of the rows of words in
// their order: heights either side of a word's end, the last word short, and
// rows of one band and of several split among the threads within a row and
// between rows, evenly and not, with more threads than pieces and fewer.
TEST(PlaneSeaThreads, EveryNumberOfThreadsMakesTheSameGenerations) {
    const Case cases[] = {
        {3, 3, {}, 1000},         {3, 3, {2, 5}, 10000},       {7, 130, {}, 6500},
        {7, 130, {1, 2}, 1000},   {257, 31, {}, 1000},         {257, 31, {7, 5}, 6500},
        {257, 31, {}, 10000},     {1000, 1000, {}, 1000},      {1000, 1000, {2, 4}, 6500},
        {1000, 1000, {}, 10000},  {1000, 1000, {4, 2}, 10000}, {4000, 4000, {}, 1000},
        {4000, 4000, {}, 6500},   {4000, 4000, {3, 4}, 10000}, {5, 63, {}, 10000},
        {130, 64, {2, 4}, 10000}, {200, 65, {}, 10000},        {9, 129, {3, 4}, 10000},
        {300, 129, {}, 10000},    {3, 1025, {}, 10000},        {385, 1087, {5, 2}, 10000},
    };
    const std::vector<Path> paths = RunnablePaths();
    ASSERT_FALSE(paths.empty());
    // Every thread asked for, however little work each then has.
    ASSERT_TRUE(UseEveryThread(true));
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c));
        const bool large = c.width >= 4000;
        const int generations = large ? 2 : c.width >= 1000 ? 3 : 8;
        const Kinds start = RandomKinds(c.width, c.height, 60, 17);
        // The large seas on the best code alone: every path is held on the others.
        const std::size_t pathCount = large ? 1 : paths.size();
        for (std::size_t p = 0; p < pathCount; ++p) {
            const Path& path = paths[paths.size() - 1 - p];
            SCOPED_TRACE("code " + std::to_string(static_cast<int>(path.code)) +
                         (path.bitDeposit ? " with bit deposit" : ""));
            ASSERT_TRUE(UsePlaneCode(path.code));
            ASSERT_TRUE(UseBitDeposit(path.bitDeposit));
            const Trace one = RunThreaded(c, start, 1, generations);
            for (std::int32_t threads : {2, 3, 7, 16}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                EXPECT_TRUE(RunThreaded(c, start, threads, generations) == one);
            }
            // As many as pay for themselves, fewer than the threads kept
            // for the sea, and more or fewer from one generation to the next.
            ASSERT_TRUE(UseEveryThread(false));
            EXPECT_TRUE(RunThreaded(c, start, 16, generations) == one);
            ASSERT_TRUE(UseEveryThread(true));
        }
    }
}

// A process forked from one whose sea has worked on several threads (the
// Python module's pools fork so) goes on with the sea there on threads of
// its own, to the same generations as the sea it was forked from. A child
// stuck waiting for threads it does not have is ended after a wait far
// longer than its generations take anywhere.
TEST(PlaneSeaThreads, AForkedProcessWorksTheSeaOnThreadsOfItsOwn) {
    ASSERT_TRUE(UseEveryThread(true));
    const std::unique_ptr<PlaneSea> sea = PlaneSea::Make(1000, 600, SeaRule{});
    ASSERT_NE(sea, nullptr);
    sea->SetThreads(4);
    const Kinds start = RandomKinds(1000, 600, 60, 5);
    sea->Place(start.data());
    sea->Seed(31);
    const auto generations = [&] {
        for (int generation = 0; generation < 3; ++generation) {
            sea->Compute(BirthChance{1000});
            sea->Advance();
        }
        return ObjectKinds(*sea);
    };
    generations();
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const Kinds after = generations();
        std::size_t written = 0;
        while (written < after.size()) {
            const ssize_t n = write(results[1], after.data() + written, after.size() - written);
            if (n <= 0) {
                _exit(2);
            }
            written += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(results[1]);
    const Kinds expected = generations();
    Kinds got(expected.size());
    std::size_t read = 0;
    pollfd waiting{results[0], POLLIN, 0};
    while (read < got.size() && poll(&waiting, 1, 600'000) == 1) {
        const ssize_t n = ::read(results[0], got.data() + read, got.size() - read);
        if (n <= 0) {
            break;
        }
        read += static_cast<std::size_t>(n);
    }
    close(results[0]);
    if (read < got.size()) {
        kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(read, got.size());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(got == expected);
}

} // namespace
