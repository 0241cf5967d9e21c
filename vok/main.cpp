// vok <name | pattern | @listfile> <minutes>: the program's start-up around VokMain.
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/console/console_session.h"
#include "platform/console/standard_streams.h"
#include "platform/dos/dos_machine.h"
#include "platform/dos/dos_private_file.h"
#include "platform/dos/dos_services.h"
#include "vok/exit_codes.h"
#include "vok/vok_clock_requests.h"
#include "vok/vok_main.h"

int main(int argc, char** argv) {
    // Before anything is opened: a file that vok creates must never become its standard
    // output and receive the screen.
    const console::ClosedStandardStreams closed = console::OpenMissingStandardStreams();
    // vok is single-threaded: its DOS services take no lock.
    dos::UseFromOneThreadOnly();
    auto config = dos::ConfigFromEnvironment();
    if (!config) {
        std::fprintf(stderr, "vok: %s\n", config.Error().text.c_str());
        return kExitMachineSetupFailed;
    }
    dos::ConfigureMachine(std::move(config).Value());
    // A run ended by a signal leaves no private file of a name being made, where the file
    // system makes vok use one (no file without a name there).
    dos::RemovePrivateFileOnSignal();
    InstallVokClockRequests();
    console::ConsoleSession session;
    if (closed.output) session.NoteOutputLost();
    int code = dos::RunProgram([&] { return VokMain(argc, argv); });
    session.Finish();
    if (const auto delivered = session.Delivery(); !delivered) {
        // The run has done its work all the same; a run that ended on its own failure keeps
        // that failure's code, which says more.
        std::fprintf(stderr, "vok: the screen output could not be written (%s)\n",
                     std::strerror(delivered.Error().error));
        if (code == kExitDone) code = kExitOutputLost;
    }
    return code;
}
