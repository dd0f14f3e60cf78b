#pragma once
// The colours of a chart beyond the species' own (SeaPalette.h): chosen to
// be told apart in the common colour-vision deficiencies as in full colour.

#include <cstdint>

// The line of the runs behind each point: a grey that reads beside the
// species' red and teal without being taken for either.
constexpr std::uint32_t RunsChartRgb = 0x707070;
