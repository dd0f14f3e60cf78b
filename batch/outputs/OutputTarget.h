#pragma once
// What an output's name leads to, found before anything is opened, so that
// two names of one file are told apart from two files and a name that cannot
// be written is refused before the sweep starts:
// - a stream: /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N, written
//   into the descriptor already open (never truncated nor replaced);
// - a file that is not a regular one (a pipe, a device), written into;
// - a regular file, new or existing, made whole beside its name and then put
//   in its place. A name that leads through links leads to the file at the
//   end of them, so the links stay.

#include "batch/base/StandardDescriptors.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

enum class OutputKind { Stream, Direct, Replaced };

struct OutputTarget {
    std::string given; // as the user wrote it, or "stdout" for the table there
    OutputKind kind = OutputKind::Replaced;
    int descriptor = -1; // Stream: the descriptor written into
    std::string path;    // Direct and Replaced: the file's path, links resolved
    std::string folder;  // Replaced: the folder it is in, resolved
    std::string name;    // Replaced: its name in that folder
    // The file as it is now; a Replaced one that does not exist yet has none.
    std::optional<struct stat> existing;
};

// What `given` leads to. On a name that cannot be written (a folder, a
// missing folder, no permission, a file another user owns in a folder that
// lets only the owner replace it, a stream closed or read-only) returns
// nothing and says why in `problem`.
std::optional<OutputTarget> FindOutputTarget(const std::string& given, const ClosedAtStart& closed,
                                             std::string& problem);

// Stdout as the table's output; nothing (with the reason) when it was closed
// at start or is not open for writing.
std::optional<OutputTarget> StdoutTarget(const ClosedAtStart& closed, std::string& problem);

// True when the two lead to the same file: the same device and inode for
// files that exist, the same folder and name for files still to be made.
bool SameFile(const OutputTarget& a, const OutputTarget& b);
