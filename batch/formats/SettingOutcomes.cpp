/*
 * Boils finished runs down to tallies per setting and prints those as survival or outcome rows.
 * RunFinished reduces a run with FactsOf and adds it to the SettingRuns under way; when the
 * setting or chance changes, and at Finish, WriteSetting prints the rows, appends the same tallies
 * as JSON to gathered_ and starts an empty SettingRuns. The runs of one setting must therefore
 * come together, and Finish must follow the last of them. Gathered and FromGathered write and read
 * one layout and have to change together.
 */
#include "batch/formats/SettingOutcomes.h"

#include "batch/base/ChanceText.h"
#include "batch/formats/FileHeaders.h"
#include "batch/formats/SweepStats.h"
#include "batch/run/SweptColumns.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <iterator>

namespace {

// The normal quantile of 0.975: the half-width of a 95 % interval in
// standard deviations.
constexpr double Z95 = 1.959963984540054;

// The greatest 32-bit value, so that plain comparisons in SurvivalLines and std::min in Add treat
// it as later than any lower generation, with no special case.
constexpr std::int32_t Never = INT32_MAX;

void Put(std::string& line, double value) {
    char text[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same double, at
    // most 24 characters, and ignores the locale.
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void Put(std::string& line, std::int64_t value) {
    char text[24];
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void PutShare(std::string& line, const Share& share) {
    Put(line, share.share);
    line += ',';
    Put(line, share.low);
    line += ',';
    Put(line, share.high);
}

std::int64_t CountOf(const std::map<double, std::int64_t>& counts) {
    std::int64_t total = 0;
    for (const auto& [value, count] : counts) {
        total += count;
    }
    return total;
}

// The i-th smallest of the values counted, from 0.
double OrderStatistic(const std::map<double, std::int64_t>& counts, std::int64_t i) {
    for (const auto& [value, count] : counts) {
        // Steps over whole groups of equal values: with {3: 2, 7: 1} and i = 2, the 3s take i down
        // to 0 and 7 is returned.
        if (i < count) {
            return value;
        }
        i -= count;
    }
    // An i past the last value gives the largest one, and an empty map gives 0.
    return counts.empty() ? 0 : std::prev(counts.end())->first;
}

// The quartiles of the generations a species died out at, or nothing.
void PutQuartiles(std::string& line, const std::map<double, std::int64_t>& gone) {
    for (const double q : {0.25, 0.5, 0.75}) {
        // The comma is written even when nothing died out, so that the row keeps its three
        // columns.
        line += ',';
        if (!gone.empty()) {
            Put(line, Quantile(gone, q));
        }
    }
}

using Sum = StatsSum;

// A density in whole 2^-30ths of the sea.
constexpr double DensityUnit = 1073741824.0;

// mean,sd of n values from their exact sum and sum of squares, in units.
void PutSpread(std::string& line, std::int64_t n, Sum sum, Sum squares) {
    // n must be above 0, as it divides here.
    Put(line, static_cast<double>(sum) / static_cast<double>(n) / DensityUnit);
    line += ',';
    if (n >= 2) {
        // Subtracting while still in integers loses no digits. For 1 and 3 units, n = 2, sum = 4
        // and squares = 10 give 20 - 16 = 4, and 4 / (2 * 1) is the variance, 2.
        const Sum spread = Sum{n} * squares - sum * sum; // n (n - 1) times the variance
        Put(line, std::sqrt(static_cast<double>(spread) /
                            (static_cast<double>(n) * static_cast<double>(n - 1))) /
                      DensityUnit);
    }
}

nlohmann::json CountsJson(const std::map<double, std::int64_t>& counts) {
    // JSON object keys can only be strings, so the numbers go out as [value, count] pairs, in
    // ascending order of value.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [value, count] : counts) {
        list.push_back({value, count});
    }
    return list;
}

// Reads what CountsJson writes. On false, `counts` may already hold the pairs before the bad one,
// so the caller has to discard it.
bool CountsOf(const nlohmann::json& list, std::map<double, std::int64_t>& counts) {
    if (!list.is_array()) {
        return false;
    }
    for (const nlohmann::json& pair : list) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() ||
            !pair[1].is_number_integer() || pair[1].get<std::int64_t>() < 1) {
            return false;
        }
        counts[pair[0].get<double>()] += pair[1].get<std::int64_t>();
    }
    return true;
}

// An exact sum as decimal text, and back.
std::string SumText(Sum value) {
    // Text, because the sums may outgrow the 64 bits of a JSON integer here.
    std::string line;
    PutSum(line, value);
    return line;
}

bool SumOf(const nlohmann::json& text, Sum& value) {
    if (!text.is_string()) {
        return false;
    }
    const std::string digits = text.get<std::string>();
    const bool negative = !digits.empty() && digits[0] == '-';
    // Refuses empty text and a lone minus. 40 characters are enough for the 39 digits of a 128-bit
    // number and its sign.
    if (digits.size() == (negative ? 1u : 0u) || digits.size() > 40) {
        return false;
    }
    Sum read = 0;
    for (std::size_t i = negative ? 1 : 0; i < digits.size(); ++i) {
        // The checked multiply and add turn a number that is too large into a refusal; `value` is
        // not touched until the whole text has been read.
        if (digits[i] < '0' || digits[i] > '9' || __builtin_mul_overflow(read, Sum{10}, &read) ||
            __builtin_add_overflow(read, Sum{digits[i] - '0'}, &read)) {
            return false;
        }
    }
    value = negative ? -read : read;
    return true;
}

} // namespace

Share WilsonShare(std::int64_t k, std::int64_t n) {
    const double runs = static_cast<double>(n);
    const double p = static_cast<double>(k) / runs;
    const double z2 = Z95 * Z95;
    const double scale = 1 + z2 / runs;
    const double centre = (p + z2 / (2 * runs)) / scale;
    const double half = Z95 * std::sqrt(p * (1 - p) / runs + z2 / (4 * runs * runs)) / scale;
    // At no run or every run the interval reaches 0 or 1 exactly.
    return {p, k == 0 ? 0.0 : std::max(0.0, centre - half),
            k == n ? 1.0 : std::min(1.0, centre + half)};
}

double Quantile(const std::map<double, std::int64_t>& counts, double q) {
    const std::int64_t n = CountOf(counts);
    // Counts {10: 1, 20: 3} at q = 0.25 give place 3 * 0.25 = 0.75, between the order statistics
    // 10 and 20, so the result is 10 + 0.75 * 10 = 17.5.
    const double place = static_cast<double>(n - 1) * q;
    const auto below = static_cast<std::int64_t>(std::floor(place));
    const double low = OrderStatistic(counts, below);
    // At the last value there is no upper neighbour to interpolate towards. An empty map also
    // leaves here, with 0.
    if (below + 1 >= n) {
        return low;
    }
    const double high = OrderStatistic(counts, below + 1);
    return low + (place - static_cast<double>(below)) * (high - low);
}

RunFacts FactsOf(const RunOutcome& end) {
    // The fate decides whether a first generation without the species is kept: under any other
    // fate that generation is dropped and the species counts as there at the end.
    const bool sharksGone = end.fate == RunFate::SharksGone || end.fate == RunFate::BothGone;
    const bool minnowsGone = end.fate == RunFate::MinnowsGone || end.fate == RunFate::BothGone;
    const double cells = static_cast<double>(end.setting.Cells());
    return {
        .lastGeneration = end.generationsRun,
        .observedOn = end.reason == StopReason::Extinct,
        .sharksGoneAt = sharksGone ? end.firstNoSharks : -1,
        .minnowsGoneAt = minnowsGone ? end.firstNoMinnows : -1,
        .fate = end.fate,
        // As the summary writes it, so that the median is of the periods it tells.
        .period = end.period >= 0 ? std::round(end.period * 1000) / 1000 : -1,
        .sharksDensity = end.sharksHalfMean / cells,
        .minnowsDensity = end.minnowsHalfMean / cells,
    };
}

void SettingRuns::Add(const RunFacts& run) {
    ++runs_;
    const std::int32_t sharks = run.sharksGoneAt >= 0 ? run.sharksGoneAt : Never;
    const std::int32_t minnows = run.minnowsGoneAt >= 0 ? run.minnowsGoneAt : Never;
    // Runs that ended alike share one entry. One that stopped at generation 500 with its sharks
    // gone at 120 and its minnows still there is counted under {500, 120, Never, 120}.
    ++ends_[{run.observedOn ? Never : run.lastGeneration, sharks, minnows,
             std::min(sharks, minnows)}];
    ++fates_[static_cast<std::size_t>(run.fate)];
    if (run.sharksGoneAt >= 0) {
        ++sharksGone_[run.sharksGoneAt];
    }
    if (run.minnowsGoneAt >= 0) {
        ++minnowsGone_[run.minnowsGoneAt];
    }
    // The periods of other fates stay out, so that the median in OutcomesLine is of coexisting
    // runs.
    if (run.fate == RunFate::Coexisting && run.period >= 0) {
        ++periods_[run.period];
    }
    const double densities[] = {run.sharksDensity, run.minnowsDensity};
    for (std::size_t species = 0; species < 2; ++species) {
        // Rounding to whole units happens once per run, before summing, so the totals do not
        // depend on the order in which runs are added or joined. A density of 0.25 is 268435456
        // units.
        const auto units =
            static_cast<std::int64_t>(std::llround(densities[species] * DensityUnit));
        densitySums_[species] += units;
        // Widened before multiplying: a density of 1 squares to 2^60, and eight of those already
        // pass a signed 64-bit sum.
        densitySquares_[species] += Sum{units} * units;
    }
}

// Both sides must be of the same setting and chance; neither is held here, so the caller has to
// match them.
void SettingRuns::Join(const SettingRuns& other) {
    runs_ += other.runs_;
    for (const auto& [end, count] : other.ends_) {
        ends_[end] += count;
    }
    for (std::size_t fate = 0; fate < FateCount; ++fate) {
        fates_[fate] += other.fates_[fate];
    }
    // Pointers to the maps, so that one loop adds all three into this object in place.
    for (const auto& [mine, theirs] :
         {std::pair{&sharksGone_, &other.sharksGone_},
          std::pair{&minnowsGone_, &other.minnowsGone_}, std::pair{&periods_, &other.periods_}}) {
        for (const auto& [value, count] : *theirs) {
            (*mine)[value] += count;
        }
    }
    for (std::size_t species = 0; species < 2; ++species) {
        densitySums_[species] += other.densitySums_[species];
        densitySquares_[species] += other.densitySquares_[species];
    }
}

nlohmann::json SettingRuns::Gathered() const {
    nlohmann::json ends = nlohmann::json::array();
    for (const auto& [end, count] : ends_) {
        const auto [until, sharks, minnows, first] = end;
        // FromGathered reads these five by position. Never goes out as the plain number 2147483647
        // and comes back as the same marker.
        ends.push_back({until, sharks, minnows, first, count});
    }
    return {
        {"runs", runs_},
        {"ends", ends},
        {"outcomes", fates_},
        {"sharks_gone", CountsJson(sharksGone_)},
        {"minnows_gone", CountsJson(minnowsGone_)},
        {"periods", CountsJson(periods_)},
        {"densities",
         {SumText(densitySums_[0]), SumText(densitySquares_[0]), SumText(densitySums_[1]),
          SumText(densitySquares_[1])}},
    };
}

std::optional<SettingRuns> SettingRuns::FromGathered(const nlohmann::json& gathered) {
    SettingRuns runs;
    const auto has = [&](const char* name) { return gathered.contains(name); };
    // The order matters: `contains` has to come before the lookups, because operator[] on a const
    // JSON object requires the key to exist.
    if (!gathered.is_object() || !has("runs") || !has("ends") || !has("outcomes") ||
        !has("sharks_gone") || !has("minnows_gone") || !has("periods") || !has("densities") ||
        !gathered["runs"].is_number_integer() || !gathered["ends"].is_array() ||
        !gathered["outcomes"].is_array() || gathered["outcomes"].size() != FateCount ||
        !gathered["densities"].is_array() || gathered["densities"].size() != 4) {
        return std::nullopt;
    }
    runs.runs_ = gathered["runs"].get<std::int64_t>();
    for (const nlohmann::json& end : gathered["ends"]) {
        if (!end.is_array() || end.size() != 5 ||
            !std::all_of(end.begin(), end.end(),
                         [](const nlohmann::json& n) { return n.is_number_integer(); })) {
            return std::nullopt;
        }
        // Added rather than assigned, so entries with the same key sum up.
        runs.ends_[{end[0].get<std::int32_t>(), end[1].get<std::int32_t>(),
                    end[2].get<std::int32_t>(), end[3].get<std::int32_t>()}] +=
            end[4].get<std::int64_t>();
    }
    for (std::size_t fate = 0; fate < FateCount; ++fate) {
        if (!gathered["outcomes"][fate].is_number_integer()) {
            return std::nullopt;
        }
        runs.fates_[fate] = gathered["outcomes"][fate].get<std::int64_t>();
    }
    if (!CountsOf(gathered["sharks_gone"], runs.sharksGone_) ||
        !CountsOf(gathered["minnows_gone"], runs.minnowsGone_) ||
        !CountsOf(gathered["periods"], runs.periods_) ||
        !SumOf(gathered["densities"][0], runs.densitySums_[0]) ||
        !SumOf(gathered["densities"][1], runs.densitySquares_[0]) ||
        !SumOf(gathered["densities"][2], runs.densitySums_[1]) ||
        !SumOf(gathered["densities"][3], runs.densitySquares_[1])) {
        return std::nullopt;
    }
    // Add counts a run once in ends_ and once in fates_, so both totals must equal runs_.
    // Requiring at least one run also keeps the divisions by the number of runs in OutcomesLine
    // defined.
    std::int64_t ended = 0;
    for (const auto& [end, count] : runs.ends_) {
        ended += count;
    }
    std::int64_t fated = 0;
    for (const std::int64_t count : runs.fates_) {
        fated += count;
    }
    if (runs.runs_ < 1 || ended != runs.runs_ || fated != runs.runs_) {
        return std::nullopt;
    }
    return runs;
}

std::string SettingRuns::SurvivalLines(const std::string& key) const {
    // The map serves as a sorted set without duplicates: its keys are the rows to write, and 0 is
    // there from the start so that a setting without extinctions still gets a row.
    std::map<std::int32_t, bool> generations{{0, true}};
    for (const auto& [end, count] : ends_) {
        for (const std::int32_t gone : {std::get<1>(end), std::get<2>(end)}) {
            if (gone != Never) {
                generations[gone] = true;
            }
        }
    }
    std::string lines;
    for (const auto& [generation, unused] : generations) {
        std::int64_t observed = 0;
        std::array<std::int64_t, 3> alive{}; // sharks, minnows, both
        for (const auto& [end, count] : ends_) {
            const auto [until, sharks, minnows, first] = end;
            // A run still counts in the row of its last generation and drops out after it. With
            // one run that ended at 100 with both species and one observed on that lost its sharks
            // at 40, the row at 40 has 2 observed, sharks in 1, minnows in 2 and both in 1.
            if (until < generation) {
                continue;
            }
            observed += count;
            // Strictly greater: a species that died out at a generation is already missing in that
            // generation's row.
            alive[0] += sharks > generation ? count : 0;
            alive[1] += minnows > generation ? count : 0;
            alive[2] += first > generation ? count : 0;
        }
        lines += key;
        Put(lines, std::int64_t{generation});
        lines += ',';
        Put(lines, observed);
        for (const std::int64_t there : alive) {
            // WilsonShare divides by `observed`, so a row relies on at least one run being
            // observed as far as its generation.
            lines += ',';
            PutShare(lines, WilsonShare(there, observed));
        }
        lines += '\n';
    }
    return lines;
}

std::string SettingRuns::OutcomesLine(const std::string& key) const {
    std::string line = key;
    Put(line, runs_);
    // The shares follow the numeric order of RunFate, which the header's columns have to match.
    for (const std::int64_t count : fates_) {
        line += ',';
        PutShare(line, WilsonShare(count, runs_));
    }
    for (const auto* gone : {&sharksGone_, &minnowsGone_}) {
        const std::int64_t died = CountOf(*gone);
        line += ',';
        Put(line, died);
        line += ',';
        // The runs in which the species was still there at the end, so the two numbers add up to
        // runs_.
        Put(line, runs_ - died);
        PutQuartiles(line, *gone);
    }
    line += ',';
    PutSpread(line, runs_, densitySums_[0], densitySquares_[0]);
    line += ',';
    PutSpread(line, runs_, densitySums_[1], densitySquares_[1]);
    // Written before the check, so that a setting without periods ends in an empty column.
    line += ',';
    if (!periods_.empty()) {
        Put(line, Quantile(periods_, 0.5));
    }
    line += '\n';
    return line;
}

// The stream is kept but not closed here; it has to stay open until Finish is done.
SettingOutcomesWriter::SettingOutcomesWriter(std::FILE* out, Kind kind, SweptSettings swept)
    : out_(out), kind_(kind), swept_(swept) {
    const std::string header =
        HeaderWith(swept_, kind_ == Kind::Survival ? SurvivalHeader : OutcomesHeader);
    std::fwrite(header.data(), 1, header.size(), out_);
}

void SettingOutcomesWriter::RunFinished(const RunEnd& end) {
    // Before the first run, runs_ is empty and WriteSetting does nothing, so the starting values
    // of chance_ and setting_ never reach the file. A setting that came back after another would
    // get a second set of rows.
    if (end.chance != chance_ || end.setting != setting_) {
        WriteSetting();
        chance_ = end.chance;
        setting_ = end.setting;
    }
    runs_.Add(FactsOf(end));
}

// A second call writes nothing, since WriteSetting leaves runs_ empty.
void SettingOutcomesWriter::Finish() {
    WriteSetting();
}

void SettingOutcomesWriter::WriteSetting() {
    // Also keeps zero runs away from the divisions in OutcomesLine and WilsonShare.
    if (runs_.Empty()) {
        return;
    }
    char settings[MostSweptValueChars];
    // PutSweptValues returns the end of what it wrote into the buffer, which bounds the string.
    std::string key(settings, PutSweptValues(settings, swept_, setting_));
    key += ChanceText(chance_);
    key += ',';
    const std::string lines = SettingLines(kind_, runs_, key);
    std::fwrite(lines.data(), 1, lines.size(), out_);
    // Recorded before runs_ is reset, under the same key that begins the printed rows.
    gathered_.push_back({{"key", key}, {"runs", runs_.Gathered()}});
    runs_ = SettingRuns();
}

// Needs no writer, so tallies read back with FromGathered and joined can be printed by the same
// code as fresh ones.
std::string SettingLines(SettingOutcomesWriter::Kind kind, const SettingRuns& runs,
                         const std::string& key) {
    return kind == SettingOutcomesWriter::Kind::Survival ? runs.SurvivalLines(key)
                                                         : runs.OutcomesLine(key);
}
