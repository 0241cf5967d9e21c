// Runs a built program as its own process with a time limit, so that a test shows it never
// hangs: standard input is /dev/null (or closed), output and errors are read back whole, or
// standard output is set up to fail as a test needs it. SIGPIPE has its default action in the
// child, as from a shell.
#pragma once

#include <chrono>
#include <filesystem>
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

// Runs arguments (the program first; a name without '/' is looked up on PATH) in directory
// with the environment of this process plus the given NAME=value entries (each replacing a
// variable of the same name). Kills it when it runs longer than limit. Returns its exit code
// and everything it wrote.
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

}  // namespace bbs_test
