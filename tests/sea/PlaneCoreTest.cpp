// The plane sea against the plainly written rule (PlainRule.h) at every size
// and threshold, with the draws of the random source: the coming sea, what a
// generation reports it changed, and where the stream stands after it, with
// each code the processor can run forced in turn.
#include "PlainRule.h"
#include "sea/PlaneSea.h"
#include "sea/PlaneSeaInternal.h"
#include "sea/RandomSource.h"
#include "sea/RandomSourceInternal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Kinds = std::vector<std::uint8_t>; // [x * height + y]

struct Shape {
    std::int32_t width;
    std::int32_t height;
};

// A sea of the shape whose cells are fish with chance `fishPercent`, each
// species alike, from the test's own generator.
Kinds RandomKinds(Shape shape, int fishPercent, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    Kinds kinds(static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height));
    for (auto& kind : kinds) {
        kind = percent(generator) < fishPercent
                   ? static_cast<std::uint8_t>(percent(generator) < 50 ? Shark : Minnow)
                   : static_cast<std::uint8_t>(Empty);
    }
    return kinds;
}

Kinds PlaneKinds() {
    Kinds kinds(static_cast<std::size_t>(PlaneSeaWidth()) *
                static_cast<std::size_t>(PlaneSeaHeight()));
    ReadPlaneSea(kinds.data());
    return kinds;
}

// What the plain rule makes of `sea`, taking its draws from `stream` (the
// random source's numbers, 0..2147483647), and how many it took.
struct PlainResult {
    Kinds next;
    GenerationChange change;
    std::int64_t draws;
};

// The birth's test, written plainly: a draw r of 0..2^31-1 wins at t whole
// tenths when r % 10 < t, and at any other chance p when r < p 2^31, p 2^31
// rounded to the nearest whole number.
bool PlainBirth(std::uint32_t r, std::int32_t parts) {
    if (parts % 1000 == 0) {
        return static_cast<std::int32_t>(r % 10) < parts / 1000;
    }
    const double scaled = std::round(static_cast<double>(parts) / 10000.0 * 2147483648.0);
    return static_cast<double>(r) < scaled;
}

PlainResult PlainStep(const Kinds& sea, Shape shape, SeaRule rule, std::int32_t parts,
                      std::mt19937& stream) {
    const auto height = static_cast<std::size_t>(shape.height);
    auto index = [&](int x, int y) {
        return static_cast<std::size_t>(x) * height + static_cast<std::size_t>(y);
    };
    PlainResult result{sea, {0, 0, 0}, 0};
    PlainGeneration(
        shape.width, shape.height, rule.minnowsToLive, rule.sharksToEat, std::uint8_t{Empty},
        std::uint8_t{Shark}, std::uint8_t{Minnow}, [&](int x, int y) { return sea[index(x, y)]; },
        [&](int x, int y, std::uint8_t kind) { result.next[index(x, y)] = kind; },
        [&] {
            ++result.draws;
            return PlainBirth(stream() >> 1, parts);
        });
    for (std::size_t i = 0; i < sea.size(); ++i) {
        auto delta = [&](CellKind kind) {
            return (result.next[i] == kind ? 1 : 0) - (sea[i] == kind ? 1 : 0);
        };
        result.change.sharks += delta(Shark);
        result.change.minnows += delta(Minnow);
        result.change.changedCells += result.next[i] != sea[i] ? 1 : 0;
    }
    return result;
}

// The code paths this processor runs: each rule code, with and without bit
// deposit where it can, and for a sea with the window's thresholds also the
// code for any thresholds instead of its own.
struct Path {
    PlaneCode code;
    bool bitDeposit;
    bool windowRuleCode;
};

std::vector<Path> RunnablePaths(SeaRule rule) {
    std::vector<Path> paths;
    for (PlaneCode code : {PlaneCode::Plain, PlaneCode::Avx2, PlaneCode::Avx512}) {
        for (bool deposit : {false, true}) {
            if (!UsePlaneCode(code) || !UseBitDeposit(deposit)) {
                continue;
            }
            paths.push_back({code, deposit, true});
            if (rule == SeaRule{}) {
                paths.push_back({code, deposit, false});
            }
        }
    }
    return paths;
}

std::string Describe(const Path& path) {
    const char* names[] = {"plain", "AVX2", "AVX-512"};
    return std::string(names[static_cast<int>(path.code)]) +
           (path.bitDeposit ? " with bit deposit" : " placing bit by bit") +
           (path.windowRuleCode ? "" : ", the code for any thresholds");
}

struct Case {
    Shape shape;
    SeaRule rule;
    std::int32_t chance; // in parts of ten thousand
    int fishPercent;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.shape.width << "x" << c.shape.height << " thresholds " << c.rule.minnowsToLive << "/"
         << c.rule.sharksToEat << " chance " << c.chance << "/10000 fish " << c.fishPercent << "%";
}

// Sizes of one word and several a column, a partial last word of 1 to 63
// rows and a full one, the smallest side, one band of columns and three (257
// wide: the last of one column), a band of more words with due cells than
// the hand-out gathers at once (130 x 700: 11 words a column); thresholds 0
// to 8 on both sides, the window's among them; chances that draw and one
// that only counts.
const Case Cases[] = {
    {{3, 3}, {3, 3}, 10000, 60},
    {{3, 3}, {1, 2}, 1000, 50},
    {{7, 130}, {2, 4}, 2000, 45},
    {{7, 130}, {5, 1}, 9000, 70},
    {{64, 64}, {3, 3}, 1000, 55},
    {{64, 64}, {0, 8}, 10000, 50},
    {{65, 3}, {4, 6}, 9000, 40},
    {{65, 3}, {8, 0}, 2000, 65},
    {{100, 100}, {3, 3}, 1000, 66},
    {{100, 100}, {3, 3}, 2000, 30},
    {{100, 100}, {3, 3}, 9000, 66},
    {{100, 100}, {3, 3}, 10000, 66},
    {{100, 100}, {6, 7}, 9000, 50},
    {{257, 31}, {1, 1}, 10000, 35},
    {{257, 31}, {7, 5}, 1000, 60},
    {{257, 31}, {2, 2}, 2000, 50},
    {{31, 257}, {3, 4}, 9000, 50},
    {{128, 129}, {4, 3}, 2000, 66},
    {{130, 700}, {3, 3}, 1000, 40},
    {{130, 700}, {2, 5}, 9000, 50},
    // A certain chance goes along whole rows of words, band after band:
    // several bands over several rows of words, the last band short and the
    // last word partial.
    {{257, 130}, {3, 3}, 10000, 50},
    {{129, 65}, {2, 4}, 10000, 45},
    // Eight columns, one vector of them in the widest code, and nine, one
    // over; a last band of exactly one vector.
    {{8, 70}, {3, 3}, 10000, 50},
    {{9, 64}, {2, 3}, 1000, 55},
    {{136, 65}, {3, 3}, 2000, 50},
    // Chances between the tenths: the least, one part below certain, and
    // some between, each over one word, several, and a band of many.
    {{3, 3}, {3, 3}, 1, 40},
    {{7, 130}, {2, 4}, 9999, 45},
    {{64, 64}, {3, 3}, 6525, 55},
    {{100, 100}, {3, 3}, 6500, 66},
    {{100, 100}, {2, 3}, 50, 66},
    {{257, 31}, {7, 5}, 2345, 60},
    {{130, 700}, {3, 3}, 6501, 40},
};

constexpr int Generations = 4;

class PlaneCoreTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlaneCoreTest, EveryGenerationIsThePlainRulesWithItsDraws) {
    const Case& c = GetParam();
    const std::vector<Path> paths = RunnablePaths(c.rule);
    ASSERT_FALSE(paths.empty());
    std::int64_t mostDraws = 0;
    for (const Path& path : paths) {
        SCOPED_TRACE(Describe(path));
        ASSERT_TRUE(MakePlaneSea(c.shape.width, c.shape.height, c.rule));
        ASSERT_TRUE(UsePlaneCode(path.code));
        ASSERT_TRUE(UseBitDeposit(path.bitDeposit));
        ASSERT_TRUE(UseWindowRuleCode(path.windowRuleCode));
        Kinds sea = RandomKinds(c.shape, c.fishPercent, 97);
        PlacePlaneSea(sea.data());
        const std::uint32_t seed = 4242;
        RandomSeed(seed);
        std::mt19937 stream(seed);
        for (int generation = 1; generation <= Generations; ++generation) {
            SCOPED_TRACE("generation " + std::to_string(generation));
            const PlainResult plain = PlainStep(sea, c.shape, c.rule, c.chance, stream);
            const GenerationChange change = ComputePlaneGeneration(BirthChance{c.chance});
            AdvancePlaneGeneration();
            ASSERT_TRUE(PlaneKinds() == plain.next);
            EXPECT_EQ(change.sharks, plain.change.sharks);
            EXPECT_EQ(change.minnows, plain.change.minnows);
            EXPECT_EQ(change.changedCells, plain.change.changedCells);
            // The source stands where the plain rule's draws left the stream.
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(RandomBelow(INT32_MAX),
                          static_cast<std::int32_t>(stream() >> 1) % INT32_MAX);
            }
            mostDraws = std::max(mostDraws, plain.draws);
            sea = plain.next;
        }
    }
    UseWindowRuleCode(true);
    RecordProperty("most draws in a generation", std::to_string(mostDraws));
}

INSTANTIATE_TEST_SUITE_P(Seas, PlaneCoreTest, ::testing::ValuesIn(Cases));

// The large seas' generations hand out more numbers than one look at the
// stream holds: the random sea of 100 x 100 at chance 1 draws over 512.
TEST(PlaneCoreDraws, AGenerationDrawsMoreThanOneLookAheadHolds) {
    const Shape shape{100, 100};
    ASSERT_TRUE(MakePlaneSea(shape.width, shape.height, {}));
    const Kinds sea = RandomKinds(shape, 66, 97);
    PlacePlaneSea(sea.data());
    std::mt19937 stream(4242);
    EXPECT_GT(PlainStep(sea, shape, {}, 1000, stream).draws, RandomLookAheadMax);
}

// The census the rule takes, against the neighbours counted one by one.
TEST(PlaneCoreCensus, EveryCellsNeighboursWrapAtEveryEdge) {
    for (const Shape shape : {Shape{3, 3}, Shape{5, 64}, Shape{9, 65}, Shape{70, 129}}) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        ASSERT_TRUE(MakePlaneSea(shape.width, shape.height, {}));
        const Kinds sea = RandomKinds(shape, 70, 5);
        PlacePlaneSea(sea.data());
        std::vector<std::uint8_t> census(sea.size());
        TakePlaneCensus(census.data());
        for (int x = 0; x < shape.width; ++x) {
            for (int y = 0; y < shape.height; ++y) {
                int sharks = 0;
                int minnows = 0;
                for (int dx = -1; dx <= 1; ++dx) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        const CellKind kind = PlaneCell((x + dx + shape.width) % shape.width,
                                                        (y + dy + shape.height) % shape.height);
                        if (dx != 0 || dy != 0) {
                            sharks += kind == Shark ? 1 : 0;
                            minnows += kind == Minnow ? 1 : 0;
                        }
                    }
                }
                ASSERT_EQ(census[static_cast<std::size_t>(x * shape.height + y)],
                          sharks + 16 * minnows)
                    << "cell " << x << "," << y;
            }
        }
    }
}

// The cells one at a time and as a whole sea, at the ends of the words.
TEST(PlaneCoreCells, CellsAndWholeSeasReadBackAsWritten) {
    const Shape shape{4, 129};
    ASSERT_TRUE(MakePlaneSea(shape.width, shape.height, {}));
    for (auto [x, y, kind] : {std::tuple{0, 0, Shark}, std::tuple{3, 63, Minnow},
                              std::tuple{1, 64, Shark}, std::tuple{2, 128, Minnow}}) {
        SetPlaneCell(x, y, kind);
        EXPECT_EQ(PlaneCell(x, y), kind);
    }
    SetPlaneCell(0, 0, Minnow);
    SetPlaneCell(3, 63, Empty);
    EXPECT_EQ(PlaneCell(0, 0), Minnow);
    EXPECT_EQ(PlaneCell(3, 63), Empty);
    EXPECT_EQ(CountPlaneSea().sharks, 1);
    EXPECT_EQ(CountPlaneSea().minnows, 2);

    const Kinds sea = RandomKinds(shape, 60, 11);
    PlacePlaneSea(sea.data());
    EXPECT_TRUE(PlaneKinds() == sea);
    for (CellKind kind : {Shark, Minnow, Empty}) {
        FillPlaneSea(kind);
        const PlaneCensus census = CountPlaneSea();
        EXPECT_EQ(census.sharks, kind == Shark ? 4 * 129 : 0);
        EXPECT_EQ(census.minnows, kind == Minnow ? 4 * 129 : 0);
    }
}

// Random Fish's scatter: one draw a cell, in visiting order.
TEST(PlaneCoreCells, TheScatterDrawsEachCellsKindInVisitingOrder) {
    const Shape shape{5, 70};
    ASSERT_TRUE(MakePlaneSea(shape.width, shape.height, {}));
    RandomSeed(77);
    ScatterPlaneFish();
    std::mt19937 stream(77);
    const Kinds kinds = PlaneKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        ASSERT_EQ(kinds[i], (stream() >> 1) % 3) << "cell " << i;
    }
    EXPECT_EQ(RandomBelow(INT32_MAX), static_cast<std::int32_t>(stream() >> 1) % INT32_MAX);
}

} // namespace

// The chance the rule plays at every chance of ten thousand parts, against
// the chance asked for: within 2^-32, and the whole tenths' own draw for
// every multiple of a thousand parts.
TEST(PlaneCoreDraws, EveryFineChanceIsPlayedWithinTwoToTheMinus32) {
    for (std::int32_t parts = 0; parts <= ChanceParts; ++parts) {
        const double played = static_cast<double>(WinningDraws({parts})) / 2147483648.0;
        ASSERT_LE(std::abs(played - parts / 10000.0), std::ldexp(1.0, -32)) << parts;
        ASSERT_EQ(BirthChance{parts}.WholeTenths(), parts % 1000 == 0) << parts;
    }
    EXPECT_EQ(BirthChance::Tenths(7), BirthChance{7000});
}
