#pragma once
// The patterns of the sea, run by run, each line after the run's columns of
// the settings the sweep runs over (SweptColumns.h), its chance and seed
// (empty for the fills that draw none):
// - the spatial measures (header SpatialHeader of FileHeaders.h): one line
//   per recorded generation, for the sharks and then the minnows their
//   clusters, the cells of the largest, the mean size of the cluster a cell
//   belongs to, whether one wraps round the sea (0 or 1), Moran's I and the
//   correlation length, then the fronts; a measure without a value (Moran's I
//   of a sea all of one kind) is left empty;
// - the clusters' sizes (header ClustersHeader): per recorded generation and
//   species, one line for each bin of sizes 1, 2-3, 4-7, ... up to the bin of
//   a cluster of the whole sea, with the clusters of that size.
// Numbers that are not whole are written in the shortest form that reads
// back as the same double.

#include "batch/run/RunSink.h"

#include <cstdio>
#include <string>
#include <string_view>

// What both writers share: the header, the run's lines gathered as they are
// made, and those lines written and flushed when the run ends. They take
// their measures from the run's end, never from its rows.
class PatternLinesWriter : public RunSink {
public:
    void Row(const TableRow&) override {}
    bool TakesRows() const override { return false; }

protected:
    // Writes the header of `columns` first, unless `header` is false (a file
    // continued after the runs it holds).
    PatternLinesWriter(std::FILE* out, bool header, SweptSettings swept, std::string_view columns);
    // Writes the lines gathered for the run and flushes them.
    void PutRun();

    std::FILE* out_;
    SweptSettings swept_;
    std::string lines_;
};

class SpatialWriter : public PatternLinesWriter {
public:
    SpatialWriter(std::FILE* out, bool header, SweptSettings swept);
    void RunFinished(const RunEnd& end) override;
};

class ClustersWriter : public PatternLinesWriter {
public:
    ClustersWriter(std::FILE* out, bool header, SweptSettings swept);
    void RunFinished(const RunEnd& end) override;
};
