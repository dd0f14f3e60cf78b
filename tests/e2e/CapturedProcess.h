// A child process whose output (standard output and error together) a test
// reads line by line: a script's banner, a program's last words.
#pragma once

#include "Process.h"

#include <string>
#include <vector>

namespace e2e {

// Started with exactly the environment given ("NAME=value" entries) and
// standard input from /dev/null, in a process group of its own, which is
// killed (SIGKILL) with the object. The child gets SIGTERM if this process
// dies, so that a script may still clean up. Throws std::runtime_error if it
// cannot be started. Output(), WaitForLine() and WaitExit() read its output.
class CapturedProcess : public xsession::Process {
public:
    CapturedProcess(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& environment)
        : Process(path, args,
                  {.environment = environment,
                   .exactEnvironment = true,
                   .ownProcessGroup = true,
                   .deathSignal = SIGTERM,
                   .captureOutput = true}) {}

    // Sends signal to the child alone, if it still runs.
    void Signal(int signal) { Kill(signal); }
};

using xsession::EnvironmentWith;

} // namespace e2e
