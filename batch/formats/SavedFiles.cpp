/*
 * Recognises the batch tool's output files by their first line and reads them back strictly,
 * refusing anything that departs from the expected form. SavedRunReader hands out one run at a
 * time: Open settles the kind, then Next passes line after line to TakeLine, which parses it and
 * decides whether it belongs to the current run, while Fill slides and refills one shared block.
 * SavedStatsReader does the same for statistics, a row at a time. Both take a byte limit, negative
 * for none, and a layout that must agree with the columns of the first line. RowsNotWhole and
 * ReplayRun then work on the rows of a run read this way.
 */
#include "batch/formats/SavedFiles.h"

#include "batch/base/ChanceText.h"
#include "batch/base/InputFile.h"
#include "batch/base/TextCursor.h"
#include "batch/formats/FileHeaders.h"
#include "batch/run/SweptColumns.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The header constants end in a line end while lines cut from a block do not, so both sides of a
// comparison go through this.
std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    return line;
}

// "3," or "," (no seed) at `at`.
bool TakeSeed(const char*& at, const char* end, std::int64_t& seed, char after) {
    // An empty seed leaves -1, which the rest of the code reads as "no seed". A written negative
    // seed is refused, so -1 can come only from an empty field. The separator `after` is consumed
    // in both cases.
    seed = -1;
    if (at != end && *at == after) {
        ++at;
        return true;
    }
    return TakeNumber(at, end, seed) && seed >= 0 && TakeChar(at, end, after);
}

// The swept settings' values, then
// chance,seed,generation,sharks,minnows,changed.
bool ParseTableRow(std::string_view line, const SavedLayout& layout, TableRow& row) {
    const char* at = line.data();
    const char* end = at + line.size();
    // Settings that are not swept have no column, so they come from the layout; the swept values
    // then go over the copy.
    row.setting = layout.fixed;
    // The chain stops at the first field that does not fit, so on false the row may be half filled
    // and must not be used. The last test, at == end, refuses extra columns.
    return TakeSweptValues(at, end, layout.swept, row.setting) && TakeChance(at, end, row.chance) &&
           TakeChar(at, end, ',') && TakeSeed(at, end, row.seed, ',') &&
           TakeNumber(at, end, row.generation) && row.generation >= 0 && TakeChar(at, end, ',') &&
           TakeNumber(at, end, row.sharks) && TakeChar(at, end, ',') &&
           TakeNumber(at, end, row.minnows) && TakeChar(at, end, ',') &&
           TakeNumber(at, end, row.changed) && row.changed >= 0 && at == end;
}

// A run's outcome, period and amplitude, the last two empty together.
bool TakeOutcome(const char*& at, const char* end) {
    // The view is fixed before `at` moves. A name counts only with a comma right behind it, so a
    // name that merely begins another one cannot match it.
    const std::string_view rest(at, static_cast<std::size_t>(end - at));
    bool named = false;
    for (std::size_t fate = 0; fate < FateCount && !named; ++fate) {
        const std::string_view word = RunFateName(static_cast<RunFate>(fate));
        if (rest.starts_with(word) && rest.substr(word.size()).starts_with(',')) {
            at += word.size() + 1;
            named = true;
        }
    }
    if (!named) {
        return false;
    }
    // Counts the fields that are not empty: "12.5,3" gives 2 and "," gives 0, both accepted, while
    // "12.5," gives 1 and is refused. The texts are checked by their characters and not kept.
    int given = 0;
    for (int field = 0; field < 2; ++field) {
        const char* start = at;
        while (at != end && ((*at >= '0' && *at <= '9') || *at == '.')) {
            ++at;
        }
        given += start != at ? 1 : 0;
        // Only the period has a comma after it; the amplitude has to run to the end of the line.
        if (field == 0 && !TakeChar(at, end, ',')) {
            return false;
        }
    }
    return at == end && given != 1;
}

// The swept settings' values, then chance,seed,generations,stopped, then
// eight numbers, the first two of which may be empty; with the outcome
// columns, the run's outcome, period and amplitude after them.
bool ParseSummaryLine(std::string_view line, const SavedLayout& layout, bool outcomeColumns,
                      SavedRun& run) {
    const char* at = line.data();
    const char* end = at + line.size();
    std::int32_t generations = 0;
    // References into `run`, so parsing the line also fills in which run it is.
    int& chance = run.chance;
    std::int64_t& seed = run.seed;
    run.setting = layout.fixed;
    if (!(TakeSweptValues(at, end, layout.swept, run.setting) && TakeChance(at, end, chance) &&
          TakeChar(at, end, ',') && TakeSeed(at, end, seed, ',') &&
          TakeNumber(at, end, generations) && generations >= 0 && TakeChar(at, end, ','))) {
        return false;
    }
    const std::string_view rest(at, static_cast<std::size_t>(end - at));
    bool stopped = false;
    // The comma is part of each word, so only the whole word matches. The three words differ from
    // their first letters, so at most one can match `rest`, which stays fixed while `at` moves on.
    for (std::string_view reason : {"limit,", "extinct,", "still,"}) {
        if (rest.starts_with(reason)) {
            at += reason.size();
            stopped = true;
        }
    }
    if (!stopped) {
        return false;
    }
    // The numbers are only checked for their characters, since a summary's run is passed on as
    // text. Fields 0 and 1 may be empty, and field 7 is followed by a comma only when the outcome
    // columns come after it.
    for (int field = 0; field < 8; ++field) {
        const char* start = at;
        while (at != end && *at != ',') {
            if (std::strchr("0123456789.-", *at) == nullptr) {
                return false;
            }
            ++at;
        }
        if (start == at && field >= 2) {
            return false;
        }
        if ((field < 7 || outcomeColumns) && !TakeChar(at, end, ',')) {
            return false;
        }
    }
    return outcomeColumns ? TakeOutcome(at, end) : at == end;
}

// A field of a number that is not whole as the tool writes them, or empty.
bool TakeMeasure(const char*& at, const char* end, double& value) {
    // NaN stands for a measure without a value, as in ",,". For that reason a field that spells
    // out a NaN is refused below: an empty field is the one way to get it.
    value = std::numeric_limits<double>::quiet_NaN();
    if (at == end || *at == ',') {
        return true;
    }
    const auto [after, error] = std::from_chars(at, end, value);
    if (error != std::errc() || after == at || std::isnan(value)) {
        return false;
    }
    at = after;
    return true;
}

// The swept settings' values, then chance,seed,generation, into `key`.
bool TakeRunKey(const char*& at, const char* end, const SavedLayout& layout, TableRow& key) {
    // Leaves `at` on the comma after the generation, which the callers take themselves. Only the
    // setting, chance, seed and generation of `key` are filled; its counts are untouched.
    key.setting = layout.fixed;
    return TakeSweptValues(at, end, layout.swept, key.setting) && TakeChance(at, end, key.chance) &&
           TakeChar(at, end, ',') && TakeSeed(at, end, key.seed, ',') &&
           TakeNumber(at, end, key.generation) && key.generation >= 0;
}

// The run's key, then for each species clusters,largest,mean,spans,moran,
// correlation length, then the fronts.
bool ParseSpatialLine(std::string_view line, const SavedLayout& layout, TableRow& key,
                      PatternRow& row) {
    const char* at = line.data();
    const char* end = at + line.size();
    if (!TakeRunKey(at, end, layout, key)) {
        return false;
    }
    row.generation = key.generation;
    // The sharks' six columns come before the minnows' six, so the order of this list is the order
    // in the file. The last column of each has no comma of its own taken here; the next turn, or
    // the fronts below, takes it.
    for (SpeciesPatternRow* species : {&row.sharks, &row.minnows}) {
        if (!(TakeChar(at, end, ',') && TakeNumber(at, end, species->clusters) &&
              species->clusters >= 0 && TakeChar(at, end, ',') &&
              TakeNumber(at, end, species->largest) && species->largest >= 0 &&
              TakeChar(at, end, ',') && TakeMeasure(at, end, species->meanCluster) &&
              TakeChar(at, end, ',') && TakeNumber(at, end, species->spans) &&
              (species->spans == 0 || species->spans == 1) && TakeChar(at, end, ',') &&
              TakeMeasure(at, end, species->moran) && TakeChar(at, end, ',') &&
              TakeMeasure(at, end, species->correlationLength))) {
            return false;
        }
    }
    return TakeChar(at, end, ',') && TakeNumber(at, end, row.fronts) && row.fronts >= 0 &&
           at == end;
}

// The run's key, then species,size_from,size_to,clusters; `first` tells
// whether it is the first line of a generation (the sharks' clusters of
// size 1).
bool ParseClustersLine(std::string_view line, const SavedLayout& layout, TableRow& key,
                       bool& first) {
    const char* at = line.data();
    const char* end = at + line.size();
    if (!TakeRunKey(at, end, layout, key) || !TakeChar(at, end, ',')) {
        return false;
    }
    const bool sharks = TakePrefix(at, end, "sharks,");
    if (!sharks && !TakePrefix(at, end, "minnows,")) {
        return false;
    }
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t count = 0;
    // A bin starts at a power of two, which shares no bit with the number below it: 4 & 3 is 0,
    // while 6 & 5 is 4 and is refused. Its end follows from its start, 2 * 4 - 1 = 7 for the bin
    // 4-7.
    if (!(TakeNumber(at, end, from) && from > 0 && (from & (from - 1)) == 0 &&
          TakeChar(at, end, ',') && TakeNumber(at, end, to) && to == 2 * from - 1 &&
          TakeChar(at, end, ',') && TakeNumber(at, end, count) && count >= 0 && at == end)) {
        return false;
    }
    // Many lines share one generation here, so the number alone cannot show where a new one
    // begins; the sharks' bin of size 1 does.
    first = sharks && from == 1;
    return true;
}

// "# chance C seed S generation G", S empty for the seedless fills, with the
// words of the swept settings after "# ", which are put in `found` and
// `setting`.
bool ParseFinalSeaHeader(std::string_view line, int& chance, std::int64_t& seed,
                         SweptSettings& found, RunSetting& setting) {
    constexpr std::string_view Start = "# ";
    // A sea in the run-length form has the line as a comment of its own.
    constexpr std::string_view RunsStart = "#C ";
    // The two starts differ in their second character, so no line can have both; 0 means that it
    // has neither.
    const std::size_t start = line.starts_with(RunsStart) ? RunsStart.size()
                              : line.starts_with(Start)   ? Start.size()
                                                          : 0;
    if (start == 0) {
        return false;
    }
    const char* at = line.data() + start;
    const char* end = line.data() + line.size();
    // The swept settings' words stand between the "# " and the rest of the prefix, so the prefix
    // is matched in two parts.
    constexpr std::string_view ChanceWord = FinalSeaPrefix.substr(Start.size());
    if (!TakeSweptWords(at, end, found, setting) ||
        !std::string_view(at, static_cast<std::size_t>(end - at)).starts_with(ChanceWord)) {
        return false;
    }
    at += ChanceWord.size();
    // Without a seed the line reads "seed  generation" with two spaces: the first ends this word,
    // and the second is taken by TakeSeed as the separator after an empty seed.
    const std::string_view seedWord = " seed ";
    const std::string_view generationWord = "generation ";
    std::int32_t generation = 0;
    if (!TakeChance(at, end, chance) ||
        std::string_view(at, static_cast<std::size_t>(end - at)).substr(0, seedWord.size()) !=
            seedWord) {
        return false;
    }
    at += seedWord.size();
    if (!TakeSeed(at, end, seed, ' ') ||
        std::string_view(at, static_cast<std::size_t>(end - at)).substr(0, generationWord.size()) !=
            generationWord) {
        return false;
    }
    at += generationWord.size();
    return TakeNumber(at, end, generation) && generation >= 0 && at == end;
}

// The width has to match exactly, so a row that is cut short or has a stray carriage return is
// refused too.
bool IsSeaLine(std::string_view line, std::int32_t width) {
    return line.size() == static_cast<std::size_t>(width) &&
           std::all_of(line.begin(), line.end(),
                       [](char c) { return c == '.' || c == 'S' || c == 'M'; });
}

// The statistics' first line with the spatial measures' columns.
const std::string& PatternStatisticsHeader() {
    // Built on the first call and then kept, so views of it stay valid for the rest of the
    // program.
    static const std::string header = StatisticsHeaderOf(true);
    return header;
}

// Shared by ReadKindOfFile and SavedRunReader::Open, so an unknown first line is reported in the
// same words by both.
constexpr const char* NotOurs = "not a table, summary, final seas or statistics of quorrin-batch";

// Opens `path` for reading when it is a regular file; -1 and why otherwise.
int OpenRegularFile(const std::string& path, struct stat& status, std::string& problem) {
    // The errno test depends on the value the failed open left behind, so no other call may come
    // between the two. The caller owns the descriptor that is returned.
    const int fd = OpenRegularInput(path, status, problem);
    if (fd < 0 && errno == ENOENT) {
        problem = "no such file";
    }
    return fd;
}

// Names a run in messages; the settings appear only when some are swept, and a seed below 0 is
// told as "(no seed)".
std::string RunName(SweptSettings swept, const RunSetting& setting, int chance, std::int64_t seed) {
    const std::string settings = SweptSettingName(swept, setting);
    return (settings.empty() ? std::string() : settings + ", ") + "chance " + ChanceText(chance) +
           (seed >= 0 ? " seed " + std::to_string(seed) : std::string(" (no seed)"));
}

} // namespace

namespace {

// Each kind of saved file: its name in records, and its first line (none for
// the final seas, told by the line before each sea).
struct SavedKindRow {
    // The name works both ways, through SavedKindName and SavedKindNamed, so no two rows may share
    // one.
    SavedKind kind;
    const char* name;
    std::string_view header;
};
// A new kind needs a row here, or RowOf throws. The summary and the statistics each have a second
// form of header, which is not listed here and is tested separately in KindOfFirstLine.
constexpr SavedKindRow SavedKinds[] = {
    {SavedKind::Table, "table", TableHeader},
    {SavedKind::Summary, "summary", SummaryHeader},
    {SavedKind::FinalSeas, "final-sea", {}},
    {SavedKind::Statistics, "stats", StatisticsHeader},
    {SavedKind::Survival, "survival", SurvivalHeader},
    {SavedKind::Outcomes, "outcomes", OutcomesHeader},
    {SavedKind::Spatial, "spatial", SpatialHeader},
    {SavedKind::Clusters, "clusters", ClustersHeader},
};

// The columns of a line of `kind` after those of its run.
std::size_t ColumnsAfterRun(SavedKind kind) {
    // The generation counts among them. Spatial: the generation, two species of six measures each
    // and the fronts, 1 + 12 + 1 = 14. Clusters: generation, species, two sizes and the count, 5.
    // Table: generation, sharks, minnows and changed, 4.
    switch (kind) {
    case SavedKind::Spatial:
        return 14;
    case SavedKind::Clusters:
        return 5;
    default:
        return 4;
    }
}

// The lookup fails loudly, since a kind without a row is a mistake in the program and not in a
// file.
const SavedKindRow& RowOf(SavedKind kind) {
    for (const SavedKindRow& row : SavedKinds) {
        if (row.kind == kind) {
            return row;
        }
    }
    throw std::logic_error("a saved kind without its row");
}

// Whether a line cut short, `torn`, may be a line of the run whose first
// line is `first`: as far as it goes, it is that run's key (the columns
// before the generation, all but the last `after` of a line).
bool MayBeOfTheRun(std::string_view first, std::string_view torn, std::size_t after) {
    // Walks back over `after` commas. In the table line "c,7,0,90,300,0" four steps end at the
    // comma behind the 7, so the key is "c,7,". A torn "c,7" or "c,7,12" may then be of the run,
    // but "c,70" may not, because the key keeps its last comma.
    std::size_t keyEnd = first.size();
    for (std::size_t column = 0; column < after && keyEnd != std::string_view::npos && keyEnd > 0;
         ++column) {
        keyEnd = first.rfind(',', keyEnd - 1);
    }
    const std::string_view key = first.substr(0, keyEnd == std::string_view::npos ? 0 : keyEnd + 1);
    // Only the shared length is compared, so a tail that broke off within the key still counts as
    // possibly the run's.
    const std::size_t common = std::min(key.size(), torn.size());
    return key.substr(0, common) == torn.substr(0, common);
}

} // namespace

const char* SavedKindName(SavedKind kind) {
    return RowOf(kind).name;
}

// The inverse of SavedKindName; an unknown name gives no value rather than an error.
std::optional<SavedKind> SavedKindNamed(std::string_view name) {
    for (const SavedKindRow& row : SavedKinds) {
        if (name == row.name) {
            return row.kind;
        }
    }
    return std::nullopt;
}

// The outcome columns matter for a summary alone. Final seas have no first line of their own, so
// they give an empty string.
std::string SavedHeader(SavedKind kind, SweptSettings swept, bool outcomeColumns) {
    const std::string_view header =
        kind == SavedKind::Summary && outcomeColumns ? SummaryOutcomesHeader : RowOf(kind).header;
    return header.empty() ? std::string() : HeaderWith(swept, header);
}

// Splits the swept settings' columns off the line and compares what remains with each known
// header. The final seas are tried last, since their first line has to be parsed. `outcomeColumns`
// is set even when no kind is found, but `swept` only when one is; either pointer may be null.
std::optional<SavedKind> KindOfFirstLine(std::string_view line, SweptSettings* swept,
                                         bool* outcomeColumns) {
    line = WithoutLineEnd(line);
    const auto [columns, rest] = SplitHeader(line);
    std::optional<SavedKind> kind;
    SweptSettings found = columns;
    for (const SavedKindRow& row : SavedKinds) {
        // A row without a header is skipped, or an empty line would be taken for final seas.
        if (!row.header.empty() && rest == WithoutLineEnd(row.header)) {
            kind = row.kind;
        }
    }
    // Statistics with the spatial measures have a longer first line but are the same kind.
    if (!kind && rest == WithoutLineEnd(PatternStatisticsHeader())) {
        kind = SavedKind::Statistics;
    }
    const bool outcomes = rest == WithoutLineEnd(SummaryOutcomesHeader);
    if (outcomes) {
        kind = SavedKind::Summary;
    }
    if (outcomeColumns != nullptr) {
        *outcomeColumns = outcomes;
    }
    if (!kind) {
        int chance = 0;
        std::int64_t seed = 0;
        RunSetting setting;
        // The chance, seed and setting are parsed only to test the form and are then dropped. The
        // swept settings found in the line's words replace those of the column split.
        if (ParseFinalSeaHeader(line, chance, seed, found, setting)) {
            kind = SavedKind::FinalSeas;
        }
    }
    if (kind && swept != nullptr) {
        *swept = found;
    }
    return kind;
}

// Tells the two forms of final seas apart by the first two bytes, "#C" for runs. It gives no value
// for a file that is empty or does not open, and it does not check that the file holds final seas
// at all.
std::optional<bool> FinalSeasInRuns(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return std::nullopt;
    }
    char start[2] = {};
    const std::size_t got = std::fread(start, 1, sizeof start, in);
    std::fclose(in);
    if (got == 0) {
        return std::nullopt;
    }
    return got == 2 && start[0] == '#' && start[1] == 'C';
}

// Returns why the rows cannot be one full run under `limits`, or an empty string when they can.
std::string RowsNotWhole(const std::vector<TableRow>& rows, const RunLimits& limits) {
    // A stop condition counts only after generation 0, so a sea that begins without sharks still
    // has to run at least one step.
    const auto stops = [&](const TableRow& row) {
        return row.generation > 0 &&
               ((limits.stopExtinct && (row.sharks <= 0 || row.minnows <= 0)) ||
                (limits.stopStill && row.changed == 0));
    };
    if (rows.empty() || rows.front().generation != 0) {
        return "its rows do not start at generation 0";
    }
    const std::size_t last = rows.size() - 1;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Added in 64 bits, so that a generation near the top of its type cannot overflow.
        const std::int64_t expected = std::int64_t{rows[i - 1].generation} + limits.every;
        const std::int32_t generation = rows[i].generation;
        // Each row but the last must lie exactly `every` further on; the last may come sooner,
        // because a run also ends between two steps. With a row every 10 and 95 generations, 90 is
        // followed by 95, which lies above 90 and not above 100.
        if (i < last ? generation != expected
                     : generation <= rows[i - 1].generation || generation > expected) {
            return "generation " + std::to_string(generation) + " follows generation " +
                   std::to_string(rows[i - 1].generation) + ", with a row every " +
                   std::to_string(limits.every);
        }
        // Only rows before the last are tested, since a stop condition holding in the last row is
        // a proper end.
        if (i < last && stops(rows[i])) {
            return "it goes on after generation " + std::to_string(generation) +
                   ", where it stopped";
        }
    }
    const TableRow& end = rows[last];
    // A run ends either at the limit exactly or earlier with a stop condition. A lone row of
    // generation 0 therefore passes only when the limit is 0.
    if (end.generation > limits.generations ||
        (end.generation < limits.generations && !stops(end))) {
        return "it ends at generation " + std::to_string(end.generation) + " of " +
               std::to_string(limits.generations) + " without a stop condition holding there";
    }
    return {};
}

// The first setting serves as the base: readers copy it for each line and overwrite the settings
// that are swept.
SavedLayout LayoutOf(const Sweep& sweep) {
    return {sweep.Swept(), sweep.FirstSetting()};
}

// Gives no kind and sets no message of its own for an empty file, unlike a file of unknown
// content, which gets NotOurs.
std::optional<SavedKind> ReadKindOfFile(const std::string& path, std::string& problem) {
    struct stat status {};
    const int fd = OpenRegularFile(path, status, problem);
    if (fd < 0) {
        return std::nullopt;
    }
    // Our first lines are short: the first block holds one whole.
    char start[4096];
    // A read may return fewer bytes than asked for or be interrupted by a signal, so the loop goes
    // on until the block is full or nothing more comes.
    std::size_t got = 0;
    while (got < sizeof start) {
        const ssize_t more = read(fd, start + got, sizeof start - got);
        if (more < 0 && errno == EINTR) {
            continue;
        }
        if (more <= 0) {
            break;
        }
        got += static_cast<std::size_t>(more);
    }
    close(fd);
    if (got == 0) {
        return std::nullopt; // empty: no kind of its own
    }
    const void* lineEnd = std::memchr(start, '\n', got);
    std::optional<SavedKind> kind;
    // Without a line end in the block there is no whole first line, and the file counts as
    // unknown.
    if (lineEnd != nullptr) {
        kind = KindOfFirstLine(std::string_view(
            start, static_cast<std::size_t>(static_cast<const char*>(lineEnd) - start)));
    }
    if (!kind) {
        problem = NotOurs;
    }
    return kind;
}

// Feeds a saved run to a sink as if it had just been run, working out the end from the rows. It
// needs run.rows, which the reader sets only for tables.
void ReplayRun(const SavedRun& run, RunSink& sink, const std::vector<PatternRow>* patterns) {
    RunEnd end{};
    if (patterns != nullptr) {
        end.patterns = *patterns;
        end.patternRows = static_cast<std::int64_t>(patterns->size());
    }
    end.chance = run.chance;
    end.seed = run.seed;
    end.setting = run.setting;
    // The rows do not say why a run stopped, so a sink always gets Limit here and cannot tell an
    // early stop by it.
    end.reason = StopReason::Limit;
    end.firstNoSharks = end.firstNoMinnows = -1;
    // The first generation without a species is the first recorded one: with rows at 0, 10 and 20
    // and sharks 5, 0, 0, firstNoSharks is 10, even if they died out at 7. The -1 set above stays
    // when the species lasts.
    for (const TableRow& row : *run.rows) {
        sink.Row(row);
        if (row.sharks <= 0 && end.firstNoSharks < 0) {
            end.firstNoSharks = row.generation;
        }
        if (row.minnows <= 0 && end.firstNoMinnows < 0) {
            end.firstNoMinnows = row.generation;
        }
        end.generationsRun = row.generation;
    }
    sink.RunFinished(end);
}

// Takes over the descriptor. A negative limit becomes the largest count of bytes, so Fill needs no
// special case, while limited_ remembers which it was, because a torn end is judged differently.
// Small block sizes are raised to 4096 so that the first line fits.
SavedRunReader::SavedRunReader(int fd, std::int64_t size, std::int64_t limit,
                               std::size_t blockBytes, const SavedLayout& layout)
    : fd_(fd), size_(size), toRead_(limit >= 0 ? limit : INT64_MAX),
      block_(std::max<std::size_t>(blockBytes, 4096)), limited_(limit >= 0), layout_(layout) {}

SavedRunReader::~SavedRunReader() {
    close(fd_);
}

// Returns a reader standing at the first run, or null with the reason in `problem`. `limit` is how
// many bytes of the file its record vouches for; whatever lies after them is not read.
std::unique_ptr<SavedRunReader>
SavedRunReader::Open(const std::string& path, std::optional<SavedKind> expected, std::int64_t limit,
                     std::string& problem, std::size_t blockBytes, const SavedLayout& layout) {
    struct stat status {};
    const int fd = OpenRegularFile(path, status, problem);
    if (fd < 0) {
        return nullptr;
    }
    // From here on the reader owns the descriptor, so each early return below closes it through
    // the destructor.
    std::unique_ptr<SavedRunReader> reader(
        new SavedRunReader(fd, status.st_size, limit, blockBytes, layout));
    if (limit > status.st_size) {
        problem = "holds " + std::to_string(status.st_size) + " bytes, fewer than the " +
                  std::to_string(limit) + " its record gives";
        return nullptr;
    }
    // One read is enough to judge the first line. The bytes stay in the block, and Next goes on
    // from them without seeking.
    reader->Fill();
    if (!reader->problem_.empty()) {
        problem = reader->problem_;
        return nullptr;
    }
    const char* data = reader->block_.data();
    const void* lineEnd = std::memchr(data, '\n', reader->filled_);
    std::optional<SavedKind> kind;
    SweptSettings columns;
    if (lineEnd != nullptr) {
        const auto firstLine = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - data);
        kind =
            KindOfFirstLine(std::string_view(data, firstLine), &columns, &reader->outcomeColumns_);
        // Both forms of the line before a sea have at least two characters, so data[1] can be read
        // once the kind is known.
        reader->runLength_ = kind == SavedKind::FinalSeas && data[1] == 'C';
        if (kind == SavedKind::Table || kind == SavedKind::Summary || kind == SavedKind::Spatial ||
            kind == SavedKind::Clusters) {
            reader->held_ = firstLine + 1;
            reader->whole_ = static_cast<std::int64_t>(firstLine + 1);
            reader->line_ = 2;
        }
    } else if (reader->filled_ == 0 && expected == SavedKind::FinalSeas) {
        kind = SavedKind::FinalSeas; // no run yet
    }
    if (!kind) {
        problem = reader->filled_ == 0
                      ? std::string("an empty file, not a table, summary or final seas")
                      : NotOurs;
        return nullptr;
    }
    // These have no runs to hand out. The refusal also means that TakeLine does not meet them.
    if (*kind == SavedKind::Statistics || *kind == SavedKind::Survival ||
        *kind == SavedKind::Outcomes) {
        problem =
            std::string(*kind == SavedKind::Statistics ? "statistics" : SavedKindName(*kind)) +
            ", not a table, summary or final seas";
        return nullptr;
    }
    if (expected && *expected != *kind) {
        problem = std::string("a file of kind ") + SavedKindName(*kind) + ", not " +
                  SavedKindName(*expected);
        return nullptr;
    }
    // An empty file of final seas names no settings, so there is nothing to compare.
    if (lineEnd != nullptr && columns != layout.swept) {
        problem =
            "its first line names the columns of other settings (" +
            (SweptColumnNames(columns).empty() ? std::string("none") : SweptColumnNames(columns)) +
            ") than its sweep runs over (" +
            (SweptColumnNames(layout.swept).empty() ? std::string("none")
                                                    : SweptColumnNames(layout.swept)) +
            ")";
        return nullptr;
    }
    reader->kind_ = *kind;
    return reader;
}

// Reads more bytes behind those held and returns true only if some came. False means the limit,
// the end of the file, or an error, which alone sets problem_. It moves or reallocates the block,
// so pointers and views into it, the last run's text included, are invalid afterwards.
bool SavedRunReader::Fill() {
    // Bytes before held_ belong to runs already given out, so their room is used again.
    if (held_ > 0) {
        std::memmove(block_.data(), block_.data() + held_, filled_ - held_);
        filled_ -= held_;
        held_ = 0;
    }
    // Still full after the move means that the unfinished run fills the whole block; doubling,
    // 4096 to 8192 and so on, keeps the run in one piece for its text view.
    if (filled_ == block_.size()) {
        block_.resize(block_.size() * 2); // a run longer than a block
    }
    const std::size_t room = block_.size() - filled_;
    // Never asks for bytes beyond the limit, so what was appended after the recorded length stays
    // unseen.
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(room), toRead_));
    if (wanted == 0) {
        return false;
    }
    ssize_t got = 0;
    do {
        got = read(fd_, block_.data() + filled_, wanted);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        problem_ = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    if (got == 0) {
        // The end is remembered, so a file that grows later is not read further.
        toRead_ = 0;
        return false;
    }
    filled_ += static_cast<std::size_t>(got);
    toRead_ -= got;
    return true;
}

// Always returns false, so that a caller can fail and return in one statement.
bool SavedRunReader::Fail(std::int64_t line, const std::string& what) {
    problem_ = "line " + std::to_string(line) + ": " + what;
    return false;
}

// Judges one line as number `index` of the current run. Taken means that it belongs to the run;
// NextRun that it starts another and has to be offered again with index 0; Fault that the reader
// stops for good, with the reason in problem_.
SavedRunReader::LineIs SavedRunReader::TakeLine(std::string_view line, std::int64_t lineNumber,
                                                std::int64_t index, SavedRun& run) {
    switch (kind_) {
    case SavedKind::Table: {
        TableRow row{};
        if (!ParseTableRow(line, layout_, row)) {
            Fail(lineNumber, "expected a table row (" + SweptColumnNames(layout_.swept) +
                                 "chance,seed,generation,sharks,minnows,changed)");
            return LineIs::Fault;
        }
        if (index == 0) {
            if (row.generation != 0) {
                Fail(lineNumber, "a run's first row is its generation 0, not " +
                                     std::to_string(row.generation));
                return LineIs::Fault;
            }
            run.chance = row.chance;
            run.seed = row.seed;
            run.setting = row.setting;
        } else if (row.generation == 0) {
            // Tested before the chance and seed, so two runs in a row with the same key are still
            // told apart.
            return LineIs::NextRun;
        } else if (row.chance != run.chance || row.seed != run.seed || row.setting != run.setting) {
            Fail(lineNumber, "a row of " +
                                 RunName(layout_.swept, row.setting, row.chance, row.seed) +
                                 " within the run of " +
                                 RunName(layout_.swept, run.setting, run.chance, run.seed));
            // From the second row on, rows_ holds at least the run's first row, so the comparison
            // below has something to look at. Generations must rise strictly; whether their steps
            // are right is left to RowsNotWhole.
            return LineIs::Fault;
        } else if (row.generation <= rows_.back().generation) {
            Fail(lineNumber, "generation " + std::to_string(row.generation) + " after " +
                                 std::to_string(rows_.back().generation));
            return LineIs::Fault;
        }
        rows_.push_back(row);
        return LineIs::Taken;
    }
    case SavedKind::Summary:
        if (!ParseSummaryLine(line, layout_, outcomeColumns_, run)) {
            // The counts are those without swept settings: chance, seed, generations and stopped
            // with eight numbers make twelve, and outcome, period and amplitude make fifteen.
            Fail(lineNumber,
                 std::string(outcomeColumns_ ? "expected a summary row of fifteen fields"
                                             : "expected a summary row of twelve fields") +
                     std::string(layout_.swept.Any() ? " after " + SweptColumnNames(layout_.swept)
                                                     : ""));
            return LineIs::Fault;
        }
        return LineIs::Taken;
    case SavedKind::FinalSeas:
        if (index == 0) {
            SweptSettings words;
            // Set before parsing, so that settings the line does not name have their fixed values.
            run.setting = layout_.fixed;
            if (!ParseFinalSeaHeader(line, run.chance, run.seed, words, run.setting) ||
                words != layout_.swept) {
                Fail(lineNumber, "expected \"# " + SweptWords(layout_.swept, layout_.fixed) +
                                     "chance C seed S generation G\"");
                return LineIs::Fault;
            }
        }
        // The first line goes through here as well, because TakePatternLine clears the mark of a
        // finished sea.
        if (runLength_) {
            return TakePatternLine(line, lineNumber, index, run);
        }
        // The width is that of the run's own header line, since it may be one of the swept
        // settings.
        if (index > 0 && !IsSeaLine(line, run.setting.width)) {
            Fail(lineNumber, "expected a row of the sea: " + std::to_string(run.setting.width) +
                                 " of '.', 'S' and 'M'");
            return LineIs::Fault;
        }
        return LineIs::Taken;
    case SavedKind::Spatial:
    case SavedKind::Clusters: {
        TableRow key{};
        PatternRow patterns{};
        // Stays true for the spatial measures, which have one line per generation, so both kinds
        // can share the checks below.
        bool firstOfGeneration = true;
        const bool parsed = kind_ == SavedKind::Spatial
                                ? ParseSpatialLine(line, layout_, key, patterns)
                                : ParseClustersLine(line, layout_, key, firstOfGeneration);
        if (!parsed) {
            std::string_view columns = kind_ == SavedKind::Spatial ? SpatialHeader : ClustersHeader;
            // Drops the header's line end, which would break the message in two.
            columns.remove_suffix(1);
            Fail(lineNumber, std::string("expected a line of the ") +
                                 (kind_ == SavedKind::Spatial ? "spatial measures" : "clusters") +
                                 " (" + SweptColumnNames(layout_.swept) + std::string(columns) +
                                 ")");
            return LineIs::Fault;
        }
        if (index == 0) {
            if (key.generation != 0 || !firstOfGeneration) {
                Fail(lineNumber, "a run's first line is of its generation 0" +
                                     std::string(kind_ == SavedKind::Clusters
                                                     ? ", the sharks' clusters of size 1"
                                                     : ""));
                return LineIs::Fault;
            }
            run.chance = key.chance;
            run.seed = key.seed;
            run.setting = key.setting;
        } else if (key.generation == 0 && firstOfGeneration) {
            return LineIs::NextRun;
        } else if (key.chance != run.chance || key.seed != run.seed || key.setting != run.setting) {
            Fail(lineNumber, "a line of " +
                                 RunName(layout_.swept, key.setting, key.chance, key.seed) +
                                 " within the run of " +
                                 RunName(layout_.swept, run.setting, run.chance, run.seed));
            return LineIs::Fault;
        } else if (firstOfGeneration ? key.generation <= lastGeneration_
                                     : key.generation != lastGeneration_) {
            Fail(lineNumber, "generation " + std::to_string(key.generation) + " after " +
                                 std::to_string(lastGeneration_));
            return LineIs::Fault;
        }
        lastGeneration_ = key.generation;
        // Clusters lines are checked but not kept as values; their run carries only its text.
        if (kind_ == SavedKind::Spatial) {
            patterns_.push_back(patterns);
        }
        return LineIs::Taken;
    }
    // Open refuses these kinds; they are listed so that the switch names each kind.
    case SavedKind::Statistics:
    case SavedKind::Survival:
    case SavedKind::Outcomes:
        break;
    }
    return LineIs::Fault;
}

SavedRunReader::LineIs SavedRunReader::TakePatternLine(std::string_view line,
                                                       std::int64_t lineNumber, std::int64_t index,
                                                       SavedRun& run) {
    // Cleared for each line, or the '!' of the previous sea would end this one at its header.
    patternEnded_ = false;
    // The size must repeat the width and height of the header line; the rule's name after it is
    // free.
    if (index == 1) {
        const std::string header = "x = " + std::to_string(run.setting.width) +
                                   ", y = " + std::to_string(run.setting.height) + ", rule = ";
        if (!line.starts_with(header)) {
            Fail(lineNumber, "expected \"" + header + "R\"");
            return LineIs::Fault;
        }
        return LineIs::Taken;
    }
    if (index > 1) {
        const bool runs =
            !line.empty() && line.find_first_not_of("0123456789.AB$!") == std::string_view::npos;
        // The '!' may stand only at the end: in "3A2.!" it is at 4, the last place, while in
        // "3A!2." it is at 2 and is refused. Without one, find gives the largest value and the
        // line passes. An empty line is caught by `runs` before the subtraction could wrap.
        if (!runs || line.find('!') < line.size() - 1) {
            Fail(lineNumber, "expected a line of the sea's runs: counts, '.', 'A', 'B' and '$', "
                             "the last ending in '!'");
            return LineIs::Fault;
        }
        patternEnded_ = line.back() == '!';
    }
    return LineIs::Taken;
}

// Gives the next whole run, or false. After false, a set problem_ means a fault, which later calls
// keep returning; otherwise the runs are used up and torn_ tells how many bytes follow them.
bool SavedRunReader::Next(SavedRun& run) {
    if (!problem_.empty()) {
        return false;
    }
    // The run points to these vectors and to the block, so the caller must be done with one run
    // before asking for the next.
    rows_.clear();
    patterns_.clear();
    run = SavedRun{0,
                   -1,
                   layout_.fixed,
                   line_,
                   {},
                   kind_ == SavedKind::Table ? &rows_ : nullptr,
                   kind_ == SavedKind::Spatial ? &patterns_ : nullptr};
    // The lines of a run: one for a summary, the header and the sea's rows
    // for a final sea (its height told by the header), up to the next
    // generation 0 for a table.
    std::int64_t lines = kind_ == SavedKind::Summary     ? 1
                         : kind_ == SavedKind::FinalSeas ? std::int64_t{layout_.fixed.height} + 1
                                                         : INT64_MAX;
    // held_ marks where this run starts and stays put while scan walks over its lines, so a refill
    // keeps all of the run.
    std::size_t scan = held_;
    std::int64_t index = 0;
    bool ended = false;
    while (!ended && index < lines) {
        const char* start = block_.data() + scan;
        const void* lineEnd = std::memchr(start, '\n', filled_ - scan);
        if (lineEnd == nullptr) {
            // Fill moves the run within the block, so the position is kept relative to its start:
            // held_ 4000 and scan 4050 give 50, and after the move held_ is 0 and scan 50.
            const std::size_t offset = scan - held_;
            const bool more = Fill(); // moves what is held to the block's start
            scan = held_ + offset;
            // The line may still lack its end after one read, so it is searched again from its
            // start.
            if (more) {
                continue;
            }
            if (!problem_.empty()) {
                return false;
            }
            break; // the end of what is to be read
        }
        const std::string_view line(
            start, static_cast<std::size_t>(static_cast<const char*>(lineEnd) - start));
        switch (TakeLine(line, line_ + index, index, run)) {
        case LineIs::Fault:
            return false;
        case LineIs::NextRun:
            // scan is not moved past this line, so the next call finds it as its first.
            ended = true;
            break;
        case LineIs::Taken:
            scan += line.size() + 1;
            if (index == 0 && kind_ == SavedKind::FinalSeas) {
                // Only the header tells the height of this sea, which may be a swept setting. A
                // sea in runs has no fixed count of lines, so it goes on until its '!'.
                lines = runLength_ ? INT64_MAX : std::int64_t{run.setting.height} + 1;
            }
            if (runLength_ && patternEnded_) {
                lines = index + 1; // the line that ends in '!' ends the run
            }
            ++index;
            break;
        }
    }
    // A table's run ends at the end of what is read; the others end with
    // their count of lines. Read without a limit, a table's run followed by
    // a line cut short that may be one of its rows has not all its rows: all
    // of it is the torn tail.
    bool cutShort = false;
    const bool byGeneration =
        kind_ == SavedKind::Table || kind_ == SavedKind::Spatial || kind_ == SavedKind::Clusters;
    // Bytes left after scan are a line without an end. When a next run has begun this one is known
    // to be complete, and under a limit such a rest is a fault, handled below.
    if (byGeneration && !limited_ && !ended && index > 0 && scan < filled_) {
        const std::string_view from(block_.data() + held_, scan - held_);
        cutShort = MayBeOfTheRun(from.substr(0, from.find('\n')),
                                 std::string_view(block_.data() + scan, filled_ - scan),
                                 ColumnsAfterRun(kind_));
    }
    // At least one line is needed. A summary or a final sea that lacks lines is not whole, while a
    // run split by generations may end with the data, since nothing in it tells its length.
    const bool whole = index > 0 && !cutShort && (ended || index == lines || byGeneration);
    if (!whole) {
        const std::size_t rest = filled_ - held_;
        // A record vouches for whole runs only, so any rest within its length is a fault and not a
        // torn tail.
        if (limited_ && rest > 0) {
            return Fail(line_ + index, "the length its record gives ends within " +
                                           std::string(index > 0 ? "a run" : "a line"));
        }
        // Under a limit these are the bytes after the recorded length: a file of 1040 bytes with
        // 1000 recorded gives 40. Without one, they are the unfinished bytes still held.
        torn_ = limited_ ? size_ - whole_ : static_cast<std::int64_t>(rest);
        return false;
    }
    // A view into the block, exactly as the file has it, line ends included; the next call may
    // overwrite it.
    run.text = std::string_view(block_.data() + held_, scan - held_);
    whole_ += static_cast<std::int64_t>(scan - held_);
    held_ = scan;
    line_ += index;
    return true;
}

namespace {

// One line of `in` into `line` (without its end), reading no more than
// `left` bytes; false at the end of what is to be read or at a line cut
// short there.
bool ReadLine(std::FILE* in, std::int64_t& left, std::string& line) {
    // A negative `left` means no limit and never reaches 0; otherwise the line end counts too. On
    // false, text left in `line` tells a line cut short from a clean end.
    line.clear();
    for (int c; left != 0 && (c = std::getc(in)) != EOF;) {
        if (left > 0) {
            --left;
        }
        if (c == '\n') {
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
    return false;
}

// A sum of the statistics: a whole number of up to 128 bits.
bool TakeSum(std::string_view text, StatsSum& value) {
    const bool negative = text.starts_with('-');
    if (negative) {
        text.remove_prefix(1);
    }
    // 39 digits are enough for the largest value, 2^127 - 1. Some numbers of 39 digits exceed even
    // the unsigned type, which is why each step below also checks for overflow.
    if (text.empty() || text.size() > 39) {
        return false;
    }
    __extension__ typedef unsigned __int128 Magnitude;
    Magnitude magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || __builtin_mul_overflow(magnitude, Magnitude{10}, &magnitude) ||
            __builtin_add_overflow(magnitude, Magnitude{static_cast<unsigned>(c - '0')},
                                   &magnitude)) {
            return false;
        }
    }
    // Half of the unsigned range, 2^127 - 1, is the largest value a signed 128-bit number holds;
    // the same bound is used for negative sums.
    constexpr Magnitude Most = static_cast<Magnitude>(-1) >> 1;
    if (magnitude > Most) {
        return false;
    }
    value = negative ? -static_cast<StatsSum>(magnitude) : static_cast<StatsSum>(magnitude);
    return true;
}

// The swept settings' values, then chance,generation,runs, then four fields
// of each count (mean, sd, lowest, highest), then the sums: the whole
// numbers are read, and the rest are told by them.
bool ParseStatsRow(std::string_view line, const SavedLayout& layout, bool patterns, StatsRow& row) {
    const char* after = line.data();
    row.setting = layout.fixed;
    if (!TakeSweptValues(after, line.data() + line.size(), layout.swept, row.setting)) {
        return false;
    }
    // The swept values are cut off first, so the field numbers below hold whatever the sweep runs
    // over.
    line.remove_prefix(static_cast<std::size_t>(after - line.data()));
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    row.patterns = patterns;
    // Three fields for chance, generation and runs, two counts of four and four sums make 15; each
    // spatial measure adds five. Checked before any field is used by its number.
    if (fields.size() != (patterns ? 15 + 5 * PatternMeasures : 15)) {
        return false;
    }
    // The number has to fill its field, so an empty field or trailing characters are refused.
    const auto whole = [&](std::size_t field, auto& value) {
        const char* at = fields[field].data();
        const char* end = at + fields[field].size();
        return TakeNumber(at, end, value) && at == end;
    };
    if (patterns) {
        // Each measure's runs and sums, after its mean and sd.
        for (std::size_t m = 0; m < PatternMeasures; ++m) {
            // The first two of a measure's five fields, its mean and sd, are passed over; Next
            // checks them by writing the row again.
            const std::size_t at = 15 + 5 * m;
            MeasureSums& measure = row.measures[m];
            if (!whole(at + 2, measure.runs) || !TakeSum(fields[at + 3], measure.sum) ||
                !TakeSum(fields[at + 4], measure.sumSquares)) {
                return false;
            }
        }
    }
    const auto chance = [&](std::size_t field, auto& value) {
        const char* at = fields[field].data();
        const char* end = at + fields[field].size();
        return TakeChance(at, end, value) && at == end;
    };
    // Fields 3, 4, 7 and 8, the means and sds of the two counts, are not read for the same reason.
    // Fits comes last, as it judges the numbers once all are in.
    return chance(0, row.chance) && whole(1, row.generation) && whole(2, row.runs) &&
           whole(5, row.sharks.lowest) && whole(6, row.sharks.highest) &&
           whole(9, row.minnows.lowest) && whole(10, row.minnows.highest) &&
           TakeSum(fields[11], row.sharks.sum) && TakeSum(fields[12], row.sharks.sumSquares) &&
           TakeSum(fields[13], row.minnows.sum) && TakeSum(fields[14], row.minnows.sumSquares) &&
           row.Fits();
}

} // namespace

// Closing the stream closes the descriptor it was made from as well.
SavedStatsReader::~SavedStatsReader() {
    std::fclose(in_);
}

std::unique_ptr<SavedStatsReader> SavedStatsReader::Open(const std::string& path,
                                                         std::int64_t limit, std::string& problem,
                                                         const SavedLayout& layout) {
    struct stat status {};
    const int fd = OpenRegularFile(path, status, problem);
    if (fd < 0) {
        return nullptr;
    }
    // The stream takes over the descriptor only on success, so a failure has to close it here.
    std::FILE* in = fdopen(fd, "r");
    if (in == nullptr) {
        close(fd);
        problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        return nullptr;
    }
    std::unique_ptr<SavedStatsReader> reader(new SavedStatsReader(in, limit, layout));
    if (limit > status.st_size) {
        problem = "holds " + std::to_string(status.st_size) + " bytes, fewer than the " +
                  std::to_string(limit) + " its record gives";
        return nullptr;
    }
    std::string header;
    SweptSettings columns;
    // The header is read through the limit as well, so its bytes are taken off what the rows may
    // use.
    if (!ReadLine(in, reader->left_, header) ||
        KindOfFirstLine(header, &columns) != SavedKind::Statistics) {
        problem = "not statistics of quorrin-batch";
        return nullptr;
    }
    if (columns != layout.swept) {
        problem = "statistics over other settings (" + SweptColumnNames(columns) +
                  ") than its sweep runs over (" + SweptColumnNames(layout.swept) + ")";
        return nullptr;
    }
    // Both forms of statistics are of the same kind, so the header is compared once more to learn
    // whether the rows carry the spatial measures.
    reader->patterns_ =
        WithoutLineEnd(SplitHeader(header).second) == WithoutLineEnd(PatternStatisticsHeader());
    reader->line_ = 2;
    return reader;
}

// Gives the next row, or false at the end or at a fault, which problem_ tells apart. Unlike the
// run reader, it also treats a last line without its end as a fault when no limit is set.
bool SavedStatsReader::Next(StatsRow& row) {
    if (!problem_.empty()) {
        return false;
    }
    const std::int64_t line = line_++;
    if (!ReadLine(in_, left_, text_)) {
        if (!text_.empty()) {
            problem_ = "line " + std::to_string(line) + ": cut short";
        }
        return false;
    }
    row = StatsRow{};
    // The row is written again from its sums and must give the same text. This checks the means
    // and sds that were passed over and refuses other spellings of a number, such as leading
    // zeros.
    if (!ParseStatsRow(text_, layout_, patterns_, row) ||
        StatsLine(row, layout_.swept) != text_ + "\n") {
        problem_ = "line " + std::to_string(line) +
                   ": expected a row of statistics as quorrin-batch writes it from its sums";
        return false;
    }
    // The first row has none before it to compare with. From then on, each row has to come after
    // the last by the rows' own order.
    if (started_ && !last_.Before(row)) {
        const std::string settings = SweptSettingName(layout_.swept, row.setting);
        problem_ = "line " + std::to_string(line) + ": " +
                   (settings.empty() ? std::string() : settings + ", ") + "chance " +
                   ChanceText(row.chance) + " generation " + std::to_string(row.generation) +
                   " out of order";
        return false;
    }
    started_ = true;
    last_ = row;
    return true;
}
