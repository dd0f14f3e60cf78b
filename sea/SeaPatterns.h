#pragma once
// The patterns of a sea, measured on its bit planes: the clusters of each
// species (eight-connected on the torus, as the rule's neighbourhood is),
// whether one of them wraps around the sea, the spatial autocorrelation at
// lag 1 (Moran's I over the eight neighbours), the correlation length from
// the radially averaged autocorrelation, and the length of the fronts
// between sharks and minnows.
//
// The measures read planes laid out as PlaneSeaInternal.h says (bit i of
// word r of column x is the cell at row 64 r + i; word r of column x is
// plane[r * width + x]; the rows past the last are 0), so that they work on
// any sea kept that way.

#include <cstdint>
#include <memory>
#include <vector>

// The planes of a sea, as PlaneSeaInternal.h lays them out.
struct SeaPlanes {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t wordRows = 0; // (height + 63) / 64
    const std::uint64_t* sharks = nullptr;
    const std::uint64_t* minnows = nullptr;
};

// The planes of the process's one plane sea (PlaneSea.h), as they are now.
SeaPlanes PresentPlanes();

// The clusters of one species.
struct ClusterCensus {
    std::int64_t clusters = 0;
    std::int64_t largest = 0; // the cells of the largest cluster; 0 without fish
    // The mean size of the cluster a cell belongs to: the sum of the squares
    // of the sizes over the sum of the sizes; 0 without fish.
    double meanCluster = 0;
    // Some cluster wraps around the sea: it holds a loop that goes round the
    // torus, left to right or top to bottom.
    bool spans = false;
    bool spansAcross = false; // round it left to right
    bool spansDown = false;   // round it top to bottom
    // sizeBins[k]: the clusters of 2^k to 2^(k+1) - 1 cells, up to the bin of
    // the largest cluster; empty without fish.
    std::vector<std::int64_t> sizeBins;
};

// The measures of one species.
struct SpeciesPatterns {
    ClusterCensus clusters;
    // Moran's I of the species' cells over the eight neighbours on the
    // torus; NaN when every cell is alike (all of the species or none).
    double moran = 0;
    // Where the radially averaged autocorrelation of the species' cells
    // first falls below 1/e, interpolated linearly between the whole
    // distances either side; NaN when every cell is alike or it stays above
    // 1/e out to half the shorter side.
    double correlationLength = 0;
};

struct SeaPatterns {
    SpeciesPatterns sharks;
    SpeciesPatterns minnows;
    // The pairs of neighbouring cells of which one is a shark and the other
    // a minnow: the length of the fronts between them.
    std::int64_t fronts = 0;
};

// The ordered pairs of neighbouring cells both set in `plane` (each pair of
// neighbours counts twice, once from either cell).
std::int64_t NeighbourPairs(const SeaPlanes& sea, const std::uint64_t* plane);
// The unordered pairs of neighbouring cells of which one is a shark and the
// other a minnow.
std::int64_t FrontPairs(const SeaPlanes& sea);
// Moran's I over the eight neighbours of a field of `cells` cells of which
// `set` are set, with `pairs` ordered pairs of neighbours both set; NaN when
// set is 0 or cells.
double MoranOf(std::int64_t cells, std::int64_t set, std::int64_t pairs);
// The distance at which `radial` (the autocorrelation at the whole distances
// 0, 1, 2, ..., radial[0] being 1) first falls below 1/e, interpolated
// linearly; NaN when it never does.
double CorrelationLengthOf(const std::vector<double>& radial);
// The whole distance (rounded to the nearest) of a displacement whose square
// is `squared`.
std::int64_t ShellOf(std::int64_t squared);

// Makes the measures, keeping its working memory (the union-find of the
// runs, the transform's array and its plans) from one sea to the next of the
// same size.
class PatternMeter {
public:
    PatternMeter();
    ~PatternMeter();
    PatternMeter(const PatternMeter&) = delete;
    PatternMeter& operator=(const PatternMeter&) = delete;

    // The bytes the measures of a width x height sea take at most, besides
    // the sea itself.
    static std::uint64_t Bytes(std::int32_t width, std::int32_t height);

    // Every measure of the sea.
    SeaPatterns Measure(const SeaPlanes& sea);

    // The clusters of one plane of the sea. Labels the pieces of each column
    // a word holds, a row of words at a time, by union-find as a plane
    // without its wraps, then joins the last column to the first and the last
    // row to the first in a union-find of the clusters at the edges alone.
    ClusterCensus Clusters(const SeaPlanes& sea, const std::uint64_t* plane);

    // The autocorrelation of the plane's cells on the torus, averaged over
    // the displacements of each whole distance 0 to half the shorter side
    // (minimum images, distances rounded to the nearest): the covariance of
    // the cells a displacement apart over their variance. Empty when every
    // cell is alike.
    std::vector<double> RadialAutocorrelation(const SeaPlanes& sea, const std::uint64_t* plane);

    // The same out to the whole distance `reach` (at most half the shorter
    // side), from the pairs of cells a displacement apart counted on the
    // planes, without a transform: one pass over the planes a displacement.
    std::vector<double> NearRadialAutocorrelation(const SeaPlanes& sea, const std::uint64_t* plane,
                                                  std::int32_t reach);

    // The correlation length of the plane's cells (CorrelationLengthOf the
    // radial autocorrelation): counted on the planes out to NearReach, where
    // it mostly falls below 1/e, and from the transform when it does not.
    double CorrelationLength(const SeaPlanes& sea, const std::uint64_t* plane);
    static constexpr std::int32_t NearReach = 16;

private:
    struct Work;
    std::unique_ptr<Work> work_;
};
