#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/console/standard_streams.h"

namespace console {
namespace {

bool IsClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// open returns the lowest free number, which is fd when every number below it is open; the
// descriptors are filled in order, so that holds.
void OpenNullOn(int fd) {
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
    }
}

}  // namespace

ClosedStandardStreams OpenMissingStandardStreams() {
    ClosedStandardStreams closed;
    bool* flags[] = {&closed.input, &closed.output, &closed.error};
    // One look at the three at once: poll marks a number that is not open POLLNVAL. Should it
    // fail, each is asked on its own.
    pollfd streams[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const bool polled = ::poll(streams, 3, 0) >= 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (polled ? (streams[fd].revents & POLLNVAL) == 0 : !IsClosed(fd)) continue;
        *flags[fd] = true;
        OpenNullOn(fd);
    }
    return closed;
}

}  // namespace console
