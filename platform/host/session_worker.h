// The session as bbshost's worker process runs it: the events one after the other, the end of
// the session at an event's boundary when a signal asks for it, and what the supervisor is told
// (session_status.h). See docs/host.md, "Supervisor and worker".
#pragma once

#include <signal.h>
#include <sys/types.h>

#include "platform/host/host_session.h"
#include "platform/host/session_status.h"

namespace host {

// The worker's step: one event of a started session, with the status kept up to date. A signal
// that arrives while an event runs lets it finish; one between events keeps the next from
// starting. No system call of its own.
class SessionWorker {
public:
    // session must be started, with status attached; supervisor is the process that forked
    // this one.
    SessionWorker(HostSession& session, SessionStatus& status, pid_t supervisor);

    // Runs the next event. False, with nothing run, when the session is over, a signal has
    // asked it to end or the supervisor is gone; false after the event when a signal came
    // while it ran. The supervisor is looked for at each boundary, before the event, by
    // its process id (getppid: no file-system call), so a module that changed the worker's
    // signals (SIGTERM ignored) still cannot keep it running once bbshost is gone.
    bool RunEvent();

private:
    bool SupervisorThere() const;

    HostSession& session_;
    SessionStatus& status_;
    pid_t supervisor_;
};

// The worker's whole life, in the child that the supervisor forked with the signals SIGTERM,
// SIGINT, SIGHUP and SIGQUIT blocked: starts the session, runs its events, prints the summary
// and ends with bbshost's exit code, having said so in status. Never returns.
[[noreturn]] void RunWorker(SessionSettings settings, SessionStatus& status, pid_t supervisor,
                            bool outputClosed);

// The signals that end a session, as a set.
void SessionEndSignals(sigset_t& set);

}  // namespace host
