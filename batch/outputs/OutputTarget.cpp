/*
 * Turns an output's name into a target that says how it is to be written, or into a reason why it
 * cannot be. Names of open streams are recognised first, then existing files that are not regular,
 * and what remains is a file to be put in place in its folder, which must allow that. Nothing is
 * opened or made here, so the answers describe the moment of the call. SameFile then compares two
 * such targets by what was found out about them.
 */
#include "batch/outputs/OutputTarget.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// The descriptor that a name of the kernel's for an open stream stands for
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N...), or -1 for any other name.
// `path` is absolute and lexically normal.
int StreamDescriptor(const std::string& path) {
    if (path == "/dev/stdin") {
        return 0;
    }
    if (path == "/dev/stdout") {
        return 1;
    }
    if (path == "/dev/stderr") {
        return 2;
    }
    // The last folder holds this process's own number; the same path with another process's number
    // is no stream of ours and falls through to -1.
    for (const std::string& folder :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
          std::string("/proc/thread-self/fd/"), "/proc/" + std::to_string(getpid()) + "/fd/"}) {
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) {
            const std::string digits = path.substr(folder.size());
            // Nine digits at most keep atoi within an int: 999999999 fits, while ten digits might
            // not. "/dev/fd/12" gives 12, "/dev/fd/3x" gives -1.
            if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
                return -1;
            }
            return std::atoi(digits.c_str());
        }
    }
    return -1;
}

// The stream a name leads to, through the links it may be: -1 for none.
int StreamBehind(const std::string& given) {
    std::filesystem::path path = std::filesystem::absolute(given).lexically_normal();
    // The bound ends a loop of links, which then counts as no stream.
    for (int hops = 0; hops < 40; ++hops) {
        // Asked before the link is followed: /dev/stdout and the entries of /proc/self/fd are
        // links themselves, and following them would end at the file behind the stream, which
        // would then be replaced and not written into.
        const int fd = StreamDescriptor(path.string());
        if (fd >= 0) {
            return fd;
        }
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) {
            return -1;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) {
            return -1;
        }
        // A relative target counts from the link's own folder; an absolute one takes the place of
        // the whole path.
        path = (path.parent_path() / target).lexically_normal();
    }
    return -1;
}

// Whether this process may replace any file in a folder that lets only a
// file's owner replace it (CAP_FOWNER in its effective set).
bool MayReplaceOthersFiles() {
    // Process 0 means the caller. Version 3 spreads the capabilities over two 32-bit words, hence
    // the array and CAP_TO_INDEX.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        // When the kernel does not answer, the right is taken as missing, so the name is refused
        // early.
        return false;
    }
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

std::optional<OutputTarget> StreamTarget(std::string given, int fd, const ClosedAtStart& closed,
                                         std::string& problem) {
    static const char* const names[] = {"stdin", "stdout", "stderr"};
    const std::string what = fd < 3 ? std::string(names[fd]) : "descriptor " + std::to_string(fd);
    // Comes before fcntl, because a descriptor closed at start may since have been given to
    // another file, which would look open.
    if (fd < 3 && closed[static_cast<std::size_t>(fd)]) {
        problem = what + " was closed when the tool started";
        return std::nullopt;
    }
    const int flags = fcntl(fd, F_GETFL);
    struct stat info {};
    if (flags < 0 || fstat(fd, &info) != 0) {
        problem = what + " is not open";
        return std::nullopt;
    }
    // O_RDONLY is zero and cannot be tested as a bit, so the whole access mode is masked out and
    // compared.
    if ((flags & O_ACCMODE) == O_RDONLY) {
        problem = what + " is open for reading only";
        return std::nullopt;
    }
    OutputTarget target;
    target.given = std::move(given);
    target.kind = OutputKind::Stream;
    target.descriptor = fd;
    // Lets SameFile see that stdout sent to a.csv and "--summary a.csv" are one file.
    target.existing = info;
    return target;
}

} // namespace

std::optional<OutputTarget> StdoutTarget(const ClosedAtStart& closed, std::string& problem) {
    return StreamTarget("stdout", STDOUT_FILENO, closed, problem);
}

std::optional<OutputTarget> FindOutputTarget(const std::string& given, const ClosedAtStart& closed,
                                             std::string& problem) {
    if (given.empty()) {
        problem = "an empty file name";
        return std::nullopt;
    }
    // Must precede stat, which would follow the name to the file behind the stream.
    if (const int fd = StreamBehind(given); fd >= 0) {
        return StreamTarget(given, fd, closed, problem);
    }

    OutputTarget target;
    target.given = given;
    struct stat info {};
    if (stat(given.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            problem = "it is a folder";
            return std::nullopt;
        }
        // Replacing a file needs rights on its folder only, so without this a write-protected file
        // would be replaced all the same. AT_EACCESS asks for the effective user, as opening does.
        if (faccessat(AT_FDCWD, given.c_str(), W_OK, AT_EACCESS) != 0) {
            problem = "the file cannot be written (" + Reason(errno) + ")";
            return std::nullopt;
        }
        target.existing = info;
        // Written into where it is, so it needs neither the folder checks below nor a folder and
        // name.
        if (!S_ISREG(info.st_mode)) {
            target.kind = OutputKind::Direct;
            target.path = given;
            return target;
        }
        char resolved[PATH_MAX];
        if (realpath(given.c_str(), resolved) == nullptr) {
            problem = "the file cannot be reached (" + Reason(errno) + ")";
            return std::nullopt;
        }
        target.path = resolved;
    } else if (errno == ENOENT) {
        const std::filesystem::path path(given);
        const std::string name = path.filename().string();
        // "out/" ends in an empty name, and "." and ".." name folders, so none of them can become
        // a file.
        if (name.empty() || name == "." || name == "..") {
            problem = "it is a folder";
            return std::nullopt;
        }
        const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
        char resolved[PATH_MAX];
        if (realpath(folder.c_str(), resolved) == nullptr) {
            problem = "its folder " + folder + " cannot be reached (" + Reason(errno) + ")";
            return std::nullopt;
        }
        // Adds no second slash under the root: "/" and "a.csv" give "/a.csv", "/data" and "a.csv"
        // give "/data/a.csv".
        target.path = std::string(resolved) + (std::string(resolved) == "/" ? "" : "/") + name;
    } else {
        problem = "the file cannot be reached (" + Reason(errno) + ")";
        return std::nullopt;
    }

    const std::filesystem::path resolved(target.path);
    target.folder = resolved.parent_path().string();
    target.name = resolved.filename().string();
    struct stat folder {};
    if (stat(target.folder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        problem = "its folder " + target.folder + " cannot be reached";
        return std::nullopt;
    }
    // The new file is made in this folder and renamed there, which takes both write and search
    // permission.
    if (faccessat(AT_FDCWD, target.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        problem = "no file can be made in its folder " + target.folder + " (" + Reason(errno) + ")";
        return std::nullopt;
    }
    // In a folder with the sticky bit (like /tmp) only a file's owner, the
    // folder's owner or a process allowed to act as any owner may replace it.
    if (target.existing && (folder.st_mode & S_ISVTX) != 0 &&
        target.existing->st_uid != geteuid() && folder.st_uid != geteuid() &&
        !MayReplaceOthersFiles()) {
        problem = "the file belongs to another user, and its folder " + target.folder +
                  " lets only a file's owner replace it";
        return std::nullopt;
    }
    return target;
}

bool SameFile(const OutputTarget& a, const OutputTarget& b) {
    if (a.existing && b.existing) {
        // Device and inode also catch two hard links to one file, whose paths differ.
        return a.existing->st_dev == b.existing->st_dev && a.existing->st_ino == b.existing->st_ino;
    }
    // One is there and the other is not, so they cannot be one file.
    if (a.existing || b.existing) {
        return false;
    }
    return a.folder == b.folder && a.name == b.name;
}
