// A sweep that the memory allowed cannot hold, with its animation, its
// picture and its chart in every format, is a bad argument said before
// anything starts, rather than a worker or a drawing that fails after the
// runs. The tool runs under a limit on its address space (ulimit -v), set by
// prlimit; a build that cannot start under such a limit (one with the
// address sanitizer, whose shadow memory is larger) skips it.
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The tool under a limit of `mebibytes` on its address space.
ToolSetup Limited(std::uint64_t mebibytes) {
    ToolSetup setup;
    setup.wrapper = {"prlimit", "--as=" + std::to_string(mebibytes << 20), "--"};
    return setup;
}

TEST(MemoryLimitTest, WhatTheMemoryAllowedCannotHoldIsRefusedBeforeAnyRun) {
    // As `ulimit -v 3000000` sets it: 3000000 KiB.
    constexpr std::uint64_t Limit = 2929;
    if (const ToolResult probe = RunTool(
            {"--chance", "3", "--seed", "1", "--generations", "1", "--quiet"}, Limited(Limit));
        probe.status != 0) {
        GTEST_SKIP() << "this build of the tool does not start under a limit on its address "
                        "space: "
                     << probe.err;
    }
    const struct {
        std::vector<std::string> args; // after the outputs' folder's files
        std::uint64_t limit;           // MiB
        const char* refused;           // the line's start after "quorrin-batch: ", or ""
    } cases[] = {
        // A WebP encoder holds many pictures of the frame (6 GB here); a GIF
        // of the same sea a few of its bytes a cell.
        {{"--size", "3000x3000", "--animation", "a.webp"},
         Limit,
         "--size 3000x3000: a run of this sea with its WebP animation at --cell-size 5 needs "},
        {{"--size", "1100x1100", "--cell-size", "10", "--animation", "a.webp"},
         Limit,
         "--size 1100x1100: a run of this sea with its WebP animation at --cell-size 10 needs "},
        {{"--size", "3000x3000", "--animation", "a.gif"}, Limit, ""},
        {{"--size", "400x400", "--animation", "a.webp"}, Limit, ""},
        // The patterns' transform and labels take many bytes a cell: here
        // the labels alone more than the limit, in 64-bit numbers at 2^29
        // cells and more, whose planes take 144 MB.
        {{"--size", "24000x24000", "--spatial", "sp.csv"},
         Limit,
         "--size 24000x24000: a run of this sea with the measures of --spatial needs "},
        {{"--size", "1000x1000", "--spatial", "sp.csv", "--clusters", "cl.csv"}, Limit, ""},
        // The picture of a final sea, and a chart as PNG, in the tool
        // itself once the runs are done: an image of 4 bytes a pixel.
        {{"--size", "2000x2000", "--picture", "p.png"},
         400,
         "--picture p.png: drawing its 10000 x 10000 pixels needs "},
        {{"--chart", "c.png", "--chart-size", "10000x10000"},
         300,
         "--chart c.png: drawing its 10000 x 10000 pixels needs "},
        // An SVG chart holds its lines, not its pixels.
        {{"--chart", "c.svg", "--chart-size", "10000x10000"}, 300, ""},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        std::vector<std::string> args{"--chance", "3",     "--seed",         "1",
                                      "--quiet",  "--out", folder / "t.csv", "--generations",
                                      "1"};
        std::string trace;
        for (std::string arg : c.args) {
            trace += arg + " ";
            if (arg.find('.') != std::string::npos) {
                arg = folder / arg;
            }
            args.push_back(arg);
        }
        SCOPED_TRACE(trace + "under " + std::to_string(c.limit) + " MiB");
        const ToolResult result = RunTool(args, Limited(c.limit));
        if (std::string(c.refused).empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            continue;
        }
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        // The names in the line are the folder's.
        std::string expected = std::string("quorrin-batch: ") + c.refused;
        for (const char* name : {"p.png", "c.png"}) {
            if (const std::size_t at = expected.find(name); at != std::string::npos) {
                expected.replace(at, std::string(name).size(), folder / name);
            }
        }
        EXPECT_EQ(result.err.rfind(expected, 0), 0u) << result.err;
        EXPECT_NE(result.err.find("MiB, and this machine allows a process " +
                                  std::to_string(c.limit) + " MiB"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(folder.Names().empty()) << folder.Names().front();
    }
}

TEST(MemoryLimitTest, ARunLengthHeaderOfASeaTheMemoryCannotHoldIsRefusedBeforeItIsMade) {
    constexpr std::uint64_t Limit = 2929;
    if (const ToolResult probe = RunTool(
            {"--chance", "3", "--seed", "1", "--generations", "1", "--quiet"}, Limited(Limit));
        probe.status != 0) {
        GTEST_SKIP() << "this build of the tool does not start under a limit on its address "
                        "space: "
                     << probe.err;
    }
    TempFolder folder;
    // Ten billion cells in a few bytes.
    WriteFile(folder / "huge.rle", "x = 100000, y = 100000\n!\n");
    const ToolResult result =
        RunTool({"--initial", folder / "huge.rle", "--out", folder / "t.csv"}, Limited(Limit));
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("MiB; expected a smaller sea"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "t.csv"));
}

} // namespace
