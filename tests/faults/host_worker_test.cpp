// bbshost's supervisor and worker: whatever a module does to the process it runs in (an exit
// in its constructor or its call, a fault, a load that never ends, a file replaced during the
// session, its process's memory written over, a SIGKILL from outside), bbshost itself ends with
// exit code 3, one line naming the module and what happened, and the summary of what it knows,
// or with the worker's own end; and signals end a session at an event's boundary.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/await.h"
#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;
using bbs_test::Await;
using bbs_test::WriteFile;
using Clock = std::chrono::steady_clock;

constexpr const char* kClock = "DOS_CLOCK=2026-12-22 10:00:00";

std::string Module(const char* name) { return std::string(BROKEN_MODULE_DIR) + "/" + name + ".so"; }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The lines of text that begin with prefix.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : bbs_test::Lines(text)) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

struct Scene {
    bbs_test::ScratchDir scratch;
    fs::path hostPath = scratch / "bbs";
    fs::path log = scratch / "bbs.log";
    Scene() { fs::create_directory(hostPath); }

    std::vector<std::string> Arguments(const std::string& module, int runs,
                                       const std::vector<std::string>& moduleArgs) const {
        std::vector<std::string> args = {BBSHOST_PROGRAM, "--module", module, "--path",
                                         hostPath.string() + "/", "--log", log.string(),
                                         "--name", "BROKEN", "--runs", std::to_string(runs)};
        if (!moduleArgs.empty()) {
            args.push_back("--");
            args.insert(args.end(), moduleArgs.begin(), moduleArgs.end());
        }
        return args;
    }
    // The host's own lines of the log, without their stamp.
    std::vector<std::string> HostLines() const { return bbs_test::LogLinesOf(log, "host"); }
};

// The summary's count of events and its line for an event that began and did not finish
// (unfinished 0: none).
void ExpectSummaryCounts(const std::string& out, int runs, int unfinished) {
    EXPECT_NE(out.find("--- bbshost summary ---\n"), std::string::npos) << out;
    EXPECT_EQ(bbs_test::SummaryValue(out, "runs"), std::to_string(runs)) << out;
    EXPECT_EQ(bbs_test::SummaryValue(out, "not finished"),
              unfinished > 0 ? "event " + std::to_string(unfinished) : "")
        << out;
}

// The host's end for a broken module: exit 3, one stderr line for the module that holds every
// fragment, the same text in the log, and the summary with the events that began (the last
// of them, when it is cut, said not to have finished).
void ExpectReported(const bbs_test::ProgramRun& run, const Scene& scene, const std::string& module,
                    const std::vector<std::string>& fragments, int runs, int unfinished = 0) {
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const auto lines = LinesStartingWith(run.err, "bbshost: module " + module + ": ");
    ASSERT_EQ(lines.size(), 1u) << run.err;
    if (!kSanitized) {
        EXPECT_EQ(bbs_test::Lines(run.err).size(), 1u) << run.err;
    }
    for (const auto& fragment : fragments) {
        EXPECT_NE(lines[0].find(fragment), std::string::npos) << lines[0];
    }
    const auto logged = scene.HostLines();
    EXPECT_NE(std::find(logged.begin(), logged.end(), lines[0].substr(std::string("bbshost: ").size())),
              logged.end())
        << bbs_test::ReadWholeFile(scene.log);
    ExpectSummaryCounts(run.out, runs, unfinished);
}

struct BrokenCase {
    const char* title;
    const char* module;
    std::vector<std::string> moduleArgs;
    std::vector<std::string> fragments;  // of the line
    int runs;                            // the events the summary counts
    int unfinished = 0;                  // the one of them that did not finish
    const char* loadLimit = nullptr;     // BBSHOST_LOAD_LIMIT_MS, when given
};
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.title; }

class HostBrokenModule : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(HostBrokenModule, EndsWithThreeItsLineAndTheSummary) {
    const BrokenCase& c = GetParam();
    Scene scene;
    const std::string module = Module(c.module);
    std::vector<std::string> environment = {"TZ=UTC", kClock};
    if (c.loadLimit != nullptr) {
        environment.push_back(std::string("BBSHOST_LOAD_LIMIT_MS=") + c.loadLimit);
    }
    const auto run = bbs_test::RunProgram(scene.Arguments(module, 3, c.moduleArgs),
                                          scene.scratch.path(), environment,
                                          std::chrono::seconds(30));
    std::vector<std::string> fragments = c.fragments;
    // The sanitizer's handler takes a fault first and ends the process with its own code, and
    // its leak check at exit may change an exit code.
    if (kSanitized && (fragments[0] == "was ended by SIGSEGV" || fragments[0] == "ended with exit code 0")) {
        fragments[0] = "ended";
    }
    ExpectReported(run, scene, module, fragments, c.runs, c.unfinished);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostBrokenModule,
    ::testing::Values(
        BrokenCase{"ExitInTheConstructor", "broken_exit_at_load", {},
                   {"ended with exit code 0", "while the module was loading at the start"}, 0},
        BrokenCase{"QuickExitInTheConstructor", "broken_quick_exit_at_load", {},
                   {"ended with exit code 0", "while the module was loading at the start"}, 0},
        BrokenCase{"FaultInTheConstructor", "broken_fault_at_load", {},
                   {"was ended by SIGSEGV", "while the module was loading at the start"}, 0},
        // The limit shortened for the test (10 s by default): a module that never loads.
        BrokenCase{"LoopAtLoad", "broken_loop_at_load", {},
                   {"did not finish loading within 0.3 seconds", "worker was killed"}, 0, 0, "300"},
        BrokenCase{"ExitInTheEntry", "broken_module", {"exit"},
                   {"ended with exit code 0", "during the module's call in event 1"}, 1, 1},
        BrokenCase{"QuickExitInTheEntry", "broken_module", {"_exit"},
                   {"ended with exit code 0", "during the module's call in event 1"}, 1, 1},
        BrokenCase{"FaultInTheEntry", "broken_module", {"fault"},
                   {"was ended by SIGSEGV", "during the module's call in event 1"}, 1, 1}),
    [](const auto& entry) { return std::string(entry.param.title); });

// A finished module whose file is replaced during the session by one that exits in its
// constructor: the next event's load ends the worker, and the host says so.
TEST(HostBrokenModule, FileReplacedMidSessionEndsWithThreeAtTheNextLoad) {
    Scene scene;
    const std::string module = scene.scratch.File("module.so");
    const std::string replacement = scene.scratch.File("replacement.so");
    fs::copy_file(Module("broken_module"), module);
    fs::copy_file(Module("broken_exit_at_load"), replacement);
    const auto run = bbs_test::RunProgram(
        scene.Arguments(module, 3, {"replace-self", replacement, module}), scene.scratch.path(),
        {"TZ=UTC", kClock});
    ExpectReported(run, scene, module,
                   {kSanitized ? "ended" : "ended with exit code 0",
                    "while the module was loading for event 2"},
                   2, 2);
}

// A module that writes over the data of the process it runs in: the worker either survives
// and ends with its own summary, or ends otherwise and the host reports it; never a silent end.
TEST(HostBrokenModule, WritingOverTheWorkersMemoryEndsWithItsSummaryOrItsLine) {
    for (const char* how : {"overwrite-zero", "overwrite-pattern"}) {
        Scene scene;
        const std::string module = Module("broken_module");
        const auto run = bbs_test::RunProgram(scene.Arguments(module, 3, {how}),
                                              scene.scratch.path(), {"TZ=UTC", kClock});
        ASSERT_FALSE(run.timedOut) << how;
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 3) << how << ": " << run.exitCode << run.err;
        EXPECT_NE(run.out.find("--- bbshost summary ---\n"), std::string::npos) << how << run.out;
        const auto lines = LinesStartingWith(run.err, "bbshost: module " + module + ": ");
        EXPECT_EQ(lines.size(), run.exitCode == 3 ? 1u : 0u) << how << ": " << run.err;
    }
}

// True once signal is no longer pending for pid: its handler has taken it.
bool Delivered(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const unsigned long long bit = 1ull << (signal - 1);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
            if ((std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return false;
        }
    }
    return true;
}

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A host started with an event that lasts until the test lets it go on (the module's "wait").
struct LastingEvent {
    Scene scene;
    fs::path started = scene.scratch / "started";
    fs::path go = scene.scratch / "go";
    fs::path out = scene.scratch / "host.out";
    pid_t host = -1;
    pid_t worker = -1;
    int status = 0;

    explicit LastingEvent(const std::vector<std::string>& environment = {"TZ=UTC", kClock}) {
        host = bbs_test::StartProgramInto(
            scene.Arguments(Module("broken_module"), 3, {"wait", started.string(), go.string()}),
            scene.scratch.path(), environment, out, scene.scratch / "host.err");
        if (host > 0 && Await([&] { return bbs_test::ReadWholeFile(started).find('\n') != std::string::npos; })) {
            worker = std::stoi(bbs_test::ReadWholeFile(started));
        }
    }
    ~LastingEvent() {
        if (host > 0 && !Ended()) {
            ::kill(-host, SIGKILL);
            ::waitpid(host, &status, 0);
        }
        if (worker > 0) ::kill(worker, SIGKILL);
    }
    void GoOn() { WriteFile(go); }
    bool Ended() {
        if (!reaped) reaped = ::waitpid(host, &status, WNOHANG) == host;
        return reaped;
    }
    bool reaped = false;
    // bbshost's exit code once it has ended within limit, -1 otherwise (or when a signal ended it).
    int ExitCode(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        if (!Await([&] { return Ended(); }, limit)) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out() const { return bbs_test::ReadWholeFile(out); }
    std::string Err() const { return bbs_test::ReadWholeFile(scene.scratch / "host.err"); }
};

// A worker killed from outside (as the out-of-memory killer does) is reported as such.
TEST(HostWorker, KilledFromOutsideIsReportedAsSuch) {
    LastingEvent event;
    ASSERT_GT(event.worker, 0) << event.Err();
    ASSERT_EQ(::kill(event.worker, SIGKILL), 0);
    EXPECT_EQ(event.ExitCode(), 3) << event.Err();
    const auto lines = LinesStartingWith(event.Err(), "bbshost: module " + Module("broken_module") + ": ");
    ASSERT_EQ(lines.size(), 1u) << event.Err();
    EXPECT_NE(lines[0].find("was ended by SIGKILL"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("sent from outside"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("during the module's call in event 1"), std::string::npos) << lines[0];
    ExpectSummaryCounts(event.Out(), 1, 1);
}

// Who receives which signals, in order: bbshost, its worker, or the process group (as a
// terminal's Ctrl-C or Ctrl-\ reaches both).
enum class To { host, worker, group };
struct Sent {
    To to;
    int signal;
};
struct SignalCase {
    const char* title;
    std::vector<Sent> signals;
    bool eventFinishes;  // the first signal waits for the event; else the session ends at once
    int exitCode;
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.title; }

class HostSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(HostSignals, EndTheSessionAtTheEventsEndOrAtOnce) {
    const SignalCase& c = GetParam();
    LastingEvent event;
    ASSERT_GT(event.worker, 0) << event.Err();
    for (const Sent& sent : c.signals) {
        const pid_t to = sent.to == To::host ? event.host : sent.to == To::worker ? event.worker : -event.host;
        ASSERT_EQ(::kill(to, sent.signal), 0);
        // Each is taken before the next is sent, so two are never merged into one.
        ASSERT_TRUE(Await([&] {
            return (sent.to == To::worker || Delivered(event.host, sent.signal)) &&
                   (sent.to == To::host || Delivered(event.worker, sent.signal));
        }));
    }
    if (c.eventFinishes) {
        // The event under way is not cut short: the host is still there while it lasts.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(event.Ended()) << "the session ended before its event did";
        event.GoOn();
    }
    EXPECT_EQ(event.ExitCode(), c.exitCode) << event.Err();
    const std::string out = event.Out();
    // Event 1 counts either way; cut short, the summary says it did not finish.
    ExpectSummaryCounts(out, 1, c.eventFinishes ? 0 : 1);
    const auto moduleLines = bbs_test::LogLinesOf(event.scene.log, "BROKEN");
    EXPECT_EQ(moduleLines, c.eventFinishes ? std::vector<std::string>{"went on"}
                                           : std::vector<std::string>{});
    const char* name = sigabbrev_np(c.signals.front().signal);
    const auto hostLines = event.scene.HostLines();
    EXPECT_NE(std::find(hostLines.begin(), hostLines.end(), std::string("session ended by SIG") + name),
              hostLines.end())
        << bbs_test::ReadWholeFile(event.scene.log);
    EXPECT_TRUE(LinesStartingWith(event.Err(), "bbshost: module").empty()) << event.Err();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostSignals,
    ::testing::Values(
        SignalCase{"TermToTheHostWaitsForTheEvent", {{To::host, SIGTERM}}, true, 143},
        SignalCase{"HupToTheHostWaitsForTheEvent", {{To::host, SIGHUP}}, true, 129},
        SignalCase{"TermToTheWorkerWaitsForTheEvent", {{To::worker, SIGTERM}}, true, 143},
        SignalCase{"IntToTheGroupIsOneSignal", {{To::group, SIGINT}}, true, 130},
        SignalCase{"SecondTermEndsAtOnce", {{To::host, SIGTERM}, {To::host, SIGTERM}}, false, 143},
        SignalCase{"SecondIntToTheGroupEndsAtOnce", {{To::group, SIGINT}, {To::group, SIGINT}},
                   false, 130},
        SignalCase{"HupThenTermEndsAtOnceWithTheFirst", {{To::host, SIGHUP}, {To::host, SIGTERM}},
                   false, 129},
        SignalCase{"QuitEndsAtOnce", {{To::host, SIGQUIT}}, false, 131},
        SignalCase{"QuitToTheGroupEndsAtOnce", {{To::group, SIGQUIT}}, false, 131}),
    [](const auto& entry) { return std::string(entry.param.title); });

// Between events (here a real wait of five minutes before the next) a signal ends the session
// at once, with the events run so far.
TEST(HostWorker, SignalBetweenEventsEndsTheSessionAtOnce) {
    Scene scene;
    const fs::path out = scene.scratch / "host.out";
    auto args = scene.Arguments(Module("broken_module"), 5, {"count"});
    args.insert(args.end() - 2, {"--every", "300"});
    const pid_t host =
        bbs_test::StartProgramInto(args, scene.scratch.path(), {"TZ=UTC", "DOS_CLOCK"}, out,
                                   scene.scratch / "host.err");
    ASSERT_GT(host, 0);
    ASSERT_TRUE(Await([&] { return !bbs_test::LogLinesOf(scene.log, "BROKEN").empty(); }));
    ASSERT_EQ(::kill(host, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(Await([&] { return ::waitpid(host, &status, WNOHANG) == host; }, std::chrono::seconds(5)))
        << "the pause between events held the end up";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143);
    EXPECT_EQ(bbs_test::SummaryValue(bbs_test::ReadWholeFile(out), "runs"), "1");
    EXPECT_EQ(bbs_test::LogLinesOf(scene.log, "BROKEN"), std::vector<std::string>{"count 1"});
}

// bbshost killed outright: its worker gets a SIGTERM, finishes the event under way, writes the
// summary and ends; it outlives bbshost only by that event.
TEST(HostWorker, KilledSupervisorLeavesTheWorkerOnlyForTheEventUnderWay) {
    LastingEvent event;
    ASSERT_GT(event.worker, 0) << event.Err();
    ASSERT_EQ(::kill(event.host, SIGKILL), 0);
    ASSERT_EQ(::waitpid(event.host, &event.status, 0), event.host);
    event.reaped = true;
    ASSERT_TRUE(Await([&] { return Delivered(event.worker, SIGTERM); }));
    EXPECT_FALSE(Gone(event.worker)) << "the worker did not wait for its event";
    event.GoOn();
    ASSERT_TRUE(Await([&] { return Gone(event.worker); })) << "the worker lives on";
    event.worker = -1;
    EXPECT_EQ(bbs_test::SummaryValue(event.Out(), "runs"), "1") << event.Out();
    EXPECT_EQ(bbs_test::LogLinesOf(event.scene.log, "BROKEN"), std::vector<std::string>{"went on"});
    const auto hostLines = event.scene.HostLines();
    EXPECT_NE(std::find(hostLines.begin(), hostLines.end(), "session ended by SIGTERM"), hostLines.end());
}

// A refused fork (the user's process limit reached) is its own error, before the module is
// loaded: no protection is skipped. The refusal is injected with strace.
TEST(HostWorker, RefusedForkIsAnErrorBeforeTheModuleLoads) {
    Scene scene;
    const fs::path trace = scene.scratch / "trace";
    auto args = scene.Arguments(Module("broken_exit_at_load"), 1, {});
    args.insert(args.begin(), {"/usr/bin/strace", "-f", "-qq", "-o", trace.string(), "-e",
                               "trace=clone,clone3,fork,vfork", "-e",
                               "inject=clone,clone3,fork,vfork:error=EAGAIN"});
    const auto run = bbs_test::RunProgram(args, scene.scratch.path(),
                                          {"TZ=UTC", kClock, "ASAN_OPTIONS=detect_leaks=0"});
    if (run.exitCode == 127 || !fs::exists(trace)) GTEST_SKIP() << "strace cannot run here";
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const std::string module = Module("broken_exit_at_load");
    const auto lines = LinesStartingWith(run.err, "bbshost: module " + module + ": ");
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find("not loaded: the session's worker cannot be started (fork: "),
              std::string::npos)
        << lines[0];
    const auto logged = scene.HostLines();
    ASSERT_EQ(logged.size(), 1u) << bbs_test::ReadWholeFile(scene.log);
    EXPECT_EQ("bbshost: " + logged[0], lines[0]);
}

// A bare module name is never taken from the current directory.
TEST(HostWorker, BareModuleNameIsNotTakenFromTheCurrentDirectory) {
    Scene scene;
    fs::copy_file(Module("broken_module"), scene.scratch / "local.so");
    const auto run = bbs_test::RunProgram(scene.Arguments("local.so", 1, {"count"}),
                                          scene.scratch.path(), {"TZ=UTC", kClock});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("semaphore-tools/local.so: "), std::string::npos) << run.err;
    EXPECT_TRUE(bbs_test::LogLinesOf(scene.log, "BROKEN").empty()) << "the local file was loaded";
}

}  // namespace
