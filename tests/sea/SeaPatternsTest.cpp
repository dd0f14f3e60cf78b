// The patterns of a sea against plainly written references: clusters by a
// flood fill over the cells, tracking where each cell lies once the torus is
// unwrapped; the pairs of neighbours, Moran's I and the autocorrelation by
// their plain sums over the cells and over all pairs of cells. On hand-made
// seas whose answers are known and on random seas of several shapes.
#include "sea/SeaPatterns.h"
#include "SeaReset.h"
#include "sea/PlaneSea.h"
#include "sea/SeaState.h"
#include "sea/SeaTransformInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Kinds = std::vector<std::uint8_t>; // [x * height + y]

struct Sea {
    std::int32_t width;
    std::int32_t height;
    Kinds kinds;

    std::uint8_t At(std::int32_t x, std::int32_t y) const {
        x = ((x % width) + width) % width;
        y = ((y % height) + height) % height;
        return kinds[static_cast<std::size_t>(x) * static_cast<std::size_t>(height) +
                     static_cast<std::size_t>(y)];
    }
};

// The sea's planes, laid out as the plane sea keeps them.
struct Planes {
    std::vector<std::uint64_t> sharks;
    std::vector<std::uint64_t> minnows;
    SeaPlanes view;
};

Planes PlanesOf(const Sea& sea) {
    const std::int32_t rows = (sea.height + 63) / 64;
    Planes planes;
    const auto words = static_cast<std::size_t>(rows) * static_cast<std::size_t>(sea.width);
    planes.sharks.assign(words, 0);
    planes.minnows.assign(words, 0);
    for (std::int32_t x = 0; x < sea.width; ++x) {
        for (std::int32_t y = 0; y < sea.height; ++y) {
            const std::size_t word = static_cast<std::size_t>(y / 64) * sea.width + x;
            const std::uint64_t bit = std::uint64_t{1} << (y % 64);
            if (sea.At(x, y) == Shark) {
                planes.sharks[word] |= bit;
            } else if (sea.At(x, y) == Minnow) {
                planes.minnows[word] |= bit;
            }
        }
    }
    planes.view = {sea.width, sea.height, rows, planes.sharks.data(), planes.minnows.data()};
    return planes;
}

// Each cell a fish with fishPercent's chance, a shark of them with
// sharkPercent's.
Sea RandomSea(std::int32_t width, std::int32_t height, int fishPercent, std::uint32_t seed,
              int sharkPercent = 50) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    Sea sea{width, height, Kinds(static_cast<std::size_t>(width) * height, Empty)};
    for (auto& kind : sea.kinds) {
        if (percent(generator) < fishPercent) {
            kind = static_cast<std::uint8_t>(percent(generator) < sharkPercent ? Shark : Minnow);
        }
    }
    return sea;
}

// A sea drawn in text, a line a row from the top: 'S' a shark, 'M' a minnow.
Sea Drawn(const std::vector<std::string>& rows) {
    const auto height = static_cast<std::int32_t>(rows.size());
    const auto width = static_cast<std::int32_t>(rows[0].size());
    Sea sea{width, height, Kinds(static_cast<std::size_t>(width) * height, Empty)};
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            sea.kinds[static_cast<std::size_t>(x) * height + y] =
                static_cast<std::uint8_t>(c == 'S'   ? Shark
                                          : c == 'M' ? Minnow
                                                     : Empty);
        }
    }
    return sea;
}

constexpr int Steps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};

// Flood fill: each cluster from its first cell, every cell given its place
// in the unwrapped plane; a cell reached again at another place lies on a
// loop round the torus.
ClusterCensus FloodFill(const Sea& sea, std::uint8_t kind) {
    const std::size_t cells = sea.kinds.size();
    std::vector<int> cluster(cells, -1);
    std::vector<std::int64_t> placeX(cells);
    std::vector<std::int64_t> placeY(cells);
    auto index = [&](std::int64_t x, std::int64_t y) {
        x = ((x % sea.width) + sea.width) % sea.width;
        y = ((y % sea.height) + sea.height) % sea.height;
        return static_cast<std::size_t>(x) * sea.height + static_cast<std::size_t>(y);
    };
    ClusterCensus census;
    double squares = 0;
    double sum = 0;
    int clusters = 0;
    for (std::int32_t x0 = 0; x0 < sea.width; ++x0) {
        for (std::int32_t y0 = 0; y0 < sea.height; ++y0) {
            const std::size_t start = index(x0, y0);
            if (sea.kinds[start] != kind || cluster[start] >= 0) {
                continue;
            }
            std::int64_t size = 0;
            std::deque<std::size_t> queue{start};
            cluster[start] = clusters;
            placeX[start] = x0;
            placeY[start] = y0;
            while (!queue.empty()) {
                const std::size_t at = queue.front();
                queue.pop_front();
                ++size;
                for (const auto& step : Steps) {
                    const std::int64_t nx = placeX[at] + step[0];
                    const std::int64_t ny = placeY[at] + step[1];
                    const std::size_t next = index(nx, ny);
                    if (sea.kinds[next] != kind) {
                        continue;
                    }
                    if (cluster[next] < 0) {
                        cluster[next] = clusters;
                        placeX[next] = nx;
                        placeY[next] = ny;
                        queue.push_back(next);
                    } else {
                        census.spansAcross = census.spansAcross || placeX[next] != nx;
                        census.spansDown = census.spansDown || placeY[next] != ny;
                    }
                }
            }
            ++clusters;
            census.largest = std::max(census.largest, size);
            squares += static_cast<double>(size) * static_cast<double>(size);
            sum += static_cast<double>(size);
            std::size_t bin = 0;
            while ((std::int64_t{2} << bin) <= size) {
                ++bin;
            }
            if (census.sizeBins.size() <= bin) {
                census.sizeBins.resize(bin + 1, 0);
            }
            ++census.sizeBins[bin];
        }
    }
    census.clusters = clusters;
    census.spans = census.spansAcross || census.spansDown;
    census.meanCluster = sum > 0 ? squares / sum : 0;
    return census;
}

double Indicator(const Sea& sea, std::int32_t x, std::int32_t y, std::uint8_t kind) {
    return sea.At(x, y) == kind ? 1.0 : 0.0;
}

// Moran's I by its definition: N / W times the sum over neighbouring pairs
// of the products of the deviations from the mean, over the sum of squared
// deviations.
double PlainMoran(const Sea& sea, std::uint8_t kind) {
    const double cells = static_cast<double>(sea.kinds.size());
    double mean = 0;
    for (std::int32_t x = 0; x < sea.width; ++x) {
        for (std::int32_t y = 0; y < sea.height; ++y) {
            mean += Indicator(sea, x, y, kind);
        }
    }
    mean /= cells;
    double products = 0;
    double squares = 0;
    double weights = 0;
    for (std::int32_t x = 0; x < sea.width; ++x) {
        for (std::int32_t y = 0; y < sea.height; ++y) {
            const double here = Indicator(sea, x, y, kind) - mean;
            squares += here * here;
            for (const auto& step : Steps) {
                products += here * (Indicator(sea, x + step[0], y + step[1], kind) - mean);
                weights += 1;
            }
        }
    }
    return squares == 0 ? NAN : cells / weights * products / squares;
}

std::int64_t PlainFronts(const Sea& sea) {
    std::int64_t fronts = 0;
    for (std::int32_t x = 0; x < sea.width; ++x) {
        for (std::int32_t y = 0; y < sea.height; ++y) {
            for (const auto& step : Steps) {
                fronts += sea.At(x, y) == Shark && sea.At(x + step[0], y + step[1]) == Minnow;
            }
        }
    }
    return fronts;
}

std::int64_t PlainPairs(const Sea& sea, std::uint8_t kind) {
    std::int64_t pairs = 0;
    for (std::int32_t x = 0; x < sea.width; ++x) {
        for (std::int32_t y = 0; y < sea.height; ++y) {
            for (const auto& step : Steps) {
                pairs += sea.At(x, y) == kind && sea.At(x + step[0], y + step[1]) == kind;
            }
        }
    }
    return pairs;
}

// The autocorrelation by its sums over all pairs of cells, averaged over
// the displacements of each whole distance up to half the shorter side.
std::vector<double> PlainRadial(const Sea& sea, std::uint8_t kind) {
    const double cells = static_cast<double>(sea.kinds.size());
    double mean = 0;
    for (const auto k : sea.kinds) {
        mean += k == kind ? 1.0 : 0.0;
    }
    mean /= cells;
    const double variance = mean - mean * mean;
    if (variance == 0) {
        return {};
    }
    const std::int32_t reach = std::min(sea.width, sea.height) / 2;
    std::vector<double> sums(static_cast<std::size_t>(reach) + 1, 0);
    std::vector<double> counts(sums.size(), 0);
    for (std::int32_t dx = 0; dx < sea.width; ++dx) {
        for (std::int32_t dy = 0; dy < sea.height; ++dy) {
            const double ax = std::min(dx, sea.width - dx);
            const double ay = std::min(dy, sea.height - dy);
            const long shell = std::lround(std::sqrt(ax * ax + ay * ay));
            if (shell > reach) {
                continue;
            }
            double together = 0;
            for (std::int32_t x = 0; x < sea.width; ++x) {
                for (std::int32_t y = 0; y < sea.height; ++y) {
                    together += Indicator(sea, x, y, kind) * Indicator(sea, x + dx, y + dy, kind);
                }
            }
            sums[static_cast<std::size_t>(shell)] += (together / cells - mean * mean) / variance;
            counts[static_cast<std::size_t>(shell)] += 1;
        }
    }
    for (std::size_t k = 0; k < sums.size(); ++k) {
        sums[k] /= counts[k];
    }
    return sums;
}

double PlainLength(const std::vector<double>& radial) {
    const double threshold = std::exp(-1.0);
    for (std::size_t k = 1; k < radial.size(); ++k) {
        if (radial[k] < threshold) {
            return static_cast<double>(k - 1) +
                   (radial[k - 1] - threshold) / (radial[k - 1] - radial[k]);
        }
    }
    return NAN;
}

void ExpectSameClusters(const ClusterCensus& made, const ClusterCensus& plain) {
    EXPECT_EQ(made.clusters, plain.clusters);
    EXPECT_EQ(made.largest, plain.largest);
    EXPECT_DOUBLE_EQ(made.meanCluster, plain.meanCluster);
    EXPECT_EQ(made.spansAcross, plain.spansAcross);
    EXPECT_EQ(made.spansDown, plain.spansDown);
    EXPECT_EQ(made.spans, plain.spans);
    EXPECT_EQ(made.sizeBins, plain.sizeBins);
}

void ExpectSameNumber(double made, double plain) {
    if (std::isnan(plain)) {
        EXPECT_TRUE(std::isnan(made)) << made;
    } else {
        EXPECT_NEAR(made, plain, 1e-9);
    }
}

// Every measure of the sea against the references.
void ExpectAsReferences(const Sea& sea, PatternMeter& meter) {
    const Planes planes = PlanesOf(sea);
    const SeaPatterns made = meter.Measure(planes.view);
    EXPECT_EQ(made.fronts, PlainFronts(sea));
    const std::uint8_t kinds[2] = {Shark, Minnow};
    const SpeciesPatterns* species[2] = {&made.sharks, &made.minnows};
    const std::uint64_t* plane[2] = {planes.sharks.data(), planes.minnows.data()};
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s == 0 ? "sharks" : "minnows");
        ExpectSameClusters(species[s]->clusters, FloodFill(sea, kinds[s]));
        EXPECT_EQ(NeighbourPairs(planes.view, plane[s]), PlainPairs(sea, kinds[s]));
        ExpectSameNumber(species[s]->moran, PlainMoran(sea, kinds[s]));
        const std::vector<double> radial = meter.RadialAutocorrelation(planes.view, plane[s]);
        const std::vector<double> plain = PlainRadial(sea, kinds[s]);
        ASSERT_EQ(radial.size(), plain.size());
        for (std::size_t k = 0; k < radial.size(); ++k) {
            EXPECT_NEAR(radial[k], plain[k], 1e-9) << "at distance " << k;
        }
        ExpectSameNumber(species[s]->correlationLength, PlainLength(plain));
    }
}

struct HandMade {
    const char* name;
    Sea sea;
    // The sharks' clusters as known.
    std::int64_t clusters;
    std::int64_t largest;
    bool across;
    bool down;
};

std::vector<HandMade> HandMadeSeas() {
    return {
        {"one cell", Drawn({".....", "..S..", ".....", "....."}), 1, 1, false, false},
        {"empty", Drawn({"....", "....", "...."}), 0, 0, false, false},
        {"full", Drawn({"SSSS", "SSSS", "SSSS"}), 1, 12, true, true},
        {"a ring round the sea", Drawn({".....", "SSSSS", ".....", "....."}), 1, 5, true, false},
        {"a ring down the sea", Drawn({"..S.", "..S.", "..S.", "..S.", "..S."}), 1, 5, false, true},
        {"a band across, not down", Drawn({"......", "SSSSSS", "SSSSSS", "......", "......"}), 1,
         12, true, false},
        {"a band broken across", Drawn({"......", "SSS.SS", "SSS.SS", "......", "......"}), 1, 10,
         false, false},
        {"joined across the corner", Drawn({"S....", ".....", ".....", "....S"}), 1, 2, false,
         false},
        {"joined across the edge", Drawn({"..S..", ".....", ".....", ".S..."}), 1, 2, false, false},
        {"a diagonal round both ways", Drawn({"S...", ".S..", "..S.", "...S"}), 1, 4, true, true},
        {"apart", Drawn({"S.....", "......", "...SS.", "...SS.", "......"}), 2, 4, false, false},
        {"a shark among minnows", Drawn({".....", ".MMM.", ".MSM.", ".MMM.", "....."}), 1, 1, false,
         false},
        {"a loop that does not go round", Drawn({"......", ".SSS..", ".S.S..", ".SSS..", "......"}),
         1, 8, false, false},
        {"three high, round through the rows", Drawn({".S.", "S..", "S.."}), 1, 3, false, true},
    };
}

TEST(SeaPatterns, HandMadeSeasHaveTheirKnownClustersAndAgreeWithTheReferences) {
    PatternMeter meter;
    for (const HandMade& made : HandMadeSeas()) {
        SCOPED_TRACE(made.name);
        const Planes planes = PlanesOf(made.sea);
        const ClusterCensus census = meter.Clusters(planes.view, planes.sharks.data());
        EXPECT_EQ(census.clusters, made.clusters);
        EXPECT_EQ(census.largest, made.largest);
        EXPECT_EQ(census.spansAcross, made.across);
        EXPECT_EQ(census.spansDown, made.down);
        ExpectAsReferences(made.sea, meter);
    }
}

TEST(SeaPatterns, KnownFrontsMoranAndBins) {
    PatternMeter meter;
    const Sea among = Drawn({".....", ".MMM.", ".MSM.", ".MMM.", "....."});
    EXPECT_EQ(meter.Measure(PlanesOf(among).view).fronts, 8);
    // Alternate columns: each cell's eight neighbours hold two of its kind
    // and six of the other, so I = (2 - 6) / 8.
    const Sea stripes = Drawn({"S.S.", "S.S.", "S.S.", "S.S."});
    EXPECT_DOUBLE_EQ(meter.Measure(PlanesOf(stripes).view).sharks.moran, -0.5);
    const SeaPatterns full = meter.Measure(PlanesOf(Drawn({"SSS", "SSS", "SSS"})).view);
    EXPECT_TRUE(std::isnan(full.sharks.moran));
    EXPECT_TRUE(std::isnan(full.sharks.correlationLength));
    EXPECT_TRUE(std::isnan(full.minnows.moran));
    EXPECT_EQ(full.sharks.clusters.sizeBins, (std::vector<std::int64_t>{0, 0, 0, 1}));
    // Sizes 1, 2, 3 and 4: bins 1, 2-3, 4-7.
    const Sea sizes = Drawn({"S.SS.SSS..", "..........", "SS........", "SS........", ".........."});
    EXPECT_EQ(meter.Measure(PlanesOf(sizes).view).sharks.clusters.sizeBins,
              (std::vector<std::int64_t>{1, 2, 1}));
}

TEST(SeaPatterns, RandomSeasAgreeWithTheReferences) {
    struct Shape {
        std::int32_t width;
        std::int32_t height;
    };
    // Tall columns of several words, one word exactly, rows of one word.
    const Shape shapes[] = {{3, 3}, {7, 130}, {257, 31}, {64, 64}, {5, 128}, {40, 3}, {9, 65}};
    PatternMeter meter;
    for (const Shape& shape : shapes) {
        for (const int fish : {15, 55, 85, 100}) {
            for (std::uint32_t seed = 1; seed <= (shape.width * shape.height > 4000 ? 1u : 3u);
                 ++seed) {
                SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                             " fish " + std::to_string(fish) + "% seed " + std::to_string(seed));
                ExpectAsReferences(RandomSea(shape.width, shape.height, fish, seed), meter);
            }
        }
    }
}

// Seas where one species fills most of the sea, so that its runs are long and
// cross words and the other's are short and far apart, on seas of one and
// two rows too, where a run's neighbours above and below lie round the edge.
TEST(SeaPatterns, LopsidedSeasAgreeWithTheReferences) {
    struct Shape {
        std::int32_t width;
        std::int32_t height;
    };
    const Shape shapes[] = {{6, 1}, {11, 2}, {9, 4}, {13, 130}, {3, 257}};
    PatternMeter meter;
    for (const Shape& shape : shapes) {
        for (const int sharks : {70, 93, 99}) {
            for (std::uint32_t seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                             " sharks " + std::to_string(sharks) + "% seed " +
                             std::to_string(seed));
                ExpectAsReferences(RandomSea(shape.width, shape.height, 100, seed, sharks), meter);
            }
        }
    }
}

// Full seas of every mix, from sharks few and far apart to sharks nearly
// everywhere, on heights either side of a word's edge and seas one to three
// columns wide, where a column's neighbours left and right are itself or
// each other round the torus. The clusters and the pairs of neighbours only:
// the rest is held to its references above.
TEST(SeaPatterns, SeasAtTheWordsEdgesAndOfOneToThreeColumnsAgreeWithTheReferences) {
    struct Shape {
        std::int32_t width;
        std::int32_t height;
    };
    const Shape shapes[] = {{1, 1},   {2, 1},   {1, 2},   {2, 2},    {3, 1},    {1, 63},
                            {2, 64},  {3, 65},  {1, 128}, {2, 129},  {3, 127},  {67, 63},
                            {65, 64}, {31, 65}, {9, 128}, {20, 129}, {130, 130}};
    PatternMeter meter;
    for (const Shape& shape : shapes) {
        for (const int sharks : {3, 10, 50, 90, 99}) {
            for (std::uint32_t seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                             " sharks " + std::to_string(sharks) + "% seed " +
                             std::to_string(seed));
                const Sea sea = RandomSea(shape.width, shape.height, 100, seed, sharks);
                const Planes planes = PlanesOf(sea);
                ExpectSameClusters(meter.Clusters(planes.view, planes.sharks.data()),
                                   FloodFill(sea, Shark));
                ExpectSameClusters(meter.Clusters(planes.view, planes.minnows.data()),
                                   FloodFill(sea, Minnow));
                EXPECT_EQ(NeighbourPairs(planes.view, planes.sharks.data()),
                          PlainPairs(sea, Shark));
                EXPECT_EQ(FrontPairs(planes.view), PlainFronts(sea));
                const SeaPatterns made = meter.Measure(planes.view);
                ExpectSameNumber(made.sharks.moran, PlainMoran(sea, Shark));
                ExpectSameNumber(made.minnows.moran, PlainMoran(sea, Minnow));
                EXPECT_EQ(made.fronts, PlainFronts(sea));
            }
        }
    }
}

// A sea of sharks drawn by `shark(x, y)`, minnows elsewhere.
template <typename Drawing> Sea DrawnBy(std::int32_t width, std::int32_t height, Drawing shark) {
    Sea sea{width, height, Kinds(static_cast<std::size_t>(width) * height, Minnow)};
    for (std::int32_t x = 0; x < width; ++x) {
        for (std::int32_t y = 0; y < height; ++y) {
            if (shark(x, y)) {
                sea.kinds[static_cast<std::size_t>(x) * height + y] = Shark;
            }
        }
    }
    return sea;
}

// A line along one row that steps up or down a row into the last column,
// so that it goes round the sea only through a corner between two words'
// rows on the sea's edge: 63 and 64, one word's last row and the next's first.
TEST(SeaPatterns, ALineRoundTheSeaThroughTheCornerOfTwoWordsWrapsAcross) {
    const std::int32_t width = 9;
    PatternMeter meter;
    for (const bool stepUp : {true, false}) {
        for (const bool broken : {false, true}) {
            SCOPED_TRACE(std::string(stepUp ? "up" : "down") + (broken ? ", broken" : ""));
            const std::int32_t row = stepUp ? 64 : 63;
            const std::int32_t last = stepUp ? 63 : 64;
            const Sea sea = DrawnBy(width, 128, [&](int x, int y) {
                if (broken && x == 4) {
                    return false;
                }
                return x + 1 < width ? y == row : y == last;
            });
            const Planes planes = PlanesOf(sea);
            const ClusterCensus census = meter.Clusters(planes.view, planes.sharks.data());
            EXPECT_EQ(census.spansAcross, !broken);
            EXPECT_FALSE(census.spansDown);
            ExpectSameClusters(census, FloodFill(sea, Shark));
        }
    }
}

// Words of as many pieces as a word holds, 32, each piece alone or touching
// one, two or none of the word to its left, a piece labelled as the one
// before it or not, with some pieces taken out at random: the labelling
// keeps a bit a piece in order for whether each is alone and labelled as
// the one before, up to the word's last piece.
TEST(SeaPatterns, WordsOfThirtyTwoPiecesAgreeWithTheFloodFill) {
    const auto kept = [](std::int32_t x, std::int32_t y) {
        return (x * 7919 + y * 104729) % 5 != 0;
    };
    const struct {
        const char* name;
        std::function<bool(std::int32_t, std::int32_t)> shark;
    } drawings[] = {
        {"every other row", [](std::int32_t, std::int32_t y) { return y % 2 == 0; }},
        {"every other row, turned a row each column",
         [](std::int32_t x, std::int32_t y) { return (x + y) % 2 == 0; }},
        {"every other row and column",
         [](std::int32_t x, std::int32_t y) { return x % 2 == 0 && y % 2 == 0; }},
        {"every other row, some taken out",
         [&](std::int32_t x, std::int32_t y) { return y % 2 == 0 && kept(x, y); }},
        {"every other row turned, some taken out",
         [&](std::int32_t x, std::int32_t y) { return (x + y) % 2 == 0 && kept(x, y); }},
        {"every fourth row beside every other, some taken out",
         [&](std::int32_t x, std::int32_t y) {
             return (x % 3 == 0 ? y % 4 == 0 : y % 2 == 0) && kept(x, y);
         }},
        {"every other row in threes of columns",
         [](std::int32_t x, std::int32_t y) { return y % 2 == (x / 3) % 2; }},
    };
    PatternMeter meter;
    for (const auto& drawing : drawings) {
        for (const auto& [width, height] : {std::pair{130, 128}, std::pair{67, 129}}) {
            SCOPED_TRACE(std::string(drawing.name) + " " + std::to_string(width) + "x" +
                         std::to_string(height));
            const Sea sea = DrawnBy(width, height, drawing.shark);
            const Planes planes = PlanesOf(sea);
            ExpectSameClusters(meter.Clusters(planes.view, planes.sharks.data()),
                               FloodFill(sea, Shark));
            ExpectSameClusters(meter.Clusters(planes.view, planes.minnows.data()),
                               FloodFill(sea, Minnow));
        }
    }
}

// The autocorrelation counted on the planes is the transform's, exactly,
// at every distance; the correlation length is the transform's whether it
// falls below 1/e within the near reach or only beyond it.
TEST(SeaPatterns, TheNearAutocorrelationIsTheTransformsAndTheLengthTooBeyondItsReach) {
    const struct {
        const char* name;
        Sea sea;
        bool beyondNear; // the length lies beyond NearReach
    } seas[] = {
        {"random 7x130", RandomSea(7, 130, 55, 4), false},
        {"random 257x31", RandomSea(257, 31, 40, 5), false},
        {"random 130x70", RandomSea(130, 70, 70, 6), false},
        {"bands 50 wide of 100", DrawnBy(100, 90, [](int x, int) { return x < 50; }), true},
        {"bands slanted", DrawnBy(110, 96, [](int x, int y) { return (x + y) % 110 < 40; }), true},
        {"a disc",
         DrawnBy(80, 120,
                 [](int x, int y) { return (x - 40) * (x - 40) + (y - 60) * (y - 60) < 900; }),
         true},
        {"stripes 6 wide", DrawnBy(72, 64, [](int x, int) { return x % 12 < 6; }), false},
    };
    PatternMeter meter;
    for (const auto& [name, sea, beyondNear] : seas) {
        SCOPED_TRACE(name);
        const Planes planes = PlanesOf(sea);
        for (const std::uint64_t* plane : {planes.sharks.data(), planes.minnows.data()}) {
            const std::vector<double> transformed = meter.RadialAutocorrelation(planes.view, plane);
            const std::vector<double> near = meter.NearRadialAutocorrelation(
                planes.view, plane, std::min(sea.width, sea.height) / 2);
            EXPECT_EQ(near, transformed);
            const double length = CorrelationLengthOf(transformed);
            ASSERT_FALSE(std::isnan(length));
            EXPECT_EQ(length > PatternMeter::NearReach, beyondNear) << length;
            EXPECT_EQ(meter.CorrelationLength(planes.view, plane), length);
            // A nearer reach gives the first distances alike.
            const std::vector<double> nearest =
                meter.NearRadialAutocorrelation(planes.view, plane, 3);
            ASSERT_EQ(nearest.size(), 4u);
            EXPECT_TRUE(std::equal(nearest.begin(), nearest.end(), transformed.begin()));
        }
    }
}

// Small seas, whose frequencies down the columns the transform takes in one
// strip, taken in strips of a few frequencies instead, as a sea of more
// than some 4000 x 4000 cells is: one frequency a strip, strips that divide
// the frequencies evenly and strips that leave a narrower last one. The
// autocorrelation is the plain sums' and the one strip's, to the last bit,
// and so is the correlation length where it comes from the transform.
TEST(SeaPatterns, TheTransformInStripsIsThePlainSums) {
    struct Restore {
        ~Restore() { UseStripFrequencies(0); }
    } restore;
    const struct {
        const char* name;
        Sea sea;
        bool beyondNear; // the length lies beyond NearReach
    } seas[] = {
        {"random 3x3", RandomSea(3, 3, 55, 2), false},
        {"random 7x130", RandomSea(7, 130, 55, 4), false},
        {"random 257x31", RandomSea(257, 31, 40, 5), false},
        {"random 64x64", RandomSea(64, 64, 60, 3), false},
        {"random 9x65", RandomSea(9, 65, 70, 1), false},
        {"random 40x3", RandomSea(40, 3, 85, 2), false},
        {"bands 50 wide of 100", DrawnBy(100, 90, [](int x, int) { return x < 50; }), true},
        {"bands slanted", DrawnBy(110, 96, [](int x, int y) { return (x + y) % 110 < 40; }), true},
        {"a disc",
         DrawnBy(81, 121,
                 [](int x, int y) { return (x - 40) * (x - 40) + (y - 60) * (y - 60) < 900; }),
         true},
    };
    PatternMeter meter;
    const std::uint8_t kinds[2] = {Shark, Minnow};
    for (const auto& [name, sea, beyondNear] : seas) {
        const Planes planes = PlanesOf(sea);
        const std::uint64_t* plane[2] = {planes.sharks.data(), planes.minnows.data()};
        for (int s = 0; s < 2; ++s) {
            UseStripFrequencies(0);
            const std::vector<double> oneStrip = meter.RadialAutocorrelation(planes.view, plane[s]);
            const std::vector<double> plain = PlainRadial(sea, kinds[s]);
            const double length = PlainLength(plain);
            if (!std::isnan(length)) {
                EXPECT_EQ(length > PatternMeter::NearReach, beyondNear) << name << " " << length;
            }
            for (const std::int32_t strip : {1, 2, 3, 5, 16}) {
                SCOPED_TRACE(std::string(name) + (s == 0 ? " sharks" : " minnows") +
                             ", strips of " + std::to_string(strip));
                UseStripFrequencies(strip);
                const std::vector<double> radial =
                    meter.RadialAutocorrelation(planes.view, plane[s]);
                EXPECT_EQ(radial, oneStrip);
                ASSERT_EQ(radial.size(), plain.size());
                for (std::size_t k = 0; k < radial.size(); ++k) {
                    EXPECT_NEAR(radial[k], plain[k], 1e-9) << "at distance " << k;
                }
                ExpectSameNumber(meter.CorrelationLength(planes.view, plane[s]), length);
            }
        }
    }
}

// The transform's memory: the whole transform's where it fits the budget,
// the budget beyond, and an eighth of the whole one in the largest seas,
// lopsided ones too.
TEST(SeaPatterns, TheTransformTakesNoMoreThanItsBudgetOrAByteACell) {
    const struct {
        std::int32_t width;
        std::int32_t height;
    } sizes[] = {{1000, 1000},     {4000, 4000}, {10000, 10000}, {11000, 11000}, {20000, 20000},
                 {100000, 100000}, {100000, 3},  {3, 100000},    {100000, 2000}, {2000, 100000}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::uint64_t whole = std::uint64_t{16} * static_cast<std::uint64_t>(width) *
                                    static_cast<std::uint64_t>(height / 2 + 1);
        // A strip's row for every column, and a block of eight columns.
        const std::uint64_t rounding = 16 * static_cast<std::uint64_t>(width) +
                                       8 * 16 * static_cast<std::uint64_t>(height / 2 + 1);
        const std::uint64_t bytes = PlaneTransform::Bytes(width, height);
        EXPECT_LE(bytes, std::max(std::min(whole, TransformBudget), whole / MostStrips) + rounding);
        EXPECT_GE(bytes + rounding, std::min(whole, TransformBudget));
    }
}

TEST(SeaPatterns, ShellsAndLengthsAsDefined) {
    // The nearest whole distance.
    const std::pair<std::int64_t, std::int64_t> shells[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {12, 3}, {13, 4}, {10000000000, 100000}};
    for (const auto& [squared, shell] : shells) {
        EXPECT_EQ(ShellOf(squared), shell) << squared;
    }
    const double e = std::exp(-1.0);
    EXPECT_DOUBLE_EQ(CorrelationLengthOf({1.0, 0.5, 0.2}), 1.0 + (0.5 - e) / 0.3);
    EXPECT_DOUBLE_EQ(CorrelationLengthOf({1.0, 0.0}), 1.0 - e);
    EXPECT_TRUE(std::isnan(CorrelationLengthOf({1.0, 0.9, 0.5})));
    EXPECT_TRUE(std::isnan(CorrelationLengthOf({})));
}

TEST(SeaPatterns, ThePlaneSeaIsMeasuredWhereItLies) {
    ResetSeaState();
    const Sea sea = RandomSea(70, 100, 60, 9);
    ASSERT_TRUE(MakePlaneSea(sea.width, sea.height, SeaRule{}));
    PlacePlaneSea(sea.kinds.data());
    PatternMeter meter;
    const SeaPatterns present = meter.Measure(PresentPlanes());
    const Planes planes = PlanesOf(sea);
    const SeaPatterns copied = meter.Measure(planes.view);
    EXPECT_EQ(present.fronts, copied.fronts);
    ExpectSameClusters(present.sharks.clusters, copied.sharks.clusters);
    ExpectSameClusters(present.minnows.clusters, copied.minnows.clusters);
    EXPECT_EQ(present.minnows.moran, copied.minnows.moran);
    EXPECT_EQ(present.sharks.correlationLength, copied.sharks.correlationLength);
}

} // namespace
