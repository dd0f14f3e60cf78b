#include "batch/formats/SettingOutcomes.h"

#include "batch/base/ChanceText.h"
#include "batch/formats/FileHeaders.h"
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

constexpr std::int32_t Never = INT32_MAX;

void Put(std::string& line, double value) {
    char text[32];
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
        if (i < count) {
            return value;
        }
        i -= count;
    }
    return counts.empty() ? 0 : std::prev(counts.end())->first;
}

// The quartiles of the generations a species died out at, or nothing.
void PutQuartiles(std::string& line, const std::map<double, std::int64_t>& gone) {
    for (const double q : {0.25, 0.5, 0.75}) {
        line += ',';
        if (!gone.empty()) {
            Put(line, Quantile(gone, q));
        }
    }
}

void AddSpread(double value, std::int64_t n, double& mean, double& spread) {
    const double step = value - mean;
    mean += step / static_cast<double>(n);
    spread += step * (value - mean);
}

void PutSpread(std::string& line, std::int64_t n, double mean, double spread) {
    Put(line, mean);
    line += ',';
    if (n >= 2) {
        Put(line, std::sqrt(std::max(0.0, spread) / static_cast<double>(n - 1)));
    }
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
    const double place = static_cast<double>(n - 1) * q;
    const auto below = static_cast<std::int64_t>(std::floor(place));
    const double low = OrderStatistic(counts, below);
    if (below + 1 >= n) {
        return low;
    }
    const double high = OrderStatistic(counts, below + 1);
    return low + (place - static_cast<double>(below)) * (high - low);
}

RunFacts FactsOf(const RunOutcome& end) {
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
    ++ends_[{run.observedOn ? Never : run.lastGeneration, sharks, minnows,
             std::min(sharks, minnows)}];
    ++fates_[static_cast<std::size_t>(run.fate)];
    if (run.sharksGoneAt >= 0) {
        ++sharksGone_[run.sharksGoneAt];
    }
    if (run.minnowsGoneAt >= 0) {
        ++minnowsGone_[run.minnowsGoneAt];
    }
    if (run.fate == RunFate::Coexisting && run.period >= 0) {
        ++periods_[run.period];
    }
    AddSpread(run.sharksDensity, runs_, sharksMean_, sharksSpread_);
    AddSpread(run.minnowsDensity, runs_, minnowsMean_, minnowsSpread_);
}

std::string SettingRuns::SurvivalLines(const std::string& key) const {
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
            if (until < generation) {
                continue;
            }
            observed += count;
            alive[0] += sharks > generation ? count : 0;
            alive[1] += minnows > generation ? count : 0;
            alive[2] += first > generation ? count : 0;
        }
        lines += key;
        Put(lines, std::int64_t{generation});
        lines += ',';
        Put(lines, observed);
        for (const std::int64_t there : alive) {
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
    for (const std::int64_t count : fates_) {
        line += ',';
        PutShare(line, WilsonShare(count, runs_));
    }
    for (const auto* gone : {&sharksGone_, &minnowsGone_}) {
        const std::int64_t died = CountOf(*gone);
        line += ',';
        Put(line, died);
        line += ',';
        Put(line, runs_ - died);
        PutQuartiles(line, *gone);
    }
    line += ',';
    PutSpread(line, runs_, sharksMean_, sharksSpread_);
    line += ',';
    PutSpread(line, runs_, minnowsMean_, minnowsSpread_);
    line += ',';
    if (!periods_.empty()) {
        Put(line, Quantile(periods_, 0.5));
    }
    line += '\n';
    return line;
}

SettingOutcomesWriter::SettingOutcomesWriter(std::FILE* out, Kind kind, SweptSettings swept)
    : out_(out), kind_(kind), swept_(swept) {
    const std::string header =
        HeaderWith(swept_, kind_ == Kind::Survival ? SurvivalHeader : OutcomesHeader);
    std::fwrite(header.data(), 1, header.size(), out_);
}

void SettingOutcomesWriter::RunFinished(const RunEnd& end) {
    if (end.chance != chance_ || end.setting != setting_) {
        WriteSetting();
        chance_ = end.chance;
        setting_ = end.setting;
    }
    runs_.Add(FactsOf(end));
}

void SettingOutcomesWriter::Finish() {
    WriteSetting();
}

void SettingOutcomesWriter::WriteSetting() {
    if (runs_.Empty()) {
        return;
    }
    char settings[MostSweptValueChars];
    std::string key(settings, PutSweptValues(settings, swept_, setting_));
    key += ChanceText(chance_);
    key += ',';
    const std::string lines =
        kind_ == Kind::Survival ? runs_.SurvivalLines(key) : runs_.OutcomesLine(key);
    std::fwrite(lines.data(), 1, lines.size(), out_);
    runs_ = SettingRuns();
}
