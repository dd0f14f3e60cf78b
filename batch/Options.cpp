/*
 * Turns the command line into a filled Options, or into an exit status when the tool should end at
 * once. CLI11 sorts the arguments into strings and output paths; the code after the parse then
 * checks the strings one by one and returns at the first bad value, leaving the options partly
 * filled. The order of the checks matters: the fill decides which seeds are allowed, the chart's
 * path must be known before its size, and the picture's check asks for the size of a sweep that is
 * already complete.
 */
#include "batch/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <map>
#include <sched.h>
#include <thread>

namespace {

// Top of the parsed seeds and counts; it also makes the casts of the generations and the row step
// to std::int32_t lossless.
constexpr std::int64_t Int32Max = 2147483647;
// Caps both what --jobs accepts and the default, so a machine with 2000 cores still gets 1024.
constexpr int MostJobs = 1024;

// One line on stderr about a bad argument; the status that goes with it.
int BadArgument(const std::string& option, const std::string& value, const std::string& allowed) {
    std::cerr << "quorrin-batch: " << option << " " << value << ": " << allowed
              << " (see --help)\n";
    return 2;
}

// Makes one list of an option given several times: --seed 1,5,9 --seed 100-200 arrives as two
// texts and becomes 1,5,9,100-200, so a single parse covers both and an error shows the whole
// list.
std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : ",") + text;
    }
    return joined;
}

// The cores this process may run on (a scheduler may give it fewer than the
// machine has).
int DefaultJobs() {
    cpu_set_t cores;
    int count = 0;
    // The call can fail on a machine with more cores than a cpu_set_t has bits for; the count then
    // stays 0 and hardware_concurrency is asked instead. That may answer 0 too, when it cannot
    // tell, so the clamp turns it into one job.
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        count = CPU_COUNT(&cores);
    }
    if (count <= 0) {
        count = static_cast<int>(std::thread::hardware_concurrency());
    }
    return std::clamp(count, 1, MostJobs);
}

} // namespace

std::optional<int> ParseCommandLine(int argc, const char* const* argv, std::int64_t clockSeconds,
                                    Options& options) {
    CLI::App app{"Runs the sea of sharks and minnows without a window, over birth chances and "
                 "seeds, and writes what each generation counted as a CSV table.",
                 "quorrin-batch"};
    app.set_version_flag("--version", "quorrin-batch " QUORRIN_VERSION);
    app.footer("Example: quorrin-batch --chance 1-10 --repetitions 20 --generations 500 "
               "--every 10 --stop-when extinct --out table.csv --summary summary.csv\n");

    // Numbers and lists are taken as text, so that the checks below can refuse a value with the
    // same one-line message and quote it as it was typed. An empty text or list means that the
    // option was not given. CLI11 keeps references to these variables, so they must live until the
    // parse is done.
    std::string fill = "random";
    std::vector<std::string> seeds;
    std::string repetitions;
    std::vector<std::string> chances;
    // The default passes through the same check as a typed value, so the caller's options must
    // hold at least 1 here.
    std::string generations = std::to_string(options.limits.generations);
    std::string every = "1";
    std::vector<std::string> stopWhen;
    std::string jobs;
    std::string shard;
    std::string chartSize;

    app.add_option("--fill", fill,
                   "How the sea starts: random, sharks, minnows or empty (default random). "
                   "Example: --fill sharks")
        ->type_name("FILL");
    // Without allow_extra_args(false) an option bound to a vector would also take the arguments
    // that follow it; this way each --seed takes one text, and repeating it adds another.
    app.add_option("--seed", seeds,
                   "For --fill random: the clock seconds the random fill is seeded from, as a list "
                   "and/or ranges, each 0 to 2147483647 (default: one run seeded from the clock "
                   "now). Example: --seed 1,5,9 --seed 100-200")
        ->allow_extra_args(false)
        ->type_name("LIST");
    app.add_option("--repetitions", repetitions, "Short for --seed 1-N. Example: --repetitions 100")
        ->type_name("N");
    app.add_option("--chance", chances,
                   "Birth chances in tenths, 1 to 10, as a list and/or ranges (default 10). "
                   "Example: --chance 1-10 or --chance 2,5")
        ->allow_extra_args(false)
        ->type_name("LIST");
    app.add_option("--generations", generations,
                   "The most generations a run makes, 1 to 2147483647 (default 1000). "
                   "Example: --generations 500")
        ->type_name("N");
    app.add_option("--every", every,
                   "A table row at generation 0, every K-th generation and the last (default 1). "
                   "Example: --every 10")
        ->type_name("K");
    app.add_option("--stop-when", stopWhen,
                   "End a run early: extinct (either count at 0 or below) and/or still (a "
                   "generation changed no cell). Example: --stop-when extinct,still")
        ->allow_extra_args(false)
        ->type_name("CONDITIONS");
    app.add_option("--out", options.outputs.table.path,
                   "The CSV table: chance,seed,generation,sharks,minnows,changed (default "
                   "stdout). Example: --out table.csv")
        ->type_name("FILE");
    app.add_option("--summary", options.outputs.summary.path,
                   "A CSV summary, one row per run. Example: --summary summary.csv")
        ->type_name("FILE");
    app.add_option("--final-sea", options.outputs.finalSea.path,
                   "The sea after each run's last generation as text, one character per cell "
                   "(. empty, S shark, M minnow), a line per row. Example: --final-sea sea.txt")
        ->type_name("FILE");
    app.add_option("--chart", options.outputs.chart.path,
                   "A chart of the sweep, PNG or SVG by the file's extension. One birth chance: "
                   "sharks and minnows against the generation, the mean across seeds with a "
                   "band from the lowest to the highest. Several: the mean over the last half "
                   "of each run against the birth chance, and the share of runs in which each "
                   "species died out. Example: --chart sweep.png")
        ->type_name("FILE");
    app.add_option("--chart-size", chartSize,
                   "The chart's size in pixels, WIDTHxHEIGHT, each 1 to 10000 (default "
                   "1200x800). Example: --chart-size 800x500")
        ->type_name("WxH");
    app.add_option("--picture", options.outputs.picture.path,
                   "The sea after the last generation as the window paints it, a 500 x 500 PNG; "
                   "for a sweep of one run only. Example: --seed 7 --picture sea.png")
        ->type_name("FILE");
    app.add_option("--jobs", jobs,
                   "Runs side by side in worker processes, 1 to 1024 (default: the number of "
                   "cores). Example: --jobs 2")
        ->type_name("N");
    app.add_option("--shard", shard,
                   "Run only the I-th, (I+N)-th, (I+2N)-th... runs of the sweep, 1 <= I <= N. "
                   "Example: --shard 2/4")
        ->type_name("I/N");
    // disable_flag_override refuses a contrary value attached to the flag, as in --quiet=false.
    app.add_flag("--quiet", options.quiet, "No progress bar on stderr. Example: --quiet")
        ->disable_flag_override();

    // Help and version are caught first because CLI11 throws them as kinds of ParseError too: the
    // last handler would otherwise report them as bad arguments with status 2. For them app.exit
    // prints the text and gives 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        std::cerr << "quorrin-batch: " << error.what() << " (see --help)\n";
        return 2;
    }

    static const std::map<std::string, Fill> fills{{"random", Fill::Random},
                                                   {"sharks", Fill::Sharks},
                                                   {"minnows", Fill::Minnows},
                                                   {"empty", Fill::Empty}};
    if (auto found = fills.find(fill); found != fills.end()) {
        options.limits.fill = found->second;
    } else {
        return BadArgument("--fill", fill, "the fill is random, sharks, minnows or empty");
    }

    std::string problem;
    Sweep& sweep = options.sweep;
    // Ranges include both ends, so the default is the single chance 10, which is ten tenths.
    sweep.chances = {{10, 10}};
    if (!chances.empty()) {
        const auto parsed = ParseNumberList(Joined(chances), 1, 10, problem);
        if (!parsed) {
            return BadArgument("--chance", Joined(chances),
                               problem + "; birth chances are tenths from 1 to 10, as a list "
                                         "and/or ranges like 1,5,9 or 1-10");
        }
        sweep.chances = *parsed;
    }

    // Both options set the seeds. Past this check at most one of them is given, which lets the
    // next message name the right one by looking at seeds alone.
    if (!seeds.empty() && !repetitions.empty()) {
        return BadArgument("--repetitions", repetitions, "give either --seed or --repetitions");
    }
    if (options.limits.fill != Fill::Random && (!seeds.empty() || !repetitions.empty())) {
        return BadArgument(seeds.empty() ? "--repetitions" : "--seed",
                           seeds.empty() ? repetitions : Joined(seeds),
                           "only --fill random draws a seed; the other fills start the same "
                           "every time");
    }
    if (options.limits.fill != Fill::Random) {
        // A seed of -1 stands for none: the table leaves its column empty for a negative seed. It
        // is still a range of one entry, like the single clock seed below, and not an empty list.
        sweep.seeds = {{-1, -1}};
    } else if (!seeds.empty()) {
        const auto parsed = ParseNumberList(Joined(seeds), 0, Int32Max, problem);
        if (!parsed) {
            return BadArgument("--seed", Joined(seeds),
                               problem + "; seeds are whole seconds from 0 to 2147483647, as a "
                                         "list and/or ranges like 1,5,9 or 1-100");
        }
        sweep.seeds = *parsed;
    } else if (!repetitions.empty()) {
        const auto count = ParseWholeNumber(repetitions, Int32Max);
        if (!count || *count < 1) {
            return BadArgument("--repetitions", repetitions,
                               "the repetitions are a whole number from 1 to 2147483647");
        }
        sweep.seeds = {{1, *count}};
    } else {
        sweep.seeds = {{clockSeconds, clockSeconds}};
    }

    const auto limit = ParseWholeNumber(generations, Int32Max);
    if (!limit || *limit < 1) {
        return BadArgument("--generations", generations,
                           "the generations are a whole number from 1 to 2147483647");
    }
    options.limits.generations = static_cast<std::int32_t>(*limit);
    const auto step = ParseWholeNumber(every, Int32Max);
    if (!step || *step < 1) {
        return BadArgument("--every", every, "a row every K generations, K from 1 to 2147483647");
    }
    options.limits.every = static_cast<std::int32_t>(*step);

    // Splits each item at its commas and switches on what it finds, so repeated options add up.
    // With extinct,still the first comma is at 7: the first piece is the 7 characters from 0, and
    // the next starts at 8. There find gives npos, and npos - 8 is longer than what is left, so
    // substr runs to the end. A trailing comma leaves an empty piece, which is refused.
    for (const std::string& item : stopWhen) {
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = item.find(',', start);
            const std::string condition = item.substr(start, comma - start);
            if (condition == "extinct") {
                options.limits.stopExtinct = true;
            } else if (condition == "still") {
                options.limits.stopStill = true;
            } else {
                return BadArgument("--stop-when", item, "the conditions are extinct and still");
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }

    options.jobs = DefaultJobs();
    if (!jobs.empty()) {
        const auto count = ParseWholeNumber(jobs, MostJobs);
        if (!count || *count < 1) {
            return BadArgument("--jobs", jobs, "the jobs are a whole number from 1 to 1024");
        }
        options.jobs = static_cast<int>(*count);
    }

    if (!shard.empty()) {
        const std::size_t slash = shard.find('/');
        // In 2/4 the slash is at 1, giving index 2 and count 4. Without a slash both stay unset
        // and the message below is used. A count of 0 needs no test of its own: an index of at
        // least 1 would be above it, so the last comparison refuses it.
        const auto index = slash == std::string::npos
                               ? std::nullopt
                               : ParseWholeNumber(shard.substr(0, slash), Int32Max);
        const auto count = slash == std::string::npos
                               ? std::nullopt
                               : ParseWholeNumber(shard.substr(slash + 1), Int32Max);
        if (!index || !count || *index < 1 || *index > *count) {
            return BadArgument("--shard", shard,
                               "a shard is I/N with whole numbers 1 <= I <= N, like 2/4");
        }
        sweep.shardIndex = *index;
        sweep.shardCount = *count;
    }

    if (!options.outputs.chart.path.empty()) {
        const auto format = ChartFormatOf(options.outputs.chart.path);
        if (!format) {
            return BadArgument("--chart", options.outputs.chart.path,
                               "a chart is a .png or .svg file, like sweep.png");
        }
        options.chartFormat = *format;
    }
    if (!chartSize.empty()) {
        const auto size = ParseChartSize(chartSize);
        if (!size) {
            return BadArgument("--chart-size", chartSize,
                               "the size is WIDTHxHEIGHT in pixels, each 1 to " +
                                   std::to_string(MostChartPixels) + ", like 1200x800");
        }
        if (options.outputs.chart.path.empty()) {
            return BadArgument("--chart-size", chartSize, "a size needs a --chart to draw");
        }
        options.chartSize = *size;
    }
    if (!options.outputs.picture.path.empty()) {
        // ChartFormatOf gives nothing for an extension it does not know, and an empty optional
        // never equals Png, so this one comparison refuses both .svg and unknown endings.
        if (ChartFormatOf(options.outputs.picture.path) != ChartFormat::Png) {
            return BadArgument("--picture", options.outputs.picture.path,
                               "the picture is a .png file, like sea.png");
        }
        // Asked only now that the chances, seeds and shard are all set; earlier, the count could
        // be of another sweep.
        if (sweep.Size() != 1) {
            return BadArgument("--picture", options.outputs.picture.path,
                               "the picture is of one run's sea, and this sweep makes " +
                                   std::to_string(sweep.Size()) +
                                   " runs; give one birth chance and one seed");
        }
    }
    // The picture needs the final sea as well, so either output makes the runs keep it.
    options.limits.keepFinalSea =
        !options.outputs.finalSea.path.empty() || !options.outputs.picture.path.empty();
    return std::nullopt;
}
