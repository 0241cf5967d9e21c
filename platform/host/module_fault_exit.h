// A module whose own code faults (a broken file that the loader took, a module with a bug) ends
// bbshost with exit code 3 and a line on stderr instead of a crash by signal.
//
// The host cannot go on after such a fault: the module may have written anywhere in the
// process. So the handler does only what is safe in a signal handler: it writes a line made
// ready beforehand and ends the process. Faults outside a module's call are left to the handler
// that was there before (the default, or a sanitizer's), so the host's own bugs still show.
#pragma once

#include <string>

namespace host {

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP (on a stack of
// its own, so a module that overflows its stack is caught too). moduleFile names the module in the line.
void EndHostOnModuleFault(const std::string& moduleFile);

// Marks the time a module's code runs: its entry, and its unload (which runs its destructors).
class ModuleCodeScope {
public:
    ModuleCodeScope();
    ~ModuleCodeScope();
    ModuleCodeScope(const ModuleCodeScope&) = delete;
    ModuleCodeScope& operator=(const ModuleCodeScope&) = delete;

private:
    bool outer_;
};

}  // namespace host
