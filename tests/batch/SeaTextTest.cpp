// The sea as text: what --final-sea writes reads back as the same sea, and
// every way a file can go wrong is named by its line and column.
#include "batch/run/SeaText.h"
#include "batch/formats/FinalSeaWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

// Checks the reader of seas written as text: that the writer's output comes back unchanged, that
// rows and columns land at the right index, and that bad input is refused with an exact message.
// Row and Rows build a sea's text, which the tests damage in one place and hand to Parse, the
// wrapper that gives the reader a stream in place of a file. Success is judged by the cells
// returned, failure by the text left in `problem`. The last test goes through ReadSeaText instead,
// with paths on disk.
constexpr std::size_t Cells = static_cast<std::size_t>(SeaSize) * SeaSize;

std::string Row(char fill = '.', std::size_t length = SeaSize) {
    return std::string(length, fill);
}

// A sea of `rows` rows, each "<row>\n".
std::string Rows(int rows, const std::string& row = Row()) {
    std::string text;
    for (int i = 0; i < rows; ++i) {
        text += row + "\n";
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> Parse(const std::string& text, std::string& problem) {
    std::istringstream in(text);
    return ParseSeaText(in, problem);
}

// The fill cycles through 11 values and holds all three states: cells 0, 1 and 5 give 0, 7 and 2
// after the modulo by 11, so states 0, 1 and 2.
TEST(SeaTextTest, WhatTheFinalSeaWriterWritesReadsBackAsTheSameSea) {
    RunEnd end{};
    end.chance = 3;
    end.seed = 41;
    end.generationsRun = 212;
    end.hasFinalSea = true;
    end.finalSea.resize(Cells);
    for (std::size_t i = 0; i < Cells; ++i) {
        end.finalSea[i] = static_cast<std::uint8_t>(i * 7 % 11 % 3);
    }
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    FinalSeaWriter(out).RunFinished(end);
    // open_memstream brings buffer and size up to date at a flush or close, so the text is copied
    // after fclose. The buffer is then the caller's to free.
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);

    std::string problem;
    const auto sea = Parse(text, problem);
    ASSERT_TRUE(sea) << problem;
    EXPECT_EQ(*sea, std::vector<std::uint8_t>(end.finalSea.begin(), end.finalSea.end()));
}

TEST(SeaTextTest, RowsAreReadFromTheTopAndCellsFromTheLeftWithAnyLineEnd) {
    // Row y = 1 holds a shark at x = 2; row y = 99 a minnow at x = 98.
    std::string sharkRow = Row();
    sharkRow[2] = 'S';
    std::string minnowRow = Row();
    minnowRow[98] = 'M';
    // One row, the shark's, 97 of water and the minnow's make 100, with no line end after the
    // last.
    const std::string plain = Row() + "\n" + sharkRow + "\n" + Rows(97) + minnowRow;
    std::string crlf;
    for (char c : plain + "\n") {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    // The same sea without a final line end, with one, under a title line, and with CRLF
    // throughout; none of these may shift a cell.
    for (const std::string& text : {plain, plain + "\n", "# my pattern\n" + plain, crlf}) {
        std::string problem;
        const auto sea = Parse(text, problem);
        ASSERT_TRUE(sea) << problem;
        for (std::size_t i = 0; i < Cells; ++i) {
            // The index is x * SeaSize + y, column by column: the shark is at 2 * 100 + 1 = 201.
            // Were x and y swapped it would turn up at 102.
            const std::uint8_t expected = i == 2 * SeaSize + 1     ? Shark
                                          : i == 98 * SeaSize + 99 ? Minnow
                                                                   : Empty;
            ASSERT_EQ((*sea)[i], expected) << "cell x " << i / SeaSize << ", y " << i % SeaSize;
        }
    }
}

TEST(SeaTextTest, BadTextIsNamedByLineAndColumnWithWhatWasExpected) {
    std::string badCell = Row();
    badCell[6] = 'x';
    std::string tab = Row();
    tab[0] = '\t';
    const struct {
        const char* what;
        std::string text;
        std::string problem;
    } cases[] = {
        {"empty", "",
         "line 1, column 1: the file is empty; expected 100 rows of 100 cells, each '.', 'S' or "
         "'M', after an optional line starting with '#'"},
        {"short row", Rows(4) + Row('.', 42) + "\n" + Rows(95),
         "line 5, column 43: the row ends after 42 cells; expected 100 cells, each '.', 'S' or "
         "'M'"},
        {"long row", "# title\n" + Rows(4) + Row('S', 101) + "\n" + Rows(95),
         "line 6, column 101: 'S' after the 100th cell; expected the row to end"},
        {"bad cell", Rows(4) + badCell + "\n" + Rows(95),
         "line 5, column 7: 'x' is no cell; expected '.' (water), 'S' (a shark) or 'M' (a "
         "minnow)"},
        {"tab", tab + "\n",
         "line 1, column 1: a tab is no cell; expected '.' (water), 'S' (a "
         "shark) or 'M' (a minnow)"},
        {"lowercase", Rows(1, Row('s')),
         "line 1, column 1: 's' is no cell; expected '.' "
         "(water), 'S' (a shark) or 'M' (a minnow)"},
        {"a byte", Rows(2) + "\xC3\xA9",
         "line 3, column 1: the byte 0xC3 is no cell; expected "
         "'.' (water), 'S' (a shark) or 'M' (a minnow)"},
        {"stray carriage return", Row('.', 10) + "\r.",
         "line 1, column 11: a carriage return that ends no line; expected '.', 'S' or 'M'"},
        {"fewer rows", "# title\n" + Rows(58),
         "line 60, column 1: the file ends after 58 rows; expected 100 rows"},
        {"only a title", "# title\n",
         "line 2, column 1: the file ends after 0 rows; expected "
         "100 rows"},
        {"more rows", Rows(101),
         "line 101, column 1: more than 100 rows; expected the file to end after the 100th row"},
        {"an empty line after", Rows(100) + "\n",
         "line 101, column 1: more than 100 rows; expected the file to end after the 100th row"},
        {"an empty row", Rows(3) + "\n" + Rows(96),
         "line 4, column 1: the row ends after 0 cells; expected 100 cells, each '.', 'S' or 'M'"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(Parse(c.text, problem)) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
    }
    // A sea of another size tells its places as words.
    const struct {
        // A 0 in the shape leaves that side to be taken from the text: under {0, 0} the first row
        // "..." sets the width to 3, so the fourth cell of the next row is one too many. The sizes
        // 3, 22 and 11 bring out the endings 3rd, 22nd and 11th.
        SeaShape shape;
        std::string text;
        std::string problem;
    } sized[] = {
        {{0, 0},
         "...\n....\n...\n",
         "line 2, column 4: '.' after the 3rd cell; expected the row to end"},
        {{22, 0},
         std::string(23, 'S') + "\n",
         "line 1, column 23: 'S' after the 22nd cell; expected the row to end"},
        {{3, 3},
         Rows(4, "..."),
         "line 4, column 1: more than 3 rows; expected the file to end after the 3rd row"},
        {{3, 11},
         Rows(12, "..."),
         "line 12, column 1: more than 11 rows; expected the file to end after the 11th row"},
    };
    // Taken by value to get a shape that isn't const, as ParseSeaText writes the size it finds
    // into the shape it is given.
    for (auto c : sized) {
        std::string problem;
        std::istringstream in(c.text);
        EXPECT_FALSE(ParseSeaText(in, problem, c.shape)) << c.text;
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(SeaTextTest, AFolderOrAMissingFileIsNamedAsSuch) {
    std::string problem;
    SeaShape shape;
    EXPECT_FALSE(ReadSeaText("/", problem, shape));
    // rfind with position 0 asks whether the message starts with these words; what follows them is
    // left open and is printed on failure.
    EXPECT_EQ(problem.rfind("it is a folder; expected a file of 100 rows", 0), 0u) << problem;
    EXPECT_FALSE(ReadSeaText("/nonexistent/sea.txt", problem, shape));
    EXPECT_EQ(problem.rfind("the file cannot be read (No such file or directory)", 0), 0u)
        << problem;
}

} // namespace
