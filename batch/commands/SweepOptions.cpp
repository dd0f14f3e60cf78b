/*
 * Declares the sweep's command-line options with CLI11 and turns what was read into a settled
 * Options, or throws BadArgument naming the option at fault. The work comes in two steps: values
 * are checked one by one while CLI11 reads them, then functions returned by the three Add steps
 * settle what depends on several options together. AddSweepOptions chains those functions in a
 * fixed order, since the seeds settled by the experiment decide how many runs the later steps
 * count. The functions and the option callbacks hold references into the app and the Options, so
 * both must outlive them. Values that have no field of their own in Options sit in shared state
 * that the returned functions keep alive.
 */
#include "batch/commands/SweepOptions.h"

#include "batch/base/FileExtension.h"
#include "batch/base/NumberList.h"
#include "batch/cli/ChartOptions.h"
#include "batch/cli/Checks.h"
#include "batch/drawing/ChartData.h"
#include "batch/drawing/ChartKinds.h"
#include "batch/drawing/SeaPicture.h"
#include "batch/run/SettingTable.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <sched.h>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The upper bound for whole numbers read here where no narrower one applies; several help texts
// and messages spell it out as 2147483647, so they change with it.
constexpr std::int64_t Int32Max = 2147483647;
// Bounds --jobs as well as the default worked out by DefaultJobs; the help and the error message
// of --jobs repeat the number.
constexpr int MostJobs = 1024;
constexpr int MostThreads = 1024;

// Calls `use` with each comma-separated item of `text`.
void ForEachItem(const std::string& text, const std::function<void(const std::string&)>& use) {
    // For "extinct,still" the first pass cuts from 0 to the comma at 7, and the second starts at 8
    // and takes the rest. An empty text still gives one item, the empty string, so callers must
    // expect empty items.
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // On the last item `comma` is npos, and npos less `start` is a count far past the end,
        // which substr cuts back to what is left of the text.
        use(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return;
        }
        // After a trailing comma `start` equals the length of the text, which substr accepts: the
        // next pass hands on an empty item and ends.
        start = comma + 1;
    }
}

// "X,Y", whole numbers from 0.
std::optional<std::pair<std::int64_t, std::int64_t>> ParsePlace(const std::string& text) {
    // Serves twice: as the check of --place while the options are read, and again afterwards to
    // get the numbers, where the result is taken without a test.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    const auto x = ParseWholeNumber(text.substr(0, comma), Int32Max);
    const auto y = ParseWholeNumber(text.substr(comma + 1), Int32Max);
    if (!x || !y) {
        return std::nullopt;
    }
    return std::pair{*x, *y};
}

// "I/N", whole numbers with 1 <= I <= N.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseShard(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    const auto index = ParseWholeNumber(text.substr(0, slash), Int32Max);
    const auto count = ParseWholeNumber(text.substr(slash + 1), Int32Max);
    // The two comparisons also bound the count from below, since an index of at least 1 that is
    // not above the count makes the count at least 1. So 2/4 and 4/4 pass, while 0/4 and 5/4 do
    // not.
    if (!index || !count || *index < 1 || *index > *count) {
        return std::nullopt;
    }
    return std::pair{*index, *count};
}

// The cores this process may run on (a scheduler may give it fewer than the
// machine has).
int DefaultJobs() {
    cpu_set_t cores;
    // Stays 0 if the affinity call fails, which sends the count on to the standard library's
    // figure below.
    int count = 0;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        count = CPU_COUNT(&cores);
    }
    if (count <= 0) {
        // hardware_concurrency may itself return 0 when it cannot tell; the clamp then makes it 1,
        // so callers can divide the result among jobs without meeting zero cores.
        count = static_cast<int>(std::thread::hardware_concurrency());
    }
    return std::clamp(count, 1, MostJobs);
}

// The settings a sweep runs over: an option for each row of the settings
// table (SettingTable.h), in the order of --help, each reading its list of
// values into `sweep`. `declared` is given each row and its option as it is
// declared, before the option's own check of its values, to add what a
// concern needs of it.
void AddSweptSettings(CLI::App& app, Sweep& sweep,
                      const std::function<void(std::size_t, CLI::Option*)>& declared) {
    const std::span<const SettingRow> rows = SettingRows();
    // Row numbers are sorted rather than the rows, because the number is what SetValues,
    // `declared` and the comparison with SeedRow go by. Moving the rows themselves would tie
    // values to the wrong setting.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        order[row] = row;
    }
    std::sort(order.begin(), order.end(), [rows](std::size_t a, std::size_t b) {
        return rows[a].helpPlace < rows[b].helpPlace;
    });
    for (const std::size_t row : order) {
        // Refers to the row in the table, not to a copy, and the check below keeps that reference
        // until the options are read; the table must therefore outlive the app's reading.
        const SettingRow& setting = rows[row];
        CLI::Option* option = app.add_option_function<std::vector<std::string>>(
            setting.option,
            // Every list given to the option as one.
            [&sweep, row](const std::vector<std::string>& texts) {
                // The option may be given several times, and its texts arrive here together: "1-3"
                // and "5" become "1-3,5", which is stored in one call. Storing them one at a time
                // would make the result depend on whether SetValues adds or replaces.
                std::string joined;
                for (const std::string& text : texts) {
                    joined += (joined.empty() ? "" : ",") + text;
                }
                sweep.SetValues(row, joined);
            },
            setting.help);
        // Checks run in the order they were added, so one added by `declared` comes before the
        // parsing check below. With a fill that draws no seed, --seed is thus refused for the fill
        // before its list is looked at.
        declared(row, option);
        // A check returns an empty string to accept a value and the message to refuse it. Taking
        // no extra arguments means one text for each use of the option, so the words after it are
        // not swallowed as more lists.
        option
            ->check(Check(setting.option,
                          [&setting](const std::string& value) {
                              std::string problem;
                              return setting.parse(setting, value, problem) ? std::string()
                                                                            : problem;
                          }))
            ->allow_extra_args(false)
            // In --help, its values alone, whatever options exclude it.
            ->option_text("LIST ...")
            ->type_name("LIST");
    }
}

// The experiment: how the sea starts, its runs, how long they go and when
// they stop.
AfterReading AddExperiment(CLI::App& app, Options& options, std::int64_t clockSeconds) {
    // A reference into the caller's Options: the options declared below write through it long
    // after this function has returned.
    RunLimits& limits = options.limits;
    // --fill is read before the options that follow it.
    const auto onlyRandomDrawsASeed = [&fill = limits.fill](const std::string&) {
        // Looks at the fill when a seed is checked, not when the check is made. CLI11 handles
        // options in the order they were declared, so --seed 3 --fill sharks is refused just like
        // --fill sharks --seed 3. Declaring --fill after the settings would test the default fill
        // instead.
        return fill == Fill::Random ? std::string()
                                    : "only --fill random draws a seed; the other fills start "
                                      "the same every time";
    };

    // Static because the function returned below searches it by value, after this call has ended,
    // to name the fill in an error.
    static const std::map<std::string, Fill> fills{{"random", Fill::Random},
                                                   {"sharks", Fill::Sharks},
                                                   {"minnows", Fill::Minnows},
                                                   {"empty", Fill::Empty}};
    // IsMember does the refusing: CLI::Transformer leaves a name it does not know as it is. The
    // transformer then swaps the name for its enum value, which is what CLI11 stores in
    // `limits.fill`.
    CLI::Option* fill =
        app.add_option("--fill", limits.fill,
                       "How the sea starts: random, sharks, minnows or empty (default random). "
                       "Example: --fill sharks")
            ->transform(Check("--fill", CLI::IsMember(fills) & CLI::Transformer(fills),
                              "the fill is random, sharks, minnows or empty"))
            ->type_name("FILL");
    // Set by the callback below when the seed's row is declared. The returned function uses it
    // without a test, so the settings table must hold a row numbered SeedRow.
    CLI::Option* seeds = nullptr;
    // CLI11 writes to this number while reading, after this function has returned. The returned
    // function holds the shared pointer that keeps it alive, so it must be kept until the reading
    // is over, even if it were not to be called. Zero means that no repetitions were given, as the
    // least accepted is 1.
    auto repetitions = std::make_shared<std::int64_t>(0);
    // Capturing everything by reference is fine here, as the callback runs during this call and is
    // not stored.
    AddSweptSettings(app, options.sweep, [&](std::size_t row, CLI::Option* option) {
        if (row != SeedRow) {
            return;
        }
        // `check` returns the option itself, so this both adds the test of the fill and keeps the
        // option for `excludes` and for the count taken after reading.
        seeds = option->check(Check(option->get_name(), onlyRandomDrawsASeed));
        // Declared from inside the callback so that it comes straight after --seed in --help, and
        // once `seeds` is set, which `excludes` needs. The exclusion is reported in the words of
        // the conflict list in AddSweepOptions.
        app.add_option("--repetitions", *repetitions,
                       "Short for --seed 1-N. Example: --repetitions 100")
            ->transform(WholeNumber("--repetitions", 1, Int32Max,
                                    "the repetitions are a whole number from 1 to 2147483647",
                                    true))
            // Before the number is read (a transform goes first), like --seed's.
            ->transform(Check("--repetitions",
                              [onlyRandomDrawsASeed](const std::string& value) {
                                  return value.empty() ? std::string()
                                                       : onlyRandomDrawsASeed(value);
                              }))
            ->excludes(seeds)
            ->option_text("N")
            ->type_name("N");
    });
    // Both lists are kept in the order given, and pattern i is matched with place i once
    // everything is read. They are shared for the same reason as the repetitions.
    auto initials = std::make_shared<std::vector<std::string>>();
    auto places = std::make_shared<std::vector<std::string>>();
    CLI::Option* initial =
        app.add_option("--initial", *initials,
                       "Start every run from the sea in FILE instead of a fill, as --final-sea "
                       "writes it: an optional line starting with #, then a row of characters for "
                       "each row of the sea (100 rows of 100 for the default --size), . water, S "
                       "shark, M minnow; or a run-length pattern (x = W, y = H, rule = R, then "
                       "runs of . water, A shark, B minnow, b and o of a two-state pattern as "
                       "water and shark). The sea's size is read from the file (given --size, "
                       "they must agree). Without --seed, the random source is "
                       "a freshly started window's; with --seed S, the window's after Random Fish "
                       "pressed at second S. Example: --initial pattern.txt --chance 6 "
                       "--generations 3")
            ->allow_extra_args(false)
            ->option_text("FILE ...")
            ->type_name("FILE");
    app.add_option("--place", *places,
                   "Put the pattern of the --initial before it into a sea of --size filled by "
                   "--fill (default empty: open water), its top-left cell at column X "
                   "and row Y from the sea's top-left, from 0; a pattern going past an edge "
                   "wraps round to the other side, as the sea does. Several --initial FILE "
                   "--place X,Y may be given; a later pattern covers an earlier one. Example: "
                   "--size 500x500 --initial glider.rle --place 250,250")
        ->check(Check("--place",
                      [](const std::string& value) {
                          // Whatever passes here can be parsed again later without failing, which
                          // the returned function relies on when it takes the place's value.
                          return ParsePlace(value) ? std::string()
                                                   : "a place is X,Y, whole numbers from 0 to "
                                                     "2147483647, like 10,20";
                      }))
        ->allow_extra_args(false)
        ->needs(initial)
        // In --help, its value alone, whatever option it needs.
        ->option_text("X,Y ...")
        ->type_name("X,Y");
    app.add_option("--generations", limits.generations,
                   "The most generations a run makes, 1 to 2147483647 (default 1000). "
                   "Example: --generations 500")
        ->transform(WholeNumber("--generations", 1, Int32Max,
                                "the generations are a whole number from 1 to 2147483647"))
        ->type_name("N");
    app.add_option("--every", limits.every,
                   "A table row at generation 0, every K-th generation and the last (default 1). "
                   "Example: --every 10")
        ->transform(WholeNumber("--every", 1, Int32Max,
                                "a row every K generations, K from 1 to 2147483647"))
        ->type_name("K");
    app.add_option_function<std::vector<std::string>>(
           "--stop-when",
           [&stops = options.limits](const std::vector<std::string>& texts) {
               for (const std::string& text : texts) {
                   // Anything other than "extinct" sets the stop for a still sea, which is right
                   // only because the check below runs first and refuses other words. Conditions
                   // add up over repeated uses and are not cleared here.
                   ForEachItem(text, [&stops](const std::string& condition) {
                       (condition == "extinct" ? stops.stopExtinct : stops.stopStill) = true;
                   });
               }
           },
           "End a run early: extinct (either count at 0 or below) and/or still (a "
           "generation changed no cell). Example: --stop-when extinct,still")
        ->check(Check("--stop-when",
                      [](const std::string& value) {
                          // One unknown item spoils the whole text, since a false `known` stays
                          // false. An empty item counts as unknown, so "extinct," is refused for
                          // what follows its comma.
                          bool known = true;
                          ForEachItem(value, [&known](const std::string& condition) {
                              known = known && (condition == "extinct" || condition == "still");
                          });
                          return known ? std::string() : "the conditions are extinct and still";
                      }))
        ->allow_extra_args(false)
        ->type_name("CONDITIONS");

    // Runs once all options are read and settles where the sea comes from and which seeds the
    // sweep has. The option pointers belong to the app, which must still exist at that point.
    return [&options, repetitions, clockSeconds, seeds, fill, initials, places] {
        RunLimits& given = options.limits;
        bool overRandomFish = false; // patterns placed over the random fill
        if (!places->empty()) {
            // There is at least one place here, and --place needs --initial, so `initials` is not
            // empty and back() is valid. Two files with one place are refused, since the pairing
            // would be ambiguous.
            if (places->size() != initials->size()) {
                throw BadArgument("--initial", initials->back(),
                                  "with --place, each --initial FILE is followed by its --place "
                                  "X,Y");
            }
            // Without --fill, the patterns go into open water.
            const Fill around = fill->count() > 0 ? given.fill : Fill::Empty;
            // Noted now because `given.fill` becomes Fill::Given further down, and the choice of
            // seeds still has to know whether random fish surround the patterns.
            overRandomFish = around == Fill::Random;
            // The sea around the patterns is described by one cell value. A random fill has no
            // single value, so CellOfRandomFish marks it instead.
            options.placedFill = around == Fill::Random    ? CellOfRandomFish
                                 : around == Fill::Sharks  ? std::uint8_t{Shark}
                                 : around == Fill::Minnows ? std::uint8_t{Minnow}
                                                           : std::uint8_t{Empty};
            // The order of the command line is kept, which is what lets a later pattern cover an
            // earlier one.
            for (std::size_t i = 0; i < places->size(); ++i) {
                const auto [x, y] = ParsePlace((*places)[i]).value();
                options.placed.push_back({(*initials)[i], x, y});
            }
            // Clearing brings the option's count to 0, so the test below does not take --fill for
            // a second way to start the sea. The value has already been used by this point, and
            // clearing must not come before that.
            fill->clear(); // the fill is the sea's around the patterns
        } else if (initials->size() > 1) {
            throw BadArgument("--initial", (*initials)[1],
                              "a sea starts from one --initial, or from several each with its "
                              "--place X,Y");
        }
        if (!initials->empty()) {
            // Also set when patterns are placed: a filled `initial` is how the rest of this file
            // tells that the sea comes from files, including the handling of output faults in
            // AddSweepOptions.
            options.initial = initials->front();
        }
        if (!options.initial.empty()) {
            // Without places, a fill and a file each describe the whole sea, so having both is a
            // contradiction. With places the count was cleared above and this does not fire.
            if (fill->count() > 0) {
                // The fill as given (CLI11 keeps it transformed).
                const auto named = std::find_if(fills.begin(), fills.end(), [&](const auto& entry) {
                    // Looks the name up from the enum value. It is always found, because --fill
                    // was given and its transform lets through nothing but the names in this map.
                    return entry.second == given.fill;
                });
                throw BadArgument(fill->get_name(), named->first,
                                  "the sea starts either from a fill or from --initial, not both");
            }
            // A file holds one sea of one size, so a sweep over several values of --size has no
            // sea to start from for the others.
            const std::vector<SeaSide> sizes = options.sweep.Sizes();
            if (sizes.size() > 1) {
                throw BadArgument("--initial", options.initial,
                                  "a sea of one's own has one size, and --size gives " +
                                      std::to_string(sizes.size()));
            }
            // The sea itself is read when the sweep starts.
            given.fill = Fill::Given;
        }
        // A sea of one's own has a seed only when one is given.
        std::vector<NumberRange>& ranges = options.sweep.values[SeedRow];
        // The seed's list is replaced by the single value -1, meaning no seed. A sea that starts
        // the same each time then gives one run for each combination of the other settings,
        // instead of repeating itself.
        if (given.fill != Fill::Random && given.fill != Fill::Given) {
            ranges = {{-1, -1}};
        } else if (*repetitions > 0) {
            // Ranges include both ends: --repetitions 100 gives 1 to 100, a hundred seeds, just as
            // --seed 1-100 would.
            ranges = {{1, *repetitions}};
        } else if (seeds->count() == 0) {
            // With neither --seed nor --repetitions, a sea read whole from a file has no seed,
            // while a random fill takes the clock's second, also when it only surrounds placed
            // patterns. When --seed was given, no branch is taken and its own list stands.
            ranges = given.fill == Fill::Given && !overRandomFish
                         ? std::vector<NumberRange>{{-1, -1}}
                         : std::vector<NumberRange>{{clockSeconds, clockSeconds}};
        }
    };
}

// The kind of the sweep's chart: the one asked for (`asked`, a name), or
// the default for the sweep's shape, the sweep gathering its outcomes and
// survival for the kinds drawn from them. A kind that does not fit the
// sweep's settings is a bad argument.
ChartKind SweepChartKind(const std::string& asked, const Sweep& sweep) {
    const SweepShape shape = ShapeOf(sweep);
    // An asked name is looked up and used without a test, so it must already have been checked as
    // a known kind; an empty one means that none was asked for.
    const ChartKind kind =
        asked.empty() ? DefaultChartKind(shape, {true, true, true}) : *ChartKindOf(asked);
    // The default kind goes through the same test as an asked one, so whatever is returned fits
    // the sweep's settings.
    if (const std::optional<KindMisfit> misfit = ChartKindMisfit(kind, shape)) {
        throw BadArgument("--chart-kind", ChartKindName(kind), misfit->has + "; " + misfit->needs);
    }
    return kind;
}

// The files the tool writes, and the chart's size.
AfterReading AddOutputs(CLI::App& app, Options& options) {
    // An output's record holds its option name and its path. The name serves both to declare the
    // option and to report faults, so the two cannot drift apart, and an empty path means that the
    // output was not asked for.
    Outputs& outputs = options.outputs;
    app.add_option(outputs.table.option, outputs.table.path,
                   "The CSV table: chance,seed,generation,sharks,minnows,changed, after "
                   "width,height, minnows_to_live and sharks_to_eat where the sweep runs over "
                   "several of them (the summary and statistics likewise; default stdout). "
                   "Example: --out table.csv")
        ->type_name("FILE");
    app.add_option(outputs.summary.option, outputs.summary.path,
                   "A CSV summary, one row per run. Example: --summary summary.csv")
        ->type_name("FILE");
    app.add_flag("--outcome-columns", options.limits.outcomeColumns,
                 "The summary tells each run's outcome (sharks-gone, minnows-gone, both-gone, "
                 "still or coexisting), and for a run that coexists to its end the period and "
                 "amplitude of its shark count over its second half, in three columns after "
                 "the others. Example: --summary summary.csv --outcome-columns");
    app.add_option(outputs.finalSea.option, outputs.finalSea.path,
                   "The sea after each run's last generation as text, one character per cell "
                   "(. empty, S shark, M minnow), a line per row; for a FILE named *.rle, as "
                   "run-length patterns that cellular-automaton explorers open under the rule "
                   "that the rule command writes. Example: --final-sea sea.txt")
        ->type_name("FILE");
    // Kept so that --chart-size can be made to depend on it below.
    CLI::Option* chart =
        app.add_option(outputs.chart.option, outputs.chart.path,
                       "A chart of the sweep, PNG or SVG by the file's extension. One birth "
                       "chance: sharks and minnows against the generation, the mean across seeds "
                       "with a band from the lowest to the highest. Several: the mean over the "
                       "last half of each run against the birth chance, and the share of runs in "
                       "which each species died out. A sweep over two sea sizes or rules gets "
                       "lines of its own for each, in shades of the species' colours, and one "
                       "over more a panel for each (over several sizes the counts are shares of "
                       "the sea). Example: --chart sweep.png")
            ->check(ChartFileCheck(outputs.chart.option))
            ->type_name("FILE");
    // The size's need of --chart is left to CLI11 and worded by the conflict list in
    // AddSweepOptions. The kind and the measure are tested against the chart in the function
    // returned below.
    AddChartSizeOption(app, options.chartSize)->needs(chart)->group("Drawing");
    AddChartKindOption(app, options.chartKind)->group("Drawing");
    AddChartMeasureOption(app, options.chartMeasure)->group("Drawing");
    app.add_option(outputs.picture.option, outputs.picture.path,
                   "The sea after the last generation as the window paints it, a PNG of 5 x 5 "
                   "pixels a cell (500 x 500 for the default size; seas up to 2000 cells a "
                   "side); for a sweep of one run only. Example: --seed 7 --picture sea.png")
        ->check(Check(outputs.picture.option,
                      [](const std::string& value) {
                          // ChartFormatOf returns an optional, and an empty one compares unequal
                          // to Png, so an unknown extension is refused along with .svg.
                          return value.empty() || ChartFormatOf(value) == ChartFormat::Png
                                     ? std::string()
                                     : "the picture is a .png file, like sea.png";
                      }))
        ->type_name("FILE");

    app.add_option(outputs.animation.option, outputs.animation.path,
                   "An animation of the run's sea as the window paints it, GIF or WebP by the "
                   "file's extension: a frame at generation 0, every --frame-every K-th and the "
                   "last, looping forever; for a sweep of one run only. Example: --seed 7 "
                   "--generations 200 --animation sea.gif")
        ->check(Check(outputs.animation.option,
                      [](const std::string& value) {
                          // This lets the returned function take the format's value without a test
                          // for a path that is not empty.
                          return value.empty() || AnimationFormatOf(value)
                                     ? std::string()
                                     : "an animation is a .gif or .webp file, like sea.gif";
                      }))
        ->type_name("FILE");
    app.add_option(outputs.stats.option, outputs.stats.path,
                   "Statistics across the seeds, one CSV row per birth chance and recorded "
                   "generation: the runs that reached it, the mean, standard deviation, lowest "
                   "and highest of sharks and of minnows, and their exact sums. Example: --stats "
                   "stats.csv")
        ->type_name("FILE");
    app.add_option(outputs.survival.option, outputs.survival.path,
                   "Survival across the seeds, CSV: for each sea size, thresholds and birth "
                   "chance a row at generation 0 and at each generation where some run lost a "
                   "species, with the runs observed there and the share of them in which the "
                   "sharks, the minnows and both are still there, each with its 95% Wilson "
                   "interval. Example: --survival survival.csv")
        ->type_name("FILE");
    app.add_option(outputs.outcomes.option, outputs.outcomes.path,
                   "One CSV row per sea size, thresholds and birth chance: the runs, the share "
                   "of each outcome with its 95% Wilson interval, the quartiles of each "
                   "species' extinction generation, the mean and spread of each species' "
                   "density over the runs' second halves, and the median period. Example: "
                   "--outcomes outcomes.csv")
        ->type_name("FILE");
    app.add_option(outputs.spatial.option, outputs.spatial.path,
                   "The patterns of the sea, one CSV row per run and recorded generation: for "
                   "sharks and minnows their clusters (eight-connected, round the edges), the "
                   "largest, the mean cluster a cell belongs to, whether one wraps round the sea, "
                   "Moran's I over the eight neighbours and the correlation length; then the "
                   "shark-minnow neighbour pairs. Example: --spatial spatial.csv")
        ->type_name("FILE");
    app.add_option(outputs.clusters.option, outputs.clusters.path,
                   "The clusters' sizes, one CSV row per run, recorded generation, species and "
                   "bin of sizes 1, 2-3, 4-7, ... with its count. Example: --clusters "
                   "clusters.csv")
        ->type_name("FILE");
    app.add_flag("--resume", options.resume,
                 "Take up the sweep that the same command line began, from its last finished "
                 "run, in the files it wrote (--out FILE is needed); a sweep not begun yet "
                 "starts afresh. Example: --resume --out table.csv")
        ->group("Resuming");
    // Collects the look of the frames apart from Options, and is copied there once it has been
    // completed and tested. Being shared, it survives until CLI11 has written to it.
    auto look = std::make_shared<AnimationLook>();
    // The pointers are gathered so that one loop can refuse any of these settings when there is no
    // animation. The returned function captures the array by value, so it has its own copy.
    CLI::Option* frameSettings[] = {
        app.add_option("--frame-every", options.limits.frameEvery,
                       "A frame of the animation every K-th generation (default 1). Example: "
                       "--frame-every 10")
            ->transform(WholeNumber("--frame-every", 1, Int32Max,
                                    "a frame every K generations, K from 1 to 2147483647"))
            ->type_name("K")
            ->group("Drawing"),
        app.add_option("--cell-size", look->cellSize,
                       "The side of a cell in the animation, 1 to 10 pixels (default 5, as the "
                       "window paints it). Example: --cell-size 2")
            ->transform(WholeNumber("--cell-size", LeastCellSize, MostCellSize,
                                    "a cell is 1 to 10 pixels a side"))
            ->type_name("N")
            ->group("Drawing"),
        app.add_option("--frame-delay", look->frameDelayMs,
                       "The time between frames of the animation, 10 to 10000 milliseconds "
                       "(default 40; a GIF keeps it in hundredths of a second). Example: "
                       "--frame-delay 100")
            ->transform(WholeNumber("--frame-delay", LeastFrameDelayMs, MostFrameDelayMs,
                                    "the delay is 10 to 10000 milliseconds"))
            ->type_name("MS")
            ->group("Drawing"),
    };

    // Must run after the experiment's function: until the seeds are settled, the number of runs
    // that is tested here is not the final one.
    return [&options, look, frameSettings] {
        const Outputs& asked = options.outputs;
        for (CLI::Option* setting : frameSettings) {
            if (setting->count() > 0 && asked.animation.path.empty()) {
                throw BadArgument(setting->get_name(), setting->results().front(),
                                  "it sets the frames of an --animation, and none is asked for");
            }
        }
        if (!asked.animation.path.empty()) {
            // With one run there is one size, so taking the front of the sizes below is enough;
            // for more runs it would be unclear whose sea is shown.
            if (options.sweep.Size() != 1) {
                throw BadArgument(asked.animation.option, asked.animation.path,
                                  "an animation is of one run's sea, and this sweep makes " +
                                      std::to_string(options.sweep.Size()) +
                                      " runs; give one birth chance and one seed");
            }
            look->format = AnimationFormatOf(asked.animation.path).value();
            const SeaSide size = options.sweep.Sizes().front();
            look->width = size.width;
            look->height = size.height;
            const int most = look->format == AnimationFormat::Gif ? MostGifPixels : MostWebpPixels;
            // The limit is per side, so the longer side decides: 100 cells of 5 pixels make a
            // frame 500 pixels wide. The product is taken in 64 bits, as a large side times the
            // cell size could overflow an int before it was compared.
            if (std::int64_t{std::max(size.width, size.height)} * look->cellSize > most) {
                throw BadArgument(
                    asked.animation.option, asked.animation.path,
                    std::string(look->format == AnimationFormat::Gif ? "a GIF" : "a WebP") +
                        " frame is at most " + std::to_string(most) +
                        " pixels a side; this one is " +
                        std::to_string(std::int64_t{size.width} * look->cellSize) + "x" +
                        std::to_string(std::int64_t{size.height} * look->cellSize));
            }
            // Copied last, when format, size and cell size are known to fit together. Without an
            // animation this field is left as it was.
            options.limits.animation = *look;
        }
        if (!asked.chart.path.empty()) {
            options.chartFormat = ChartFormatOf(asked.chart.path).value();
        }
        if (!options.chartKind.empty() && asked.chart.path.empty()) {
            throw BadArgument("--chart-kind", options.chartKind, "a kind needs a --chart to draw");
        }
        if (!asked.chart.path.empty()) {
            // Set only when there is a chart, so elsewhere `drawnKind` is to be read together with
            // a chart path that is not empty, as the tests below do.
            options.drawnKind = SweepChartKind(options.chartKind, options.sweep);
        }
        // Outcomes passes whatever is drawn; any other measure needs a chart that came out as a
        // phase diagram. This has to follow the choice of `drawnKind`, which may be the default
        // kind and not one that was asked for.
        if (!options.chartMeasure.empty() &&
            *PhaseMeasureOf(options.chartMeasure) != PhaseMeasure::Outcomes &&
            (asked.chart.path.empty() || options.drawnKind != ChartKind::Phase)) {
            throw BadArgument("--chart-measure", options.chartMeasure,
                              "a measure colours the cells of a phase diagram: give --chart and "
                              "--chart-kind phase");
        }
        const std::int64_t runs = options.sweep.Size();
        if (!asked.picture.path.empty() && runs != 1) {
            throw BadArgument(asked.picture.option, asked.picture.path,
                              "the picture is of one run's sea, and this sweep makes " +
                                  std::to_string(runs) +
                                  " runs; give one birth chance and one seed");
        }
        if (!asked.picture.path.empty()) {
            const SeaSide size = options.sweep.Sizes().front();
            // The longer side is compared, so a narrow sea is refused as soon as one side is over
            // the limit.
            if (std::max(size.width, size.height) > MostPictureCells) {
                throw BadArgument(asked.picture.option, asked.picture.path,
                                  "a picture is of seas up to " + std::to_string(MostPictureCells) +
                                      " cells a side; this one is " + std::to_string(size.width) +
                                      "x" + std::to_string(size.height));
            }
        }
        // From here on the outputs asked for are turned into what the runs must keep or measure.
        // The picture is painted from the same last sea that --final-sea writes, so either one
        // asks for it to be kept.
        options.limits.keepFinalSea = !asked.finalSea.path.empty() || !asked.picture.path.empty();
        if (options.limits.outcomeColumns && asked.summary.path.empty()) {
            throw BadArgument("--outcome-columns", "without --summary",
                              "the outcome columns are the summary's; give --summary FILE too");
        }
        // Outcomes are gathered if anything uses them: the summary's extra columns, the survival
        // and outcome tables, or a chart of any kind but Lines.
        options.limits.outcomes =
            options.limits.outcomeColumns || !asked.survival.path.empty() ||
            !asked.outcomes.path.empty() ||
            (!asked.chart.path.empty() && options.drawnKind != ChartKind::Lines);
        options.limits.measureSpatial = !asked.spatial.path.empty();
        options.limits.measureClusters = !asked.clusters.path.empty();
        // Needs both outputs, the spatial patterns and the statistics, and reads `measureSpatial`,
        // so it must come after that is set.
        options.limits.patternsToParent =
            options.limits.measureSpatial && !asked.stats.path.empty();
    };
}

// How the runs are spread: over worker processes here, and over machines.
AfterReading AddParallelism(CLI::App& app, Options& options) {
    // The least value accepted is 1, which leaves the 0 set in AddSweepOptions free to mean that
    // the option was not given.
    app.add_option("--jobs", options.jobs,
                   "Runs side by side in worker processes, 1 to 1024 (default: the number of "
                   "cores). Example: --jobs 2")
        ->transform(
            WholeNumber("--jobs", 1, MostJobs, "the jobs are a whole number from 1 to 1024", true))
        ->type_name("N");
    app.add_option("--threads", options.limits.threads,
                   "Threads each run's generations use, 1 to 1024: the outputs are the same "
                   "for any number (default: the cores the jobs leave idle, for seas of a "
                   "million cells and more; smaller seas run on one). Example: --threads 4")
        ->transform(WholeNumber("--threads", 1, MostThreads,
                                "the threads are a whole number from 1 to 1024"))
        ->type_name("N");
    app.add_option_function<std::string>(
           "--shard",
           [&sweep = options.sweep](const std::string& text) {
               // An empty text is accepted and leaves the sweep's shard as it stands. For any
               // other, the check below has already made sure that it parses, so the value can be
               // taken directly.
               if (!text.empty()) {
                   std::tie(sweep.shardIndex, sweep.shardCount) = ParseShard(text).value();
               }
           },
           "Run only the I-th, (I+N)-th, (I+2N)-th... runs of the sweep, 1 <= I <= N. "
           "Example: --shard 2/4")
        ->check(Check("--shard",
                      [](const std::string& value) {
                          return value.empty() || ParseShard(value)
                                     ? std::string()
                                     : "a shard is I/N with whole numbers 1 <= I <= N, like 2/4";
                      }))
        ->type_name("I/N");
    // With overriding disabled, CLI11 refuses a value attached to the flag, as in --quiet=false.
    app.add_flag("--quiet", options.quiet, "No progress bar on stderr. Example: --quiet")
        ->disable_flag_override()
        ->group("Progress");

    return [&options, &app] {
        const int cores = DefaultJobs();
        // Must be settled before the threads are worked out, since `jobs` is the upper bound of
        // the clamp below and an upper bound of 0 under a lower one of 1 is undefined behaviour.
        if (options.jobs == 0) {
            options.jobs = cores;
        }
        // Not asked for: the cores left once each job has one, shared among
        // the runs that run side by side.
        options.limits.threadsAsked = app.count("--threads") > 0;
        if (!options.limits.threadsAsked) {
            // No more runs go side by side than there are runs or jobs: 3 runs under 8 jobs make
            // 3. The count of runs relies on the experiment's function having settled the seeds.
            const std::int64_t together =
                std::clamp<std::int64_t>(options.sweep.Size(), 1, options.jobs);
            // With 8 cores and 2 runs together each gets 4 threads, and with 3 together 8 / 3
            // gives 2. With 16 jobs on 8 cores the division gives 0, which is raised to 1. The
            // result cannot pass MostThreads, as the cores are already held to 1024.
            options.limits.threads = std::max(1, static_cast<int>(cores / together));
        }
    };
}

} // namespace

// To be called before the command line is read. The result pairs the function to run after reading
// with the wording for conflicts that CLI11 finds by itself; until that function has run, the
// options hold raw values, such as 0 jobs or seeds not yet chosen.
OptionChecks AddSweepOptions(CLI::App& app, Options& options, std::int64_t clockSeconds) {
    app.description("Runs the sea of sharks and minnows without a window, over birth chances and "
                    "seeds, and writes what each generation counted as a CSV table.");
    app.footer("Example: quorrin-batch --chance 1-10 --repetitions 20 --generations 500 "
               "--every 10 --stop-when extinct --out table.csv --summary summary.csv\n");

    options.jobs = 0; // not given: as many as there are cores
    // Each concern's options under its heading in --help (a few of them
    // under a heading of their own: see their declarations).
    app.option_defaults()->group("Experiment");
    // CLI11 copies the default group into an option when it is added, so each Add call must stay
    // directly after the line that sets its heading.
    const AfterReading experiment = AddExperiment(app, options, clockSeconds);
    app.option_defaults()->group("Outputs");
    const AfterReading outputs = AddOutputs(app, options);
    app.option_defaults()->group("Parallelism");
    const AfterReading parallelism = AddParallelism(app, options);
    // Sets the heading back, so that options added to the app after this call are not listed under
    // Parallelism.
    app.option_defaults()->group("Options");

    // The faults CLI11 finds between options, told as the tool tells a bad
    // argument: the option and value named, and what is allowed.
    const std::vector<Conflict> conflicts{{"--repetitions", "give either --seed or --repetitions"},
                                          {"--chart-size", "a size needs a --chart to draw"}};
    // The experiment goes first because it settles the seeds, and with them the number of runs
    // that both other functions use. Parallelism goes before the outputs, so that jobs and threads
    // are settled even if a fault in the outputs is put aside.
    return {[&options, experiment, parallelism, outputs] {
                experiment();
                parallelism();
                try {
                    outputs();
                } catch (const BadArgument& fault) {
                    // With a fill, a fault in the outputs ends the reading at once. With a sea
                    // from a file it is kept as text in `outputFault`, since the file, and with it
                    // the sea's size, is read only when the sweep starts. The outputs' function
                    // stopped where it threw, so the fields it sets after that point are
                    // unchanged, and whoever takes the options must look at `outputFault` before
                    // relying on them.
                    if (options.initial.empty()) {
                        throw;
                    }
                    options.outputFault = fault.what();
                }
            },
            conflicts};
}
