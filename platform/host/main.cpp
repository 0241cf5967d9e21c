// bbshost: runs one caller's session at the stand-in BBS host (see docs/host.md). The session
// runs in a worker process; this one only starts it and reports how it ended.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/caller_output.h"
#include "platform/host/command_line.h"
#include "platform/host/host_session.h"
#include "platform/host/module_search.h"
#include "platform/host/session_supervisor.h"
#include "platform/host/standard_descriptors.h"

int main(int argc, char** argv) {
    // First of all: a signal from now on ends the session with its summary.
    host::CatchSessionSignals();
    // Before anything is opened: a closed descriptor 1 would otherwise become the log.
    const auto madeValid = host::MakeStandardDescriptorsValid();
    if (!madeValid) return host::kExitOutputFailed;
    const host::StandardDescriptors descriptors = madeValid.Value();
    // A closed standard output is output that cannot be written: said once, the session runs
    // all the same (its output goes to /dev/null), and the exit code tells.
    if (descriptors.outputClosed) host::ReportOutputFailure(EBADF);
    // A reader that went away is a failed write (EPIPE), not the end of the event.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = host::ParseCommandLine(args);
    if (!parsed) {
        std::fprintf(stderr, "bbshost: %s\n%s", parsed.Error().message.c_str(),
                     host::Usage().c_str());
        return host::kExitBadCommandLine;
    }
    if (const host::CommandLineRequest request = parsed.Value().request;
        request != host::CommandLineRequest::session) {
        host::CallerOutput out(STDOUT_FILENO);
        out.Send(request == host::CommandLineRequest::help ? host::Help() : host::VersionText());
        return out.Failed() || descriptors.outputClosed ? host::kExitOutputFailed
                                                        : host::kExitSessionRan;
    }
    auto settings = std::move(parsed).Value().settings;
    settings.module = host::FindModuleFile(settings.module, host::InstalledModuleDirectory());
    return host::RunSupervisedSession(std::move(settings), descriptors.outputClosed);
}
