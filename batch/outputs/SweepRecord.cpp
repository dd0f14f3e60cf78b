/*
 * Builds the JSON record that lies beside an output file, writes it to the disk and reads it back.
 * A record starts in BeginRecord, with its definition from SweepDefinition, and WriteRecord puts
 * the text of RecordText on the disk; ReadRecord goes the other way through ParseRecord, which
 * checks the members before it hands a record out. RecordText and ParseRecord must agree on names
 * and kinds of members, and a change to the definition makes new records differ from those already
 * written. System errors and faults in a record come back as words in `problem`.
 */
#include "batch/outputs/SweepRecord.h"

#include "batch/base/InputFile.h"
#include "batch/base/MessageText.h"
#include "batch/base/NumberList.h"
#include "batch/formats/SavedFiles.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace {

using nlohmann::json;

// The values of each row of the settings table, each under its own name:
// "1-10,12", "50x50,100x100", null for a seed of a fill that draws none.
void PutValues(json& definition, const Sweep& sweep) {
    // One index serves both the settings table and sweep.values, so the two must keep the same
    // order.
    const std::span<const SettingRow> rows = SettingRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::string list = ValueList(row, sweep.values[row]);
        // An empty list is stored as null rather than left out, so CompleteDefinition, which looks
        // for missing members, does not put a default in its place.
        definition[rows[row].record] = list.empty() ? json(nullptr) : json(list);
    }
}

// A sweep's definition from a record written before sweeps ran over the
// sea's settings: the window's sea and rule, as its sweep had.
void CompleteDefinition(json& sweep) {
    // Only the first SeaSettingRows rows are filled in, so the sea's settings must stay at the
    // head of the table. The text comes from ValueList as in PutValues, since SameSweep compares
    // definitions member by member and another spelling of the same values would make two sweeps
    // of one.
    const std::span<const SettingRow> rows = SettingRows();
    for (std::size_t row = 0; row < SeaSettingRows; ++row) {
        if (!sweep.contains(rows[row].record)) {
            sweep[rows[row].record] = ValueList(row, SettingDefaults()[row]);
        }
    }
}

// Gives "sha256:" and 64 lower-case hex digits, the high half of each byte first: 0x3f becomes
// "3f". The text is compared as part of the definition, so its form must not change.
std::string Sha256(const std::vector<std::uint8_t>& bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    static const char hex[] = "0123456789abcdef";
    std::string text = "sha256:";
    for (const std::uint8_t byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

std::string Reason(int error) {
    return std::strerror(error);
}

// The folder of `path` and its name there.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    // "out/t.csv" gives "out" and "t.csv", "t.csv" gives "." and "t.csv", and "/t.csv" gives "/"
    // and "t.csv", where a plain cut at the slash would leave an empty folder name.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Gives the new record `fd` at `path` the mode (read and write bits) and,
// as far as this process may, the owner of the file it tells of, so that
// whoever may read the file may read its record and no one else; where that
// file is not there, the mode a new file gets.
void TakeModeOfItsFile(int fd, const std::string& path) {
    // The file's name is the record's less the length of the suffix: "t.csv.json" less 5
    // characters is "t.csv". Only the length is tested, so `path` must be a name that RecordPathOf
    // made.
    const std::string suffix = RecordPathOf("");
    struct stat file {};
    if (path.size() > suffix.size() &&
        stat(path.substr(0, path.size() - suffix.size()).c_str(), &file) == 0 &&
        S_ISREG(file.st_mode)) {
        // The ids change before the mode: mkostemp made the file 0600, so neither group nor others
        // have any bits while this goes on. A refused change is no error, as the record is still
        // of use to the one who wrote it.
        if ((file.st_uid != geteuid() || file.st_gid != getegid()) &&
            fchown(fd, file.st_uid, file.st_gid) != 0) {
            // The group alone where the user is a member of it.
            [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), file.st_gid);
        }
        // The mask drops the execute and set-id bits: a file of mode 0755 gives a record of 0644.
        fchmod(fd, file.st_mode & 0666);
        return;
    }
    // Reached when the file is missing or not a regular one. umask tells the mask only as the
    // result of setting another, so it is set and put back at once; a mask of 022 gives 0666 &
    // ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

// Reads the member `name` of `object` into `value`, or says what is wrong.
template <typename T>
bool Take(const json& object, const char* name, T& value, std::string& problem) {
    // On a fault `value` stays as it was and `problem` names only the member; ReadRecord puts the
    // file's name before it.
    const auto found = object.find(name);
    if (found == object.end()) {
        problem = std::string("no \"") + name + "\"";
        return false;
    }
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // A whole number within T, read as such: 1e40 or 2^64 is not a
        // number of ours, and is told as it was written.
        const bool whole = found->is_number_integer();
        // The parser holds numbers from 0 up as unsigned and those below as signed, and each is
        // compared in its own type. For a 64-bit T, 9223372036854775808 is one above the maximum
        // and is told as out of range; converted to signed first, it would turn negative and pass.
        // The test stands before get, which would cut 1.5 to 1 without a word.
        const bool within =
            whole && (found->is_number_unsigned()
                          ? found->get<std::uint64_t>() <=
                                static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                          : found->get<std::int64_t>() >= std::numeric_limits<T>::min() &&
                                found->get<std::int64_t>() <= std::numeric_limits<T>::max());
        // A string or a list is no number, so it passes here and fails in get below, with the
        // message about the kind.
        if (found->is_number() && !within) {
            problem = std::string("\"") + name + "\" is " + found->dump() + ", " +
                      (whole ? "out of range" : "not a whole number");
            return false;
        }
    }
    try {
        value = found->get<T>();
    } catch (const json::exception&) {
        problem = std::string("\"") + name + "\" is not of the right kind";
        return false;
    }
    return true;
}

// Take with a json value accepts a member of any kind, so the test for an object has to be made
// here; without it, looking up members in `value` would not be sound.
bool TakeObject(const json& object, const char* name, json& value, std::string& problem) {
    if (!Take(object, name, value, problem)) {
        return false;
    }
    if (!value.is_object()) {
        problem = std::string("\"") + name + "\" is not an object";
        return false;
    }
    return true;
}

} // namespace

// TakeModeOfItsFile gets the suffix by calling this with an empty path and cuts it off again, so
// the name must stay the path with something appended.
std::string RecordPathOf(const std::string& path) {
    return path + ".json";
}

std::string RecordNameProblem(const std::string& path) {
    const std::string record = RecordPathOf(path);
    struct stat status {};
    // lstat looks at the name itself: a link, even one to a folder, is replaced by the rename in
    // WriteRecord, while a real folder cannot be replaced by a file.
    if (lstat(record.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return "its record goes beside it, " + ShortenedForMessage(record) +
               ", and that is a folder";
    }
    return {};
}

nlohmann::json SweepDefinition(const Sweep& sweep, const RunLimits& limits) {
    // Indexed by the number of the Fill, so the names must follow the order of that enumeration,
    // and a new fill needs its name at its own place.
    static const char* const fills[] = {"random", "sharks", "minnows", "empty", "initial"};
    // The conditions go in by a fixed order, not that of the command line, because JSON lists are
    // equal only when their order is too.
    json stops = json::array();
    if (limits.stopExtinct) {
        stops.push_back("extinct");
    }
    if (limits.stopStill) {
        stops.push_back("still");
    }
    // The shard is kept out of the definition, so that all shards of one sweep have equal ones.
    // The digest stands for a given sea's cells; for other fills the member is there but null.
    json definition{
        {"fill", fills[static_cast<int>(limits.fill)]},
        {"generations", limits.generations},
        {"every", limits.every},
        {"stop_when", stops},
        {"initial", limits.fill == Fill::Given ? json(Sha256(limits.initialSea)) : json(nullptr)},
    };
    // Only a sweep that asks for them tells the summary's outcome columns, so
    // that the records of the sweeps without them stay as they were.
    if (limits.outcomeColumns) {
        definition["outcome_columns"] = true;
    }
    PutValues(definition, sweep);
    return definition;
}

// `firstRun` counts from 0, so it is also the number of runs already whole. Resumed at run 40, the
// record says 40 complete and its new part covers [40, 40), still empty. The output's kind and
// bytes keep their defaults here and are the caller's to set.
SweepRecord BeginRecord(const std::vector<std::string>& command, const Sweep& sweep,
                        const RunLimits& limits, std::int64_t firstRun,
                        const std::vector<SweepPart>& earlier) {
    SweepRecord record;
    record.version = QUORRIN_VERSION;
    record.command = command;
    record.sweep = SweepDefinition(sweep, limits);
    record.shardIndex = sweep.shardIndex;
    record.shardCount = sweep.shardCount;
    record.runsInSweep = sweep.WholeSize();
    record.runsInShard = sweep.Size();
    record.runsComplete = firstRun;
    record.parts = earlier;
    // The values go by position into SweepPart, so its fields cannot be reordered without changing
    // this line.
    record.parts.push_back({HostName(), static_cast<std::int64_t>(getpid()), UtcTimeNow(), "",
                            firstRun, firstRun, "running"});
    return record;
}

std::string RecordText(const SweepRecord& record) {
    json parts = json::array();
    for (const SweepPart& part : record.parts) {
        parts.push_back({{"host", part.host},
                         {"pid", part.pid},
                         {"started", part.started},
                         {"ended", part.ended},
                         {"runs_from", part.runsFrom},
                         {"runs_to", part.runsTo},
                         {"ended_by", part.endedBy}});
    }
    // A braced list whose entries are all pairs led by a string becomes a JSON object, which is
    // what makes the nested braces below objects and not lists.
    json document{
        {"format", SweepRecord::Format},
        {"version", record.version},
        {"command", record.command},
        {"sweep", record.sweep},
        {"shard", {{"index", record.shardIndex}, {"count", record.shardCount}}},
        {"runs",
         {{"sweep", record.runsInSweep},
          {"shard", record.runsInShard},
          {"complete", record.runsComplete}}},
        {"output", {{"kind", record.kind}, {"bytes", record.bytes}}},
        {"finished", record.finished},
        {"parts", parts},
    };
    // Left out when null, and ParseRecord leaves the field null when the member is missing, so the
    // record comes back equal.
    if (!record.gathered.is_null()) {
        document["gathered"] = record.gathered;
    }
    return document.dump(2) + "\n";
}

// The format is settled before any other member is looked at, so that a record of another format
// is told as such and not as one that lacks a member.
std::optional<SweepRecord> ParseRecord(const std::string& text, std::string& problem) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& error) {
        problem = "not JSON (at byte " + std::to_string(error.byte) + ")";
        return std::nullopt;
    }
    if (!document.is_object() || !document.contains("format")) {
        problem = "not a record of quorrin-batch (no \"format\")";
        return std::nullopt;
    }
    // Any number: a format of another tool's making is told as written.
    const json& format = document.at("format");
    if (!format.is_number()) {
        problem = "\"format\" is not of the right kind";
        return std::nullopt;
    }
    // The library compares numbers by value, so 1.0 equals 1; the second test refuses it. A 2 is
    // told as "a record of format 2; this tool reads format 1".
    if (format != SweepRecord::Format || !format.is_number_integer()) {
        problem = "a record of format " + format.dump() + "; this tool reads format " +
                  std::to_string(SweepRecord::Format);
        return std::nullopt;
    }
    SweepRecord record;
    json shard;
    json runs;
    json output;
    json parts;
    // The chain stops at the first fault, so `problem` tells that one. Each of the inner objects
    // must be taken before its own members.
    if (!Take(document, "version", record.version, problem) ||
        !Take(document, "command", record.command, problem) ||
        !TakeObject(document, "sweep", record.sweep, problem) ||
        !TakeObject(document, "shard", shard, problem) ||
        !Take(shard, "index", record.shardIndex, problem) ||
        !Take(shard, "count", record.shardCount, problem) ||
        !TakeObject(document, "runs", runs, problem) ||
        !Take(runs, "sweep", record.runsInSweep, problem) ||
        !Take(runs, "shard", record.runsInShard, problem) ||
        !Take(runs, "complete", record.runsComplete, problem) ||
        !TakeObject(document, "output", output, problem) ||
        !Take(output, "kind", record.kind, problem) ||
        !Take(output, "bytes", record.bytes, problem) ||
        !Take(document, "finished", record.finished, problem) ||
        !Take(document, "parts", parts, problem)) {
        return std::nullopt;
    }
    // Done at reading, so that whoever compares this definition with a fresh one need not know
    // about older records.
    CompleteDefinition(record.sweep);
    if (document.contains("gathered")) {
        record.gathered = document.at("gathered");
    }
    if (!parts.is_array()) {
        problem = "\"parts\" is not a list";
        return std::nullopt;
    }
    for (const json& entry : parts) {
        SweepPart part;
        if (!entry.is_object() || !Take(entry, "host", part.host, problem) ||
            !Take(entry, "pid", part.pid, problem) ||
            !Take(entry, "started", part.started, problem) ||
            !Take(entry, "ended", part.ended, problem) ||
            !Take(entry, "runs_from", part.runsFrom, problem) ||
            !Take(entry, "runs_to", part.runsTo, problem) ||
            !Take(entry, "ended_by", part.endedBy, problem)) {
            // A Take that fails fills `problem`, so an empty one means that the entry was no
            // object. This counts on the caller handing `problem` in empty.
            problem = "a part in \"parts\": " + (problem.empty() ? "not an object" : problem);
            return std::nullopt;
        }
        record.parts.push_back(std::move(part));
    }
    if (!SavedKindNamed(record.kind)) {
        problem = "\"output\" of an unknown kind \"" + ShortenedForMessage(record.kind) + "\"";
        return std::nullopt;
    }
    // Shards count from 1: 4 of 4 is accepted, 0 of 4 and 5 of 4 are not. With runsComplete at
    // least 0 and at most runsInShard, a negative runsInShard is refused too.
    if (record.shardCount < 1 || record.shardIndex < 1 || record.shardIndex > record.shardCount ||
        record.runsComplete < 0 || record.runsComplete > record.runsInShard || record.bytes < 0) {
        problem = "numbers that do not fit together (shard, runs, bytes)";
        return std::nullopt;
    }
    // Only this direction is a fault: 90 of 100 runs cannot be finished, but a record with all 100
    // complete may still say that it is not finished.
    if (record.finished && record.runsComplete != record.runsInShard) {
        problem = "\"finished\" with " + std::to_string(record.runsComplete) + " of its " +
                  std::to_string(record.runsInShard) + " runs complete";
        return std::nullopt;
    }
    return record;
}

std::optional<SweepRecord> ReadRecord(const std::string& path, std::string& problem) {
    // A record is a few hundred bytes a part; anything far larger is not one.
    constexpr std::size_t MostBytes = 16 << 20;
    const std::string shown = ShortenedForMessage(path);
    struct stat status {};
    const int fd = OpenRegularInput(path, status, problem);
    if (fd < 0) {
        problem = shown + ": " + problem;
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal that came before any byte was read is no fault; the read is made again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // The message is made before close, which may change errno.
            problem = shown + ": cannot be read (" + Reason(errno) + ")";
            close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // Tested after each piece of at most 16384 bytes, so the text never grows beyond the limit
        // by more than one piece, even if the file grows while it is read.
        if (text.size() > MostBytes) {
            problem = shown + ": not a record of quorrin-batch (too large)";
            close(fd);
            return std::nullopt;
        }
    }
    close(fd);
    std::optional<SweepRecord> record = ParseRecord(text, problem);
    if (!record) {
        problem = shown + ": " + problem;
    }
    return record;
}

bool WriteRecord(const std::string& path, const SweepRecord& record, std::string& problem) {
    const auto [folder, name] = SplitPath(path);
    const std::string shown = ShortenedForMessage(path);
    // Opened before anything is made, so a missing folder fails with nothing to clean up. The
    // descriptor serves twice: for the longest name allowed here, and to flush the folder after
    // the rename.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        problem = "cannot write " + shown + " (its folder: " + Reason(errno) + ")";
        return false;
    }
    // The temporary name: the record's own, cut short where the folder
    // allows no longer names, and six random characters.
    const long longest = fpathconf(folderFd, _PC_NAME_MAX);
    // The 7 are the dot and six characters added below: where names may have 255, the record's own
    // keeps at most 248. When fpathconf gives no usable answer, NAME_MAX stands in.
    const std::size_t room = static_cast<std::size_t>(longest > 7 ? longest - 7 : NAME_MAX - 7);
    // In the same folder as the record, because a rename cannot cross file systems. mkostemp
    // writes the six characters into this string, which is then the name to rename or unlink.
    std::string temporary = folder + "/" + name.substr(0, room) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot write " + shown + " (" + Reason(errno) + ")";
        close(folderFd);
        return false;
    }
    TakeModeOfItsFile(fd, path);

    const std::string text = RecordText(record);
    int error = 0;
    // write may take only a part of the text, so it goes on from `done`. An interrupted call
    // neither moves `done` nor sets `error`, and so is simply repeated.
    for (std::size_t done = 0; done < text.size() && error == 0;) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    // Flushed before the rename; otherwise a crash could leave the record's name on a file whose
    // text never reached the disk.
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    // Closed even after an error, and the first error is the one kept. An interrupted close does
    // not count, as the text is already flushed.
    if (close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    // The rename swaps the old record for the new in one step; until it succeeds, `path` has not
    // been touched.
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        close(folderFd);
        problem = "cannot write " + shown + " (" + Reason(error) + ")";
        return false;
    }
    // The new record is already in place here, so a false from this step means only that the
    // rename may not outlast a crash. errno is saved before close can change it.
    const bool synced = fsync(folderFd) == 0;
    error = errno;
    close(folderFd);
    if (!synced) {
        problem = "cannot write the folder of " + shown + " to the disk (" + Reason(error) + ")";
        return false;
    }
    return true;
}

std::string UtcTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    // The text is 20 characters, as in "2026-12-15T21:37:02Z", and fits with its ending zero.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string HostName() {
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name ends in a
    // zero even where a long one is cut.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "unknown";
    }
    return name;
}
