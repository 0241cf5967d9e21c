#include "tests/support/shell_command.h"

#include <chrono>
#include <filesystem>

#include "tests/support/run_program.h"

namespace bbs_test {

namespace {

// A shell command runs like any other program of a test, with a limit well above what the
// terminal tests' commands take.
ProgramRun RunShell(const std::string& command) {
    return RunProgram({"/bin/sh", "-c", command}, std::filesystem::current_path(), {},
                      std::chrono::seconds(60));
}

}  // namespace

std::string ShellOutput(const std::string& command) { return RunShell(command).out; }

bool HaveProgram(const std::string& name) { return RunShell("command -v " + name).exitCode == 0; }

}  // namespace bbs_test
