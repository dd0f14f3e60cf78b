/*
 * Checks the rules that turn one sea into the next: who survives, who is born, and how the change
 * is counted and painted. The sea, its successor and the tallies are globals, so every test starts
 * from a reset and then sets cells directly or through the program's own edits. A generation is
 * computed into the next sea and then committed, which updates the current sea and the tallies and
 * sends calls to a recording display. Random draws are checked by counting how far the seeded
 * stream has moved and by replaying that stream separately.
 */
#include "sea/Generation.h"
#include "RecordingDisplay.h"
#include "StreamPosition.h"
#include "sea/GenerationInternal.h"
#include "sea/RandomSource.h"
#include "sea/RandomSourceInternal.h"
#include "sea/Seeding.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <utility>
#include <vector>

namespace {

using Position = std::pair<int, int>;

class GenerationTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSeaForTest(); }

    static void Put(const std::vector<Position>& cells, CellKind kind) {
        for (auto [x, y] : cells) {
            currentSea[x][y].kind = kind;
        }
    }

    // Makes one generation and returns how many numbers it drew from the
    // stream of `seed`, where the source stands when it is called.
    static std::uint64_t OneGeneration(std::uint32_t seed = std::mt19937::default_seed) {
        // The stream is never rewound here, so the difference covers just this generation, even
        // when several are made in a row.
        const std::uint64_t before = DrawsSinceSeed(seed);
        ComputeNextGeneration();
        CommitGeneration();
        return DrawsSinceSeed(seed) - before;
    }

    // Scans x in the outer loop and y in the inner one, so the result is sorted by x, then y, and
    // expected lists must be written in that order.
    static std::vector<Position> CellsOf(CellKind kind) {
        std::vector<Position> cells;
        for (int x = 0; x < SeaSize; ++x) {
            for (int y = 0; y < SeaSize; ++y) {
                if (currentSea[x][y].kind == kind) {
                    cells.emplace_back(x, y);
                }
            }
        }
        return cells;
    }
};

// A shark in the corner with minnows on the three wrapped corners around it.
void PutCornerFixture() {
    currentSea[0][0].kind = Shark;
    for (auto [x, y] : std::vector<Position>{{99, 99}, {99, 0}, {0, 99}}) {
        currentSea[x][y].kind = Minnow;
    }
    // Writing cells directly leaves the tallies alone, so they are set by hand to agree with the
    // sea.
    sharkCount = 1;
    minnowCount = 3;
}

// The empty cells of the corner fixture that are due a draw, in visiting order.
const std::vector<Position> CornerDrawOrder{{0, 98}, {1, 1},   {1, 98},  {98, 0},
                                            {98, 1}, {98, 98}, {98, 99}, {99, 98}};

} // namespace

TEST_F(GenerationTest, CensusWrapsAtTheCorners) {
    PutCornerFixture();
    struct Case {
        Position cell;
        int sharks, minnows;
    };
    // A cell does not count itself: the shark at (0, 0) sees no shark and three minnows. (1, 0)
    // reaches the shark at (0, 0) and, across the edge, the minnow at (0, 99), which makes 1 and
    // 1.
    const Case cases[] = {{{0, 0}, 0, 3},  {{99, 99}, 1, 2}, {{99, 0}, 1, 2}, {{0, 99}, 1, 2},
                          {{1, 1}, 1, 0},  {{1, 0}, 1, 1},   {{0, 1}, 1, 1},  {{1, 99}, 1, 1},
                          {{99, 1}, 1, 1}, {{98, 98}, 0, 1}, {{50, 50}, 0, 0}};
    SeaCensus census;
    // Fills the census for the whole sea at once; the loop holds it and the cell-by-cell count to
    // the same table.
    TakeCensus(census);
    for (const Case& c : cases) {
        auto [x, y] = c.cell;
        const NeighbourCensus n = CountNeighbours(x, y);
        EXPECT_EQ(n.sharkNeighbours, c.sharks) << "(" << x << ", " << y << ")";
        EXPECT_EQ(n.minnowNeighbours, c.minnows) << "(" << x << ", " << y << ")";
        EXPECT_EQ(CensusSharks(census[x][y]), c.sharks) << "fast census (" << x << ", " << y << ")";
        EXPECT_EQ(CensusMinnows(census[x][y]), c.minnows)
            << "fast census (" << x << ", " << y << ")";
    }
}

TEST_F(GenerationTest, CornerGenerationBreedsAcrossEveryEdgeAndCommitsInOrder) {
    PutCornerFixture();
    // Twelve empty cells touch the fixture, but (0, 1), (1, 0), (1, 99) and (99, 1) see one shark
    // and one minnow each. A tie takes no draw, which leaves eight.
    EXPECT_EQ(OneGeneration(), 8u);

    EXPECT_EQ(CellsOf(Shark), (std::vector<Position>{{0, 0}, {1, 1}}));
    EXPECT_EQ(CellsOf(Minnow), (std::vector<Position>{{0, 98},
                                                      {0, 99},
                                                      {1, 98},
                                                      {98, 0},
                                                      {98, 1},
                                                      {98, 98},
                                                      {98, 99},
                                                      {99, 0},
                                                      {99, 98},
                                                      {99, 99}}));
    // The shark lives on its three minnows and each minnow has just one shark beside it, so
    // nothing dies: 1 + 1 sharks and 3 + 7 minnows.
    EXPECT_EQ(sharkCount, 2);
    EXPECT_EQ(minnowCount, 10);

    // The tallies are reported first, then only the changed cells are painted in visiting order,
    // and the display is pumped once at the end.
    std::vector<DisplayCall> expected{PopulationCall(2, 10)};
    for (auto [x, y] : CornerDrawOrder) {
        expected.push_back(PaintCall(x, y, x == 1 && y == 1 ? Shark : Minnow));
    }
    expected.push_back(PumpCall());
    EXPECT_EQ(recording::calls, expected);
}

// At chance 1 a birth needs a draw of 0: each eligible cell takes the next
// number of the stream, in visiting order, and is born only on a 0.
TEST_F(GenerationTest, DrawsGoOneEachToTheEligibleCellsInVisitingOrder) {
    // A seed whose first eight draws mix zeros and non-zeros, so that a draw
    // given to the wrong cell shows, and hold a 1, the first draw that must
    // not breed.
    std::uint32_t seed = 1;
    std::vector<int> draws;
    for (;; ++seed) {
        std::mt19937 reference(seed);
        draws.clear();
        int zeros = 0;
        for (int i = 0; i < 8; ++i) {
            // Repeats how a draw is made from the stream: drop the lowest bit, then take the
            // remainder by 10. A raw 27 becomes 13 and gives 3.
            draws.push_back(static_cast<int>(reference() >> 1) % 10);
            zeros += draws.back() == 0 ? 1 : 0;
        }
        const bool boundary = std::find(draws.begin(), draws.end(), 1) != draws.end();
        if (zeros >= 2 && zeros <= 5 && draws[0] != 0 && boundary) {
            break;
        }
    }
    // Puts the stream at the start of the seed just found, so the generation sees the same eight
    // numbers as the reference.
    RandomSeed(seed);
    birthChance = 1;
    PutCornerFixture();
    EXPECT_EQ(OneGeneration(seed), 8u);

    int births = 0;
    for (std::size_t i = 0; i < CornerDrawOrder.size(); ++i) {
        auto [x, y] = CornerDrawOrder[i];
        const CellKind born = x == 1 && y == 1 ? Shark : Minnow;
        EXPECT_EQ(currentSea[x][y].kind, draws[i] == 0 ? born : Empty)
            << "(" << x << ", " << y << ") drew " << draws[i];
        births += draws[i] == 0 ? 1 : 0;
    }
    // The four creatures of the fixture all survive, so the total grows by the births alone.
    EXPECT_EQ(sharkCount + minnowCount, 4 + births);
}

TEST_F(GenerationTest, ThresholdsAndTiesDecideTheCentreCell) {
    // The eight neighbours of (50, 50); the first `sharks` get sharks, the
    // next `minnows` minnows.
    const Position ring[] = {{49, 49}, {49, 50}, {49, 51}, {50, 49},
                             {50, 51}, {51, 49}, {51, 50}, {51, 51}};
    struct Case {
        const char* what;
        CellKind centre;
        int sharks, minnows;
        CellKind next;
    };
    // The cases sit on both sides of each threshold: a shark needs at least 3 minnows, a minnow
    // dies from 3 sharks on, and an empty cell goes to whichever kind has more neighbours. The
    // crowded cases show that neighbours of the cell's own kind do not alter the first two rules.
    const Case cases[] = {
        {"shark with 2 minnows starves", Shark, 0, 2, Empty},
        {"shark with 3 minnows survives", Shark, 0, 3, Shark},
        {"shark among 5 sharks and 3 minnows survives", Shark, 5, 3, Shark},
        {"shark among 8 sharks starves", Shark, 8, 0, Empty},
        {"shark among 8 minnows survives", Shark, 0, 8, Shark},
        {"minnow with 2 sharks survives", Minnow, 2, 0, Minnow},
        {"minnow with 3 sharks is eaten", Minnow, 3, 0, Empty},
        {"minnow with 2 sharks and 6 minnows survives", Minnow, 2, 6, Minnow},
        {"minnow among 8 minnows survives", Minnow, 0, 8, Minnow},
        {"minnow among 8 sharks is eaten", Minnow, 8, 0, Empty},
        {"empty with no neighbours stays", Empty, 0, 0, Empty},
        {"empty with a 1-1 tie stays", Empty, 1, 1, Empty},
        {"empty with a 2-2 tie stays", Empty, 2, 2, Empty},
        {"empty with a 4-4 tie stays", Empty, 4, 4, Empty},
        {"empty with more sharks breeds a shark", Empty, 1, 0, Shark},
        {"empty with 3 sharks and 2 minnows breeds a shark", Empty, 3, 2, Shark},
        {"empty with more minnows breeds a minnow", Empty, 0, 1, Minnow},
        {"empty with 2 sharks and 3 minnows breeds a minnow", Empty, 2, 3, Minnow},
    };
    for (const Case& c : cases) {
        // Clears the ring of the previous case; its leftover neighbours would otherwise be counted
        // in this one.
        ResetSeaForTest();
        currentSea[50][50].kind = c.centre;
        for (int i = 0; i < c.sharks + c.minnows; ++i) {
            // With 5 sharks and 3 minnows, ring cells 0..4 become sharks and 5..7 minnows.
            currentSea[ring[i].first][ring[i].second].kind = i < c.sharks ? Shark : Minnow;
        }
        ComputeNextGeneration();
        // Read from the next sea because nothing has been committed; the current sea still holds
        // the setup.
        EXPECT_EQ(nextSea[50][50].kind, c.next) << c.what;
    }
}

TEST_F(GenerationTest, LoneMinnowBreedsOnAllEightWrappedNeighbours) {
    currentSea[0][0].kind = Minnow;
    minnowCount = 1;
    EXPECT_EQ(OneGeneration(), 8u);
    EXPECT_EQ(CellsOf(Minnow),
              (std::vector<Position>{
                  {0, 0}, {0, 1}, {0, 99}, {1, 0}, {1, 1}, {1, 99}, {99, 0}, {99, 1}, {99, 99}}));
    EXPECT_EQ(minnowCount, 9);
    EXPECT_EQ(sharkCount, 0);
}

TEST_F(GenerationTest, AllSharksStarveInOneGenerationKeepingTheirAuxFields) {
    FillAllSharks();
    // Drops whatever was recorded during the setup, so that the indices below count from this
    // generation's first call.
    recording::calls.clear();
    EXPECT_EQ(OneGeneration(), 0u);

    EXPECT_EQ(CellsOf(Empty).size(), 10000u);
    EXPECT_EQ(sharkCount, 0);
    EXPECT_EQ(minnowCount, 0);
    EXPECT_EQ(currentSea[17][42].aux2, 3);
    EXPECT_EQ(currentSea[99][99].aux2, 3);

    // One population call, 10000 paints and one pump. Cell (x, y) is painted by call 1 + 100 * x +
    // y, so (1, 0) is call 101 and (99, 99) is call 10000.
    ASSERT_EQ(recording::calls.size(), 10002u);
    EXPECT_EQ(recording::calls.front(), PopulationCall(0, 0));
    EXPECT_EQ(recording::calls[1], PaintCall(0, 0, Empty));
    EXPECT_EQ(recording::calls[2], PaintCall(0, 1, Empty));
    EXPECT_EQ(recording::calls[101], PaintCall(1, 0, Empty));
    EXPECT_EQ(recording::calls[10000], PaintCall(99, 99, Empty));
    EXPECT_EQ(recording::calls.back(), PumpCall());
}

TEST_F(GenerationTest, SeasThatCannotChangePaintNothingButStillPumpOnce) {
    struct Case {
        CellKind kind;
        std::int32_t sharks, minnows; // counts going in, which must stay
    };
    // The tallies 5 and -3 contradict an empty sea on purpose: they must come through unchanged,
    // which a recount of the cells would not allow.
    for (const Case c : {Case{Minnow, 0, 10000}, Case{Empty, 5, -3}, Case{Empty, 0, 0}}) {
        ResetSeaForTest();
        SetWholeSea(c.kind);
        sharkCount = c.sharks;
        minnowCount = c.minnows;
        for (int generation = 0; generation < 3; ++generation) {
            recording::calls.clear();
            EXPECT_EQ(OneGeneration(), 0u);
            EXPECT_EQ(recording::calls,
                      (std::vector<DisplayCall>{PopulationCall(c.sharks, c.minnows), PumpCall()}));
        }
        EXPECT_EQ(CellsOf(c.kind).size(), 10000u);
        EXPECT_EQ(sharkCount, c.sharks);
        EXPECT_EQ(minnowCount, c.minnows);
    }
}

// Edits change the sea but not the tallies, and the difference carries on
// through the generations.
TEST_F(GenerationTest, TalliesKeepTheDifferenceThatCellEditsMake) {
    FillAllSharks();
    CycleCell(40, 60); // that shark becomes a minnow; the counts stay 10000 and 0
    EXPECT_EQ(sharkCount, 10000);
    EXPECT_EQ(minnowCount, 0);
    recording::calls.clear();
    OneGeneration();
    EXPECT_EQ(CellsOf(Empty).size(), 10000u);
    // The tallies move by the changes made: 9999 sharks starve, 10000 - 9999 = 1, and the one
    // minnow is eaten, 0 - 1 = -1.
    EXPECT_EQ(sharkCount, 1);
    EXPECT_EQ(minnowCount, -1);
    EXPECT_EQ(recording::calls.front(), PopulationCall(1, -1));
}

TEST_F(GenerationTest, LoneSharkPutByHandStarvesAndBreedsEightWhileTheTallySaysSeven) {
    // The edit turns an empty cell into a shark and leaves the tally at 0. The generation then
    // takes 1 for the starved shark and adds 8 births, which gives 7.
    CycleCell(20, 30);
    OneGeneration();
    EXPECT_EQ(CellsOf(Shark).size(), 8u);
    EXPECT_EQ(currentSea[20][30].kind, Empty);
    EXPECT_EQ(sharkCount, 7);
    EXPECT_EQ(minnowCount, 0);
}

TEST_F(GenerationTest, RuleWritesOnlyKindsAndCommitLeavesBothSeasAlike) {
    std::mt19937 fill(5);
    for (auto& column : currentSea) {
        for (Cell& cell : column) {
            // The two seas get different auxiliary values, so copying whole cells from one to the
            // other, in either direction, would show in the checks at the end.
            cell = {static_cast<CellKind>(fill() % 3), 11, 22};
        }
    }
    for (auto& column : nextSea) {
        for (Cell& cell : column) {
            cell = {Empty, 33, 44};
        }
    }
    // Runs at the pump, the last call of a generation, so the kinds must already agree when the
    // display gets its turn and not just after the commit returns.
    recording::onPump = [] {
        for (int x = 0; x < SeaSize; ++x) {
            for (int y = 0; y < SeaSize; ++y) {
                ASSERT_EQ(currentSea[x][y].kind, nextSea[x][y].kind);
            }
        }
    };
    OneGeneration();
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            ASSERT_EQ(currentSea[x][y].aux1, 11);
            ASSERT_EQ(currentSea[x][y].aux2, 22);
            ASSERT_EQ(nextSea[x][y].aux1, 33);
            ASSERT_EQ(nextSea[x][y].aux2, 44);
        }
    }
}

TEST_F(GenerationTest, FastCensusMatchesCountNeighboursOnRandomSeas) {
    std::mt19937 fill(2024);
    SeaCensus census;
    // From nearly empty to completely full; at 100 every cell has eight occupied neighbours, the
    // largest total the packed counts must hold.
    for (int density : {5, 33, 50, 80, 100}) {
        for (auto& column : currentSea) {
            for (Cell& cell : column) {
                const bool occupied = static_cast<int>(fill() % 100) < density;
                // 1 + 0 or 1 + 1 picks one of the two creatures, never Empty, so the density alone
                // decides how many cells are free.
                cell.kind = occupied ? static_cast<CellKind>(1 + fill() % 2) : Empty;
            }
        }
        // The same census object is used for each density, so counts left from the previous sea
        // must be overwritten, not added to.
        TakeCensus(census);
        for (int x = 0; x < SeaSize; ++x) {
            for (int y = 0; y < SeaSize; ++y) {
                const NeighbourCensus n = CountNeighbours(x, y);
                ASSERT_EQ(CensusSharks(census[x][y]), n.sharkNeighbours) << x << ", " << y;
                ASSERT_EQ(CensusMinnows(census[x][y]), n.minnowNeighbours) << x << ", " << y;
            }
        }
    }
}
