#pragma once
// The sums of the autocorrelation by Fourier transforms (FFTW), internal to
// the simulation: SeaPatterns.cpp takes the radial autocorrelation from
// them, and the tests force a small sea through the transform in strips.

#include "sea/SeaPatterns.h"

#include <cstdint>
#include <memory>
#include <vector>

// With z a plane's cells as 0 and 1, sums[k] is the sum over the cells c and
// the displacements d of whole distance k (minimum images on the torus,
// rounded to the nearest) of z(c) z(c + d); counts[k] is the number of
// those displacements.
struct ShellSums {
    std::vector<std::int64_t> sums;
    std::vector<std::int64_t> counts;
};

// The transform takes the frequencies down the sea's columns in strips, as
// many at a time as TransformBudget holds (all in one strip in a sea of up
// to some 4000 x 4000 cells). As each strip transforms every column again,
// a sea takes no more than MostStrips of them, so that one of more than
// some 11,000 x 11,000 cells takes more than the budget: an eighth of its
// whole transform, a byte a cell.
constexpr std::uint64_t TransformBudget = std::uint64_t{128} << 20;
constexpr std::int32_t MostStrips = 8;

// Keeps its arrays and plans from one sea to the next of the same size.
class PlaneTransform {
public:
    PlaneTransform();
    ~PlaneTransform();
    PlaneTransform(const PlaneTransform&) = delete;
    PlaneTransform& operator=(const PlaneTransform&) = delete;

    // The sums out to the whole distance `reach`, at most half the shorter
    // side.
    ShellSums Sums(const SeaPlanes& sea, const std::uint64_t* plane, std::int32_t reach);

    // The bytes Sums takes at most for a width x height sea.
    static std::uint64_t Bytes(std::int32_t width, std::int32_t height);

private:
    struct Strips;
    std::unique_ptr<Strips> strips_;
};

// When above 0, every sea is transformed in strips of this many frequencies
// down its columns (the last strip perhaps fewer), whatever its memory; 0,
// as before any call, chooses them as above. Returns the one before.
std::int32_t UseStripFrequencies(std::int32_t frequencies);
