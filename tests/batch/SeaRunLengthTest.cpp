// The sea as a run-length pattern: what --final-sea FILE.rle writes reads back
// as the same sea, patterns written by hand in the format's corners read as
// meant, and every way a pattern can go wrong is named by its line and
// column.
#include "batch/run/SeaRunLength.h"
#include "ToolRunner.h"
#include "batch/commands/RuleCommand.h"
#include "batch/formats/FinalSeaWriter.h"
#include "batch/run/SeaText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

namespace {

// What a FinalSeaWriter writes of one run's sea.
std::string Written(const std::vector<std::uint8_t>& sea, std::int32_t width, std::int32_t height,
                    bool runs) {
    RunEnd end{};
    end.chance = 10000; // in parts of ten thousand: chance 10
    end.seed = 4;
    end.generationsRun = 9;
    end.setting.width = width;
    end.setting.height = height;
    end.hasFinalSea = true;
    end.finalSea.assign(sea.begin(), sea.end());
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    FinalSeaWriter(out, {}, runs).RunFinished(end);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

struct Read {
    std::optional<std::vector<std::uint8_t>> sea;
    SeaShape shape;
    std::string problem;
};

Read Parse(const std::string& text, SeaShape shape = {0, 0}) {
    std::istringstream in(text);
    Read read;
    read.shape = shape;
    read.sea = ParseSeaText(in, read.problem, read.shape);
    return read;
}

// The sea of text rows ("S.M", ...), [x * height + y].
std::vector<std::uint8_t> SeaOf(const std::vector<std::string>& rows) {
    const std::size_t height = rows.size();
    const std::size_t width = rows.front().size();
    std::vector<std::uint8_t> sea(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const char c = rows[y][x];
            sea[x * height + y] = static_cast<std::uint8_t>(c == 'S'   ? Shark
                                                            : c == 'M' ? Minnow
                                                                       : Empty);
        }
    }
    return sea;
}

TEST(SeaRunLengthTest, EverySeaOfTheSizesReadsBackTheSameInEitherForm) {
    struct Size {
        std::int32_t width;
        std::int32_t height;
    };
    std::mt19937 draws(7);
    for (const Size size :
         {Size{3, 3}, Size{7, 130}, Size{100, 100}, Size{257, 31}, Size{2000, 2000}}) {
        const std::size_t cells = static_cast<std::size_t>(size.width) * size.height;
        // A random sea, one of long runs with whole rows of water (runs of
        // more than a line's worth, rows left out), and the seas of one kind.
        std::vector<std::vector<std::uint8_t>> seas(4, std::vector<std::uint8_t>(cells));
        for (std::size_t i = 0; i < cells; ++i) {
            seas[0][i] = static_cast<std::uint8_t>(draws() % 3);
            const std::size_t x = i / static_cast<std::size_t>(size.height);
            const std::size_t y = i % static_cast<std::size_t>(size.height);
            seas[1][i] =
                y % 3 == 1 ? std::uint8_t{Empty} : static_cast<std::uint8_t>((x / 40 + y) % 3);
            seas[3][i] = Minnow;
        }
        for (const auto& sea : seas) {
            for (const bool runs : {false, true}) {
                const std::string text = Written(sea, size.width, size.height, runs);
                const Read read = Parse(text);
                ASSERT_TRUE(read.sea) << size.width << "x" << size.height << ": " << read.problem;
                EXPECT_EQ(read.shape.width, size.width);
                EXPECT_EQ(read.shape.height, size.height);
                EXPECT_TRUE(*read.sea == sea)
                    << size.width << "x" << size.height << " as " << (runs ? "runs" : "text");
                if (runs) {
                    for (const std::string& line : Lines(text)) {
                        EXPECT_LE(line.size(), 70u);
                    }
                }
            }
        }
    }
}

TEST(SeaRunLengthTest, TheWrittenPatternIsTheExplorersLayout) {
    const std::vector<std::uint8_t> sea = SeaOf({"SS.M", "....", "M...", "...."});
    EXPECT_EQ(Written(sea, 4, 4, true), "#C chance 10 seed 4 generation 9\n"
                                        "x = 4, y = 4, rule = Quorrin-3-3:T4,4\n"
                                        "2A.B2$B!\n");
    EXPECT_EQ(Written(std::vector<std::uint8_t>(9), 3, 3, true),
              "#C chance 10 seed 4 generation 9\nx = 3, y = 3, rule = Quorrin-3-3:T3,3\n!\n");
}

TEST(SeaRunLengthTest, HandWrittenPatternsReadAsMeant) {
    const std::vector<std::string> expected{"SS.M", "....", "M..S"};
    const char* const patterns[] = {
        "x = 4, y = 3\n2A.B$$B2.A!",
        // Counts of 1 written, spaces around the header's signs left out.
        "x=4,y=3,rule=Quorrin-3-3\n2A1.1B1$1$1B2.1A!",
        // Runs across line ends, within a count and between runs, and
        // spaces between runs.
        "x = 4, y = 3\n2A.\nB$\n$B 2\n.A\n!",
        // A final '$' before '!', the row ends counted.
        "x = 4, y = 3, rule = Quorrin-3-3\n2A.B2$B2.A$!",
        // Comment lines, CRLF line ends, and what follows '!'.
        "#N fish\r\n#C drawn by hand\r\nx = 4, y = 3, rule = Quorrin-3-3\r\n2A.B2$B2.A!\r\n"
        "x = 9, y = 9\nmore text",
        // A two-state pattern: 'o' is a shark.
        "x = 4, y = 3, rule = B3/S23\n2obB2$B2bo!",
    };
    for (const char* text : patterns) {
        const Read read = Parse(text);
        ASSERT_TRUE(read.sea) << text << ": " << read.problem;
        EXPECT_TRUE(*read.sea == SeaOf(expected)) << text;
        EXPECT_EQ(read.shape.width, 4);
        EXPECT_EQ(read.shape.height, 3);
    }
    // Water at a row's end and rows of water at the pattern's end left out.
    const Read trimmed = Parse("x = 5, y = 4\nA$.B!");
    ASSERT_TRUE(trimmed.sea) << trimmed.problem;
    EXPECT_TRUE(*trimmed.sea == SeaOf({"S....", ".M...", ".....", "....."}));
    // A size given that the header has.
    EXPECT_TRUE(Parse("x = 5, y = 4\nA$.B!", {5, 4}).sea);
}

TEST(SeaRunLengthTest, ABadPatternIsNamedByItsLineAndColumn) {
    struct Case {
        const char* text;
        const char* problem;
        SeaShape shape{0, 0};
    };
    const Case cases[] = {
        {"x = 3 y = 3\n!",
         "line 1, column 7: 'y'; expected ',' after the width, as in the header x = W, y = H, "
         "rule = R (the rule may be left out)"},
        {"x = , y = 3\n!", "line 1, column 5: ','; expected the pattern's width, a whole number "
                           "of cells"},
        {"x = 3, y = 3, colour = red\n!",
         "line 1, column 15: 'c'; expected the line to end, or ', rule = R' after the height"},
        {"x = 200000, y = 3\n!",
         "line 1, column 5: '2'; expected a width of 3 to 100000 cells, not 200000"},
        {"x = 3, y = 99999999999999999999\n!",
         "line 1, column 12: '9'; expected a height of 3 to 100000 cells, not one this large"},
        {"x = 4, y = 3\n!",
         "line 1, column 5: '4'; expected a width of 3 cells, as --size gives "
         "it, not 4",
         {3, 3}},
        {"#C\nx = 3, y = 3, rule = Quorrin-3-3\n2A$3C!",
         "line 3, column 5: 'C' is no state of this sea; expected '.' or 'b' (water), 'A' or 'o' "
         "(a shark), 'B' (a minnow), '$' to end a row or '!' to end the pattern"},
        {"x = 3, y = 3\nA\n3B!",
         "line 3, column 1: a run of 3 from the 2nd cell, past the pattern's width of 3; "
         "expected at most 2 more cells in the row"},
        {"x = 3, y = 3\n3$A!",
         "line 2, column 3: a run in the 4th row, past the pattern's 3; expected '!' to end the "
         "pattern"},
        {"x = 3, y = 3\nA$B\n999999$!",
         "line 3, column 1: an end of the 1000000th row, past the pattern's 3; expected '!' to "
         "end the pattern"},
        {"x = 3, y = 3\nA99999999999B!",
         "line 2, column 2: a count past 2147483647; expected a count of cells or rows from 1 to "
         "2147483647"},
        {"x = 3, y = 3\n0A!", "line 2, column 1: a count of 0; expected a count from 1 to "
                              "2147483647"},
        {"x = 3, y = 3\n2A3!", "line 2, column 4: '!' after a count; expected a state or '$' "
                               "for it"},
        {"x = 3, y = 3\nA$\n", "line 3, column 1: the file ends within the pattern; expected "
                               "more runs, or '!' to end it"},
        {"x = 3, y = 3\nA$B", "line 2, column 4: the file ends within the pattern; expected "
                              "more runs, or '!' to end it"},
    };
    for (const Case& c : cases) {
        const Read read = Parse(c.text, c.shape);
        EXPECT_FALSE(read.sea) << c.text;
        EXPECT_EQ(read.problem, c.problem) << c.text;
    }
    // A pattern placed in a larger sea may be smaller than a sea.
    SeaShape placed{0, 0, 1};
    EXPECT_TRUE(Parse("x = 1, y = 2\nA$B!", placed).sea);
    EXPECT_EQ(Parse("x = 0, y = 2\n!", placed).problem,
              "line 1, column 5: '0'; expected a width of 1 to 100000 cells, not 0");
}

TEST(SeaRunLengthTest, TextWithMoreThanOneCommentLineIsRefusedAsBefore) {
    const Read read = Parse("# one\n# two\n...\n...\n...\n");
    EXPECT_FALSE(read.sea);
    EXPECT_EQ(read.problem, "line 2, column 1: '#' is no cell; expected '.' (water), 'S' (a "
                            "shark) or 'M' (a minnow)");
}

TEST(SeaRunLengthTest, TheRuleTableListsEveryChangeOfTheRuleAtChanceTen) {
    // Each line of the table is a cell, its neighbours in any order and what
    // it becomes; a cell no line lists stays. Held against the thresholds'
    // meanings for a few rules, over every census of neighbours.
    for (const SeaRule rule : {SeaRule{3, 3}, SeaRule{0, 8}, SeaRule{5, 1}}) {
        const std::string table = ExplorerRuleTable(rule);
        EXPECT_TRUE(table.starts_with("@RULE " + ExplorerRuleName(rule) + "\n")) << table;
        EXPECT_NE(table.find("@TABLE\nn_states:3\nneighborhood:Moore\nsymmetries:permute\n"),
                  std::string::npos);
        int changes[3][9][9] = {};
        for (const std::string& line : Lines(table)) {
            if (line.size() != 19 || line[1] != ',') {
                continue;
            }
            int sharks = 0;
            int minnows = 0;
            for (int n = 0; n < 8; ++n) {
                sharks += line[2 + 2 * n] == '1';
                minnows += line[2 + 2 * n] == '2';
            }
            changes[line[0] - '0'][sharks][minnows] = line[18] - '0' + 1;
        }
        for (int s = 0; s <= 8; ++s) {
            for (int m = 0; s + m <= 8; ++m) {
                const int born = s > m ? Shark : m > s ? Minnow : Empty;
                EXPECT_EQ(changes[Empty][s][m], born == Empty ? 0 : born + 1);
                EXPECT_EQ(changes[Shark][s][m], m < rule.minnowsToLive ? Empty + 1 : 0);
                EXPECT_EQ(changes[Minnow][s][m], s >= rule.sharksToEat ? Empty + 1 : 0);
            }
        }
    }
}

} // namespace
