#pragma once
// The form of a chart: its file format and its size in pixels.

#include <optional>
#include <string>

// How a chart is written, told by its file name's extension (.png or .svg,
// in any case); nothing for any other.
enum class ChartFormat { Png, Svg };
std::optional<ChartFormat> ChartFormatOf(const std::string& path);

// A chart's size in pixels, "WIDTHxHEIGHT", each 1 to MostChartPixels;
// nothing for any other text.
struct ChartSize {
    int width = 1200;
    int height = 800;
};
constexpr int MostChartPixels = 10000;
std::optional<ChartSize> ParseChartSize(const std::string& text);
