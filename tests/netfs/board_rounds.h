// What the board tests on a simulated LAN share, whatever serves their host path: the semaphores
// and the lines they look for, the bound and the watch after a logoff, the figures a run takes
// from the environment, the names of the machines, and a node's place and its logoffs.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

#if defined(__SANITIZE_ADDRESS__)
#define BOARD_ROUNDS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BOARD_ROUNDS_SANITIZED 1
#endif
#endif

namespace netfs_test {

// Whether this is the sanitizer build, where the rounds' real time against the bound is broken
// by the sanitizers' slowdown: the board tests skip there.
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

// The positive number in the environment variable name, else fallback.
int FromEnvironment(const char* name, int fallback);

double Seconds(std::chrono::steady_clock::duration d);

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

}  // namespace netfs_test
