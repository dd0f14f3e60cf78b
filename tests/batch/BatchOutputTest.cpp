// The tool's outputs under names, streams, disks and folders that would make
// it lose or misreport what it wrote: nothing is written over another
// output, every failed write is one line naming the output and the reason,
// and a file that is replaced keeps what it was.
#include "HeldSweep.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const std::vector<std::string> OneRun{"--seed", "1", "--generations", "2", "--quiet"};
const std::string Header = "chance,seed,generation,sharks,minnows,changed\n";

// Whether `text` holds `part`.
bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(BatchOutputTest, TwoNamesOfOneFileAreRefusedBeforeAnythingIsWritten) {
    TempFolder folder;
    std::filesystem::create_directory(folder.Path() / "sub");
    WriteFile(folder / "a.png", "keep me\n");
    std::filesystem::create_symlink("a.png", folder.Path() / "link.png");
    std::filesystem::create_hard_link(folder.Path() / "a.png", folder.Path() / "hard.png");
    const std::string relative = std::filesystem::relative(folder.Path() / "a.png").string();
    // Each other name of a.png, as an existing file and as one still to be
    // made (new.png, by the same forms).
    const struct {
        std::string name;
        std::string newName;
    } aliases[] = {
        {folder.Path().string() + "/./a.png", folder.Path().string() + "/./new.png"},
        {folder / "sub/../a.png", folder / "sub/../new.png"},
        {folder.Path().string() + "//a.png", folder.Path().string() + "//new.png"},
        {relative, std::filesystem::relative(folder.Path()).string() + "/new.png"},
        {folder / "link.png", ""},
        {folder / "hard.png", ""},
    };
    for (const char* option : {"--summary", "--final-sea", "--chart", "--picture"}) {
        for (const auto& alias : aliases) {
            for (const bool existing : {true, false}) {
                if (!existing && alias.newName.empty()) {
                    continue;
                }
                const std::string first = folder / (existing ? "a.png" : "new.png");
                const std::string second = existing ? alias.name : alias.newName;
                const ToolResult result = RunTool(With(OneRun, {"--out", first, option, second}));
                EXPECT_EQ(result.status, 2) << option << " " << second;
                EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
                EXPECT_TRUE(Holds(result.err, std::string(option) + " " + second +
                                                  ": the same "
                                                  "file as --out"))
                    << result.err;
            }
        }
    }
    // An output that is the file the table goes to on stdout.
    for (const std::string& name :
         {std::string("/dev/stdout"), std::string("/proc/self/fd/1"), folder / "a.png"}) {
        ToolSetup setup;
        setup.stdoutAs = ToolSetup::Stdout::Appended;
        setup.stdoutFile = folder / "a.png";
        const ToolResult result = RunTool(With(OneRun, {"--summary", name}), setup);
        EXPECT_EQ(result.status, 2) << name;
        EXPECT_TRUE(Holds(result.err, "--summary " + name + ": the same file as stdout"))
            << result.err;
    }
    EXPECT_EQ(ReadFile(folder / "a.png"), "keep me\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.png", "hard.png", "link.png", "sub"}));
}

TEST(BatchOutputTest, AFailedWriteIsOneLineNamingTheOutputAndTheReasonAndStopsTheSweep) {
    TempFolder folder;
    std::filesystem::create_symlink("/dev/full", folder.Path() / "full.png");
    const std::vector<std::string> endless{"--repetitions", "2000000", "--generations", "5",
                                           "--quiet"};
    // Every output, full: in a long sweep, whose writes fail as it goes (the
    // sweeps would take hours: a full output ends them at once), and in one
    // short run, whose few bytes are written only when the output is closed.
    ToolSetup fullStdout;
    fullStdout.stdoutAs = ToolSetup::Stdout::Appended;
    fullStdout.stdoutFile = "/dev/full";
    const struct {
        std::vector<std::string> args;
        ToolSetup setup;
        std::string named;
    } cases[] = {
        {endless, fullStdout, "stdout"},
        {OneRun, fullStdout, "stdout"},
        {With(endless, {"--out", folder / "full.png"}), {}, folder / "full.png"},
        {With(OneRun, {"--out", "/dev/full"}), {}, "/dev/full"},
        {With(endless, {"--out", folder / "t.csv", "--summary", "/dev/full"}), {}, "/dev/full"},
        {With(OneRun, {"--out", folder / "t.csv", "--summary", "/dev/full"}), {}, "/dev/full"},
        {With(endless, {"--out", folder / "t.csv", "--final-sea", "/dev/full"}), {}, "/dev/full"},
        {With(OneRun, {"--out", folder / "t.csv", "--final-sea", "/dev/full"}), {}, "/dev/full"},
        {With(OneRun, {"--out", folder / "t.csv", "--chart", folder / "full.png"}),
         {},
         folder / "full.png"},
        {With(OneRun, {"--out", folder / "t.csv", "--picture", folder / "full.png"}),
         {},
         folder / "full.png"},
    };
    for (const auto& c : cases) {
        TempFolder caught;
        StartedTool tool(c.args, caught, c.setup);
        const char* sweep = c.args[0] == "--repetitions" ? "long sweep" : "one run";
        ASSERT_EQ(tool.Wait(), 1) << c.named << " in a " << sweep << ": " << tool.Err();
        EXPECT_EQ(Lines(tool.Err()).size(), 1u) << tool.Err();
        EXPECT_TRUE(Holds(tool.Err(), "cannot write " + c.named + " (No space left on device)"))
            << tool.Err();
    }
    // No temporary file is left; the table of a sweep whose chart or
    // picture failed after it is kept.
    for (const std::string& name : folder.Names()) {
        EXPECT_TRUE(name == "full.png" || name == "t.csv" || name == "t.csv.json") << name;
    }
}

TEST(BatchOutputTest, StreamNamesWriteIntoTheOpenStreamAfterWhatItHeld) {
    TempFolder folder;
    const struct {
        std::vector<std::string> args;
        std::string inLog; // what follows the earlier text in the log
    } cases[] = {
        {{"--out", "/dev/stdout"}, "table"},
        {{"--out", "/proc/self/fd/1"}, "table"},
        {{"--out", "/dev/fd/1"}, "table"},
        {{"--out", folder / "t.csv", "--summary", "/dev/stdout"}, "summary"},
        {{"--out", folder / "t.csv", "--final-sea", "/proc/self/fd/1"}, "final sea"},
    };
    for (const auto& c : cases) {
        WriteFile(folder / "log.txt", "earlier\n");
        ToolSetup setup;
        setup.stdoutAs = ToolSetup::Stdout::Appended;
        setup.stdoutFile = folder / "log.txt";
        const ToolResult result = RunTool(With(OneRun, c.args), setup);
        ASSERT_EQ(result.status, 0) << c.args[1] << ": " << result.err;
        const std::string log = ReadFile(folder / "log.txt");
        ASSERT_EQ(log.rfind("earlier\n", 0), 0u) << c.args[1] << ": " << log;
        const std::string written = log.substr(8);
        if (c.inLog == "table") {
            EXPECT_EQ(written.rfind(Header, 0), 0u) << written;
            EXPECT_EQ(Lines(written).size(), 4u) << written;
        } else if (c.inLog == "summary") {
            EXPECT_EQ(written.rfind("chance,seed,generations,stopped", 0), 0u) << written;
        } else {
            EXPECT_EQ(written.rfind("# chance 10 seed 1 generation 2\n", 0), 0u) << written;
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() / "log.txt"));
    }
}

TEST(BatchOutputTest, AClosedStdoutIsNeverWrittenByAccident) {
    TempFolder folder;
    ToolSetup closed;
    closed.stdoutAs = ToolSetup::Stdout::Closed;
    // The table needs stdout: refused.
    for (const auto& args :
         {std::vector<std::string>{"--fill", "sharks", "--generations", "3", "--quiet"},
          std::vector<std::string>{"--fill", "sharks", "--generations", "3", "--out",
                                   "/dev/stdout"}}) {
        const ToolResult result = RunTool(args, closed);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_TRUE(Holds(result.err, "stdout was closed when the tool started")) << result.err;
    }
    // The table in a file: written whole, workers and all.
    const ToolResult result = RunTool({"--repetitions", "4", "--generations", "3", "--jobs", "2",
                                       "--quiet", "--out", folder / "t.csv"},
                                      closed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(ReadFile(folder / "t.csv")).size(), 1u + 4 * 4);
}

TEST(BatchOutputTest, APipeWithNoReaderIsRefusedAtOnce) {
    TempFolder folder;
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    TempFolder caught;
    StartedTool tool(With(OneRun, {"--out", folder / "t.csv", "--summary", folder / "pipe"}),
                     caught);
    ASSERT_EQ(tool.Wait(30s), 2) << "still waiting for a reader";
    EXPECT_EQ(Lines(tool.Err()).size(), 1u) << tool.Err();
    EXPECT_TRUE(Holds(tool.Err(), "--summary " + folder / "pipe" + ": a pipe that no one reads"))
        << tool.Err();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"pipe"});
}

TEST(BatchOutputTest, AReplacedFileKeepsItsModeAndOwner) {
    TempFolder folder;
    const std::string path = folder / "t.csv";
    WriteFile(path, "old\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    const ToolResult result = RunTool(With(OneRun, {"--out", path}));
    ASSERT_EQ(result.status, 0) << result.err;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
    EXPECT_EQ(ReadFile(path).rfind(Header, 0), 0u);
}

// A file the tool makes anew (and the record beside it) gets the mode any
// program's new file gets, 0666 less the umask: readable by the group and
// others as the user's other files are, not a temporary file's 0600.
TEST(BatchOutputTest, NewFilesAndTheirRecordsGetTheModeTheUmaskGives) {
    for (const mode_t mask : {mode_t{022}, mode_t{002}}) {
        SCOPED_TRACE("umask 0" + std::to_string(mask / 8) + std::to_string(mask % 8));
        TempFolder folder;
        ToolSetup masked;
        masked.wrapper = {"sh", "-c",
                          "umask 0" + std::to_string(mask / 8) + std::to_string(mask % 8) +
                              " && exec \"$@\"",
                          "sh"};
        // Every kind of output of a sweep, then those of merge and chart.
        const std::vector<std::vector<std::string>> commands{
            {"--seed", "1", "--generations", "2", "--quiet", "--out", folder / "t.csv", "--summary",
             folder / "s.csv", "--final-sea", folder / "f.txt", "--stats", folder / "st.csv",
             "--chart", folder / "c.png", "--picture", folder / "p.png", "--animation",
             folder / "a.gif"},
            {"--seed", "1", "--generations", "2", "--quiet", "--out", "/dev/null", "--animation",
             folder / "a.webp"},
            {"merge", "--out", folder / "mt.csv", folder / "t.csv"},
            {"merge", "--out", folder / "ms.csv", folder / "s.csv"},
            {"merge", "--out", folder / "mst.csv", folder / "st.csv"},
            {"chart", "--chart", folder / "mc.svg", folder / "t.csv"},
        };
        for (const auto& command : commands) {
            const ToolResult result = RunTool(command, masked);
            ASSERT_EQ(result.status, 0) << command[0] << ": " << result.err;
        }
        EXPECT_EQ(folder.Names(),
                  (std::vector<std::string>{
                      "a.gif", "a.webp", "c.png", "f.txt", "f.txt.json", "mc.svg", "ms.csv",
                      "ms.csv.json", "mst.csv", "mst.csv.json", "mt.csv", "mt.csv.json", "p.png",
                      "s.csv", "s.csv.json", "st.csv", "st.csv.json", "t.csv", "t.csv.json"}));
        for (const std::string& name : folder.Names()) {
            struct stat info {};
            ASSERT_EQ(stat((folder / name).c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask) << name;
        }
    }
}

TEST(BatchOutputTest, NamesAsLongAsAFolderAllowsAreWritten) {
    TempFolder folder;
    // Up to the length that leaves room for the record beside it, name.json.
    for (const std::size_t length : {244u, 245u, 250u}) {
        const std::string name = std::string(length - 4, 'n') + ".csv";
        const ToolResult result = RunTool(With(OneRun, {"--out", folder / name}));
        EXPECT_EQ(result.status, 0) << length << ": " << result.err;
        EXPECT_EQ(ReadFile(folder / name).rfind(Header, 0), 0u) << length;
        std::filesystem::remove(folder.Path() / name);
        std::filesystem::remove(folder.Path() / (name + ".json"));
    }
    const std::string longest = folder / (std::string(251, 'n') + ".csv");
    const ToolResult refused = RunTool(With(OneRun, {"--out", longest}));
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_TRUE(Holds(refused.err, "the name leaves no room for its record beside it"))
        << refused.err;
    EXPECT_TRUE(folder.Names().empty());
}

// A file that another user owns, in a folder like /tmp that lets only a
// file's owner replace it: the tool would find out only when it renames its
// finished table over it, after the whole sweep.
TEST(BatchOutputTest, AFileThatCannotBeReplacedIsRefusedBeforeTheSweep) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the tool as a second user";
    }
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string shared = folder / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string path = shared + "/t.csv";
    WriteFile(path, "root's\n");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);

    ToolSetup nobody;
    nobody.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    const ToolResult result =
        RunTool({"--repetitions", "20", "--generations", "5", "--quiet", "--out", path}, nobody);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_TRUE(Holds(result.err, "--out " + path + ": the file belongs to another user"))
        << result.err;
    EXPECT_EQ(ReadFile(path), "root's\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared),
                            std::filesystem::directory_iterator()),
              1);

    // A file of its own there is replaced.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    const ToolResult own = RunTool(With(OneRun, {"--out", path}), nobody);
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(ReadFile(path).rfind(Header, 0), 0u);
}

// An output whose record's name is taken by a folder is a bad argument,
// found before any run: nothing is written.
TEST(BatchOutputTest, ARecordNameTakenByAFolderIsRefusedBeforeTheSweep) {
    TempFolder folder;
    ASSERT_EQ(mkdir((folder / "t.csv.json").c_str(), 0755), 0);
    WriteFile(folder / "t.csv", "kept\n");
    const ToolResult result =
        RunTool({"--repetitions", "3", "--generations", "5", "--quiet", "--out", folder / "t.csv"});
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_TRUE(Holds(result.err, "--out " + folder / "t.csv" + ": its record goes beside it, " +
                                      folder / "t.csv.json" + ", and that is a folder"))
        << result.err;
    EXPECT_EQ(ReadFile(folder / "t.csv"), "kept\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t.csv", "t.csv.json"}));
}

// When the finished file cannot be put in place after all (here its name
// became a folder during the sweep), the finished work is kept and the
// message says where.
TEST(BatchOutputTest, AFinishedFileThatCannotBePutInPlaceIsKept) {
    TempFolder folder;
    const std::string path = folder / "t.csv";
    TempFolder caught;
    // One run: its table is put in place only when it ends. Held once the
    // run is given, with the outputs open, the name is taken by a folder.
    StartedTool tool(
        {"--seed", "1", "--generations", "3000", "--every", "100", "--quiet", "--out", path},
        caught, HeldAt("run-given:1"));
    ASSERT_TRUE(WaitUntilHeld(tool.Pid())) << tool.Err();
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    Release(tool.Pid());
    ASSERT_EQ(tool.Wait(), 1) << tool.Err();
    EXPECT_EQ(Lines(tool.Err()).size(), 1u) << tool.Err();
    const std::string said =
        "cannot put " + path + " in place (Is a directory); the finished file is kept as ";
    const std::size_t at = tool.Err().find(said);
    ASSERT_NE(at, std::string::npos) << tool.Err();
    std::string kept = Lines(tool.Err().substr(at + said.size())).at(0);
    kept = kept.substr(0, kept.find("; ")); // then how many runs were kept
    EXPECT_EQ(std::filesystem::path(kept).parent_path(), folder.Path());
    // The whole run: generations 0 to 3000, every 100th.
    const std::vector<std::string> rows = Lines(ReadFile(kept));
    ASSERT_EQ(rows.size(), 1u + 31) << kept;
    EXPECT_EQ(rows.back().rfind("10,1,3000,", 0), 0u) << rows.back();
}

// A file not yet put in place has no name: a sweep killed outright (as a
// scheduler's time limit or the kernel's out-of-memory killer ends it)
// leaves no temporary file of any output behind.
TEST(BatchOutputTest, ASweepKilledOutrightLeavesNoTemporaryFile) {
    TempFolder folder;
    TempFolder caught;
    // Held with both workers given their run, every output open.
    StartedTool tool({"--repetitions", "2", "--generations", "20", "--jobs", "2", "--quiet",
                      "--out", folder / "t.csv", "--summary", folder / "s.csv", "--stats",
                      folder / "st.csv", "--chart", folder / "c.png"},
                     caught, HeldAt("run-given:2"));
    ASSERT_TRUE(WaitUntilHeld(tool.Pid())) << tool.Err();
    kill(-tool.Pid(), SIGKILL);
    EXPECT_EQ(tool.Wait(), 128 + SIGKILL);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

TEST(BatchOutputTest, MessagesNameTheValueCutShortAndTheRealProblem) {
    const std::string huge(100000, '7');
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--seed", huge}, "--seed 777"},
        {{"--chance", "1," + huge}, "--chance 1,777"},
        {{"--out", "/nowhere/" + huge}, "--out /nowhere/777"},
        {{"--bogus" + huge}, "--bogus777"},
    };
    for (const auto& c : cases) {
        const ToolResult result = RunTool(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(Lines(result.err).size(), 1u);
        EXPECT_LT(result.err.size(), 1000u) << c.named;
        EXPECT_TRUE(Holds(result.err, c.named)) << result.err.substr(0, 1000);
    }
    // -0 is not outside the seeds' range: it carries a sign.
    const ToolResult negativeZero = RunTool({"--seed", "-0"});
    EXPECT_EQ(negativeZero.status, 2);
    EXPECT_FALSE(Holds(negativeZero.err, "outside")) << negativeZero.err;
    EXPECT_TRUE(Holds(negativeZero.err, "minus sign")) << negativeZero.err;
}

} // namespace
