// The test's own Slurm cluster: array jobs run, a cancelled task runs again
// when requeued, and nothing it started outlives it, however it ends.
#include "SlurmCluster.h"

#include "FileDescriptor.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using slurm::ReadText;
using slurm::SlurmCluster;
using slurm::WriteText;

// The processes, of any namespace, whose environment names this cluster's
// configuration: its daemons and every process of its jobs.
std::vector<std::string> ProcessesOf(const std::string& config) {
    // /proc/PID/environ shows the variables a process had when its program was started, separated
    // by NUL bytes. Whole entries are compared, so a cluster in another folder does not match.
    const std::string entry = "SLURM_CONF=" + config;
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        // Only the entries whose names are all digits are processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process that ends during the walk, or a zombie, reads as empty and is not listed.
        const std::string environ = ReadText(process.path() / "environ");
        std::istringstream entries(environ);
        for (std::string variable; std::getline(entries, variable, '\0');) {
            if (variable == entry) {
                found.push_back(pid + " " + ReadText(process.path() / "comm"));
            }
        }
    }
    return found;
}

// Adds no separator, because comm already ends each entry of ProcessesOf() with a newline.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
    }
    return text;
}

class SlurmClusterTest : public testing::Test {
protected:
    // A skip in SetUp() keeps the test's body from running, so no cluster is started without root.
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "slurmd runs jobs as root only here; run as root, as CI does";
        }
    }
};

TEST_F(SlurmClusterTest, ArrayTasksRunToTheirEnd) {
    SlurmCluster cluster;
    const fs::path jobs = cluster.Folder() / "jobs";
    fs::create_directory(jobs);
    // The relative file name lands in the jobs folder through --chdir. Task 2 leaves "task 2 of 3"
    // in done-2.
    WriteText(jobs / "task.sh", "#!/bin/sh\n"
                                "echo \"task $SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_TASK_COUNT\" "
                                "> \"done-$SLURM_ARRAY_TASK_ID\"\n");
    const std::string job = cluster.Submit(
        {"--array=1-3", "--chdir=" + jobs.string(), "--output=/dev/null", "task.sh"});

    ASSERT_TRUE(cluster.WaitEnded(job, 120s)) << cluster.LogTails();
    // WaitEnded() is content with failed tasks too, so the states are checked by name.
    EXPECT_EQ(cluster.States(job), (std::vector<std::string>(3, "COMPLETED")));
    for (int task = 1; task <= 3; ++task) {
        EXPECT_EQ(ReadText(jobs / ("done-" + std::to_string(task))),
                  "task " + std::to_string(task) + " of 3\n");
    }
}

TEST_F(SlurmClusterTest, CancelledTaskRunsAgainWhenRequeued) {
    SlurmCluster cluster;
    const fs::path jobs = cluster.Folder() / "jobs";
    fs::create_directory(jobs);
    // Task 2 hangs on its first start; every start leaves a line.
    WriteText(jobs / "task.sh",
              "#!/bin/sh\n"
              "echo \"start ${SLURM_RESTART_COUNT:-0}\" >> \"starts-$SLURM_ARRAY_TASK_ID\"\n"
              "if [ \"$SLURM_ARRAY_TASK_ID\" = 2 ] && [ -z \"$SLURM_RESTART_COUNT\" ]; then\n"
              "    exec sleep 300\n"
              "fi\n");
    // SLURM_RESTART_COUNT is unset on a first start, so task 2 writes "start 0" and sleeps. After
    // the requeue it is 1, and the task writes "start 1" and ends.
    const std::string job = cluster.Submit(
        {"--array=1-2", "--requeue", "--chdir=" + jobs.string(), "--output=/dev/null", "task.sh"});
    const std::string task = job + "_2";
    // The file shows that the script itself has begun. A task cancelled before that would leave no
    // "start 0" line for the check at the end.
    ASSERT_TRUE(xsession::WaitUntil([&] { return fs::exists(jobs / "starts-2"); }, 60s))
        << cluster.LogTails();
    ASSERT_TRUE(cluster.WaitState(task, "RUNNING", 30s));

    cluster.Cancel(task);
    // Cancel() does not wait for the task to stop, so the requeue is held back until the task
    // shows CANCELLED.
    ASSERT_TRUE(cluster.WaitState(task, "CANCELLED", 30s)) << Joined(cluster.States(task));
    cluster.Requeue(task);

    ASSERT_TRUE(cluster.WaitEnded(job, 60s)) << cluster.LogTails();
    EXPECT_EQ(cluster.States(task), std::vector<std::string>{"COMPLETED"}) << cluster.LogTails();
    // Two lines for task 2 and one for task 1 show that the requeue restarted the cancelled task
    // alone.
    EXPECT_EQ(ReadText(jobs / "starts-2"), "start 0\nstart 1\n");
    EXPECT_EQ(ReadText(jobs / "starts-1"), "start 0\n");
}

// A cluster with a job running in it ends with everything it started, and
// its folder, whether it is destroyed or the process that holds it is
// killed outright.
TEST_F(SlurmClusterTest, NothingOutlivesIt) {
    // What the killed holder leaves comes to us, to be reaped, not to init.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Whether every child and orphan has ended and been reaped.
    const auto reapOrphans = [] {
        pid_t reaped = 0;
        while ((reaped = waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        return reaped < 0 && errno == ECHILD;
    };
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "holder killed" : "destroyed");
        // The holder reports on our pipe, as its descriptor 3, and is the
        // pipe's only writer: its end ends the pipe.
        int report[2];
        ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
        xsession::Fd reportRead(report[0]);
        xsession::Fd reportWrite(report[1]);
        xsession::Process holder(QUORRIN_CLUSTER_HOLDER_EXE, {killed ? "--wait" : "--end"},
                                 {.descriptor3 = reportWrite.Get()});
        reportWrite.Reset();
        std::string line;
        char c = 0;
        while (read(reportRead.Get(), &c, 1) == 1 && c != '\n') {
            line += c;
        }
        if (killed) {
            holder.Kill(SIGKILL);
        }
        // Reaped here, before the orphans are.
        ASSERT_TRUE(holder.WaitExit(120s)) << "the holder did not end";
        ASSERT_FALSE(line.empty());
        ASSERT_NE(line[0], '!') << line;
        const std::string config = line;

        EXPECT_TRUE(xsession::WaitUntil(
            [&] { return reapOrphans() && ProcessesOf(config).empty(); }, 20s, 100ms))
            << Joined(ProcessesOf(config));
        if (killed) {
            // No destructor ran: the folder is left for us to take away.
            std::error_code ignored;
            fs::remove_all(fs::path(config).parent_path(), ignored);
        } else {
            EXPECT_FALSE(fs::exists(fs::path(config).parent_path()));
        }
    }
}

} // namespace
