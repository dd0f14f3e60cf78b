/*
 * Turns a chart's file name and its size text into typed values, and gives nothing when either
 * does not fit.
 */
#include "batch/drawing/ChartFormat.h"

#include "batch/base/FileExtension.h"
#include "batch/base/NumberList.h"

std::optional<ChartFormat> ChartFormatOf(const std::string& path) {
    const std::string extension = LowerCaseExtension(path);
    if (extension == "png") {
        return ChartFormat::Png;
    }
    if (extension == "svg") {
        return ChartFormat::Svg;
    }
    return std::nullopt;
}

std::optional<ChartSize> ParseChartSize(const std::string& text) {
    // Splits at the first x, so "10x20x30" leaves "20x30" for the height.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        return std::nullopt;
    }
    const auto width = ParseWholeNumber(text.substr(0, x), MostChartPixels);
    const auto height = ParseWholeNumber(text.substr(x + 1), MostChartPixels);
    // Zero is ruled out here, as ParseWholeNumber is given only the upper bound.
    if (!width || !height || *width < 1 || *height < 1) {
        return std::nullopt;
    }
    return ChartSize{static_cast<int>(*width), static_cast<int>(*height)};
}
