/*
 * Draws a sweep's chart into one output file, either by replaying single runs or from files that
 * already sum the runs up by setting. RunChartCommand first sorts out the inputs by their header
 * lines, then tries the setting files, then tables without records, then tables with records; the
 * first way that applies draws the chart. On both table paths the runs are replayed into a sink
 * held by Gathered, and Draw renders what it holds. Refusals and stops travel up as BadInput and
 * Interrupted, which RunChartCommand turns into a message and an exit status. Commit comes last,
 * after the drawing is written.
 */
#include "batch/commands/ChartCommand.h"

#include "batch/base/Interrupt.h"
#include "batch/base/MessageText.h"
#include "batch/base/NumberList.h"
#include "batch/cli/ChartOptions.h"
#include "batch/cli/Checks.h"
#include "batch/drawing/Chart.h"
#include "batch/drawing/Drawing.h"
#include "batch/formats/FileHeaders.h"
#include "batch/outputs/SavedInputs.h"
#include "batch/outputs/UnrecordedInputs.h"
#include "batch/run/SweptColumns.h"
#include "batch/workers/FileLimit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

namespace {

// Thrown without data to unwind out of reading or drawing; RunChartCommand catches it by type,
// prints one message and returns 130. It is not a std::exception, so the general handler would not
// take it.
struct Interrupted {};

// The tables among the inputs, by shard, each its reader; summaries are
// taken too (they are of the same sweep, which ReadSavedInputs checked), and
// nothing else.
std::vector<const SavedInput*> TablesOf(const std::vector<SavedInput>& inputs) {
    // These point into `inputs`, so the caller must keep that vector alive and unresized for as
    // long as it uses the result.
    std::vector<const SavedInput*> tables;
    for (const SavedInput& input : inputs) {
        if (input.kind == SavedKind::Table) {
            tables.push_back(&input);
        } else if (input.kind != SavedKind::Summary) {
            throw BadInput{{"IN", input.path,
                            std::string("a file of kind ") + SavedKindName(input.kind),
                            "a chart is drawn from tables; give the sweep's tables (and, if you "
                            "like, its summaries)"}};
        }
    }
    if (tables.empty()) {
        // A list of summaries alone gets this far, as they pass the loop without adding a table.
        // The fault names the first input, so `inputs` must not be empty.
        throw BadInput{{"IN", inputs.front().path, "no table among the files given",
                        "a chart is drawn from tables; give the sweep's tables"}};
    }
    // Users of the result take front() for the sweep's record and shard count; after the sort it
    // is the lowest shard given, whatever order the command line had.
    std::sort(tables.begin(), tables.end(), [](const SavedInput* a, const SavedInput* b) {
        return a->record.shardIndex < b->record.shardIndex;
    });
    return tables;
}

// Hands the tables' runs to `sink` in the sweep's order; returns the runs
// handed on. A shard not given, or not finished, leaves its runs out.
std::int64_t HandOnRuns(const std::vector<const SavedInput*>& tables, const SavedSweep& sweep,
                        RunSink& sink) {
    const std::int64_t count = tables.front()->record.shardCount;
    // Slot k stands for shard k + 1. A slot left null marks a shard that was not given, which the
    // loop below passes over.
    std::vector<const SavedInput*> byShard(static_cast<std::size_t>(count), nullptr);
    std::vector<std::unique_ptr<SavedRunReader>> readers(static_cast<std::size_t>(count));
    for (const SavedInput* table : tables) {
        const auto shard = static_cast<std::size_t>(table->record.shardIndex - 1);
        byShard[shard] = table;
        readers[shard] = OpenRuns(*table, BlockBytesFor(tables.size()));
    }
    std::vector<std::int64_t> read(static_cast<std::size_t>(count), 0);
    std::int64_t handedOn = 0;
    SavedRun run{};
    const std::int64_t runs = sweep.whole.WholeSize();
    for (std::int64_t i = 0; i < runs; ++i) {
        if (interruptRequested) {
            throw Interrupted{};
        }
        // The shards take the runs in turn. With 3 shards, run 7 gives 7 % 3 = 1, the slot of
        // shard 2; runs 1 and 4 came from it before, so read[1] is 2 by then.
        const auto shard = static_cast<std::size_t>(i % count);
        const SavedInput* table = byShard[shard];
        // The null test must come first, as the second test reads the table's record. A shard cut
        // short gives its runsComplete runs and then drops out, while the other shards go on at
        // their own places in the order.
        if (table == nullptr || read[shard] == table->record.runsComplete) {
            continue;
        }
        // The run that the sweep has at place i is passed along with the position within the file,
        // so that the row read can be held against it.
        NextRun(*readers[shard], *table, sweep.whole.At(i), read[shard], run);
        ReplayRun(run, sink);
        ++read[shard];
        ++handedOn;
    }
    for (const SavedInput* table : tables) {
        ExpectEnd(*readers[static_cast<std::size_t>(table->record.shardIndex - 1)], *table);
    }
    return handedOn;
}

} // namespace

OptionChecks AddChartOptions(CLI::App& command, ChartRequest& request) {
    command.description("Draw the chart of a sweep from its saved tables (the whole sweep's, or "
                        "every shard's, in any order; summaries may be given too): the chart that "
                        "the sweep itself draws; or a phase diagram, survival curves or the "
                        "sizes chart from its outcomes and survival files. Examples: "
                        "quorrin-batch chart --chart sweep.png table-*.csv; quorrin-batch chart "
                        "--chart phase.png --outcomes outcomes.csv");
    CLI::Option* chart = command
                             .add_option("--chart", request.chart,
                                         "The chart, PNG or SVG by the file's extension. "
                                         "Example: --chart sweep.png")
                             ->check(ChartFileCheck("--chart"))
                             ->type_name("FILE")
                             ->group("Outputs");
    AddChartSizeOption(command, request.size)->group("Drawing");
    AddChartKindOption(command, request.kind)->group("Drawing");
    AddChartMeasureOption(command, request.measure)->group("Drawing");
    command
        .add_option("--outcomes", request.outcomes,
                    "The sweep's outcomes file, which the phase and the sizes charts are drawn "
                    "from. Example: --outcomes outcomes.csv")
        ->type_name("FILE")
        ->group("Inputs");
    command
        .add_option("--survival", request.survival,
                    "The sweep's survival file, which the survival chart is drawn from. "
                    "Example: --survival survival.csv")
        ->type_name("FILE")
        ->group("Inputs");
    command
        .add_option("IN", request.inputs,
                    "The sweep's saved tables, each with its record, or its outcomes or survival")
        ->type_name("IN ...");

    // The check looks at count() and request.chart, so it has to run once the options are read,
    // and `request` must live until then. It also sets the format, which has no option of its own
    // and follows from the file's name.
    return {[&request, chart] {
                if (chart->count() == 0) {
                    throw BadArgument("--chart", "(not given)",
                                      "chart draws into --chart FILE, a .png or .svg file");
                }
                // value() throws when the name gives no format, so this line depends on
                // ChartFileCheck having refused such names.
                request.format = ChartFormatOf(request.chart).value();
            },
            {}};
}

namespace {

// The chart's data as the sweep gathers it: over the chances when it has
// several, over the generations when one.
struct Gathered {
    std::optional<ChartOverChances> overChances;
    std::optional<ChartOverGenerations> overGenerations;

    // Returns a reference into this object, so the Gathered must stay where it is while runs are
    // replayed. A second call for the same sweep would replace the data gathered so far with empty
    // data.
    RunSink& Sink(const Sweep& sweep, std::int32_t generations) {
        // A sweep over the chances 10, 20 and 30 counts 3 and is charted over the chances; one
        // with a single chance goes on to the generations.
        if (CountNumbers(sweep.values[ChanceRow]) > 1) {
            return overChances.emplace();
        }
        return overGenerations.emplace(generations);
    }
};

// Draws the chart of the data gathered into `out`, and puts it in place.
// Drawing cannot stop half-way: a stop while it draws ends the tool at
// once, without the chart.
void Draw(const ChartRequest& request, OutputFile& out, const Gathered& data, SweptSettings swept,
          const std::string& title) {
    const auto& [overChances, overGenerations] = data;
    // Ending at once does not unwind the stack as a thrown Interrupted does, so the path of the
    // unfinished file is handed over together with the message.
    EndAtOnceOnInterrupt({out.UnfinishedPath()},
                         "quorrin-batch: chart: interrupted; the chart is not written\n");
    // A stop that came before the switch above has only set the flag. Reading the flag after the
    // switch leaves no moment between the two in which a stop would go unnoticed.
    if (interruptRequested) {
        LeaveEndAtOnce();
        throw Interrupted{};
    }
    out.Write(overChances
                  ? RenderChart(*overChances, swept, title, request.size, request.format)
                  : RenderChart(*overGenerations, swept, title, request.size, request.format));
    // Ending at once is switched off before Commit puts the file in place, so a stop arriving from
    // here on does not cut that step short.
    LeaveEndAtOnce();
    out.Commit();
}

// The chart of tables without records, from their rows alone: the title
// says what the rows tell (not the fill, nor a size or rule not swept).
int ChartRowsAlone(const ChartRequest& request, const ClosedAtStart& closed) {
    const std::vector<UnrecordedInput> tables = ReadUnrecordedInputs(request.inputs, "chart");
    std::vector<SavedInput> apart;
    for (const UnrecordedInput& table : tables) {
        if (table.kind != SavedKind::Table) {
            throw BadInput{{"IN", table.path,
                            std::string("a file of kind ") + SavedKindName(table.kind),
                            "a chart is drawn from tables; give the sweep's tables"}};
        }
        // OpenOutputApart wants saved inputs to keep the output apart from; the record stays empty
        // because these files have none.
        apart.push_back({table.path, {}, table.kind});
    }
    const RowsSweep found = SweepOfRows(tables);
    OutputTarget target;
    std::unique_ptr<OutputFile> out =
        OpenOutputApart("--chart", request.chart, apart, closed, target);
    AllowOpenFiles(static_cast<long>(tables.size()));
    Drawing();
    Gathered data;
    // A count of 0 from the rows becomes 1 for the chart's data, while the title further down
    // still gets the count as found.
    RunSink& sink = data.Sink(found.sweep, std::max(found.generations, 1));
    EachRunInOrder(tables, [&](const SavedRun& run) {
        if (interruptRequested) {
            throw Interrupted{};
        }
        ReplayRun(run, sink);
    });
    // The fill is the record's to tell, and so is a setting of the sea
    // without columns: the title names the tables instead, and leaves it out.
    const std::string title =
        DescribeRowsSweep(found.sweep, found.generations, tables.front().swept);
    Draw(request, *out, data, found.sweep.Swept(), title);
    std::cerr << "quorrin-batch: chart: drawn from the rows alone of the " << found.runs
              << " runs in tables without records; its title says what they tell, not the fill "
                 "nor a size or rule the sweep did not run over, and whether the sweep has runs "
                 "that none holds is not known\n";
    return 0;
}

// The whole text of the input file of `option`.
std::string InputText(const std::string& option, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || in.bad()) {
        throw BadInput{{option, path, "it cannot be read", "give a file the sweep wrote"}};
    }
    return text.str();
}

// File is deduced from the reader passed in: with ReadOutcomes this returns the outcomes'
// SettingFile, with ReadSurvival the survival's.
template <typename File>
File ReadSettingFile(const std::string& option, const std::string& path,
                     File (*read)(std::string_view)) {
    // Read outside the try, so the fault of an unreadable file is not reworded by the handler
    // below. The reader gets a view of this local string, so its result must own its data.
    const std::string text = InputText(option, path);
    try {
        return read(text);
    } catch (const std::runtime_error& error) {
        throw BadInput{
            {option, path, error.what(), "give the file the sweep wrote with " + option + " FILE"}};
    }
}

template <typename Row> std::vector<SettingKey> KeysOf(const std::vector<Row>& rows) {
    std::vector<SettingKey> keys;
    for (const Row& row : rows) {
        keys.push_back(row.key);
    }
    return keys;
}

// A chart of the kind asked for, or of the default for the sweep's shape
// and the files given, drawn from the outcomes or the survival; nothing, and
// nothing done, where it is the lines, drawn from the tables.
std::optional<int> ChartFromSettingFiles(const ChartRequest& request, const ClosedAtStart& closed) {
    const std::optional<ChartKind> asked =
        request.kind.empty() ? std::nullopt : ChartKindOf(request.kind);
    // Without this test, asking for lines with just an outcomes or survival file would go on to
    // the tables' path with no table to read.
    if (asked == ChartKind::Lines && request.inputs.empty() &&
        (!request.outcomes.empty() || !request.survival.empty())) {
        throw BadInput{{"--chart-kind", "lines", "no table is given",
                        "the lines are drawn from the sweep's tables: give them as IN"}};
    }
    if (asked == ChartKind::Lines ||
        (!asked && request.outcomes.empty() && request.survival.empty())) {
        return std::nullopt;
    }
    const ChartSources sources{!request.inputs.empty(), !request.outcomes.empty(),
                               !request.survival.empty()};
    std::optional<SettingFile<OutcomeRow>> outcomes;
    std::optional<SettingFile<SurvivalRow>> survival;
    if (sources.outcomes) {
        outcomes = ReadSettingFile("--outcomes", request.outcomes, ReadOutcomes);
    }
    if (sources.survival) {
        survival = ReadSettingFile("--survival", request.survival, ReadSurvival);
    }
    // The outcomes are preferred when both files are there. With neither, a kind was asked for by
    // name, and the tests below refuse it for its missing file.
    const SweepShape shape = outcomes   ? ShapeOf(KeysOf(outcomes->rows))
                             : survival ? ShapeOf(KeysOf(survival->rows))
                                        : SweepShape{};
    const ChartKind kind = asked ? *asked : DefaultChartKind(shape, sources);
    const std::string name = ChartKindName(kind);
    // The default may still turn out to be the lines once the files are read. No output has been
    // opened yet, so the caller can go on to the tables.
    if (kind == ChartKind::Lines) {
        return std::nullopt;
    }
    // This test and the next are what let the drawing below dereference `survival` or `outcomes`
    // without asking again.
    if (kind == ChartKind::Survival && !survival) {
        throw BadInput{
            {"--chart-kind", name, "no --survival file is given",
             "a survival chart is drawn from the sweep's survival: give --survival FILE"}};
    }
    if (kind != ChartKind::Survival && !outcomes) {
        throw BadInput{
            {"--chart-kind", name, "no --outcomes file is given",
             std::string(kind == ChartKind::Phase ? "a phase diagram" : "a sizes chart") +
                 " is drawn from the sweep's outcomes: give --outcomes FILE"}};
    }
    if (const std::optional<KindMisfit> misfit = ChartKindMisfit(kind, shape)) {
        throw BadInput{{"--chart-kind", name, misfit->has, misfit->needs}};
    }
    const PhaseMeasure measure =
        request.measure.empty() ? PhaseMeasure::Outcomes : *PhaseMeasureOf(request.measure);
    if (measure != PhaseMeasure::Outcomes) {
        if (kind != ChartKind::Phase) {
            throw BadInput{{"--chart-measure", request.measure, "the chart is of kind " + name,
                            "a measure colours the cells of a phase diagram: give --chart-kind "
                            "phase"}};
        }
        // One row with a value is enough to go on, even if other settings have none. Outcomes
        // without rows would be refused here too, since none_of holds for an empty range.
        if (std::none_of(outcomes->rows.begin(), outcomes->rows.end(), [&](const OutcomeRow& row) {
                return MeasureOf(row, measure).has_value();
            })) {
            throw BadInput{{"--chart-measure", request.measure,
                            "the outcomes have no value of it at any setting",
                            "give a measure the sweep recorded, or leave the cells to the "
                            "outcomes"}};
        }
    }
    // Only the inputs' paths count here, which the output may be none of.
    std::vector<SavedInput> given;
    for (const std::string& path : {request.outcomes, request.survival}) {
        if (!path.empty()) {
            given.push_back({path, {}, SavedKind::Table});
        }
    }
    OutputTarget target;
    std::unique_ptr<OutputFile> out =
        OpenOutputApart("--chart", request.chart, given, closed, target);
    Drawing();
    EndAtOnceOnInterrupt({out->UnfinishedPath()},
                         "quorrin-batch: chart: interrupted; the chart is not written\n");
    if (interruptRequested) {
        LeaveEndAtOnce();
        throw Interrupted{};
    }
    out->Write(
        kind == ChartKind::Survival
            ? RenderSurvivalChart(survival->rows, request.size, request.format)
            : RenderOutcomesChart(kind, outcomes->rows, measure, request.size, request.format));
    LeaveEndAtOnce();
    out->Commit();
    return 0;
}

} // namespace

namespace {

// The kind of saved file `path` is by its first line: the survival, the
// outcomes, or another (nothing). What is not a regular file is left
// unopened, for the tables' reading to refuse rather than wait on a pipe.
std::optional<SavedKind> SettingFileKind(const std::string& path) {
    std::error_code error;
    // The error_code form does not throw: a path that is missing or cannot be looked at counts as
    // no regular file and stays among the inputs taken for tables.
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    const std::string_view rest = SplitHeader(line).second;
    // getline drops the line end that the header constants carry as their last character, so they
    // are compared without it.
    const auto is = [&](std::string_view header) {
        return rest == header.substr(0, header.size() - 1);
    };
    return is(SurvivalHeader)   ? std::optional(SavedKind::Survival)
           : is(OutcomesHeader) ? std::optional(SavedKind::Outcomes)
                                : std::nullopt;
}

// `request` with the survival and the outcomes among its inputs taken as
// its --survival and --outcomes. Each must be a whole sweep's, finished
// where it has a record: the rows of a shard's are of its runs alone.
ChartRequest WithSettingFiles(ChartRequest request) {
    std::vector<std::string> others;
    for (const std::string& path : request.inputs) {
        const std::optional<SavedKind> kind = SettingFileKind(path);
        if (!kind) {
            others.push_back(path);
            continue;
        }
        const bool survival = *kind == SavedKind::Survival;
        std::string& slot = survival ? request.survival : request.outcomes;
        const std::string option = survival ? "--survival" : "--outcomes";
        // A file named by the option counts as the first one. With --survival a.csv given, an
        // input b.csv that holds survival is refused rather than taken in its place.
        if (!slot.empty()) {
            throw BadInput{{"IN", path,
                            std::string("a second ") + (survival ? "survival" : "outcomes"),
                            "a chart is drawn from one sweep's " + option.substr(2)}};
        }
        // A file without a record is taken as it is, since nothing then tells its shard or whether
        // its sweep finished.
        if (!NoneRecorded({path})) {
            const SweepRecord record = ReadSavedInputs({path}).front().record;
            if (record.shardCount > 1 || !record.finished) {
                throw BadInput{
                    {"IN", path,
                     record.shardCount > 1
                         ? "the " + option.substr(2) + " of " + ShardName(record) + " alone"
                         : "its sweep is not finished",
                     "a chart is drawn from a whole, finished sweep's " + option.substr(2)}};
            }
        }
        slot = path;
    }
    request.inputs = others;
    return request;
}

} // namespace

int RunChartCommand(const ChartRequest& given, const ClosedAtStart& closed) {
    try {
        const ChartRequest request = WithSettingFiles(given);
        // A value means that the chart is drawn and the command is over; nothing means that the
        // lines are still to be drawn from the tables.
        if (const std::optional<int> drawn = ChartFromSettingFiles(request, closed)) {
            return *drawn;
        }
        if (NoneRecorded(request.inputs)) {
            return ChartRowsAlone(request, closed);
        }
        const std::vector<SavedInput> inputs = ReadSavedInputs(request.inputs);
        const std::vector<const SavedInput*> tables = TablesOf(inputs);
        std::string problem;
        const SavedSweep sweep = SweepOfRecord(tables.front()->record, problem).value();
        OutputTarget target;
        std::unique_ptr<OutputFile> out =
            OpenOutputApart("--chart", request.chart, inputs, closed, target);
        AllowOpenFiles(static_cast<long>(tables.size()));
        // The drawings load now, so that a tool installed without them says
        // so before the tables are read rather than after.
        Drawing();

        Gathered data;
        RunSink& sink = data.Sink(sweep.whole, sweep.generations);
        const std::int64_t runs = HandOnRuns(tables, sweep, sink);
        // Fewer runs than the sweep has is no failure: with 100 runs in 4 shards and one shard not
        // given, 75 are charted, the notice goes to stderr and the status stays 0.
        if (runs < sweep.whole.WholeSize()) {
            std::cerr << "quorrin-batch: chart: the sweep is not finished; the chart shows the "
                      << runs << " of its " << sweep.whole.WholeSize() << " runs that are ("
                      << ShardsNotFinished(tables, tables.front()->record.shardCount) << ")\n";
        }

        Draw(request, *out, data, sweep.whole.Swept(),
             DescribeSweep(sweep.fill, sweep.whole, sweep.generations));
        return 0;
    } catch (const BadInput& bad) {
        std::cerr << bad.fault.Line("chart") << "\n";
        return 2;
    } catch (const Interrupted&) {
        std::cerr << "quorrin-batch: chart: interrupted; the chart is not written\n";
        return 130;
    } catch (const std::exception& error) {
        std::cerr << "quorrin-batch: chart: " << error.what() << "\n";
        return 1;
    }
}
