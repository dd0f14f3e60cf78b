/*
 * Sums counts over the runs of one setting and chance, generation by generation, and prints mean,
 * deviation and the exact sums behind them. StatsWriter's Row fills one StatsRow per generation,
 * RunFinished adds the pattern measures to those rows, and a new setting or chance, or Finish,
 * writes them out. A run's rows must come before its RunFinished, and the runs of one chance must
 * come together. Sums are kept as 128-bit integers, so that rows can be joined without rounding;
 * outgrowing them throws while adding or printing and returns false from Join.
 */
#include "batch/formats/SweepStats.h"

#include "batch/base/ChanceText.h"
#include "batch/formats/FileHeaders.h"
#include "batch/run/SweptColumns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace {

using Wide = StatsSum;

void Put(std::string& line, std::int64_t value) {
    char text[24];
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void Put(std::string& line, double value) {
    char text[32];
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// n * (sum of squares) - sum², exact in 128 bits, which is n (n - 1) times
// the sample variance of the n counts; nothing where it does not fit, or
// cannot be (below 0).
std::optional<Wide> Spread(const CountSums& count, std::int64_t runs) {
    Wide scaled = 0;
    Wide squared = 0;
    // Sums of real counts cannot give scaled < squared, so that case means sums that do not belong
    // together, such as ones read from a damaged file.
    if (__builtin_mul_overflow(Wide{runs}, count.sumSquares, &scaled) ||
        __builtin_mul_overflow(count.sum, count.sum, &squared) || scaled < squared) {
        return std::nullopt;
    }
    return scaled - squared;
}

// mean,sd,min,max of one count over `runs` runs.
void PutSpread(std::string& line, const CountSums& count, std::int64_t runs) {
    const std::optional<Wide> spread = Spread(count, runs);
    if (!spread) {
        throw std::overflow_error("the statistics' sums outgrow 128 bits");
    }
    // `runs` must be above 0. A single run gets a mean but an empty deviation, since n - 1 would
    // be 0.
    Put(line, static_cast<double>(count.sum) / static_cast<double>(runs));
    line += ',';
    if (runs >= 2) {
        const Wide n = runs;
        // Counts 2, 4 and 6 have sum 12 and squares 56: 3 * 56 - 144 = 24, over 3 * 2 is 4, so the
        // deviation is 2. n is wide so that n * (n - 1) cannot overflow 64 bits.
        Put(line, std::sqrt(static_cast<double>(*spread) / static_cast<double>(n * (n - 1))));
    }
    line += ',';
    Put(line, count.lowest);
    line += ',';
    Put(line, count.highest);
}

// The spatial file's measures, and whether each is summed in millionths.
struct Measure {
    // The stem of the column names, to which StatisticsHeaderOf adds its suffixes.
    const char* name;
    bool inMillionths;
};
// The order is that in which StatsRow::AddPatterns fills `measures`, and the flag must be true
// exactly where it uses AddMillionths; otherwise values land under the wrong name or off by a
// factor of a million.
constexpr Measure Measures[PatternMeasures] = {
    {"sharks_clusters", false},  {"sharks_largest", false},  {"sharks_mean_cluster", true},
    {"sharks_spans", false},     {"sharks_moran", true},     {"sharks_correlation_length", true},
    {"minnows_clusters", false}, {"minnows_largest", false}, {"minnows_mean_cluster", true},
    {"minnows_spans", false},    {"minnows_moran", true},    {"minnows_correlation_length", true},
    {"fronts", false},
};

// n * (sum of squares) - sum² of a measure's sums.
std::optional<Wide> Spread(const MeasureSums& measure) {
    Wide scaled = 0;
    Wide squared = 0;
    if (__builtin_mul_overflow(Wide{measure.runs}, measure.sumSquares, &scaled) ||
        __builtin_mul_overflow(measure.sum, measure.sum, &squared) || scaled < squared) {
        return std::nullopt;
    }
    return scaled - squared;
}

void PutMeasure(std::string& line, const MeasureSums& measure, bool inMillionths) {
    const std::optional<Wide> spread = Spread(measure);
    if (!spread) {
        throw std::overflow_error("the statistics' sums outgrow 128 bits");
    }
    // Mean and deviation are scaled back to the measure's own unit, while the two sums go out as
    // the integers they are, so that they stay exact.
    const double scale = inMillionths ? 1e6 : 1.0;
    line += ',';
    // Can be 0 in a row that has runs, when the measure had no value in them; mean and deviation
    // are then left empty.
    if (measure.runs > 0) {
        Put(line, static_cast<double>(measure.sum) / static_cast<double>(measure.runs) / scale);
    }
    line += ',';
    if (measure.runs >= 2) {
        const Wide n = measure.runs;
        Put(line,
            std::sqrt(static_cast<double>(*spread) / static_cast<double>(n * (n - 1))) / scale);
    }
    line += ',';
    Put(line, measure.runs);
    line += ',';
    PutSum(line, measure.sum);
    line += ',';
    PutSum(line, measure.sumSquares);
}

// A measure that is not whole, in millionths; nothing for one without a value.
void AddMillionths(MeasureSums& measure, double value) {
    // NaN marks a missing value. Skipping it leaves the measure's own `runs` behind the row's, so
    // the mean is over the runs that had a value. 0.1234567 is added as 123457.
    if (!std::isnan(value)) {
        measure.Add(std::llround(value * 1e6));
    }
}

} // namespace

void MeasureSums::Add(std::int64_t value) {
    if (__builtin_add_overflow(sum, Wide{value}, &sum) ||
        __builtin_add_overflow(sumSquares, Wide{value} * value, &sumSquares)) {
        throw std::overflow_error("the statistics' sums outgrow 128 bits");
    }
    ++runs;
}

bool MeasureSums::Join(const MeasureSums& other) {
    // Works on a copy, so that a failed join leaves this object unchanged.
    MeasureSums joined = *this;
    if (__builtin_add_overflow(runs, other.runs, &joined.runs) ||
        __builtin_add_overflow(sum, other.sum, &joined.sum) ||
        __builtin_add_overflow(sumSquares, other.sumSquares, &joined.sumSquares) || !joined.Fit()) {
        return false;
    }
    *this = joined;
    return true;
}

bool MeasureSums::Fit() const {
    // Without runs both sums must be 0; with runs, Spread rejects sums that would make a negative
    // variance.
    return runs >= 0 && sumSquares >= 0 && (runs > 0 || (sum == 0 && sumSquares == 0)) &&
           Spread(*this).has_value();
}

std::string StatisticsHeaderOf(bool patterns) {
    std::string header(StatisticsHeader);
    if (!patterns) {
        return header;
    }
    // Takes off the newline that ends StatisticsHeader so that the columns go on the same line; it
    // is put back at the end.
    header.pop_back();
    for (const Measure& measure : Measures) {
        // The same five, in the same order, as PutMeasure writes.
        for (const char* part : {"_mean", "_sd", "_runs", "_sum", "_sum_squares"}) {
            header += ',';
            header += measure.name;
            header += part;
        }
    }
    header += '\n';
    return header;
}

void PutSum(std::string& line, StatsSum value) {
    // Values of 64 bits take the short way through to_chars; larger ones are built digit by digit
    // from the end of the buffer, where 39 digits and a sign fit easily.
    if (value >= INT64_MIN && value <= INT64_MAX) {
        Put(line, static_cast<std::int64_t>(value));
        return;
    }
    char digits[48];
    char* at = digits + sizeof digits;
    const bool negative = value < 0;
    __extension__ typedef unsigned __int128 Magnitude;
    // Negated as unsigned, because the lowest signed value has no positive counterpart.
    Magnitude left = negative ? -static_cast<Magnitude>(value) : static_cast<Magnitude>(value);
    do {
        *--at = static_cast<char>('0' + static_cast<int>(left % 10));
        left /= 10;
    } while (left != 0);
    if (negative) {
        *--at = '-';
    }
    line.append(at, digits + sizeof digits);
}

void CountSums::Add(std::int64_t value, bool first) {
    // A square of 64 bits fits in 127.
    if (__builtin_add_overflow(sum, Wide{value}, &sum) ||
        __builtin_add_overflow(sumSquares, Wide{value} * value, &sumSquares)) {
        throw std::overflow_error("the statistics' sums outgrow 128 bits");
    }
    // The first value replaces both bounds, since whatever they held before is not a count.
    lowest = first ? value : std::min(lowest, value);
    highest = first ? value : std::max(highest, value);
}

// `before` is the number of runs this side held: at 0 its bounds mean nothing and the other's are
// taken over.
bool CountSums::Join(const CountSums& other, std::int64_t before) {
    CountSums joined = *this;
    if (__builtin_add_overflow(sum, other.sum, &joined.sum) ||
        __builtin_add_overflow(sumSquares, other.sumSquares, &joined.sumSquares)) {
        return false;
    }
    joined.lowest = before == 0 ? other.lowest : std::min(lowest, other.lowest);
    joined.highest = before == 0 ? other.highest : std::max(highest, other.highest);
    *this = joined;
    return true;
}

bool CountSums::Fit(std::int64_t runs) const {
    // runs counts from lowest to highest: products of 64 bits, which fit.
    if (runs <= 0 || lowest > highest || sum < Wide{runs} * lowest || sum > Wide{runs} * highest ||
        sumSquares < 0) {
        return false;
    }
    // Either end may have the larger square, as `lowest` can be negative.
    const Wide largestSquare = std::max(Wide{lowest} * lowest, Wide{highest} * highest);
    Wide most = 0;
    // If the bound itself overflows, no sum that fits the type can exceed it, so the check is
    // skipped.
    if (!__builtin_mul_overflow(Wide{runs}, largestSquare, &most) && sumSquares > most) {
        return false;
    }
    return Spread(*this, runs).has_value();
}

void StatsRow::Add(std::int64_t sharksThere, std::int64_t minnowsThere) {
    // Both calls test `runs` before it is raised; raised earlier, the first count would be
    // compared with meaningless bounds.
    sharks.Add(sharksThere, runs == 0);
    minnows.Add(minnowsThere, runs == 0);
    ++runs;
}

void StatsRow::AddPatterns(const PatternRow& row) {
    // `at` runs through the six measures of the sharks, then those of the minnows, and ends at 12,
    // the place of `fronts` in Measures.
    std::size_t at = 0;
    for (const SpeciesPatternRow* species : {&row.sharks, &row.minnows}) {
        measures[at++].Add(species->clusters);
        measures[at++].Add(species->largest);
        AddMillionths(measures[at++], species->meanCluster);
        measures[at++].Add(species->spans);
        AddMillionths(measures[at++], species->moran);
        AddMillionths(measures[at++], species->correlationLength);
    }
    measures[at].Add(row.fronts);
}

// Does not compare setting, chance or generation; the caller has to pair rows that agree. This row
// changes only if the whole join succeeds.
bool StatsRow::Join(const StatsRow& other) {
    if (other.runs == 0) {
        return true;
    }
    StatsRow joined = *this;
    // Passes this row's own `runs`, from before the join, so that the counts can tell whether
    // their bounds mean anything yet.
    if (__builtin_add_overflow(runs, other.runs, &joined.runs) ||
        !joined.sharks.Join(other.sharks, runs) || !joined.minnows.Join(other.minnows, runs) ||
        other.patterns != patterns) {
        return false;
    }
    for (std::size_t m = 0; m < PatternMeasures; ++m) {
        if (!joined.measures[m].Join(other.measures[m])) {
            return false;
        }
    }
    // Checks the totals too, since the sums may fit while the products that printing needs do not.
    if (!joined.Fits()) {
        return false;
    }
    *this = joined;
    return true;
}

bool StatsRow::Fits() const {
    if (!sharks.Fit(runs) || !minnows.Fit(runs)) {
        return false;
    }
    for (const MeasureSums& measure : measures) {
        // A measure may have fewer runs than the row, for missing values, but not more, and none
        // at all in a row without patterns.
        if (!measure.Fit() || measure.runs > runs || (!patterns && measure.runs != 0)) {
            return false;
        }
    }
    return true;
}

// Orders by setting, then chance, then generation, which is a strict order fit for sorting or
// merging rows.
bool StatsRow::Before(const StatsRow& other) const {
    if (setting != other.setting) {
        return setting < other.setting;
    }
    return chance != other.chance ? chance < other.chance : generation < other.generation;
}

std::string StatsLine(const StatsRow& row, SweptSettings swept) {
    char settings[MostSweptValueChars];
    std::string line(settings, PutSweptValues(settings, swept, row.setting));
    line += ChanceText(row.chance);
    line += ',';
    Put(line, std::int64_t{row.generation});
    line += ',';
    Put(line, row.runs);
    line += ',';
    PutSpread(line, row.sharks, row.runs);
    line += ',';
    PutSpread(line, row.minnows, row.runs);
    // The exact sums follow the rounded figures, since means and deviations alone could not be
    // joined without loss.
    for (const Wide sum :
         {row.sharks.sum, row.sharks.sumSquares, row.minnows.sum, row.minnows.sumSquares}) {
        line += ',';
        PutSum(line, sum);
    }
    if (row.patterns) {
        for (std::size_t m = 0; m < PatternMeasures; ++m) {
            PutMeasure(line, row.measures[m], Measures[m].inMillionths);
        }
    }
    line += '\n';
    return line;
}

StatsWriter::StatsWriter(std::FILE* out, SweptSettings swept, bool patterns)
    : out_(out), swept_(swept), patterns_(patterns) {
    const std::string header = HeaderWith(swept_, StatisticsHeaderOf(patterns_));
    std::fwrite(header.data(), 1, header.size(), out_);
}

void StatsWriter::RunFinished(const RunEnd& end) {
    if (!patterns_) {
        return;
    }
    for (const PatternRow& row : end.patterns) {
        // Looks up without inserting: a pattern for a generation that has no row is passed over,
        // as a row made here would have no counts.
        if (const auto found = rows_.find(row.generation); found != rows_.end()) {
            found->second.AddPatterns(row);
        }
    }
}

void StatsWriter::Row(const TableRow& row) {
    // Must come before the row is added, or the first counts of the new chance would be mixed into
    // the old one's rows.
    if (row.chance != chance_ || row.setting != setting_) {
        WriteChance();
        chance_ = row.chance;
        setting_ = row.setting;
    }
    // try_emplace returns the existing row from the second run on, so the identifying fields are
    // set once, when the generation first appears.
    auto [found, added] = rows_.try_emplace(row.generation);
    if (added) {
        found->second.setting = row.setting;
        found->second.chance = row.chance;
        found->second.generation = row.generation;
        found->second.patterns = patterns_;
    }
    found->second.Add(row.sharks, row.minnows);
}

void StatsWriter::Finish() {
    // The last chance has no successor to trigger its writing.
    WriteChance();
}

void StatsWriter::WriteChance() {
    for (const auto& [generation, row] : rows_) {
        const std::string line = StatsLine(row, swept_);
        std::fwrite(line.data(), 1, line.size(), out_);
    }
    // Emptied so that the next chance starts from zero and a repeated Finish writes nothing.
    rows_.clear();
}
