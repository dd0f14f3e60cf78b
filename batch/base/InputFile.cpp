/*
 * Opens the path first and judges it afterwards by fstat on the open descriptor, so that the
 * status describes the very file that will be read, even if the path comes to name another
 * meanwhile. On success the caller owns the descriptor and closes it.
 */
#include "batch/base/InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int OpenRegularInput(const std::string& path, struct stat& status, std::string& problem) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Kept at once, since building the message or closing may change errno, which the caller
        // reads.
        const int error = errno;
        problem = std::string("cannot be read (") + std::strerror(error) + ")";
        errno = error;
        return -1;
    }
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        problem = std::string("cannot be read (") + std::strerror(error) + ")";
        close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        problem = S_ISDIR(status.st_mode)                              ? "a folder, not a file"
                  : S_ISFIFO(status.st_mode)                           ? "a pipe, not a file"
                  : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device, not a file"
                                                                       : "not a regular file";
        // Set after close, which may itself set errno.
        errno = 0;
        return -1;
    }
    // Read as any file is, waiting where it must (a file on a slow disk).
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
