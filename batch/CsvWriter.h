#pragma once
// The table: a header line, then one line per recorded generation of every
// run: chance,seed,generation,sharks,minnows,changed. The seed is left empty
// for the fills that draw none.

#include "batch/RunSink.h"

#include <cstdio>

class CsvWriter : public RunSink {
public:
    // Writes the header first, unless `header` is false (a table continued
    // after the runs it holds).
    explicit CsvWriter(std::FILE* out, bool header = true);
    void Row(const TableRow& row) override;
    // Writes the run's lines out, so that what a reader sees ends with a
    // whole run.
    void RunFinished(const RunEnd& end) override;

private:
    std::FILE* out_;
};
