// A program started by the test and owned by it: its output goes to a file, it is told to end
// (and killed when it does not) when the owner goes, and the kernel kills it should the test
// itself die first, so nothing it started outlives it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace netfs_test {

class ChildProcess {
public:
    // Starts arguments (the program first) in directory with this process's environment less
    // DOS_CLOCK and TZ, plus the given NAME=value entries; output and errors go to outFile.
    ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                 const std::vector<std::string>& environment, const std::filesystem::path& outFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True while the program runs (a finished one is reaped here).
    bool Running();
    // Waits at most limit for the program to end; true when it has.
    bool WaitFor(std::chrono::milliseconds limit);
    // The exit code once it has ended by itself; -1 before, or when a signal ended it.
    int ExitCode() const { return exitCode_; }
    // SIGTERM, then SIGKILL when it is still there after grace; waits for it.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    // Everything it wrote so far.
    std::string Output() const;
    int Pid() const { return pid_; }

private:
    int pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    std::filesystem::path outFile_;
};

struct Finished {
    int exitCode = -1;  // -1 when killed at the limit or ended by a signal
    bool timedOut = false;
    std::string output;
};

// Runs a program to its end, killed at limit.
Finished RunToEnd(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                  const std::vector<std::string>& environment, const std::filesystem::path& outFile,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

}  // namespace netfs_test
