#include <cerrno>
#include <csignal>

#include <unistd.h>

#include "platform/console/byte_sink.h"

namespace console {

ByteSink FileDescriptorSink(int fd) {
    // A write to a pipe whose reader has gone then fails with EPIPE instead of ending the
    // process in the middle of its work.
    std::signal(SIGPIPE, SIG_IGN);
    return [fd](std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    };
}

}  // namespace console
