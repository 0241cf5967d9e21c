// vok <name | pattern | @listfile> <minutes>: the program's start-up around VokMain.
#include <cstdio>
#include <string>

#include "platform/console/console_session.h"
#include "platform/dos/dos_machine.h"
#include "platform/dos/dos_services.h"
#include "vok/exit_codes.h"
#include "vok/vok_main.h"

int main(int argc, char** argv) {
    std::string error;
    auto config = dos::ConfigFromEnvironment(error);
    if (!config) {
        std::fprintf(stderr, "vok: %s\n", error.c_str());
        return kExitMachineSetupFailed;
    }
    dos::ConfigureMachine(*config);
    console::ConsoleSession session;
    int code = dos::RunProgram([&] { return VokMain(argc, argv); });
    session.Finish();
    return code;
}
