/*
 * Prepares a scratch host path and options with the pinned clock, then starts the host program on
 * them for each run. Configuration, files and options persist between runs of one session, so
 * anything set up must come before the run that needs it, and the log gathers the lines of them
 * all.
 */
#include "nodrix/tests/nodrix_session.h"

#include <fstream>

namespace nodrix_test {

NodrixSession::NodrixSession() : hostPath_(scratch_ / "bbs") {
    std::filesystem::create_directory(hostPath_);
    options_.hostProgram = BBSHOST_PROGRAM;
    options_.module = NODRIX_MODULE;
    options_.hostPath = hostPathText();
    options_.logFile = scratch_ / "host.log";
    options_.clock = kNowText;
}

void NodrixSession::configure(const std::vector<std::string>& lines) {
    options_.configFile = scratch_ / "bbs.ini";
    std::ofstream out(options_.configFile);
    out << "[NODRIX]\n";
    for (const auto& line : lines) {
        out << line << "\n";
    }
}

void NodrixSession::semaphore(const std::string& name, long secondsOld) {
    bbs_test::WriteFile(file(name));
    bbs_test::StampFile(file(name), bbs_test::Shifted(kNow, -secondsOld));
}

HostResult NodrixSession::run(int runs) {
    // Both settings are reset because the options outlive a run: otherwise the arguments of an
    // earlier run would be passed again.
    options_.withArguments = false;
    options_.arguments.clear();
    options_.runs = runs;
    return bbs_test::RunHost(options_);
}

HostResult NodrixSession::run(std::vector<std::string> arguments, int runs) {
    options_.withArguments = true;
    options_.arguments = std::move(arguments);
    options_.runs = runs;
    return bbs_test::RunHost(options_);
}

std::string LogoffLine(const NodrixSession& session, const std::string& name) {
    return "John Doe logged out, [" + session.hostPathText() + name + "] found!";
}

}  // namespace nodrix_test
