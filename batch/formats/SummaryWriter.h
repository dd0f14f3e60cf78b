#pragma once
// The summary: a header line, then one line per run: chance, seed,
// generations run, why it stopped (limit, extinct, still), the first
// generation without sharks and without minnows (empty where never), and the
// minimum, mean and maximum of each count over generations 0 to the last,
// after the columns of the settings the sweep runs over (SweptColumns.h).
// Asked for, each line then tells the run's outcome (RunFateName), and for
// a run that coexists to its end with a peak that stands out the period and
// amplitude of its shark count over its second half (empty otherwise).

#include "batch/run/RunSink.h"

#include <cstdio>

class SummaryWriter : public RunSink {
public:
    // Writes the header first, unless `header` is false (a summary
    // continued after the runs it holds).
    explicit SummaryWriter(std::FILE* out, bool header = true, SweptSettings swept = {},
                           bool outcomes = false);
    void Row(const TableRow&) override {}
    bool TakesRowsAsMade() const override { return true; } // it keeps no rows
    bool TakesRows() const override { return false; }
    void RunFinished(const RunEnd& end) override;

private:
    std::FILE* out_;
    SweptSettings swept_;
    bool outcomes_;
};
