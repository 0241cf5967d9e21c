#include "platform/host/session_worker.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace host {

namespace {

SessionStatus* workerStatus = nullptr;
pid_t supervisorPid = 0;

// A signal to the worker: one it received itself (a terminal's, one sent to it or to the
// process group, the SIGTERM of its parent's death), or one the supervisor received and passed
// on (sigqueue, from the supervisor), already counted there.
void OnSignal(int signal, siginfo_t* info, void*) {
    SessionStatus* status = workerStatus;
    if (status == nullptr) return;
    const bool passedOn =
        info != nullptr && info->si_code == SI_QUEUE && info->si_pid == supervisorPid;
    if (!passedOn) {
        status->workerSignals.fetch_add(1);
        if (signal == SIGQUIT) status->quit.store(true);
        std::int32_t none = 0;
        status->firstSignal.compare_exchange_strong(none, signal);
    }
    if (!status->EndAtOnce()) {
        EventState state = EventState::between;
        if (status->eventState.compare_exchange_strong(state, EventState::stopping)) return;
        // An event runs (it finishes first), the end is on its way, or the session is already
        // ending by itself.
        if (state != EventState::starting) return;
    } else if (status->eventState.load() == EventState::ending) {
        return;  // the summary is being written: the end is under way
    }
    // At once: the supervisor writes the summary from the status.
    status->endedAtOnce.store(true);
    ::_exit(ExitCodeOfSignal(status->firstSignal.load()));
}

// In a process that the module forks: the session's signals have their default action again,
// so a SIGTERM ends it (the page it would write to is not mapped there, MADV_DONTFORK).
void ForgetTheSession() {
    workerStatus = nullptr;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::signal(signal, SIG_DFL);
}

void InstallHandlers() {
    struct sigaction action {};
    action.sa_sigaction = &OnSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    SessionEndSignals(action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);
}

// Waits `pause` in real time between events, or less when a signal asks the session to end.
// The signals are blocked while the state is looked at and let in only inside the wait, so
// one that comes just before it cannot be missed.
void PauseUnlessStopped(SessionStatus& status, std::chrono::seconds pause, pid_t supervisor) {
    if (pause.count() <= 0) return;
    // The supervisor is looked for every second of the wait: its end is a SIGTERM that a
    // module may have set aside.
    constexpr auto kLookEvery = std::chrono::seconds(1);
    sigset_t endSignals, previous;
    SessionEndSignals(endSignals);
    ::sigprocmask(SIG_BLOCK, &endSignals, &previous);
    const auto deadline = std::chrono::steady_clock::now() + pause;
    while (status.eventState.load() == EventState::between && ::getppid() == supervisor) {
        const auto left = std::min<std::chrono::steady_clock::duration>(
            deadline - std::chrono::steady_clock::now(), kLookEvery);
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec wait{static_cast<time_t>(seconds.count()),
                            static_cast<long>((left - seconds) / std::chrono::nanoseconds(1))};
        ::ppoll(nullptr, 0, &wait, &previous);
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

[[noreturn]] void End(SessionStatus& status, int code) {
    status.ended.store(SessionStatus::kEndedMark | static_cast<std::uint32_t>(code));
    ::_exit(code);
}

}  // namespace

void SessionEndSignals(sigset_t& set) {
    sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
}

SessionWorker::SessionWorker(HostSession& session, SessionStatus& status, pid_t supervisor)
    : session_(session), status_(status), supervisor_(supervisor) {}

bool SessionWorker::SupervisorThere() const {
    // Its end reparents this process (to init or a subreaper above it), for good.
    return ::getppid() == supervisor_;
}

bool SessionWorker::RunEvent() {
    if (!SupervisorThere()) return false;
    EventState expected = EventState::between;
    if (!status_.eventState.compare_exchange_strong(expected, EventState::inEvent)) return false;
    const bool ran = session_.RunEvent();
    status_.eventState.store(EventState::between);
    // The supervisor is looked for once per boundary: at the next call (a real wait between
    // events looks for it on its own).
    return ran && status_.firstSignal.load() == 0;
}

void RunWorker(SessionSettings settings, SessionStatus& status, pid_t supervisor,
               bool outputClosed) {
    workerStatus = &status;
    supervisorPid = supervisor;
    // What the module forks is no part of the worker: it neither sees the page it shares
    // with the supervisor nor takes the session's signals as the worker does.
    ::madvise(&status, sizeof status, MADV_DONTFORK);
    ::pthread_atfork(nullptr, nullptr, &ForgetTheSession);
    InstallHandlers();
    // The supervisor's end is a SIGTERM to the worker; one that came before this line is seen
    // by the parent having changed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigset_t endSignals;
    SessionEndSignals(endSignals);
    ::sigprocmask(SIG_UNBLOCK, &endSignals, nullptr);
    if (::getppid() != supervisor) ::raise(SIGTERM);

    HostSession session(std::move(settings));
    session.AttachStatus(&status);
    if (const auto started = session.Start(); !started) {
        status.eventState.store(EventState::ending);
        std::fprintf(stderr, "bbshost: %s\n", started.Error().text.c_str());
        End(status, started.Error().exitCode);
    }
    EventState expected = EventState::starting;
    status.eventState.compare_exchange_strong(expected, EventState::between);
    status.activity.store(WorkerActivity::between);

    SessionWorker worker(session, status, supervisor);
    while (worker.RunEvent()) {
        if (session.Over()) break;
        PauseUnlessStopped(status, session.PauseBeforeNextEvent(), supervisor);
    }
    status.eventState.store(EventState::ending);
    int signal = status.firstSignal.load();
    if (signal != 0) {
        const char* name = ::sigabbrev_np(signal);
        session.LogLine("host", std::string("session ended by SIG") + (name != nullptr ? name : "?"));
    } else if (::getppid() != supervisor) {
        // bbshost is gone and its SIGTERM did not reach the worker (the module set it aside):
        // the session ends as that SIGTERM would have ended it.
        signal = SIGTERM;
        session.LogLine("host", "session ended: bbshost, which ran it, is gone");
    }
    session.UnloadModule();
    status.activity.store(WorkerActivity::ending);
    CallerOutput& output = session.Output();
    if (!output.AtLineStart()) output.Send("\n");
    output.Send(session.Summary());
    // Judged after the summary, which may be the first thing the session writes at all.
    int code = output.Failed() || outputClosed ? kExitOutputFailed : kExitSessionRan;
    if (signal != 0) code = ExitCodeOfSignal(signal);
    End(status, code);
}

}  // namespace host
