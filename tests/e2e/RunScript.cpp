/*
 * Reads the state of the machine from /proc as text and picks it apart into processes, listening
 * TCP addresses and shared memory segments, so that the tests can tell what a script left running.
 * Nothing is kept between calls: each result is a fresh snapshot, which may be out of date by the
 * time the caller acts on it. Small helpers that write files and make random marks serve the test
 * checkout.
 */
#include "RunScript.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/shm.h>
#include <unistd.h>

namespace e2e {

namespace {

// A final NUL ends the last item and adds no empty one, while empty items in between are kept:
// "a\0\0b\0" gives "a", "" and "b". Text without a final NUL still yields its last item.
std::vector<std::string> NulSeparated(const std::string& text) {
    std::vector<std::string> items;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

} // namespace

// What the file holds, or what could be read of it: empty when it cannot be
// opened. A process's files under /proc fail to read (ESRCH) once it has
// ended, which a stream would throw for.
std::string ReadWholeFile(const fs::path& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[1 << 14];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no end of file, so read again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

void WriteFile(const fs::path& path, const std::string& text, fs::perms mode) {
    // The stream is a temporary, closed at the end of this statement. It creates the file with
    // default permissions, so the mode has to be set afterwards.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
}

std::string RandomHex(int bytes) {
    std::random_device random;
    std::string hex;
    for (int i = 0; i < bytes; ++i) {
        char digits[3];
        // The mask keeps one byte, so two digits and the NUL fill the buffer exactly; 5 becomes
        // "05".
        std::snprintf(digits, sizeof digits, "%02x", random() & 0xff);
        hex += digits;
    }
    return hex;
}

static std::vector<ProcessInfo> ProcessesOnce(std::error_code& error) {
    std::vector<ProcessInfo> processes;
    // A failed step sets the error and ends the loop, leaving a partial list that Processes throws
    // away.
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = ReadWholeFile(entry.path() / "stat");
        // The name may itself hold ") ", but the fields after it do not, so the last match closes
        // it: "42 (a) b) S 1" gives the name "a) b" and the state S.
        const std::string::size_type close = stat.rfind(") ");
        if (close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0) {
            continue; // gone meanwhile, or ended and not yet waited for
        }
        ProcessInfo info{std::stoi(name), "", NulSeparated(ReadWholeFile(entry.path() / "cmdline")),
                         NulSeparated(ReadWholeFile(entry.path() / "environ"))};
        info.name = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
        processes.push_back(std::move(info));
    }
    return processes;
}

std::vector<ProcessInfo> Processes() {
    // Reading /proc's list fails now and then (ESRCH) when a process ends
    // while it is being read: read it again rather than miss anybody.
    for (int attempt = 1;; ++attempt) {
        std::error_code error;
        std::vector<ProcessInfo> processes = ProcessesOnce(error);
        if (!error) {
            return processes;
        }
        if (attempt == 20) {
            throw fs::filesystem_error("cannot list the processes", "/proc", error);
        }
    }
}

std::vector<std::string> ListeningAddresses(int port) {
    char local[8];
    // The tables write ports as four upper-case hex digits: 6080 is 17C0.
    std::snprintf(local, sizeof local, "%04X", port);
    std::vector<std::string> addresses;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(ReadWholeFile(table));
        std::string line;
        std::getline(lines, line); // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, localAddress, remoteAddress, state;
            fields >> slot >> localAddress >> remoteAddress >> state;
            const std::string::size_type colon = localAddress.find(':');
            // State 0A marks a listening socket; connections using the same local port are passed
            // over.
            if (state == "0A" && colon != std::string::npos &&
                localAddress.substr(colon + 1) == local) {
                addresses.push_back(localAddress.substr(0, colon));
            }
        }
    }
    return addresses;
}

int RemoveSharedMemoryLeftBy(pid_t creator) {
    int removed = 0;
    std::istringstream lines(ReadWholeFile("/proc/sysvipc/shm"));
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long long key = 0, size = 0;
        int id = -1, perms = 0, lastUser = 0, attached = -1;
        pid_t made = 0;
        fields >> key >> id >> perms >> size >> made >> lastUser >> attached;
        // A line that does not parse in full is skipped, and so is a segment still in use.
        if (fields && made == creator && attached == 0) {
            ::shmctl(id, IPC_RMID, nullptr);
            ++removed;
        }
    }
    return removed;
}

} // namespace e2e
