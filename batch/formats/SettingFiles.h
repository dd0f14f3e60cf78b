#pragma once
// The survival and the outcomes files read back, by their columns' names, for
// the charts drawn from them. Each starts with the columns of the settings
// the sweep runs over (SweptColumns.h) and the chance, which make a row's
// key; the survival then has a row for each generation where a run of its
// setting lost a species, the outcomes one row for each setting.

#include "batch/run/RunSetting.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A share of the runs with its 95 % interval.
struct ShareRange {
    double share = 0;
    double low = 0;
    double high = 0;
};

// The setting of a row: the sea's settings and the birth chance in parts of
// ten thousand.
struct SettingKey {
    RunSetting setting;
    std::int32_t chance = 0;

    auto operator<=>(const SettingKey&) const = default;
};

struct SurvivalRow {
    SettingKey key;
    std::int32_t generation = 0;
    std::int64_t runs = 0;
    ShareRange sharks;
    ShareRange minnows;
    ShareRange both;
};

// The outcomes in the order of their columns.
enum class OutcomeColumn { SharksGone, MinnowsGone, BothGone, Still, Coexisting };
constexpr std::size_t OutcomeColumns = 5;

// What the runs of a species came to.
struct SpeciesOutcome {
    std::int64_t died = 0;
    std::int64_t censored = 0;
    // The quartiles of the generation it died out at; none where it never did.
    std::optional<double> q1;
    std::optional<double> median;
    std::optional<double> q3;
    double densityMean = 0;
    double densitySd = 0;
};

struct OutcomeRow {
    SettingKey key;
    std::int64_t runs = 0;
    std::array<ShareRange, OutcomeColumns> outcomes;
    SpeciesOutcome sharks;
    SpeciesOutcome minnows;
    std::optional<double> periodMedian;
};

// A file's rows and the sea's settings its key columns name.
template <typename Row> struct SettingFile {
    SweptSettings swept;
    std::vector<Row> rows;
};

// Reads the whole text of a file; throws std::runtime_error naming the line
// and what is wrong there, or the column that is missing.
SettingFile<SurvivalRow> ReadSurvival(std::string_view text);
SettingFile<OutcomeRow> ReadOutcomes(std::string_view text);
