// Runs the built vok as its own process with the pinned clock of the vok tests, standard output
// set up as a test needs it (a file read back, a pipe whose reader has gone, /dev/full,
// closed), optionally under a tracer such as strace.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_program.h"

using VokOutput = bbs_test::ProgramOutput;
using VokProcessRun = bbs_test::ProgramRun;

struct VokProcessOptions {
    VokOutput output = VokOutput::kFile;
    bool closeInput = false;
    // A program that runs vok, with its arguments in front of vok's (found on PATH).
    std::vector<std::string> tracer;
    // NAME=value entries besides TZ=UTC, a pinned DOS clock and PATH.
    std::vector<std::string> environment;
};

// Runs vok with args (without the program name) in directory, with no environment but TZ=UTC,
// the DOS clock pinned at 2024-06-15 12:00:00, PATH and options.environment; returns its exit
// code and output.
VokProcessRun RunVokProcess(const std::string& directory, const std::vector<std::string>& args,
                            const VokProcessOptions& options = {});
