#pragma once
// The kinds of output a sweep writes, one row each: the option that names
// its file, how it grows, the saved kind it is read back as (which names it
// in its record), and the writer that makes it from the sweep's runs. The
// sweep opens, feeds, makes durable and finishes each output from its row;
// resume, merge and the records know the kinds from here. A new kind is a
// row here with its writer, the reader of its saved kind and its option.
// An output whose text of a run is made of that run's rows and end alone is
// made by the workers themselves, with a second writer of its kind each
// (`makeInWorker`), the sweep's own writer giving just its header.

#include "batch/drawing/ChartFormat.h"
#include "batch/drawing/ChartKinds.h"
#include "batch/formats/SavedFiles.h"
#include "batch/run/Experiment.h"
#include "batch/run/RunSink.h"
#include "batch/run/SeaAnimation.h"
#include "batch/run/Sweep.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class OutputFile;

// A file the tool writes, by the option that names it.
struct OutputPath {
    const char* option;
    std::string path; // empty: not asked for
};

// Every output, in the order in which they are opened and named.
enum class Output {
    Table,
    Summary,
    FinalSea,
    Chart,
    Picture,
    Animation,
    Stats,
    Survival,
    Outcomes,
    Spatial,
    Clusters
};
constexpr std::size_t OutputCount = 11;

// The outputs asked for.
struct Outputs {
    OutputPath table{"--out", {}}; // not asked for: the table goes to stdout
    OutputPath summary{"--summary", {}};
    OutputPath finalSea{"--final-sea", {}};
    OutputPath chart{"--chart", {}};
    OutputPath picture{"--picture", {}};
    OutputPath animation{"--animation", {}};
    OutputPath stats{"--stats", {}};
    OutputPath survival{"--survival", {}};
    OutputPath outcomes{"--outcomes", {}};
    OutputPath spatial{"--spatial", {}};
    OutputPath clusters{"--clusters", {}};

    OutputPath& operator[](Output output);
    const OutputPath& operator[](Output output) const;
    // Each of them, in the order of Output.
    std::array<const OutputPath*, OutputCount> All() const;
};

// A number for some of the outputs: the length a file is taken up from,
// the runs it holds.
using PerOutput = std::vector<std::pair<const OutputPath*, std::int64_t>>;
// The number `values` gives `output`; nothing where it gives none.
std::optional<std::int64_t> ValueFor(const PerOutput& values, const OutputPath& output);

// How an output grows as the sweep goes on.
enum class Growth {
    // Run by run, made durable at the checkpoints and put in place after the
    // first; taken up by --resume from the runs it holds whole.
    ByRun,
    // Gathered over the runs and written whole at the end, with a record.
    WholeAtEnd,
    // Drawn at the end from the runs that finished, in one go.
    Drawn,
    // Written as the sweep's one run is made; whole only once it finished.
    AsMade,
};

// What the sweep's writer of an output is given.
struct OutputSetting {
    const Sweep& sweep;
    const RunLimits& limits;
    ChartFormat chartFormat;
    ChartSize chartSize;
    // The sweep goes on after runs that the file already holds.
    bool continued;
    ChartKind chartKind = ChartKind::Lines;
    PhaseMeasure chartMeasure = PhaseMeasure::Outcomes; // of a phase diagram's cells
};

// Makes one output from the runs handed on to it.
class OutputWriter {
public:
    virtual ~OutputWriter() = default;
    // What takes the sweep's runs; none for an output made otherwise.
    virtual RunSink* Sink() { return nullptr; }
    // Where the animation's bytes go as the worker makes them.
    virtual AnimationBytes Bytes() { return {}; }
    // For the kinds written at the end: whether the runs gave it anything to
    // write (a picture needs the run's sea); false leaves it unwritten.
    virtual bool HasContent() const { return true; }
    // For the kinds written at the end: writes it into its file.
    virtual void WriteWhole() {}
    // For the kinds written at the end: what its record tells of what it
    // gathered (SweepRecord::gathered); null for most.
    virtual nlohmann::json Gathered() const { return nullptr; }
};

struct OutputRow {
    Output output;
    Growth growth;
    // The kind it is read back as, whose name its record gives; none for an
    // output that has no record.
    std::optional<SavedKind> saved;
    // Taken up by --resume by handing it the runs of the table made before.
    bool replayed;
    // Made again whole by --resume, the sweep going again from its first run:
    // it is of the one run itself, or of what each run came to.
    bool remadeOnResume;
    // "the chart": what a message says is not written.
    const char* noun;
    std::unique_ptr<OutputWriter> (*makeWriter)(const OutputSetting& setting, OutputFile& file);
    // For an output whose text of a run is made of that run's rows and end
    // alone, whatever runs came before: the writer a worker makes it with,
    // writing the runs' text into `text`, without a header. None for the
    // outputs made here of the runs handed on.
    std::unique_ptr<RunSink> (*makeInWorker)(const OutputSetting& setting,
                                             std::FILE* text) = nullptr;
};

// Every kind, in the order of Output.
const std::array<OutputRow, OutputCount>& OutputRows();
const OutputRow& RowOf(Output output);
