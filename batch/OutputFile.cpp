/*
 * Writes a file under a temporary name beside its target and renames it in Commit, so that the
 * target keeps its old content until the new one is whole. An object destroyed without Commit
 * removes its temporary file. Targets that exist but are not regular files, such as a device or a
 * pipe, are written directly, which an empty temporary_ marks.
 */
#include "batch/OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::unique_ptr<OutputFile> OutputFile::OpenDirect(const std::string& path, std::string& problem) {
    std::FILE* stream = std::fopen(path.c_str(), "we");
    if (stream == nullptr) {
        problem = std::string("the file cannot be written (") + std::strerror(errno) + ")";
        return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(path, std::string(), stream));
}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& given, std::string& problem) {
    struct stat existing {};
    if (given.empty()) {
        problem = "an empty file name";
        return nullptr;
    }
    std::string path = given;
    if (stat(given.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            problem = "it is a folder";
            return nullptr;
        }
        if (access(given.c_str(), W_OK) != 0) {
            problem = std::string("the file cannot be written (") + std::strerror(errno) + ")";
            return nullptr;
        }
        // A rename would put a regular file in place of the device or pipe.
        if (!S_ISREG(existing.st_mode)) {
            return OpenDirect(given, problem);
        }
        char resolved[PATH_MAX];
        // Follows links, so that the rename replaces the file a link points to and not the link
        // itself.
        if (realpath(given.c_str(), resolved) != nullptr) {
            path = resolved;
        }
    }
    // The same folder, because rename cannot move between file systems.
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        problem = std::string("cannot write a file there (") + std::strerror(errno) + ")";
        return nullptr;
    }
    // The permissions a newly created file gets, rather than mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    // A mask of 022 gives 0666 & ~022 = 0644.
    fchmod(fd, 0666 & ~mask);
    std::FILE* stream = fdopen(fd, "w");
    if (stream == nullptr) {
        problem = std::string("cannot write a file there (") + std::strerror(errno) + ")";
        close(fd);
        unlink(name.data());
        return nullptr;
    }
    std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
    return std::unique_ptr<OutputFile>(new OutputFile(path, name.data(), stream));
}

OutputFile::~OutputFile() {
    if (!committed_) {
        std::fclose(stream_);
        if (!temporary_.empty()) {
            unlink(temporary_.c_str());
        }
    }
}

void OutputFile::Commit() {
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    const int error = errno;
    // Set before anything can throw, as the destructor would otherwise close the stream a second
    // time.
    committed_ = true;
    // fclose stands first so that the stream is closed even when the flush failed; a delayed write
    // error may also show up only there.
    if (std::fclose(stream_) != 0 || !written) {
        if (!temporary_.empty()) {
            unlink(temporary_.c_str());
        }
        throw std::runtime_error("cannot write " + path_ + " (" +
                                 std::strerror(written ? errno : error) + ")");
    }
    if (temporary_.empty()) {
        return;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int renameError = errno;
        unlink(temporary_.c_str());
        throw std::runtime_error("cannot write " + path_ + " (" + std::strerror(renameError) + ")");
    }
}
