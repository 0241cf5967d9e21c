// Shell commands as the terminal tests run them: tmux, and checks for the tools a test needs.
// The shell starts as RunProgram starts a program: standard input /dev/null, errors not shown.
#pragma once

#include <string>

namespace bbs_test {

// The standard output of command, run by /bin/sh, whatever its exit status; empty when no
// shell could be started. A command still running after a minute is killed.
std::string ShellOutput(const std::string& command);

// Whether the shell finds a program of this name on PATH.
bool HaveProgram(const std::string& name);

}  // namespace bbs_test
