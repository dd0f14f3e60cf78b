/*
 * Makes the writer that each kind of output needs and finds an output's path, number or row from
 * its place in Output. A caller takes a row, calls its makeWriter with the setting and the opened
 * file, and hands the runs to the writer's Sink; kinds that gather or draw put their text or image
 * into the file in WriteWhole, after the last run. Kinds and Members are both indexed by the
 * number of an Output, so the enum and the two arrays must keep one order. The writers hold
 * references to the file and the sweep, which have to outlive them.
 */
#include "batch/outputs/OutputKinds.h"

#include "batch/base/NumberList.h"
#include "batch/drawing/Chart.h"
#include "batch/drawing/ChartData.h"
#include "batch/drawing/SeaPicture.h"
#include "batch/formats/CsvWriter.h"
#include "batch/formats/FinalSeaWriter.h"
#include "batch/formats/PatternWriters.h"
#include "batch/formats/SettingOutcomes.h"
#include "batch/formats/SummaryWriter.h"
#include "batch/formats/SweepStats.h"
#include "batch/outputs/OutputFile.h"
#include "batch/run/SettingTable.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace {

// A writer that is its sink.
template <typename Taker> class SinkWriter : public OutputWriter {
public:
    // The arguments are passed on as lvalues, without std::forward, so a sink that must take over
    // a move-only argument cannot be built through here. With no arguments the sink is
    // default-constructed, as PictureOf does.
    template <typename... Args> explicit SinkWriter(Args&&... args) : sink_(args...) {}
    RunSink* Sink() override { return &sink_; }

protected:
    // Open to derived writers, which call what RunSink does not offer, such as Finish, Gathered or
    // Png.
    Taker sink_;
};

// The table in a regular file takes the rows of the run next in order as
// they come: the checkpoints cut off those of a run that does not finish.
std::unique_ptr<OutputWriter> TableWriter(const OutputSetting& setting, OutputFile& file) {
    // A continued file already begins with its header, so one is asked for only when the file
    // starts anew.
    return std::make_unique<SinkWriter<CsvWriter>>(file.Stream(), !setting.continued,
                                                   file.Regular(), setting.sweep.Swept());
}

std::unique_ptr<RunSink> TableInWorker(const OutputSetting& setting, std::FILE* text) {
    // The first false leaves out the header: the sweep's own writer gives it once, and a second
    // one from a worker would land among the rows.
    return std::make_unique<CsvWriter>(text, false, false, setting.sweep.Swept());
}

std::unique_ptr<RunSink> SummaryInWorker(const OutputSetting& setting, std::FILE* text) {
    return std::make_unique<SummaryWriter>(text, false, setting.sweep.Swept(),
                                           setting.limits.outcomeColumns);
}

std::unique_ptr<OutputWriter> SummaryOf(const OutputSetting& setting, OutputFile& file) {
    return std::make_unique<SinkWriter<SummaryWriter>>(
        file.Stream(), !setting.continued, setting.sweep.Swept(), setting.limits.outcomeColumns);
}

std::unique_ptr<OutputWriter> FinalSeasOf(const OutputSetting& setting, OutputFile& file) {
    // No header flag is passed, so a continued file gets the same writer as a new one. The form of
    // the seas is settled by the file's name, through FinalSeasAsRuns.
    return std::make_unique<SinkWriter<FinalSeaWriter>>(file.Stream(), setting.sweep.Swept(),
                                                        FinalSeasAsRuns(file.Given()));
}

std::unique_ptr<OutputWriter> SpatialOf(const OutputSetting& setting, OutputFile& file) {
    return std::make_unique<SinkWriter<SpatialWriter>>(file.Stream(), !setting.continued,
                                                       setting.sweep.Swept());
}

std::unique_ptr<RunSink> SpatialInWorker(const OutputSetting& setting, std::FILE* text) {
    return std::make_unique<SpatialWriter>(text, false, setting.sweep.Swept());
}

std::unique_ptr<OutputWriter> ClustersOf(const OutputSetting& setting, OutputFile& file) {
    return std::make_unique<SinkWriter<ClustersWriter>>(file.Stream(), !setting.continued,
                                                        setting.sweep.Swept());
}

std::unique_ptr<RunSink> ClustersInWorker(const OutputSetting& setting, std::FILE* text) {
    return std::make_unique<ClustersWriter>(text, false, setting.sweep.Swept());
}

// Gathers through its sink while the runs pass and gives its text in Finish, so WriteWhole must
// come after the last run.
class StatsOf : public SinkWriter<StatsWriter> {
public:
    StatsOf(const OutputSetting& setting, OutputFile& file)
        : SinkWriter(file.Stream(), setting.sweep.Swept(), setting.limits.measureSpatial) {}
    void WriteWhole() override { sink_.Finish(); }
};

// The survival and the outcomes of each setting.
template <SettingOutcomesWriter::Kind kind>
class SettingOutcomesOf : public SinkWriter<SettingOutcomesWriter> {
public:
    // The kind is fixed by the template argument, which lets one class serve two rows of Kinds
    // through the same Make.
    SettingOutcomesOf(const OutputSetting& setting, OutputFile& file)
        : SinkWriter(file.Stream(), kind, setting.sweep.Swept()) {}
    void WriteWhole() override { sink_.Finish(); }
    // Hands the record what the sink gathered, in place of the null of the base class.
    nlohmann::json Gathered() const override { return sink_.Gathered(); }
};

// A sweep of one birth chance is charted over the generations, one of
// several over the chances. The phase, survival and sizes charts are drawn
// from the rows of the outcomes or the survival, gathered as their files
// are and read back as chart reads those files, so that chart draws the
// sweep's own from them.
class ChartOf : public OutputWriter {
public:
    // Picks what gathers the runs, once and for good. Any kind but Lines goes through rows of
    // text; a Lines chart goes by the number of birth chances: a list "1-10" counts 10 and is
    // charted over the chances, a list "3" counts 1 and is charted over the generations.
    ChartOf(const OutputSetting& setting, OutputFile& file) : setting_(setting), file_(file) {
        if (setting.chartKind != ChartKind::Lines) {
            // A temporary file has no name to clean up and vanishes when closed, so a sweep that
            // stops early leaves no rows behind.
            rows_.reset(std::tmpfile());
            if (rows_ == nullptr) {
                throw std::runtime_error("cannot make a file for the chart's rows");
            }
            // Survival has rows of its own; every other kind that gets here is drawn from the
            // outcomes.
            data_.emplace<SettingOutcomesWriter>(rows_.get(),
                                                 setting.chartKind == ChartKind::Survival
                                                     ? SettingOutcomesWriter::Kind::Survival
                                                     : SettingOutcomesWriter::Kind::Outcomes,
                                                 setting.sweep.Swept());
        } else if (CountNumbers(setting.sweep.values[ChanceRow]) > 1) {
            data_.emplace<ChartOverChances>();
        } else {
            data_.emplace<ChartOverGenerations>(setting.limits.generations);
        }
    }
    // The pointer leads into data_, so it holds only while this writer lives and data_ keeps its
    // alternative; nothing after the constructor changes that.
    RunSink* Sink() override {
        return std::visit([](auto& data) -> RunSink* { return &data; }, data_);
    }
    void WriteWhole() override {
        // Finish has to come before RowsText, since the rows are complete in the temporary file
        // only after it.
        if (auto* gathered = std::get_if<SettingOutcomesWriter>(&data_)) {
            gathered->Finish();
            file_.Write(DrawnFromRows(RowsText()));
            return;
        }
        const std::string title =
            DescribeSweep(setting_.limits.fill, setting_.sweep, setting_.limits.generations);
        file_.Write(std::visit(
            [&](const auto& data) -> std::string {
                // The visitor must compile for all three alternatives and return one type. The
                // rows' writer has no RenderChart to go to and was dealt with above, so its branch
                // just gives an empty string.
                if constexpr (std::is_same_v<std::decay_t<decltype(data)>, SettingOutcomesWriter>) {
                    return {};
                } else {
                    return RenderChart(data, setting_.sweep.Swept(), title, setting_.chartSize,
                                       setting_.chartFormat);
                }
            },
            data_));
    }

private:
    std::string RowsText() const {
        std::string text;
        // A stream that was written must be repositioned before it is read. The flush comes first
        // so that rows that could not be stored are reported here and not drawn as a shorter
        // chart.
        if (std::fflush(rows_.get()) != 0 || std::fseek(rows_.get(), 0, SEEK_SET) != 0) {
            throw std::runtime_error("cannot read back the chart's rows");
        }
        char block[65536];
        // Each block is added by the count read, not by its size: 70000 bytes come as 65536, then
        // 4464, then 0, which ends the loop.
        for (std::size_t read = 0; (read = std::fread(block, 1, sizeof block, rows_.get())) > 0;) {
            text.append(block, read);
        }
        return text;
    }

    std::string DrawnFromRows(const std::string& text) const {
        if (setting_.chartKind == ChartKind::Survival) {
            return RenderSurvivalChart(ReadSurvival(text).rows, setting_.chartSize,
                                       setting_.chartFormat);
        }
        return RenderOutcomesChart(setting_.chartKind, ReadOutcomes(text).rows,
                                   setting_.chartMeasure, setting_.chartSize, setting_.chartFormat);
    }

    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    // A copy, but its sweep and limits are references still, so both must live until WriteWhole.
    OutputSetting setting_;
    OutputFile& file_;
    // Declared before data_ so that it is destroyed after it: the writer in data_ holds this
    // stream and must be gone before the stream is closed.
    std::unique_ptr<std::FILE, CloseFile> rows_;
    // Starts as ChartOverChances, which needs no arguments, until the constructor body puts the
    // right alternative in.
    std::variant<ChartOverGenerations, ChartOverChances, SettingOutcomesWriter> data_{
        std::in_place_index<1>};
};

class PictureOf : public SinkWriter<SeaPicture> {
public:
    PictureOf(const OutputSetting&, OutputFile& file) : file_(file) {}
    // Without a sea there is nothing to draw, and false keeps WriteWhole from being asked for a
    // picture.
    bool HasContent() const override { return sink_.HasSea(); }
    void WriteWhole() override { file_.Write(sink_.Png()); }

private:
    OutputFile& file_;
};

// The animation goes into its file as the worker makes it.
class AnimationOf : public OutputWriter {
public:
    AnimationOf(const OutputSetting&, OutputFile& file) : file_(file) {}
    AnimationBytes Bytes() override {
        // Captures the file itself and not this writer, so the function may outlive the writer but
        // not the file. A short write throws at once, out of whatever is making the animation.
        return [&file = file_](const std::uint8_t* bytes, std::size_t size) {
            if (std::fwrite(bytes, 1, size, file.Stream()) != size) {
                throw std::runtime_error("cannot write " + file.Given());
            }
        };
    }

private:
    OutputFile& file_;
};

// A constructor has no address, so this gives each class a plain function that fits makeWriter.
template <typename Writer>
std::unique_ptr<OutputWriter> Make(const OutputSetting& setting, OutputFile& file) {
    return std::make_unique<Writer>(setting, file);
}

// RowOf indexes this by the enum's number without looking at the row's own `output`. A row left
// out would still compile, the last one then being zeros with a null makeWriter.
const std::array<OutputRow, OutputCount> Kinds{{
    {Output::Table, Growth::ByRun, SavedKind::Table, false, false, "the table", TableWriter,
     TableInWorker},
    {Output::Summary, Growth::ByRun, SavedKind::Summary, false, false, "the summary", SummaryOf,
     SummaryInWorker},
    {Output::FinalSea, Growth::ByRun, SavedKind::FinalSeas, false, false, "the final seas",
     FinalSeasOf},
    {Output::Chart, Growth::Drawn, std::nullopt, true, false, "the chart", Make<ChartOf>},
    {Output::Picture, Growth::Drawn, std::nullopt, false, true, "the picture", Make<PictureOf>},
    {Output::Animation, Growth::AsMade, std::nullopt, false, true, "the animation",
     Make<AnimationOf>},
    {Output::Stats, Growth::WholeAtEnd, SavedKind::Statistics, true, false, "the statistics",
     Make<StatsOf>},
    // Gathered from what each run came to, which the table does not hold
    // whole: made again from the first run by --resume.
    {Output::Survival, Growth::WholeAtEnd, SavedKind::Survival, false, true, "the survival",
     Make<SettingOutcomesOf<SettingOutcomesWriter::Kind::Survival>>},
    {Output::Outcomes, Growth::WholeAtEnd, SavedKind::Outcomes, false, true, "the outcomes",
     Make<SettingOutcomesOf<SettingOutcomesWriter::Kind::Outcomes>>},
    {Output::Spatial, Growth::ByRun, SavedKind::Spatial, false, false, "the spatial measures",
     SpatialOf, SpatialInWorker},
    {Output::Clusters, Growth::ByRun, SavedKind::Clusters, false, false, "the clusters", ClustersOf,
     ClustersInWorker},
}};

// Pointers to members, so one table serves const and non-const Outputs alike. Output::Chart is 3,
// and Members[3] is &Outputs::chart.
constexpr OutputPath Outputs::*Members[OutputCount] = {
    &Outputs::table,    &Outputs::summary,   &Outputs::finalSea, &Outputs::chart,
    &Outputs::picture,  &Outputs::animation, &Outputs::stats,    &Outputs::survival,
    &Outputs::outcomes, &Outputs::spatial,   &Outputs::clusters};

} // namespace

OutputPath& Outputs::operator[](Output output) {
    return this->*Members[static_cast<std::size_t>(output)];
}

const OutputPath& Outputs::operator[](Output output) const {
    return this->*Members[static_cast<std::size_t>(output)];
}

// The pointers lead into this very object: they do not follow a copy and must not outlive it.
std::array<const OutputPath*, OutputCount> Outputs::All() const {
    std::array<const OutputPath*, OutputCount> all{};
    for (std::size_t i = 0; i < OutputCount; ++i) {
        all[i] = &(this->*Members[i]);
    }
    return all;
}

// Matches by address, not by option or path, so `output` must be the member of the same Outputs
// that `values` was made from. An equal copy finds nothing.
std::optional<std::int64_t> ValueFor(const PerOutput& values, const OutputPath& output) {
    for (const auto& [path, value] : values) {
        if (path == &output) {
            return value;
        }
    }
    return std::nullopt;
}

const std::array<OutputRow, OutputCount>& OutputRows() {
    return Kinds;
}

const OutputRow& RowOf(Output output) {
    return Kinds[static_cast<std::size_t>(output)];
}
