// The one process launcher: what a child gets (environment, process group,
// standard input and output, signals), what it reports, and that nothing it
// started outlives it.
#include "Process.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using namespace xsession;

namespace {

constexpr auto kLong = 60s;

// Whether pid has ended: no such process, or one that only waits to be reaped
// (a child of ours that we have not reaped, or an orphan that nobody reaps).
bool Ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    const std::string::size_type close = stat.rfind(')');
    return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The set of signals a process ignores (SigIgn in its status), a bit for
// each signal from bit 0 for signal 1.
unsigned long IgnoredSignals(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("SigIgn:")) {
            return std::stoul(line.substr(7), nullptr, 16);
        }
    }
    return 0;
}

// A folder of the test's own, removed with its files.
struct Scratch {
    Scratch() {
        std::string pattern = "/tmp/process-test-XXXXXX";
        path = ::mkdtemp(pattern.data()) ? pattern : "";
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

TEST(ProcessTest, ReportsExitStatusOrSignalAndPassesItsEnvironment) {
    ::setenv("XSESSION_TEST_VARIABLE", "outer", 1);
    struct Case {
        std::string script;
        std::vector<std::string> env;
        int status;
        bool exact = false;
    };
    const Case cases[] = {
        {"exit 3", {}, 3},
        {"kill -TERM $$", {}, 128 + SIGTERM},
        {"test \"$XSESSION_TEST_VARIABLE\" = inner", {"XSESSION_TEST_VARIABLE=inner"}, 0},
        {"test \"$XSESSION_TEST_VARIABLE\" = outer", {}, 0},
        {"read line", {}, 1}, // standard input is empty
        // Exactly the environment given, and nothing of ours.
        {"test -z \"${XSESSION_TEST_VARIABLE+set}\" && test \"$(env | sort | tr '\\n' ' ')\" = "
         "\"ONLY=this PWD=$PWD \"",
         {"ONLY=this"},
         0,
         true},
    };
    for (const Case& c : cases) {
        Process child("sh", {"-c", c.script}, {.environment = c.env, .exactEnvironment = c.exact});
        EXPECT_EQ(child.WaitExit(kLong), c.status) << c.script;
    }
    ::unsetenv("XSESSION_TEST_VARIABLE");

    EXPECT_THROW(Process("/nonexistent/program", {}, {}), std::runtime_error);
    EXPECT_THROW(Process("no-such-program-anywhere", {}, {}), std::runtime_error);
    for (bool exact : {false, true}) {
        for (const char* entry : {"NO_EQUALS_SIGN", "=value"}) {
            EXPECT_THROW(Process("true", {}, {.environment = {entry}, .exactEnvironment = exact}),
                         std::invalid_argument)
                << entry;
        }
    }
}

TEST(ProcessTest, WaitingCanTimeOutAndTheObjectKillsWhatStillRuns) {
    pid_t pid = 0;
    {
        Process child("sleep", {"600"}, {});
        pid = child.Pid();
        EXPECT_EQ(child.WaitExit(50ms), std::nullopt);
        EXPECT_TRUE(child.Running());
    }
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessTest, MeasuresCpuTimeAndMemoryWhileRunningAndAfterTheEnd) {
    Process spinner("sh", {"-c", "while :; do :; done"}, {});
    EXPECT_TRUE(WaitUntil([&] { return spinner.CpuSeconds() >= 0.2; }, kLong));
    EXPECT_GT(spinner.ResidentKiB(), 0);
    EXPECT_GE(spinner.PeakResidentKiB(), spinner.ResidentKiB());

    spinner.Kill(SIGKILL);
    EXPECT_EQ(spinner.WaitExit(kLong), 128 + SIGKILL);
    EXPECT_GE(spinner.CpuSeconds(), 0.2);
    EXPECT_EQ(spinner.ResidentKiB(), 0);
    EXPECT_GT(spinner.PeakResidentKiB(), 0);
}

// Output and error, captured together: line by line while the child runs,
// and all of it at the end, however much there is.
TEST(ProcessTest, CapturedOutputIsReadLineByLineAndWhole) {
    Process talker("sh", {"-c", "echo one; echo two >&2; echo three; exec sleep 600"},
                   {.captureOutput = true});
    EXPECT_EQ(talker.WaitForLine("tw", kLong), "two");
    EXPECT_EQ(talker.WaitForLine("three", kLong), "three");
    EXPECT_EQ(talker.WaitForLine("one", 200ms), std::nullopt) << "a line is looked at once";
    EXPECT_EQ(talker.Output(), "one\ntwo\nthree\n");
    talker.Kill(SIGKILL);
    EXPECT_EQ(talker.WaitForLine("four", kLong), std::nullopt) << "the output ends with it";
    EXPECT_EQ(talker.WaitExit(kLong), 128 + SIGKILL);

    // Far more than a pipe holds, written as the child ends.
    Process writer("sh", {"-c", "head -c 300000 /dev/zero | tr '\\0' x; echo; echo end >&2"},
                   {.captureOutput = true});
    EXPECT_EQ(writer.WaitExit(kLong), 0);
    EXPECT_EQ(writer.Output(), std::string(300000, 'x') + "\nend\n");
}

TEST(ProcessTest, OutputAndErrorGoIntoFilesApartOrTogether) {
    Scratch folder;
    const std::string out = folder.path + "/out";
    const std::string err = folder.path + "/err";
    const std::string both = folder.path + "/both";
    const std::vector<std::string> script{"-c", "echo out; echo err >&2; echo out again"};
    {
        Process apart("sh", script, {.outputFile = out, .errorFile = err});
        EXPECT_EQ(apart.WaitExit(kLong), 0);
    }
    {
        Process together("sh", script, {.outputFile = both, .errorFile = both});
        EXPECT_EQ(together.WaitExit(kLong), 0);
    }
    EXPECT_EQ(FileText(out), "out\nout again\n");
    EXPECT_EQ(FileText(err), "err\n");
    EXPECT_EQ(FileText(both), "out\nerr\nout again\n");
    EXPECT_THROW(Process("true", {}, {.outputFile = out, .captureOutput = true}),
                 std::invalid_argument);
}

// Standard output appended to a file (a log the child adds to, as >> adds),
// emptied, or closed: what each file holds afterwards.
TEST(ProcessTest, OutputIsAppendedToAFileEmptiedOrClosed) {
    Scratch folder;
    const std::string log = folder.path + "/log";
    const std::string other = folder.path + "/other";
    const std::string fresh = folder.path + "/fresh"; // made by the child's start
    struct Case {
        const char* what;
        ProcessOptions options;
        std::string logAfter;
        std::string otherAfter;
    };
    const Case cases[] = {
        {"appended",
         {.outputFile = log, .errorFile = other, .appendOutput = true},
         "earlier\nout\n",
         "err\n"},
        {"appended with error",
         {.outputFile = log, .errorFile = log, .appendOutput = true},
         "earlier\nout\nerr\n",
         "before\n"},
        {"appended to a new file",
         {.outputFile = fresh, .errorFile = other, .appendOutput = true},
         "earlier\n",
         "err\n"},
        {"emptied", {.outputFile = log, .errorFile = other}, "out\n", "err\n"},
        {"closed", {.errorFile = other, .closeOutput = true}, "earlier\n", "closed\nerr\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(log, "earlier\n");
        WriteText(other, "before\n");
        // With its output closed, the child's echo fails and says so.
        Process child("sh",
                      {"-c", "if ! echo out 2>/dev/null; then echo closed >&2; fi; "
                             "echo err >&2"},
                      c.options);
        EXPECT_EQ(child.WaitExit(kLong), 0);
        EXPECT_EQ(FileText(log), c.logAfter);
        EXPECT_EQ(FileText(other), c.otherAfter);
    }
    EXPECT_EQ(FileText(fresh), "out\n");
    EXPECT_EQ(std::filesystem::status(fresh).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Options that cannot go together, and signals that cannot be ignored.
TEST(ProcessTest, OptionsThatCannotBeMetAreRefused) {
    const ProcessOptions refused[] = {
        {.appendOutput = true},
        {.outputFile = "/dev/null", .closeOutput = true},
        {.closeOutput = true, .captureOutput = true},
        {.ignoredSignals = {SIGKILL}},
        {.ignoredSignals = {SIGHUP, SIGSTOP}},
        {.ignoredSignals = {0}},
        {.ignoredSignals = {NSIG}},
    };
    for (const ProcessOptions& options : refused) {
        EXPECT_THROW(Process("true", {}, options), std::invalid_argument);
    }
}

// In a group of its own, the child and all it started there are killed with
// the object; Stop ends the whole group too.
TEST(ProcessTest, AProcessGroupOfItsOwnEndsWhole) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "destroyed");
        pid_t grandchild = 0;
        {
            Process parent("sh", {"-c", "sleep 600 & echo $!; wait"},
                           {.ownProcessGroup = true, .captureOutput = true});
            EXPECT_EQ(::getpgid(parent.Pid()), parent.Pid());
            std::optional<std::string> line = parent.WaitForLine("", kLong);
            ASSERT_TRUE(line);
            grandchild = std::stoi(*line);
            EXPECT_EQ(::getpgid(grandchild), parent.Pid());
            if (stop) {
                parent.Stop(kLong);
                EXPECT_FALSE(parent.Running());
            }
        }
        EXPECT_TRUE(WaitUntil([&] { return Ended(grandchild); }, kLong));
    }
    Process inOurs("sleep", {"600"}, {});
    EXPECT_EQ(::getpgid(inOurs.Pid()), ::getpgrp());
}

// A signal that the test ignores still reaches the child (the batch tool's
// Ctrl+C); and the thread that started a child takes it along when it ends,
// with the signal asked for.
TEST(ProcessTest, SignalsReachTheChildAndItsStarterTakesItAlong) {
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &before);
    Process sleeper("sleep", {"600"}, {});
    ::sigaction(SIGINT, &before, nullptr);
    sleeper.Kill(SIGINT);
    EXPECT_EQ(sleeper.WaitExit(kLong), 128 + SIGINT);

    // Those asked for start ignored, in the program itself as in what it
    // starts; the others, ours ignored or not, as the program's default.
    ::sigaction(SIGINT, &ignore, &before);
    Process nohup("sh", {"-c", "kill -HUP $$; sh -c 'kill -USR1 $$'; echo alive; exec sleep 600"},
                  {.captureOutput = true, .ignoredSignals = {SIGHUP, SIGUSR1}});
    ::sigaction(SIGINT, &before, nullptr);
    EXPECT_TRUE(nohup.WaitForLine("alive", kLong));
    const unsigned long ignored = IgnoredSignals(nohup.Pid());
    EXPECT_TRUE(ignored & (1UL << (SIGHUP - 1)));
    EXPECT_TRUE(ignored & (1UL << (SIGUSR1 - 1)));
    EXPECT_FALSE(ignored & (1UL << (SIGINT - 1)));
    nohup.Kill(SIGHUP);
    nohup.Kill(SIGINT);
    EXPECT_EQ(nohup.WaitExit(kLong), 128 + SIGINT);

    std::unique_ptr<Process> orphan;
    std::thread([&] {
        orphan = std::make_unique<Process>("sleep", std::vector<std::string>{"600"},
                                           ProcessOptions{.deathSignal = SIGTERM});
    }).join();
    EXPECT_EQ(orphan->WaitExit(kLong), 128 + SIGTERM);
}

} // namespace
