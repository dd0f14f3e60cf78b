#pragma once
// The files of the outputs asked for, each opened before any run starts and
// given its name only when it is complete.

#include "batch/base/StandardDescriptors.h"
#include "batch/outputs/OutputFile.h"
#include "batch/outputs/OutputKinds.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// "--summary a.csv", or what the table on stdout is called.
std::string Named(const Outputs& outputs, const OutputPath& output);

class OutputFiles {
public:
    // Finds what every output asked for leads to (the table's is stdout
    // without --out), refuses two that lead to one file, and then opens them.
    // On a fault says on stderr which output and why, and returns false;
    // nothing is left behind.
    // The files in `continued` are opened as they are, cut to the length
    // given, to be written on.
    bool Open(const Outputs& outputs, const ClosedAtStart& closed, const PerOutput& continued);

    // The file of `output`; null when it was not asked for (or was dropped).
    OutputFile* Of(const OutputPath& output);
    // Leaves `output` unwritten: its file is removed, an older one stays.
    void Drop(const OutputPath& output);
    // Throws OutputError when a write into any of them failed.
    void Check() const;
    // Gives the file of `output`, if asked for, its name.
    void Commit(const OutputPath& output);

private:
    std::vector<std::pair<const OutputPath*, std::unique_ptr<OutputFile>>> files_;
};
