// bbshost: runs one caller's session at the stand-in BBS host (see docs/host.md).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/command_line.h"
#include "platform/host/host_session.h"
#include "platform/host/module_search.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = host::ParseCommandLine(args);
    if (const auto* error = std::get_if<host::CommandLineError>(&parsed)) {
        std::fprintf(stderr, "bbshost: %s\n%s", error->message.c_str(), host::Usage().c_str());
        return host::kExitBadCommandLine;
    }
    auto settings = std::get<host::SessionSettings>(std::move(parsed));
    settings.module = host::FindModuleFile(settings.module, host::InstalledModuleDirectory());
    host::HostSession session(std::move(settings));
    if (const auto failure = session.Start()) {
        std::fprintf(stderr, "bbshost: %s\n", failure->message.c_str());
        return failure->exitCode;
    }
    session.RunAll();
    const std::string& transcript = session.Transcript();
    if (!transcript.empty() && transcript.back() != '\n') std::fputc('\n', stdout);
    std::fputs(session.Summary().c_str(), stdout);
    return host::kExitSessionRan;
}
