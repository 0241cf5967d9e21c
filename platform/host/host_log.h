// The host's log file: one line per entry, "YYYY-MM-DD HH:MM:SS [SOURCE] text". The time is the
// DOS machine's local date and time (so a pinned clock gives a fixed stamp). The source and the
// text are escaped as the formatter escapes them.
//
// The log is shared: several sessions may append to one file at once. Each line goes out in
// one write on a descriptor opened with O_APPEND, whatever its length, so lines of different
// sessions never tear or merge, and the file is never truncated. A line that cannot be written
// whole (a full disk) is reported on stderr; when part of it was written, the next line starts
// with a line end, so it stands on a line of its own.
#pragma once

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

private:
    dos::UniqueFd fd_;
    std::string file_;
    bool lineCut_ = false;  // the last write put out only part of its line
};

// The stamp of a log line for the DOS machine's current date and time: the time, the date and
// the time again, read again (a few times at most) when midnight came between them, so the
// date and the time are those of one day.
std::string LogStamp();

}  // namespace host
