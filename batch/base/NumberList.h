#pragma once
// Lists of whole numbers as the command line gives them: single values and
// ranges separated by commas ("1,5,9", "1-100", "1-3,7").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct NumberRange {
    std::int64_t first;
    std::int64_t last;     // first <= last, a whole number of steps past first
    std::int64_t step = 1; // between neighbouring numbers
};

// The numbers of `text`, sorted and without repeats, as ranges that neither
// touch nor overlap. Every number must lie within lowest..highest. On a fault
// returns nothing and says in `problem` what is wrong with which part.
std::optional<std::vector<NumberRange>> ParseNumberList(const std::string& text,
                                                        std::int64_t lowest, std::int64_t highest,
                                                        std::string& problem);

// One whole number, digits only (no sign, no spaces); nothing for any other
// text or a number past highest.
std::optional<std::int64_t> ParseWholeNumber(const std::string& text, std::int64_t highest);

// How many numbers the ranges hold.
std::int64_t CountNumbers(const std::vector<NumberRange>& ranges);

// The numbers `sorted` (ascending, without repeats) as ranges: neighbours
// `unit` apart join a range, and three or more less than `unit` apart and
// evenly spaced a range with their step. The same numbers always give the
// same ranges.
std::vector<NumberRange> GroupNumbers(const std::vector<std::int64_t>& sorted, std::int64_t unit);
