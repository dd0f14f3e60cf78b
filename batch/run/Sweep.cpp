#include "batch/run/Sweep.h"

namespace {

// The i-th number of the ranges, 0 <= i < CountNumbers(ranges).
std::int64_t NumberAt(const std::vector<NumberRange>& ranges, std::int64_t i) {
    for (const NumberRange& range : ranges) {
        const std::int64_t size = (range.last - range.first) / range.step + 1;
        if (i < size) {
            return range.first + i * range.step;
        }
        i -= size;
    }
    return -1;
}

// The runs of the first `rows` rows of the table: every value of each row
// with every value of the rows after it.
std::int64_t RunCount(const Sweep& sweep, std::size_t rows) {
    std::int64_t count = 1;
    for (std::size_t row = 0; row < rows; ++row) {
        count *= CountNumbers(sweep.values[row]);
    }
    return count;
}

// The index-th of those runs, 0 <= index < RunCount(sweep, rows): the last
// of the rows goes fastest. The rows after them are left as RunSpec has them.
RunSpec RunAt(const Sweep& sweep, std::int64_t index, std::size_t rows) {
    RunSpec run{};
    for (std::size_t row = rows; row-- > 0;) {
        const std::vector<NumberRange>& values = sweep.values[row];
        const std::int64_t count = CountNumbers(values);
        if (count > 0) {
            SettingRows()[row].set(run, NumberAt(values, index % count));
            index /= count;
        }
    }
    return run;
}

} // namespace

bool Sweep::SetValues(std::size_t row, std::string_view list) {
    const SettingRow& setting = SettingRows()[row];
    std::string problem;
    std::optional<std::vector<NumberRange>> parsed = setting.parse(setting, list, problem);
    if (!parsed) {
        return false;
    }
    values[row] = std::move(*parsed);
    return true;
}

std::int64_t Sweep::WholeSize() const {
    return RunCount(*this, values.size());
}

std::int64_t Sweep::Size() const {
    const std::int64_t whole = WholeSize();
    if (whole < shardIndex) {
        return 0;
    }
    return (whole - shardIndex) / shardCount + 1;
}

RunSpec Sweep::At(std::int64_t i) const {
    return RunAt(*this, shardIndex - 1 + i * shardCount, values.size());
}

SweptSettings Sweep::Swept() const {
    SweptSettings swept;
    for (std::size_t row = 0; row < SeaSettingRows; ++row) {
        if (CountNumbers(values[row]) > 1) {
            swept.Add(row);
        }
    }
    return swept;
}

RunSetting Sweep::FirstSetting() const {
    return RunAt(*this, 0, SeaSettingRows).setting;
}

std::vector<RunSetting> Sweep::Settings() const {
    std::vector<RunSetting> settings;
    const std::int64_t count = RunCount(*this, SeaSettingRows);
    for (std::int64_t i = 0; i < count; ++i) {
        settings.push_back(RunAt(*this, i, SeaSettingRows).setting);
    }
    return settings;
}

std::vector<SeaSide> Sweep::Sizes() const {
    std::vector<SeaSide> sizes;
    const SettingRow& row = SettingRows()[SizeRow];
    for (const NumberRange& range : values[SizeRow]) {
        for (std::int64_t value = range.first; value <= range.last; value += range.step) {
            RunSpec run{};
            row.set(run, value);
            sizes.push_back({run.setting.width, run.setting.height});
        }
    }
    return sizes;
}
