// 4Ch: Terminate, and the frame that runs a DOS program.
#include <cstdlib>

#include "dos_machine_state.h"
#include "dos_services.h"

namespace dos {

namespace {

// Carries the exit code from Terminate to RunProgram. Only this file knows the type. This is a
// program's end (DOS never returns from 4Ch), not a failure report: the services answer with
// a ServiceResult, and only Terminate unwinds.
struct ProgramExit {
    std::uint8_t code;
};

int programDepth = 0;

void CloseEverything() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.handles.CloseAll();
    machine.searches.Clear();
}

}  // namespace

void Terminate(std::uint8_t exitCode) {
    CloseEverything();
    // Outside RunProgram there is nothing to unwind to: the process ends.
    if (programDepth == 0) std::exit(exitCode);
    throw ProgramExit{exitCode};
}

int RunProgram(const std::function<int()>& body) {
    ++programDepth;
    int result = 0;
    try {
        result = body();
    } catch (const ProgramExit& exit) {
        result = exit.code;
    } catch (...) {
        --programDepth;
        CloseEverything();
        throw;
    }
    --programDepth;
    CloseEverything();
    return result;
}

}  // namespace dos
