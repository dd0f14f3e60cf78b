#pragma once
// The first lines of the files a sweep writes, by which the tool tells a
// saved file's kind when it reads one back. The final seas have no line of
// their own: each run's sea starts with FinalSeaPrefix.

#include <string_view>

inline constexpr std::string_view TableHeader = "chance,seed,generation,sharks,minnows,changed\n";
inline constexpr std::string_view SummaryHeader =
    "chance,seed,generations,stopped,first_without_sharks,first_without_minnows,"
    "sharks_min,sharks_mean,sharks_max,minnows_min,minnows_mean,minnows_max\n";
// The summary asked for with each run's outcome: the same columns, then these.
inline constexpr std::string_view SummaryOutcomesHeader =
    "chance,seed,generations,stopped,first_without_sharks,first_without_minnows,"
    "sharks_min,sharks_mean,sharks_max,minnows_min,minnows_mean,minnows_max,"
    "outcome,period,amplitude\n";
inline constexpr std::string_view StatisticsHeader =
    "chance,generation,runs,sharks_mean,sharks_sd,sharks_min,sharks_max,"
    "minnows_mean,minnows_sd,minnows_min,minnows_max,"
    "sharks_sum,sharks_sum_squares,minnows_sum,minnows_sum_squares\n";
inline constexpr std::string_view FinalSeaPrefix = "# chance ";
