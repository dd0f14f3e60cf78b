// The holder of a cluster for the test that nothing outlives it: starts a
// cluster, submits a job that hangs and, once the job runs, writes the path
// of the cluster's configuration and a line end to its descriptor 3 ("!"
// and the reason instead if it cannot). Then, with "--wait", waits to be
// killed; with "--end", destroys the cluster and ends.
#include "SlurmCluster.h"

#include "WaitUntil.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void Report(const std::string& line) {
    [[maybe_unused]] auto written = write(3, line.data(), line.size());
}

} // namespace

int main(int argc, char** argv) {
    const bool wait = argc == 2 && std::strcmp(argv[1], "--wait") == 0;
    if (!wait && !(argc == 2 && std::strcmp(argv[1], "--end") == 0)) {
        Report("!usage: cluster_holder --wait|--end\n");
        return 2;
    }
    try {
        slurm::SlurmCluster cluster;
        const fs::path jobs = cluster.Folder() / "jobs";
        fs::create_directory(jobs);
        slurm::WriteText(jobs / "hang.sh", "#!/bin/sh\ntouch started\nexec sleep 300\n");
        cluster.Submit({"--chdir=" + jobs.string(), "--output=/dev/null", "hang.sh"});
        const bool started = xsession::WaitUntil([&] { return fs::exists(jobs / "started"); }, 60s);
        Report((started ? "" : "!") + (cluster.Folder() / "slurm.conf").string() + "\n");
        if (wait) {
            pause();
        }
    } catch (const std::exception& error) {
        Report(std::string("!") + error.what() + "\n");
    }
    return 0;
}
