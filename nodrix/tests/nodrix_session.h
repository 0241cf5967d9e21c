// A host path, configuration file and log in a scratch directory, and runs of the real host
// on the real module over them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/scratch_dir.h"

namespace nodrix_test {

using bbs_test::HostOptions;
using bbs_test::HostResult;
using bbs_test::LocalTime;

// The pinned DOS clock of every session unless a test moves it.
inline constexpr LocalTime kNow = {2026, 12, 22, 10, 0, 0};
inline constexpr const char* kNowText = "2026-12-22 10:00:00";

class NodrixSession {
public:
    NodrixSession();

    // The host path as the host hands it to the module: with its trailing separator.
    std::string hostPathText() const { return hostPath_.string() + "/"; }
    std::filesystem::path file(const std::string& name) const { return hostPath_ / name; }

    // Writes the module's configuration section; no call means no configuration file at all.
    void configure(const std::vector<std::string>& lines);

    // An empty file in the host path stamped `seconds` before the pinned clock (negative:
    // ahead of it).
    void semaphore(const std::string& name, long secondsOld);

    // Runs the host once (or runs times) with the given module arguments; without arguments
    // the module gets argc 1.
    HostResult run(int runs = 1);
    HostResult run(std::vector<std::string> arguments, int runs = 1);

    // The module's log lines of all runs so far.
    std::vector<std::string> logLines() const { return bbs_test::LogLinesOf(options_.logFile); }

    HostOptions& options() { return options_; }
    const bbs_test::ScratchDir& scratch() const { return scratch_; }

private:
    bbs_test::ScratchDir scratch_;
    std::filesystem::path hostPath_;
    HostOptions options_;
};

// "John Doe logged out, [<host path><name>] found!"
std::string LogoffLine(const NodrixSession& session, const std::string& name);

}  // namespace nodrix_test
