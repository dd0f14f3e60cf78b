/*
 * Keeps what a sweep can vary as one table, whose rows pair an option's texts and limits with the
 * functions that parse, write, read back, fetch, store and title its values. Other code goes by
 * row number, and a sweep's values stand at the same numbers, so the order of the rows matters:
 * the sea's and its rule's come first. A value travels as one std::int64_t, a size packed from its
 * two sides and a chance counted in parts. Lists become ranges through a row's parse, ValueText
 * and ValueList turn them back into text, and the title functions describe a whole sweep.
 */
#include "batch/run/SettingTable.h"

#include "batch/base/ChanceText.h"
#include "batch/base/MessageText.h"
#include "batch/base/TextCursor.h"
#include "batch/run/Sweep.h"

#include <algorithm>
#include <charconv>

namespace {

// A value of a row that is a number: the number itself, or nothing for the
// none of a row that may have none.

char* PutWhole(const SettingRow& row, char* at, std::int64_t value, std::string_view) {
    // -1 is the none that TakeWhole gives for an empty place, so it is written as nothing.
    if (row.mayBeNone && value == -1) {
        return at;
    }
    // Twenty characters hold any std::int64_t with its sign. The room at `at` is the caller's to
    // provide, as ValueText does.
    return std::to_chars(at, at + 20, value).ptr;
}

// Digits alone (no sign), from row.lowest to row.highest; a row that may
// have none has none where no digit is.
bool TakeWhole(const SettingRow& row, const char*& at, const char* end, char, std::int64_t& value) {
    // Only a digit may start a number, which turns away a '-' before TakeNumber sees it. In a row
    // that may have none, anything else means none: `value` becomes -1 and `at` stays, so the
    // caller meets the same character next.
    if (at == end || *at < '0' || *at > '9') {
        if (row.mayBeNone) {
            value = -1;
            return true;
        }
        return false;
    }
    // Read through a copy, so that a number out of range leaves both `at` and `value` as they
    // were.
    const char* after = at;
    std::int64_t read = 0;
    if (!TakeNumber(after, end, read) || read < row.lowest || read > row.highest) {
        return false;
    }
    value = read;
    at = after;
    return true;
}

std::optional<std::vector<NumberRange>> ParseNumbers(const SettingRow& row, std::string_view list,
                                                     std::string& problem) {
    std::optional<std::vector<NumberRange>> ranges =
        ParseNumberList(std::string(list), row.lowest, row.highest, problem);
    // The list's own fault comes first in the message, then what the row allows.
    if (!ranges) {
        problem += std::string("; ") + row.allowed;
    }
    return ranges;
}

// A chance is held in parts of ten thousand and written in tenths with up
// to three decimals: "6", "6.5", "6.525".

char* PutChanceValue(const SettingRow&, char* at, std::int64_t value, std::string_view) {
    return PutChance(at, value);
}

bool TakeChanceValue(const SettingRow&, const char*& at, const char* end, char,
                     std::int64_t& value) {
    std::int32_t parts = 0;
    if (!TakeChance(at, end, parts)) {
        return false;
    }
    value = parts;
    return true;
}

// One chance of a list, in parts; nothing, and in `problem` why, when it is
// not one. `part` is the item of the list it is in, for the message.
std::optional<std::int64_t> ParseOneChance(std::string_view text, std::string_view part,
                                           std::string& problem) {
    int decimals = 0;
    const std::optional<std::int64_t> parts = ParseTenths(text, decimals);
    // The limits are checked on whole parts, with 1000 to a tenth, so nothing is rounded: "6.525"
    // is 6525, "0" fails for not being above 0, and "10" is ChanceParts itself and passes.
    if (parts) {
        if (*parts <= 0 || *parts > ChanceParts) {
            problem = ShortenedForMessage(std::string(text)) +
                      (*parts <= 0 ? " is not above 0" : " is above 10");
            return std::nullopt;
        }
        return parts;
    }
    // ParseTenths gave nothing, so the reason is worked out here: too many decimals first, then a
    // leading '-'. Anything else quotes the whole item, so that for "6-x" the message shows "6-x"
    // and not just "x".
    if (decimals > ChanceDecimals) {
        problem = ShortenedForMessage(std::string(text)) + " has more than " +
                  std::to_string(ChanceDecimals) + " decimals";
    } else if (text.starts_with('-')) {
        problem = ShortenedForMessage(std::string(text)) + " is below 0";
    } else {
        problem =
            '"' + ShortenedForMessage(std::string(part)) + "\" is not a chance or a range like 6-8";
    }
    return std::nullopt;
}

// "6.5", "1-10", "6-8:0.05": chances, ranges of whole tenths and ranges
// with a step after a colon, each within (0, 10] with at most three
// decimals, a range's step above 0 and a whole number of times in it.
std::optional<std::vector<NumberRange>> ParseChances(const SettingRow& row, std::string_view list,
                                                     std::string& problem) {
    // The chances of all items are collected one by one, since items may overlap; they are grouped
    // into ranges only after the last.
    std::vector<std::int64_t> chances;
    const auto parse = [&](std::string_view part) {
        if (part.empty()) {
            problem = "an empty item";
            return false;
        }
        const std::size_t colon = part.find(':');
        const std::string_view span = part.substr(0, colon);
        // The search starts at 1 so that a leading '-' counts as a sign: "-5" is no range and is
        // refused as below 0. Looking in `span` alone keeps the '-' of a step out of it, so "6:-1"
        // is told that it has a step but no range.
        const std::size_t dash = span.find('-', 1);
        if (dash == std::string_view::npos) {
            if (colon != std::string_view::npos) {
                problem = ShortenedForMessage(std::string(part)) + " has a step but no range";
                return false;
            }
            const std::optional<std::int64_t> chance = ParseOneChance(part, part, problem);
            if (chance) {
                chances.push_back(*chance);
            }
            return chance.has_value();
        }
        const std::optional<std::int64_t> first =
            ParseOneChance(span.substr(0, dash), part, problem);
        // Parsed only when the first end was good, so that `problem` keeps the message about the
        // first bad end.
        const std::optional<std::int64_t> last =
            first ? ParseOneChance(span.substr(dash + 1), part, problem) : std::nullopt;
        if (!first || !last) {
            return false;
        }
        if (*first > *last) {
            problem = ShortenedForMessage(std::string(part)) +
                      " is written backwards (a range runs from low to high)";
            return false;
        }
        // Without a colon a range goes up by whole tenths: "6-8" is 6, 7 and 8, while "6.5-8" is
        // refused below, as 1500 parts are no multiple of 1000.
        std::int64_t step = PartsPerTenth;
        if (colon != std::string_view::npos) {
            const std::string_view stepText = part.substr(colon + 1);
            int decimals = 0;
            const std::optional<std::int64_t> parts = ParseTenths(stepText, decimals);
            // A step of 0 would divide by zero below, so it is refused here, in the same words as
            // a step that starts with '-' and does not parse.
            if (!parts || *parts == 0) {
                problem = "the step of " + ShortenedForMessage(std::string(part)) +
                          (parts || stepText.starts_with('-') ? " is not above 0"
                           : decimals > ChanceDecimals
                               ? " has more than " + std::to_string(ChanceDecimals) + " decimals"
                               : " is not a number");
                return false;
            }
            step = *parts;
        }
        // The steps must land on the last value exactly: "6-8:0.05" spans 2000 parts in steps of
        // 50 and gives 41 chances, while "6-8:0.3" leaves 200 parts over and is refused.
        if ((*last - *first) % step != 0) {
            problem = "the step " + ChanceText(step) + " does not divide " +
                      ShortenedForMessage(std::string(span)) + " (" + ChanceText(*last - *first) +
                      " tenths)";
            return false;
        }
        for (std::int64_t chance = *first; chance <= *last; chance += step) {
            chances.push_back(chance);
        }
        return true;
    };
    // With npos as the count, substr takes the rest of the list as the last item. An empty list or
    // a comma at the end makes an empty item, which `parse` refuses.
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        if (!parse(list.substr(start, comma == std::string_view::npos ? comma : comma - start))) {
            problem += std::string("; ") + row.allowed;
            return std::nullopt;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    // Sorted first, because unique drops only equal neighbours. "6-8,7" comes down to 6, 7 and 8,
    // and GroupNumbers gets each chance once, in rising order.
    std::sort(chances.begin(), chances.end());
    chances.erase(std::unique(chances.begin(), chances.end()), chances.end());
    return GroupNumbers(chances, row.unit);
}

// A size is one value: the width times 2^32 plus the height, so that sizes
// order by width, then height.

constexpr std::int64_t SizeValue(std::int32_t width, std::int32_t height) {
    // The height must not be negative, or it would take from the width's half. 100x50 is 100 *
    // 4294967296 + 50 = 429496729650, which is above every size 99 wide; WidthOf and HeightOf take
    // the halves apart again.
    return std::int64_t{width} * (std::int64_t{1} << 32) + height;
}

std::int32_t WidthOf(std::int64_t size) {
    return static_cast<std::int32_t>(size >> 32);
}

std::int32_t HeightOf(std::int64_t size) {
    return static_cast<std::int32_t>(size & 0xffffffff);
}

char* PutSize(const SettingRow&, char* at, std::int64_t value, std::string_view between) {
    // Eleven characters hold any std::int32_t with its sign. `between` comes on top of the two
    // sides: the one used in titles takes 4 bytes in UTF-8, the "x" of a list just 1.
    at = std::to_chars(at, at + 11, WidthOf(value)).ptr;
    at = std::copy(between.begin(), between.end(), at);
    return std::to_chars(at, at + 11, HeightOf(value)).ptr;
}

bool TakeSize(const SettingRow&, const char*& at, const char* end, char between,
              std::int64_t& value) {
    const char* after = at;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!TakeDigits(after, end, SmallestSeaSide, LargestSeaSide, width) ||
        !TakeChar(after, end, between) ||
        !TakeDigits(after, end, SmallestSeaSide, LargestSeaSide, height)) {
        return false;
    }
    value = SizeValue(width, height);
    at = after;
    return true;
}

// "WIDTHxHEIGHT" (or with an X), each side SmallestSeaSide to LargestSeaSide.
std::optional<std::int64_t> ParseSize(std::string_view text) {
    const char* at = text.data();
    const char* end = at + text.size();
    const std::size_t x = text.find_first_of("xX");
    std::int32_t width = 0;
    std::int32_t height = 0;
    // An item without an x is refused before anything is read. The width's digits must end right
    // at the first x and the height's at the end of the text, so "100 x50" and "100x50x2" both
    // fail.
    if (x == std::string_view::npos ||
        !TakeDigits(at, end, SmallestSeaSide, LargestSeaSide, width) || at != text.data() + x) {
        return std::nullopt;
    }
    ++at;
    if (!TakeDigits(at, end, SmallestSeaSide, LargestSeaSide, height) || at != end) {
        return std::nullopt;
    }
    return SizeValue(width, height);
}

// "100x100,200x50": each size a value of its own.
std::optional<std::vector<NumberRange>> ParseSizes(const SettingRow& row, std::string_view list,
                                                   std::string& problem) {
    std::vector<std::int64_t> sizes;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        // For the last item `comma` is npos, and npos - start is no less than what is left, so
        // substr takes the rest.
        const std::optional<std::int64_t> size = ParseSize(list.substr(start, comma - start));
        if (!size) {
            problem = row.allowed;
            return std::nullopt;
        }
        sizes.push_back(*size);
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    std::vector<NumberRange> ranges;
    // Sizes are not grouped even where their numbers follow on, as those of 100x100 and 100x101
    // do; each stays a range of one value.
    for (const std::int64_t size : sizes) {
        ranges.push_back({size, size});
    }
    return ranges;
}

std::int64_t GetSize(const RunSpec& run) {
    return SizeValue(run.setting.width, run.setting.height);
}

void SetSize(RunSpec& run, std::int64_t value) {
    run.setting.width = WidthOf(value);
    run.setting.height = HeightOf(value);
}

std::int64_t GetMinnowsToLive(const RunSpec& run) {
    return run.setting.minnowsToLive;
}

void SetMinnowsToLive(RunSpec& run, std::int64_t value) {
    // The narrowing loses nothing within the row's limits, 0 to LargestThreshold; the setter
    // itself checks nothing.
    run.setting.minnowsToLive = static_cast<std::int32_t>(value);
}

std::int64_t GetSharksToEat(const RunSpec& run) {
    return run.setting.sharksToEat;
}

void SetSharksToEat(RunSpec& run, std::int64_t value) {
    run.setting.sharksToEat = static_cast<std::int32_t>(value);
}

std::int64_t GetChance(const RunSpec& run) {
    return run.chance;
}

void SetChance(RunSpec& run, std::int64_t value) {
    run.chance = static_cast<int>(value);
}

std::int64_t GetSeed(const RunSpec& run) {
    return run.seed;
}

void SetSeed(RunSpec& run, std::int64_t value) {
    run.seed = value;
}

// The words in a chart's title.

std::string SizeTitle(const Sweep& sweep);
std::string MinnowsToLiveTitle(const Sweep& sweep);
std::string SharksToEatTitle(const Sweep& sweep);
std::string ChanceTitle(const Sweep& sweep);
std::string SeedTitle(const Sweep& sweep);

// The table, in the sweep's order. A new setting of the sea or its rule is a
// row before the chance's, with its member in RunSetting at the same place
// among the others, and what it sets in the sea where a run's sea is made
// (Experiment); its option is declared from its row.
constexpr SettingRow Rows[] = {
    {
        .of = SettingOf::SeaOrRule,
        .option = "--size",
        .help = "The sea's size in cells, WIDTHxHEIGHT, each side 3 to 100000, its edges wrapping "
                "around; a list for a sweep over sizes (default 100x100, the window's sea). "
                "Example: --size 50x50,200x200",
        .helpPlace = 2,
        .allowed = "a size is WIDTHxHEIGHT, each side a whole number from 3 to 100000, as a list "
                   "like 50x50,200x100",
        .record = "sizes",
        .columns = "width,height,",
        .word = "size ",
        .byDefault = SizeValue(SeaSize, SeaSize),
        .lowest = SizeValue(SmallestSeaSide, SmallestSeaSide),
        .highest = SizeValue(LargestSeaSide, LargestSeaSide),
        .unit = 1,
        .mayBeNone = false,
        .parse = ParseSizes,
        .put = PutSize,
        .take = TakeSize,
        .get = GetSize,
        .set = SetSize,
        .title = SizeTitle,
    },
    {
        .of = SettingOf::SeaOrRule,
        .option = "--minnows-to-live",
        .help = "The minnows a shark needs around it to live, 0 to 8, as a list and/or ranges "
                "(default 3: with fewer it starves). Example: --minnows-to-live 2-4",
        .helpPlace = 3,
        .allowed = "a shark's neighbours are 0 to 8 minnows, as a list and/or ranges like 2,3 or "
                   "1-4",
        .record = "minnows_to_live",
        .columns = "minnows_to_live,",
        .word = "minnows-to-live ",
        .byDefault = SeaRule{}.minnowsToLive,
        .lowest = 0,
        .highest = LargestThreshold,
        .unit = 1,
        .mayBeNone = false,
        .parse = ParseNumbers,
        .put = PutWhole,
        .take = TakeWhole,
        .get = GetMinnowsToLive,
        .set = SetMinnowsToLive,
        .title = MinnowsToLiveTitle,
    },
    {
        .of = SettingOf::SeaOrRule,
        .option = "--sharks-to-eat",
        .help = "The sharks around a minnow that eat it, 0 to 8, as a list and/or ranges (default "
                "3: with fewer it lives). Example: --sharks-to-eat 3,4",
        .helpPlace = 4,
        .allowed = "a minnow's neighbours are 0 to 8 sharks, as a list and/or ranges like 2,3 or "
                   "1-4",
        .record = "sharks_to_eat",
        .columns = "sharks_to_eat,",
        .word = "sharks-to-eat ",
        .byDefault = SeaRule{}.sharksToEat,
        .lowest = 0,
        .highest = LargestThreshold,
        .unit = 1,
        .mayBeNone = false,
        .parse = ParseNumbers,
        .put = PutWhole,
        .take = TakeWhole,
        .get = GetSharksToEat,
        .set = SetSharksToEat,
        .title = SharksToEatTitle,
    },
    {
        .of = SettingOf::Run,
        .option = "--chance",
        .help = "Birth chances in tenths, above 0 up to 10 with at most three decimals, as a list "
                "and/or ranges, a range of whole tenths or with a step after a colon (default "
                "10). Example: --chance 1-10 or --chance 2,5 or --chance 6-8:0.05",
        .helpPlace = 1,
        .allowed = "chances are tenths above 0 up to 10, like 2,5 or 1-10 or 6-8:0.05",
        .record = "chances",
        .columns = "chance,",
        .word = "chance ",
        .byDefault = ChanceParts,
        .lowest = 1,
        .highest = ChanceParts,
        .unit = PartsPerTenth,
        .mayBeNone = false,
        .parse = ParseChances,
        .put = PutChanceValue,
        .take = TakeChanceValue,
        .get = GetChance,
        .set = SetChance,
        .title = ChanceTitle,
    },
    {
        .of = SettingOf::Run,
        .option = "--seed",
        .help = "For --fill random and --initial: the clock seconds Random Fish is seeded from, "
                "as a list and/or ranges, each 0 to 2147483647 (default: one run seeded from "
                "the clock now; with --initial, none). Example: --seed 1,5,9 --seed 100-200",
        .helpPlace = 0,
        .allowed = "seeds are whole seconds from 0 to 2147483647, as a list and/or ranges like "
                   "1,5,9 or 1-100",
        .record = "seeds",
        .columns = "seed,",
        .word = "seed ",
        .byDefault = std::nullopt, // the clock's, or none: told by the fill
        .lowest = 0,
        .highest = 2147483647,
        .unit = 1,
        .mayBeNone = true,
        .parse = ParseNumbers,
        .put = PutWhole,
        .take = TakeWhole,
        .get = GetSeed,
        .set = SetSeed,
        .title = SeedTitle,
    },
};

static_assert(std::size(Rows) <= MostSettingRows);

// Gives the number of rows when no row has that option, so a caller has to compare before it uses
// the result as an index. The text must match the row's option in full, dashes included.
constexpr std::size_t RowNamed(std::string_view option) {
    std::size_t row = 0;
    while (row < std::size(Rows) && Rows[row].option != option) {
        ++row;
    }
    return row;
}

// Stops at the first row of another kind, so the count is whole only while the sea's rows stand
// together at the top; the assertion below fails the build when one comes later.
constexpr std::size_t CountSeaRows() {
    std::size_t rows = 0;
    while (rows < std::size(Rows) && Rows[rows].of == SettingOf::SeaOrRule) {
        ++rows;
    }
    return rows;
}

// The sea's settings come first, and then only the runs'.
static_assert(std::all_of(std::begin(Rows) + CountSeaRows(), std::end(Rows),
                          [](const SettingRow& row) { return row.of == SettingOf::Run; }));

constexpr std::size_t MinnowsToLiveRow = RowNamed("--minnows-to-live");
constexpr std::size_t SharksToEatRow = RowNamed("--sharks-to-eat");

// How many values of a list a title shows before it is cut short.
constexpr std::size_t MostShown = 4;

// "1–100, 205", "50 × 50, 100 × 80": the values of `row` in `sweep`, ranges
// with an en dash, cut short after a few.
std::string Described(const Sweep& sweep, std::size_t row) {
    const std::vector<NumberRange>& ranges = sweep.values[row];
    std::string text;
    // A range counts as one however many values it spans, so a title shows at most four ranges and
    // then an ellipsis.
    for (std::size_t i = 0; i < ranges.size() && i < MostShown; ++i) {
        text += (i == 0 ? "" : ", ") + ValueText(row, ranges[i].first, " \u00d7 ");
        if (ranges[i].last != ranges[i].first) {
            text += "\u2013" + ValueText(row, ranges[i].last, " \u00d7 ");
            // A step equal to the row's unit goes without saying: chances from 6 to 8 in whole
            // tenths show no step, and in steps of 50 parts they end in "by 0.05".
            if (ranges[i].step != Rows[row].unit) {
                text += " by " + ValueText(row, ranges[i].step, " \u00d7 ");
            }
        }
    }
    if (ranges.size() > MostShown) {
        text += ", \u2026";
    }
    return text;
}

// Whether `sweep` runs `row` at its default value alone.
bool ByDefault(const Sweep& sweep, std::size_t row) {
    const std::vector<NumberRange>& ranges = sweep.values[row];
    // A row without a default, such as the seed's, gives false. Both ends are compared, since a
    // range that only starts at the default holds other values too.
    return Rows[row].byDefault && ranges.size() == 1 &&
           ranges.front().first == *Rows[row].byDefault &&
           ranges.front().last == *Rows[row].byDefault;
}

std::string SizeTitle(const Sweep& sweep) {
    if (ByDefault(sweep, SizeRow)) {
        return {};
    }
    return CountNumbers(sweep.values[SizeRow]) > 1 ? "sea sizes " + Described(sweep, SizeRow)
                                                   : Described(sweep, SizeRow) + " sea";
}

// The rule is told whole where either threshold is not the window's.
bool RuleIsTheWindows(const Sweep& sweep) {
    return ByDefault(sweep, MinnowsToLiveRow) && ByDefault(sweep, SharksToEatRow);
}

std::string MinnowsToLiveTitle(const Sweep& sweep) {
    // Both thresholds are told or neither. With minnows-to-live at 2 and sharks-to-eat at its
    // default of 3, this gives "sharks live on 2 minnows" and SharksToEatTitle adds "minnows eaten
    // by 3 sharks".
    return RuleIsTheWindows(sweep)
               ? std::string()
               : "sharks live on " + Described(sweep, MinnowsToLiveRow) + " minnows";
}

std::string SharksToEatTitle(const Sweep& sweep) {
    return RuleIsTheWindows(sweep)
               ? std::string()
               : "minnows eaten by " + Described(sweep, SharksToEatRow) + " sharks";
}

std::string ChanceTitle(const Sweep& sweep) {
    // The chance is told even at its default, unlike the size and the rule. CountNumbers goes by
    // values, so a single range of several chances already takes the plural.
    return std::string("birth chance") + (CountNumbers(sweep.values[ChanceRow]) == 1 ? " " : "s ") +
           Described(sweep, ChanceRow) + " in 10";
}

std::string SeedTitle(const Sweep& sweep) {
    const std::vector<NumberRange>& seeds = sweep.values[SeedRow];
    // No values at all, or a first value of -1, means that no seed is given, and the title then
    // leaves it out.
    if (seeds.empty() || seeds.front().first < 0) {
        return {};
    }
    const std::int64_t count = CountNumbers(seeds);
    return (count == 1 ? "seed " : std::to_string(count) + " seeds ") + Described(sweep, SeedRow);
}

} // namespace

// constinit has the rows found at compile time, so code that runs during the static initialization
// of another file already reads the right numbers.
constinit const std::size_t SizeRow = RowNamed("--size");
constinit const std::size_t ChanceRow = RowNamed("--chance");
constinit const std::size_t SeedRow = RowNamed("--seed");
constinit const std::size_t SeaSettingRows = CountSeaRows();

std::span<const SettingRow> SettingRows() {
    return Rows;
}

std::size_t RowOfOption(std::string_view option) {
    // An option that is no row's gives the number of rows, one past the last, so compare with
    // SettingRows().size() before indexing.
    return RowNamed(option);
}

const std::vector<std::vector<NumberRange>>& SettingDefaults() {
    static const std::vector<std::vector<NumberRange>> defaults = [] {
        std::vector<std::vector<NumberRange>> values;
        for (const SettingRow& row : Rows) {
            // A row without a default still gets an entry, an empty one, so that the entries keep
            // the rows' numbers. SeedTitle reads such an entry as no seed.
            values.push_back(row.byDefault
                                 ? std::vector<NumberRange>{{*row.byDefault, *row.byDefault}}
                                 : std::vector<NumberRange>{});
        }
        return values;
    }();
    return defaults;
}

std::string ValueText(std::size_t row, std::int64_t value, std::string_view between) {
    // `put` is not told where the buffer ends, so MostValueChars has to hold the longest value of
    // any row, for a size both sides and `between`. The text runs from the start to the pointer
    // that `put` returns and needs no closing zero.
    char text[MostValueChars];
    return std::string(text, Rows[row].put(Rows[row], text, value, between));
}

std::string ValueList(std::size_t row, const std::vector<NumberRange>& values) {
    std::string list;
    for (const NumberRange& range : values) {
        if (!list.empty()) {
            list += ',';
        }
        list += ValueText(row, range.first, "x");
        if (range.last != range.first) {
            list += '-';
            list += ValueText(row, range.last, "x");
            // The step is written only where it is not the row's unit, as ParseChances expects:
            // 6000 to 8000 parts in steps of 50 give "6-8:0.05", and in steps of 1000 just "6-8".
            if (range.step != Rows[row].unit) {
                list += ':';
                list += ValueText(row, range.step, "x");
            }
        }
    }
    return list;
}
