#pragma once
// The colours of a chart beyond the species' own (SeaPalette.h): chosen to
// be told apart in the common colour-vision deficiencies as in full colour.

#include <cstdint>

// The line of the runs behind each point: a grey that reads beside the
// species' red and teal without being taken for either.
constexpr std::uint32_t RunsChartRgb = 0x707070;

// The outcomes of the runs in a phase diagram's cells, in the order of the
// outcomes file's columns: sharks gone, minnows gone, both gone, still,
// coexisting. From the palette of Okabe and Ito, whose colours stay apart
// for the red-green and the blue-yellow deficiencies and in grey: orange,
// sky blue, black, yellow and bluish green.
constexpr std::uint32_t OutcomeChartRgb[] = {0xE69F00, 0x56B4E9, 0x000000, 0xF0E442, 0x009E73};

// A measure's scale in a phase diagram's cells, from its lowest value to its
// highest: viridis, dark blue through green to yellow, which reads evenly
// and in order for the common colour-vision deficiencies and in grey. Its
// colours at nine even steps, between which it runs straight.
constexpr std::uint32_t MeasureScaleRgb[] = {0x440154, 0x482878, 0x3E4A89, 0x31688E, 0x26828E,
                                             0x1F9E89, 0x35B779, 0x6DCD59, 0xFDE725};
// A cell without a value of the measure.
constexpr std::uint32_t NoValueRgb = 0xD9D9D9;
