// Runs the built vok as its own process, with standard output set up as a test needs it (a
// file read back, a pipe whose reader has gone, /dev/full, closed), optionally under a tracer
// such as strace. SIGPIPE has its default action in the child, as from a shell.
#pragma once

#include <string>
#include <vector>

enum class VokOutput { kFile, kPipeWithoutReader, kFullDisk, kClosed };

struct VokProcessRun {
    int exitCode = -1;  // -1: ended by a signal or not started
    std::string out;    // standard output, with VokOutput::kFile
    std::string err;
};

struct VokProcessOptions {
    VokOutput output = VokOutput::kFile;
    bool closeInput = false;
    // A program that runs vok, with its arguments in front of vok's (found on PATH).
    std::vector<std::string> tracer;
    // NAME=value entries besides TZ=UTC, a pinned DOS clock and PATH.
    std::vector<std::string> environment;
};

// Runs vok with args (without the program name) in directory.
VokProcessRun RunVokProcess(const std::string& directory, const std::vector<std::string>& args,
                            const VokProcessOptions& options = {});

// The whole content of a host file ("" when it cannot be read).
std::string ReadWholeHostFile(const std::string& path);
