#pragma once
// The sea after each run's last generation, as text: a line
// "# chance C seed S generation G" (seed empty for the seedless fills), with
// the words of the settings the sweep runs over after "# " (SweptColumns.h),
// then one line per row y of the sea, one character per cell x: '.' empty,
// 'S' shark, 'M' minnow. Or, for a file named *.rle, each sea as a
// run-length pattern (SeaRunLength.h) under the rule's name for explorers,
// after the same line begun with "#C " for "# ".

#include "batch/run/RunSink.h"

#include <cstdio>
#include <string>

// Whether the final seas written to `path` are run-length patterns.
bool FinalSeasAsRuns(const std::string& path);

class FinalSeaWriter : public RunSink {
public:
    explicit FinalSeaWriter(std::FILE* out, SweptSettings swept = {}, bool runs = false)
        : out_(out), swept_(swept), runs_(runs) {}
    void Row(const TableRow&) override {}
    bool TakesRowsAsMade() const override { return true; } // it keeps no rows
    bool TakesRows() const override { return false; }
    void RunFinished(const RunEnd& end) override;

private:
    std::FILE* out_;
    SweptSettings swept_;
    bool runs_;
};
