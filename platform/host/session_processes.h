// The processes a session started and left behind: everything below bbshost in the process
// tree but its worker. bbshost is a child subreaper, so a child that left the worker (a fork
// whose parent ended, a setsid daemon) comes back to it rather than to init.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <vector>

namespace host {

// What /proc/PID/stat says of a process: its state letter ('D': an uninterruptible wait, 'Z' a
// zombie, 'X' dead) and its parent.
struct ProcessStat {
    char state = 0;
    pid_t parent = 0;
    bool Ended() const { return state == 'Z' || state == 'X'; }
};

// The stat of a process, none when it is gone (or /proc cannot be read).
std::optional<ProcessStat> ReadProcessStat(pid_t pid);

// The processes below root in the process tree (children, their children, ...), from /proc;
// zombies are left out, and counted into zombiesBelow when it is given (any zombie seen: one of
// them may have forked just before it ended, after /proc was listed). Empty when /proc cannot
// be read.
std::vector<pid_t> DescendantsOf(pid_t root, int* zombiesBelow = nullptr);

struct LeftoverEnd {
    int ended = 0;   // processes that were still running and were ended
    int killed = 0;  // of those, the ones that needed SIGKILL
    int stuck = 0;   // of those, the ones still there at the end of the wait (held by the kernel)
};

// Ends what runs below this process but `spare` (a worker that is reported on its own): a
// SIGTERM to each at once, a SIGKILL at `killAt` to those still running, and a wait for them
// until `giveUpAt` at most. Reaps every child of this process that has ended; the worker has
// been reaped before, or is spared.
LeftoverEnd EndLeftoverProcesses(pid_t spare, std::chrono::steady_clock::time_point killAt,
                                 std::chrono::steady_clock::time_point giveUpAt);

// Reaps every child of this process that has ended: the worker's wait status goes into
// workerStatus when it is among them (so none of the others is taken for it). Returns the
// number of the others reaped.
int ReapEndedChildren(pid_t worker, std::optional<int>& workerStatus);

}  // namespace host
