// Nodes on several machines that share the host path over a network file system. One directory
// is served by an ssh server of the test's own on 127.0.0.1 and mounted three times with sshfs
// (default caching): each mount stands for a machine. Two run a node each (bbshost with NODRIX),
// the third runs vok. The caches of each mount are what make this differ from one machine: a
// directory's stamps and listing are served up to 20 s old, while a plain stat of a name asks
// the server at once; and a name another machine deleted still looks present for a while.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/netfs/loopback_share.h"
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
using bbs_test::ProgramRun;
using bbs_test::RunProgram;
using bbs_test::UtcSeconds;
using netfs_test::SshfsMount;

constexpr const char* kPinned = "2026-12-22 10:00:00";
// An environment entry that removes a DOS clock pinned in the test's own environment: the
// program reads the real clock.
constexpr const char* kRealClock = "DOS_CLOCK";
constexpr const char* kSemaphore = "NODRIX.NOW";
// A node runs every second; a semaphore must be acted on at the first event after a plain stat
// on the node's mount sees it, so within one period, plus what a loaded machine adds to
// starting an event and ending the session.
constexpr milliseconds kEvery{1000};
constexpr milliseconds kBound = kEvery + milliseconds(1000);
// A round without a logoff is given up after this; today's fault shows as about 20 s or never.
constexpr milliseconds kGiveUp{6000};
// After a logoff the other node is watched this long (more than one of its events): it must
// not log its caller off too.
constexpr milliseconds kQuiet{1500};
constexpr int kRounds = 10;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool Exists(const fs::path& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The share served by the loopback ssh server and its mounts: "node1" and "node2" for the
// nodes' machines, "vok" for the machine that sets the semaphores.
class SeveralMachines : public netfs_test::LoopbackShare {
protected:
    SeveralMachines() : LoopbackShare({{"node1", &node1_}, {"node2", &node2_}, {"vok", &vok_}}) {}

    void TearDown() override {
        // Nodes first (they hold the mounts busy), then the mounts, then the server.
        nodes_.clear();
        extraMounts_.clear();
        LoopbackShare::TearDown();
    }

    // vok NAME MINUTES on the vok machine, in the mounted directory; clock pinned unless empty.
    ProgramRun RunVok(const std::string& name, const std::string& minutes,
                      const std::string& clock = kPinned,
                      const std::vector<std::string>& more = {}) {
        std::vector<std::string> env = {"TZ=UTC",
                                        clock.empty() ? kRealClock : "DOS_CLOCK=" + clock};
        env.insert(env.end(), more.begin(), more.end());
        return RunProgram({VOK_PROGRAM, name, minutes}, vok_->path(), env);
    }

    void WriteConfig(const std::string& text) { bbs_test::WriteFile(scratch_ / "bbs.ini", text); }

    // bbshost with NODRIX over the host path; each session keeps its own log.
    std::vector<std::string> NodeCommand(const fs::path& hostPath, const std::string& caller,
                                         const fs::path& log, int runs, bool every) const {
        std::vector<std::string> args = {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path",
                                         hostPath.string() + "/", "--caller", caller,
                                         "--config", (scratch_ / "bbs.ini").string(), "--log",
                                         log.string(), "--runs", std::to_string(runs)};
        if (every) args.insert(args.end(), {"--every", "1"});
        return args;
    }

    // One session with the DOS clock pinned, run to its end.
    ProgramRun RunNodeOnce(const fs::path& hostPath, const fs::path& log) {
        return RunProgram(NodeCommand(hostPath, "John Doe", log, 1, false), scratch_.path(),
                          {"TZ=UTC", std::string("DOS_CLOCK=") + kPinned});
    }

    SshfsMount* node1_ = nullptr;
    SshfsMount* node2_ = nullptr;
    SshfsMount* vok_ = nullptr;
    std::vector<std::unique_ptr<SshfsMount>> extraMounts_;
    std::vector<std::unique_ptr<ChildProcess>> nodes_;
};

// A node that runs in real time, every second, until it logs its caller off.
struct Node {
    const SshfsMount* mount = nullptr;
    std::string caller;
    int sessions = 0;
    fs::path log;
    ChildProcess* session = nullptr;
    long unableBefore = 0;  // "Unable to remove" lines of the session before this round
};

TEST_F(SeveralMachines, TenRoundsOfOneLogoffEachWithinABoundOfAPlainStat) {
    WriteConfig("[NODRIX]\nresident = Yes\n");
    std::vector<Node> nodes = {{node1_, "Caller One", 0, {}, nullptr},
                              {node2_, "Caller Two", 0, {}, nullptr}};
    std::ostringstream figures;

    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The node that logged its caller off last round starts a new session; the other one
        // has been running all along, with what its directory cache holds.
        for (Node& node : nodes) {
            if (node.session != nullptr && node.session->Running()) continue;
            node.log = scratch_ / (node.caller.substr(7) + "-" + std::to_string(++node.sessions) + ".log");
            node.unableBefore = 0;
            nodes_.push_back(std::make_unique<ChildProcess>(
                NodeCommand(node.mount->path(), node.caller, node.log, 600, true), scratch_.path(),
                std::vector<std::string>{"TZ=UTC", kRealClock}, fs::path(node.log.string() + ".out")));
            node.session = nodes_.back().get();
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (!Holds(bbs_test::LogLinesOf(node.log), "NODRIX 1.00.s resident.") &&
                   node.session->Running() && Clock::now() < deadline) {
                std::this_thread::sleep_for(milliseconds(10));
            }
            ASSERT_TRUE(node.session->Running()) << node.session->Output();
            ASSERT_TRUE(Holds(bbs_test::LogLinesOf(node.log), "NODRIX 1.00.s resident."))
                << node.caller << " did not start within 10 s";
        }
        // Another program on each node's machine reads the directory.
        for (const Node& node : nodes) {
            const auto listed = RunProgram({"/bin/ls", "-la", node.mount->path().string()}, "/");
            ASSERT_EQ(listed.exitCode, 0) << listed.out << listed.err;
        }
        // The semaphore comes from the third machine, stamped now by the real clock: the nodes
        // run in real time, since what is measured is how soon they see it.
        const auto made = RunVok(kSemaphore, "0", "");
        ASSERT_FALSE(made.timedOut);
        EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
        const bool stamped = made.out.find(bbs_test::VokResultLine(bbs_test::kVokOk, "NODRIX.NOW")) != std::string::npos;
        EXPECT_TRUE(stamped) << "vok did not make the semaphore:\n" << made.out << made.err;
        if (stamped) {
            EXPECT_TRUE(Exists(share_ / kSemaphore));
        } else {
            // Failed already; the file server makes the semaphore instead, so that the round
            // still shows what the nodes make of it.
            bbs_test::WriteFile(share_ / kSemaphore);
        }
        const auto madeAt = Clock::now();

        // Watch when a plain stat on each node's mount sees it, and when a node's session ends.
        std::vector<Clock::time_point> seen(nodes.size()), ended(nodes.size());
        std::vector<bool> hasSeen(nodes.size()), hasEnded(nodes.size());
        Clock::time_point firstEnd{};
        bool anyEnded = false;
        while (Clock::now() < madeAt + kGiveUp && !(anyEnded && Clock::now() > firstEnd + kQuiet)) {
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                if (!hasSeen[i] && Exists(nodes[i].mount->path() / kSemaphore)) {
                    hasSeen[i] = true;
                    seen[i] = Clock::now();
                }
                if (!hasEnded[i] && !nodes[i].session->Running()) {
                    hasEnded[i] = true;
                    ended[i] = Clock::now();
                    if (!anyEnded) firstEnd = ended[i];
                    anyEnded = true;
                }
            }
            std::this_thread::sleep_for(milliseconds(5));
        }

        int logoffs = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const Node& node = nodes[i];
            const std::string logoff = node.caller + " logged out, [" +
                                       (node.mount->path() / kSemaphore).string() + "] found!";
            const bool loggedOff = Holds(bbs_test::LogLinesOf(node.log), logoff);
            EXPECT_EQ(hasEnded[i], loggedOff) << node.caller << ":\n" << node.session->Output();
            if (!hasEnded[i]) {
                // The node that lost the race logs at most one "Unable to remove" in the round
                // (when it judged the file fresh at the same moment): its mount may go on
                // showing the deleted file, but what it acts on comes from the server.
                const auto lines = bbs_test::LogLinesOf(node.log);
                const auto unable = std::count(lines.begin(), lines.end(),
                                               "Unable to remove [NODRIX.NOW]! No further action!");
                EXPECT_LE(unable - nodes[i].unableBefore, 1) << node.caller << " in round " << round;
                nodes[i].unableBefore = unable;
                figures << "round " << round << ": " << node.caller << " kept its caller; "
                        << unable << " 'Unable to remove' lines in this session so far\n";
                continue;
            }
            ++logoffs;
            EXPECT_EQ(node.session->ExitCode(), 0);
            EXPECT_EQ(bbs_test::SummaryValue(node.session->Output(), "logged off"), "yes");
            // A node that acts before the plain stat here sees the file is within the bound.
            const auto from = hasSeen[i] && seen[i] < ended[i] ? seen[i] : ended[i];
            EXPECT_LE(ended[i] - from, kBound)
                << node.caller << " logged off " << Seconds(ended[i] - from)
                << " s after a plain stat on its mount saw the semaphore";
            figures << "round " << round << (stamped ? ": vok done" : ": made on the server")
                    << ", plain stat saw it after "
                    << (hasSeen[i] ? Seconds(seen[i] - madeAt) : -1.0) << " s, "
                    << node.caller << " logged off after " << Seconds(ended[i] - madeAt) << " s\n";
        }
        EXPECT_EQ(logoffs, 1) << "logoffs in round " << round << " (given up after "
                              << Seconds(kGiveUp) << " s; a plain stat saw the semaphore after "
                              << (hasSeen[0] ? Seconds(seen[0] - madeAt) : -1.0) << " s on node1, "
                              << (hasSeen[1] ? Seconds(seen[1] - madeAt) : -1.0) << " s on node2)";
        if (logoffs == 0) {
            // Left for nobody: cleared on the server so the next round starts as this one did.
            fs::remove(share_ / kSemaphore);
        } else {
            EXPECT_FALSE(Exists(share_ / kSemaphore)) << "the logoff left the semaphore";
        }
    }
    std::cout << figures.str();
}

// A node that asks for its semaphore in another case than vok wrote it (NodrixSema in lower
// case, vok's NODRIX.NOW in the upper case DOS writes) after its machine has read the
// directory: the mount goes on serving the older listing for a while, yet the node acts within
// the same bound, since the upper-case spelling is asked of the host too.
TEST_F(SeveralMachines, ASemaphoreAskedForInAnotherCaseIsActedOnWithinTheBound) {
    WriteConfig("[NODRIX]\nresident = Yes\nNodrixSema = nodrix.now\n");
    const fs::path log = scratch_ / "lower.log";
    nodes_.push_back(std::make_unique<ChildProcess>(
        NodeCommand(node1_->path(), "Caller Lower", log, 600, true), scratch_.path(),
        std::vector<std::string>{"TZ=UTC", kRealClock}, fs::path(log.string() + ".out")));
    ChildProcess& node = *nodes_.back();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!Holds(bbs_test::LogLinesOf(log), "NODRIX 1.00.s resident.") && node.Running() &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(node.Running()) << node.Output();
    ASSERT_TRUE(Holds(bbs_test::LogLinesOf(log), "NODRIX 1.00.s resident."));
    // Another program on the node's machine reads the directory.
    const auto listed = RunProgram({"/bin/ls", "-la", node1_->path().string()}, "/");
    ASSERT_EQ(listed.exitCode, 0) << listed.out << listed.err;

    const auto made = RunVok(kSemaphore, "0", "");
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    ASSERT_NE(made.out.find(bbs_test::VokResultLine(bbs_test::kVokOk, "NODRIX.NOW")), std::string::npos) << made.out;
    const auto madeAt = Clock::now();
    Clock::time_point seen{}, ended{};
    bool hasSeen = false;
    while (node.Running() && Clock::now() < madeAt + kGiveUp) {
        if (!hasSeen && Exists(node1_->path() / kSemaphore)) {
            hasSeen = true;
            seen = Clock::now();
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    ended = Clock::now();
    ASSERT_FALSE(node.Running()) << "the node kept its caller for " << Seconds(kGiveUp)
                                 << " s after vok made the semaphore";
    EXPECT_EQ(bbs_test::SummaryValue(node.Output(), "logged off"), "yes") << node.Output();
    const auto from = hasSeen && seen < ended ? seen : ended;
    EXPECT_LE(ended - from, kBound) << "logged off " << Seconds(ended - from)
                                    << " s after a plain stat on its mount saw the semaphore";
    std::cout << "another case: logged off " << Seconds(ended - madeAt) << " s after vok\n";
    EXPECT_FALSE(Exists(share_ / kSemaphore)) << "the logoff left the semaphore";
}

// vok makes a file, another machine deletes it, vok runs again: the vok machine's mount still
// shows the file for a while, the server has it no more. vok must make it anew.
TEST_F(SeveralMachines, VokRecreatesAFileThatAnotherMachineDeleted) {
    fs::create_directory(share_ / "X");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const auto first = RunVok("X\\F.TXT", "0");
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
        ASSERT_NE(first.out.find(bbs_test::VokResultLine(bbs_test::kVokOk, "X\\F.TXT")), std::string::npos)
            << first.out << first.err;
        ASSERT_TRUE(Exists(share_ / "X" / "F.TXT"));

        ASSERT_TRUE(fs::remove(*node1_ / "X" / "F.TXT"));
        ASSERT_FALSE(Exists(share_ / "X" / "F.TXT"));

        const auto again = RunVok("X\\F.TXT", "-30");
        ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
        EXPECT_NE(again.out.find(bbs_test::VokResultLine(bbs_test::kVokOk, "X\\F.TXT")), std::string::npos)
            << again.out << again.err;
        EXPECT_TRUE(Exists(share_ / "X" / "F.TXT"));
        EXPECT_EQ(bbs_test::ModifiedAt(share_ / "X" / "F.TXT"), UtcSeconds({2026, 12, 22, 9, 30, 0}));
        fs::remove(share_ / "X" / "F.TXT");
    }
}

// Preloaded into vok, the stamp calls act as the smbnetfs client does: an omitted time makes
// them report success and set nothing. vok may report OK only for a stamp that was set, and a
// semaphore set an hour ahead must then wait the hour.
TEST_F(SeveralMachines, StampIgnoredForAnOmittedTimeIsNeverReportedAsOk) {
    bbs_test::WriteFile(share_ / kSemaphore);
    bbs_test::StampFile(share_ / kSemaphore, {2026, 12, 22, 9, 0, 0});
    const std::time_t before = bbs_test::ModifiedAt(share_ / kSemaphore);

    const auto run = RunVok(kSemaphore, "60", kPinned,
                            {"LD_PRELOAD=" UTIME_OMIT_IGNORED_LIBRARY,
                             // The sanitizer runtime accepts a library loaded ahead of it.
                             "ASAN_OPTIONS=verify_asan_link_order=0"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::time_t after = bbs_test::ModifiedAt(share_ / kSemaphore);
    const bool reportedOk = run.out.find(bbs_test::VokResultLine(bbs_test::kVokOk, "NODRIX.NOW")) != std::string::npos;
    EXPECT_FALSE(reportedOk && after == before)
        << "vok reported OK for a stamp that was never set:\n" << run.out << run.err;
    EXPECT_TRUE(reportedOk) << run.out << run.err;
    EXPECT_EQ(after, UtcSeconds({2026, 12, 22, 11, 0, 0}));

    WriteConfig("[NODRIX]\nLog = Yes\n");
    const auto log = scratch_ / "node.log";
    const auto node = RunNodeOnce(node1_->path(), log);
    ASSERT_EQ(node.exitCode, 0) << node.out << node.err;
    EXPECT_EQ(bbs_test::SummaryValue(node.out, "logged off"), "no");
    EXPECT_TRUE(Holds(bbs_test::LogLinesOf(log), "DUZI-3-activation in 3600 seconds"))
        << bbs_test::ReadWholeFile(log);
    EXPECT_TRUE(Exists(share_ / kSemaphore));
}

// Mount points named as admins name them: an address, a version, a blank. The host path is
// the host's own; only the semaphore's name is a DOS name.
struct MountPoint {
    const char* what;
    const char* path;
};

void PrintTo(const MountPoint& point, std::ostream* out) { *out << point.path; }

class HostPathOnAMount : public SeveralMachines, public ::testing::WithParamInterface<MountPoint> {};

TEST_P(HostPathOnAMount, WithComponentsDosCannotHoldStillFindsTheSemaphore) {
    extraMounts_.push_back(Mount(GetParam().path));
    const SshfsMount& mount = *extraMounts_.back();
    ASSERT_TRUE(mount.Mounted()) << mount.Problem();

    const auto made = RunVok(kSemaphore, "0");
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    ASSERT_TRUE(Exists(share_ / kSemaphore));

    WriteConfig("[NODRIX]\nLog = Yes\n");
    const auto log = scratch_ / "node.log";
    const auto node = RunNodeOnce(mount.path(), log);
    ASSERT_EQ(node.exitCode, 0) << node.out << node.err;
    EXPECT_EQ(bbs_test::SummaryValue(node.out, "logged off"), "yes") << bbs_test::ReadWholeFile(log);
    EXPECT_TRUE(Holds(bbs_test::LogLinesOf(log), "John Doe logged out, [" +
                                                     (mount.path() / kSemaphore).string() + "] found!"))
        << bbs_test::ReadWholeFile(log);
    EXPECT_FALSE(Exists(share_ / kSemaphore));
}

INSTANTIATE_TEST_SUITE_P(MountPoints, HostPathOnAMount,
                         ::testing::Values(MountPoint{"Address", "mnt/127.0.0.1/bbs"},
                                           MountPoint{"Version", "srv/bbs.v1.2/nodes"},
                                           MountPoint{"Blank", "srv/my bbs"}),
                         [](const ::testing::TestParamInfo<MountPoint>& point) {
                             return std::string(point.param.what);
                         });

}  // namespace
