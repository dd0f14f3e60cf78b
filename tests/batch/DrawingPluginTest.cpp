// The drawings are a plugin the tool loads only when it draws: a tool whose
// plugin is missing or broken still runs every sweep that draws nothing, and
// refuses one that draws before it writes anything, naming the file.
#include "Process.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct Started {
    int status;
    std::string err;
};

// Runs `tool` with `args` in `folder`, its stderr caught.
Started RunAlone(const std::string& tool, const std::vector<std::string>& args,
                 const TempFolder& folder) {
    const std::string err = folder / "stderr.txt";
    std::optional<int> status;
    {
        xsession::Process process(tool, args, {.outputFile = "/dev/null", .errorFile = err});
        status = process.WaitExit(std::chrono::seconds(60));
    }
    return {status.value_or(-1), ReadFile(err)};
}

enum class Plugin { Missing, NotAPlugin, Beside };

struct Case {
    const char* name;
    Plugin plugin;
    bool chart;
    int status;
    const char* said; // in the one line on stderr; empty: nothing said
};

class DrawingPluginTest : public testing::TestWithParam<Case> {};

TEST_P(DrawingPluginTest, TheToolDrawsOnlyWithItsPluginAndRunsWithoutIt) {
    const Case& c = GetParam();
    TempFolder folder;
    const fs::path bin = folder.Path() / "bin";
    fs::create_directory(bin);
    const fs::path tool = bin / "quorrin-batch";
    fs::copy_file(QUORRIN_BATCH_EXE, tool);
    const fs::path plugin = bin / "quorrin-batch-drawing.so";
    if (c.plugin == Plugin::Beside) {
        fs::copy_file(fs::path(QUORRIN_BATCH_EXE).parent_path() / "quorrin-batch-drawing.so",
                      plugin);
    } else if (c.plugin == Plugin::NotAPlugin) {
        WriteFile(plugin.string(), "not a shared object\n");
    }
    std::vector<std::string> args{"--seed", "1", "--generations", "3", "--out", folder / "t.csv"};
    if (c.chart) {
        args.insert(args.end(), {"--chart", folder / "c.png"});
    }

    const Started run = RunAlone(tool.string(), args, folder);

    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Lines(ReadFile(folder / "t.csv")).size(), 5u); // the header and 4 rows
        if (c.chart) {
            EXPECT_EQ(ReadFile(folder / "c.png").substr(1, 3), "PNG");
        }
    } else {
        ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(plugin.string()), std::string::npos) << run.err;
        // Refused before any run: no output made, not even in part.
        EXPECT_FALSE(fs::exists(folder / "t.csv"));
        EXPECT_FALSE(fs::exists(folder / "c.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, DrawingPluginTest,
                         testing::Values(Case{"MissingNoChart", Plugin::Missing, false, 0, ""},
                                         Case{"BrokenNoChart", Plugin::NotAPlugin, false, 0, ""},
                                         Case{"MissingChart", Plugin::Missing, true, 1,
                                              "the drawing part of the tool is missing"},
                                         Case{"BrokenChart", Plugin::NotAPlugin, true, 1,
                                              "cannot load the drawing part"},
                                         Case{"BesideChart", Plugin::Beside, true, 0, ""}),
                         [](const testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
