// bbshost's ends that used to never come: a module that loops in its event, one that leaves
// processes behind (with and without setsid), one that sets SIGTERM aside while bbshost is
// killed, a log FIFO whose reader stopped reading. Each case says how long bbshost took to end
// after what was done to it, its exit code, its lines on stderr and in the log, the summary, and
// that no process of the session is left afterwards. bbshost's standard output is a pipe read
// to its end, as `bbshost ... | cat` reads it: a process that holds it would keep it open.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/await.h"
#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/text_lines.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using bbs_test::Await;
using bbs_test::WriteFile;

std::string Module() { return std::string(BROKEN_MODULE_DIR) + "/broken_module.so"; }

// True when pid has ended (gone, or a zombie that its parent has yet to reap).
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z' ||
           text[close + 2] == 'X';
}

// The process ids a test module wrote into file, one a line.
std::vector<pid_t> IdsIn(const fs::path& file) {
    std::vector<pid_t> ids;
    for (const auto& line : bbs_test::Lines(bbs_test::ReadWholeFile(file))) {
        if (!line.empty()) ids.push_back(static_cast<pid_t>(std::stol(line)));
    }
    return ids;
}

// bbshost with its standard output a pipe that a thread reads to its end, errors into a file.
class PipedHost {
public:
    PipedHost(const std::vector<std::string>& args, const fs::path& directory, const fs::path& err) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> environment = {"TZ=UTC", "DOS_CLOCK=2026-12-22 10:00:00"};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (!text.starts_with("TZ=") && !text.starts_with("DOS_CLOCK=")) environment.push_back(text);
        }
        std::vector<char*> argv, envp;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(out[1], 1);
            ::dup2(errFd, 2);
            ::signal(SIGPIPE, SIG_DFL);
            if (::chdir(directory.c_str()) != 0) ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(errFd);
        reader_ = std::thread([this, fd = out[0]] {
            char buffer[4096];
            for (;;) {
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got > 0) {
                    out_.append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    break;
                }
            }
            eof_ = Clock::now();
            ::close(fd);
        });
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~PipedHost() {
        if (pid_ > 0 && !reaped_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    PipedHost(const PipedHost&) = delete;
    PipedHost& operator=(const PipedHost&) = delete;

    pid_t Pid() const { return pid_; }
    // Waits for bbshost's end at most limit (on its pidfd: no polling); true when it ended.
    bool WaitEnd(milliseconds limit) {
        if (reaped_) return true;
        pollfd ended{pidfd_, POLLIN, 0};
        if (pidfd_ < 0 || ::poll(&ended, 1, static_cast<int>(limit.count())) <= 0) return false;
        reaped_ = ::waitpid(pid_, &status_, 0) == pid_;
        end_ = Clock::now();
        return reaped_;
    }
    // The exit code; -1 when a signal ended it.
    int ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    Clock::time_point End() const { return end_; }
    // Standard output once every holder of the pipe has closed it (joins the reader).
    const std::string& Out() {
        if (reader_.joinable()) reader_.join();
        return out_;
    }
    Clock::time_point OutputEnd() {
        Out();
        return eof_;
    }

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int status_ = 0;
    bool reaped_ = false;
    Clock::time_point end_{};
    Clock::time_point eof_{};
    std::thread reader_;
    std::string out_;
};

// A FIFO whose reader holds it open and reads nothing, filled to the brim.
class StalledFifo {
public:
    explicit StalledFifo(const fs::path& path) {
        if (::mkfifo(path.c_str(), 0644) != 0) return;
        reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string block(4096, 'x');
        while (writer >= 0 && ::write(writer, block.data(), block.size()) > 0) {
        }
        if (writer >= 0) ::close(writer);
    }
    ~StalledFifo() {
        if (reader_ >= 0) ::close(reader_);
    }
    StalledFifo(const StalledFifo&) = delete;
    StalledFifo& operator=(const StalledFifo&) = delete;
    bool Ready() const { return reader_ >= 0; }

private:
    int reader_ = -1;
};

// What is done to the session once its event has begun.
enum class Act {
    nothing,      // the session runs to its end by itself
    oneSignal,    // one SIGTERM to bbshost
    twoSignals,   // one SIGTERM, its line on stderr waited for, then a second
    killHost,     // SIGKILL to bbshost, then the module's wait let go
};

struct EndCase {
    const char* title;
    std::vector<std::string> moduleArgs;  // STARTED, GO and CHILDREN stand for the scene's files
    int runs;
    const char* grace;       // --grace
    bool stalledLog;         // --log is a FIFO that takes nothing
    Act act;
    int exitCode;            // -1: killed by the test
    milliseconds bound;      // the longest bbshost may take to end after the act (or its start)
    std::vector<std::string> errParts;      // parts of lines on stderr, each in some line
    std::vector<std::string> hostLogParts;  // parts of the host's log lines, each in some line
    std::vector<std::string> moduleLines;   // the module's log lines, exactly
    int summaryRuns;         // the summary's runs (bbshost killed: the worker's own summary)
    int unfinished;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.title; }

class HostEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(HostEnds, EndWithinTheirBoundAndLeaveNoProcess) {
    const EndCase& c = GetParam();
    bbs_test::ScratchDir scratch;
    const fs::path hostPath = scratch / "bbs";
    fs::create_directory(hostPath);
    const fs::path started = scratch / "started", go = scratch / "go", children = scratch / "children";
    const fs::path log = scratch / (c.stalledLog ? "log.fifo" : "bbs.log");
    std::optional<StalledFifo> fifo;
    if (c.stalledLog) {
        fifo.emplace(log);
        ASSERT_TRUE(fifo->Ready());
    }
    std::vector<std::string> args = {BBSHOST_PROGRAM, "--module", Module(), "--path",
                                     hostPath.string(), "--log", log.string(), "--name",
                                     "BROKEN", "--runs", std::to_string(c.runs), "--grace",
                                     c.grace, "--"};
    for (std::string arg : c.moduleArgs) {
        if (arg == "STARTED") arg = started.string();
        if (arg == "GO") arg = go.string();
        if (arg == "CHILDREN") arg = children.string();
        args.push_back(arg);
    }
    const fs::path err = scratch / "host.err";
    PipedHost host(args, scratch.path(), err);
    ASSERT_GT(host.Pid(), 0);

    Clock::time_point actedAt = Clock::now();
    if (c.act != Act::nothing) {
        ASSERT_TRUE(Await([&] { return !IdsIn(started).empty(); })) << bbs_test::ReadWholeFile(err);
        actedAt = Clock::now();
        ASSERT_EQ(::kill(host.Pid(), c.act == Act::killHost ? SIGKILL : SIGTERM), 0);
    }
    if (c.act == Act::oneSignal || c.act == Act::twoSignals) {
        // Said at once: that the event is being finished, and that a second signal ends it now.
        ASSERT_TRUE(Await([&] {
            return bbs_test::ReadWholeFile(err).find("a second signal ends the session now") !=
                   std::string::npos;
        }, milliseconds(5000)));
        EXPECT_LT(Clock::now() - actedAt, milliseconds(1000)) << "the first signal was not said at once";
    }
    if (c.act == Act::twoSignals) {
        actedAt = Clock::now();
        ASSERT_EQ(::kill(host.Pid(), SIGTERM), 0);
    }
    if (c.act == Act::killHost) {
        // The event goes on once bbshost is gone (reaped), not merely sent its SIGKILL.
        ASSERT_TRUE(host.WaitEnd(milliseconds(5000)));
        WriteFile(go);
    }

    ASSERT_TRUE(host.WaitEnd(c.bound + milliseconds(30000))) << "bbshost did not end";
    const auto took = std::chrono::duration_cast<milliseconds>(host.End() - actedAt);
    std::printf("[ %s ] bbshost ended %lld ms after %s\n", c.title,
                static_cast<long long>(took.count()), c.act == Act::nothing ? "its start" : "the act");
    EXPECT_LE(took, c.bound);
    EXPECT_EQ(host.ExitCode(), c.exitCode) << bbs_test::ReadWholeFile(err);

    // Nothing of the session is left: the worker, what the module started, and so nothing
    // holds bbshost's standard output open past the end (for bbshost killed: past the worker's).
    std::vector<pid_t> session = IdsIn(started);
    for (const pid_t child : IdsIn(children)) session.push_back(child);
    EXPECT_TRUE(Await([&] { return std::all_of(session.begin(), session.end(), Ended); },
                      milliseconds(c.act == Act::killHost ? 5000 : 0)))
        << "a process of the session is left";
    for (const pid_t pid : session) {
        if (!Ended(pid)) ::kill(pid, SIGKILL);  // so that the pipe they hold is closed
    }
    const std::string out = host.Out();
    if (c.act != Act::killHost) {
        EXPECT_LT(host.OutputEnd() - host.End(), milliseconds(500)) << "the pipe was held open";
    }
    if (c.summaryRuns >= 0) {
        EXPECT_EQ(bbs_test::SummaryValue(out, "runs"), std::to_string(c.summaryRuns)) << out;
        EXPECT_EQ(bbs_test::SummaryValue(out, "not finished"),
                  c.unfinished > 0 ? "event " + std::to_string(c.unfinished) : "")
            << out;
    }

    const std::string errText = bbs_test::ReadWholeFile(err);
    for (const std::string& part : c.errParts) {
        EXPECT_NE(errText.find(part), std::string::npos) << part << "\n" << errText;
    }
    if (!c.stalledLog) {
        const auto hostLines = bbs_test::LogLinesOf(log, "host");
        for (const std::string& part : c.hostLogParts) {
            EXPECT_TRUE(std::any_of(hostLines.begin(), hostLines.end(),
                                    [&](const std::string& line) { return line.find(part) != std::string::npos; }))
                << part << "\n" << bbs_test::ReadWholeFile(log);
        }
        EXPECT_EQ(bbs_test::LogLinesOf(log, "BROKEN"), c.moduleLines) << bbs_test::ReadWholeFile(log);
    }
}

const milliseconds kOneSecond{1000};

INSTANTIATE_TEST_SUITE_P(
    Cases, HostEnds,
    ::testing::Values(
        // The first signal lets the event finish for the grace; a loop does not, and is cut.
        EndCase{"LoopInTheEventWithOneSignal", {"loop", "STARTED"}, 3, "0.5", false, Act::oneSignal,
                143, milliseconds(500) + kOneSecond,
                {"bbshost: SIGTERM: event 1 is being finished (for 0.5 seconds at most); a second "
                 "signal ends the session now",
                 "event 1 did not finish within the grace of 0.5 seconds after SIGTERM: the "
                 "session's worker was killed during the module's call in event 1 (0 events "
                 "finished, no logoff)"},
                {"event 1 did not finish within the grace", "session ended by SIGTERM"}, {}, 1, 1},
        EndCase{"LoopInTheEventWithTwoSignals", {"loop", "STARTED"}, 3, "600", false,
                Act::twoSignals, 143, kOneSecond,
                {"a second signal ends the session now"},
                {"session ended by SIGTERM"}, {}, 1, 1},
        // What the module starts ends with the session, setsid or not, SIGTERM set aside or not.
        EndCase{"ForkLeavesAChild", {"fork", "CHILDREN"}, 1, "10", false, Act::nothing, 0,
                kOneSecond, {},
                {"1 process that the module started still ran at the session's end: ended"},
                {"forked"}, 1, 0},
        EndCase{"ForkWithSetsidLeavesAGrandchild", {"fork-setsid", "CHILDREN"}, 1, "10", false,
                Act::nothing, 0, kOneSecond, {},
                {"1 process that the module started still ran at the session's end: ended"},
                {"forked"}, 1, 0},
        EndCase{"ForkedChildIgnoringTermIsKilledASecondLater", {"fork-stubborn", "CHILDREN"}, 2,
                "10", false, Act::nothing, 0, kOneSecond * 2, {},
                {"2 processes that the module started still ran at the session's end: ended (2 "
                 "by SIGKILL)"},
                {"forked", "forked"}, 2, 0},
        // bbshost killed, the module's SIGTERM set aside: the worker stops at the next boundary.
        EndCase{"IgnoresTermAndBbshostIsKilled", {"ignore-term", "STARTED", "GO"}, 5, "10", false,
                Act::killHost, -1, kOneSecond, {},
                {"session ended: bbshost, which ran it, is gone"}, {"went on"}, 1, 0},
        // A log that takes nothing holds neither the events nor the end up.
        EndCase{"StalledLogFifoAndTwoSignals", {"wait", "STARTED", "GO"}, 3, "10", true,
                Act::twoSignals, 143, kOneSecond,
                {"bbshost: log file ", "1 line was dropped: the log took none of it in time"}, {},
                {}, 1, 1},
        EndCase{"StalledLogFifoThroughAWholeSession", {"count"}, 3, "10", true, Act::nothing, 0,
                kOneSecond * 2, {"3 lines were dropped: the log took none of them in time"}, {},
                {}, 3, 0}),
    [](const auto& entry) { return std::string(entry.param.title); });

}  // namespace
