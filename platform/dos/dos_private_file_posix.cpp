#include "platform/dos/dos_private_file.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace dos {

namespace {

// Written only while `noted` is false, read by the handler only while it is true.
char privatePath[PATH_MAX + 1];
std::atomic<bool> noted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool removalAsked = false;
bool handlersInstalled = false;
sigset_t endingSignals;
sigset_t maskBeforeHold;

// The signals whose default action ends the process (terminate or dump core); the real-time
// ones from SIGRTMIN on are added where the set is made (the two below it belong to the C
// library). SIGKILL cannot be caught.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// A fault of the program's own instruction, as against the same signal sent by someone.
bool IsOwnFault(int signal, const siginfo_t* info) {
    const bool faultSignal = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL ||
                             signal == SIGFPE || signal == SIGTRAP || signal == SIGSYS;
    return faultSignal && info != nullptr && info->si_code > 0;
}

void OnEndingSignal(int signal, siginfo_t* info, void*) {
    if (!IsOwnFault(signal, info) && noted.load()) ::unlink(privatePath);
    // The handler was reset on entry (SA_RESETHAND): the signal, blocked until the handler
    // returns, then ends the program by its default action.
    ::raise(signal);
}

void MakeEndingSet() {
    sigemptyset(&endingSignals);
    for (const int signal : kEndingSignals) sigaddset(&endingSignals, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&endingSignals, signal);
}

// The handler for every ending signal that is not ignored: an ignored one stays ignored (a run
// under nohup, or the broken pipe that the console turns into an exit code of its own).
void InstallHandlers() {
    struct sigaction action{};
    action.sa_sigaction = &OnEndingSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    action.sa_mask = endingSignals;  // a second one waits: the first ends the program
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (sigismember(&endingSignals, signal) != 1) continue;
        struct sigaction before{};
        if (::sigaction(signal, &action, &before) != 0) continue;
        if (before.sa_handler == SIG_IGN) ::sigaction(signal, &before, nullptr);
    }
    handlersInstalled = true;
}

}  // namespace

void RemovePrivateFileOnSignal() {
    if (removalAsked) return;
    MakeEndingSet();
    removalAsked = true;
}

void ForgetPrivateFile() { noted.store(false); }

void NotePrivateFile(const char* hostPath) {
    noted.store(false);
    const std::size_t length = std::strlen(hostPath);
    if (length >= sizeof privatePath) return;
    std::memcpy(privatePath, hostPath, length + 1);
    noted.store(true);
}

EndingSignalsHeld::EndingSignalsHeld() {
    if (!removalAsked) return;
    held_ = ::pthread_sigmask(SIG_BLOCK, &endingSignals, &maskBeforeHold) == 0;
    if (!handlersInstalled) InstallHandlers();
}

EndingSignalsHeld::~EndingSignalsHeld() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

}  // namespace dos
