/*
 * Turns an output target into a buffered stdio stream whose bytes leave through WriteOut, which
 * counts them and keeps the first error. Open or Continue hands the object its descriptors;
 * callers then write, with Check, Sync and CutTo in between, and PutInPlace or Commit gives a
 * regular file its name by a link and a rename. Two strings hold the state: unnamedPattern_ set
 * means no name yet, temporary_ set a temporary one, both empty a file in place or no regular
 * file. Commit closes the stream, so writes and checks come before it.
 */
#include "batch/outputs/OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// A temporary name beside `name` that a folder allowing names of `longest`
// bytes takes: the name cut short where needed, and six random characters.
std::string TemporaryPattern(const std::string& name, long longest) {
    const std::string suffix = ".XXXXXX";
    // With a limit of 255, a name of 255 bytes is cut to 248 and the 7 of the suffix fill it up
    // again; a limit of 7 or less leaves the bare suffix.
    const std::size_t room = longest > static_cast<long>(suffix.size())
                                 ? static_cast<std::size_t>(longest) - suffix.size()
                                 : 0;
    return name.substr(0, room) + suffix;
}

// "/proc/self/fd/N": the name through which an unnamed file is linked into
// its folder.
std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file in the folder, which vanishes with the process however it
// ends, until it is linked in; -1 where the file system cannot make one or
// /proc is not there to link it through.
int OpenUnnamed(int folderFd) {
    const int fd = openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // Tested now, because a missing /proc would otherwise show only at the link, after the whole
    // run was written.
    if (fd >= 0 && access(DescriptorPath(fd).c_str(), F_OK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Gives a new file the owner and mode of the file it replaces, as far as this
// process may: the owner first, as changing it clears the set-id bits.
void TakeOwnerAndMode(int fd, const struct stat& existing) {
    if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // The group alone where the user is a member of it.
            [[maybe_unused]] const int ignored =
                fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
        }
    }
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits:
    // 0100644 becomes 0644.
    fchmod(fd, existing.st_mode & 07777);
}

} // namespace

// Without a close function in the cookie, fclose flushes but leaves fd_ open, which Commit needs
// to sync and link the file afterwards. The cookie is this object's address, so the object must
// not move while the stream lives. A failed fopencookie leaves stream_ null, for Open and Continue
// to report.
OutputFile::OutputFile(const OutputTarget& target, int fd, int folderFd, std::string temporary)
    : given_(target.given), fd_(fd), folderFd_(folderFd), folder_(target.folder),
      name_(target.name), temporary_(std::move(temporary)), regular_(folderFd >= 0) {
    static const cookie_io_functions_t functions{nullptr, &OutputFile::WriteOut, nullptr, nullptr};
    stream_ = fopencookie(this, "w", functions);
    if (stream_ != nullptr) {
        std::setvbuf(stream_, nullptr, _IOFBF, 1 << 16);
    }
}

std::unique_ptr<OutputFile> OutputFile::Open(const OutputTarget& target, std::string& problem) {
    std::unique_ptr<OutputFile> file;
    switch (target.kind) {
    case OutputKind::Stream: {
        // A duplicate, so that closing this output leaves the caller's descriptor open; numbered 3
        // or higher, clear of the standard three.
        const int fd = fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) {
            problem = "cannot write into it (" + Reason(errno) + ")";
            return nullptr;
        }
        file.reset(new OutputFile(target, fd, -1, std::string()));
        break;
    }
    case OutputKind::Direct: {
        // Without waiting: a pipe that no one reads would block for ever.
        const int fd = open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            problem = errno == ENXIO ? std::string("a pipe that no one reads")
                                     : "the file cannot be written (" + Reason(errno) + ")";
            return nullptr;
        }
        // Non-blocking mode was wanted for the open alone; from here a write to a full pipe waits
        // for its reader.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file.reset(new OutputFile(target, fd, -1, std::string()));
        break;
    }
    case OutputKind::Replaced: {
        const int folderFd = open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) {
            problem = "its folder " + target.folder + " cannot be opened (" + Reason(errno) + ")";
            return nullptr;
        }
        const long longest = fpathconf(folderFd, _PC_NAME_MAX);
        const std::string pattern = target.folder + (target.folder == "/" ? "" : "/") +
                                    TemporaryPattern(target.name, longest > 0 ? longest : NAME_MAX);
        // mkostemp puts the random characters into the buffer it is given, so it gets a writable
        // copy with its own terminator.
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        const int unnamed = OpenUnnamed(folderFd);
        const int fd = unnamed >= 0 ? unnamed : mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) {
            // The message is built before the close, which could change errno.
            problem =
                "cannot make a file in its folder " + target.folder + " (" + Reason(errno) + ")";
            close(folderFd);
            return nullptr;
        }
        if (target.existing) {
            TakeOwnerAndMode(fd, *target.existing);
        } else {
            // The permissions a newly created file gets, rather than mkstemp's 0600.
            const mode_t mask = umask(0);
            umask(mask);
            // Both ways of making the file gave it 0600 at most; with a umask of 022 it becomes
            // 0644.
            fchmod(fd, 0666 & ~mask);
        }
        const std::string temporary(path.data());
        // The bare name is kept without its folder, as the later link, rename and unlink work
        // relative to folderFd. The object owns both descriptors from here on.
        file.reset(new OutputFile(target, fd, folderFd,
                                  unnamed >= 0 ? std::string()
                                               : temporary.substr(temporary.rfind('/') + 1)));
        file->unnamedPattern_ = unnamed >= 0 ? pattern.substr(pattern.rfind('/') + 1) : "";
        break;
    }
    }
    // Returning destroys the object, which closes its descriptors and removes a named temporary
    // file.
    if (file->stream_ == nullptr) {
        problem = "cannot write into it (" + Reason(errno) + ")";
        return nullptr;
    }
    return file;
}

// Called by stdio when the buffer is written out. A write may take fewer bytes than offered, so
// the loop goes on with the rest; written_ grows with each part, and so stays right even when a
// later part fails.
ssize_t OutputFile::WriteOut(void* cookie, const char* data, std::size_t size) {
    auto* file = static_cast<OutputFile*>(cookie);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written = write(file->fd_, data, left);
        if (written >= 0) {
            file->written_ += written;
            data += written;
            left -= static_cast<std::size_t>(written);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN) {
            // A descriptor handed over in non-blocking mode: wait until it
            // takes more.
            pollfd ready{file->fd_, POLLOUT, 0};
            poll(&ready, 1, -1);
            continue;
        }
        // The first error is the cause worth reporting; later writes may fail for other reasons.
        if (file->writeError_ == 0) {
            file->writeError_ = errno;
        }
        return -1;
    }
    return static_cast<ssize_t>(size);
}

void OutputFile::Fail(const std::string& what, int error) const {
    throw OutputError("cannot " + what + " " + given_ + " (" + Reason(error) + ")");
}

// The stream's error flag stays set, so a failure is found however late this is called. Bytes
// still in the buffer have not been tried yet: their failure shows at a later flush. EIO stands in
// when no errno was recorded.
void OutputFile::Check() const {
    if (std::ferror(stream_)) {
        Fail("write", writeError_ != 0 ? writeError_ : EIO);
    }
}

void OutputFile::Write(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream_);
    Check();
}

std::unique_ptr<OutputFile> OutputFile::Continue(const OutputTarget& target, std::int64_t length,
                                                 std::string& problem) {
    if (target.kind != OutputKind::Replaced || !target.existing) {
        problem = "not a file that exists";
        return nullptr;
    }
    const int folderFd = open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        problem = "its folder " + target.folder + " cannot be opened (" + Reason(errno) + ")";
        return nullptr;
    }
    const int fd = openat(folderFd, target.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat now {};
    if (fd < 0 || fstat(fd, &now) != 0) {
        problem = "the file cannot be written (" + Reason(errno) + ")";
        if (fd >= 0) {
            close(fd);
        }
        close(folderFd);
        return nullptr;
    }
    // The length is compared first, since ftruncate would lengthen a shorter file with zeros: a
    // file of 700 bytes with a record of 900 is refused. The seek is needed because the descriptor
    // starts at 0 and would overwrite the kept bytes.
    if (now.st_size < length || ftruncate(fd, length) != 0 || lseek(fd, length, SEEK_SET) < 0) {
        problem = now.st_size < length ? "shorter than its record says"
                                       : "the file cannot be cut (" + Reason(errno) + ")";
        close(fd);
        close(folderFd);
        return nullptr;
    }
    std::unique_ptr<OutputFile> file(new OutputFile(target, fd, folderFd, std::string()));
    if (file->stream_ == nullptr) {
        problem = "cannot write into it (" + Reason(errno) + ")";
        return nullptr;
    }
    // Position and Sync count from the start of the file, so the kept bytes are included.
    file->written_ = length;
    return file;
}

std::int64_t OutputFile::Position() const {
    return written_ + static_cast<std::int64_t>(__fpending(stream_));
}

std::int64_t OutputFile::Sync() {
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
        Fail("write", writeError_ != 0 ? writeError_ : EIO);
    }
    // Pipes and terminals do not support fsync and would report an error here.
    if (regular_ && fsync(fd_) != 0) {
        Fail("write", errno);
    }
    return written_;
}

// The flush comes first, or bytes buffered before the cut would land after it. ftruncate leaves
// the offset alone: after cutting 500 bytes to 300, without the seek the next write would start at
// 500 and leave 200 zeros between.
void OutputFile::CutTo(std::int64_t length) {
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
        Fail("write", writeError_ != 0 ? writeError_ : EIO);
    }
    if (!regular_ || ftruncate(fd_, length) != 0 || lseek(fd_, length, SEEK_SET) < 0) {
        Fail("cut back", regular_ ? errno : ESPIPE);
    }
    written_ = length;
}

// Does nothing for a file that has a name, so PutInPlace and Commit can both call it. linkat
// cannot replace an existing file, which is why a free temporary name is linked first and the
// rename does the replacing.
int OutputFile::LinkUnnamed() {
    if (unnamedPattern_.empty()) {
        return 0;
    }
    // A name of the temporary pattern, its X's random, that no file has.
    std::random_device random;
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = unnamedPattern_;
        // The last six characters are the X's: in "t.csv.XXXXXX", places 6 to 11.
        for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
            name[i] = letters[random() % letters.size()];
        }
        // The path in /proc is a symbolic link; the flag makes the link lead to the open file
        // instead of to that symbolic link.
        if (linkat(AT_FDCWD, DescriptorPath(fd_).c_str(), folderFd_, name.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = name;
            unnamedPattern_.clear();
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

void OutputFile::PutInPlace() {
    if (const int error = LinkUnnamed(); error != 0) {
        Fail("put in place", error);
    }
    // Already in place, or a stream or device: nothing to rename.
    if (temporary_.empty()) {
        return;
    }
    if (renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str()) != 0) {
        // temporary_ stays set, as the message reads it through UnfinishedPath; the flag keeps
        // Discard from deleting the file.
        keepTemporary_ = true;
        throw OutputError("cannot put " + given_ + " in place (" + Reason(errno) +
                          "); the finished file is kept as " + UnfinishedPath());
    }
    // The temporary name is gone; clearing it makes InPlace() true and leaves Commit no rename to
    // do.
    temporary_.clear();
    if (fsync(folderFd_) != 0) {
        throw OutputError("cannot write the folder of " + given_ + " to the disk (" +
                          Reason(errno) + ")");
    }
}

// The steps run in a fixed order: flush, sync, link, close, rename, sync the folder. The rename
// comes after the data is on the disk, so a crash cannot leave the final name on a half-written
// file. The first error is the one reported.
void OutputFile::Commit() {
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    std::fclose(stream_);
    stream_ = nullptr;
    const bool unplaced = !temporary_.empty() || !unnamedPattern_.empty();
    int error = written ? 0 : (writeError_ != 0 ? writeError_ : EIO);
    if (error == 0 && regular_ && fsync(fd_) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = LinkUnnamed(); // through the descriptor: before it closes
    }
    // An interrupted close has still released the descriptor on Linux, so EINTR is no failure.
    if (close(fd_) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    // Set even when close failed: the number may be in use again, and the destructor must not
    // close it twice.
    closed_ = true;
    if (error != 0) {
        // Removes a temporary file, so an older file under the final name remains as it was.
        Discard();
        Fail("write", error);
    }
    if (!unplaced) {
        return;
    }
    if (renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str()) != 0) {
        const int renameError = errno;
        const std::string kept = UnfinishedPath();
        temporary_.clear(); // kept: it holds the finished work
        throw OutputError("cannot put " + given_ + " in place (" + Reason(renameError) +
                          "); the finished file is kept as " + kept);
    }
    temporary_.clear();
    if (fsync(folderFd_) != 0) {
        throw OutputError("cannot write the folder of " + given_ + " to the disk (" +
                          Reason(errno) + "); " + given_ + " may not last a crash");
    }
}

std::string OutputFile::UnfinishedPath() const {
    return temporary_.empty() ? std::string() : folder_ + (folder_ == "/" ? "" : "/") + temporary_;
}

void OutputFile::Discard() {
    if (!temporary_.empty() && !keepTemporary_) {
        unlinkat(folderFd_, temporary_.c_str(), 0);
        temporary_.clear();
    }
}

OutputFile::~OutputFile() {
    if (stream_ != nullptr) {
        // fclose would otherwise write the buffer out.
        __fpurge(stream_); // a run not whole is not written
        std::fclose(stream_);
    }
    if (!closed_) {
        close(fd_);
    }
    // Before folderFd_ is closed, as the unlink is relative to it.
    Discard();
    if (folderFd_ >= 0) {
        close(folderFd_);
    }
}
