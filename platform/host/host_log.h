// The host's log file: one line per entry, "YYYY-MM-DD HH:MM:SS [SOURCE] text", appended and
// flushed at once. The time is the DOS machine's local date and time (so a pinned clock gives
// a fixed stamp). The source and the text are escaped as the formatter escapes them.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace host {

class HostLog {
public:
    // Opens file for appending. Returns false with the system's reason in error.
    bool Open(const std::string& file, std::string& error);
    // Writes one line (nothing when the log is not open).
    void Write(std::string_view source, std::string_view text);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

// The stamp of a log line for the DOS machine's current date and time.
std::string LogStamp();

}  // namespace host
