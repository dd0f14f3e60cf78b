// A single-node Slurm cluster of the test's own, on 127.0.0.1: munged with a
// fresh key, slurmctld and slurmd, each in the foreground, with a
// configuration, state, spool and logs in a private temporary folder. The
// Slurm commands reach it through SLURM_CONF in the environment that
// Environment() gives, and only through it. It needs root, as slurmd does.
//
// Nothing it starts outlives it, nor the test process: the daemons are our
// children in process groups of their own, killed with the object and sent
// SIGKILL by the kernel if the test dies; slurmd, and with it every job step
// and every process a job starts, runs as the first process of a PID
// namespace of its own, which the kernel empties when slurmd ends.
#pragma once

#include "Process.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace slurm {

struct CommandResult {
    int status = -1;    // exit status; 128 + the signal if killed, -1 if it did not end in time
    std::string output; // standard output and error together
};

class SlurmCluster {
public:
    // Starts the cluster and returns once its node takes jobs. Throws
    // std::runtime_error, with the end of the daemons' logs, if it cannot.
    SlurmCluster();
    // Stops the daemons, every job with slurmd, and removes the folder.
    ~SlurmCluster();
    SlurmCluster(const SlurmCluster&) = delete;
    SlurmCluster& operator=(const SlurmCluster&) = delete;

    // The private folder, for the jobs' files too.
    const std::filesystem::path& Folder() const { return folder_; }
    // This process's environment with SLURM_CONF naming the cluster's
    // configuration, and `add` ("NAME=value") in place of any of that name.
    std::vector<std::string> Environment(const std::vector<std::string>& add = {}) const;

    // Runs a command (sbatch, squeue, scancel, scontrol...) against the
    // cluster, in Environment(add), to its end or the timeout.
    CommandResult Run(const std::string& command, const std::vector<std::string>& args,
                      const std::vector<std::string>& add = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

    // sbatch --parsable with these arguments; the job's id. Throws
    // std::runtime_error with sbatch's words if it refuses.
    std::string Submit(const std::vector<std::string>& sbatchArgs,
                       const std::vector<std::string>& add = {}) const;
    // The state of a job or array task ("1234" or "1234_2") as squeue shows
    // it ("PENDING", "RUNNING", "COMPLETED", "CANCELLED", ...), one per array
    // task, in squeue's order; empty once the controller forgot the job.
    std::vector<std::string> States(const std::string& job) const;
    // Waits until every task of the job has ended (no longer pending,
    // running, completing or requeued); whether it did within timeout.
    bool WaitEnded(const std::string& job, std::chrono::milliseconds timeout) const;
    // Waits until the job or task shows this state.
    bool WaitState(const std::string& job, const std::string& state,
                   std::chrono::milliseconds timeout) const;
    // scancel; throws if refused.
    void Cancel(const std::string& job) const;
    // scontrol requeue: the task starts again some 5 s after its last start
    // (Slurm's wait until the credentials of that start have expired).
    // Throws if refused.
    void Requeue(const std::string& job) const;

    // The last lines of each daemon's log, for a failure's message.
    std::string LogTails() const;

private:
    void WriteConfiguration(int controllerPort, int nodePort) const;
    void Start();
    void StopAll();

    std::filesystem::path folder_;
    std::string config_;
    std::unique_ptr<xsession::Process> munged_;
    std::unique_ptr<xsession::Process> controller_;
    std::unique_ptr<xsession::Process> node_;
};

// A file's bytes, empty when it cannot be read; and a file written whole.
std::string ReadText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);

} // namespace slurm
