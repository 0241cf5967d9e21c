// The one DOS machine of the process: how drive letters map onto host directories, which clock
// the time and date services read, and the state that the services share (handles, the disk
// transfer area, searches, the directory cache).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/result/result.h"

namespace dos {

// A local date and time as the clock gives it.
struct LocalDateTime {
    int year, month, day, hour, minute, second, hundredths;
};

// The clock that 2Ch and 2Ah read. Returns nothing when the time cannot be read.
using Clock = std::function<std::optional<LocalDateTime>()>;

// The machine's own local clock (time() through localtime_r).
Clock HostClock();

// A clock pinned at a local date and time that moves only when Advance is called. Copies share
// the same instant.
class PinnedClock {
public:
    explicit PinnedClock(LocalDateTime start);
    void Advance(std::chrono::seconds by);
    LocalDateTime Now() const;
    Clock AsClock() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Parses "YYYY-MM-DD HH:MM:SS" (a 'T' may stand for the blank).
std::optional<LocalDateTime> ParseLocalDateTime(const std::string& text);

struct MachineConfig {
    // Drive letter (upper case) -> host directory. A drive that is not here is path not found.
    std::map<char, std::string> drives;
    Clock clock = HostClock();
    // Set when the clock is pinned (DOS_CLOCK): the same clock as `clock`, for callers that
    // move it on (the host advances it between its events instead of sleeping).
    std::optional<PinnedClock> pinnedClock;
    // The clock behind the directory cache's one-second bound; empty: the machine's steady
    // clock. Tests pin it to step over that second without waiting.
    std::function<std::chrono::steady_clock::time_point()> cacheClock;
};

// Parses a drive map "C=/srv/bbs;D=/tmp/x" (letters in either case). Returns nothing on junk.
std::optional<std::map<char, std::string>> ParseDriveMap(const std::string& text);

// Why the environment gives no machine: which variable, and what it holds.
struct EnvironmentError {
    std::string text;
};

// The configuration that the environment gives: DOS_DRIVES as a drive map, DOS_CLOCK as a
// pinned local date and time ("YYYY-MM-DD HH:MM:SS"). The error when either is set but cannot
// be read.
platform::Result<MachineConfig, EnvironmentError> ConfigFromEnvironment();

// Replaces the process's machine with a fresh one: handles closed, searches and cache dropped.
void ConfigureMachine(MachineConfig config);

// Declares that only the calling thread will ever call the DOS services of this process (a
// single-threaded program such as vok): they then take no lock. Call it before any service is
// used and before any other thread exists; never in a process whose threads share the machine
// (the host and the modules it loads), which keeps the lock.
void UseFromOneThreadOnly();

// Sets the clock that the time and date services read, keeping everything else.
void SetClock(Clock clock);

}  // namespace dos
