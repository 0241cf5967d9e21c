// The host's log file: one line per entry, "YYYY-MM-DD HH:MM:SS [SOURCE] text". The time is the
// DOS machine's local date and time (so a pinned clock gives a fixed stamp). The source and the
// text are escaped as the formatter escapes them.
//
// The log is shared: several sessions may append to one file at once. Each line goes out in
// one write on a descriptor opened with O_APPEND, whatever its length, so lines of different
// sessions never tear or merge, and the file is never truncated. A line that cannot be written
// whole (a full disk) is reported on stderr; when part of it was written, the next line starts
// with a line end, so it stands on a line of its own.
//
// A log that is no regular file (a FIFO, a terminal) is written without blocking: a line waits
// for room at most its wait limit (a second by default) and is dropped after it, and while the
// log stays that way later lines are tried once and dropped at once, so a reader that stopped
// reading never holds the session or its end up. Dropped() counts them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_unique_fd.h"
#include "platform/host/host_result.h"

namespace host {

class HostLog {
public:
    // Opens file for appending without waiting: a regular file (created when missing), a
    // character device (/dev/null) or a FIFO that has a reader. The reason for anything else,
    // and for a FIFO without a reader.
    Result<void> Open(const std::string& file);
    // Writes one line (nothing when the log is not open).
    void Write(std::string_view source, std::string_view text);
    // How long a line may wait for a log that is no regular file to take it.
    void SetWaitLimit(std::chrono::milliseconds limit) { waitLimit_ = limit; }
    // The lines dropped because the log took none of them within the wait limit.
    std::uint32_t Dropped() const { return dropped_; }
    // Removes the file when this Open created it and nothing has been written to it since (a
    // start that failed leaves no empty log behind); true when it was removed.
    bool RemoveIfCreatedEmpty();

private:
    // Writes all of line or as much as the log takes within the wait limit; the bytes written.
    std::size_t WriteWaiting(std::string_view line, int& error);

    dos::UniqueFd fd_;
    std::string file_;
    bool regular_ = true;
    bool created_ = false;   // Open made the file
    bool stalled_ = false;   // the last line was dropped for want of room
    bool lineCut_ = false;   // the last write put out only part of its line
    std::chrono::milliseconds waitLimit_{1000};
    std::uint32_t dropped_ = 0;
};

// The stamp of a log line for the DOS machine's current date and time: the time, the date and
// the time again, read again (a few times at most) when midnight came between them, so the
// date and the time are those of one day.
std::string LogStamp();

}  // namespace host
