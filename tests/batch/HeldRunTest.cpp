// Runs held back until their turn: rows beyond the budget that all held runs
// share go to a temporary file and come back, every one, in order.
#include "batch/workers/HeldRun.h"

#include <gtest/gtest.h>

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

} // namespace
