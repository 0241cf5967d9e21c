// What bbshost's worker (the process that runs the session: module, services, caller output,
// log) tells its supervisor (the process that started it and reports how it ended), in memory
// they share: an anonymous MAP_SHARED mapping made before the fork.
//
// Every field is a lock-free atomic, written by plain stores on the worker's path: an event
// costs no system call for it. The supervisor reads them only when it needs them (a signal, a
// check of a load that takes long, the worker's end). A module may write over the worker's
// memory, this mapping included, so the supervisor trusts the worker's end only when the exit
// status and `ended` agree.
#pragma once

#include <atomic>
#include <cstdint>

namespace host {

// What the worker is doing, for the supervisor's line when it ends otherwise than it said.
enum class WorkerActivity : std::int32_t {
    starting,   // the session's start-up, before the module is loaded
    loading,    // the loader runs on the module (its constructors with it)
    calling,    // the module's entry runs, with the services it calls
    unloading,  // the module is unloaded (its destructors)
    between,    // between events: the host's own code
    ending,     // the summary and the end
};

// Where the worker stands with regard to events; the signal handler and the event loop change
// it by compare-and-exchange, so a signal is never lost between the check and the event.
enum class EventState : std::int32_t {
    starting,  // before the first event: a signal ends the session at once
    between,   // between events: a signal ends the session at once
    inEvent,   // an event runs: a first signal takes effect when it has finished
    stopping,  // a signal came between events: no further event starts
    ending,    // the session ends on its own: signals change nothing any more
};

struct SessionStatus {
    static constexpr std::uint32_t kEndedMark = 0x5E55E000u;  // `ended` is kEndedMark | code
    static constexpr std::size_t kNameRoom = 64;
    static constexpr std::size_t kKeyboardRoom = 3000;

    std::atomic<WorkerActivity> activity{WorkerActivity::starting};
    std::atomic<EventState> eventState{EventState::starting};
    std::atomic<std::uint32_t> loadSequence{0};  // odd while a load runs
    std::atomic<std::int32_t> event{0};          // the event under way or the last one
    std::atomic<std::int32_t> runs{0};           // events finished
    std::atomic<bool> loggedOff{false};
    std::atomic<std::uint32_t> logoffByLength{0};
    char logoffBy[kNameRoom] = {};
    std::atomic<std::int64_t> clockAdvanced{0};  // seconds a pinned clock has moved on
    std::atomic<bool> outputAtLineStart{true};
    std::atomic<bool> outputFailed{false};
    // The summary's keyboard list as far as it fits ("1: 0x1C0D; 4: 0x1E61"); cut: more
    // events read keys than the room holds.
    std::atomic<std::uint32_t> keyboardLength{0};
    std::atomic<bool> keyboardCut{false};
    char keyboard[kKeyboardRoom] = {};

    // Signals: those each process received itself (not the ones the supervisor passed on),
    // the first one's number, and whether a SIGQUIT came.
    std::atomic<std::int32_t> supervisorSignals{0};
    std::atomic<std::int32_t> workerSignals{0};
    std::atomic<std::int32_t> firstSignal{0};
    std::atomic<bool> quit{false};
    // Set by the worker when it ends the session at once on a signal: the supervisor writes
    // the summary.
    std::atomic<bool> endedAtOnce{false};
    // kEndedMark | exit code, set by the worker just before it ends of its own accord.
    std::atomic<std::uint32_t> ended{0};
    // Log lines the worker dropped because the log (a FIFO, a terminal) took none of them in
    // time; the supervisor says how many at the end, however the worker ended.
    std::atomic<std::uint32_t> logLinesDropped{0};

    // The signals received: a terminal's SIGINT, or one sent to the process group, reaches
    // both processes but is one signal.
    std::int32_t SignalCount() const {
        const std::int32_t a = supervisorSignals.load(), b = workerSignals.load();
        return a > b ? a : b;
    }
    // A second signal, or a SIGQUIT: the session ends at once, whatever runs.
    bool EndAtOnce() const { return quit.load() || SignalCount() >= 2; }
};

static_assert(std::atomic<WorkerActivity>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

}  // namespace host
