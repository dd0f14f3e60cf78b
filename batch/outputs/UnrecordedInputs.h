#pragma once
// Saved files that have no record beside them (a table sent to stdout and
// kept, files copied back from a cluster without their FILE.json), read
// from their rows alone: each run's line carries its key (the settings
// swept, the chance and the seed), which orders the runs as the sweep made
// them. What only a record tells (the fill, the settings not swept, how
// many runs the sweep has) is not known.

#include "batch/formats/SavedFiles.h"
#include "batch/run/Sweep.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct UnrecordedInput {
    std::string path; // as given
    SavedKind kind;
    SweptSettings swept;         // the settings its columns (or words) name
    bool outcomeColumns = false; // a summary with each run's outcome
};

// Whether no file of `paths` has a record beside it.
bool NoneRecorded(const std::vector<std::string>& paths);

// Each of `paths` as a file of ours of one kind (a table, a summary or final
// seas) naming the same settings; throws BadInput (SavedInputs.h) naming
// the first that is not. `command`: "merge" or "chart", for the message.
std::vector<UnrecordedInput> ReadUnrecordedInputs(const std::vector<std::string>& paths,
                                                  const std::string& command);

// Hands every run of `inputs` to `take`, in the order of their keys, which is
// the order of the sweep; throws BadInput at a file that cannot be read, a
// run out of order in its file, or a run that two files hold.
void EachRunInOrder(const std::vector<UnrecordedInput>& inputs,
                    const std::function<void(const SavedRun&)>& take);

// What the runs of `inputs` tell of their sweep: the values of each setting
// seen (the settings not swept as the window's), and the most generations
// a run went. Reads them all.
struct RowsSweep {
    Sweep sweep;
    std::int32_t generations = 0;
    std::int64_t runs = 0;
};
RowsSweep SweepOfRows(const std::vector<UnrecordedInput>& inputs);
