// Seas in the run-length form through the tool: a sea it wrote starts
// another run, the sea's size comes from the file, and an independent
// automaton engine (Debian's bgolly, run as a user would run it) running the
// rule table of the rule command from such a sea ends where the tool ends.
#include "ToolRunner.h"

#include "batch/run/BatchClock.h"
#include "batch/run/SeaText.h"
#include "sea/PlaneSea.h"
#include "sea/RandomSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

// The engine test asserts that this file exists, so a machine without the package gets a failed
// test and not a skipped one.
constexpr const char* Bgolly = "/usr/bin/bgolly";

// A sea with its shape. Cells lie column after column, with cell (x, y) at x * height + y, so the
// height is needed to find any cell. The default, no cells and 0x0, stands for no pattern at all.
struct Pattern {
    std::vector<std::uint8_t> sea;
    SeaShape shape{0, 0, 1};
};

// A text that does not parse is recorded as a failure, with its problem and the text itself, and
// an empty sea is returned. EXPECT is used since gtest's ASSERT macros need a function returning
// void, so a caller that needs cells checks for them itself.
Pattern ReadPattern(const std::string& text) {
    std::istringstream in(text);
    Pattern pattern;
    std::string problem;
    std::optional<std::vector<std::uint8_t>> sea = ParseSeaText(in, problem, pattern.shape);
    EXPECT_TRUE(sea) << problem << "\n" << text;
    if (sea) {
        pattern.sea = std::move(*sea);
    }
    return pattern;
}

// The sea cut to the smallest rectangle holding all its fish, as an
// explorer writes a pattern; empty for a sea of water.
Pattern Trimmed(const Pattern& whole) {
    const std::int32_t width = whole.shape.width;
    const std::int32_t height = whole.shape.height;
    // The bounds start inside out, so the first fish found sets all four. Since x is never
    // negative, right stays -1 only when the sea holds no fish, which is what the test after the
    // loops relies on.
    std::int32_t left = width, right = -1, top = height, bottom = -1;
    for (std::int32_t x = 0; x < width; ++x) {
        for (std::int32_t y = 0; y < height; ++y) {
            // The cast comes before the multiplication so that the whole index is computed as
            // std::size_t and not in 32 bits.
            if (whole.sea[static_cast<std::size_t>(x) * height + y] != Empty) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    Pattern cut;
    if (right < 0) {
        return cut;
    }
    cut.shape = {right - left + 1, bottom - top + 1, 1};
    // Columns outside and rows inside, so that push_back lays the cells out in the same column
    // order for the new height. Fish at (2, 1) and (4, 1) alone give left 2, right 4, top and
    // bottom 1: a 3x1 pattern of fish, water, fish.
    for (std::int32_t x = left; x <= right; ++x) {
        for (std::int32_t y = top; y <= bottom; ++y) {
            cut.sea.push_back(whole.sea[static_cast<std::size_t>(x) * height + y]);
        }
    }
    return cut;
}

TEST(RunLengthToolTest, AFinalSeaStartsAnotherRunExactlyAndTellsItsSize) {
    TempFolder folder;
    // The two runs below differ only in their output files. The ending of the --final-sea name
    // picks the form, .rle for run-length and .txt for plain text, so both files hold one sea.
    const std::string first = folder / "first.rle";
    const std::string text = folder / "first.txt";
    ASSERT_EQ(RunTool({"--seed", "8", "--size", "41x23", "--chance", "6", "--generations", "30",
                       "--final-sea", first, "--out", folder / "first.csv", "--quiet"})
                  .status,
              0);
    ASSERT_EQ(RunTool({"--seed", "8", "--size", "41x23", "--chance", "6", "--generations", "30",
                       "--final-sea", text, "--out", folder / "text.csv", "--quiet"})
                  .status,
              0);
    // The same sea in both forms: 20 generations on from either, its size
    // read from the file, count alike.
    for (const std::string& start : {first, text}) {
        // No --size is given, so the size has to come from the file, and no --out, so the table
        // arrives on standard output and can be compared as text.
        const ToolResult on =
            RunTool({"--initial", start, "--chance", "6", "--generations", "20", "--quiet"});
        ASSERT_EQ(on.status, 0) << on.err;
        // The yardstick is the text form with its size spelled out. Comparing with it checks both
        // the run-length reading and the size taken from either file.
        const ToolResult whole = RunTool({"--initial", text, "--size", "41x23", "--chance", "6",
                                          "--generations", "20", "--quiet"});
        EXPECT_EQ(Lines(on.out).size(), 22u); // the header and generations 0 to 20
        EXPECT_EQ(on.out, whole.out);
    }
    // A size that disagrees is refused before anything is written.
    const ToolResult wrong = RunTool({"--initial", first, "--size", "40x23", "--final-sea",
                                      folder / "no.rle", "--out", folder / "no.csv"});
    // Status 2 is what this file expects for refused arguments. The message has to name the file
    // and both sizes, and neither the table nor the sea may have been created.
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--initial " + first +
                             ": its sea is 41x23 and --size is 40x23; give them equal"),
              std::string::npos)
        << wrong.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "no.csv"));
    EXPECT_FALSE(std::filesystem::exists(folder / "no.rle"));
}

TEST(RunLengthToolTest, AnIndependentEngineRunningTheRuleTableEndsWhereTheToolEnds) {
    ASSERT_TRUE(std::filesystem::exists(Bgolly)) << "the golly package is needed";
    // The fields are strings because they go unchanged into command lines, and two of them into
    // the rule's name as well.
    struct Case {
        const char* size;
        const char* minnowsToLive;
        const char* sharksToEat;
        const char* seed;
        const char* generations;
    };
    // Wide, tall and square seas are mixed, so a swap of x and y anywhere between the two programs
    // would show. The two rule numbers vary as well, so that one rule table that happens to fit is
    // not enough.
    const Case cases[] = {
        {"30x20", "3", "3", "5", "12"},   {"64x64", "3", "3", "11", "40"},
        {"17x45", "2", "4", "3", "25"},   {"50x9", "5", "2", "21", "15"},
        {"100x100", "1", "6", "9", "60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + c.minnowsToLive + "/" + c.sharksToEat);
        TempFolder folder;
        // These options go to both runs and to the rule command alike. If one of the three lacked
        // them, the engine would be compared under another rule.
        const std::vector<std::string> rule{"--minnows-to-live", c.minnowsToLive, "--sharks-to-eat",
                                            c.sharksToEat};
        // The start: a sea the tool wrote, after a few generations at a
        // chance below 10.
        const std::string start = folder / "start.rle";
        ASSERT_EQ(
            RunTool(With({"--seed", c.seed, "--size", c.size, "--chance", "7", "--generations", "3",
                          "--final-sea", start, "--out", folder / "start.csv", "--quiet"},
                         rule))
                .status,
            0);
        const std::string end = folder / "end.rle";
        // The engine applies its rule table to every cell in each generation and draws no lots, so
        // the run compared with it is made at chance 10, unlike the run that made the start.
        const ToolResult run =
            RunTool(With({"--initial", start, "--chance", "10", "--generations", c.generations,
                          "--final-sea", end, "--out", folder / "end.csv", "--quiet"},
                         rule));
        ASSERT_EQ(run.status, 0) << run.err;
        // The rules get a folder of their own, which is handed to the engine as the place to
        // search for them.
        const std::string rules = folder / "rules";
        std::filesystem::create_directory(rules);
        // RuleLoader finds a rule by its file name. The command line below names no rule, so the
        // name has to come from the pattern file, and this one must agree with it: 2 and 4 give
        // Quorrin-2-4.rule.
        const std::string name = std::string("Quorrin-") + c.minnowsToLive + "-" + c.sharksToEat;
        ASSERT_EQ(RunTool(With({"rule", "--out", rules + "/" + name + ".rule"}, rule)).status, 0);

        // The first pass runs the engine for 0 generations, so it only reads the start and writes
        // it back. A failure there lies in how the file is read, while a failure in the second
        // pass alone points to the rule.
        for (const bool moved : {false, true}) {
            const std::string engineOut = folder / (moved ? "moved.rle" : "still.rle");
            ToolSetup engine;
            // RunTool starts the program named in the setup, so the engine is run and its output
            // caught in the same way as the tool's.
            engine.program = Bgolly;
            // Here -a picks the algorithm, -s the folder of rules, -m the generation to stop at
            // and -o the file for the final pattern.
            const ToolResult ran = RunTool({"-a", "RuleLoader", "-s", rules + "/", "-q", "-q", "-m",
                                            moved ? c.generations : "0", "-o", engineOut, start},
                                           engine);
            ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
            const Pattern theirs = ReadPattern(ReadFile(engineOut));
            // Only the tool's sea is trimmed, since the engine writes just the rectangle around
            // its live cells. The comparison therefore covers the size and cells of that rectangle
            // but not where it lies in the sea.
            const Pattern ours = Trimmed(ReadPattern(ReadFile(moved ? end : start)));
            // Two empty patterns would compare equal and prove nothing, so a case whose fish have
            // died out, or a file that did not parse, stops the test here.
            ASSERT_FALSE(ours.sea.empty()) << "a sea with fish is wanted to compare";
            EXPECT_EQ(theirs.shape.width, ours.shape.width);
            EXPECT_EQ(theirs.shape.height, ours.shape.height);
            EXPECT_TRUE(theirs.sea == ours.sea) << (moved ? "after the run" : "at the start");
        }
    }
}

} // namespace

namespace {

TEST(RunLengthToolTest, ASweepStoppedIsTakenUpInItsRunLengthSeas) {
    // Two chances with three seeds each make six runs, so both stops below, at 2 and at 4, fall
    // inside the sweep.
    const std::vector<std::string> sweep{"--chance", "4-5",           "--seed", "1-3",    "--size",
                                         "37x21",    "--generations", "40",     "--quiet"};
    TempFolder whole;
    // The unbroken sweep gives the bytes that each resumed one must reproduce.
    ASSERT_EQ(
        RunTool(With(sweep, {"--out", whole / "t.csv", "--final-sea", whole / "f.rle"})).status, 0);
    for (const char* stop : {"run-handed-on:2", "run-handed-on:4:TERM"}) {
        SCOPED_TRACE(stop);
        TempFolder folder;
        const std::vector<std::string> args =
            With(sweep, {"--out", folder / "t.csv", "--final-sea", folder / "f.rle"});
        ToolSetup setup;
        // The variable is set through env for the stopped process alone. The resuming call below
        // uses no such setup and so runs on to the end.
        setup.wrapper = {"env", std::string("QUORRIN_TEST_STOP_AT=") + stop};
        setup.program = QUORRIN_BATCH_MOMENTS_EXE;
        StartedTool stopped(args, folder, setup);
        // A sweep that ended normally would leave nothing to resume, and the comparison would pass
        // without testing anything, so a status other than 0 is required first.
        ASSERT_NE(stopped.Wait(), 0);
        // The arguments are repeated with the same output paths, so the resumed sweep finds the
        // files that the stopped one left.
        const ToolResult resumed = RunTool(With(args, {"--resume"}));
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(ReadFile(folder / "f.rle"), ReadFile(whole / "f.rle"));
        EXPECT_EQ(ReadFile(folder / "t.csv"), ReadFile(whole / "t.csv"));
        const ToolResult check = RunTool({"merge", "--check", folder / "f.rle"});
        EXPECT_EQ(check.status, 0) << check.err;
    }
}

} // namespace

namespace {

TEST(RunLengthToolTest, PatternsPlacedInALargerSeaRunAsTheWholeSeaTheyMake) {
    TempFolder folder;
    // A is a shark and B a minnow, a dot is water, $ ends a row and a number repeats what follows,
    // so this pattern is the rows S.M and SSS.
    WriteFile(folder / "p.rle", "#C a pattern\nx = 3, y = 2\nA.B$3A!\n");
    WriteFile(folder / "p.txt", "SM\n");
    struct Case {
        std::vector<std::string> placing;
        std::vector<std::string> sea; // the sea they make, as text
    };
    // In the first case the pattern starts at column 4 of 6, so its columns land on 4, 5 and 0,
    // and its rows on 3 and 0. In the second, column 6 of a sea 5 wide is column 1, and the
    // pattern's dot replaces a minnow of the fill.
    const Case cases[] = {
        // The first pattern wraps past the right and bottom edges; the
        // second covers a cell of it.
        {{"--size", "6x4", "--initial", folder / "p.rle", "--place", "4,3", "--initial",
          folder / "p.txt", "--place", "0,0"},
         {"SM..SS", "......", "......", "M...S."}},
        // The water of a pattern is placed too; a place past the sea wraps.
        {{"--size", "5x3", "--fill", "minnows", "--initial", folder / "p.rle", "--place", "6,1"},
         {"MMMMM", "MS.MM", "MSSSM"}},
    };
    const std::vector<std::string> run{"--chance", "6", "--generations", "15", "--quiet"};
    for (const Case& c : cases) {
        std::string text;
        for (const std::string& row : c.sea) {
            text += row + "\n";
        }
        WriteFile(folder / "whole.txt", text);
        // Neither run is given a seed, so equal tables also need the draws of such runs to repeat
        // from one start of the tool to the next.
        const ToolResult placed =
            RunTool(With(c.placing, With(run, {"--final-sea", folder / "placed.txt"})));
        ASSERT_EQ(placed.status, 0) << placed.err;
        // The whole sea is given without --size or --place, so its size is read from the text file
        // written above.
        const ToolResult whole = RunTool(With(
            {"--initial", folder / "whole.txt", "--final-sea", folder / "whole-end.txt"}, run));
        ASSERT_EQ(whole.status, 0) << whole.err;
        EXPECT_EQ(Lines(placed.out).size(), 17u); // the header and generations 0 to 15
        EXPECT_EQ(placed.out, whole.out) << c.sea.front();
        EXPECT_EQ(ReadFile(folder / "placed.txt"), ReadFile(folder / "whole-end.txt"));
    }
}

TEST(RunLengthToolTest, BadPlacingsAreToldInOneLineAndNothingIsWritten) {
    TempFolder folder;
    // The header says 4 columns although the rows fill only 3, and 4 is the width that counts: the
    // pattern does not fit a 3x3 sea, and the last case is told "not 4".
    WriteFile(folder / "p.rle", "x = 4, y = 2\nA.B$3A!\n");
    // This differs from the good pattern only in the letter C, which stands for no cell here.
    WriteFile(folder / "bad.rle", "x = 4, y = 2\nA.B$3C!\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The cases cover a pattern too large for the sea, one that does not parse, two --initial
    // files with one or no --place, a place that is not X,Y, and a lone pattern without --place,
    // which then has to match --size.
    const Case cases[] = {
        {{"--size", "3x3", "--initial", folder / "p.rle", "--place", "0,0"},
         "give a larger --size"},
        {{"--size", "9x9", "--initial", folder / "bad.rle", "--place", "0,0"},
         "to end the pattern"},
        {{"--initial", folder / "p.rle", "--initial", folder / "p.rle", "--place", "1,1"},
         "with --place, each --initial FILE is followed by its --place X,Y"},
        {{"--initial", folder / "p.rle", "--initial", folder / "p.rle"},
         "each with its --place X,Y"},
        {{"--initial", folder / "p.rle", "--place", "1;1"},
         "--place 1;1: a place is X,Y, whole numbers from 0 to 2147483647"},
        {{"--size", "5x5", "--initial", folder / "p.rle"}, "as --size gives it, not 4"},
    };
    for (const Case& c : cases) {
        // Both outputs are named in every case, so the files missing afterwards show that the
        // refusal came before any writing. The folder is shared, so a file left by one case would
        // fail the later ones too.
        const ToolResult result =
            RunTool(With(c.args, {"--out", folder / "t.csv", "--final-sea", folder / "f.rle"}));
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Exactly one line end means one line of message, with no usage text or second complaint
        // after it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "t.csv"));
        EXPECT_FALSE(std::filesystem::exists(folder / "f.rle"));
    }
}

} // namespace

namespace {

TEST(RunLengthToolTest, ShardsOfRunLengthSeasMergeIntoTheUnsplitSweepsAndNotWithText) {
    TempFolder folder;
    const std::vector<std::string> sweep{"--chance", "3,9",           "--seed", "1-3",    "--size",
                                         "23x12",    "--generations", "25",     "--quiet"};
    ASSERT_EQ(
        RunTool(With(sweep, {"--out", folder / "t.csv", "--final-sea", folder / "f.rle"})).status,
        0);
    for (const char* shard : {"1", "2"}) {
        const std::string name = std::string("s") + shard;
        // The first shard writes its seas as run-length and the second as text, which prepares the
        // pair of unlike forms that the last merge must refuse.
        ASSERT_EQ(RunTool(With(sweep, {"--shard", std::string(shard) + "/2", "--out",
                                       folder / (name + ".csv"), "--final-sea",
                                       folder / (name + (*shard == '1' ? ".rle" : ".txt"))}))
                      .status,
                  0);
    }
    // The second shard is run again for seas in run-length form, with a table of its own so that
    // it does not meet the s2.csv already there.
    ASSERT_EQ(RunTool(With(sweep, {"--shard", "2/2", "--out", folder / "s2b.csv", "--final-sea",
                                   folder / "s2.rle"}))
                  .status,
              0);
    const ToolResult merged =
        RunTool({"merge", "--out", folder / "m.rle", folder / "s1.rle", folder / "s2.rle"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    // The merged file has to equal the unsplit sweep's byte for byte, so the merge must also
    // restore the order of the runs.
    EXPECT_EQ(ReadFile(folder / "m.rle"), ReadFile(folder / "f.rle"));

    const ToolResult mixed =
        RunTool({"merge", "--out", folder / "x.rle", folder / "s1.rle", folder / "s2.txt"});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("give final seas of one form"), std::string::npos) << mixed.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "x.rle"));
}

} // namespace

namespace {

// The sea of Random Fish pressed at second `seed`, [x * height + y].
std::vector<std::uint8_t> RandomFishSea(std::int32_t width, std::int32_t height,
                                        std::int64_t seed) {
    // The sea is made inside the test's own process through the plane sea's shared state, so the
    // calls depend on their order: make the sea, set the clock's second, seed from it, scatter,
    // then read the cells out.
    EXPECT_TRUE(MakePlaneSea(width, height, SeaRule{}));
    batch::clockSeed = seed;
    Randomize();
    ScatterPlaneFish();
    // ReadPlaneSea gets a bare pointer and no length, so the buffer must already have room for
    // width * height cells.
    std::vector<std::uint8_t> sea(static_cast<std::size_t>(width) * height);
    ReadPlaneSea(sea.data());
    return sea;
}

TEST(RunLengthToolTest, PatternsPlacedOverRandomFishAreDrawnOverEachSeedsScatter) {
    TempFolder folder;
    WriteFile(folder / "p.rle", "x = 3, y = 2\nA.B$3A!\n");
    constexpr std::int32_t Width = 9;
    constexpr std::int32_t Height = 7;
    for (const std::int64_t seed : {4, 1700000000}) {
        // The sea the user draws by hand over Random Fish's: the pattern at
        // column 7, row 6, wrapping past both edges.
        std::vector<std::uint8_t> sea = RandomFishSea(Width, Height, seed);
        // The rows of p.rle written out by hand, so the expected sea does not depend on the tool's
        // own reader.
        const std::vector<std::string> pattern{"S.M", "SSS"};
        for (std::int32_t x = 0; x < 3; ++x) {
            for (std::int32_t y = 0; y < 2; ++y) {
                const char c = pattern[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                // Column 7 + 2 wraps to 0 in a sea 9 wide, and row 6 + 1 to 0 in one 7 high. The
                // dot is written as Empty, so it clears any fish scattered there.
                sea[static_cast<std::size_t>((7 + x) % Width) * Height + (6 + y) % Height] =
                    static_cast<std::uint8_t>(c == 'S'   ? Shark
                                              : c == 'M' ? Minnow
                                                         : Empty);
            }
        }
        std::string text;
        // The text goes row by row while the sea is stored by columns, so y is the outer loop here
        // and the index still uses x * Height + y.
        for (std::int32_t y = 0; y < Height; ++y) {
            for (std::int32_t x = 0; x < Width; ++x) {
                text += CellSymbols[sea[static_cast<std::size_t>(x) * Height + y]];
            }
            text += '\n';
        }
        WriteFile(folder / "drawn.txt", text);
        // Both runs get the same seed: one needs it for its scatter, and both write it in the
        // tables that are compared whole.
        const std::vector<std::string> run{
            "--seed", std::to_string(seed), "--chance", "5", "--generations", "12", "--quiet"};
        const ToolResult placed =
            RunTool(With({"--size", "9x7", "--fill", "random", "--initial", folder / "p.rle",
                          "--place", "7,6", "--final-sea", folder / "placed.txt"},
                         run));
        ASSERT_EQ(placed.status, 0) << placed.err;
        const ToolResult drawn = RunTool(With(
            {"--initial", folder / "drawn.txt", "--final-sea", folder / "drawn-end.txt"}, run));
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_EQ(Lines(placed.out).size(), 14u); // the header and generations 0 to 12
        EXPECT_EQ(placed.out, drawn.out);
        EXPECT_EQ(ReadFile(folder / "placed.txt"), ReadFile(folder / "drawn-end.txt"));
    }
    // Without a seed, one from the clock, written in the table as for the
    // random fill.
    const ToolResult clocked =
        RunTool({"--size", "9x7", "--fill", "random", "--initial", folder / "p.rle", "--place",
                 "0,0", "--generations", "1", "--quiet"});
    ASSERT_EQ(clocked.status, 0) << clocked.err;
    // The line at index 1 is read next, so a table with only its header has to stop the test here.
    ASSERT_GE(Lines(clocked.out).size(), 2u);
    const std::string first = Lines(clocked.out)[1]; // chance,seed,generation,...
    // The fixed 3 holds for a chance of two characters, as in "10,1700000000,0,...": the first
    // comma is at 2, the seed starts at 3, the next comma is at 13, and 13 - 3 gives its ten
    // digits.
    const std::string seed = first.substr(first.find(',') + 1, first.find(',', 3) - 3);
    EXPECT_FALSE(seed.empty()) << first;
    EXPECT_EQ(seed.find_first_not_of("0123456789"), std::string::npos) << first;
}

} // namespace
