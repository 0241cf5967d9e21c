// Runs a built program as its own process with a time limit, so that a test shows it never
// hangs: standard input is /dev/null, output and errors are read back whole.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace bbs_test {

struct ProgramRun {
    int exitCode = -1;      // -1 when it was killed or ended by a signal
    bool timedOut = false;  // still running at the limit, and killed
    std::string out;
    std::string err;
};

// Runs arguments (the program first) in directory with the environment of this process plus
// the given NAME=value entries (each replacing a variable of the same name). Kills it when it
// runs longer than limit. Returns its exit code and everything it wrote.
ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory,
                      const std::vector<std::string>& environment = {},
                      std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace bbs_test
