// Runs held back until their turn: rows beyond the budget that all held runs
// share go to a temporary file and come back, every one, in order.
#include "batch/workers/HeldRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TableRow Row(std::int64_t seed, std::int32_t generation) {
    return TableRow{3, seed, generation, generation * 2, generation * 3, generation % 7};
}

std::vector<std::int32_t> Generations(HeldRun& run, std::int64_t seed) {
    std::vector<std::int32_t> generations;
    run.ForEach([&](const TableRow& row) {
        EXPECT_EQ(row.seed, seed);
        EXPECT_EQ(row.sharks, row.generation * 2);
        EXPECT_EQ(row.minnows, row.generation * 3);
        EXPECT_EQ(row.changed, row.generation % 7);
        generations.push_back(row.generation);
    });
    return generations;
}

std::vector<std::int32_t> Upto(std::int32_t last) {
    std::vector<std::int32_t> generations;
    for (std::int32_t generation = 0; generation <= last; ++generation) {
        generations.push_back(generation);
    }
    return generations;
}

TEST(HeldRunTest, RowsBeyondTheSharedBudgetComeBackFromTheTemporaryFileInOrder) {
    // Rows counts below, at and well beyond the budget, in runs that share it
    // and fill it turn by turn.
    HeldRowBudget budget;
    budget.most = 8;
    HeldRun small(budget);
    HeldRun large(budget);
    HeldRun exact(budget);
    for (std::int32_t generation = 0; generation <= 40; ++generation) {
        large.Add(Row(2, generation));
        if (generation <= 2) {
            small.Add(Row(1, generation));
        }
        if (generation <= 7) {
            exact.Add(Row(3, generation));
        }
    }
    EXPECT_LE(budget.inMemory, budget.most);
    EXPECT_EQ(Generations(small, 1), Upto(2));
    EXPECT_EQ(Generations(large, 2), Upto(40));
    EXPECT_EQ(Generations(exact, 3), Upto(7));
    // Read again, as often as asked.
    EXPECT_EQ(Generations(large, 2), Upto(40));

    // Dropped, a run gives its memory back to the others.
    large.Drop();
    small.Drop();
    exact.Drop();
    EXPECT_EQ(budget.inMemory, 0u);
    EXPECT_TRUE(Generations(large, 2).empty());
}

TEST(HeldRunTest, TheMemoryOfRunsHandedOnServesTheNextOnesUpToTheBudget) {
    HeldRowBudget budget;
    budget.most = 64;
    HeldRun first(budget);
    HeldRun second(budget);
    for (std::int32_t round = 1; round <= 5; ++round) {
        // Runs of every size, one of them beyond the budget, each handed on
        // in turn: the room they grew is kept for the next, never more than
        // the budget, and their rows come back whole.
        for (std::int32_t generation = 0; generation <= round * 20; ++generation) {
            first.Add(Row(round, generation));
            if (generation < 10) {
                second.Add(Row(-round, generation));
            }
        }
        EXPECT_EQ(Generations(first, round), Upto(round * 20));
        EXPECT_EQ(Generations(second, -round), Upto(9));
        first.Drop();
        second.Drop();
        EXPECT_EQ(budget.inMemory, 0u);
        EXPECT_GT(budget.spareRows, 0u);
        EXPECT_LE(budget.spareRows, budget.most);
    }
    // A run that starts takes the room kept.
    const std::size_t kept = budget.spareRows;
    first.Add(Row(7, 0));
    EXPECT_LT(budget.spareRows, kept);
}

// The texts and counts of rows a held run kept, as one line each.
std::vector<std::string> Pieces(HeldRun& run) {
    std::vector<std::string> pieces;
    run.ForEachText(
        [&](std::uint32_t output, const char* bytes, std::size_t size) {
            pieces.push_back(std::to_string(output) + ":" + std::string(bytes, size));
        },
        [&](std::int32_t rows) { pieces.push_back("rows " + std::to_string(rows)); });
    return pieces;
}

TEST(HeldRunTest, TextsBeyondTheSharedBudgetComeBackFromTheTemporaryFileInOrder) {
    // Two runs sharing a budget of 100 bytes, with texts of two outputs and
    // counts of rows among them; the long run spills several times, a text
    // longer than the budget among its pieces.
    HeldRowBudget budget;
    budget.mostText = 100;
    HeldRun shortRun(budget);
    HeldRun longRun(budget);
    std::vector<std::string> shortPieces, longPieces;
    for (int i = 0; i < 40; ++i) {
        const std::string line = "row " + std::to_string(i) + "\n";
        const std::string text = i == 17 ? std::string(250, 'x') : line;
        longRun.AddText(static_cast<std::uint32_t>(i % 2), text.data(), text.size());
        longPieces.push_back(std::to_string(i % 2) + ":" + text);
        if (i % 8 == 7) {
            longRun.AddRowsMade(i);
            longPieces.push_back("rows " + std::to_string(i));
        }
        if (i < 3) {
            shortRun.AddText(1, line.data(), line.size());
            shortPieces.push_back("1:" + line);
        }
    }
    shortRun.AddText(0, "", 0);
    shortPieces.push_back("0:");
    EXPECT_LE(budget.textInMemory, budget.mostText);
    EXPECT_EQ(Pieces(longRun), longPieces);
    EXPECT_EQ(Pieces(shortRun), shortPieces);
    // Read again, as often as asked; rows and texts are kept apart.
    longRun.Add(Row(1, 0));
    EXPECT_EQ(Pieces(longRun), longPieces);
    EXPECT_EQ(Generations(longRun, 1), Upto(0));

    longRun.Drop();
    shortRun.Drop();
    EXPECT_EQ(budget.textInMemory, 0u);
    EXPECT_TRUE(Pieces(longRun).empty());
    // A run held after a dropped one starts empty.
    longRun.AddText(0, "new\n", 4);
    EXPECT_EQ(Pieces(longRun), std::vector<std::string>{"0:new\n"});
}

} // namespace
