// Runs a built program as its own process: to its end with a time limit, so that a test shows
// it never hangs (RunProgram); started and left running, its output into files (StartProgramInto);
// or owned by the test and stopped with it (ChildProcess). Every child starts the same way:
// standard input is /dev/null (or closed), SIGPIPE has its default action as from a shell, it
// holds no descriptor of the test's but its three streams, it leads a process group of its own
// (its process id is the group's), and the kernel kills it should the test die before it, so
// nothing a test starts outlives it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bbs_test {

struct ProgramRun {
    int exitCode = -1;      // -1 when it was killed or ended by a signal
    bool timedOut = false;  // still running at the limit, and killed
    std::string out;        // standard output, with ProgramOutput::kFile
    std::string err;
};

// Where the program's standard output goes.
enum class ProgramOutput {
    kFile,               // a file, read back into ProgramRun::out
    kPipeWithoutReader,  // a pipe whose reading end is already closed
    kFullDisk,           // /dev/full
    kClosed,             // no descriptor 1 at all
};

// The program's standard streams and environment, when a test needs other ones than the usual.
struct ProgramStreams {
    ProgramOutput output = ProgramOutput::kFile;
    bool closeInput = false;          // descriptor 0 closed in place of /dev/null
    bool inheritEnvironment = true;   // false: only the given NAME=value entries
};

// The environment entries of every function here: the environment of this process (unless
// ProgramStreams::inheritEnvironment is false) changed by each entry in turn. NAME=value sets
// NAME, replacing a variable of the same name; a bare NAME removes it.

// Runs arguments (the program first; a name without '/' is looked up on PATH) in directory
// with the given environment entries. Kills it (its whole process group) when it runs longer
// than limit. Returns its exit code and everything it wrote.
ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory,
                      const std::vector<std::string>& environment = {},
                      std::chrono::seconds limit = std::chrono::seconds(20),
                      const ProgramStreams& streams = {});

// Starts arguments as RunProgram does, with standard output into outFile and errors into
// errFile (both created or truncated), and does not wait; returns its process id, or -1 when
// the files cannot be made or no process can be started.
int StartProgramInto(const std::vector<std::string>& arguments,
                     const std::filesystem::path& directory,
                     const std::vector<std::string>& environment,
                     const std::filesystem::path& outFile, const std::filesystem::path& errFile);

// A program started as StartProgramInto does and owned by the test, for one that runs beside
// it (a server, a mount, a node in real time): output and errors go to one file, and it is told
// to end (and killed when it does not) when the object goes. Or a part of the test itself run
// beside it in a process of its own (another machine's poller, a busy neighbour).
class ChildProcess {
public:
    // Starts arguments in directory with the given environment entries; output and errors go
    // to outFile. Throws std::runtime_error when the file cannot be made or no process started.
    ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                 const std::vector<std::string>& environment, const std::filesystem::path& outFile);
    // Runs body in a fork of the test, which ends with exit code 0 when body returns (1 when
    // it throws). Its streams are the test's; Output() is empty. Throws std::runtime_error
    // when no process can be made.
    explicit ChildProcess(const std::function<void()>& body);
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

}  // namespace bbs_test
