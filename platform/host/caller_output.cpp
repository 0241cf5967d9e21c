/*
 * Pushes bytes to the caller's descriptor until all are out or an error ends output for good,
 * while the totals keep running either way.
 */
#include "platform/host/caller_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

void ReportOutputFailure(int error) {
    std::fprintf(stderr,
                 "bbshost: standard output cannot be written (%s): the session goes on without "
                 "it\n",
                 std::strerror(error));
}

void CallerOutput::Send(std::string_view bytes) {
    if (bytes.empty()) return;
    // Counted before the write and even when output is dropped, so AtLineStart and BytesSent
    // follow what the session produced.
    lastByte_ = bytes.back();
    bytesSent_ += bytes.size();
    if (fd_ < 0 || failed_) return;
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
        if (wrote > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd_, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        // A write that returned 0 sets no errno, so EIO is reported for it.
        const int error = wrote < 0 ? errno : EIO;
        failed_ = true;
        ReportOutputFailure(error);
        return;
    }
}

}  // namespace host
