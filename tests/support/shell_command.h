// Shell commands as the terminal tests run them: tmux, and checks for the tools a test needs.
#pragma once

#include <string>

namespace bbs_test {

// The standard output of command, run by /bin/sh, whatever its exit status; empty when no
// shell could be started.
std::string ShellOutput(const std::string& command);

// Whether the shell finds a program of this name on PATH.
bool HaveProgram(const std::string& name);

}  // namespace bbs_test
