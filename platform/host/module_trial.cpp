#include "platform/host/module_trial.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/plugin_abi.h"

namespace host {

namespace {

// The child's answers.
constexpr int kLoaded = 0;
constexpr int kLoaderRefused = 1;
constexpr int kNoEntry = 2;

// A loader that takes longer than this on a module of some kilobytes is caught in a loop.
constexpr int kTrialMilliseconds = 10000;

[[noreturn]] void TrialInChild(const char* path) {
    // Whatever handlers the host (or a sanitizer runtime) set, a fault ends the child by its
    // signal, which is what the parent looks for.
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP}) {
        ::signal(signal, SIG_DFL);
    }
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) ::_exit(kLoaderRefused);
    const bool hasEntry = ::dlsym(handle, kModuleEntryName) != nullptr;
    ::dlclose(handle);  // the unload runs the module's destructors: a trial of those too
    ::_exit(hasEntry ? kLoaded : kNoEntry);
}

// Waits for the child, at most kTrialMilliseconds; kills it after that. Returns its status, or
// nothing when it had to be killed.
std::optional<int> WaitForTrial(pid_t child) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        pollfd done{pidfd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&done, 1, kTrialMilliseconds);
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        if (ready == 0) ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (ready == 0) return std::nullopt;
        return status;
    }
    int status = 0;  // no pidfd (an old kernel): wait without a limit
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

Result<void> TrialLoad(const std::string& path) {
    const pid_t child = ::fork();
    if (child < 0) return Done();  // no trial possible: the host's own load goes ahead
    if (child == 0) TrialInChild(path.c_str());
    const auto status = WaitForTrial(child);
    if (!status) {
        return Problem{0, "the dynamic loader did not finish loading it in a trial within " +
                              std::to_string(kTrialMilliseconds / 1000) + " seconds: refused"};
    }
    if (WIFSIGNALED(*status)) {
        const int signal = WTERMSIG(*status);
        const char* name = ::sigabbrev_np(signal);
        return Problem{0, std::string("the dynamic loader was ended by SIG") +
                              (name != nullptr ? name : "?") + " (" + ::strsignal(signal) +
                              ") loading it in a trial: refused as a broken object"};
    }
    const int code = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    if (code == kLoaded || code == kLoaderRefused || code == kNoEntry) return Done();
    return Problem{0, "a trial load of it ended with code " + std::to_string(code) + ": refused"};
}

Result<void> ModuleTrials::Check(const std::string& path, const FileIdentity& identity) {
    if (last_ && last_->path == path && last_->identity == identity) return last_->result;
    last_ = Trial{identity, path, TrialLoad(path)};
    return last_->result;
}

}  // namespace host
