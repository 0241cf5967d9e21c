// What goes to the caller: written to a descriptor as it comes (bytes as they stand), never
// kept. A reader that went away or a device that is full does not end the session: the first
// failure is reported once on stderr, later output is dropped, and Failed() tells main to end
// with its own exit code. Only what the summary needs is remembered (the last byte sent).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Says on stderr, once per failure, that standard output cannot be written for the reason
// error (an errno value) and that the session goes on without it.
void ReportOutputFailure(int error);

class CallerOutput {
public:
    // fd < 0: nothing is written (an in-process session that keeps its output to itself).
    explicit CallerOutput(int fd = -1) : fd_(fd) {}

    // Writes every byte (over short writes, EINTR and a descriptor left non-blocking), or
    // fails for good on the first error.
    void Send(std::string_view bytes);

    // True when nothing was sent yet or the last byte sent was a line feed.
    bool AtLineStart() const { return lastByte_ == '\n'; }
    std::uint64_t BytesSent() const { return bytesSent_; }
    // True once a write has failed; the reason was written to stderr then.
    bool Failed() const { return failed_; }

private:
    int fd_;
    bool failed_ = false;
    char lastByte_ = '\n';
    std::uint64_t bytesSent_ = 0;
};

}  // namespace host
