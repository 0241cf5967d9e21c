// bbshost as a small supervisor: the session (module load, calls, services, caller output,
// log) runs in a worker process it forks, and it reports how the worker ended. No module code
// ever runs in the process that says how the session ended. See docs/host.md, "Supervisor and
// worker".
#pragma once

#include "platform/host/host_session.h"

namespace host {

// A module that has not finished loading after this long (its constructors looping, the
// loader caught on a broken file) ends the session: the worker is killed.
inline constexpr int kLoadLimitSeconds = 10;

// Catches SIGTERM, SIGINT, SIGHUP and SIGQUIT for the session from now on: call it first in
// main, so that a signal before the session has started still ends it with its summary and
// 128 + its number.
void CatchSessionSignals();

// Runs the session in a worker and returns bbshost's exit code: the worker's own when it ended
// of its own accord (having printed its summary); 128 + the first signal's number when a
// signal ended the session at once (the summary is printed here); 3 with one line on stderr
// and in the log, and the summary of what is known, when the worker ended any other way (a
// signal, an exit of the module's, a load past the limit) or could not be started.
int RunSupervisedSession(SessionSettings settings, bool outputClosed);

}  // namespace host
