/*
 * Declares the options of the sweep and of its merge and chart commands to CLI11, reads the
 * arguments into an Options and refuses combinations that do not fit. Validators judge a value by
 * itself while CLI11 parses; closures returned by the Add functions then compare options with each
 * other and settle what was left open, such as seeds and jobs. A refusal travels as a BadArgument
 * to ParseCommandLine, which prints one line and returns 2. The closures have an order: saved-file
 * commands first, since they end the reading early, and the experiment before the outputs, whose
 * checks count the runs it settled.
 */
#include "batch/cli/Options.h"

#include "batch/base/FileExtension.h"
#include "batch/base/Interrupt.h"
#include "batch/base/MessageText.h"
#include "batch/base/NumberList.h"
#include "batch/drawing/ChartData.h"
#include "batch/drawing/SeaPicture.h"
#include "batch/run/SeaText.h"
#include "batch/run/SweptColumns.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <sched.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The help texts and messages below spell this limit out in digits, so a change here has to be
// made there too. It is 64 bits wide, like the bounds that WholeNumber and NumberList take.
constexpr std::int64_t Int32Max = 2147483647;
// Bounds both a given --jobs and the number DefaultJobs finds. The help text and the message of
// --jobs write 1024 out and have to follow a change.
constexpr int MostJobs = 1024;

// A bad argument: ends the reading of the command line with one line naming
// the option, the value given and what the option allows.
class BadArgument : public CLI::ParseError {
public:
    // For --jobs 0 the message reads "--jobs 0: the jobs are a whole number from 1 to 1024". As a
    // ParseError it passes up through CLI11's parse and reaches the same handler in
    // ParseCommandLine whether a validator or a later check threw it.
    BadArgument(const std::string& option, const std::string& value, const std::string& allowed)
        : CLI::ParseError("BadArgument", option + " " + ShortenedForMessage(value) + ": " + allowed,
                          2) {}
};

// A check of every value given to `option`: `allowed` returns nothing for a
// good value and, for a bad one, what the option allows; a bad value is a
// BadArgument. It adds nothing to --help.
CLI::Validator Check(std::string option, std::function<std::string(const std::string&)> allowed) {
    // The lambda owns copies of the name and the test, because CLI11 keeps the validator and calls
    // it during the parse, long after the function that declared the option has returned.
    return CLI::Validator(
        [option = std::move(option), allowed = std::move(allowed)](std::string& value) {
            // The fault is thrown instead of returned: CLI11 would wrap a returned text in a
            // ValidationError with wording of its own. The empty string returned further down is
            // how a CLI11 validator accepts a value.
            if (std::string what = allowed(value); !what.empty()) {
                throw BadArgument(option, value, what);
            }
            return std::string();
        },
        "");
}

// One of CLI11's own validators or transformers, with the tool's message
// about a bad value.
CLI::Validator Check(std::string option, CLI::Validator validator, std::string allowed) {
    return CLI::Validator(
        [option = std::move(option), validator = std::move(validator),
         allowed = std::move(allowed)](std::string& value) {
            // A transformer may rewrite `value` in place, so the text as typed is copied first for
            // the message to quote.
            const std::string given = value;
            if (!validator(value).empty()) {
                throw BadArgument(option, given, allowed);
            }
            return std::string();
        },
        "");
}

// A whole number from `lowest` to `highest`, written again in plain decimal
// for CLI11 to read (it would take a leading 0 for octal). With
// `emptyIsUnset` an empty value stands for the option not given, and is read
// as 0.
CLI::Validator WholeNumber(std::string option, std::int64_t lowest, std::int64_t highest,
                           std::string allowed, bool emptyIsUnset = false) {
    // Checking and rewriting sit in one validator, which therefore has to be attached with
    // transform(): check() would run it on a copy and the rewritten number would be lost.
    return CLI::Validator(
        [check = Check(std::move(option),
                       [=](const std::string& value) {
                           // With bounds 1 to 1024, "0" parses but falls below `lowest`, while
                           // "2000" is over the `highest` handed to the parser. Both end in the
                           // message `allowed`, as does an empty value unless `emptyIsUnset` is
                           // set.
                           const auto number = ParseWholeNumber(value, highest);
                           return (number && *number >= lowest) || (emptyIsUnset && value.empty())
                                      ? std::string()
                                      : allowed;
                       })](std::string& value) {
            check(value);
            // An empty value that passed stays empty, as there is no number to write. Otherwise
            // "010" becomes "10". The second parse has the wider limit INT64_MAX, so a text that
            // has just passed the check parses here as well, and the optional can be dereferenced.
            if (!value.empty()) {
                value = std::to_string(*ParseWholeNumber(value, INT64_MAX));
            }
            return std::string();
        },
        "");
}

// A list and/or ranges of whole numbers from `lowest` to `highest`; `what`
// tells what they are after the fault found.
CLI::Validator NumberList(std::string option, std::int64_t lowest, std::int64_t highest,
                          std::string what) {
    // Runs once for each value given, so in --seed 1,5 --seed x the message names x alone and not
    // the whole list. ParseNumberList tells the fault through `problem`, and `what` is added after
    // a semicolon.
    return Check(std::move(option), [=](const std::string& value) {
        std::string problem;
        return ParseNumberList(value, lowest, highest, problem) ? std::string()
                                                                : problem + "; " + what;
    });
}

// Every list given to a list option as one.
std::vector<NumberRange> ReadNumberList(const std::vector<std::string>& texts, std::int64_t lowest,
                                        std::int64_t highest) {
    // --seed 1,5,9 --seed 100-200 is joined to "1,5,9,100-200" and parsed in one go, so the parser
    // sees the option's values as a single list.
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : ",") + text;
    }
    std::string problem;
    // value() counts on the texts having passed NumberList with the same bounds. If the bounds of
    // an option's check and of its callback drift apart, this throws std::bad_optional_access,
    // which is not a ParseError and would escape the handlers of ParseCommandLine.
    return ParseNumberList(joined, lowest, highest, problem).value();
}

// Calls `use` with each comma-separated item of `text`.
void ForEachItem(const std::string& text, const std::function<void(const std::string&)>& use) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // At the last item `comma` is npos, and substr cuts the huge length down to the rest of
        // the text. In "extinct,still" the calls get (0, 7) and then everything from 8. Empty
        // items are passed on too: "a," gives "a" and "", and an empty text gives one empty item,
        // so `use` is called at least once.
        use(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return;
        }
        start = comma + 1;
    }
}

// The sizes of a --size list: "100x100,200x50".
std::optional<std::vector<SeaSide>> ParseSizeList(const std::string& text) {
    std::vector<SeaSide> sizes;
    bool good = true;
    ForEachItem(text, [&](const std::string& item) {
        const std::optional<RunSetting> size = ParseSeaSize(item);
        // ForEachItem cannot be stopped early, so a bad item is remembered here while the rest is
        // still walked. Once false, `good` stays false, and the sizes gathered so far are thrown
        // away.
        good = good && size.has_value();
        if (size) {
            sizes.push_back({size->width, size->height});
        }
    });
    if (!good) {
        return std::nullopt;
    }
    return sizes;
}

// "I/N", whole numbers with 1 <= I <= N.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseShard(const std::string& text) {
    // Splits at the first slash: "2/4" gives index 2 and count 4. "5/4" fails because the index is
    // above the count, and "0/4" because shards are counted from 1. With 1 <= I <= N the count
    // cannot be 0 either.
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    const auto index = ParseWholeNumber(text.substr(0, slash), Int32Max);
    const auto count = ParseWholeNumber(text.substr(slash + 1), Int32Max);
    if (!index || !count || *index < 1 || *index > *count) {
        return std::nullopt;
    }
    return std::pair{*index, *count};
}

// The cores this process may run on (a scheduler may give it fewer than the
// machine has).
int DefaultJobs() {
    cpu_set_t cores;
    int count = 0;
    // The call can fail, for instance when the kernel's mask has more cores than cpu_set_t holds.
    // `count` then stays 0 and the next step asks the standard library instead.
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        count = CPU_COUNT(&cores);
    }
    if (count <= 0) {
        count = static_cast<int>(std::thread::hardware_concurrency());
    }
    // hardware_concurrency may return 0 when it cannot tell, so the lower bound keeps at least one
    // worker. The upper bound holds the default to the same limit as a number given with --jobs.
    return std::clamp(count, 1, MostJobs);
}

// What a concern checks once the whole command line has been read, when its
// options depend on each other's values.
using AfterReading = std::function<void()>;

// The experiment: how the sea starts, its runs, how long they go and when
// they stop.
AfterReading AddExperiment(CLI::App& app, Options& options, std::int64_t clockSeconds) {
    // The options below are bound to fields of `options` by reference and written during the
    // parse, and the returned closure uses them again, so `options` has to outlive both.
    RunLimits& limits = options.limits;
    Sweep& sweep = options.sweep;
    // One range from 10 to 10, that is the single chance 10, which stands unless --chance replaces
    // it.
    sweep.chances = {{10, 10}};
    // --fill is read before the options that follow it.
    const auto onlyRandomDrawsASeed = [&fill = limits.fill](const std::string&) {
        // `fill` is a reference, looked at when --seed or --repetitions is validated, so --fill
        // sharks --seed 5 is refused whatever the order on the command line. --initial does not
        // trip this: it turns the fill into Given only in the closure below, after the parse.
        return fill == Fill::Random ? std::string()
                                    : "only --fill random draws a seed; the other fills start "
                                      "the same every time";
    };

    // Static, because the closure returned at the end looks up a fill's name here after this
    // function has returned.
    static const std::map<std::string, Fill> fills{{"random", Fill::Random},
                                                   {"sharks", Fill::Sharks},
                                                   {"minnows", Fill::Minnows},
                                                   {"empty", Fill::Empty}};
    // IsMember has to be part of the check: Transformer by itself lets a text it does not know
    // through unchanged, so a bare number could be read as a Fill. For a known name it puts the
    // enum's number in the text, which CLI11 then converts.
    CLI::Option* fill =
        app.add_option("--fill", limits.fill,
                       "How the sea starts: random, sharks, minnows or empty (default random). "
                       "Example: --fill sharks")
            ->transform(Check("--fill", CLI::IsMember(fills) & CLI::Transformer(fills),
                              "the fill is random, sharks, minnows or empty"))
            ->type_name("FILL");
    // The checks run in the order they are added, so a seed that the fill cannot use is told
    // before a fault in the list itself. Without extra arguments one --seed takes one list, and a
    // further list needs its own --seed. The pointer is kept for the exclusion below and for
    // telling later whether a seed was given at all.
    CLI::Option* seeds =
        app.add_option_function<std::vector<std::string>>(
               "--seed",
               [&ranges = sweep.seeds](const std::vector<std::string>& texts) {
                   ranges = ReadNumberList(texts, 0, Int32Max);
               },
               "For --fill random and --initial: the clock seconds Random Fish is seeded from, "
               "as a list and/or ranges, each 0 to 2147483647 (default: one run seeded from "
               "the clock now; with --initial, none). Example: --seed 1,5,9 --seed 100-200")
            ->check(Check("--seed", onlyRandomDrawsASeed))
            ->check(NumberList("--seed", 0, Int32Max,
                               "seeds are whole seconds from 0 to 2147483647, as a list and/or "
                               "ranges like 1,5,9 or 1-100"))
            ->allow_extra_args(false)
            ->option_text("LIST ...")
            ->type_name("LIST");
    // CLI11 writes to this number during the parse, after this function has returned. The closure
    // returned below holds the shared pointer and so keeps the number alive. 0 means that no
    // repetitions were asked for.
    auto repetitions = std::make_shared<std::int64_t>(0);
    // An empty value skips the check of the fill and is read as 0, the same as leaving the option
    // out. The exclusion of --seed is found by CLI11 itself and put into the tool's words in
    // ParseCommandLine, which relies on this being the sole excludes().
    app.add_option("--repetitions", *repetitions,
                   "Short for --seed 1-N. Example: --repetitions 100")
        ->transform(WholeNumber("--repetitions", 1, Int32Max,
                                "the repetitions are a whole number from 1 to 2147483647", true))
        // Before the number is read (a transform goes first), like --seed's.
        ->transform(Check("--repetitions",
                          [onlyRandomDrawsASeed](const std::string& value) {
                              return value.empty() ? std::string() : onlyRandomDrawsASeed(value);
                          }))
        ->excludes(seeds)
        ->option_text("N")
        ->type_name("N");
    app.add_option_function<std::vector<std::string>>(
           "--chance",
           [&chances = sweep.chances](const std::vector<std::string>& texts) {
               // The callback replaces the default chance instead of adding to it. The bounds 1
               // and 10 have to match those of the check, on which ReadNumberList relies.
               chances = ReadNumberList(texts, 1, 10);
           },
           "Birth chances in tenths, 1 to 10, as a list and/or ranges (default 10). "
           "Example: --chance 1-10 or --chance 2,5")
        ->check(NumberList("--chance", 1, 10,
                           "birth chances are tenths from 1 to 10, as a list and/or ranges like "
                           "1,5,9 or 1-10"))
        ->allow_extra_args(false)
        ->type_name("LIST");
    app.add_option_function<std::vector<std::string>>(
           "--size",
           [&sizes = sweep.sizes](const std::vector<std::string>& texts) {
               // What the list held before gives way to the sizes given. It cannot end up empty
               // here: a text that passed the check has at least one item, and each of its items
               // was a size. Later checks call front() on this list without looking.
               sizes.clear();
               for (const std::string& text : texts) {
                   const std::vector<SeaSide> listed = ParseSizeList(text).value();
                   sizes.insert(sizes.end(), listed.begin(), listed.end());
               }
               // std::unique drops equal neighbours only, hence the sort before it.
               // 200x200,50x50,50x50 ends as two sizes, and the order in which they were typed has
               // no effect on the sweep.
               std::sort(sizes.begin(), sizes.end());
               sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
           },
           "The sea's size in cells, WIDTHxHEIGHT, each side 3 to 100000, its edges wrapping "
           "around; a list for a sweep over sizes (default 100x100, the window's sea). "
           "Example: --size 50x50,200x200")
        ->check(Check("--size",
                      [](const std::string& value) {
                          return ParseSizeList(value)
                                     ? std::string()
                                     : "a size is WIDTHxHEIGHT, each side a whole number from 3 "
                                       "to 100000, as a list like 50x50,200x100";
                      }))
        ->allow_extra_args(false)
        ->type_name("LIST");
    app.add_option_function<std::vector<std::string>>(
           "--minnows-to-live",
           [&thresholds = sweep.minnowsToLive](const std::vector<std::string>& texts) {
               thresholds = ReadNumberList(texts, 0, LargestThreshold);
           },
           "The minnows a shark needs around it to live, 0 to 8, as a list and/or ranges "
           "(default 3: with fewer it starves). Example: --minnows-to-live 2-4")
        ->check(NumberList("--minnows-to-live", 0, LargestThreshold,
                           "a shark's neighbours are 0 to 8 minnows, as a list and/or ranges "
                           "like 2,3 or 1-4"))
        ->allow_extra_args(false)
        ->type_name("LIST");
    app.add_option_function<std::vector<std::string>>(
           "--sharks-to-eat",
           [&thresholds = sweep.sharksToEat](const std::vector<std::string>& texts) {
               thresholds = ReadNumberList(texts, 0, LargestThreshold);
           },
           "The sharks around a minnow that eat it, 0 to 8, as a list and/or ranges (default "
           "3: with fewer it lives). Example: --sharks-to-eat 3,4")
        ->check(NumberList("--sharks-to-eat", 0, LargestThreshold,
                           "a minnow's neighbours are 0 to 8 sharks, as a list and/or ranges "
                           "like 2,3 or 1-4"))
        ->allow_extra_args(false)
        ->type_name("LIST");
    // The parse stores just the name. The file is read in the closure below, when --size is known,
    // so the two options may come in either order.
    app.add_option("--initial", options.initial,
                   "Start every run from the sea in FILE instead of a fill, as --final-sea writes "
                   "it: an optional line starting with #, then a row of characters for each row "
                   "of the sea (100 rows of 100 for the default --size), . water, S shark, M "
                   "minnow; the sea's size must be --size. Without --seed, the random source is "
                   "a freshly started window's; with --seed S, the window's after Random Fish "
                   "pressed at second S. Example: --initial pattern.txt --chance 6 "
                   "--generations 3")
        ->type_name("FILE");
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
               // Conditions add up over repeated options and lists, since the flags are set to
               // true here and not cleared. An item other than "extinct" is taken for "still",
               // which holds because the check has let no third word through; a new condition
               // needs a branch here as well as a word in the check.
               for (const std::string& text : texts) {
                   ForEachItem(text, [&stops](const std::string& condition) {
                       (condition == "extinct" ? stops.stopExtinct : stops.stopStill) = true;
                   });
               }
           },
           "End a run early: extinct (either count at 0 or below) and/or still (a "
           "generation changed no cell). Example: --stop-when extinct,still")
        ->check(Check("--stop-when",
                      [](const std::string& value) {
                          // An unknown item turns this false for good. The empty item of
                          // "extinct," counts as unknown, so a trailing comma is refused.
                          bool known = true;
                          ForEachItem(value, [&known](const std::string& condition) {
                              known = known && (condition == "extinct" || condition == "still");
                          });
                          return known ? std::string() : "the conditions are extinct and still";
                      }))
        ->allow_extra_args(false)
        ->type_name("CONDITIONS");

    // The sea from --initial is dealt with first, because it changes the fill to Given and the
    // choice of seeds after it goes by that fill. The captured shared pointer also keeps the
    // repetitions alive through the parse.
    return [&options, repetitions, clockSeconds, seeds, fill] {
        RunLimits& given = options.limits;
        if (!options.initial.empty()) {
            // count() tells a fill that was typed from the default. Comparing the value would not,
            // as --fill random leaves the same value as no --fill.
            if (fill->count() > 0) {
                // The fill as given (CLI11 keeps it transformed).
                const auto named = std::find_if(fills.begin(), fills.end(), [&](const auto& entry) {
                    return entry.second == given.fill;
                });
                // `named` points at an entry whenever --fill was given, since its transform admits
                // only the names in the map.
                throw BadArgument(fill->get_name(), named->first,
                                  "the sea starts either from a fill or from --initial, not both");
            }
            // The file holds one sea, so several sizes cannot be met. This comes before the
            // reading, which takes its expected shape from the first size.
            const std::vector<SeaSide>& sizes = options.sweep.sizes;
            if (sizes.size() > 1) {
                throw BadArgument("--initial", options.initial,
                                  "a sea of one's own has one size, and --size gives " +
                                      std::to_string(sizes.size()));
            }
            std::string problem;
            SeaShape shape{sizes.front().width, sizes.front().height};
            // The shape goes in as the size expected, and a sea that differs from it fails with
            // the reason in `problem`.
            auto sea = ReadSeaText(options.initial, problem, shape);
            if (!sea) {
                // A sea of another size says so rather than where it first
                // differs from one of --size.
                SeaShape any{0, 0};
                // The second reading serves the message alone. With a shape of 0x0 it takes the
                // size that the file has: a 50x50 pattern under the default size gives "its sea is
                // 50x50 and --size is 100x100; give them equal". If it fails as well, the first
                // `problem` stands and this one is dropped.
                std::string anyProblem;
                if (ReadSeaText(options.initial, anyProblem, any)) {
                    problem = "its sea is " + std::to_string(any.width) + "x" +
                              std::to_string(any.height) + " and --size is " +
                              std::to_string(sizes.front().width) + "x" +
                              std::to_string(sizes.front().height) + "; give them equal";
                }
                throw BadArgument("--initial", options.initial, problem);
            }
            // Set only after the file was read well, and before the seeds are chosen just below.
            given.fill = Fill::Given;
            given.initialSea = std::move(*sea);
        }
        // A sea of one's own has a seed only when one is given.
        std::vector<NumberRange>& ranges = options.sweep.seeds;
        // A fill that draws nothing gets the single range -1 to -1, which lies outside what --seed
        // accepts and still counts as one run. No given seed is lost by this, as the check on
        // --seed has already refused one for these fills.
        if (given.fill != Fill::Random && given.fill != Fill::Given) {
            ranges = {{-1, -1}};
        } else if (*repetitions > 0) {
            // --repetitions 100 becomes the seeds 1 to 100, also for a sea from --initial. When
            // neither this branch nor the next applies, the ranges stay as the --seed callback
            // left them.
            ranges = {{1, *repetitions}};
        } else if (seeds->count() == 0) {
            // Without any seed option a given sea runs once with no seed, and a random one runs
            // once from the clock. The clock's value is passed in by the caller, so the reading
            // itself does not ask for the time.
            ranges = given.fill == Fill::Given
                         ? std::vector<NumberRange>{{-1, -1}}
                         : std::vector<NumberRange>{{clockSeconds, clockSeconds}};
        }
    };
}

// A chart's file: .png or .svg.
CLI::Validator ChartFileCheck(const std::string& option) {
    // For the sweep an empty name passes and means that no chart is wanted; the closure of
    // AddOutputs tests the path before it asks for the format.
    return Check(option, [](const std::string& value) {
        return value.empty() || ChartFormatOf(value)
                   ? std::string()
                   : "a chart is a .png or .svg file, like sweep.png";
    });
}

// A chart's size: WIDTHxHEIGHT.
CLI::Validator ChartSizeCheck() {
    // Shared by the sweep and the chart command. An empty value passes, and both callbacks then
    // leave the size as it was. The limit in the message comes from MostChartPixels, whereas the
    // help texts write 10000 out.
    return Check("--chart-size", [](const std::string& value) {
        return value.empty() || ParseChartSize(value)
                   ? std::string()
                   : "the size is WIDTHxHEIGHT in pixels, each 1 to " +
                         std::to_string(MostChartPixels) + ", like 1200x800";
    });
}

// The files the tool writes, and the chart's size.
AfterReading AddOutputs(CLI::App& app, Options& options) {
    // An output carries its option's name beside its path, so the declaration here and the errors
    // further down use the same name.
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
    app.add_option(outputs.finalSea.option, outputs.finalSea.path,
                   "The sea after each run's last generation as text, one character per cell "
                   "(. empty, S shark, M minnow), a line per row. Example: --final-sea sea.txt")
        ->type_name("FILE");
    // Kept so that --chart-size can be declared as needing it.
    CLI::Option* chart =
        app.add_option(outputs.chart.option, outputs.chart.path,
                       "A chart of the sweep, of one size and rule, PNG or SVG by the file's "
                       "extension. One birth "
                       "chance: sharks and minnows against the generation, the mean across seeds "
                       "with a band from the lowest to the highest. Several: the mean over the "
                       "last half of each run against the birth chance, and the share of runs in "
                       "which each species died out. Example: --chart sweep.png")
            ->check(ChartFileCheck(outputs.chart.option))
            ->type_name("FILE");
    // When --chart is missing, CLI11 throws a RequiresError, which ParseCommandLine reports as a
    // fault of --chart-size. It can name that option outright because this is the only needs()
    // declared; a second one would have to be told apart there.
    app.add_option_function<std::string>(
           "--chart-size",
           [&options](const std::string& text) {
               if (!text.empty()) {
                   options.chartSize = ParseChartSize(text).value();
               }
           },
           "The chart's size in pixels, WIDTHxHEIGHT, each 1 to 10000 (default 1200x800). "
           "Example: --chart-size 800x500")
        ->check(ChartSizeCheck())
        ->needs(chart)
        ->option_text("WxH")
        ->type_name("WxH");
    app.add_option(outputs.picture.option, outputs.picture.path,
                   "The sea after the last generation as the window paints it, a PNG of 5 x 5 "
                   "pixels a cell (500 x 500 for the default size; seas up to 2000 cells a "
                   "side); for a sweep of one run only. Example: --seed 7 --picture sea.png")
        ->check(Check(outputs.picture.option,
                      [](const std::string& value) {
                          // ChartFormatOf also knows SVG, so the comparison with Png is what keeps
                          // an .svg name out: a chart may be either, the picture may not.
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
    app.add_flag("--resume", options.resume,
                 "Take up the sweep that the same command line began, from its last finished "
                 "run, in the files it wrote (--out FILE is needed); a sweep not begun yet "
                 "starts afresh. Example: --resume --out table.csv");
    // Shared with the returned closure for the same reason as the repetitions: CLI11 writes the
    // cell size and the delay into it during the parse. It is copied into `options` only when an
    // animation is asked for.
    auto look = std::make_shared<AnimationLook>();
    // Gathered in an array so that the closure can put the same question to all three: was it
    // given without an animation? A new setting of the frames belongs in this list to be covered
    // by that check.
    CLI::Option* frameSettings[] = {
        app.add_option("--frame-every", options.limits.frameEvery,
                       "A frame of the animation every K-th generation (default 1). Example: "
                       "--frame-every 10")
            ->transform(WholeNumber("--frame-every", 1, Int32Max,
                                    "a frame every K generations, K from 1 to 2147483647"))
            ->type_name("K"),
        app.add_option("--cell-size", look->cellSize,
                       "The side of a cell in the animation, 1 to 10 pixels (default 5, as the "
                       "window paints it). Example: --cell-size 2")
            ->transform(WholeNumber("--cell-size", LeastCellSize, MostCellSize,
                                    "a cell is 1 to 10 pixels a side"))
            ->type_name("N"),
        app.add_option("--frame-delay", look->frameDelayMs,
                       "The time between frames of the animation, 10 to 10000 milliseconds "
                       "(default 40; a GIF keeps it in hundredths of a second). Example: "
                       "--frame-delay 100")
            ->transform(WholeNumber("--frame-delay", LeastFrameDelayMs, MostFrameDelayMs,
                                    "the delay is 10 to 10000 milliseconds"))
            ->type_name("MS"),
    };

    // Has to run after the experiment's closure, because the number of runs asked for here depends
    // on the seeds settled there.
    return [&options, look, frameSettings] {
        const Outputs& asked = options.outputs;
        for (CLI::Option* setting : frameSettings) {
            // --cell-size 2 without --animation is refused here. The test goes by count() because
            // the variables hold defaults, which do not show whether something was typed.
            if (setting->count() > 0 && asked.animation.path.empty()) {
                throw BadArgument(setting->get_name(), setting->results().front(),
                                  "it sets the frames of an --animation, and none is asked for");
            }
        }
        if (!asked.animation.path.empty()) {
            // Ten birth chances with one seed make ten runs and are refused; the message gives the
            // number, so the user sees how far the sweep is from a single run.
            if (options.sweep.Size() != 1) {
                throw BadArgument(asked.animation.option, asked.animation.path,
                                  "an animation is of one run's sea, and this sweep makes " +
                                      std::to_string(options.sweep.Size()) +
                                      " runs; give one birth chance and one seed");
            }
            // The option's check has let through only names with a known format, or an empty one,
            // which the condition above excludes, so value() has something to return.
            look->format = AnimationFormatOf(asked.animation.path).value();
            const SeaSide& size = options.sweep.sizes.front();
            look->width = size.width;
            look->height = size.height;
            const int most = look->format == AnimationFormat::Gif ? MostGifPixels : MostWebpPixels;
            // The longer side decides, as the limit holds for width and height alike. A sea of
            // 300x100 with cells of 5 pixels gives a frame of 1500x500, and 1500 is compared with
            // the limit of the format chosen.
            if (std::int64_t{std::max(size.width, size.height)} * look->cellSize > most) {
                throw BadArgument(
                    asked.animation.option, asked.animation.path,
                    std::string(look->format == AnimationFormat::Gif ? "a GIF" : "a WebP") +
                        " frame is at most " + std::to_string(most) +
                        " pixels a side; this one is " +
                        std::to_string(std::int64_t{size.width} * look->cellSize) + "x" +
                        std::to_string(std::int64_t{size.height} * look->cellSize));
            }
            // Copied last, when the format and the sea's size have joined the cell size and delay
            // from the command line.
            options.limits.animation = *look;
        }
        // The format is worked out only for a chart that is wanted. The limit after it is on
        // combinations of size and rule, not on runs, so many seeds and chances do not count
        // against it.
        if (!asked.chart.path.empty()) {
            options.chartFormat = ChartFormatOf(asked.chart.path).value();
            const std::int64_t settings =
                static_cast<std::int64_t>(options.sweep.Settings().size());
            if (settings > MostChartSettings) {
                throw BadArgument(asked.chart.option, asked.chart.path,
                                  "a chart tells at most " + std::to_string(MostChartSettings) +
                                      " sea sizes and rules apart; this sweep runs over " +
                                      std::to_string(settings));
            }
        }
        // The number of runs is tested before the sea's size, since the size looked at next is
        // simply the first in the list and tells about the picture only when there is a single
        // run.
        const std::int64_t runs = options.sweep.Size();
        if (!asked.picture.path.empty() && runs != 1) {
            throw BadArgument(asked.picture.option, asked.picture.path,
                              "the picture is of one run's sea, and this sweep makes " +
                                  std::to_string(runs) +
                                  " runs; give one birth chance and one seed");
        }
        if (!asked.picture.path.empty()) {
            const SeaSide& size = options.sweep.sizes.front();
            if (std::max(size.width, size.height) > MostPictureCells) {
                throw BadArgument(asked.picture.option, asked.picture.path,
                                  "a picture is of seas up to " + std::to_string(MostPictureCells) +
                                      " cells a side; this one is " + std::to_string(size.width) +
                                      "x" + std::to_string(size.height));
            }
        }
        // No option sets this directly. It is true when the text file or the picture needs the
        // last sea, and an output added later that uses that sea has to be named here too.
        options.limits.keepFinalSea = !asked.finalSea.path.empty() || !asked.picture.path.empty();
    };
}

// How the runs are spread: over worker processes here, and over machines.
AfterReading AddParallelism(CLI::App& app, Options& options) {
    // An empty value is read as 0, the same value ParseCommandLine puts there beforehand, and the
    // closure below replaces it with a number found from the cores.
    app.add_option("--jobs", options.jobs,
                   "Runs side by side in worker processes, 1 to 1024 (default: the number of "
                   "cores). Example: --jobs 2")
        ->transform(
            WholeNumber("--jobs", 1, MostJobs, "the jobs are a whole number from 1 to 1024", true))
        ->type_name("N");
    app.add_option_function<std::string>(
           "--shard",
           [&sweep = options.sweep](const std::string& text) {
               if (!text.empty()) {
                   // "2/4" sets index 2 and count 4, which stands for runs 2, 6, 10 and so on.
                   // value() relies on the check having accepted the same text; an empty one
                   // leaves the sweep's own values alone.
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
    // With the override disabled, --quiet=false is an error instead of a way to turn the flag off.
    app.add_flag("--quiet", options.quiet, "No progress bar on stderr. Example: --quiet")
        ->disable_flag_override();

    return [&options] {
        // The cores are counted here, after the parse, so that a number given with --jobs takes
        // their place, and merge and chart, which leave before this runs, do not ask for them.
        if (options.jobs == 0) {
            options.jobs = DefaultJobs();
        }
    };
}

// The commands on a sweep's saved files, instead of a sweep: merge and chart.
// Each takes its own options only.
AfterReading AddSavedFileCommands(CLI::App& app, Options& options) {
    // The request is filled during the parse and held alive by the returned closure. It reaches
    // `options` only if the merge command was named, and that is how ParseCommandLine tells a
    // merge from a sweep.
    auto merge = std::make_shared<MergeRequest>();
    CLI::App* mergeCommand = app.add_subcommand(
        "merge", "Join the shards' tables, summaries, final seas or statistics of one sweep "
                 "(told by their first lines) into exactly the file the whole sweep writes, with "
                 "its record FILE.json; or, with --check, list the runs missing. Example: "
                 "quorrin-batch merge --out table.csv table-1.csv table-2.csv");
    CLI::Option* out = mergeCommand
                           ->add_option("--out", merge->out,
                                        "The merged file. Example: merge --out table.csv "
                                        "table-1.csv table-2.csv")
                           ->type_name("FILE");
    // The closure asks how often --check was given, not whether it is true. Refusing --check=false
    // keeps the two in agreement.
    CLI::Option* check =
        mergeCommand
            ->add_flag("--check", merge->check,
                       "Write nothing: list on stdout the runs (chance, seed) that are missing or "
                       "incomplete; status 0 when the sweep is complete, 1 when not. Example: "
                       "merge --check table-*.csv")
            ->disable_flag_override();
    mergeCommand->add_option("IN", merge->inputs, "The shards' files, each with its record")
        ->type_name("IN ...");

    auto chart = std::make_shared<ChartRequest>();
    CLI::App* chartCommand = app.add_subcommand(
        "chart", "Draw the chart of a sweep from its saved tables (the whole sweep's, or every "
                 "shard's, in any order; summaries may be given too): the chart that the sweep "
                 "itself draws. Example: quorrin-batch chart --chart sweep.png table-*.csv");
    CLI::Option* chartFile = chartCommand
                                 ->add_option("--chart", chart->chart,
                                              "The chart, PNG or SVG by the file's extension. "
                                              "Example: --chart sweep.png")
                                 ->check(ChartFileCheck("--chart"))
                                 ->type_name("FILE");
    chartCommand
        ->add_option_function<std::string>(
            "--chart-size",
            [chart](const std::string& text) {
                if (!text.empty()) {
                    chart->size = ParseChartSize(text).value();
                }
            },
            "The chart's size in pixels, WIDTHxHEIGHT, each 1 to 10000 (default 1200x800). "
            "Example: --chart-size 800x500")
        ->check(ChartSizeCheck())
        ->option_text("WxH")
        ->type_name("WxH");
    chartCommand->add_option("IN", chart->inputs, "The sweep's saved tables, each with its record")
        ->type_name("IN ...");

    // `app` is captured by reference and is a local of ParseCommandLine, so this closure must not
    // be called after that function has returned.
    return [&app, &options, merge, mergeCommand, out, check, chart, chartCommand, chartFile] {
        if (mergeCommand->parsed() || chartCommand->parsed()) {
            // The sweep's options have no say here.
            for (const CLI::Option* option : app.get_options()) {
                if (option->count() > 0) {
                    throw BadArgument(option->get_name(), option->results().front(),
                                      "merge and chart take only their own options, after them");
                }
            }
        }
        if (mergeCommand->parsed()) {
            // Exactly one of the two must be given. Both together and neither have separate
            // messages; with neither there is no value to quote, so "(not given)" stands in its
            // place.
            if (out->count() > 0 && check->count() > 0) {
                throw BadArgument("--out", merge->out,
                                  "merge either writes --out FILE or lists the runs missing "
                                  "(--check), not both");
            }
            if (out->count() == 0 && check->count() == 0) {
                throw BadArgument("--out", "(not given)",
                                  "merge writes the merged file to --out FILE, or lists the runs "
                                  "missing with --check");
            }
            // From here on ParseCommandLine sees a saved-file command and skips the sweep's
            // checks.
            options.merge = *merge;
        }
        if (chartCommand->parsed()) {
            if (chartFile->count() == 0) {
                throw BadArgument("--chart", "(not given)",
                                  "chart draws into --chart FILE, a .png or .svg file");
            }
            chart->format = ChartFormatOf(chart->chart).value();
            options.chart = *chart;
        }
    };
}

} // namespace

// Returns nothing when the caller should go on with the filled `options`, and otherwise the status
// to exit with: 0 after --help or --version, 2 after a bad argument, 130 after an interruption.
// After a status, `options` may be half filled.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, std::int64_t clockSeconds,
                                    Options& options) {
    CLI::App app{"Runs the sea of sharks and minnows without a window, over birth chances and "
                 "seeds, and writes what each generation counted as a CSV table.",
                 "quorrin-batch"};
    // QUORRIN_VERSION has to be a string literal, as it is joined to the text before it at compile
    // time.
    app.set_version_flag("--version", "quorrin-batch " QUORRIN_VERSION);
    app.footer("Example: quorrin-batch --chance 1-10 --repetitions 20 --generations 500 "
               "--every 10 --stop-when extinct --out table.csv --summary summary.csv\n");

    options.jobs = 0; // not given: as many as there are cores
    // These closures have to live through the parse even though they are called after it: they own
    // the variables that --repetitions, the animation's settings and the merge and chart commands
    // write to. Dropping one of them early would leave CLI11 with a dangling reference.
    const AfterReading experiment = AddExperiment(app, options, clockSeconds);
    const AfterReading outputs = AddOutputs(app, options);
    const AfterReading parallelism = AddParallelism(app, options);
    const AfterReading savedFiles = AddSavedFileCommands(app, options);

    // The faults CLI11 finds between options, told as the tool tells a bad
    // argument: the option and value named, and what is allowed.
    const auto conflict = [&app](const std::string& option, const std::string& allowed) {
        // CLI11's own exception does not carry the value in a form the message could use, so it is
        // fetched from the option; when the option has no value, the message is built with an
        // empty one.
        const CLI::results_t& given = app.get_option(option)->results();
        return BadArgument(option, given.empty() ? std::string() : given.front(), allowed);
    };
    // Two nested blocks are needed: a BadArgument thrown inside a catch clause is not seen by the
    // other clauses of the same try, so the conflicts translated in the inner one have to be
    // caught by the outer one.
    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::ExcludesError&) {
            throw conflict("--repetitions", "give either --seed or --repetitions");
        } catch (const CLI::RequiresError&) {
            throw conflict("--chart-size", "a size needs a --chart to draw");
        }
        // Runs first, as it refuses sweep options given with merge or chart. When one of these was
        // named, the function returns before the sweep's closures, so no initial sea is read and
        // `jobs` stays 0.
        savedFiles();
        if (options.merge || options.chart) {
            return std::nullopt;
        }
        // Settles the fill and the seeds, without which outputs() would count the wrong number of
        // runs. parallelism() touches just the jobs and does not depend on its place between them.
        experiment();
        parallelism();
        outputs();
    } catch (const CLI::CallForHelp& help) {
        // Help and version requests are ParseErrors as well in CLI11, so their handlers must stand
        // before the general one, or --help would be reported as a bad argument with status 2.
        // exit() prints the text and returns 0.
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        // A stop signal while a file was read (--initial, a pipe whose
        // writer never came) ends the tool as a stop does.
        if (interruptRequested) {
            std::cerr << "quorrin-batch: interrupted; nothing is written\n";
            return 130;
        }
        // CLI11's own faults, such as an unknown option, end here too and get the same form and
        // status as a BadArgument, whatever exit code the exception carries.
        std::cerr << "quorrin-batch: " << ShortenedForMessage(error.what()) << " (see --help)\n";
        return 2;
    }
    return std::nullopt;
}
