/*
 * Both overloads make a Drawing for the one call and hand it the data's points; the one over
 * generations also says whether there were several runs.
 */
#include "batch/Chart.h"

#include "batch/Drawing.h"

std::string RenderChart(const ChartOverGenerations& data, const std::string& title, ChartSize size,
                        ChartFormat format) {
    return Drawing().chartOverGenerations(data.Points(), data.Runs() > 1, title, size, format);
}

std::string RenderChart(const ChartOverChances& data, const std::string& title, ChartSize size,
                        ChartFormat format) {
    return Drawing().chartOverChances(data.Points(), title, size, format);
}
