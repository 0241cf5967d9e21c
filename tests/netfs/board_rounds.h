// What the board tests on a simulated LAN share, whatever serves their host path: the semaphores
// and the lines they look for, the bound and the watch after a logoff, the figures a run takes
// from the environment, the names of the machines, and a node's place and its logoffs.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/netfs/simulated_lan.h"
#include "tests/support/run_program.h"

// Set in a sanitizer build, whose slowdown breaks the rounds' bounds in real time: the board
// tests skip there, saying so, and the default build runs them.
#if defined(__SANITIZE_ADDRESS__)
#define BOARD_ROUNDS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BOARD_ROUNDS_SANITIZED 1
#endif
#endif

namespace netfs_test {

// BOARD_ROUNDS_SANITIZED as a constant, for code that is compiled in both builds.
#ifdef BOARD_ROUNDS_SANITIZED
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

inline constexpr const char* kTmp = "NODRIX.NOW";
inline constexpr const char* kStatic = "NODRIX.EVR";
inline constexpr const char* kResident = "NODRIX 1.00.s resident.";
// vok's result line for the tmp semaphore when it was placed.
extern const std::string kVokOkLine;
inline constexpr std::chrono::milliseconds kBound{2000};
// After a logoff every other node is watched this long, more than one of its events.
inline constexpr std::chrono::milliseconds kQuiet{1500};

// A board suite's set-up: makes its board from arguments, or says in skipReason why the LAN or
// (where serversMissing is given) its servers cannot be built here. The sanitizer build makes
// nothing: the suite's SetUp skips there, saying so.
template <class Board, class... Arguments>
void MakeSuiteBoard(std::unique_ptr<Board>& board, std::string& skipReason, std::string (*serversMissing)(),
                    Arguments&&... arguments) {
    if (kSanitizedBuild) return;
    skipReason = LanMissingPrerequisite();
    if (skipReason.empty() && serversMissing != nullptr) skipReason = serversMissing();
    if (skipReason.empty()) board = std::make_unique<Board>(std::forward<Arguments>(arguments)...);
}

// The positive number in the environment variable name, else fallback.
int FromEnvironment(const char* name, int fallback);
// The environment variable's text, else fallback.
std::string TextFromEnvironment(const char* name, const char* fallback);

// The size of a board run, each figure from the environment variable PREFIX_MACHINES,
// PREFIX_NODES, PREFIX_ROUNDS, PREFIX_DELAY (the wirefilter's -d) and PREFIX_LOSS (percent each
// way on each delayed link; none by default), else the default given.
struct BoardScale {
    int machines = 3;
    int nodes = 2;
    int rounds = 5;
    std::string delay = "20+5";
    std::string loss;
};
BoardScale BoardScaleFromEnvironment(const std::string& prefix, const BoardScale& defaults);

// What the tmp rounds of a run measured, summed over every case that ran in the process: the
// rounds, those with exactly one logoff, with none and with more than one, the logoffs before
// the stamp, and the logoffs' latencies in seconds from the semaphore on the server.
struct RoundFigures {
    int rounds = 0;
    int exactlyOnce = 0;
    int lost = 0;
    int doubled = 0;
    int early = 0;
    std::vector<double> latencies;
};

// What the servers cost over a stretch of a run: the summed readings of their hosts at its
// start, then Line() at its end: processor time as a share of one core, and the packets the
// servers received per node per second.
class ServerCost {
public:
    ServerCost(const SimulatedLan& lan, std::vector<std::string> servers, int nodes);
    std::string Line() const;

private:
    SimulatedLan::Cost Reading() const;

    const SimulatedLan& lan_;
    std::vector<std::string> servers_;
    int nodes_;
    SimulatedLan::Cost start_;
    std::chrono::steady_clock::time_point startAt_;
};

double Seconds(std::chrono::steady_clock::duration d);

// "server to logoff (s): min, median, p95, max (N logoffs, K later than the bound)" of the
// logoffs' latencies in seconds.
std::string LatencyLine(const std::vector<double>& latencies);

bool Exists(const std::filesystem::path& path);

bool Holds(const std::vector<std::string>& lines, const std::string& line);

// "m1" for machine 0.
std::string MachineName(int machine);

// One node's place on a machine; each session in it has a caller and a log of its own.
struct NodeSlot {
    int machine = 0;
    int number = 0;
    int sessions = 0;
    std::string caller;
    std::filesystem::path log;
    std::unique_ptr<bbs_test::ChildProcess> session;
    bool ended = false;
    std::chrono::steady_clock::time_point endedAt{};
};

struct Logoff {
    NodeSlot* slot = nullptr;
    std::chrono::steady_clock::time_point at{};
    std::chrono::system_clock::time_point wallAt{};
};

// When a session that has just ended logged its caller off: the last change of its log (the
// host's "logged off" line is its last), on the steady clock; noticed (when the test saw the
// end) when the log says nothing later. The session's own shutdown after its logoff, and the
// test's late look at a loaded machine, are not counted against the node.
std::chrono::steady_clock::time_point LoggedOffAt(const std::filesystem::path& log,
                                                  std::chrono::steady_clock::time_point noticed);

// The resident nodes of a board: nodes of them on each machine "m1".."mN" whose host path is
// hostPaths[machine], each session bbshost with NODRIX (an event every second, the real clock,
// NodrixEVERSema the static semaphore) run on its machine, with a caller and log of its own.
class BoardNodes {
public:
    BoardNodes(const SimulatedLan& lan, const PrivateMountNamespace& mounts, const std::filesystem::path& scratch,
               std::vector<std::filesystem::path> hostPaths, int nodes, std::string bbshost, std::string module);
    ~BoardNodes();
    BoardNodes(const BoardNodes&) = delete;
    BoardNodes& operator=(const BoardNodes&) = delete;

    std::vector<std::unique_ptr<NodeSlot>>& Slots() { return slots_; }
    const std::filesystem::path& HostPath(const NodeSlot& slot) const { return hostPaths_[slot.machine]; }
    // A new session in the slot: a new caller, a log of its own.
    void StartSession(NodeSlot& slot);
    // Starts a session in every slot whose session ended and waits until each is resident;
    // empty, or which did not start and what it said.
    std::string EnsureRunning();
    // Every session that ended since the last call, with when it logged its caller off.
    std::vector<Logoff> PollEnds();
    // The line of a logoff for semaphore in the slot's log.
    std::string LogoffLine(const NodeSlot& slot, const char* semaphore) const;
    // Whether the slot's ended session logged its caller off for semaphore: empty, or what its
    // log and output say instead.
    std::string LoggedOffFor(const NodeSlot& slot, const char* semaphore) const;

private:
    const SimulatedLan& lan_;
    const PrivateMountNamespace& mounts_;
    std::filesystem::path scratch_, config_;
    std::vector<std::filesystem::path> hostPaths_;
    std::string bbshost_, module_;
    std::vector<std::unique_ptr<NodeSlot>> slots_;
};

}  // namespace netfs_test
