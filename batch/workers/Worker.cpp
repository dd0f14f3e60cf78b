#include "batch/workers/Worker.h"

#include "batch/base/Interrupt.h"
#include "batch/base/SweepMoment.h"
#include "batch/workers/WorkerRecords.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Rows made and not sent go as a count after this many, and at the run's end.
constexpr std::int32_t CountedRows = 1024;

// A text made here: its writer, and the stream it writes into, whose bytes
// go to the parent as they are written.
struct Text {
    RecordWriter* writer;
    std::uint32_t output;
    std::FILE* stream = nullptr;
    std::unique_ptr<RunSink> sink;
};

ssize_t SendText(void* cookie, const char* bytes, std::size_t size) {
    const Text& text = *static_cast<const Text*>(cookie);
    text.writer->PutText(text.output, bytes, size);
    return static_cast<ssize_t>(size);
}

// Sends one run's records: its rows (or counts of them) and the bytes of its
// animation and texts as they come, then its end.
void RunAndSend(RecordWriter& writer, const RunSpec& run, const RunLimits& limits,
                std::vector<Text>& texts, bool sendRows) {
    std::unique_ptr<SeaAnimation> animation;
    if (limits.animation) {
        animation = MakeSeaAnimation(*limits.animation,
                                     [&writer](const std::uint8_t* bytes, std::size_t size) {
                                         writer.PutAnimation(bytes, size);
                                     });
    }
    std::int32_t untold = 0; // rows made and not yet counted
    std::int32_t generation = 0;
    RunEnd end = RunExperiment(
        run, limits,
        [&](const TableRow& row) {
            if (sendRows) {
                writer.Put(row);
            }
            for (Text& text : texts) {
                text.sink->Row(row);
            }
            if (!sendRows) {
                generation = row.generation;
                if (++untold == CountedRows) {
                    writer.PutRowsMade(untold, generation);
                    writer.Flush();
                    untold = 0;
                }
            }
        },
        animation.get());
    if (animation) {
        animation->Finish();
    }
    for (Text& text : texts) {
        text.sink->RunFinished(end);
        std::fflush(text.stream);
    }
    if (untold > 0) {
        writer.PutRowsMade(untold, generation);
    }
    // The patterns' files were written here; the parent needs only the
    // measures, for the statistics.
    end.clusterBins.clear();
    end.sizeBins = 0;
    if (!limits.patternsToParent) {
        end.patterns.clear();
        end.patternRows = 0;
    }
    writer.Put(end);
    writer.Flush();
}

} // namespace

[[noreturn]] void WorkerMain(int fd, pid_t parent, const Sweep& sweep, const RunLimits& limits,
                             const std::vector<WorkerText>& texts, bool sendRows) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(1);
    }
    SetWorkerSignals();

    static RecordWriter writer(fd);
    // Each text's stream hands every write straight on to the records.
    static std::vector<Text> made;
    made.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Text& text =
            made.emplace_back(Text{&writer, static_cast<std::uint32_t>(i), nullptr, nullptr});
        static const cookie_io_functions_t functions{nullptr, &SendText, nullptr, nullptr};
        text.stream = fopencookie(&text, "w", functions);
        if (text.stream == nullptr) {
            _exit(1);
        }
        std::setvbuf(text.stream, nullptr, _IONBF, 0);
        text.sink = texts[i].make(text.stream);
    }
    while (true) {
        std::int64_t index = 0;
        std::size_t got = 0;
        while (got < sizeof index) {
            const ssize_t n = read(fd, reinterpret_cast<char*>(&index) + got, sizeof index - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                _exit(0); // no more runs
            }
            got += static_cast<std::size_t>(n);
        }
        const RunSpec run = sweep.At(index);
        SweepMoment("run-begun");
        try {
            RunAndSend(writer, run, limits, made, sendRows);
        } catch (const std::exception& error) {
            // The parent says which run failed; this says why.
            std::fprintf(stderr, "quorrin-batch: %s\n", error.what());
            _exit(1);
        }
        if (run.seed < 0) {
            break; // the random source is no longer as the program starts
        }
    }
    // No exit handlers: they belong to the parent.
    _exit(0);
}
