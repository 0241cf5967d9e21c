// Runs the real host program on the real module as a separate process, with the DOS clock
// pinned and TZ=UTC, and reads back what the caller saw and what was logged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bbs_test {

struct HostOptions {
    std::filesystem::path hostProgram;
    std::filesystem::path module;
    std::filesystem::path hostPath;     // given with a trailing separator
    std::filesystem::path configFile;   // empty: no --config
    std::filesystem::path logFile;      // required
    std::string caller = "John Doe";
    std::string menu = "MAIN";
    std::string name;                   // empty: no --name
    std::string clock = "2026-12-22 10:00:00";
    int runs = 1;
    int every = 0;                      // 0: no --every
    std::string keys;                   // empty: no --keys
    bool withArguments = false;         // pass "--" and arguments (argv[1..])
    std::vector<std::string> arguments;
};

struct HostResult {
    int exitCode = -1;
    std::string out;  // the caller's screen and the summary
    std::string err;
};

// Runs the host and waits for it. The output files live beside the log file.
HostResult RunHost(const HostOptions& options);

// Starts the host and returns its process id without waiting (for several nodes at once).
int StartHost(const HostOptions& options, const std::filesystem::path& outFile);

// Starts any program with these arguments (the program first), the DOS clock pinned at clock
// and TZ=UTC, its output into outFile and outFile.err; returns its process id.
int StartProgram(const std::vector<std::string>& arguments, const std::filesystem::path& outFile,
                 const std::string& clock = "2026-12-22 10:00:00");

// Waits for a process started by StartHost; returns its exit code.
int WaitHost(int pid);

// The log lines that source wrote, each without its date, time and source tag.
std::vector<std::string> LogLinesOf(const std::filesystem::path& logFile,
                                    const std::string& source = "NODRIX");

// Every line of the log file as written.
std::vector<std::string> AllLogLines(const std::filesystem::path& logFile);

// The value of a "key: value" line of the host's summary, or "" when there is none.
std::string SummaryValue(const std::string& out, const std::string& key);

}  // namespace bbs_test
