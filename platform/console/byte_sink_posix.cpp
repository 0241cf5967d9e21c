#include <cerrno>
#include <csignal>

#include <unistd.h>

#include "platform/console/byte_sink.h"

namespace console {

ByteSink FileDescriptorSink(int fd, std::shared_ptr<SinkDelivery> delivery) {
    // A write to a pipe whose reader has gone then fails with EPIPE instead of ending the
    // process in the middle of its work.
    std::signal(SIGPIPE, SIG_IGN);
    if (!delivery) delivery = std::make_shared<SinkDelivery>();
    return [fd, delivery](std::string_view bytes) {
        if (delivery->failed) return;
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                delivery->failed = true;
                delivery->error = errno;
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    };
}

}  // namespace console
