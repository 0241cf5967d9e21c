#include <cerrno>

#include <unistd.h>

#include "platform/console/byte_sink.h"

namespace console {

ByteSink FileDescriptorSink(int fd) {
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
