// bbshost with its host path on sshfs whose server is stopped (SIGSTOP): the worker's request
// to the file system waits in the kernel, where no signal reaches it. After the second signal
// bbshost still ends within a second, naming the worker it leaves to the kernel; once the server
// goes on, that worker ends within a second too. Needs root, /dev/fuse, sshd and sshfs (the
// loopback share of the network tests); skips naming what is missing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/netfs/loopback_share.h"
#include "tests/netfs/sshfs_mount.h"
#include "tests/support/await.h"
#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/run_program.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using bbs_test::Await;

struct ProcessEntry {
    pid_t pid;
    pid_t parent;
    std::string name;
    char state;
};

std::vector<ProcessEntry> Processes() {
    std::vector<ProcessEntry> all;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text)) continue;
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) continue;
        int parent = 0;
        char state = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
        all.push_back({static_cast<pid_t>(std::stol(name)), static_cast<pid_t>(parent),
                       text.substr(open + 1, close - open - 1), state});
    }
    return all;
}

// The processes below root whose name begins with prefix.
std::vector<pid_t> Below(pid_t root, const std::string& prefix) {
    const auto all = Processes();
    std::vector<pid_t> found, next{root};
    while (!next.empty()) {
        const pid_t parent = next.back();
        next.pop_back();
        for (const auto& entry : all) {
            if (entry.parent != parent) continue;
            next.push_back(entry.pid);
            if (entry.name.rfind(prefix, 0) == 0) found.push_back(entry.pid);
        }
    }
    return found;
}

char StateOf(pid_t pid) {
    for (const auto& entry : Processes()) {
        if (entry.pid == pid) return entry.state;
    }
    return 0;
}

class HostStoppedServer : public netfs_test::LoopbackShare {
protected:
    HostStoppedServer() : LoopbackShare({}) {}
};

TEST_F(HostStoppedServer, SecondSignalEndsWithinASecondAndTheWorkerEndsWhenTheServerGoesOn) {
    // No caches: every look at the host path asks the server.
    auto mount = Mount(scratch_ / "node", "cache=no,attr_timeout=0,entry_timeout=0,negative_timeout=0");
    ASSERT_TRUE(mount->Mounted()) << mount->Problem();
    const fs::path log = scratch_ / "host.log";
    const fs::path out = scratch_ / "host.out", err = scratch_ / "host.err";
    const pid_t host = bbs_test::StartProgramInto(
        {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path", mount->path().string(), "--log",
         log.string(), "--runs", "1000000"},
        scratch_.path(), {"TZ=UTC", "DOS_CLOCK=2026-12-22 10:00:00"}, out, err);
    ASSERT_GT(host, 0);
    pid_t worker = -1;
    ASSERT_TRUE(Await([&] {
        for (const auto& entry : Processes()) {
            if (entry.parent == host) worker = entry.pid;
        }
        return worker > 0;
    }, milliseconds(10000)));

    // Events under way: the module is loaded (it stays, resident, between them).
    ASSERT_TRUE(Await([&] {
        std::ifstream maps("/proc/" + std::to_string(worker) + "/maps");
        for (std::string line; std::getline(maps, line);) {
            if (line.find("nodrix.so") != std::string::npos) return true;
        }
        return false;
    }, milliseconds(10000)));

    // The server stopped: the worker's next request to it waits in the kernel.
    const std::vector<pid_t> server = Below(::getpid(), "sshd");
    ASSERT_FALSE(server.empty());
    for (const pid_t pid : server) ::kill(pid, SIGSTOP);
    // Until a signal comes it waits interruptibly, in the file system's request.
    std::string wchan;
    const bool held = Await([&] {
        std::ifstream in("/proc/" + std::to_string(worker) + "/wchan");
        std::getline(in, wchan);
        return wchan.find("request_wait_answer") != std::string::npos ||
               wchan.find("fuse") != std::string::npos;
    }, milliseconds(10000));
    if (!held) {
        for (const pid_t pid : server) ::kill(pid, SIGCONT);
        FAIL() << "the worker did not come to wait on the stopped server (" << wchan << ")";
    }

    ASSERT_EQ(::kill(host, SIGTERM), 0);
    ASSERT_TRUE(Await([&] {
        return bbs_test::ReadWholeFile(err).find("a second signal ends the session now") != std::string::npos;
    }, milliseconds(5000))) << bbs_test::ReadWholeFile(err) << bbs_test::ReadWholeFile(log);
    const auto second = Clock::now();
    ASSERT_EQ(::kill(host, SIGTERM), 0);
    int status = 0;
    const bool ended = Await([&] { return ::waitpid(host, &status, WNOHANG) == host; }, milliseconds(5000));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - second);
    const std::string errText = bbs_test::ReadWholeFile(err);
    std::printf("[ stopped server ] bbshost ended %lld ms after the second SIGTERM\n",
                static_cast<long long>(took.count()));

    // The server goes on: the worker, killed, ends as soon as the kernel lets it go.
    const auto resumed = Clock::now();
    for (const pid_t pid : server) ::kill(pid, SIGCONT);
    const bool workerEnded = Await([&] { const char s = StateOf(worker); return s == 0 || s == 'Z'; },
                                   milliseconds(5000));
    const auto workerTook = std::chrono::duration_cast<milliseconds>(Clock::now() - resumed);
    std::printf("[ stopped server ] the worker ended %lld ms after the server went on\n",
                static_cast<long long>(workerTook.count()));
    if (!ended) {
        ::kill(host, SIGKILL);
        ::waitpid(host, &status, 0);
    }

    ASSERT_TRUE(ended) << errText;
    EXPECT_LE(took, milliseconds(1000)) << errText;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143) << errText;
    EXPECT_NE(errText.find("the session's worker (process " + std::to_string(worker) +
                           ") did not end: the kernel holds it in an uninterruptible wait"),
              std::string::npos)
        << errText;
    const auto hostLines = bbs_test::LogLinesOf(log, "host");
    bool named = false;
    for (const auto& line : hostLines) {
        named = named || line.find("(process " + std::to_string(worker) + ") did not end") != std::string::npos;
    }
    EXPECT_TRUE(named) << bbs_test::ReadWholeFile(log);
    const std::string summary = bbs_test::ReadWholeFile(out);
    EXPECT_NE(summary.find("--- bbshost summary ---\n"), std::string::npos) << summary;
    EXPECT_TRUE(workerEnded) << "the worker lives on after the server went on";
    EXPECT_LE(workerTook, milliseconds(1000));
}

}  // namespace
