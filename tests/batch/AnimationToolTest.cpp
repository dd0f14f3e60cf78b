// The tool's animations, decoded with giflib and libwebp: as many frames as
// asked for, each one the sea of a run of that many generations painted
// cell by cell, with the delay asked for, looping forever; and every bad
// argument of animations and of a sea of one's own refused before any file
// is touched.
#include "AnimationDecoder.h"
#include "HeldSweep.h"
#include "ReferenceRun.h"
#include "ToolRunner.h"
#include "batch/run/SeaPalette.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

// Side of the square sea in cells. It sizes the text pattern, the short row and the expected pixel
// width here, so it has to agree with the sea the tool runs.
constexpr int Cells = 100;

// The sea a frame shows, as --final-sea writes it (100 lines of . S M), with
// '?' for a cell whose pixels are not all the colour of one kind.
std::string SeaOfFrame(const std::vector<std::uint32_t>& frame, int cellSize) {
    // Pixels in one row of the frame, which is stored row by row. At cell size 5 a row is 500
    // pixels, so cell (2, 1) starts at 5 * 500 + 10 = 2510.
    const int side = Cells * cellSize;
    std::string sea;
    for (int y = 0; y < Cells; ++y) {
        for (int x = 0; x < Cells; ++x) {
            // The top left pixel speaks for the cell; the loops below hold the cell's other pixels
            // to it.
            const std::uint32_t colour =
                frame[static_cast<std::size_t>(y * cellSize) * side + x * cellSize];
            char symbol = '?';
            // The index into SeaCellRgb is also the index into ".SM", so both must keep the order
            // water, shark, minnow. A colour outside the palette leaves the '?' standing.
            for (int kind = 0; kind < 3; ++kind) {
                if (colour == SeaCellRgb[kind]) {
                    symbol = ".SM"[kind];
                }
            }
            // One differing pixel turns the whole cell into '?'. A sea file holds no such symbol,
            // so a smeared or shifted cell fails the comparison and shows its place in the printed
            // sea.
            for (int row = 0; row < cellSize; ++row) {
                for (int column = 0; column < cellSize; ++column) {
                    if (frame[static_cast<std::size_t>(y * cellSize + row) * side + x * cellSize +
                              column] != colour) {
                        symbol = '?';
                    }
                }
            }
            sea += symbol;
        }
        sea += '\n';
    }
    return sea;
}

// The final sea of a run the tool makes with `args` and --generations.
std::string FinalSea(std::vector<std::string> args, std::int32_t generations) {
    TempFolder folder;
    // The list is taken by value, so the caller can pass the same settings again with another
    // generation count.
    args.insert(args.end(), {"--generations", std::to_string(generations), "--out",
                             folder / "t.csv", "--final-sea", folder / "sea.txt"});
    const ToolResult result = RunTool(args);
    // EXPECT and not ASSERT, since GoogleTest's ASSERT macros return without a value and so cannot
    // be used in a function that returns a string.
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string text = ReadFile(folder / "sea.txt");
    // Drops the first line, which stands before the 100 rows. Without a line break find gives
    // npos, npos + 1 wraps to 0, and the whole text comes back.
    return text.substr(text.find('\n') + 1);
}

DecodedAnimation Decode(const std::string& path) {
    const std::string bytes = ReadFile(path);
    // The comparison minds case: a name such as run.GIF goes to the GIF decoder because it does
    // not end in .webp.
    return path.ends_with(".webp") ? DecodeWebp(bytes) : DecodeGif(bytes);
}

// The animation of a run is, frame by frame, the final seas of runs of that
// many generations.
void ExpectFrames(const DecodedAnimation& animation, int cellSize, int delayMs,
                  const std::vector<std::string>& seas) {
    // A failed ASSERT leaves this helper but not the test that called it, so a caller goes on to
    // its next step.
    ASSERT_EQ(animation.problem, "");
    EXPECT_EQ(animation.width, Cells * cellSize);
    EXPECT_EQ(animation.height, Cells * cellSize);
    EXPECT_EQ(animation.loopCount, 0);
    // Must stop here on a mismatch, as the loop below indexes the frames by the number of seas.
    ASSERT_EQ(animation.frames.size(), seas.size());
    // Comparing whole vectors checks the number of delays as well as each value.
    EXPECT_EQ(animation.delaysMs, std::vector<int>(seas.size(), delayMs));
    for (std::size_t i = 0; i < seas.size(); ++i) {
        EXPECT_EQ(SeaOfFrame(animation.frames[i], cellSize), seas[i]) << "frame " << i;
    }
}

TEST(AnimationToolTest, EachFrameIsTheSeaOfItsGenerationForARandomSeaAtTwoChances) {
    constexpr std::int32_t Generations = 10;
    for (int chance : {3, 8}) {
        const std::vector<std::string> run{"--seed", "41", "--chance", std::to_string(chance)};
        // The sea of generation 0 comes from the reference run and not from the tool, so the first
        // frame is checked against a separate source.
        std::vector<std::string> seas{ReferenceRun(ReferenceFill::Random, chance, 41, 0).finalSea};
        for (std::int32_t g = 1; g <= Generations; ++g) {
            // Each later sea is a fresh run from the same seed, stopped after g generations. With
            // generation 0 that makes 11 seas, shared by the four animations below.
            seas.push_back(FinalSea(run, g));
        }
        // Empty settings pin the defaults, 5 pixels a cell and 40 ms a frame. The others cover an
        // extension in capitals, the smallest cell and the shortest delay the tool accepts.
        const struct {
            const char* file;
            std::vector<std::string> settings;
            int cellSize, delayMs;
        } animations[] = {
            {"run.gif", {}, 5, 40},
            {"run.webp", {}, 5, 40},
            {"run.GIF", {"--cell-size", "1", "--frame-delay", "250"}, 1, 250},
            {"run.webp", {"--cell-size", "3", "--frame-delay", "10"}, 3, 10},
        };
        for (const auto& animation : animations) {
            SCOPED_TRACE(std::string("chance ") + std::to_string(chance) + " " + animation.file +
                         " cell size " + std::to_string(animation.cellSize));
            TempFolder folder;
            std::vector<std::string> args = run;
            args.insert(args.end(), {"--generations", std::to_string(Generations), "--out",
                                     folder / "t.csv", "--animation", folder / animation.file});
            args.insert(args.end(), animation.settings.begin(), animation.settings.end());
            const ToolResult result = RunTool(args);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            ExpectFrames(Decode(folder / animation.file), animation.cellSize, animation.delayMs,
                         seas);
        }
    }
}

// Frames are expected at 0, 7, 14 and so on, and one more for the generation the run stops at. The
// stopping generation is read from the summary, so the expected seas follow from the run itself.
TEST(AnimationToolTest, EverySeventhGenerationAndTheLastOfARunThatStopsEarly) {
    // At chance 1 the random sea of second 8 stands still after 58
    // generations, which is no multiple of 7.
    const std::vector<std::string> run{"--seed", "8", "--chance", "1", "--stop-when", "still"};
    TempFolder folder;
    std::vector<std::string> args = run;
    args.insert(args.end(),
                {"--generations", "1000", "--summary", folder / "summary.csv", "--out",
                 folder / "t.csv", "--frame-every", "7", "--animation", folder / "run.gif"});
    ToolResult result = RunTool(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> summary = Lines(ReadFile(folder / "summary.csv"));
    ASSERT_EQ(summary.size(), 2u);
    // Takes the number after the first comma at or past index 2. In a row starting 1,8,58 that
    // comma is at index 3, and stoi reads 58 and stops at whatever follows the digits.
    const std::int32_t last = std::stoi(summary[1].substr(summary[1].find(',', 2) + 1));
    ASSERT_GT(last, 14);
    // On a multiple of 7 the last sea would be an ordinary frame, and the extra closing frame
    // would go untested.
    ASSERT_NE(last % 7, 0) << "the run must stop between two frames";
    // Shows that standing still ended the run and not the limit of 1000 generations.
    ASSERT_LT(last, 1000);

    std::vector<std::string> seas{ReferenceRun(ReferenceFill::Random, 1, 8, 0).finalSea};
    // Stays below the last generation, which is added once after the loop. For 58 this gives 7 to
    // 56, eight seas, and ten frames in all with the first and the last.
    for (std::int32_t g = 7; g < last; g += 7) {
        seas.push_back(FinalSea(run, g));
    }
    seas.push_back(FinalSea(run, last));
    ExpectFrames(Decode(folder / "run.gif"), 5, 40, seas);

    // Replaces the animation's path, which must therefore stay the last argument. All else is
    // unchanged, so the same seas serve for the WebP file.
    args.back() = folder / "run.webp";
    result = RunTool(args);
    ASSERT_EQ(result.status, 0) << result.err;
    ExpectFrames(Decode(folder / "run.webp"), 5, 40, seas);
}

TEST(AnimationToolTest, ASeaOfOnesOwnIsTheFirstFrame) {
    TempFolder folder;
    std::string pattern;
    for (int y = 0; y < Cells; ++y) {
        for (int x = 0; x < Cells; ++x) {
            // Sharks win where both tests hold. The pattern is not symmetric: (5, 1) is a shark as
            // 5 + 2 = 7, while (1, 5) is water, so a picture with x and y swapped would not match.
            pattern += (x + 2 * y) % 7 == 0 ? 'S' : (x * y) % 5 == 1 ? 'M' : '.';
        }
        pattern += '\n';
    }
    WriteFile(folder / "pattern.txt", pattern);
    const ToolResult result =
        RunTool({"--initial", folder / "pattern.txt", "--chance", "6", "--generations", "2",
                 "--out", folder / "t.csv", "--animation", folder / "run.gif", "--cell-size", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    const DecodedAnimation animation = Decode(folder / "run.gif");
    ASSERT_EQ(animation.problem, "");
    // Two generations make three frames, since the starting sea is a frame too.
    ASSERT_EQ(animation.frames.size(), 3u);
    EXPECT_EQ(SeaOfFrame(animation.frames[0], 2), pattern);
    EXPECT_EQ(SeaOfFrame(animation.frames[2], 2),
              FinalSea({"--initial", folder / "pattern.txt", "--chance", "6"}, 2));
}

TEST(AnimationToolTest, AnInterruptedRunLeavesTheOlderFileAsItWas) {
    for (const char* name : {"run.gif", "run.webp"}) {
        TempFolder folder;
        WriteFile(folder / name, "an older file");
        // Held once its one run is given, before the run is back.
        StartedTool tool({"--seed", "3", "--generations", "20", "--out", folder / "t.csv",
                          "--animation", folder / name, "--cell-size", "1"},
                         folder, HeldAt("run-given:1"));
        // The signal must wait until the tool is held, or it could arrive before the run is given.
        ASSERT_TRUE(WaitUntilHeld(tool.Pid())) << tool.Err();
        // Sent before the release, so that the interrupt is there before the held run can go on to
        // finish and replace the file.
        kill(tool.Pid(), SIGINT);
        Release(tool.Pid());
        // 130 is 128 + 2, the usual exit status for SIGINT.
        ASSERT_EQ(tool.Wait(), 130) << tool.Err();
        EXPECT_EQ(tool.Err(), "quorrin-batch: interrupted: kept the 0 finished runs of 1, each "
                              "whole\n");
        EXPECT_EQ(ReadFile(folder / name), "an older file") << name;
        // The older file is alone in the folder: neither the table nor a half-written animation
        // stays behind.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
    }
}

TEST(AnimationToolTest, BadArgumentsSayWhatIsWrongAndTouchNoFile) {
    TempFolder folder;
    std::string shortRow;
    for (int y = 0; y < Cells; ++y) {
        shortRow += std::string(y == 4 ? 42 : Cells, '.') + "\n";
    }
    WriteFile(folder / "short.txt", shortRow);
    WriteFile(folder / "empty.txt", "");
    WriteFile(folder / "letters.txt", "# title\n" + std::string(Cells - 1, '.') + "x\n");
    std::filesystem::create_directory(folder.Path() / "folder");
    WriteFile(folder / "table.csv", "old table\n");
    const std::string gif = folder / "run.gif";
    // Every case points --out at a table that already exists, so a tool that opened it before
    // checking its arguments would be caught by the changed text.
    const std::vector<std::string> out{"--out", folder / "table.csv"};

    const struct {
        std::vector<std::string> args;
        std::string error; // the whole line, without "quorrin-batch: " and " (see --help)"
    } cases[] = {
        {{"--initial", folder / "short.txt"},
         "--initial " + folder / "short.txt" +
             ": line 5, column 43: the row ends after 42 cells; expected 100 cells, each '.', "
             "'S' or 'M'"},
        {{"--initial", folder / "letters.txt"},
         "--initial " + folder / "letters.txt" +
             ": line 2, column 100: 'x' is no cell; expected '.' (water), 'S' (a shark) or 'M' "
             "(a minnow)"},
        {{"--initial", folder / "empty.txt"},
         "--initial " + folder / "empty.txt" +
             ": line 1, column 1: the file is empty; expected 100 rows of 100 cells, each '.', "
             "'S' or 'M', after an optional line starting with '#'"},
        {{"--initial", folder / "folder"},
         "--initial " + folder / "folder" +
             ": it is a folder; expected a file of 100 rows of 100 cells, each '.', 'S' or 'M', "
             "after an optional line starting with '#'"},
        {{"--initial", folder / "none.txt"},
         "--initial " + folder / "none.txt" +
             ": the file cannot be read (No such file or directory); expected a file of 100 "
             "rows of 100 cells, each '.', 'S' or 'M', after an optional line starting with "
             "'#'"},
        {{"--initial", folder / "short.txt", "--fill", "random"},
         "--fill random: the sea starts either from a fill or from --initial, not both"},
        {{"--animation", gif, "--chance", "1,2"},
         "--animation " + gif +
             ": an animation is of one run's sea, and this sweep makes 2 runs; give one birth "
             "chance and one seed"},
        {{"--animation", gif, "--repetitions", "3"},
         "--animation " + gif +
             ": an animation is of one run's sea, and this sweep makes 3 runs; give one birth "
             "chance and one seed"},
        {{"--animation", folder / "run.png"},
         "--animation " + folder / "run.png" +
             ": an animation is a .gif or .webp file, like "
             "sea.gif"},
        {{"--animation", gif, "--cell-size", "0"},
         "--cell-size 0: a cell is 1 to 10 pixels a side"},
        {{"--animation", gif, "--cell-size", "11"},
         "--cell-size 11: a cell is 1 to 10 pixels a side"},
        {{"--animation", gif, "--frame-every", "0"},
         "--frame-every 0: a frame every K generations, K from 1 to 2147483647"},
        {{"--animation", gif, "--frame-delay", "9"},
         "--frame-delay 9: the delay is 10 to 10000 milliseconds"},
        {{"--animation", gif, "--frame-delay", "10001"},
         "--frame-delay 10001: the delay is 10 to 10000 milliseconds"},
        {{"--frame-delay", "100"},
         "--frame-delay 100: it sets the frames of an --animation, and none is asked for"},
    };
    // The cases share one folder, so a file left behind by one also fails the cases after it.
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), out.begin(), out.end());
        const ToolResult result = RunTool(args);
        EXPECT_EQ(result.status, 2) << c.error;
        // One line, its middle shortened when it is long.
        const std::string line = "quorrin-batch: " + c.error + " (see --help)\n";
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        // Compares the first 60 characters and, below, the last 40, which leaves the shortened
        // middle out. An expected line must have at least 40 characters, or the subtraction wraps
        // and substr throws.
        EXPECT_EQ(result.err.substr(0, 60), line.substr(0, 60));
        EXPECT_TRUE(result.err.ends_with(line.substr(line.size() - 40))) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ReadFile(folder / "table.csv"), "old table\n") << c.error;
        // The names are compared in order, so this list is kept sorted. It has no run.gif: a
        // refused animation leaves no file.
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"empty.txt", "folder", "letters.txt",
                                                            "short.txt", "table.csv"}))
            << c.error;
    }
}

} // namespace
