#pragma once
// The chart's options, which the sweep and the chart command share: the
// check of a chart's file name, --chart-size, --chart-kind and
// --chart-measure.

#include "batch/drawing/ChartFormat.h"

#include <CLI/CLI.hpp>

#include <string>

// A chart's file, the value of `option`: .png or .svg.
CLI::Validator ChartFileCheck(const std::string& option);

// --chart-size WxH on `app`, read into `size`.
CLI::Option* AddChartSizeOption(CLI::App& app, ChartSize& size);

// --chart-kind lines|phase|survival|sizes on `app`, its name read into `kind`.
CLI::Option* AddChartKindOption(CLI::App& app, std::string& kind);

// --chart-measure outcomes|sharks-density|... on `app`, its name read into
// `measure`.
CLI::Option* AddChartMeasureOption(CLI::App& app, std::string& measure);
