// The README's Slurm job array, as its script and its commands stand there,
// run at a small size on the test's own cluster: one task is cancelled
// mid-way, merge --check reports it, the task is requeued and goes on where
// it stopped, and the merged files and the chart drawn from the shards are
// those of the unsplit sweep.
#include "SlurmCluster.h"

#include "Process.h"
#include "WaitUntil.h"

#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using slurm::CommandResult;
using slurm::ReadText;
using slurm::SlurmCluster;
using slurm::WriteText;

// The size the README's sweep is cut down to: 10 chances x 4 seeds in 4
// shards of 10 runs.
const std::vector<std::pair<std::string, std::string>> kSmallSize = {
    {"--array=1-8", "--array=1-4"},
    {"/8\"", "/4\""},
    {"--repetitions 1000", "--repetitions 4"},
};
// The unsplit sweep of the same size, as one command.
const std::vector<std::string> kUnsplit = {"--chance",      "1-10", "--repetitions", "4",
                                           "--generations", "2000", "--every",       "10",
                                           "--jobs",        "2",    "--quiet"};

// The tool that the tasks find on PATH, in `folder`: the tool's build for
// the tests, which makes the outputs durable at every run, and holds the
// first start of task 3 once its first run is handed on, so that it is
// cancelled with some of its runs on the disk and not all, however fast
// the runs go.
void WriteHeldTool(const fs::path& folder) {
    fs::create_directory(folder);
    const fs::path tool = folder / "quorrin-batch";
    WriteText(tool,
              "#!/bin/sh\n"
              "if [ \"${SLURM_ARRAY_TASK_ID-}\" = 3 ] && mkdir \"$0.held\" 2>/dev/null; then\n"
              "    export QUORRIN_TEST_STOP_AT=run-handed-on:1:HOLD\n"
              "fi\n"
              "exec " QUORRIN_BATCH_MOMENTS_EXE " \"$@\"\n");
    fs::permissions(tool, fs::perms::owner_all, fs::perm_options::add);
}

// Whether the held start of task 3 has come to its moment and stopped:
// only then is a cancel certain to find it there, rather than to come just
// before it stops itself, with no one left to continue it.
bool HeldStartStopped() {
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string stat = ReadText(entry->path() / "stat");
        const std::size_t name = stat.rfind(')');
        if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'T') {
            continue;
        }
        std::string environment = ReadText(entry->path() / "environ");
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        environment.insert(0, "\n");
        if (environment.find("\nQUORRIN_TEST_STOP_AT=run-handed-on:1:HOLD\n") !=
                std::string::npos &&
            environment.find("\nSLURM_ARRAY_TASK_ID=3\n") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The indented code blocks of a Markdown text, unindented, in order.
std::vector<std::string> CodeBlocks(const std::string& markdown) {
    std::vector<std::string> blocks;
    std::istringstream in(markdown);
    std::string block;
    bool previousBlank = true;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("    ", 0) == 0 && (previousBlank || !block.empty())) {
            block += line.substr(4) + "\n";
        } else if (!line.empty() && !block.empty()) {
            blocks.push_back(block);
            block.clear();
        }
        previousBlank = line.empty();
    }
    if (!block.empty()) {
        blocks.push_back(block);
    }
    return blocks;
}

// The first block that holds `text`, or a test failure.
std::string BlockWith(const std::vector<std::string>& blocks, const std::string& text) {
    for (const std::string& block : blocks) {
        if (block.find(text) != std::string::npos) {
            return block;
        }
    }
    ADD_FAILURE() << "README.md has no example with " << text;
    return {};
}

// `text` with `from` replaced by `to`; a failure unless `from` is there once.
std::string ReplacedOnce(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) {
        ADD_FAILURE() << "the README's example has not exactly one " << from << ":\n" << text;
        return text;
    }
    return text.replace(at, from.size(), to);
}

// A command line of the README, run by sh in `folder` with the tool on PATH.
CommandResult Shell(const std::string& script, const fs::path& folder) {
    const std::string path = "PATH=" + fs::path(QUORRIN_BATCH_EXE).parent_path().string() + ":" +
                             (getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin");
    xsession::Process shell("sh", {"-ec", "cd \"$0\" && " + script, folder.string()},
                            {.environment = xsession::EnvironmentWith({}, {path}),
                             .exactEnvironment = true,
                             .ownProcessGroup = true,
                             .captureOutput = true});
    const std::optional<int> status = shell.WaitExit(5min);
    return {status.value_or(-1), shell.Output()};
}

nlohmann::json RecordOf(const fs::path& file) {
    const std::string text = ReadText(file.string() + ".json");
    return nlohmann::json::parse(text, nullptr, false);
}

TEST(SplitSweepTest, ARequeuedTaskOfTheReadmesArrayEndsWithTheUnsplitSweepsFiles) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "slurmd runs jobs as root only here; run as root, as CI does";
    }
    const std::vector<std::string> blocks =
        CodeBlocks(ReadText(fs::path(QUORRIN_SOURCE_DIR) / "README.md"));
    std::string script = BlockWith(blocks, "#SBATCH --array");
    const std::string joining = BlockWith(blocks, "merge --check");
    for (const auto& [from, to] : kSmallSize) {
        script = ReplacedOnce(script, from, to);
    }
    ASSERT_FALSE(HasFailure());

    SlurmCluster cluster;
    const fs::path sweep = cluster.Folder() / "sweep";
    const fs::path whole = cluster.Folder() / "whole";
    fs::create_directory(sweep);
    fs::create_directory(whole);
    WriteText(sweep / "sweep.sh", script);

    // The tasks find the tool on PATH, as the README's users have it there.
    WriteHeldTool(cluster.Folder() / "tool");
    const std::string path = "PATH=" + (cluster.Folder() / "tool").string() + ":" +
                             (getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin");
    // One core a task: the test's node has no four.
    const std::string job =
        cluster.Submit({"--cpus-per-task=1", "--chdir=" + sweep.string(), "sweep.sh"}, {path});
    const std::string task = job + "_3";

    // Meanwhile, the unsplit sweep.
    {
        std::vector<std::string> args = kUnsplit;
        for (const auto& [option, name] :
             std::vector<std::pair<std::string, std::string>>{{"--out", "table.csv"},
                                                              {"--summary", "summary.csv"},
                                                              {"--stats", "stats.csv"},
                                                              {"--chart", "sweep.png"}}) {
            args.push_back(option);
            args.push_back((whole / name).string());
        }
        xsession::Process unsplit(QUORRIN_BATCH_EXE, args,
                                  {.ownProcessGroup = true, .captureOutput = true});

        // Task 3 is cancelled once it has some runs on the disk and not all:
        // held after its first, it has not all.
        bool midWay = false;
        ASSERT_TRUE(xsession::WaitUntil(
            [&] {
                const nlohmann::json record = RecordOf(sweep / "table-3.csv");
                if (record.is_discarded() || !record.contains("runs")) {
                    return false;
                }
                midWay = record["runs"]["complete"].get<int>() >= 1 &&
                         !record["finished"].get<bool>() && HeldStartStopped();
                return midWay || record["finished"].get<bool>();
            },
            120s, 20ms))
            << cluster.LogTails();
        ASSERT_TRUE(midWay) << "task 3 finished before it could be cancelled";
        cluster.Cancel(task);

        ASSERT_EQ(unsplit.WaitExit(5min), 0) << unsplit.Output();
    }
    ASSERT_TRUE(cluster.WaitEnded(job, 5min)) << cluster.LogTails();
    ASSERT_EQ(cluster.States(task), std::vector<std::string>{"CANCELLED"});

    const CommandResult early = Shell("quorrin-batch merge --check table-*.csv", sweep);
    EXPECT_EQ(early.status, 1) << early.output;
    const nlohmann::json cut = RecordOf(sweep / "table-3.csv");
    const int complete = cut["runs"]["complete"].get<int>();
    EXPECT_LT(complete, 10);
    // The runs of shard 3 (every 4th from the third) it had not finished:
    // seed 3 of each chance from the first it had not reached.
    for (int run = complete; run < 10; ++run) {
        const std::string missing = std::to_string(1 + run) + ",3";
        EXPECT_NE(("\n" + early.output).find("\n" + missing + ","), std::string::npos)
            << "run " << missing << " not reported:\n"
            << early.output;
    }

    cluster.Requeue(task);
    ASSERT_TRUE(cluster.WaitEnded(job, 5min)) << cluster.LogTails();
    EXPECT_EQ(cluster.States(task), std::vector<std::string>{"COMPLETED"})
        << ReadText(sweep / ("slurm-" + task + ".out"));
    // The second start went on from where the first stopped.
    const nlohmann::json resumed = RecordOf(sweep / "table-3.csv");
    ASSERT_EQ(resumed["parts"].size(), 2u) << resumed.dump(2);
    EXPECT_EQ(resumed["parts"][0]["ended_by"], "interrupted");
    EXPECT_EQ(resumed["parts"][1]["runs_from"], resumed["parts"][0]["runs_to"]);
    EXPECT_EQ(resumed["parts"][1]["ended_by"], "finished");

    const CommandResult joined = Shell(joining, sweep);
    ASSERT_EQ(joined.status, 0) << joined.output;
    for (const char* name : {"table.csv", "summary.csv", "stats.csv"}) {
        SCOPED_TRACE(name);
        const std::string expected = ReadText(whole / name);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(ReadText(sweep / name) == expected);
    }
    const QImage chart(QString::fromStdString((sweep / "sweep.png").string()));
    const QImage expected(QString::fromStdString((whole / "sweep.png").string()));
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(chart == expected) << "the chart from the shards differs from the sweep's";
}

} // namespace
