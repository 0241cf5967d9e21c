#include "platform/host/session_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "platform/dos/dos_unique_fd.h"

namespace host {

std::optional<ProcessStat> ReadProcessStat(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const dos::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    char text[1024];
    const ssize_t got = ::read(fd.Get(), text, sizeof text - 1);
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    // "PID (name) S PPID ...": the name may hold blanks and parentheses, so the fields are read
    // after the last ')'.
    const char* close = std::strrchr(text, ')');
    char state = 0;
    int ppid = 0;
    if (close == nullptr || std::sscanf(close + 1, " %c %d", &state, &ppid) != 2) return std::nullopt;
    return ProcessStat{state, static_cast<pid_t>(ppid)};
}

namespace {

using Clock = std::chrono::steady_clock;

// Reaps whatever child has ended; the worker, should it be one, has been reported already.
int ReapAny() {
    std::optional<int> ignored;
    return ReapEndedChildren(0, ignored);
}

bool Gone(pid_t pid) {
    const auto stat = ReadProcessStat(pid);
    return !stat || stat->Ended();
}

// Waits until every process of pids has ended or until `until`; the ones still running.
std::vector<pid_t> AwaitEnd(const std::vector<pid_t>& pids, Clock::time_point until) {
    std::vector<pid_t> running;
    std::vector<pollfd> ends;
    for (const pid_t pid : pids) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0) {
            ends.push_back({fd, POLLIN, 0});
            running.push_back(pid);
        } else if (errno != ESRCH) {
            running.push_back(pid);  // no pidfd: looked at in turn below
            ends.push_back({-1, 0, 0});
        }
    }
    for (;;) {
        ReapAny();
        std::vector<pid_t> still;
        std::vector<pollfd> stillEnds;
        bool unwatched = false;
        for (std::size_t i = 0; i < running.size(); ++i) {
            const bool ended = (ends[i].fd >= 0 && (ends[i].revents & POLLIN) != 0) || Gone(running[i]);
            if (ended) {
                if (ends[i].fd >= 0) ::close(ends[i].fd);
                continue;
            }
            unwatched = unwatched || ends[i].fd < 0;
            still.push_back(running[i]);
            stillEnds.push_back({ends[i].fd, ends[i].events, 0});
        }
        running.swap(still);
        ends.swap(stillEnds);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (running.empty() || left.count() <= 0) break;
        // A process without a pidfd is looked at again every 20 ms.
        const int wait = static_cast<int>(unwatched ? std::min<long>(left.count(), 20) : left.count());
        if (::poll(ends.data(), ends.size(), wait) < 0 && errno != EINTR) break;
    }
    for (const pollfd& end : ends) {
        if (end.fd >= 0) ::close(end.fd);
    }
    return running;
}

}  // namespace

std::vector<pid_t> DescendantsOf(pid_t root, int* zombiesBelow) {
    std::multimap<pid_t, pid_t> children;
    std::vector<pid_t> zombieParents;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return {};
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || end == entry->d_name || *end != '\0') continue;
        const auto stat = ReadProcessStat(static_cast<pid_t>(pid));
        if (!stat) continue;
        if (stat->Ended()) {
            zombieParents.push_back(stat->parent);
        } else {
            children.emplace(stat->parent, static_cast<pid_t>(pid));
        }
    }
    ::closedir(proc);
    std::vector<pid_t> found;
    std::vector<pid_t> next{root};
    while (!next.empty()) {
        const pid_t parent = next.back();
        next.pop_back();
        const auto [from, to] = children.equal_range(parent);
        for (auto it = from; it != to; ++it) {
            found.push_back(it->second);
            next.push_back(it->second);
        }
    }
    if (zombiesBelow != nullptr) {
        for (const pid_t parent : zombieParents) {
            if (parent == root || std::find(found.begin(), found.end(), parent) != found.end()) {
                ++*zombiesBelow;
            }
        }
    }
    return found;
}

int ReapEndedChildren(pid_t worker, std::optional<int>& workerStatus) {
    int reaped = 0;
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0) break;
        if (pid == worker) {
            workerStatus = status;
        } else {
            ++reaped;
        }
    }
    return reaped;
}

LeftoverEnd EndLeftoverProcesses(pid_t spare, Clock::time_point killAt, Clock::time_point giveUpAt) {
    LeftoverEnd result;
    const pid_t self = ::getpid();
    std::set<pid_t> signalled;
    std::set<pid_t> killed;
    // Sends signal to every process below this one not signalled so (SIGKILL: to every one);
    // true when it found one not seen before, or a process that had ended (whose children,
    // made just as the list was read, may have come to this one since).
    const auto signalBelow = [&](int signal) {
        bool fresh = false;
        int zombies = 0;
        for (const pid_t pid : DescendantsOf(self, &zombies)) {
            if (pid == spare) continue;
            if (signalled.insert(pid).second) fresh = true;
            if (signal == SIGKILL ? killed.insert(pid).second : fresh) ::kill(pid, signal);
        }
        return fresh || zombies > 0;
    };
    // Rounds of a signal to each, and a look for more each time those signalled have ended (a
    // process that forks as it ends, a child whose parent ended just after the last look),
    // until `until`: SIGTERM until killAt, then SIGKILL to what still runs until giveUpAt. A
    // round begins with a SIGKILL to what the last one left running (none in the SIGTERM
    // rounds: they stop at the first that leaves any).
    std::vector<pid_t> running;
    const auto rounds = [&](int signal, Clock::time_point until) {
        for (int round = 0; round < 64; ++round) {
            for (const pid_t pid : running) {
                if (killed.insert(pid).second) ::kill(pid, SIGKILL);
            }
            const bool reaped = ReapAny() > 0;
            const bool fresh = signalBelow(signal);
            running = AwaitEnd(std::vector<pid_t>(signalled.begin(), signalled.end()), until);
            if (!running.empty() || (!fresh && !reaped)) break;
        }
    };
    rounds(SIGTERM, killAt);
    if (!running.empty()) rounds(SIGKILL, giveUpAt);
    ReapAny();
    result.ended = static_cast<int>(signalled.size());
    result.killed = static_cast<int>(killed.size());
    result.stuck = static_cast<int>(running.size());
    return result;
}

}  // namespace host
