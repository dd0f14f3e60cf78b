#pragma once
// A sea as text, the form --final-sea writes and --initial reads: an
// optional first line starting with '#', then one line for each row of the
// sea from the top, each of one character for each cell from the left:
// '.' water, 'S' a shark, 'M' a minnow. Lines may end in "\n" or "\r\n";
// the last line end may be left out. A sea read may also be in the
// run-length form (SeaRunLength.h), told by its first line after those
// starting with '#'.

#include "sea/PlaneSea.h"
#include "sea/SeaState.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

// The character of each CellKind.
constexpr char CellSymbols[3] = {'.', 'S', 'M'};

// A sea's width and height in cells; 0 for a side that the text tells,
// which is then `smallest` to LargestSeaSide (a pattern placed in a larger
// sea may be smaller than a sea).
struct SeaShape {
    std::int32_t width = SeaSize;
    std::int32_t height = SeaSize;
    std::int32_t smallest = SmallestSeaSide;
};

// What is wrong with a sea of the width and height that a run-length header
// gives, said before the sea is made (one the memory cannot hold, a pattern
// larger than the sea it goes into); empty when nothing is.
using SeaSizeCheck = std::function<std::string(std::int32_t width, std::int32_t height)>;

// "1st", "2nd", "3rd", "4th", "11th", "22nd": the place `n` in words.
std::string PlaceInWords(std::int64_t n);
// A character as a message names it: "'x'", "a space", "the byte 0x07".
std::string CharacterNamed(int c);

// The sea of `shape`, one CellKind value a cell, indexed [x * height + y];
// a side of 0 in `shape` is set to what the text holds (the first row's
// cells, the rows to the end, or the run-length header's). On bad
// input returns nothing and puts in `problem` where ("line L, column C: ")
// and what was expected there.
std::optional<std::vector<std::uint8_t>> ParseSeaText(std::istream& in, std::string& problem,
                                                      SeaShape& shape,
                                                      const SeaSizeCheck& tooLarge = {});
// A sea of 100 x 100.
std::optional<std::vector<std::uint8_t>> ParseSeaText(std::istream& in, std::string& problem);

// The same for the file at `path`; `problem` also says when the file cannot
// be read or is a folder.
std::optional<std::vector<std::uint8_t>> ReadSeaText(const std::string& path, std::string& problem,
                                                     SeaShape& shape,
                                                     const SeaSizeCheck& tooLarge = {});
