#pragma once
// The table: a header line, then one line per recorded generation of every
// run: chance,seed,generation,sharks,minnows,changed, after the columns of
// the settings the sweep runs over (SweptColumns.h). The seed is left empty
// for the fills that draw none.

#include "batch/run/RunSink.h"

#include <array>
#include <cstddef>
#include <cstdio>

class CsvWriter : public RunSink {
public:
    // Writes the header first, unless `header` is false (a table continued
    // after the runs it holds). `rowsAsMade`: the rows of the run next in
    // order may be written as they are made, since `out` is a regular file
    // that is cut back to its last whole run when a sweep stops.
    explicit CsvWriter(std::FILE* out, bool header = true, bool rowsAsMade = false,
                       SweptSettings swept = {});
    void Row(const TableRow& row) override;
    // Writes the run's lines out, so that what a reader sees ends with a
    // whole run.
    void RunFinished(const RunEnd& end) override;
    bool TakesRowsAsMade() const override { return rowsAsMade_; }

private:
    // Hands the lines made so far to `out_`.
    void PutLines();

    std::FILE* out_;
    bool rowsAsMade_;
    SweptSettings swept_;
    // Lines not yet handed to `out_`, which takes them in one go when this
    // is full and at the end of every run, rather than one write a row.
    std::array<char, 1 << 14> lines_;
    std::size_t used_ = 0;
};
