#pragma once
// The settings a sweep runs over, a row of the table each: the sea's size,
// the rule's two thresholds, the birth chance and the seed. A row tells all
// that the tool does with its setting: the option that lists its values, how
// a value is read, checked and written, its columns in the files and its
// words in the line before a final sea and in messages, its member in a
// sweep's record, its words in a chart's title, and what it sets in a run.
// The table's order is the sweep's: a sweep runs each value of a row with
// every value of the rows after it.
//
// The first rows are the sea's settings (its size and its rule): together
// they make a run's RunSetting, whose members lie in the order of their rows,
// and a file has their columns only where a sweep runs over more than one of
// their values. The chance and the seed come last: they vary within each of
// the sea's settings, and every file has their columns (FileHeaders.h).

#include "batch/base/NumberList.h"
#include "batch/run/RunSetting.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct RunSpec;
struct Sweep;

// What a row's setting is of.
enum class SettingOf {
    SeaOrRule, // the sea or its rule: a part of RunSetting
    Run,       // one run of the sea's settings: the chance or the seed
};

// The most characters a row's put writes for one value.
constexpr int MostValueChars = 48;

struct SettingRow {
    SettingOf of;
    const char* option;  // "--minnows-to-live"
    const char* help;    // the option's text in --help
    int helpPlace;       // the option's place among these in --help
    const char* allowed; // what the option allows, said after a bad list
    const char* record;  // its member in a sweep's record: "minnows_to_live"
    const char* columns; // its columns in the files, each with its comma: "width,height,"
    const char* word;    // before its value in a final sea's line and in messages: "size "
    // Its value where the option is not given; none for the seed, which
    // the fill tells.
    std::optional<std::int64_t> byDefault;
    // Its lowest and highest value.
    std::int64_t lowest;
    std::int64_t highest;
    // The step between neighbouring values of a range written without one:
    // 1, or a tenth for the chance, which is held in parts of ten thousand.
    std::int64_t unit;
    // Whether -1 stands for no value (the seed of a fill that draws none),
    // which is written as nothing.
    bool mayBeNone;

    // Its values from a list as the option gives it ("1-3,7", "50x50,100x80"),
    // ascending and without repeats; nothing, and in `problem` what is wrong
    // and what is allowed, for a bad list.
    std::optional<std::vector<NumberRange>> (*parse)(const SettingRow& row, std::string_view list,
                                                     std::string& problem);
    // Writes `value` at `at`, `between` between its parts (a size's width and
    // height); returns the end. At most MostValueChars are written.
    char* (*put)(const SettingRow& row, char* at, std::int64_t value, std::string_view between);
    // Reads what put wrote with `between` at `at`, which moves past it, into
    // `value`; false when it is not there or out of range.
    bool (*take)(const SettingRow& row, const char*& at, const char* end, char between,
                 std::int64_t& value);
    // The value of a run, and the run given a value.
    std::int64_t (*get)(const RunSpec& run);
    void (*set)(RunSpec& run, std::int64_t value);
    // Its words in the title of a chart of `sweep` ("sea sizes 50 × 50,
    // 100 × 80"); empty where they would tell nothing (the window's sea).
    std::string (*title)(const Sweep& sweep);
};

// The table, in the sweep's order.
std::span<const SettingRow> SettingRows();

// The rows that the rest of the tool names where their settings are special
// by nature: the size (the sea's memory, a picture, a sea of one's own), the
// chance (the chart's axis) and the seed (drawn only by some fills).
extern const std::size_t SizeRow;
extern const std::size_t ChanceRow;
extern const std::size_t SeedRow;
// How many of the first rows are the sea's settings.
extern const std::size_t SeaSettingRows;

// The row whose option is `option` ("--sharks-to-eat"); SettingRows().size()
// for none.
std::size_t RowOfOption(std::string_view option);

// Each row's values when its option is not given.
const std::vector<std::vector<NumberRange>>& SettingDefaults();

// The value `value` of `row` as text, `between` between its parts: "50x80".
std::string ValueText(std::size_t row, std::int64_t value, std::string_view between);

// "1-10,12", "50x50,100x80", "6-8:0.05": the values of `row` as its option
// lists them, a range with a step other than the row's unit with it after a
// colon; empty for the none of a row that may have none.
std::string ValueList(std::size_t row, const std::vector<NumberRange>& values);
