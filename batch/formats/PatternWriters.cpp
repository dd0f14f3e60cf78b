/*
 * Writes the pattern measures of each finished run as comma-separated lines, in two tables: one
 * line per measured generation, or one per generation, species and range of cluster sizes. Both
 * writers build the columns that identify the run once, repeat them at the start of each line, and
 * collect the lines in a string shared through their base class. The base class writes the header
 * when asked to and hands the collected lines to the file at the end of each run.
 */
#include "batch/formats/PatternWriters.h"

#include "batch/base/ChanceText.h"
#include "batch/formats/FileHeaders.h"
#include "batch/run/SweptColumns.h"

#include <charconv>
#include <cmath>

namespace {

void Put(std::string& line, std::int64_t value) {
    char text[24];
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Nothing for a measure without a value.
void Put(std::string& line, double value) {
    // Only the field is left empty: the caller still adds its comma, so later columns keep their
    // places.
    if (std::isnan(value)) {
        return;
    }
    char text[32];
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The run's columns before the generation, with the comma after them.
std::string RunColumns(SweptSettings swept, const RunEnd& end) {
    char settings[MostSweptValueChars];
    // The text has no terminating null; its length comes from the end pointer that PutSweptValues
    // returns.
    std::string key(settings, PutSweptValues(settings, swept, end.setting));
    char chance[MostChanceChars];
    key.append(chance, PutChance(chance, end.chance));
    key += ',';
    if (end.seed >= 0) {
        Put(key, end.seed);
    }
    key += ',';
    return key;
}

void PutSpecies(std::string& line, const SpeciesPatternRow& species) {
    Put(line, species.clusters);
    line += ',';
    Put(line, species.largest);
    line += ',';
    Put(line, species.meanCluster);
    line += ',';
    // The explicit type selects the integer Put; a bool or int would convert equally well to
    // either overload and be ambiguous.
    Put(line, std::int64_t{species.spans});
    line += ',';
    Put(line, species.moran);
    line += ',';
    Put(line, species.correlationLength);
    line += ',';
}

} // namespace

PatternLinesWriter::PatternLinesWriter(std::FILE* out, bool header, SweptSettings swept,
                                       std::string_view columns)
    : out_(out), swept_(swept) {
    if (header) {
        const std::string line = HeaderWith(swept_, columns);
        std::fwrite(line.data(), 1, line.size(), out_);
    }
}

void PatternLinesWriter::PutRun() {
    std::fwrite(lines_.data(), 1, lines_.size(), out_);
    std::fflush(out_);
    lines_.clear();
}

SpatialWriter::SpatialWriter(std::FILE* out, bool header, SweptSettings swept)
    : PatternLinesWriter(out, header, swept, SpatialHeader) {}

void SpatialWriter::RunFinished(const RunEnd& end) {
    const std::string key = RunColumns(swept_, end);
    for (const PatternRow& row : end.patterns) {
        lines_ += key;
        Put(lines_, std::int64_t{row.generation});
        lines_ += ',';
        PutSpecies(lines_, row.sharks);
        PutSpecies(lines_, row.minnows);
        Put(lines_, row.fronts);
        lines_ += '\n';
    }
    PutRun();
}

ClustersWriter::ClustersWriter(std::FILE* out, bool header, SweptSettings swept)
    : PatternLinesWriter(out, header, swept, ClustersHeader) {}

void ClustersWriter::RunFinished(const RunEnd& end) {
    const std::string key = RunColumns(swept_, end);
    const auto bins = static_cast<std::size_t>(end.sizeBins);
    // Advances by one block of bins per species, sharks before minnows, in the order of the
    // patterns, so clusterBins must hold patterns * 2 * bins counts.
    const std::int64_t* counts = end.clusterBins.data();
    for (const PatternRow& row : end.patterns) {
        for (const char* species : {"sharks", "minnows"}) {
            for (std::size_t bin = 0; bin < bins; ++bin) {
                lines_ += key;
                Put(lines_, std::int64_t{row.generation});
                lines_ += ',';
                lines_ += species;
                lines_ += ',';
                // Each bin covers sizes from one power of two up to just below the next: bin 0 is
                // 1 to 1, bin 3 is 8 to 15.
                Put(lines_, std::int64_t{1} << bin);
                lines_ += ',';
                Put(lines_, (std::int64_t{2} << bin) - 1);
                lines_ += ',';
                Put(lines_, counts[bin]);
                lines_ += '\n';
            }
            counts += bins;
        }
    }
    PutRun();
}
