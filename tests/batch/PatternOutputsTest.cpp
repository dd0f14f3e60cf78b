// The patterns of the sea through the tool: --spatial and --clusters hold a
// line for every recorded generation of every run, the last of each run
// being the measures of its final sea; shards merge into exactly the whole
// sweep's files, a stopped sweep taken up again ends with them byte for
// byte, and a file named twice is refused before anything is written.
#include "ToolRunner.h"

#include "sea/SeaPatterns.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Six runs, two chances by three seeds, small enough to check line by line. 35 is no multiple of
// 10, so the last line of a run shows that the final generation is recorded even when it falls
// outside the rhythm of --every. The sizes 37 and 29 are counted on below, in the number of bins
// and in the 30 lines of a final sea.
const std::vector<std::string> Sweep{"--size",  "37x29", "--chance",      "4,10", "--seed", "1-3",
                                     "--every", "10",    "--generations", "35",   "--quiet"};

// Splits at bare commas, without any quoting, and keeps empty fields, since an empty one means a
// measure with no value: "4,,7" gives "4", "" and "7", and an empty line gives one empty field.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        // At the last field comma is npos, so the count is far too large and substr cuts it to the
        // end of the line.
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// The whole field has to be the number: from_chars takes no leading space or plus, and a stop
// short of the end fails the test. So does an empty field, which makes this the reader for columns
// that must have a value. After a failure the test goes on with whatever was parsed, or 0.
std::int64_t Whole(const std::string& field) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    EXPECT_TRUE(error == std::errc() && end == field.data() + field.size()) << field;
    return value;
}

// NaN for an empty field.
double Number(const std::string& field) {
    // Turned away before the parse, where an empty field would count as an error.
    if (field.empty()) {
        return NAN;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    EXPECT_TRUE(error == std::errc() && end == field.data() + field.size()) << field;
    return value;
}

// NaN is unequal even to itself, so a plain EXPECT_EQ would fail where both sides agree that there
// is no value. A number on one side and NaN on the other fails in either direction. Numbers are
// compared exactly, without a tolerance, so the file has to carry enough digits to give the same
// double back.
void ExpectSameMeasure(double written, double measured) {
    if (std::isnan(measured)) {
        EXPECT_TRUE(std::isnan(written)) << written;
    } else {
        EXPECT_EQ(written, measured);
    }
}

// The planes of a sea of the final seas' text, from its first row.
struct Planes {
    // These vectors own the words that view points into. Moving a Planes keeps their buffers and
    // so the pointers; a copy's view would still point into the source, and view must not be used
    // after its owner is gone.
    std::vector<std::uint64_t> sharks;
    std::vector<std::uint64_t> minnows;
    SeaPlanes view;
};

// The rows must not be empty and must be as long as the first, which sets the width. A word holds
// 64 cells of one column, one below the other, and the words of a band of 64 rows lie side by
// side: in a sea 37 wide, the cell at x 5, y 28 is bit 28 of word 5, and at y 70 it would be bit 6
// of word 37 + 5 = 42.
Planes PlanesOf(const std::vector<std::string>& rows) {
    const auto height = static_cast<std::int32_t>(rows.size());
    const auto width = static_cast<std::int32_t>(rows.front().size());
    // Bands rounded up: 29 rows take (29 + 63) / 64 = 1, and 65 rows would take 2. Bits below the
    // last row stay 0.
    const std::int32_t words = (height + 63) / 64;
    Planes planes;
    planes.sharks.assign(static_cast<std::size_t>(words) * width, 0);
    planes.minnows.assign(planes.sharks.size(), 0);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t word = static_cast<std::size_t>(y / 64) * width + x;
            const std::uint64_t bit = std::uint64_t{1} << (y % 64);
            const char cell = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // A cell sets a bit in one plane at most; any character other than S and M leaves it
            // clear in both.
            if (cell == 'S') {
                planes.sharks[word] |= bit;
            } else if (cell == 'M') {
                planes.minnows[word] |= bit;
            }
        }
    }
    planes.view = {width, height, words, planes.sharks.data(), planes.minnows.data()};
    return planes;
}

// The names are fixed, so that tests can compare the same output between two folders by its name.
std::vector<std::string> Outputs(const TempFolder& folder) {
    return {"--out",      folder / "t.csv",  "--spatial", folder / "sp.csv",
            "--clusters", folder / "cl.csv", "--stats",   folder / "st.csv"};
}

TEST(PatternOutputsTest, ALineForEveryRecordedGenerationTheLastOfEachRunItsFinalSeasMeasures) {
    TempFolder folder;
    const ToolResult made =
        RunTool(With(Sweep, With(Outputs(folder), {"--final-sea", folder / "f.txt"})));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> table = Lines(ReadFile(folder / "t.csv"));
    const std::vector<std::string> spatial = Lines(ReadFile(folder / "sp.csv"));
    const std::vector<std::string> clusters = Lines(ReadFile(folder / "cl.csv"));
    const std::vector<std::string> seas = Lines(ReadFile(folder / "f.txt"));
    ASSERT_EQ(spatial.front(),
              "chance,seed,generation,sharks_clusters,sharks_largest,sharks_mean_cluster,"
              "sharks_spans,sharks_moran,sharks_correlation_length,minnows_clusters,"
              "minnows_largest,minnows_mean_cluster,minnows_spans,minnows_moran,"
              "minnows_correlation_length,fronts");
    ASSERT_EQ(clusters.front(), "chance,seed,generation,species,size_from,size_to,clusters");
    // The table's runs and generations, line by line.
    ASSERT_EQ(spatial.size(), table.size());
    // 37 x 29 = 1073 cells: bins up to 1024-2047, eleven for each species.
    constexpr std::size_t Bins = 11;
    // Bins without clusters have their line too, which makes the count fixed and lets the loop
    // below find a line by arithmetic.
    ASSERT_EQ(clusters.size() - 1, (table.size() - 1) * 2 * Bins);

    PatternMeter meter;
    // The line of the final seas' file where the next sea's heading stands. It moves on only at
    // the last row of a run, so the seas must come in the same order as the table's runs.
    std::size_t sea = 0;
    for (std::size_t i = 1; i < table.size(); ++i) {
        SCOPED_TRACE(table[i]);
        const std::vector<std::string> row = Fields(table[i]);
        const std::vector<std::string> measures = Fields(spatial[i]);
        ASSERT_EQ(measures.size(), 16u);
        EXPECT_EQ(std::vector<std::string>(measures.begin(), measures.begin() + 3),
                  std::vector<std::string>(row.begin(), row.begin() + 3));
        // The bins of each species hold its clusters.
        for (std::size_t species = 0; species < 2; ++species) {
            std::int64_t binned = 0;
            for (std::size_t bin = 0; bin < Bins; ++bin) {
                // Past the heading come 22 lines for a row of the table, the sharks' eleven before
                // the minnows'. For the second row (i = 2), minnows, bin 3, the line is 1 + (1 * 2
                // + 1) * 11 + 3 = 37.
                const std::vector<std::string> line =
                    Fields(clusters[1 + ((i - 1) * 2 + species) * Bins + bin]);
                ASSERT_EQ(line.size(), 7u);
                EXPECT_EQ(std::vector<std::string>(line.begin(), line.begin() + 3),
                          std::vector<std::string>(row.begin(), row.begin() + 3));
                EXPECT_EQ(line[3], species == 0 ? "sharks" : "minnows");
                // Bin 3 goes from 8 to 15 and the next starts at 16, so the bins meet without a
                // gap or an overlap.
                EXPECT_EQ(Whole(line[4]), std::int64_t{1} << bin);
                EXPECT_EQ(Whole(line[5]), (std::int64_t{2} << bin) - 1);
                binned += Whole(line[6]);
            }
            // The cluster counts are column 3 for the sharks and column 9 for the minnows.
            EXPECT_EQ(binned, Whole(measures[3 + 6 * species]));
        }
        // A run starts at generation 0, so a 0 in the next row means this row ends its run. The
        // test for the table's end comes first and keeps table[i + 1] from being read past it.
        const bool last = i + 1 == table.size() || Whole(Fields(table[i + 1])[2]) == 0;
        if (!last) {
            continue;
        }
        // The run's final sea, measured here.
        ASSERT_LT(sea, seas.size());
        EXPECT_EQ(seas[sea], "# chance " + row[0] + " seed " + row[1] + " generation " + row[2]);
        // One heading and 29 rows make 30 lines: the rows are those from sea + 1 up to, but not
        // including, sea + 30.
        const std::vector<std::string> rows(seas.begin() + static_cast<std::ptrdiff_t>(sea) + 1,
                                            seas.begin() + static_cast<std::ptrdiff_t>(sea) + 30);
        sea += 30;
        const Planes planes = PlanesOf(rows);
        const SeaPatterns patterns = meter.Measure(planes.view);
        // In the order of the file's columns, sharks first, so that s gives the offset as well.
        const SpeciesPatterns* species[2] = {&patterns.sharks, &patterns.minnows};
        for (std::size_t s = 0; s < 2; ++s) {
            const std::size_t at = 3 + 6 * s;
            const ClusterCensus& census = species[s]->clusters;
            EXPECT_EQ(Whole(measures[at]), census.clusters);
            EXPECT_EQ(Whole(measures[at + 1]), census.largest);
            EXPECT_EQ(Number(measures[at + 2]), census.meanCluster);
            EXPECT_EQ(Whole(measures[at + 3]), census.spans ? 1 : 0);
            // The two measures that may have no value: NaN here has to be an empty field there.
            ExpectSameMeasure(Number(measures[at + 4]), species[s]->moran);
            ExpectSameMeasure(Number(measures[at + 5]), species[s]->correlationLength);
        }
        EXPECT_EQ(Whole(measures[15]), patterns.fronts);
    }
    // No sea is left over: the file holds as many as the table has runs.
    EXPECT_EQ(sea, seas.size());
}

TEST(PatternOutputsTest, StatisticsGainTheMeasuresExactSumsOverTheSeedsAndKeepTheirOwnColumns) {
    TempFolder folder;
    ASSERT_EQ(RunTool(With(Sweep, Outputs(folder))).status, 0);
    TempFolder plain;
    ASSERT_EQ(RunTool(With(Sweep, {"--stats", plain / "st.csv"})).status, 0);
    // The spatial measures without the clusters: the same statistics.
    TempFolder alone;
    ASSERT_EQ(
        RunTool(With(Sweep, {"--spatial", alone / "sp.csv", "--stats", alone / "st.csv"})).status,
        0);
    EXPECT_EQ(ReadFile(alone / "st.csv"), ReadFile(folder / "st.csv"));
    EXPECT_EQ(ReadFile(alone / "sp.csv"), ReadFile(folder / "sp.csv"));
    const std::vector<std::string> stats = Lines(ReadFile(folder / "st.csv"));
    const std::vector<std::string> today = Lines(ReadFile(plain / "st.csv"));
    ASSERT_EQ(stats.size(), today.size());
    // The measures of each chance and generation, summed here from the
    // spatial file: the whole ones as they are, the others in millionths.
    const std::vector<std::string> spatial = Lines(ReadFile(folder / "sp.csv"));
    const std::vector<std::string> header = Fields(stats.front());
    // The 13 measures are the spatial file's 16 columns less chance, seed and generation. Each
    // takes five columns after the first 15: for measure m the mean is at 15 + 5m, the number of
    // runs at 17 + 5m, the sum at 18 + 5m and the sum of squares at 19 + 5m.
    ASSERT_EQ(header.size(), 15u + 13 * 5);
    for (std::size_t i = 0; i < stats.size(); ++i) {
        SCOPED_TRACE(stats[i]);
        const std::vector<std::string> fields = Fields(stats[i]);
        ASSERT_EQ(fields.size(), header.size());
        // Today's columns as a sweep without --spatial writes them.
        std::string own;
        // The first 15 fields are joined again and compared as text, so a change in how a number
        // is written fails as well as a change in its value.
        for (std::size_t f = 0; f < 15; ++f) {
            own += (f > 0 ? "," : "") + fields[f];
        }
        EXPECT_EQ(own, today[i]);
        if (i == 0) {
            for (std::size_t m = 0; m < 13; ++m) {
                EXPECT_EQ(header[15 + 5 * m], Fields(spatial.front())[3 + m] + "_mean");
                EXPECT_EQ(header[19 + 5 * m], Fields(spatial.front())[3 + m] + "_sum_squares");
            }
            continue;
        }
        for (std::size_t m = 0; m < 13; ++m) {
            // Six measures a species, so m % 6 picks the mean cluster (2), Moran (4) and the
            // correlation length (5) for both: 2, 4, 5 and 8, 10, 11. The fronts, m = 12, give 0
            // and are summed as a whole number.
            const bool millionths = m % 6 == 2 || m % 6 == 4 || m % 6 == 5;
            std::int64_t runs = 0;
            std::int64_t sum = 0;
            for (std::size_t line = 1; line < spatial.size(); ++line) {
                const std::vector<std::string> measures = Fields(spatial[line]);
                // The statistics' key is chance and generation, and the seed is what is summed
                // over. A run whose measure is empty adds nothing to the sum and is not counted,
                // so the number of runs can differ between measures of one line.
                if (measures[0] != fields[0] || measures[2] != fields[1] ||
                    measures[3 + m].empty()) {
                    continue;
                }
                ++runs;
                // The product with 1e6 may fall just beside a whole number, and truncating could
                // lose a millionth. Rounding before adding keeps the sum in integers, so it is
                // exact whatever the order of the seeds.
                sum += millionths ? std::llround(Number(measures[3 + m]) * 1e6)
                                  : Whole(measures[3 + m]);
            }
            EXPECT_EQ(Whole(fields[17 + 5 * m]), runs) << header[15 + 5 * m];
            EXPECT_EQ(Whole(fields[18 + 5 * m]), sum) << header[15 + 5 * m];
        }
    }
}

TEST(PatternOutputsTest, ShardsMergeIntoTheWholeSweepsFiles) {
    TempFolder whole;
    const ToolResult made = RunTool(With(Sweep, Outputs(whole)));
    ASSERT_EQ(made.status, 0) << made.err;
    TempFolder shards;
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        // The shard's number, "1" from "1/3", keeps the files of the three shards apart in one
        // folder.
        const std::string n(1, shard[0]);
        const ToolResult part = RunTool(
            With(Sweep, {"--shard", shard, "--out", shards / ("t" + n + ".csv"), "--spatial",
                         shards / ("sp" + n + ".csv"), "--clusters", shards / ("cl" + n + ".csv"),
                         "--stats", shards / ("st" + n + ".csv")}));
        ASSERT_EQ(part.status, 0) << part.err;
    }
    for (const std::string name : {"sp", "cl", "st"}) {
        SCOPED_TRACE(name);
        // The shards are given as 3, 1, 2, so the merge has to find the order of the lines itself;
        // joining the files as they come would not give the whole sweep's.
        const ToolResult merged =
            RunTool({"merge", "--out", shards / (name + ".csv"), shards / (name + "3.csv"),
                     shards / (name + "1.csv"), shards / (name + "2.csv")});
        ASSERT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(ReadFile(shards / (name + ".csv")), ReadFile(whole / (name + ".csv")));
    }
}

// The workers write the files, and send the measures on only for the
// statistics: the files are the same for any number of jobs and threads, and
// without the statistics; a chance between the tenths keys its lines as the
// table's.
TEST(PatternOutputsTest, TheFilesAreTheSameForAnyJobsAndThreadsWithTheStatisticsOrWithout) {
    const std::vector<std::string> sweep{"--size",        "70x33", "--chance", "4,6.525",
                                         "--seed",        "1-4",   "--every",  "10",
                                         "--generations", "30",    "--quiet"};
    TempFolder first;
    const ToolResult made = RunTool(With(sweep, With(Outputs(first), {"--jobs", "1"})));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string spatial = ReadFile(first / "sp.csv");
    // The line break before the chance ties the match to the start of a line: chance 6.525, seed
    // 3, generation 30. Without these two checks, files with wrongly written keys would still
    // agree with each other below.
    EXPECT_NE(spatial.find("\n6.525,3,30,"), std::string::npos);
    EXPECT_NE(ReadFile(first / "cl.csv").find("\n6.525,4,0,minnows,1,1,"), std::string::npos);
    const struct {
        std::vector<std::string> how;
        bool stats;
    } others[] = {{{"--jobs", "3"}, true},
                  {{"--jobs", "2", "--threads", "3"}, true},
                  {{"--jobs", "3"}, false}};
    for (const auto& other : others) {
        SCOPED_TRACE(other.how.back() + (other.stats ? " with --stats" : " without --stats"));
        TempFolder folder;
        std::vector<std::string> args =
            With(sweep, With(other.how, {"--out", folder / "t.csv", "--spatial", folder / "sp.csv",
                                         "--clusters", folder / "cl.csv"}));
        if (other.stats) {
            args = With(args, {"--stats", folder / "st.csv"});
        }
        const ToolResult again = RunTool(args);
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(ReadFile(folder / "sp.csv"), spatial);
        EXPECT_EQ(ReadFile(folder / "cl.csv"), ReadFile(first / "cl.csv"));
        if (other.stats) {
            EXPECT_EQ(ReadFile(folder / "st.csv"), ReadFile(first / "st.csv"));
        }
    }
}

TEST(PatternOutputsTest, AStoppedSweepTakenUpEndsWithTheSameFiles) {
    TempFolder whole;
    const ToolResult made = RunTool(With(Sweep, Outputs(whole)));
    ASSERT_EQ(made.status, 0) << made.err;
    // Killed before the first run ends and between runs; stopped by TERM.
    for (const std::string stop : {"run-given:1", "run-handed-on:2", "run-handed-on:4:TERM"}) {
        SCOPED_TRACE(stop);
        TempFolder folder;
        // The whole sweep above ran without --jobs; here two workers can have runs under way at
        // the stop.
        const std::vector<std::string> args = With(Sweep, With(Outputs(folder), {"--jobs", "2"}));
        ToolSetup setup;
        // env sets the moment for this one process, and only the program named on the next line is
        // run with it; the sweep is taken up again by RunTool without this setup.
        setup.wrapper = {"env", "QUORRIN_TEST_STOP_AT=" + stop};
        setup.program = QUORRIN_BATCH_MOMENTS_EXE;
        StartedTool stopped(args, folder, setup);
        // Waited for before the resume, so that two tools do not write the same files at once. A
        // kill shows as 128 + SIGKILL, while TERM lets the tool end by itself with status 130.
        ASSERT_EQ(stopped.Wait(), stop.ends_with("TERM") ? 130 : 128 + SIGKILL) << stopped.Err();
        const ToolResult resumed = RunTool(With(args, {"--resume"}));
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        for (const char* name : {"t.csv", "sp.csv", "cl.csv", "st.csv"}) {
            EXPECT_EQ(ReadFile(folder / name), ReadFile(whole / name)) << name;
        }
    }
}

// The line blames the later of the two options, in the order --out, --spatial, --clusters: when
// --spatial and --clusters share sp.csv, it starts with --clusters.
TEST(PatternOutputsTest, AFileNamedForAnotherOutputTooIsRefusedWritingNothing) {
    const struct {
        const char* spatial;
        const char* clusters;
        const char* clash; // the option named first in the line
    } cases[] = {
        {"t.csv", "cl.csv", "--spatial"},
        {"sp.csv", "t.csv", "--clusters"},
        {"sp.csv", "sp.csv", "--clusters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spatial) + " " + c.clusters);
        TempFolder folder;
        const ToolResult result =
            RunTool(With(Sweep, {"--out", folder / "t.csv", "--spatial", folder / c.spatial,
                                 "--clusters", folder / c.clusters}));
        EXPECT_EQ(result.status, 2);
        ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
        // rfind from position 0 can match only at the start, so this asks that the line begins
        // with the option.
        EXPECT_EQ(result.err.rfind(std::string("quorrin-batch: ") + c.clash, 0), 0u) << result.err;
        EXPECT_NE(result.err.find("the same file as"), std::string::npos) << result.err;
        // Not even t.csv is there, so the names are compared before an output is opened. The
        // message after << is built only on a failure, when the list has a front.
        EXPECT_TRUE(folder.Names().empty()) << folder.Names().front();
    }
}

} // namespace
