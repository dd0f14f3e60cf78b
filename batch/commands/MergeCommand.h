#pragma once
// quorrin-batch merge: the shards of one sweep joined into exactly the file
// that the whole sweep writes, byte for byte, with a record of the whole
// beside it; or, with --check, the runs that are missing or incomplete
// listed, and nothing written.

#include "batch/base/StandardDescriptors.h"
#include "batch/cli/CommandLine.h"

#include <string>
#include <vector>

// The shards' files of one sweep joined into --out, or checked for the runs
// missing (--check).
struct MergeRequest {
    std::string out;
    bool check = false;
    std::vector<std::string> inputs;
};

// Adds merge's description and options to its own `command`, to be read into
// `request`.
OptionChecks AddMergeOptions(CLI::App& command, MergeRequest& request);

// Carries out `request`, with messages on stderr and --check's list of runs
// on stdout. Returns the exit status: 0 merged, or complete under --check; 1
// incomplete under --check, or a write that failed; 2 a bad input, when
// nothing is created, truncated or renamed. `command` is the whole command
// line, for the merged file's record.
int RunMerge(const MergeRequest& request, const std::vector<std::string>& command,
             const ClosedAtStart& closed);
