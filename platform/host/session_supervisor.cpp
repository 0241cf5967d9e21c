#include "platform/host/session_supervisor.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "platform/dos/dos_machine.h"
#include "platform/host/caller_output.h"
#include "platform/host/host_log.h"
#include "platform/host/session_status.h"
#include "platform/host/session_worker.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// The load limit: kLoadLimitSeconds, or shorter for the tests, which give it in milliseconds in
// BBSHOST_LOAD_LIMIT_MS (so that a load that never ends costs them a fraction of a second).
std::chrono::milliseconds LoadLimit() {
    const std::chrono::milliseconds limit = std::chrono::seconds(kLoadLimitSeconds);
    const char* text = std::getenv("BBSHOST_LOAD_LIMIT_MS");
    if (text == nullptr) return limit;
    char* end = nullptr;
    const long milliseconds = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || milliseconds <= 0 || milliseconds > limit.count()) {
        return limit;
    }
    return std::chrono::milliseconds(milliseconds);
}

// "10 seconds", "0.3 seconds".
std::string SecondsText(std::chrono::milliseconds limit) {
    std::string text = std::to_string(limit.count() / 1000);
    if (const long long part = limit.count() % 1000; part != 0) {
        std::string digits = std::to_string(1000 + part).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text + " seconds";
}

SessionStatus* supervisedStatus = nullptr;
volatile sig_atomic_t workerPid = 0;

// A signal to bbshost: counted, and passed on to the worker, which decides what it means
// where the session stands (a terminal's SIGINT reaches both: the count is the larger of the
// two processes' counts, so it stays one signal).
void OnSignal(int signal, siginfo_t*, void*) {
    SessionStatus* status = supervisedStatus;
    if (status == nullptr) return;
    const int savedErrno = errno;
    status->supervisorSignals.fetch_add(1);
    if (signal == SIGQUIT) status->quit.store(true);
    std::int32_t none = 0;
    status->firstSignal.compare_exchange_strong(none, signal);
    if (const pid_t worker = workerPid; worker > 0) {
        union sigval nothing {};
        ::sigqueue(worker, signal, nothing);
    }
    errno = savedErrno;
}

std::string SignalName(int signal) {
    const char* name = ::sigabbrev_np(signal);
    return std::string("SIG") + (name != nullptr ? name : std::to_string(signal).c_str());
}

std::string SignalText(int signal) {
    const char* text = ::strsignal(signal);
    return SignalName(signal) + " (" + (text != nullptr ? text : "?") + ")";
}

// Where the worker was when it ended, as the status tells it.
std::string WhereItWas(const SessionStatus& status) {
    const int event = status.event.load();
    const std::string number = std::to_string(event);
    switch (status.activity.load()) {
        case WorkerActivity::starting:
            return "during the session's start, before the module was loaded";
        case WorkerActivity::loading:
            return event == 0 ? "while the module was loading at the start"
                              : "while the module was loading for event " + number;
        case WorkerActivity::calling:
            return "during the module's call in event " + number;
        case WorkerActivity::unloading:
            return "while the module was unloading after event " + number;
        case WorkerActivity::between:
            return event == 0 ? "after the start, before the first event"
                              : "between events, after event " + number;
        case WorkerActivity::ending:
            return "while the session's summary was written";
    }
    return "at an unknown point";
}

// The summary of what the status holds.
std::string SummaryOf(const SessionStatus& status) {
    const std::size_t nameLength =
        std::min<std::size_t>(status.logoffByLength.load(), SessionStatus::kNameRoom);
    const std::size_t keyboardLength =
        std::min<std::size_t>(status.keyboardLength.load(), SessionStatus::kKeyboardRoom);
    std::string keyboard(status.keyboard, keyboardLength);
    if (status.keyboardCut.load()) keyboard += keyboard.empty() ? "..." : "; ...";
    if (keyboard.empty()) keyboard = "none";
    return FormatSummary(status.runs.load(), status.loggedOff.load(),
                         std::string_view(status.logoffBy, nameLength), keyboard);
}

// The supervisor's own report: lines to stderr and the log, the summary to standard output.
class Report {
public:
    Report(const SessionSettings& settings, std::optional<dos::PinnedClock> clock)
        : settings_(settings), clock_(std::move(clock)) {}

    void Problem(const std::string& text, const SessionStatus* status) {
        std::fprintf(stderr, "bbshost: module %s: %s\n", settings_.module.c_str(), text.c_str());
        Log("module " + settings_.module + ": " + text, status);
    }

    void Log(const std::string& text, const SessionStatus* status) {
        HostLog log;
        if (!log.Open(settings_.log)) return;
        // The worker's pinned clock has moved on between its events; this one follows it.
        if (clock_ && status != nullptr && status->clockAdvanced.load() > clockFollowed_) {
            clock_->Advance(std::chrono::seconds(status->clockAdvanced.load() - clockFollowed_));
            clockFollowed_ = status->clockAdvanced.load();
        }
        log.Write("host", text);
    }

    void Summary(const SessionStatus& status) {
        if (status.outputFailed.load()) return;  // the worker has said so once
        CallerOutput out(STDOUT_FILENO);
        if (!status.outputAtLineStart.load()) out.Send("\n");
        out.Send(SummaryOf(status));
    }

private:
    const SessionSettings& settings_;
    std::optional<dos::PinnedClock> clock_;
    std::int64_t clockFollowed_ = 0;
};

// Waits for the worker to end, or for at most timeout; its wait status once it has ended.
class WorkerWait {
public:
    explicit WorkerWait(pid_t worker)
        : worker_(worker), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, worker, 0))) {}
    ~WorkerWait() {
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    WorkerWait(const WorkerWait&) = delete;
    WorkerWait& operator=(const WorkerWait&) = delete;

    std::optional<int> For(std::chrono::milliseconds timeout) {
        if (pidfd_ >= 0) {
            pollfd ended{pidfd_, POLLIN, 0};
            if (::poll(&ended, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        }
        int status = 0;
        const pid_t got = ::waitpid(worker_, &status, pidfd_ >= 0 ? 0 : WNOHANG);
        if (got == worker_) return status;
        // No pidfd (an old kernel): look again a little later.
        if (pidfd_ < 0) {
            const timespec pause{0, 100 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        return std::nullopt;
    }

private:
    pid_t worker_;
    int pidfd_;
};

void* sharedPage = nullptr;
int sharedPageError = 0;

}  // namespace

void CatchSessionSignals() {
    if (sharedPage != nullptr || sharedPageError != 0) return;
    sharedPage = ::mmap(nullptr, sizeof(SessionStatus), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (sharedPage == MAP_FAILED) {
        sharedPage = nullptr;
        sharedPageError = errno;
        return;
    }
    supervisedStatus = new (sharedPage) SessionStatus{};
    struct sigaction action {};
    action.sa_sigaction = &OnSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    SessionEndSignals(action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);
}

int RunSupervisedSession(SessionSettings settings, bool outputClosed) {
    // The supervisor's log lines carry the DOS machine's time, as the worker's do.
    std::optional<dos::PinnedClock> clock;
    if (auto machine = dos::ConfigFromEnvironment()) {
        clock = machine.Value().pinnedClock;
        dos::ConfigureMachine(std::move(machine).Value());
    }
    Report report(settings, clock);

    CatchSessionSignals();
    if (supervisedStatus == nullptr) {
        report.Problem(std::string("not loaded: the session's worker cannot be set up (mmap: ") +
                           std::strerror(sharedPageError) + ")",
                       nullptr);
        return kExitBadModule;
    }
    SessionStatus& status = *supervisedStatus;

    // Blocked until the worker has its handlers: one that comes before is passed on after.
    sigset_t endSignals, previous;
    SessionEndSignals(endSignals);
    ::sigprocmask(SIG_BLOCK, &endSignals, &previous);
    if (const int first = status.firstSignal.load(); first != 0) {
        // Before the session started: it ends at once, with nothing run.
        report.Log("session ended by " + SignalName(first), &status);
        report.Summary(status);
        return ExitCodeOfSignal(first);
    }

    const pid_t supervisor = ::getpid();
    std::fflush(nullptr);
    const pid_t worker = ::fork();
    if (worker < 0) {
        const int error = errno;
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        report.Problem(std::string("not loaded: the session's worker cannot be started (fork: ") +
                           std::strerror(error) + ")",
                       nullptr);
        return kExitBadModule;
    }
    if (worker == 0) {
        supervisedStatus = nullptr;
        RunWorker(std::move(settings), status, supervisor, outputClosed);
    }
    workerPid = worker;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);

    WorkerWait wait(worker);
    const std::chrono::milliseconds loadLimit = LoadLimit();
    std::optional<int> ended;
    bool killedAtOnce = false, killedAtLoad = false;
    std::uint32_t loadSeen = 0;
    Clock::time_point loadSince{}, atOnceSince{};
    bool atOnceAsked = false;
    while (!(ended = wait.For(std::chrono::milliseconds(250)))) {
        const Clock::time_point now = Clock::now();
        // A module whose load does not end.
        const std::uint32_t load = status.loadSequence.load();
        if ((load & 1) == 0 || load != loadSeen) {
            loadSeen = load;
            loadSince = now;
        } else if (!killedAtLoad && now - loadSince >= loadLimit) {
            killedAtLoad = true;
            ::kill(worker, SIGKILL);
        }
        // A worker that does not end at once when asked to (its signals blocked by the module):
        // a moment's grace, then it is killed.
        if (status.EndAtOnce() && !atOnceAsked) {
            atOnceAsked = true;
            atOnceSince = now;
        } else if (atOnceAsked && !killedAtOnce && now - atOnceSince >= std::chrono::seconds(2)) {
            killedAtOnce = true;
            ::kill(worker, SIGKILL);
        }
    }
    workerPid = 0;

    const int waitStatus = *ended;
    const bool exited = WIFEXITED(waitStatus);
    const int code = exited ? WEXITSTATUS(waitStatus) : -1;
    const int first = status.firstSignal.load();
    if (exited && !status.endedAtOnce.load() &&
        status.ended.load() == (SessionStatus::kEndedMark | static_cast<std::uint32_t>(code))) {
        return code;  // the worker's own end, its summary printed
    }
    if (killedAtLoad) {
        report.Problem("the module did not finish loading within " + SecondsText(loadLimit) +
                           ": the session's worker was killed",
                       &status);
        report.Summary(status);
        return kExitBadModule;
    }
    if (first != 0 && ((status.endedAtOnce.load() && exited && code == ExitCodeOfSignal(first)) || killedAtOnce)) {
        if (killedAtOnce) {
            report.Problem("the session's worker did not end at once on " + SignalName(first) +
                               " and was killed " + WhereItWas(status),
                           &status);
        }
        report.Log("session ended by " + SignalName(first), &status);
        report.Summary(status);
        return ExitCodeOfSignal(first);
    }
    std::string what;
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        what = "the session's worker was ended by " + SignalText(signal) +
               (signal == SIGKILL ? ", sent from outside," : "");
    } else {
        what = "the session's worker ended with exit code " + std::to_string(code) +
               ", not at the session's end,";
    }
    report.Problem(what + " " + WhereItWas(status), &status);
    report.Summary(status);
    return kExitBadModule;
}

}  // namespace host
