/*
 * Turns the text of a survival or outcomes file into typed rows, finding each value by its
 * column's name, so columns after the key may stand in a different order. Both readers build a
 * Columns from the text, which indexes the first line, then for each row call Key and after it the
 * lookups that read that row's fields. A fault at any step throws, so a caller gets the whole file
 * or nothing. The lines and fields are views into the caller's text, which must stay alive while
 * the reading lasts; the returned rows hold values only.
 */
#include "batch/formats/SettingFiles.h"

#include "batch/base/ChanceText.h"
#include "batch/base/TextCursor.h"
#include "batch/run/SweptColumns.h"

#include <charconv>
#include <map>
#include <stdexcept>

namespace {

// The lines of a file, each without its end.
std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    // A line end at the very end of the text adds no empty last line, but a blank line in between
    // is kept and counts as a row.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// Empty fields are kept so that positions hold: "3,,5" gives three fields, the middle one empty,
// and an empty line gives one empty field.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(comma + 1);
    }
}

// The columns after a file's key, by name, and its rows' keys and fields.
class Columns {
public:
    Columns(std::string_view text, std::string_view kind) : kind_(kind), lines_(LinesOf(text)) {
        if (lines_.empty()) {
            throw std::runtime_error("the " + kind_ + " file is empty");
        }
        const auto [swept, rest] = SplitHeader(lines_.front());
        swept_ = swept;
        constexpr std::string_view Chance = "chance,";
        if (rest.substr(0, Chance.size()) != Chance) {
            throw std::runtime_error("the " + kind_ + " file's first line has no chance column");
        }
        // Positions count from the column after the chance, the same origin as fields_ in Key:
        // after "chance,generation,runs", generation is 0 and runs is 1.
        const std::vector<std::string_view> names = Fields(rest.substr(Chance.size()));
        for (std::size_t i = 0; i < names.size(); ++i) {
            index_[std::string(names[i])] = i;
        }
    }

    SweptSettings Swept() const { return swept_; }
    // The constructor refuses a text without lines, so this cannot wrap below zero.
    std::size_t Rows() const { return lines_.size() - 1; }

    // The key of row `row` (from 0); its fields after the key are kept for At.
    SettingKey Key(std::size_t row) {
        line_ = row + 2;
        const std::string_view line = lines_[row + 1];
        const char* at = line.data();
        const char* end = at + line.size();
        SettingKey key;
        // Each step moves `at` past what it took, so the order must be that of the file: swept
        // values, chance, comma.
        if (!TakeSweptValues(at, end, swept_, key.setting) || !TakeChance(at, end, key.chance) ||
            !TakeChar(at, end, ',')) {
            Fail("its settings and chance cannot be read");
        }
        fields_ = Fields(std::string_view(at, static_cast<std::size_t>(end - at)));
        return key;
    }

    // The field of the current row in column `name`; none when it is empty.
    std::optional<double> Maybe(const std::string& name) const {
        const auto column = index_.find(name);
        if (column == index_.end()) {
            throw std::runtime_error("the " + kind_ + " file has no column " + name);
        }
        // A short row is noticed only when a column it lacks is asked for; surplus fields are
        // ignored.
        if (column->second >= fields_.size()) {
            Fail("it has too few columns");
        }
        const std::string_view field = fields_[column->second];
        if (field.empty()) {
            return std::nullopt;
        }
        double value = 0;
        const auto [after, error] =
            std::from_chars(field.data(), field.data() + field.size(), value);
        // The number must fill the field: "12x" stops before the x and is refused, as is a leading
        // space.
        if (error != std::errc() || after != field.data() + field.size()) {
            Fail(name + " is not a number");
        }
        return value;
    }

    double At(const std::string& name) const {
        const std::optional<double> value = Maybe(name);
        if (!value) {
            Fail(name + " is empty");
        }
        return *value;
    }

    ShareRange Share(const std::string& name) const {
        return {At(name), At(name + "_low"), At(name + "_high")};
    }

    // Names the row last given to Key. Being noreturn, it lets At read the optional after its
    // check.
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("line " + std::to_string(line_) + " of the " + kind_ +
                                 " file: " + what);
    }

private:
    std::string kind_;
    std::vector<std::string_view> lines_;
    SweptSettings swept_;
    std::map<std::string, std::size_t, std::less<>> index_;
    std::size_t line_ = 1;
    std::vector<std::string_view> fields_;
};

// The round trip through an integer drops any fraction: 2.5 comes back as 2, differs and is
// refused, while 3 passes.
std::int64_t Whole(const Columns& columns, const std::string& name) {
    const double value = columns.At(name);
    if (value < 0 || value != static_cast<double>(static_cast<std::int64_t>(value))) {
        columns.Fail(name + " is not a whole number of runs");
    }
    return static_cast<std::int64_t>(value);
}

// The quartiles go through Maybe, since an empty field there is a valid answer; an empty count or
// density is a fault.
SpeciesOutcome SpeciesOf(const Columns& columns, const std::string& species) {
    SpeciesOutcome outcome;
    outcome.died = Whole(columns, species + "_died");
    outcome.censored = Whole(columns, species + "_censored");
    outcome.q1 = columns.Maybe(species + "_extinction_q1");
    outcome.median = columns.Maybe(species + "_extinction_median");
    outcome.q3 = columns.Maybe(species + "_extinction_q3");
    outcome.densityMean = columns.At(species + "_density_mean");
    outcome.densitySd = columns.At(species + "_density_sd");
    return outcome;
}

} // namespace

// Rows keep the file's order, neither sorted nor checked for duplicate keys. With a header alone
// the result has no rows, and missing columns go unnoticed, as names are looked up row by row.
SettingFile<SurvivalRow> ReadSurvival(std::string_view text) {
    Columns columns(text, "survival");
    SettingFile<SurvivalRow> file{columns.Swept(), {}};
    for (std::size_t i = 0; i < columns.Rows(); ++i) {
        SurvivalRow row;
        row.key = columns.Key(i);
        const std::int64_t generation = Whole(columns, "generation");
        // Checked before the cast, which would otherwise change the value: 2147483648 is refused
        // here.
        if (generation > INT32_MAX) {
            columns.Fail("generation is out of range");
        }
        row.generation = static_cast<std::int32_t>(generation);
        row.runs = Whole(columns, "runs");
        // The alive shares' intervals are named by the species alone.
        row.sharks = {columns.At("sharks_alive"), columns.At("sharks_low"),
                      columns.At("sharks_high")};
        row.minnows = {columns.At("minnows_alive"), columns.At("minnows_low"),
                       columns.At("minnows_high")};
        row.both = {columns.At("both_alive"), columns.At("both_low"), columns.At("both_high")};
        file.rows.push_back(row);
    }
    return file;
}

SettingFile<OutcomeRow> ReadOutcomes(std::string_view text) {
    Columns columns(text, "outcomes");
    SettingFile<OutcomeRow> file{columns.Swept(), {}};
    // The order must match OutcomeColumn, because a name's position here is the index its share is
    // stored under.
    static const char* const Names[OutcomeColumns] = {"sharks_gone", "minnows_gone", "both_gone",
                                                      "still", "coexisting"};
    for (std::size_t i = 0; i < columns.Rows(); ++i) {
        OutcomeRow row;
        row.key = columns.Key(i);
        row.runs = Whole(columns, "runs");
        for (std::size_t outcome = 0; outcome < OutcomeColumns; ++outcome) {
            row.outcomes[outcome] = columns.Share(Names[outcome]);
        }
        row.sharks = SpeciesOf(columns, "sharks");
        row.minnows = SpeciesOf(columns, "minnows");
        row.periodMedian = columns.Maybe("period_median");
        file.rows.push_back(row);
    }
    return file;
}
