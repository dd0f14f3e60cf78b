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
inline constexpr std::string_view SurvivalHeader =
    "chance,generation,runs,sharks_alive,sharks_low,sharks_high,minnows_alive,minnows_low,"
    "minnows_high,both_alive,both_low,both_high\n";
inline constexpr std::string_view OutcomesHeader =
    "chance,runs,sharks_gone,sharks_gone_low,sharks_gone_high,minnows_gone,minnows_gone_low,"
    "minnows_gone_high,both_gone,both_gone_low,both_gone_high,still,still_low,still_high,"
    "coexisting,coexisting_low,coexisting_high,sharks_died,sharks_censored,"
    "sharks_extinction_q1,sharks_extinction_median,sharks_extinction_q3,minnows_died,"
    "minnows_censored,minnows_extinction_q1,minnows_extinction_median,minnows_extinction_q3,"
    "sharks_density_mean,sharks_density_sd,minnows_density_mean,minnows_density_sd,"
    "period_median\n";
inline constexpr std::string_view FinalSeaPrefix = "# chance ";
inline constexpr std::string_view SpatialHeader =
    "chance,seed,generation,"
    "sharks_clusters,sharks_largest,sharks_mean_cluster,sharks_spans,sharks_moran,"
    "sharks_correlation_length,"
    "minnows_clusters,minnows_largest,minnows_mean_cluster,minnows_spans,minnows_moran,"
    "minnows_correlation_length,fronts\n";
inline constexpr std::string_view ClustersHeader =
    "chance,seed,generation,species,size_from,size_to,clusters\n";
