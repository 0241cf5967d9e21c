#include "platform/dos/dos_private_file.h"

#include <limits.h>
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

void OnEndingSignal(int signal) {
    if (noted.load()) ::unlink(privatePath);
    // The handler was reset on entry (SA_RESETHAND): the signal, blocked until the handler
    // returns, then ends the program by its default action.
    ::raise(signal);
}

}  // namespace

void RemovePrivateFileOnSignal() {
    struct sigaction action {};
    action.sa_handler = &OnEndingSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void ForgetPrivateFile() { noted.store(false); }

void NotePrivateFile(const char* hostPath) {
    noted.store(false);
    const std::size_t length = std::strlen(hostPath);
    if (length >= sizeof privatePath) return;
    std::memcpy(privatePath, hostPath, length + 1);
    noted.store(true);
}

}  // namespace dos
