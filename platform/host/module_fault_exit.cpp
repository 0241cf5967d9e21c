#include "platform/host/module_fault_exit.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/host/host_session.h"

namespace host {

namespace {

// SIGABRT: the C library's answer to a heap the module has broken, found in a service it called.
// SIGTRAP: a breakpoint byte where code was.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr const char* kFaultNames[] = {"SIGSEGV", "SIGBUS", "SIGILL", "SIGFPE", "SIGABRT", "SIGTRAP"};
constexpr int kFaultCount = 6;

std::atomic<bool> moduleCodeRuns{false};
struct sigaction previous[kFaultCount];

// The lines, one per signal, made ready before any fault: the handler only writes one.
char lines[kFaultCount][1100];
std::size_t lineLengths[kFaultCount] = {};

alignas(16) char faultStack[64 * 1024];

void OnFault(int signal) {
#if defined(__x86_64__)
    // Broken code may have set the alignment-check flag, which the handler inherits: the first
    // unaligned access in the C library would fault again.
    asm volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
#endif
    int which = 0;
    while (which < kFaultCount && kFaultSignals[which] != signal) ++which;
    if (which == kFaultCount) return;
    if (!moduleCodeRuns.load()) {
        // Not the module's fault: the earlier handler takes the fault when it comes again.
        sigaction(signal, &previous[which], nullptr);
        return;
    }
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, lines[which], lineLengths[which]);
    ::_exit(kExitBadModule);
}

}  // namespace

void EndHostOnModuleFault(const std::string& moduleFile) {
    const std::string module = moduleFile.size() < 1000 ? moduleFile : "(its name is too long)";
    for (int i = 0; i < kFaultCount; ++i) {
        const std::string line = "bbshost: module " + module + ": its code was ended by " +
                                 kFaultNames[i] + ": a broken module, the host ends\n";
        std::memcpy(lines[i], line.data(), line.size());
        lineLengths[i] = line.size();
    }

    stack_t stack{};
    stack.ss_sp = faultStack;
    stack.ss_size = sizeof faultStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = &OnFault;
    // A fault inside the handler itself (a module that broke even that) ends the process by
    // the signal's default action instead of looping.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kFaultCount; ++i) sigaction(kFaultSignals[i], &action, &previous[i]);
}

ModuleCodeScope::ModuleCodeScope() : outer_(!moduleCodeRuns.exchange(true)) {}

ModuleCodeScope::~ModuleCodeScope() {
    if (outer_) moduleCodeRuns.store(false);
}

}  // namespace host
