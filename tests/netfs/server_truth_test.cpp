// Nodes act only on what the file server holds. One directory served by an ssh server of the
// test's own on 127.0.0.1, mounted with sshfs at default caching: "a" and "b" stand for two
// nodes' machines, "vok" for the machine that sets the semaphores. A mount keeps what it saw
// of a name for up to 20 s (sshfs's cache), so a node on "a" may be shown a file that the server
// no longer has, or no longer has in that state; what it acts on must come from the server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/netfs/loopback_share.h"
#include "tests/netfs/share_state.h"
#include "tests/netfs/sshfs_mount.h"
#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/run_program.h"
#include "tests/support/vok_result_lines.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using bbs_test::ChildProcess;
using bbs_test::LogLinesOf;
using bbs_test::ProgramRun;
using bbs_test::RunProgram;
using bbs_test::UtcSeconds;
using netfs_test::ClaimsIn;
using netfs_test::SshfsMount;

constexpr const char* kPinned = "2026-12-22 10:00:00";
constexpr const char* kSemaphore = "NODRIX.NOW";
constexpr const char* kUnable = "Unable to remove [NODRIX.NOW]! No further action!";

std::time_t StampAt(const fs::path& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HoldsStart(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

class ServerTruth : public netfs_test::LoopbackShare {
protected:
    ServerTruth() : LoopbackShare({{"a", &a_}, {"b", &b_}, {"vok", &vok_}}) {}

    void TearDown() override {
        nodes_.clear();
        extra_.reset();
        LoopbackShare::TearDown();
    }

    void WriteConfig(const std::string& text) { bbs_test::WriteFile(scratch_ / "bbs.ini", text); }

    std::vector<std::string> NodeCommand(const fs::path& hostPath, const fs::path& log, int runs,
                                         bool every) const {
        std::vector<std::string> args = {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path",
                                         hostPath.string() + "/", "--caller", "John Doe",
                                         "--config", (scratch_ / "bbs.ini").string(), "--log",
                                         log.string(), "--runs", std::to_string(runs)};
        if (every) args.insert(args.end(), {"--every", "1"});
        return args;
    }

    // A session of runs events on hostPath with the DOS clock pinned at clock (and moved on a
    // second between events, without waiting, when runs > 1).
    ProgramRun RunNode(const fs::path& hostPath, const fs::path& log, int runs = 1,
                       const std::string& clock = kPinned,
                       const std::vector<std::string>& more = {}) {
        std::vector<std::string> env = {"TZ=UTC", "DOS_CLOCK=" + clock};
        env.insert(env.end(), more.begin(), more.end());
        return RunProgram(NodeCommand(hostPath, log, runs, runs > 1), scratch_.path(), env);
    }

    // vok on the vok machine (or in directory), in the mounted directory, clock pinned.
    ProgramRun RunVok(const std::string& name, const std::string& minutes,
                      const std::vector<std::string>& more = {}, fs::path directory = {}) {
        std::vector<std::string> env = {"TZ=UTC", std::string("DOS_CLOCK=") + kPinned};
        env.insert(env.end(), more.begin(), more.end());
        return RunProgram({VOK_PROGRAM, name, minutes},
                          directory.empty() ? vok_->path() : directory, env);
    }

    std::string LogOffLine(const SshfsMount& mount, const std::string& name = kSemaphore) {
        return "John Doe logged out, [" + (mount.path() / name).string() + "] found!";
    }

    SshfsMount* a_ = nullptr;
    SshfsMount* b_ = nullptr;
    SshfsMount* vok_ = nullptr;
    std::unique_ptr<SshfsMount> extra_;
    std::vector<std::unique_ptr<ChildProcess>> nodes_;
};

// vok NODRIX.NOW 1 right after another node acted on the earlier NODRIX.NOW: machine a still
// holds the earlier file's stamp. Its node must wait the minute, and no node may delete the new
// file; the first event at the stamp logs the caller off.
TEST_F(ServerTruth, ASemaphoreSetForLaterRightAfterAnActedOnOneWaitsForItsStamp) {
    WriteConfig("[NODRIX]\nLog = Yes\n");
    bbs_test::WriteFile(share_ / kSemaphore);
    bbs_test::StampFile(share_ / kSemaphore, {2026, 12, 22, 9, 59, 0});
    const std::time_t earlier = UtcSeconds({2026, 12, 22, 9, 59, 0});
    ASSERT_EQ(StampAt(*a_ / kSemaphore), earlier);  // what machine a has seen

    const auto acted = RunNode(b_->path(), scratch_ / "b.log");
    ASSERT_EQ(bbs_test::SummaryValue(acted.out, "logged off"), "yes") << acted.out << acted.err;
    const auto made = RunVok(kSemaphore, "1");
    ASSERT_NE(made.out.find(bbs_test::VokResultLine(bbs_test::kVokOk, kSemaphore)), std::string::npos)
        << made.out;
    const std::time_t later = UtcSeconds({2026, 12, 22, 10, 1, 0});
    ASSERT_EQ(StampAt(share_ / kSemaphore), later);
    // The fault's condition: a's mount still shows the earlier, fresh stamp.
    EXPECT_EQ(StampAt(*a_ / kSemaphore), earlier) << "the mount's cache did not keep the stamp";

    const fs::path log = scratch_ / "a.log";
    const auto early = RunNode(a_->path(), log);
    EXPECT_EQ(bbs_test::SummaryValue(early.out, "logged off"), "no") << bbs_test::ReadWholeFile(log);
    EXPECT_TRUE(Holds(LogLinesOf(log), "DUZI-3-activation in 60 seconds"))
        << bbs_test::ReadWholeFile(log);
    EXPECT_FALSE(Holds(LogLinesOf(log), kUnable));
    EXPECT_EQ(StampAt(share_ / kSemaphore), later) << "the future-dated file is gone";
    EXPECT_TRUE(ClaimsIn(share_).empty());

    const fs::path onTime = scratch_ / "a-on-time.log";
    const auto due = RunNode(a_->path(), onTime, 1, "2026-12-22 10:01:00");
    EXPECT_EQ(bbs_test::SummaryValue(due.out, "logged off"), "yes") << bbs_test::ReadWholeFile(onTime);
    EXPECT_TRUE(Holds(LogLinesOf(onTime), LogOffLine(*a_))) << bbs_test::ReadWholeFile(onTime);
    EXPECT_FALSE(fs::exists(share_ / kSemaphore));
    EXPECT_TRUE(ClaimsIn(share_).empty());
}

// A node that lost the race (another machine deleted the semaphore) while its mount still
// shows the file: no "Unable to remove" at every event, no logoff; the same for an outdated
// one, which the mount shows but the server no longer has.
TEST_F(ServerTruth, ANameTheServerNoLongerHasIsNotActedOnWhateverTheMountShows) {
    struct Case {
        const char* name;
        bbs_test::LocalTime stamp;
    };
    for (const Case& c : {Case{"FRESH.NOW", {2026, 12, 22, 9, 59, 30}},
                          Case{"OUTDATED.NOW", {2026, 12, 22, 9, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        WriteConfig(std::string("[NODRIX]\nLog = Yes\nMaxSemaAge = 1\nNodrixSema = ") + c.name +
                    "\n");
        bbs_test::WriteFile(share_ / c.name);
        bbs_test::StampFile(share_ / c.name, c.stamp);
        ASSERT_EQ(StampAt(*a_ / c.name), UtcSeconds(c.stamp));
        ASSERT_TRUE(fs::remove(*b_ / c.name));
        EXPECT_EQ(StampAt(*a_ / c.name), UtcSeconds(c.stamp)) << "the mount forgot the file";

        const fs::path log = scratch_ / (std::string(c.name) + ".log");
        const auto run = RunNode(a_->path(), log, 5);
        EXPECT_EQ(bbs_test::SummaryValue(run.out, "logged off"), "no") << bbs_test::ReadWholeFile(log);
        const auto lines = LogLinesOf(log);
        EXPECT_FALSE(HoldsStart(lines, "Unable to remove")) << bbs_test::ReadWholeFile(log);
        EXPECT_FALSE(HoldsStart(lines, "Outdated file")) << bbs_test::ReadWholeFile(log);
        EXPECT_TRUE(ClaimsIn(share_).empty());
    }
}

// The operator deletes the static semaphore; machine a's mount keeps showing it. The next
// event on a must keep its caller.
TEST_F(ServerTruth, ADeletedStaticSemaphoreLogsNobodyOffAtTheNextEvent) {
    WriteConfig("[NODRIX]\nLog = Yes\nNodrixEVERSema = NODRIX.EVR\n");
    bbs_test::WriteFile(share_ / "NODRIX.EVR");
    bbs_test::StampFile(share_ / "NODRIX.EVR", {2026, 12, 22, 9, 50, 0});
    const auto before = RunNode(a_->path(), scratch_ / "a1.log");
    ASSERT_EQ(bbs_test::SummaryValue(before.out, "logged off"), "yes") << before.out;
    ASSERT_TRUE(Holds(LogLinesOf(scratch_ / "a1.log"), LogOffLine(*a_, "NODRIX.EVR")));

    fs::remove(share_ / "NODRIX.EVR");  // the operator, on the server
    EXPECT_EQ(StampAt(*a_ / "NODRIX.EVR"), UtcSeconds({2026, 12, 22, 9, 50, 0}))
        << "the mount forgot the file";
    const fs::path log = scratch_ / "a2.log";
    const auto after = RunNode(a_->path(), log, 3);
    EXPECT_EQ(bbs_test::SummaryValue(after.out, "logged off"), "no") << bbs_test::ReadWholeFile(log);
    EXPECT_EQ(bbs_test::SummaryValue(after.out, "runs"), "3");
}

// A node killed right after it claimed the semaphore, which another machine had stamped a
// minute ahead just before the claim: the claim is not lost. Another node's sweep puts it back
// (at its second sweep, ten events in), waits for the stamp, and logs its caller off then.
TEST_F(ServerTruth, AClaimLeftByAKilledNodeIsPutBackAndActedOnAtItsStamp) {
    WriteConfig("[NODRIX]\nresident = Yes\nLog = Yes\n");
    bbs_test::WriteFile(share_ / kSemaphore);
    bbs_test::StampFile(share_ / kSemaphore, {2026, 12, 22, 9, 59, 0});
    const std::time_t ahead = UtcSeconds({2026, 12, 22, 10, 1, 0});
    const auto killed = RunNode(a_->path(), scratch_ / "killed.log", 1, kPinned,
                                {"LD_PRELOAD=" KILL_AFTER_CLAIM_PRELOAD,
                                 "CLAIM_RESTAMP=" + std::to_string(ahead),
                                 "ASAN_OPTIONS=verify_asan_link_order=0"});
    // bbshost's worker, where the module runs, is the process killed; bbshost says so.
    ASSERT_EQ(killed.exitCode, 3) << "the node was not killed: " << killed.out << killed.err;
    ASSERT_NE(killed.err.find("ended by SIGKILL"), std::string::npos) << killed.err;
    ASSERT_FALSE(fs::exists(share_ / kSemaphore));
    ASSERT_EQ(ClaimsIn(share_).size(), 1u);

    const fs::path log = scratch_ / "b.log";
    const auto node = RunNode(b_->path(), log, 200);
    ASSERT_EQ(bbs_test::SummaryValue(node.out, "logged off"), "yes") << bbs_test::ReadWholeFile(log);
    // Events run at 10:00:00, 10:00:01, ...: the one at 10:01:00 is the 61st.
    EXPECT_EQ(bbs_test::SummaryValue(node.out, "runs"), "61") << bbs_test::ReadWholeFile(log);
    const auto lines = LogLinesOf(log);
    EXPECT_TRUE(Holds(lines, "DUZI-3-activation in 50 seconds")) << bbs_test::ReadWholeFile(log);
    EXPECT_TRUE(Holds(lines, LogOffLine(*b_))) << bbs_test::ReadWholeFile(log);
    EXPECT_TRUE(HoldsStart(LogLinesOf(log, "host"), "[" + (b_->path() / kSemaphore).string() +
                                                        "] put back from [.claimed-"))
        << bbs_test::ReadWholeFile(log);
    EXPECT_FALSE(fs::exists(share_ / kSemaphore));
    EXPECT_TRUE(ClaimsIn(share_).empty());
}

// vok places a new semaphore by a link (sshfs refuses renameat2's flags) whose answer says
// nothing sure of what the server did. vok's line must be true: OK only when the file was
// placed, and a failed line without a word on standard error only when it was not.
struct LinkAnswer {
    const char* answer;
    bool placed;            // the link was made
    bool standsAfterwards;  // the file is there after vok (not deleted by another machine)
    bool reportedOk;
    bool warned;            // the "may have been placed" line on standard error
    bool local = false;     // vok in the served directory itself (ext4 here), not on a mount
    bool unnamed = false;   // local: the new file made without a name, and that link answered
};

void PrintTo(const LinkAnswer& c, std::ostream* out) { *out << c.answer; }

class VokLinkAnswer : public ServerTruth, public ::testing::WithParamInterface<LinkAnswer> {};

TEST_P(VokLinkAnswer, TheResultLineIsTrue) {
    const LinkAnswer& c = GetParam();
    const auto run = RunVok(kSemaphore, "0",
                            {"LD_PRELOAD=" LINK_ANSWER_PRELOAD, std::string("LINK_ANSWER=") + c.answer,
                             "ASAN_OPTIONS=verify_asan_link_order=0",
                             c.unnamed ? "LINK_ANSWER_UNNAMED=1" : "LINK_ANSWER_UNNAMED"},
                            c.local ? share_ : vok_->path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const bool ok =
        run.out.find(bbs_test::VokResultLine(bbs_test::kVokOk, kSemaphore)) != std::string::npos;
    const bool failed = run.out.find(bbs_test::kVokFailed.text) != std::string::npos;
    const bool warned = run.err.find("vok: NODRIX.NOW: may have been placed") != std::string::npos;
    EXPECT_EQ(ok, c.reportedOk) << run.out << run.err;
    EXPECT_EQ(failed, !c.reportedOk) << run.out << run.err;
    EXPECT_EQ(warned, c.warned) << run.err;
    EXPECT_FALSE(ok && !c.placed) << "OK for a file that was not placed";
    EXPECT_FALSE(failed && !warned && c.placed) << "a plain failure for a file that was placed";
    EXPECT_EQ(fs::exists(share_ / kSemaphore), c.standsAfterwards);
    EXPECT_TRUE(ClaimsIn(share_).empty());
    // No private file of vok's is left behind.
    for (const auto& entry : fs::directory_iterator(share_)) {
        EXPECT_EQ(entry.path().filename().string().rfind('.', 0), std::string::npos)
            << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VokLinkAnswer,
    ::testing::Values(LinkAnswer{"made-enoent", true, true, true, false},
                      LinkAnswer{"made-deleted-enoent", true, false, true, false},
                      // sshfs counts one link whatever the server has: the answer lost, vok
                      // cannot tell, and says so.
                      LinkAnswer{"made-eio", true, true, false, true},
                      LinkAnswer{"refused-eio", false, false, false, true},
                      // A local file system counts the links: the second name says placed.
                      LinkAnswer{"made-eio", true, true, true, false, true},
                      LinkAnswer{"made-deleted-enoent", true, false, true, false, true},
                      // A file without a name has no link until one is made: its own count
                      // settles the answer.
                      LinkAnswer{"made-eio", true, true, true, false, true, true},
                      LinkAnswer{"refused-eio", false, false, false, false, true, true}),
    [](const ::testing::TestParamInfo<LinkAnswer>& c) {
        std::string name = c.param.local ? "Local" : "";
        if (c.param.unnamed) name += "Unnamed";
        for (const char* p = c.param.answer; *p != '\0'; ++p) {
            if (*p != '-') name += *p;
        }
        return name;
    });

// vok on the mount (FUSE makes no file without a name), held in the stamp of the private file
// it makes there (a preload waits in futimens): the hidden file stands on the server, and a
// signal that ends vok removes it there; only SIGKILL leaves it.
TEST_F(ServerTruth, VokEndedBySignalOnTheMountLeavesNoPrivateFileOnTheServer) {
    const rlimit noCore{0, 0};  // SIGQUIT dumps core: none is to land in the share
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(share_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };
    for (const auto& [title, signal] : {std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGQUIT", SIGQUIT},
                                        std::pair{"SIGUSR1", SIGUSR1}, std::pair{"SIGALRM", SIGALRM},
                                        std::pair{"SIGKILL", SIGKILL}}) {
        SCOPED_TRACE(title);
        const fs::path started = scratch_ / "started";
        fs::remove(started);
        const pid_t vok = bbs_test::StartProgramInto(
            {VOK_PROGRAM, "NEW.SEM", "60"}, vok_->path(),
            {"TZ=UTC", std::string("DOS_CLOCK=") + kPinned, "LD_PRELOAD=" SLOW_STAMP_PRELOAD,
             "SLOW_STAMP_STARTED=" + started.string(),
             "SLOW_STAMP_GO=" + (scratch_ / "go").string(),
             "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"},
            scratch_ / "vok.out", scratch_ / "vok.err");
        ASSERT_GT(vok, 0);
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (!fs::exists(started)) {
            ASSERT_LT(Clock::now(), deadline) << "vok never stamped";
            std::this_thread::sleep_for(milliseconds(2));
        }
        const std::vector<std::string> held = entries();
        ASSERT_EQ(held.size(), 1u);
        ASSERT_EQ(held[0].front(), '.') << held[0];
        ASSERT_EQ(kill(vok, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(vok, &status, 0), vok);
        ASSERT_TRUE(WIFSIGNALED(status)) << "vok ended with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        // sshfs keeps a file deleted while open under a hidden name of its own until the file
        // is released, which the kernel sends on after vok has ended.
        const auto released = Clock::now() + std::chrono::seconds(5);
        while (signal != SIGKILL && !entries().empty() && Clock::now() < released) {
            std::this_thread::sleep_for(milliseconds(5));
        }
        if (signal != SIGKILL) std::cout << title << ": the share emptied "
                  << std::chrono::duration_cast<milliseconds>(Clock::now() - released +
                                                              std::chrono::seconds(5))
                         .count()
                  << " ms after vok ended\n";
        EXPECT_EQ(entries(), signal == SIGKILL ? held : std::vector<std::string>{});
        for (const std::string& name : entries()) fs::remove(share_ / name);
    }
}

// A node's host path on a mount that goes away (the mount point stays, an empty directory of
// the machine's own) and comes back: a line in the log and on standard error each time, and
// the node runs on and acts on a semaphore after the mount is back.
TEST_F(ServerTruth, AHostPathWhoseMountGoesAwaySaysSoAndAgainWhenItIsBack) {
    WriteConfig("[NODRIX]\nresident = Yes\n");
    extra_ = Mount("node");
    ASSERT_TRUE(extra_->Mounted()) << extra_->Problem();
    const fs::path point = extra_->path();
    const fs::path log = scratch_ / "node.log";
    const fs::path out = scratch_ / "node.out";
    nodes_.push_back(std::make_unique<ChildProcess>(NodeCommand(point, log, 600, true),
                                                    scratch_.path(),
                                                    std::vector<std::string>{"TZ=UTC", "DOS_CLOCK"},
                                                    out));
    ChildProcess& node = *nodes_.back();
    // Waits (bounded) for a host line that begins with start, in the log and in the output.
    const auto waitFor = [&](const std::string& start) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline && node.Running() &&
               !(HoldsStart(LogLinesOf(log, "host"), start) &&
                 node.Output().find("bbshost: " + start) != std::string::npos)) {
            std::this_thread::sleep_for(milliseconds(20));
        }
        return HoldsStart(LogLinesOf(log, "host"), start) &&
               node.Output().find("bbshost: " + start) != std::string::npos;
    };
    const auto started = Clock::now() + std::chrono::seconds(10);
    while (!Holds(LogLinesOf(log), "NODRIX 1.00.s resident.") && Clock::now() < started) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_TRUE(Holds(LogLinesOf(log), "NODRIX 1.00.s resident.")) << node.Output();

    const std::string head = "host path " + point.string() + "/: ";
    extra_.reset();  // unmounted: the bare mount point is left
    ASSERT_TRUE(fs::is_directory(point));
    EXPECT_TRUE(waitFor(head + "another device")) << bbs_test::ReadWholeFile(log) << node.Output();
    EXPECT_TRUE(node.Running());

    extra_ = Mount("node");
    ASSERT_TRUE(extra_->Mounted()) << extra_->Problem();
    EXPECT_TRUE(waitFor(head + "back")) << bbs_test::ReadWholeFile(log) << node.Output();
    const auto hostLines = LogLinesOf(log, "host");
    EXPECT_EQ(std::count_if(hostLines.begin(), hostLines.end(),
                            [&](const std::string& l) { return l.rfind(head, 0) == 0; }),
              2)
        << bbs_test::ReadWholeFile(log);

    bbs_test::WriteFile(share_ / kSemaphore);  // now, on the server; the node's clock is real
    EXPECT_TRUE(node.WaitFor(milliseconds(4000))) << "the node did not act after the remount";
    EXPECT_TRUE(Holds(LogLinesOf(log), LogOffLine(*extra_))) << bbs_test::ReadWholeFile(log);
}

}  // namespace
