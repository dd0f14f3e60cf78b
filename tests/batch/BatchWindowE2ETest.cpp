// The window and the tool agree: the real program, its clock frozen at one
// second, makes Random Fish and three Steps at a birth chance set on the
// slider; the sea read back from the X server is the final sea the tool
// reports for that second and chance.
#include "FrozenWindow.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

constexpr std::int64_t FrozenSecond = 1609459200; // 2021-01-01 00:00:00 UTC

// The first sea of a --final-sea file: '.', 'S' and 'M' by rows.
SeaGrid SeaFromText(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    EXPECT_GE(lines.size(), 1u + kSeaCells);
    SeaGrid sea = EmptySea();
    for (int y = 0; y < kSeaCells && 1 + y < static_cast<int>(lines.size()); ++y) {
        const std::string& line = lines[static_cast<std::size_t>(1 + y)];
        EXPECT_EQ(line.size(), static_cast<std::size_t>(kSeaCells));
        for (int x = 0; x < kSeaCells && x < static_cast<int>(line.size()); ++x) {
            const char c = line[static_cast<std::size_t>(x)];
            sea[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = c == 'S' ? Kind::Shark
                                                                            : c == 'M'
                                                                                ? Kind::Minnow
                                                                                : Kind::Empty;
        }
    }
    return sea;
}

TEST(BatchWindowE2ETest, ThreeStepsOnScreenEndInTheSeaTheToolReports) {
    constexpr int Chance = 4;
    TempFolder folder;
    const ToolResult tool =
        RunTool({"--seed", std::to_string(FrozenSecond), "--chance", std::to_string(Chance),
                 "--generations", "3", "--final-sea", folder / "sea.txt"});
    ASSERT_EQ(tool.status, 0) << tool.err;
    const std::string text = ReadFile(folder / "sea.txt");
    ASSERT_EQ(Lines(text).at(0), "# chance 4 seed 1609459200 generation 3");
    const xsession::Image expected = PictureOf(SeaFromText(text));

    xsession::Xvfb server;
    xsession::XClient client{server};
    Program program(server, client, QUORRIN_EXE, kLong, FrozenClock("2021-01-01 00:00:00"));
    ASSERT_NO_FATAL_FAILURE(ScatterAndStep(program, client, Chance, 3));
    EXPECT_EQ(program.WaitForSea(expected), "");

    program.Close();
    EXPECT_EQ(program.Process().WaitExit(kLong), 0);
}

} // namespace
