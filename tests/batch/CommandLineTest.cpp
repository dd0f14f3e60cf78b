// The command line is read without a file opened: the sea of --initial is
// read when the sweep starts, and a fault in it is told then, as a bad
// argument, before one that the outputs were found to hold.
#include "batch/cli/CommandLine.h"
#include "ToolRunner.h"
#include "batch/base/MessageText.h"
#include "batch/commands/SweepCommand.h"
#include "batch/commands/SweepOptions.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Reads `args` as the tool reads them, with the sweep its one command, into
// `options`. The status to end with at once, or nothing when the sweep is
// to start.
std::optional<int> Read(const std::vector<std::string>& args, Options& options) {
    const std::vector<Command> commands{
        {"", [&](CLI::App& app) { return AddSweepOptions(app, options, 0); }, [] { return 0; }}};
    std::vector<const char*> argv{"quorrin-batch"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    const Asked asked = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), commands);
    return asked.command == nullptr ? std::optional<int>(asked.status) : std::nullopt;
}

struct Started {
    int status;
    std::string err;
};

Started StartSweep(const Options& options) {
    testing::internal::CaptureStderr();
    const int status = RunSweepCommand(options, {"quorrin-batch"}, ClosedAtStart{});
    return {status, testing::internal::GetCapturedStderr()};
}

// The line the tool tells a bad argument in.
std::string Told(const std::string& fault) {
    return "quorrin-batch: " + ShortenedForMessage(fault) + " (see --help)\n";
}

std::string EmptySea() {
    std::string text;
    for (int row = 0; row < 100; ++row) {
        text += std::string(100, '.') + "\n";
    }
    return text;
}

TEST(CommandLineTest, TheInitialSeaIsReadWhenTheSweepStartsNotWhenTheLineIsRead) {
    TempFolder folder;
    const std::string sea = folder / "sea.txt";
    Options options;
    ASSERT_EQ(
        Read({"--initial", sea, "--seed", "3", "--generations", "1", "--out", folder / "t.csv"},
             options),
        std::nullopt);
    EXPECT_EQ(options.initial, sea);
    EXPECT_EQ(options.limits.fill, Fill::Given);
    EXPECT_TRUE(options.limits.initialSea.empty());

    // Written after the command line was read, before the sweep started.
    WriteFile(sea, "# one shark\n" + EmptySea().replace(0, 1, "S"));
    const Started started = StartSweep(options);
    ASSERT_EQ(started.status, 0) << started.err;
    EXPECT_EQ(Lines(ReadFile(folder / "t.csv")).at(1), "10,3,0,1,0,0");
}

TEST(CommandLineTest, AFaultInTheInitialSeaIsToldBeforeOneAmongTheOutputs) {
    const std::string missing =
        ": the file cannot be read (No such file or directory); expected a file of 100 rows of "
        "100 cells, each '.', 'S' or 'M', after an optional line starting with '#'";
    const std::string noAnimation =
        "--frame-delay 100: it sets the frames of an --animation, and none is asked for";
    const struct {
        bool seaThere;
        std::vector<std::string> more;
        std::string fault; // after "--initial SEA" when it starts with ':'
    } cases[] = {
        {false, {}, missing},
        {false, {"--frame-delay", "100"}, missing},
        {true, {"--frame-delay", "100"}, noAnimation},
        {false, {"--seed", "1,2", "--picture", "p.png"}, missing},
        {true,
         {"--seed", "1,2", "--picture", "p.png"},
         "--picture p.png: the picture is of one run's sea, and this sweep makes 2 runs; give "
         "one birth chance and one seed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TempFolder folder;
        const std::string sea = folder / "sea.txt";
        if (c.seaThere) {
            WriteFile(sea, EmptySea());
        }
        Options options;
        ASSERT_EQ(Read(With({"--initial", sea, "--out", folder / "t.csv"}, c.more), options),
                  std::nullopt);
        const Started started = StartSweep(options);
        EXPECT_EQ(started.status, 2);
        EXPECT_EQ(started.err, Told(c.fault[0] == ':' ? "--initial " + sea + c.fault : c.fault));
        EXPECT_EQ(folder.Names(),
                  c.seaThere ? std::vector<std::string>{"sea.txt"} : std::vector<std::string>{});
    }
}

// A sea of one's own tells its size where --size is left out, and every
// check of the sea's size holds that size, as if --size had given it.
TEST(CommandLineTest, TheInitialSeaGivesTheSizeWhereSizeIsLeftOut) {
    TempFolder folder;
    const std::string sea = folder / "sea.txt";
    std::string text;
    for (int row = 0; row < 3; ++row) {
        text += std::string(2500, row == 1 ? 'M' : '.') + "\n";
    }
    WriteFile(sea, text);
    const ToolResult run = RunTool({"--initial", sea, "--generations", "1", "--final-sea",
                                    folder / "f.txt", "--out", folder / "t.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> seas = Lines(ReadFile(folder / "f.txt"));
    ASSERT_EQ(seas.size(), 4u);
    for (std::size_t row = 1; row < seas.size(); ++row) {
        EXPECT_EQ(seas[row].size(), 2500u);
    }
    EXPECT_TRUE(Lines(ReadFile(folder / "t.csv"))[1].ends_with(",,0,0,2500,0"))
        << ReadFile(folder / "t.csv");

    const ToolResult picture =
        RunTool({"--initial", sea, "--generations", "1", "--picture", folder / "p.png"});
    EXPECT_EQ(picture.status, 2) << picture.err;
    EXPECT_EQ(picture.err,
              Told("--picture " + folder / "p.png" +
                   ": a picture is of seas up to 2000 cells a side; this one is 2500x3"));
    EXPECT_FALSE(std::filesystem::exists(folder / "p.png"));

    const ToolResult other = RunTool({"--initial", sea, "--size", "100x100", "--generations", "1"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("its sea is 2500x3 and --size is 100x100; give them equal"),
              std::string::npos)
        << other.err;
}

} // namespace
