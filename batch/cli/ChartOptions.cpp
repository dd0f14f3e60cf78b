/*
 * Declares the chart options on whichever command's app is passed in, each with a check that
 * refuses a bad value while the command line is read. The size is parsed into its type here, while
 * kind and measure are stored as the names given. The variables are bound by reference, so they
 * must outlive the parsing.
 */
#include "batch/cli/ChartOptions.h"

#include "batch/cli/Checks.h"
#include "batch/drawing/ChartKinds.h"

// The check goes by ChartFormatOf on the name alone and opens nothing; an empty name passes.
CLI::Validator ChartFileCheck(const std::string& option) {
    return Check(option, [](const std::string& value) {
        return value.empty() || ChartFormatOf(value)
                   ? std::string()
                   : "a chart is a .png or .svg file, like sweep.png";
    });
}

CLI::Option* AddChartSizeOption(CLI::App& app, ChartSize& size) {
    return app
        .add_option_function<std::string>(
            "--chart-size",
            [&size](const std::string& text) {
                // An empty value leaves the size as the caller set it.
                if (!text.empty()) {
                    // CLI11 runs the check below before this callback, so text that ParseChartSize
                    // refuses does not get here and value() has a size to return.
                    size = ParseChartSize(text).value();
                }
            },
            "The chart's size in pixels, WIDTHxHEIGHT, each 1 to 10000 (default 1200x800). "
            "Example: --chart-size 800x500")
        ->check(Check("--chart-size",
                      [](const std::string& value) {
                          // Must accept no more than the callback can handle: an empty text or one
                          // that ParseChartSize reads.
                          return value.empty() || ParseChartSize(value)
                                     ? std::string()
                                     : "the size is WIDTHxHEIGHT in pixels, each 1 to " +
                                           std::to_string(MostChartPixels) + ", like 1200x800";
                      }))
        ->option_text("WxH")
        ->type_name("WxH");
}

CLI::Option* AddChartKindOption(CLI::App& app, std::string& kind) {
    return app
        .add_option("--chart-kind", kind,
                    "What the chart shows: lines (the counts over the generations, or over the "
                    "birth chances), phase (the outcomes over two settings), survival (the runs "
                    "in which each species is alive, generation by generation) or sizes (the "
                    "runs' ends against the sea's size). By default a phase diagram where the "
                    "outcomes of a sweep over two settings are given, else the lines. "
                    "Example: --chart-kind phase")
        ->type_name("KIND")
        ->check(Check("--chart-kind", [](const std::string& value) {
            // Asks the same lookup that gives a name its kind, so the names accepted here cannot
            // drift from those it knows.
            return ChartKindOf(value) ? std::string() : std::string(ChartKindsAllowed);
        }));
}

CLI::Option* AddChartMeasureOption(CLI::App& app, std::string& measure) {
    return app
        .add_option("--chart-measure", measure,
                    "What colours the cells of a phase diagram: the shares of the runs' "
                    "outcomes (outcomes, the default), or on a colour scale with its key the "
                    "mean density of the sharks or the minnows (sharks-density, "
                    "minnows-density), the median generation they died out at "
                    "(sharks-extinction, minnows-extinction) or the median period (period). "
                    "Example: --chart-measure minnows-density")
        ->type_name("MEASURE")
        ->check(Check("--chart-measure", [](const std::string& value) {
            // As for the kind, PhaseMeasureOf decides which names are good, and
            // PhaseMeasuresAllowed is only the wording of the refusal.
            return PhaseMeasureOf(value) ? std::string() : std::string(PhaseMeasuresAllowed);
        }));
}
