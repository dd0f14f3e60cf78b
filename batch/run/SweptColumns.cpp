/*
 * Turns the swept settings of a sea into text and back, once as columns and once as words. Each
 * function walks the sea's rows of the settings table in order and acts on the swept ones, so
 * writers and readers agree on the order without storing it. A RunSetting is wrapped in a RunSpec
 * so that the rows' get and set can work on it, and the readers copy it back only when everything
 * has been read.
 */
#include "batch/run/SweptColumns.h"

#include "batch/base/TextCursor.h"
#include "batch/run/Sweep.h"

namespace {

// A run of `setting`, for the rows to read it.
RunSpec RunOf(const RunSetting& setting) {
    // The chance 0 and the seed -1 only fill their places: the readers hand back the setting
    // alone.
    return {0, -1, setting};
}

} // namespace

std::string SweptColumnNames(SweptSettings swept) {
    std::string names;
    for (std::size_t row = 0; row < SeaSettingRows; ++row) {
        if (swept.Has(row)) {
            names += SettingRows()[row].columns;
        }
    }
    return names;
}

std::string HeaderWith(SweptSettings swept, std::string_view header) {
    return SweptColumnNames(swept) + std::string(header);
}

std::pair<SweptSettings, std::string_view> SplitHeader(std::string_view line) {
    SweptSettings swept;
    for (std::size_t row = 0; row < SeaSettingRows; ++row) {
        const std::string_view columns = SettingRows()[row].columns;
        // Columns match only at the front of what is left, so those out of the table's order stay
        // in the rest of the line.
        if (line.starts_with(columns)) {
            line.remove_prefix(columns.size());
            swept.Add(row);
        }
    }
    return {swept, line};
}

char* PutSweptValues(char* at, SweptSettings swept, const RunSetting& setting) {
    const RunSpec run = RunOf(setting);
    for (std::size_t row = 0; row < SeaSettingRows; ++row) {
        if (swept.Has(row)) {
            const SettingRow& put = SettingRows()[row];
            // The comma between the parts gives a size its two columns: 50 by 80 becomes "50,80,".
            // No terminating zero is written.
            at = put.put(put, at, put.get(run), ",");
            *at++ = ',';
        }
    }
    return at;
}

bool TakeSweptValues(const char*& at, const char* end, SweptSettings swept, RunSetting& setting) {
    RunSpec run = RunOf(setting);
    for (std::size_t row = 0; row < SeaSettingRows; ++row) {
        if (swept.Has(row)) {
            const SettingRow& take = SettingRows()[row];
            std::int64_t value = 0;
            // The comma must follow the last value too. On failure `at` may have moved, but
            // `setting` is still as it was.
            if (!take.take(take, at, end, ',', value) || !TakeChar(at, end, ',')) {
                return false;
            }
            take.set(run, value);
        }
    }
    setting = run.setting;
    return true;
}

std::string SweptWords(SweptSettings swept, const RunSetting& setting) {
    const RunSpec run = RunOf(setting);
    std::string words;
    for (std::size_t row = 0; row < SeaSettingRows; ++row) {
        if (swept.Has(row)) {
            const SettingRow& named = SettingRows()[row];
            words += named.word + ValueText(row, named.get(run), "x") + " ";
        }
    }
    return words;
}

bool TakeSweptWords(const char*& at, const char* end, SweptSettings& found, RunSetting& setting) {
    found = {};
    RunSpec run = RunOf(setting);
    for (std::size_t row = 0; row < SeaSettingRows; ++row) {
        const SettingRow& named = SettingRows()[row];
        // A missing word only means that its setting was not swept; once the word is there, its
        // value and a space must follow.
        if (TakePrefix(at, end, named.word)) {
            found.Add(row);
            std::int64_t value = 0;
            if (!named.take(named, at, end, 'x', value) || !TakeChar(at, end, ' ')) {
                return false;
            }
            named.set(run, value);
        }
    }
    setting = run.setting;
    return true;
}

std::string SweptSettingName(SweptSettings swept, const RunSetting& setting) {
    const RunSpec run = RunOf(setting);
    std::string name;
    for (std::size_t row = 0; row < SeaSettingRows; ++row) {
        if (swept.Has(row)) {
            const SettingRow& named = SettingRows()[row];
            name += (name.empty() ? "" : ", ") + std::string(named.word) +
                    ValueText(row, named.get(run), "x");
        }
    }
    return name;
}
