#include "platform/host/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

platform::Result<StandardDescriptors, DescriptorUnusable> MakeStandardDescriptorsValid() {
    StandardDescriptors found;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) found.outputClosed = true;
        // open takes the lowest free descriptor: this one, as the lower ones are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            return DescriptorUnusable{fd};
        }
    }
    return found;
}

}  // namespace host
