/*
 * Builds a throwaway Slurm cluster in a temporary folder, drives it through the Slurm command line
 * tools and tears it down again. The constructor makes the folders, the munge key and slurm.conf,
 * then starts munged, slurmctld and slurmd in that order, since the last two authenticate over
 * munged's socket. Submit(), States(), Cancel() and Requeue() go through Run(), which points the
 * tool at this cluster with SLURM_CONF, and both Wait methods poll States(). StopAll() ends the
 * daemons in the reverse order, and the folder is removed only after that.
 */
#include "SlurmCluster.h"

#include "WaitUntil.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/random.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace slurm {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The node's name in the configuration and slurmd's -N.
constexpr const char* kNodeName = "quorrin-node";

// The last `count` lines of a text.
std::string Tail(const std::string& text, int count) {
    // Walks back from the end until start stands just past the newline before the wanted lines.
    // For "a\nb\nc\n" and a count of 2, start goes from 6 to 5, the newline at index 3 counts as
    // one and that at index 1 as two, and the text from 2 on is "b\nc\n".
    std::size_t start = text.size();
    // A closing newline ends the last line and begins no new one; if it were counted, the result
    // would be one line short.
    if (start > 0 && text[start - 1] == '\n') {
        --start;
    }
    for (int seen = 0; start > 0; --start) {
        if (text[start - 1] == '\n' && ++seen == count) {
            break;
        }
    }
    // With fewer lines than asked for, start reaches 0 and the whole text comes back.
    return text.substr(start);
}

// The mode is set in a second step because create_directory() is subject to the umask, which could
// close the run folder to others.
void MakeFolder(const fs::path& path, fs::perms mode) {
    fs::create_directory(path);
    fs::permissions(path, mode);
}

// munged refuses a key that others could read; a fresh random one, mode 0600.
void WriteKey(const fs::path& path) {
    std::array<unsigned char, 1024> key{};
    // getrandom() may deliver fewer bytes than asked for or be interrupted by a signal. Each pass
    // asks for what is still missing; EINTR adds nothing and leads to another try.
    for (std::size_t done = 0; done < key.size();) {
        const ssize_t got = getrandom(key.data() + done, key.size() - done, 0);
        if (got < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
        }
        done += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    // O_EXCL makes an existing file an error, so the key is written to a file created here, with
    // mode 0600 from the start.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
        // The reason is taken before close(), which may set errno itself.
        const std::string reason = std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("cannot write the munge key " + path.string() + ": " + reason);
    }
    close(fd);
}

// A TCP port on 127.0.0.1 that nothing listens on now. Another program may
// take it before the daemon does; the start then fails and says so.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 in the zeroed address, which asks the kernel to choose a free one;
    // getsockname() then tells which it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const std::string reason = std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("no free port on 127.0.0.1: " + reason);
    }
    // Gives the port up again so that the daemon can bind it.
    close(fd);
    return ntohs(address.sin_port);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Whether a state is final, by the long names that squeue prints for %T. A word not in the list
// counts as not ended, so COMPLETING keeps WaitEnded() waiting.
bool Ended(const std::string& state) {
    static const std::vector<std::string> ended = {"COMPLETED", "FAILED",    "CANCELLED",
                                                   "TIMEOUT",   "NODE_FAIL", "PREEMPTED",
                                                   "BOOT_FAIL", "DEADLINE",  "OUT_OF_MEMORY"};
    return std::find(ended.begin(), ended.end(), state) != ended.end();
}

} // namespace

// If a step in the try block throws, the destructor does not run, as the object was never
// complete. The catch block does the same work in its place and passes the exception on.
SlurmCluster::SlurmCluster() {
    std::string pattern = (fs::temp_directory_path() / "quorrin-slurm.XXXXXX").string();
    // mkdtemp() writes the name it chose over the X's in place, so pattern holds the folder's path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    folder_ = pattern;
    config_ = (folder_ / "slurm.conf").string();
    try {
        // munged wants every folder on the way to its socket open to all for
        // search; what must stay private (the key) lies in a folder of 0700.
        fs::permissions(folder_,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        MakeFolder(folder_ / "munge", fs::perms::owner_all);
        MakeFolder(folder_ / "run", fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        MakeFolder(folder_ / "state", fs::perms::owner_all);
        MakeFolder(folder_ / "spool", fs::perms::owner_all);
        MakeFolder(folder_ / "log", fs::perms::owner_all);
        WriteKey(folder_ / "munge" / "munge.key");
        int controllerPort = FreePort();
        int nodePort = FreePort();
        // FreePort() closes its socket before it returns, so a second call may get the same
        // number, and slurmctld and slurmd cannot share one.
        while (nodePort == controllerPort) {
            nodePort = FreePort();
        }
        WriteConfiguration(controllerPort, nodePort);
        Start();
    } catch (...) {
        // The message of a failed Start() already holds the log tails, so the logs can go with the
        // folder. The error_code keeps a failed removal from throwing in place of the first
        // exception.
        StopAll();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        throw;
    }
}

SlurmCluster::~SlurmCluster() {
    StopAll();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

// The daemons and the Slurm commands read this one file, so it has to agree with what Start()
// passes on the command lines: the munge socket in the run folder, and kNodeName for slurmd's -N.
void SlurmCluster::WriteConfiguration(int controllerPort, int nodePort) const {
    const fs::path& f = folder_;
    // hardware_concurrency() may return 0 when it cannot tell, and the node needs at least one CPU
    // to take a job.
    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    std::ofstream conf(config_);
    conf << "ClusterName=quorrin\n"
         << "SlurmctldHost=localhost(127.0.0.1)\n"
         << "SlurmctldPort=" << controllerPort << "\n"
         << "SlurmdPort=" << nodePort << "\n"
         << "SlurmUser=root\n"
         << "SlurmdUser=root\n"
         // Only holders of this cluster's own key get in.
         << "AuthType=auth/munge\n"
         << "CredType=cred/munge\n"
         // A job's credential lives 5 s (not 120): a requeued task waits
         // that long after its last start before it starts again.
         << "AuthInfo=socket=" << (f / "run" / "munge.sock").string() << ",cred_expire=5\n"
         << "StateSaveLocation=" << (f / "state").string() << "\n"
         << "SlurmdSpoolDir=" << (f / "spool").string() << "\n"
         << "SlurmctldPidFile=" << (f / "run" / "slurmctld.pid").string() << "\n"
         << "SlurmdPidFile=" << (f / "run" / "slurmd.pid").string() << "\n"
         << "SlurmctldLogFile=" << (f / "log" / "slurmctld.log").string() << "\n"
         << "SlurmdLogFile=" << (f / "log" / "slurmd.log").string() << "\n"
         << "PlugStackConfig=" << (f / "plugstack.conf").string()
         << "\n"
         // No cgroups: processes are tracked through /proc, which slurmd's
         // PID namespace has a view of its own.
         << "ProctrackType=proctrack/linuxproc\n"
         << "TaskPlugin=task/none\n"
         << "JobAcctGatherType=jobacct_gather/none\n"
         << "AccountingStorageType=accounting_storage/none\n"
         << "JobCompType=jobcomp/none\n"
         << "MpiDefault=none\n"
         << "SelectType=select/cons_tres\n"
         << "SelectTypeParameters=CR_CPU\n"
         << "SchedulerType=sched/builtin\n"
         << "SchedulerParameters=sched_interval=1\n"
         // The node as configured, whatever slurmd finds, and never drained.
         << "SlurmdParameters=config_overrides\n"
         << "ReturnToService=2\n"
         // A cancelled job's processes get TERM, and KILL 15 s later if they
         // still run (Slurm's 30 s, halved: the time a program has to keep
         // its work on a busy test machine). Ended jobs stay listed for the
         // test to read.
         << "KillWait=15\n"
         << "MinJobAge=600\n"
         << "MessageTimeout=10\n"
         << "SlurmctldTimeout=10\n"
         << "SlurmdTimeout=30\n"
         << "InactiveLimit=0\n"
         << "Waittime=0\n"
         << "NodeName=" << kNodeName << " NodeHostname=localhost NodeAddr=127.0.0.1 CPUs=" << cpus
         << " State=UNKNOWN\n"
         << "PartitionName=test Nodes=" << kNodeName << " Default=YES MaxTime=INFINITE State=UP\n";
    // Closing flushes the last of the text, so the check below sees a failed write as well as a
    // failed open.
    conf.close();
    std::ofstream(f / "plugstack.conf").close();
    if (!conf) {
        throw std::runtime_error("cannot write " + config_);
    }
}

// When this throws, the daemons already started stay in their members, where the constructor's
// catch block stops them through StopAll().
void SlurmCluster::Start() {
    const fs::path& f = folder_;
    const std::vector<std::string> environment = {"SLURM_CONF=" + config_};
    const auto options = [&](const std::string& log) {
        const std::string path = (f / "log" / log).string();
        return xsession::ProcessOptions{.environment = environment,
                                        .ownProcessGroup = true,
                                        .deathSignal = SIGKILL,
                                        .outputFile = path,
                                        .errorFile = path};
    };
    const fs::path socket = f / "run" / "munge.sock";
    munged_ = std::make_unique<xsession::Process>(
        "munged",
        std::vector<std::string>{
            "--foreground", "--key-file=" + (f / "munge" / "munge.key").string(),
            "--socket=" + socket.string(), "--pid-file=" + (f / "run" / "munged.pid").string(),
            "--seed-file=" + (f / "munge" / "munged.seed").string(),
            "--log-file=" + (f / "log" / "munged.log").string()},
        options("munged.out"));
    // The wait also ends when munged dies, so that a failed start is reported at once and not
    // after 20 s. Running() is asked again because a wait that succeeded does not tell the two
    // endings apart.
    if (!xsession::WaitUntil([&] { return fs::exists(socket) || !munged_->Running(); }, 20s) ||
        !munged_->Running()) {
        throw std::runtime_error("munged did not start:\n" + LogTails());
    }
    controller_ = std::make_unique<xsession::Process>(
        "slurmctld", std::vector<std::string>{"-D", "-f", config_}, options("slurmctld.out"));
    // slurmd is the first process of a PID namespace (with its own /proc, for
    // the process tracking): when it ends, the kernel kills every job step
    // and job process it started, however it ended. unshare --kill-child
    // sends slurmd SIGKILL if unshare itself is killed.
    node_ = std::make_unique<xsession::Process>(
        "unshare",
        std::vector<std::string>{"--pid", "--fork", "--kill-child", "--mount-proc", "slurmd", "-D",
                                 "-N", kNodeName, "-f", config_},
        options("slurmd.out"));
    // Ready means that slurmctld answers and slurmd has registered its node. The comparison is
    // with one exact line, which fits a cluster of one node in one partition.
    const bool ready = xsession::WaitUntil(
        [&] {
            // A dead daemon ends the wait early; the check after the wait turns that into the
            // error.
            if (!controller_->Running() || !node_->Running()) {
                return true;
            }
            const CommandResult info = Run("sinfo", {"--noheader", "--format=%T"}, {}, 20s);
            return info.status == 0 && info.output == "idle\n";
        },
        90s, 200ms);
    if (!ready || !controller_->Running() || !node_->Running()) {
        throw std::runtime_error("the Slurm cluster did not come up:\n" + LogTails());
    }
}

// Works on a half-started cluster too: a member not yet set is skipped, and after the resets a
// second call does nothing. munged goes last, as the other two authenticate through it while they
// run.
void SlurmCluster::StopAll() {
    // slurmd first: TERM ends it (unshare ignores TERM and waits for it), and
    // the kernel empties its namespace before unshare sees it end; SIGKILL
    // to unshare's group after the grace does the same, harder.
    if (node_) {
        node_->Stop(10s);
        node_.reset();
    }
    if (controller_) {
        controller_->Stop(10s);
        controller_.reset();
    }
    if (munged_) {
        munged_->Stop(5s);
        munged_.reset();
    }
}

std::vector<std::string> SlurmCluster::Environment(const std::vector<std::string>& add) const {
    std::vector<std::string> entries = {"SLURM_CONF=" + config_};
    entries.insert(entries.end(), add.begin(), add.end());
    return xsession::EnvironmentWith({}, entries);
}

// When the timeout passes first, WaitExit() gives no value and the status becomes -1, so callers
// that test for 0 take it as a failure. The environment is exact because Environment() already
// returns the whole of it.
CommandResult SlurmCluster::Run(const std::string& command, const std::vector<std::string>& args,
                                const std::vector<std::string>& add,
                                std::chrono::milliseconds timeout) const {
    xsession::Process process(command, args,
                              {.environment = Environment(add),
                               .exactEnvironment = true,
                               .ownProcessGroup = true,
                               .captureOutput = true});
    const std::optional<int> status = process.WaitExit(timeout);
    return {status.value_or(-1), process.Output()};
}

// With --parsable sbatch prints the id alone or the id and the cluster's name, and the cut at the
// first semicolon or newline turns "1234;quorrin" into "1234". The caller's arguments come after
// the option, so a script and its own arguments stay last.
std::string SlurmCluster::Submit(const std::vector<std::string>& sbatchArgs,
                                 const std::vector<std::string>& add) const {
    std::vector<std::string> args = {"--parsable"};
    args.insert(args.end(), sbatchArgs.begin(), sbatchArgs.end());
    const CommandResult result = Run("sbatch", args, add);
    if (result.status != 0) {
        throw std::runtime_error("sbatch refused: " + result.output);
    }
    std::string id = result.output.substr(0, result.output.find_first_of(";\n"));
    return id;
}

// squeue leaves ended jobs out unless asked for all states, and --array gives each task a line
// where pending tasks would share one. A squeue that fails or times out gives the same empty list
// as a forgotten job.
std::vector<std::string> SlurmCluster::States(const std::string& job) const {
    const CommandResult result =
        Run("squeue", {"--noheader", "--array", "--states=all", "--jobs=" + job, "--format=%T"});
    if (result.status != 0) {
        return {};
    }
    return Lines(result.output);
}

// An empty list does not count as ended, though all_of() is true for it, because it may only mean
// that squeue failed. A job the controller has forgotten therefore runs into the timeout;
// MinJobAge=600 keeps ended jobs listed long enough for the tests.
bool SlurmCluster::WaitEnded(const std::string& job, std::chrono::milliseconds timeout) const {
    return xsession::WaitUntil(
        [&] {
            const std::vector<std::string> states = States(job);
            return !states.empty() && std::all_of(states.begin(), states.end(), Ended);
        },
        timeout, 250ms);
}

// Matches only a single line from squeue, so a task of an array is named as "1234_2"; the bare id
// of an array of three lists three lines and does not match. The state is sampled every 100 ms, so
// a shorter one can be missed.
bool SlurmCluster::WaitState(const std::string& job, const std::string& state,
                             std::chrono::milliseconds timeout) const {
    return xsession::WaitUntil(
        [&] {
            const std::vector<std::string> states = States(job);
            return states.size() == 1 && states.front() == state;
        },
        timeout, 100ms);
}

// Status 0 means that the request was accepted, not that the job has stopped; WaitState() with
// CANCELLED tells when it has.
void SlurmCluster::Cancel(const std::string& job) const {
    const CommandResult result = Run("scancel", {job});
    if (result.status != 0) {
        throw std::runtime_error("scancel " + job + " refused: " + result.output);
    }
}

void SlurmCluster::Requeue(const std::string& job) const {
    const CommandResult result = Run("scontrol", {"requeue", job});
    if (result.status != 0) {
        throw std::runtime_error("requeue of " + job + " refused: " + result.output);
    }
}

// Files not there yet are skipped, since a failing munged brings the call before the other daemons
// have been started.
std::string SlurmCluster::LogTails() const {
    std::string tails;
    for (const char* name :
         {"munged.out", "slurmctld.log", "slurmctld.out", "slurmd.log", "slurmd.out"}) {
        const fs::path path = folder_ / "log" / name;
        if (fs::exists(path)) {
            tails += std::string("--- ") + name + "\n" + Tail(ReadText(path), 15);
        }
    }
    return tails;
}

// Streams to the end of the file without asking for its size first, so it also reads files under
// /proc, whose size shows as 0.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The unnamed stream closes at the end of the statement, so the text has left its buffer before
// the caller submits a job that uses the file.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace slurm
