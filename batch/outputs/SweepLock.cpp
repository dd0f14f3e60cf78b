#include "batch/outputs/SweepLock.h"

#include "batch/base/MessageText.h"
#include "batch/outputs/OutputTarget.h"
#include "batch/outputs/SweepRecord.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptors of the lock files this process holds. An OFD lock lasts
// while any descriptor of its open file does, and a forked worker has copies
// of them all: were it to keep them, the locks would outlive a tool killed
// outright for as long as its workers take to notice, and a --resume at once
// would be refused as "another copy". Every process forked closes them.
std::vector<int>& HeldDescriptors() {
    static std::vector<int> descriptors;
    return descriptors;
}

void CloseHeldInChild() {
    for (const int fd : HeldDescriptors()) {
        close(fd);
    }
    HeldDescriptors().clear();
}

void Hold(int fd) {
    static const bool closedInChildren = pthread_atfork(nullptr, nullptr, CloseHeldInChild) == 0;
    (void)closedInChildren;
    HeldDescriptors().push_back(fd);
}

void Unhold(int fd) {
    std::vector<int>& held = HeldDescriptors();
    held.erase(std::remove(held.begin(), held.end(), fd), held.end());
}

std::string Reason(int error) {
    return std::strerror(error);
}

// A write lock on the whole file, as an open file description holds it.
bool LockWhole(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// "host h, process 42", from what the copy that holds the lock wrote into
// its lock file; empty while it has written nothing yet.
std::string HolderOf(int fd) {
    char text[HOST_NAME_MAX + 32] = {};
    const ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) {
        return {};
    }
    const std::string line(text, static_cast<std::size_t>(got));
    const std::size_t space = line.find(' ');
    const std::size_t end = line.find('\n');
    if (space == std::string::npos || end == std::string::npos || end < space) {
        return {};
    }
    return "host " + ShortenedForMessage(line.substr(0, space)) + ", process " +
           ShortenedForMessage(line.substr(space + 1, end - space - 1));
}

// Whether `fd` is the file that `path` names now.
bool StillNamed(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

std::string SweepLock::LockPathOf(const std::string& folder, const std::string& name) {
    // Where the folder allows no name that long, the file's name is cut
    // short: copies of one command line still find the same lock file.
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t room = static_cast<std::size_t>(longest > 6 ? longest : NAME_MAX) -
                             std::string(".").size() - std::string(".lock").size();
    return folder + (folder == "/" ? "" : "/") + "." + name.substr(0, room) + ".lock";
}

bool SweepLock::Take(const std::string& given, const ClosedAtStart& closed, std::string& problem) {
    heldElsewhere_ = false;
    if (given.empty()) {
        return true;
    }
    std::string targetProblem;
    const std::optional<OutputTarget> target = FindOutputTarget(given, closed, targetProblem);
    if (!target || target->kind != OutputKind::Replaced) {
        return true;
    }
    const std::string path = LockPathOf(target->folder, target->name);
    for (Held& held : held_) {
        if (held.path == path) {
            return true; // two names of one file: the opening refuses them
        }
    }
    // A copy that ends removes its lock file while it holds the lock: one
    // that opened the file just before then holds a lock of a file no
    // longer there, and opens the new one again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd =
            open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        const bool made = fd >= 0;
        if (fd < 0 && errno == EEXIST) {
            fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                continue; // removed in between
            }
        }
        if (fd < 0) {
            problem = "cannot open its lock file " + ShortenedForMessage(path) + " (" +
                      Reason(errno) + ")";
            return false;
        }
        if (!LockWhole(fd)) {
            const int error = errno;
            if (error == EAGAIN || error == EACCES) {
                heldElsewhere_ = true;
                const std::string holder = HolderOf(fd);
                close(fd);
                problem = "being written by another quorrin-batch (" +
                          (holder.empty() ? std::string("starting up") : holder) + ")";
                return false;
            }
            if (made) {
                unlink(path.c_str());
            }
            close(fd);
            problem = "cannot lock its lock file " + ShortenedForMessage(path) + " (" +
                      Reason(error) + ")";
            return false;
        }
        if (!StillNamed(fd, path)) {
            close(fd);
            continue;
        }
        const std::string holder = HostName() + " " + std::to_string(getpid()) + "\n";
        if (ftruncate(fd, 0) != 0 ||
            pwrite(fd, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
            const int error = errno;
            if (made) {
                unlink(path.c_str());
            }
            close(fd);
            problem = "cannot write its lock file " + ShortenedForMessage(path) + " (" +
                      Reason(error) + ")";
            return false;
        }
        held_.push_back({fd, path});
        Hold(fd);
        return true;
    }
    problem = "cannot lock its lock file " + ShortenedForMessage(path) +
              " (it is removed and made again without end)";
    return false;
}

void SweepLock::Release() {
    for (const Held& held : held_) {
        // Removed while still held: a copy waiting for it finds it gone.
        if (StillNamed(held.fd, held.path)) {
            unlink(held.path.c_str());
        }
        Unhold(held.fd);
        close(held.fd);
    }
    held_.clear();
}
