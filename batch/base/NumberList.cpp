/*
 * Reads comma-separated numbers and ranges, and packs numbers back into ranges. ParseNumberList
 * checks each item in the order written and stops at the first fault, then sorts and merges what
 * it read, so its result does not depend on the order given. GroupNumbers goes the other way for a
 * list already sorted, and CountNumbers counts a range by its step.
 */
#include "batch/base/NumberList.h"

#include "batch/base/MessageText.h"

#include <algorithm>
#include <charconv>

std::optional<std::int64_t> ParseWholeNumber(const std::string& text, std::int64_t highest) {
    // from_chars alone would take a minus sign and stop quietly at the first other character;
    // "007" passes and gives 7.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > highest) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<NumberRange>> ParseNumberList(const std::string& text,
                                                        std::int64_t lowest, std::int64_t highest,
                                                        std::string& problem) {
    std::vector<NumberRange> ranges;
    const auto outside = [&](const std::string& part) {
        problem = ShortenedForMessage(part) + " is outside " + std::to_string(lowest) + " to " +
                  std::to_string(highest);
    };
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // A comma at the end leaves start at the text's size, where substr gives an empty part, so
        // "1," is refused as having an empty item.
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = part.find('-');
        // Numbers too long for 64 bits still count as numbers, only too large.
        constexpr std::int64_t Largest = INT64_MAX;
        // Too large a number becomes Largest, so that it is normally reported as outside the
        // limits rather than as not a number.
        const auto bound = [&](const std::string& digits) -> std::optional<std::int64_t> {
            if (std::optional<std::int64_t> value = ParseWholeNumber(digits, Largest)) {
                return value;
            }
            if (!digits.empty() && std::all_of(digits.begin(), digits.end(),
                                               [](char c) { return c >= '0' && c <= '9'; })) {
                return Largest;
            }
            return std::nullopt;
        };
        std::optional<std::int64_t> first;
        std::optional<std::int64_t> last;
        if (dash == std::string::npos) {
            first = last = bound(part);
        } else {
            first = bound(part.substr(0, dash));
            last = bound(part.substr(dash + 1));
        }
        // A leading dash leaves nothing before it, so first is unset: "-5" is told as outside the
        // limits, "-0" as having a sign. "--5" fails here too and falls to the general message.
        if (dash == 0 && first == std::nullopt && bound(part.substr(1))) {
            if (bound(part.substr(1)) == 0) {
                problem = part + " has a minus sign; numbers are written without one, like 0";
            } else {
                outside(part); // a negative number
            }
            return std::nullopt;
        }
        if (!first || !last) {
            if (part.empty()) {
                problem = "an empty item";
            } else {
                problem = '"';
                problem += ShortenedForMessage(part);
                problem += "\" is not a number or a range like 1-10";
            }
            return std::nullopt;
        }
        if (*first > *last) {
            problem =
                ShortenedForMessage(part) + " is written backwards (a range runs from low to high)";
            return std::nullopt;
        }
        // With first <= last settled above, these two comparisons cover the whole range.
        if (*first < lowest || *last > highest) {
            outside(part);
            return std::nullopt;
        }
        ranges.push_back({*first, *last});
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const NumberRange& a, const NumberRange& b) { return a.first < b.first; });
    std::vector<NumberRange> merged;
    for (const NumberRange& range : ranges) {
        // The + 1 joins ranges that only touch: "7,4,1-3" sorts to 1-3, 4, 7 and becomes 1-4, 7.
        // The larger end is kept because a range may lie inside the one before, as 2-3 in 1-10.
        if (!merged.empty() && range.first <= merged.back().last + 1) {
            merged.back().last = std::max(merged.back().last, range.last);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

std::int64_t CountNumbers(const std::vector<NumberRange>& ranges) {
    std::int64_t count = 0;
    for (const NumberRange& range : ranges) {
        // From 6000 to 8000 by 1000 is 2000 / 1000 + 1 = 3 numbers; the step must not be 0.
        count += (range.last - range.first) / range.step + 1;
    }
    return count;
}

// Walks the list once, taking from each start the longest evenly spaced run. With unit 1000, the
// numbers 6000, 6500, 7000, 8000 give 6000-7000 by 500, then 8000 alone.
std::vector<NumberRange> GroupNumbers(const std::vector<std::int64_t>& sorted, std::int64_t unit) {
    std::vector<NumberRange> ranges;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t next = i + 1;
        if (next < sorted.size()) {
            const std::int64_t step = sorted[next] - sorted[i];
            while (next + 1 < sorted.size() && sorted[next + 1] - sorted[next] == step) {
                ++next;
            }
            const std::size_t count = next - i + 1;
            if ((step == unit && count >= 2) || (step < unit && count >= 3)) {
                ranges.push_back({sorted[i], sorted[next], step});
                i = next + 1;
                continue;
            }
        }
        // Only this number is given up, so the next can still start a run: with unit 1000, 6000,
        // 6500, 7500 give 6000 alone, then 6500-7500.
        ranges.push_back({sorted[i], sorted[i], unit});
        i = i + 1;
    }
    return ranges;
}
