#include <cerrno>

#include <fcntl.h>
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
    for (int fd = 0; fd <= 2; ++fd) {
        if (!IsClosed(fd)) continue;
        *flags[fd] = true;
        OpenNullOn(fd);
    }
    return closed;
}

}  // namespace console
