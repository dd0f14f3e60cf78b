#include "batch/base/StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

ClosedAtStart OpenClosedStandardDescriptors() {
    ClosedAtStart closed{};
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        closed[static_cast<std::size_t>(fd)] = true;
        // The lowest free descriptor: this one, as the lower ones are open.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    return closed;
}
