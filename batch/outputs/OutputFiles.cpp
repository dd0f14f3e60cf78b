/*
 * Opens the outputs a sweep was asked for as one set and finds them again by the address of their
 * OutputPath. Open first resolves the targets and refuses clashes between them or with the records
 * beside them, and opens files only once those checks have passed. The open files are then held in
 * files_, in the order of outputs.All(), for Of, Check, Commit and Drop. Because addresses are the
 * keys, the Outputs object must outlive this one and stay where it is.
 */
#include "batch/outputs/OutputFiles.h"

#include "batch/base/MessageText.h"
#include "batch/outputs/OutputTarget.h"
#include "batch/outputs/SweepRecord.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <unistd.h>

// "--summary a.csv", or what the table on stdout is called.
std::string Named(const Outputs& outputs, const OutputPath& output) {
    // The table is told by its address, so `output` must be the member of `outputs` itself and not
    // a copy.
    if (&output == &outputs.table && output.path.empty()) {
        return "stdout, where the table goes";
    }
    std::string name = output.option;
    name += ' ';
    name += ShortenedForMessage(output.path);
    return name;
}

namespace {

void Refuse(const Outputs& outputs, const OutputPath& output, const std::string& problem) {
    std::cerr << "quorrin-batch: " << Named(outputs, output) << ": " << problem
              << "; give a file in a folder that exists and can be written\n";
}

} // namespace

// Three passes: targets, record names, then the files. A refusal in the first two leaves no file
// made or cut. One in the third leaves the files opened before it in files_, whose destruction
// closes them and removes their temporaries.
bool OutputFiles::Open(const Outputs& outputs, const ClosedAtStart& closed,
                       const PerOutput& continued) {
    std::vector<std::pair<const OutputPath*, OutputTarget>> targets;
    for (const OutputPath* output : outputs.All()) {
        std::string problem;
        std::optional<OutputTarget> target;
        if (output == &outputs.table && output->path.empty()) {
            target = StdoutTarget(closed, problem);
            if (!target) {
                std::cerr << "quorrin-batch: the table goes to stdout, but " << problem
                          << "; give --out FILE (see --help)\n";
                return false;
            }
        } else if (!output->path.empty()) {
            target = FindOutputTarget(output->path, closed, problem);
            if (!target) {
                Refuse(outputs, *output, problem);
                return false;
            }
        } else {
            // An empty path for anything but the table means the output was not asked for.
            continue;
        }
        // Each target is compared with those before it, so each pair is checked once. The targets
        // are compared rather than the paths as typed.
        for (const auto& [other, otherTarget] : targets) {
            if (SameFile(*target, otherTarget)) {
                std::cerr << "quorrin-batch: " << Named(outputs, *output) << ": the same file as "
                          << Named(outputs, *other)
                          << "; each output needs its own file (see --help)\n";
                return false;
            }
        }
        targets.emplace_back(output, std::move(*target));
    }
    // A file of the sweep gets its record beside it, FILE.json, which
    // must be a name of its own too.
    for (const auto& [output, target] : targets) {
        if (target.kind != OutputKind::Replaced) {
            continue;
        }
        const std::string record = RecordPathOf(output->path);
        // For a path without a slash, rfind gives npos, and adding 1 wraps to 0: the whole path is
        // the name.
        const std::string name = record.substr(record.rfind('/') + 1);
        const long longest = pathconf(target.folder.c_str(), _PC_NAME_MAX);
        // With a limit of 255, a file name of 251 bytes fits but its record, 5 longer, does not. A
        // limit of -1 means there is none or it is not known, and the check is passed over.
        if (longest > 0 && name.size() > static_cast<std::size_t>(longest)) {
            std::cerr << "quorrin-batch: " << Named(outputs, *output)
                      << ": the name leaves no room for its record beside it, "
                      << ShortenedForMessage(name) << ", as a name here is at most " << longest
                      << " bytes; give a shorter name (see --help)\n";
            return false;
        }
        if (const std::string problem = RecordNameProblem(output->path); !problem.empty()) {
            std::cerr << "quorrin-batch: " << Named(outputs, *output) << ": " << problem
                      << "; give a name whose record can be written beside it (see --help)\n";
            return false;
        }
        std::string problem;
        const std::optional<OutputTarget> recordTarget = FindOutputTarget(record, closed, problem);
        for (const auto& [other, otherTarget] : targets) {
            // A record whose target cannot be found is not compared, and the reason is not
            // reported here.
            if (recordTarget && SameFile(*recordTarget, otherTarget)) {
                std::cerr << "quorrin-batch: " << Named(outputs, *other) << ": the record of "
                          << Named(outputs, *output)
                          << " goes there; each output needs its own file (see --help)\n";
                return false;
            }
        }
    }
    for (const auto& [output, target] : targets) {
        std::string problem;
        // A length in `continued` means the output is taken up again and cut to it; without one it
        // starts anew.
        const std::optional<std::int64_t> cut = ValueFor(continued, *output);
        std::unique_ptr<OutputFile> file =
            cut ? OutputFile::Continue(target, *cut, problem) : OutputFile::Open(target, problem);
        if (!file) {
            Refuse(outputs, *output, problem);
            return false;
        }
        files_.emplace_back(output, std::move(file));
    }
    return true;
}

// Null for an output not asked for or already dropped. The pointer stays good while other files
// are added, as the file is held through a unique_ptr, but not after Drop of the same output.
OutputFile* OutputFiles::Of(const OutputPath& output) {
    for (auto& [asked, file] : files_) {
        if (asked == &output) {
            return file.get();
        }
    }
    return nullptr;
}

// Destroying the file is what drops it: if it was not committed, its buffer is thrown away and its
// temporary file removed.
void OutputFiles::Drop(const OutputPath& output) {
    std::erase_if(files_, [&](const auto& entry) { return entry.first == &output; });
}

// The first failed file throws, and those after it are not looked at.
void OutputFiles::Check() const {
    for (const auto& [output, file] : files_) {
        file->Check();
    }
}

void OutputFiles::Commit(const OutputPath& output) {
    // An output not asked for is passed over. A committed file stays in files_ with its stream
    // closed, so Check belongs before this.
    if (OutputFile* file = Of(output)) {
        file->Commit();
    }
}
