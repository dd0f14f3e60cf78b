#include "batch/formats/SweepStats.h"

#include "batch/formats/FileHeaders.h"
#include "batch/run/SweptColumns.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

// mean,sd,min,max of one count over `runs` runs.
void PutSpread(std::string& line, const CountSums& count, std::int64_t runs) {
    Put(line, static_cast<double>(count.sum) / static_cast<double>(runs));
    line += ',';
    if (runs >= 2) {
        // n * (sum of squares) - sum², exact in 128 bits, is n (n - 1) times
        // the sample variance.
        const Wide n = runs;
        const Wide spread = n * count.sumSquares - count.sum * count.sum;
        Put(line, std::sqrt(static_cast<double>(spread) / static_cast<double>(n * (n - 1))));
    }
    line += ',';
    Put(line, count.lowest);
    line += ',';
    Put(line, count.highest);
}

} // namespace

void PutSum(std::string& line, StatsSum value) {
    if (value >= INT64_MIN && value <= INT64_MAX) {
        Put(line, static_cast<std::int64_t>(value));
        return;
    }
    char digits[48];
    char* at = digits + sizeof digits;
    const bool negative = value < 0;
    __extension__ typedef unsigned __int128 Magnitude;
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
    sum += value;
    sumSquares += Wide{value} * value;
    lowest = first ? value : std::min(lowest, value);
    highest = first ? value : std::max(highest, value);
}

void CountSums::Join(const CountSums& other, std::int64_t before) {
    sum += other.sum;
    sumSquares += other.sumSquares;
    lowest = before == 0 ? other.lowest : std::min(lowest, other.lowest);
    highest = before == 0 ? other.highest : std::max(highest, other.highest);
}

void StatsRow::Add(std::int64_t sharksThere, std::int64_t minnowsThere) {
    sharks.Add(sharksThere, runs == 0);
    minnows.Add(minnowsThere, runs == 0);
    ++runs;
}

void StatsRow::Join(const StatsRow& other) {
    if (other.runs == 0) {
        return;
    }
    sharks.Join(other.sharks, runs);
    minnows.Join(other.minnows, runs);
    runs += other.runs;
}

bool StatsRow::Before(const StatsRow& other) const {
    if (setting != other.setting) {
        return setting < other.setting;
    }
    return chance != other.chance ? chance < other.chance : generation < other.generation;
}

std::string StatsLine(const StatsRow& row, SweptSettings swept) {
    char settings[MostSweptValueChars];
    std::string line(settings, PutSweptValues(settings, swept, row.setting));
    Put(line, std::int64_t{row.chance});
    line += ',';
    Put(line, std::int64_t{row.generation});
    line += ',';
    Put(line, row.runs);
    line += ',';
    PutSpread(line, row.sharks, row.runs);
    line += ',';
    PutSpread(line, row.minnows, row.runs);
    for (const Wide sum :
         {row.sharks.sum, row.sharks.sumSquares, row.minnows.sum, row.minnows.sumSquares}) {
        line += ',';
        PutSum(line, sum);
    }
    line += '\n';
    return line;
}

StatsWriter::StatsWriter(std::FILE* out, SweptSettings swept) : out_(out), swept_(swept) {
    const std::string header = HeaderWith(swept_, StatisticsHeader);
    std::fwrite(header.data(), 1, header.size(), out_);
}

void StatsWriter::Row(const TableRow& row) {
    if (row.chance != chance_ || row.setting != setting_) {
        WriteChance();
        chance_ = row.chance;
        setting_ = row.setting;
    }
    auto [found, added] = rows_.try_emplace(row.generation);
    if (added) {
        found->second.setting = row.setting;
        found->second.chance = row.chance;
        found->second.generation = row.generation;
    }
    found->second.Add(row.sharks, row.minnows);
}

void StatsWriter::Finish() {
    WriteChance();
}

void StatsWriter::WriteChance() {
    for (const auto& [generation, row] : rows_) {
        const std::string line = StatsLine(row, swept_);
        std::fwrite(line.data(), 1, line.size(), out_);
    }
    rows_.clear();
}
