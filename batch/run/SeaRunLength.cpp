/*
 * Reads and writes a sea as run-length text: a header line with the sides, then counted runs of
 * states, row by row, up to '!'. Reading takes one character at a time from the caller's iterator:
 * the header settles the sides, the caller's check may refuse them, and only then is the sea made
 * and filled. A fault ends the reading with no sea and a message that names line and column.
 * Writing walks the same [x * height + y] layout across its columns, leaving out water that needs
 * no run. Both sides hold to the rule that cells not named are water.
 */
#include "batch/run/SeaRunLength.h"

#include <charconv>
#include <limits>

namespace {

constexpr std::int64_t MostCount = std::numeric_limits<std::int32_t>::max();
// A header is a few dozen characters; one this long is none.
constexpr std::size_t MostHeaderCharacters = 4096;
constexpr std::size_t MostLineCharacters = 70;

const char* const HeaderForm = "the header x = W, y = H, rule = R (the rule may be left out)";
const char* const States = "'.' or 'b' (water), 'A' or 'o' (a shark), 'B' (a minnow)";

// The state of a run's letter: 0, 1 or 2, or -1 for none of this sea's.
int StateOf(int c) {
    switch (c) {
    case '.':
    case 'b':
        return 0;
    case 'A':
    case 'o':
        return 1;
    case 'B':
        return 2;
    default:
        return -1;
    }
}

// Reads the header's line into `shape`; `line` is its number.
bool ParseHeader(const std::string& header, long line, std::string& problem, SeaShape& shape) {
    // Index of the next character to read, shared by the helpers below; messages give it as a
    // column, counted from 1.
    std::size_t at = 0;
    // Always returns false, so that a caller can set the message and leave in one statement.
    const auto fail = [&](const std::string& expected) {
        const std::string found = at < header.size()
                                      ? CharacterNamed(static_cast<unsigned char>(header[at]))
                                      : std::string("the line ends");
        problem = "line " + std::to_string(line) + ", column " + std::to_string(at + 1) + ": " +
                  found + "; expected " + expected;
        return false;
    };
    const auto blanks = [&] {
        while (at < header.size() && (header[at] == ' ' || header[at] == '\t')) {
            ++at;
        }
    };
    // Skips blanks even when the wanted character is missing, so that fail then names the
    // character found in its place.
    const auto take = [&](char wanted) {
        blanks();
        if (at < header.size() && header[at] == wanted) {
            ++at;
            return true;
        }
        return false;
    };
    // One side: "x = W" or "y = H", checked against the side given.
    const auto side = [&](char name, const char* noun, std::int32_t& value) {
        if (!take(name)) {
            return fail(std::string("'") + name + "', as in " + HeaderForm);
        }
        if (!take('=')) {
            return fail(std::string("'=' after ") + name + ", as in " + HeaderForm);
        }
        blanks();
        const std::size_t start = at;
        std::int64_t number = 0;
        while (at < header.size() && header[at] >= '0' && header[at] <= '9') {
            // Held at one past MostCount, so that a long row of digits cannot overflow and is
            // still refused: 99999999999 stays at 2147483648.
            number = std::min<std::int64_t>(number * 10 + (header[at] - '0'), MostCount + 1);
            ++at;
        }
        if (at == start) {
            return fail(std::string("the pattern's ") + noun + ", a whole number of cells");
        }
        const std::string range =
            std::to_string(shape.smallest) + " to " + std::to_string(LargestSeaSide) + " cells";
        if (number < shape.smallest || number > LargestSeaSide) {
            const std::string given =
                number > MostCount ? "one this large" : std::to_string(number);
            // Back to the first digit, so that the message's column is where the number starts and
            // not where it ends.
            at = start;
            return fail(std::string("a ") + noun + " of " + range + ", not " + given);
        }
        // A side above 0 was set before the header was read, and the header must agree with it; 0
        // or less takes whatever the header says.
        if (value > 0 && number != value) {
            at = start;
            return fail(std::string("a ") + noun + " of " + std::to_string(value) +
                        " cells, as --size gives it, not " + std::to_string(number));
        }
        value = static_cast<std::int32_t>(number);
        return true;
    };
    // Filled as a copy and handed over only at the end, so a header that fails leaves the caller's
    // shape unchanged.
    SeaShape read = shape;
    if (!side('x', "width", read.width)) {
        return false;
    }
    if (!take(',')) {
        return fail(std::string("',' after the width, as in ") + HeaderForm);
    }
    if (!side('y', "height", read.height)) {
        return false;
    }
    blanks();
    if (at < header.size()) {
        // The rule is whatever follows "rule =": the states tell the sea.
        if (!take(',') || (blanks(), header.compare(at, 4, "rule") != 0)) {
            return fail(std::string("the line to end, or ', rule = R' after the height"));
        }
        at += 4;
        if (!take('=')) {
            return fail("'=' after rule, as in " + std::string(HeaderForm));
        }
    }
    shape = read;
    return true;
}

} // namespace

// The thresholds stand in the order minnows-to-live, sharks-to-eat: the default rule gives
// Quorrin-3-3.
std::string ExplorerRuleName(SeaRule rule) {
    return "Quorrin-" + std::to_string(rule.minnowsToLive) + "-" + std::to_string(rule.sharksToEat);
}

std::optional<std::vector<std::uint8_t>> ParseRunLength(std::istreambuf_iterator<char>& next,
                                                        long line, std::string& problem,
                                                        SeaShape& shape,
                                                        const SeaSizeCheck& tooLarge) {
    const std::istreambuf_iterator<char> end;
    std::string header;
    // The newline is left unread on purpose: the loop over the runs takes it and moves the line
    // number on, so messages about the first row of runs name the right line.
    while (next != end && *next != '\n') {
        if (header.size() == MostHeaderCharacters) {
            problem = "line " + std::to_string(line) + ", column " +
                      std::to_string(MostHeaderCharacters + 1) + ": the header goes on; expected " +
                      HeaderForm + " in one line";
            return std::nullopt;
        }
        header += *next;
        ++next;
    }
    // A file with CRLF line ends leaves a '\r' here, which ParseHeader would refuse as a stray
    // character.
    if (!header.empty() && header.back() == '\r') {
        header.pop_back();
    }
    if (!ParseHeader(header, line, problem, shape)) {
        return std::nullopt;
    }
    const std::int64_t width = shape.width;
    const std::int64_t height = shape.height;
    // A few bytes of header may tell a sea of ten billion cells: one that
    // the reader cannot take is refused before it is made.
    if (tooLarge) {
        if (const std::string fault = tooLarge(shape.width, shape.height); !fault.empty()) {
            problem = "line " + std::to_string(line) + ", column 1: " + fault;
            return std::nullopt;
        }
    }
    // The cells start at 0, which is water, so short rows, skipped rows and rows after the last
    // run need no writing.
    std::vector<std::uint8_t> sea(static_cast<std::size_t>(width * height));

    // The runs: each an optional count and a state, or '$' for the ends of
    // rows, up to '!'.
    long column = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    // Kept apart from 0, because a missing count means 1 while a written 0 is refused.
    std::int64_t count = -1; // none read
    long countColumn = 0;
    const auto at = [&](long where) {
        return "line " + std::to_string(line) + ", column " + std::to_string(where) + ": ";
    };
    while (true) {
        if (next == end) {
            problem = at(column + 1) +
                      "the file ends within the pattern; expected more runs, or '!' to end it";
            return std::nullopt;
        }
        const int c = static_cast<unsigned char>(*next);
        // Moved on before the character is judged, so that after a whole pattern the caller's
        // iterator stands just past '!'.
        ++next;
        ++column;
        if (c == '\n') {
            ++line;
            column = 0;
            continue;
        }
        // A count read so far is kept, so a line may break between a count and its state.
        if (c == ' ' || c == '\t' || c == '\r') {
            continue;
        }
        if (c >= '0' && c <= '9') {
            if (count < 0) {
                count = 0;
                countColumn = column;
            }
            count = count * 10 + (c - '0');
            // Tested after every digit, so the 64-bit count never comes near overflowing.
            if (count > MostCount) {
                problem = at(countColumn) + "a count past " + std::to_string(MostCount) +
                          "; expected a count of cells or rows from 1 to " +
                          std::to_string(MostCount);
                return std::nullopt;
            }
            continue;
        }
        if (count == 0) {
            problem = at(countColumn) + "a count of 0; expected a count from 1 to " +
                      std::to_string(MostCount);
            return std::nullopt;
        }
        const std::int64_t times = count < 0 ? 1 : count;
        const long runColumn = count < 0 ? column : countColumn;
        // Cleared before the tag is handled, since the branches below leave by continue and the
        // next run must start without a count.
        count = -1;
        if (c == '!') {
            if (runColumn != column) {
                problem = at(column) + "'!' after a count; expected a state or '$' for it";
                return std::nullopt;
            }
            break;
        }
        if (c == '$') {
            // A row end after the last row is allowed, as some writers put
            // one before '!'; more run past the pattern.
            if (y + times > height) {
                problem = at(runColumn) + "an end of the " + PlaceInWords(y + times) +
                          " row, past the pattern's " + std::to_string(height) +
                          "; expected '!' to end the pattern";
                return std::nullopt;
            }
            // With a count, whole rows are passed over: "3$" in row 0 goes to row 3 and leaves
            // rows 1 and 2 as water. y may come to equal height; after that a state or a further
            // '$' is refused.
            y += times;
            x = 0;
            continue;
        }
        const int state = StateOf(c);
        if (state < 0) {
            problem = at(column) + CharacterNamed(c) + " is no state of this sea; expected " +
                      States + ", '$' to end a row or '!' to end the pattern";
            return std::nullopt;
        }
        // Holds for water too: a run of it below the last row is refused like one of fish.
        if (y >= height) {
            problem = at(runColumn) + "a run in the " + PlaceInWords(y + 1) +
                      " row, past the pattern's " + std::to_string(height) +
                      "; expected '!' to end the pattern";
            return std::nullopt;
        }
        // A run does not wrap into the next row; at width 10, a run of 4 from x = 7 would reach 11
        // and is refused.
        if (x + times > width) {
            problem = at(runColumn) + "a run of " + std::to_string(times) + " from the " +
                      PlaceInWords(x + 1) + " cell, past the pattern's width of " +
                      std::to_string(width) + "; expected at most " + std::to_string(width - x) +
                      " more cells in the row";
            return std::nullopt;
        }
        if (state != 0) {
            for (std::int64_t cell = x; cell < x + times; ++cell) {
                sea[static_cast<std::size_t>(cell * height + y)] = static_cast<std::uint8_t>(state);
            }
        }
        x += times;
    }
    return sea;
}

void WriteRunLength(std::FILE* out, const std::uint8_t* kinds, std::int32_t width,
                    std::int32_t height, const std::string& rule) {
    std::string text = "x = " + std::to_string(width) + ", y = " + std::to_string(height);
    if (!rule.empty()) {
        text += ", rule = " + rule;
    }
    text += '\n';
    // The runs go into lines that end before an item would take one past
    // MostLineCharacters.
    std::size_t lineStart = text.size();
    // Adds one count and tag, never split over two lines. A count of 1 is left out, as the reader
    // takes a missing one for 1. With 68 characters in the line, a count of 12 and its tag would
    // make 71, so they open a new line.
    const auto item = [&](std::int64_t times, char tag) {
        char digits[24];
        std::size_t length = 0;
        if (times > 1) {
            length = static_cast<std::size_t>(
                std::to_chars(digits, digits + sizeof digits, times).ptr - digits);
        }
        if (text.size() - lineStart + length + 1 > MostLineCharacters) {
            text += '\n';
            lineStart = text.size();
        }
        text.append(digits, length);
        text += tag;
    };
    const auto h = static_cast<std::size_t>(height);
    std::int64_t rowEnds = 0; // owed before the next run of fish
    for (std::size_t y = 0; y < h; ++y) {
        std::size_t x = 0;
        while (x < static_cast<std::size_t>(width)) {
            // Cells next to each other in a row lie h apart, so the run is followed by stepping x,
            // not the address.
            const std::uint8_t kind = kinds[x * h + y];
            std::size_t after = x + 1;
            while (after < static_cast<std::size_t>(width) && kinds[after * h + y] == kind) {
                ++after;
            }
            // Water that reaches the row's end is not written, so a row of water adds only its row
            // end. With fish in rows 0 and 3 alone, three ends are owed by then and go out as
            // "3$".
            if (kind != Empty || after < static_cast<std::size_t>(width)) {
                if (rowEnds > 0) {
                    item(rowEnds, '$');
                    rowEnds = 0;
                }
                // A kind beyond the three has no entry to look up and becomes '?', which
                // ParseRunLength refuses.
                item(static_cast<std::int64_t>(after - x), kind < 3 ? CellStates[kind] : '?');
            }
            x = after;
        }
        ++rowEnds;
        // Past 64 KiB the finished lines are written out and the unfinished one kept, moved to the
        // front; lineStart goes to 0 with it, so that item still measures the line rightly.
        if (text.size() >= (std::size_t{1} << 16)) {
            std::fwrite(text.data(), 1, lineStart, out);
            text.erase(0, lineStart);
            lineStart = 0;
        }
    }
    // Row ends still owed are dropped, since '!' ends the pattern wherever it stands; a sea of
    // water alone is just the header and '!'.
    item(1, '!');
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), out);
}
