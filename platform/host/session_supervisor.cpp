#include "platform/host/session_supervisor.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "platform/dos/dos_machine.h"
#include "platform/host/caller_output.h"
#include "platform/host/host_log.h"
#include "platform/host/session_processes.h"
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

SessionStatus* supervisedStatus = nullptr;
// Zero while there is no worker to pass signals to. It is cleared after the reaping, when the
// kernel may give the same number to another process.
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
    // Only the first signal finds 0 here: after SIGINT and then SIGTERM the field still holds 2,
    // and an exit code made from it is 130, not 143.
    std::int32_t none = 0;
    status->firstSignal.compare_exchange_strong(none, signal);
    if (const pid_t worker = workerPid; worker > 0) {
        // sigqueue marks the signal SI_QUEUE with this process's pid, by which the worker's
        // handler knows that it is counted already. With a plain kill, one SIGINT from a terminal
        // would count 2 in the worker, its own and the one passed on, and end the session at once.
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

// The event that began and did not finish, 0 when there is none.
int UnfinishedEvent(const SessionStatus& status) {
    const int event = status.event.load();
    return event > status.runs.load() ? event : 0;
}

// What the worker had done, as the status tells it: the events finished, a logoff.
std::string WhatItHadDone(const SessionStatus& status) {
    const int runs = status.runs.load();
    std::string text = std::to_string(runs) + (runs == 1 ? " event" : " events") + " finished";
    const std::size_t nameLength =
        std::min<std::size_t>(status.logoffByLength.load(), SessionStatus::kNameRoom);
    if (nameLength > 0) {
        text += std::string(status.loggedOff.load() ? ", the caller logged off by "
                                                    : ", a logoff requested by ") +
                std::string(status.logoffBy, nameLength);
    } else {
        text += ", no logoff";
    }
    return text;
}

// The summary of what the status holds. An event that began counts, and the summary says
// that it did not finish.
std::string SummaryOf(const SessionStatus& status) {
    const std::size_t nameLength =
        std::min<std::size_t>(status.logoffByLength.load(), SessionStatus::kNameRoom);
    const std::size_t keyboardLength =
        std::min<std::size_t>(status.keyboardLength.load(), SessionStatus::kKeyboardRoom);
    std::string keyboard(status.keyboard, keyboardLength);
    if (status.keyboardCut.load()) keyboard += keyboard.empty() ? "..." : "; ...";
    if (keyboard.empty()) keyboard = "none";
    const int unfinished = UnfinishedEvent(status);
    return FormatSummary(unfinished > 0 ? unfinished : status.runs.load(), status.loggedOff.load(),
                         std::string_view(status.logoffBy, nameLength), keyboard, unfinished);
}

// "10 seconds", "1 second", "0.25 seconds".
std::string SecondsText(std::chrono::milliseconds time) {
    std::string text = std::to_string(time.count() / 1000);
    if (const long thousandths = static_cast<long>(time.count() % 1000); thousandths != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03ld", thousandths);
        std::string digits(fraction);
        while (digits.back() == '0') digits.pop_back();
        text += digits;
    }
    return text + (time == std::chrono::seconds(1) ? " second" : " seconds");
}

// The bounds of an end that does not wait: after the second signal (or SIGQUIT, or the grace)
// the worker has this long to end (its own handler, else SIGKILL), ...
constexpr auto kWorkerEndWait = std::chrono::milliseconds(250);
constexpr auto kWorkerKilledWait = std::chrono::milliseconds(450);
// ... what the module left gets a SIGTERM, and a SIGKILL this long after the start of the end,
constexpr auto kLeftoverKillAt = std::chrono::milliseconds(550);
constexpr auto kLeftoverGiveUpAt = std::chrono::milliseconds(650);
// ... a log line waits at most this long, and none past the bound, by which bbshost has
// written its summary and exits.
constexpr auto kEndLineWait = std::chrono::milliseconds(200);
constexpr auto kEndBound = std::chrono::milliseconds(850);
// At a worker's own end, what the module left gets a SIGTERM, and a SIGKILL a second later.
constexpr auto kLeftoverTermWait = std::chrono::seconds(1);
constexpr auto kLeftoverKillWait = std::chrono::milliseconds(500);


// The supervisor's own report: lines to stderr and the log, the summary to standard output.
// Once the session must end within a bound, a log line waits no longer than the bound leaves.
class Report {
public:
    Report(const SessionSettings& settings, std::optional<dos::PinnedClock> clock)
        : settings_(settings), clock_(std::move(clock)) {}

    void Problem(const std::string& text, const SessionStatus* status) {
        std::fprintf(stderr, "bbshost: module %s: %s\n", settings_.module.c_str(), text.c_str());
        Log("module " + settings_.module + ": " + text, status);
    }

    void Log(const std::string& text, const SessionStatus* status) {
        if (!opened_) {
            opened_ = true;
            if (!log_.Open(settings_.log)) return;
        }
        // The worker's pinned clock has moved on between its events; this one follows it.
        if (clock_ && status != nullptr && status->clockAdvanced.load() > clockFollowed_) {
            clock_->Advance(std::chrono::seconds(status->clockAdvanced.load() - clockFollowed_));
            clockFollowed_ = status->clockAdvanced.load();
        }
        if (endBy_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*endBy_ - Clock::now());
            log_.SetWaitLimit(std::clamp(left, std::chrono::milliseconds(0), kEndLineWait));
        }
        log_.Write("host", text);
    }

    void Summary(const SessionStatus& status) {
        if (status.outputFailed.load()) return;  // the worker has said so once
        CallerOutput out(STDOUT_FILENO);
        if (!status.outputAtLineStart.load()) out.Send("\n");
        out.Send(SummaryOf(status));
    }

    // The log lines that the worker and this report dropped, said once on stderr.
    void Dropped(const SessionStatus& status) {
        const std::uint32_t dropped = status.logLinesDropped.load() + log_.Dropped();
        if (dropped == 0) return;
        std::fprintf(stderr,
                     "bbshost: log file %s: %u %s dropped: the log took none of %s in time\n",
                     settings_.log.c_str(), dropped, dropped == 1 ? "line was" : "lines were",
                     dropped == 1 ? "it" : "them");
    }

    void EndBy(Clock::time_point when) { endBy_ = when; }

private:
    const SessionSettings& settings_;
    std::optional<dos::PinnedClock> clock_;
    std::int64_t clockFollowed_ = 0;
    HostLog log_;
    bool opened_ = false;
    std::optional<Clock::time_point> endBy_;
};

// Waits for the worker to end, or for at most timeout; its wait status once it has ended.
// Every other child that has ended (one that the module left, come back to bbshost as the
// subreaper) is reaped on the way, never taken for the worker.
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
        std::optional<int> status;
        ReapEndedChildren(worker_, status);
        if (status) return status;
        if (timeout.count() > 0) {
            if (pidfd_ >= 0) {
                pollfd ended{pidfd_, POLLIN, 0};
                ::poll(&ended, 1, static_cast<int>(timeout.count()));
            } else {
                // No pidfd (an old kernel): look again a little later.
                const timespec pause{0, std::min<long>(timeout.count(), 100) * 1000 * 1000};
                ::nanosleep(&pause, nullptr);
            }
        }
        ReapEndedChildren(worker_, status);
        return status;
    }

private:
    pid_t worker_;
    int pidfd_;
};

void* sharedPage = nullptr;
int sharedPageError = 0;

}  // namespace

void CatchSessionSignals() {
    // A second call must not map a fresh status: the signals counted in the first would be lost. A
    // failed mapping is not tried again either.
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

    // Whatever the module starts comes back to bbshost when its parent ends, setsid or not.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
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
    bool killedAtOnce = false, killedAtLoad = false, killedAtGrace = false;
    std::uint32_t loadSeen = 0;
    Clock::time_point loadSince{};
    bool grace = false, ending = false;
    Clock::time_point graceSince{}, endSince{};
    bool firstSeen = false, quickEnd = false;
    for (;;) {
        // The next moment something is due: a look at the load, the grace's end, the bounds
        // of an end that does not wait.
        auto timeout = std::chrono::milliseconds(250);
        const Clock::time_point before = Clock::now();
        if (ending) {
            const auto due = endSince + (killedAtOnce || killedAtGrace ? kWorkerKilledWait : kWorkerEndWait);
            timeout = std::min(timeout, std::max(std::chrono::milliseconds(0),
                                                 std::chrono::ceil<std::chrono::milliseconds>(due - before)));
        } else if (grace) {
            timeout = std::min(timeout, std::max(std::chrono::milliseconds(0),
                                                 std::chrono::ceil<std::chrono::milliseconds>(
                                                     graceSince + settings.grace - before)));
        }
        if ((ended = wait.For(timeout))) break;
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
        // The first signal during an event: the event may finish, for the grace at most.
        const auto inEventOrEnding = [&] {
            const EventState state = status.eventState.load();
            return state == EventState::inEvent || state == EventState::ending;
        };
        const auto startGrace = [&] {
            grace = true;
            graceSince = now;
            if (status.eventState.load() != EventState::inEvent) return;
            std::fprintf(stderr,
                         "bbshost: %s: event %d is being finished (for %s at most); a second "
                         "signal ends the session now\n",
                         SignalName(status.firstSignal.load()).c_str(), status.event.load(),
                         SecondsText(settings.grace).c_str());
        };
        if (!firstSeen && status.firstSignal.load() != 0) {
            firstSeen = true;
            if (!inEventOrEnding()) {
                // Before the first event or between events the worker ends at once by its own
                // handler; one that the kernel holds there is not waited for.
                quickEnd = true;
                if (!ending) {
                    ending = true;
                    endSince = now;
                }
            } else if (!status.EndAtOnce()) {
                startGrace();
            }
        }
        if (ending) {
            // An end that does not wait: the worker gets a moment for its own handler, then a
            // SIGKILL, and one that the kernel holds even then is left to it. (A first signal
            // that came as the worker began an event lets the event finish after all.)
            if (quickEnd && !status.EndAtOnce() && inEventOrEnding()) {
                quickEnd = false;
                ending = false;
                startGrace();
            } else if (!killedAtOnce && !killedAtGrace && now - endSince >= kWorkerEndWait) {
                killedAtOnce = true;
                ::kill(worker, SIGKILL);
            } else if ((killedAtOnce || killedAtGrace) && now - endSince >= kWorkerKilledWait) {
                break;
            }
        } else if (status.EndAtOnce()) {
            ending = true;
            endSince = now;
        } else if (grace && now - graceSince >= settings.grace) {
            ending = true;
            endSince = now;
            killedAtGrace = true;
            ::kill(worker, SIGKILL);
        }
    }
    workerPid = 0;
    // A worker that ended at once by its own handler may have ended before this loop saw the
    // signal: the end is bounded all the same.
    if (!ending && (status.EndAtOnce() || status.endedAtOnce.load())) {
        ending = true;
        endSince = Clock::now();
    }
    if (ending) report.EndBy(endSince + kEndBound);
    // How the worker ended, as the page tells it, read before anything else may end.
    const int first = status.firstSignal.load();
    const bool endedAtOnce = status.endedAtOnce.load();
    const std::uint32_t endedMark = status.ended.load();

    // What the module left running ends with the session: at once when the end does not wait.
    const Clock::time_point leftoversFrom = Clock::now();
    const LeftoverEnd leftovers =
        ending ? EndLeftoverProcesses(ended ? 0 : worker, endSince + kLeftoverKillAt,
                                      endSince + kLeftoverGiveUpAt)
                 : EndLeftoverProcesses(0, leftoversFrom + kLeftoverTermWait,
                                        leftoversFrom + kLeftoverTermWait + kLeftoverKillWait);
    const auto reportLeftovers = [&] {
        if (leftovers.ended == 0) return;
        std::string text = std::to_string(leftovers.ended) +
                           (leftovers.ended == 1 ? " process" : " processes") +
                           " that the module started still ran at the session's end: ended";
        if (leftovers.killed > 0) text += " (" + std::to_string(leftovers.killed) + " by SIGKILL)";
        if (leftovers.stuck > 0) {
            text += "; " + std::to_string(leftovers.stuck) + " held by the kernel end when it lets them go";
        }
        report.Log(text, &status);
    };

    if (!ended) {
        // Killed, and still held by the kernel (a request to a file server that does not
        // answer): named, and left to end when the kernel lets it go.
        const char state = ReadProcessStat(worker).value_or(ProcessStat{}).state;
        report.Problem("the session's worker (process " + std::to_string(worker) + ") " +
                           (killedAtGrace ? "was killed after the grace of " + SecondsText(settings.grace) + " but "
                                          : "") +
                           "did not end" +
                           (state == 'D' ? ": the kernel holds it in an uninterruptible wait" : "") +
                           " " + WhereItWas(status) + " (" + WhatItHadDone(status) +
                           "); it ends, with what it holds open, when the kernel lets it go",
                       &status);
        reportLeftovers();
        if (first != 0) report.Log("session ended by " + SignalName(first), &status);
        report.Summary(status);
        report.Dropped(status);
        return first != 0 ? ExitCodeOfSignal(first) : kExitBadModule;
    }

    const int waitStatus = *ended;
    const bool exited = WIFEXITED(waitStatus);
    const int code = exited ? WEXITSTATUS(waitStatus) : -1;
    if (exited && !endedAtOnce &&
        endedMark == (SessionStatus::kEndedMark | static_cast<std::uint32_t>(code))) {
        reportLeftovers();
        report.Dropped(status);
        return code;  // the worker's own end, its summary printed
    }
    if (killedAtLoad) {
        report.Problem("the module did not finish loading within " + SecondsText(loadLimit) +
                           ": the session's worker was killed",
                       &status);
        reportLeftovers();
        report.Summary(status);
        report.Dropped(status);
        return kExitBadModule;
    }
    if (first != 0 &&
        ((endedAtOnce && exited && code == ExitCodeOfSignal(first)) || killedAtOnce ||
         killedAtGrace)) {
        if (killedAtGrace) {
            const int cut = UnfinishedEvent(status);
            report.Problem((cut > 0 ? "event " + std::to_string(cut) + " did not finish"
                                    : std::string("the session did not end")) +
                               " within the grace of " + SecondsText(settings.grace) +
                               " after " + SignalName(first) + ": the session's worker was killed " +
                               WhereItWas(status) + " (" + WhatItHadDone(status) + ")",
                           &status);
        } else if (killedAtOnce) {
            report.Problem("the session's worker did not end at once on " + SignalName(first) +
                               " and was killed " + WhereItWas(status),
                           &status);
        }
        reportLeftovers();
        report.Log("session ended by " + SignalName(first), &status);
        report.Summary(status);
        report.Dropped(status);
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
    reportLeftovers();
    report.Summary(status);
    report.Dropped(status);
    return kExitBadModule;
}

}  // namespace host
