// A file server's answer lost in flight at the claim of a semaphore or at the delete of the
// claim: one directory served by an ssh server of the test's own, the node's host path an sshfs
// mount of it. A preload in the node's process makes the call at the server (or not), then
// kills the mount's ssh client, so the connection to the server is gone with the answer, and
// answers EIO. With
// sshfs's reconnect the server answers again at once, and the lost answer is settled in the
// call; without it the mount is gone past the settle bound, and the claim recorded is settled
// when the mount is back. Every round: exactly one logoff, no order lost, no claim left.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/netfs/loopback_share.h"
#include "tests/netfs/share_state.h"
#include "tests/netfs/sshfs_mount.h"
#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using bbs_test::LogLinesOf;
using netfs_test::ClaimsIn;

constexpr const char* kPinned = "2026-12-22 10:00:00";
constexpr const char* kSemaphore = "NODRIX.NOW";
constexpr const char* kUnable = "Unable to remove [NODRIX.NOW]! No further action!";

bool AnyStarts(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

bool AnyHolds(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

long CountOf(const std::vector<std::string>& lines, const std::string& start) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

class LostAnswer : public netfs_test::LoopbackShare {
protected:
    LostAnswer() : LoopbackShare({}) {}

    void TearDown() override {
        node_.reset();
        mount_.reset();
        LoopbackShare::TearDown();
    }

    std::vector<std::string> NodeCommand(const fs::path& log, int runs, bool every) const {
        std::vector<std::string> args = {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path",
                                         mount_->path().string() + "/", "--caller", "John Doe",
                                         "--config", (scratch_ / "bbs.ini").string(), "--log",
                                         log.string(), "--runs", std::to_string(runs)};
        if (every) args.insert(args.end(), {"--every", "1"});
        return args;
    }

    std::vector<std::string> Preload(const std::string& call, bool made) const {
        const std::string client = netfs_test::SshClientOf(mount_->path());
        EXPECT_FALSE(client.empty()) << "no ssh client for " << mount_->path();
        return {"LD_PRELOAD=" LOST_ANSWER_PRELOAD, "LOST_ANSWER_CALL=" + call,
                std::string("LOST_ANSWER_MADE=") + (made ? "1" : "0"), "LOST_ANSWER_KILL=" + client,
                "LOST_ANSWER_SERVER_DIR=" + share_.string(),
                "ASAN_OPTIONS=verify_asan_link_order=0"};
    }

    std::string LogOffLine() const {
        return "John Doe logged out, [" + (mount_->path() / kSemaphore).string() + "] found!";
    }

    std::unique_ptr<netfs_test::SshfsMount> mount_;
    std::unique_ptr<bbs_test::ChildProcess> node_;
};

// sshfs's reconnect: the server answers the next question, and the node settles the lost answer
// in the call, whatever it hid: one logoff at that very event.
TEST_F(LostAnswer, SettledInTheCallWhenTheServerAnswersAgain) {
    struct Case {
        const char* call;
        bool made;
    };
    for (const Case& c : {Case{"unlinkat", true}, Case{"unlinkat", false}, Case{"renameat", true},
                          Case{"renameat", false}}) {
        SCOPED_TRACE(std::string(c.call) + (c.made ? ", made" : ", not made"));
        mount_ = Mount("node", "reconnect");
        ASSERT_TRUE(mount_->Mounted()) << mount_->Problem();
        bbs_test::WriteFile(scratch_ / "bbs.ini", "[NODRIX]\nLog = Yes\n");
        bbs_test::WriteFile(share_ / kSemaphore);
        bbs_test::StampFile(share_ / kSemaphore, {2026, 12, 22, 9, 59, 0});
        const fs::path log = scratch_ / (std::string(c.call) + (c.made ? "-made" : "-not") + ".log");
        std::vector<std::string> env = {"TZ=UTC", std::string("DOS_CLOCK=") + kPinned};
        for (const std::string& e : Preload(c.call, c.made)) env.push_back(e);

        const auto began = Clock::now();
        const auto run = bbs_test::RunProgram(NodeCommand(log, 1, false), scratch_.path(), env);
        std::cout << c.call << (c.made ? ", made" : ", not made") << ": the session of one event took "
                  << std::chrono::duration_cast<milliseconds>(Clock::now() - began).count() << " ms\n";

        EXPECT_EQ(bbs_test::SummaryValue(run.out, "logged off"), "yes")
            << bbs_test::ReadWholeFile(log) << run.out << run.err << " exit " << run.exitCode;
        EXPECT_EQ(CountOf(LogLinesOf(log), "John Doe logged out"), 1) << bbs_test::ReadWholeFile(log);
        EXPECT_TRUE(AnyStarts(LogLinesOf(log), LogOffLine())) << bbs_test::ReadWholeFile(log);
        EXPECT_FALSE(AnyStarts(LogLinesOf(log), kUnable)) << bbs_test::ReadWholeFile(log);
        EXPECT_TRUE(AnyHolds(LogLinesOf(log, "host"), "was lost; settled by asking the file server again"))
            << bbs_test::ReadWholeFile(log);
        EXPECT_FALSE(fs::exists(share_ / kSemaphore));
        EXPECT_TRUE(ClaimsIn(share_).empty());
        mount_.reset();
    }
}

// No reconnect: the killed connection ends sshfs, and the mount is gone (its bare mount point
// left) past the settle bound. The claim's delete, made at the server, is counted as done (one
// logoff) and the session's end says it could not be settled; the claim, made with its answer
// lost, is recorded and put back once the mount is back, and a later event acts on it once.
TEST_F(LostAnswer, RecordedWhenTheServerIsGonePastTheBoundAndSettledWhenItIsBack) {
    bbs_test::WriteFile(scratch_ / "bbs.ini", "[NODRIX]\nresident = Yes\nLog = Yes\n");
    {
        SCOPED_TRACE("the claim's delete");
        mount_ = Mount("node");
        ASSERT_TRUE(mount_->Mounted()) << mount_->Problem();
        bbs_test::WriteFile(share_ / kSemaphore);
        bbs_test::StampFile(share_ / kSemaphore, {2026, 12, 22, 9, 59, 0});
        const fs::path log = scratch_ / "delete.log";
        std::vector<std::string> env = {"TZ=UTC", std::string("DOS_CLOCK=") + kPinned};
        for (const std::string& e : Preload("unlinkat", true)) env.push_back(e);

        const auto run = bbs_test::RunProgram(NodeCommand(log, 1, false), scratch_.path(), env);

        EXPECT_EQ(bbs_test::SummaryValue(run.out, "logged off"), "yes") << bbs_test::ReadWholeFile(log);
        EXPECT_EQ(CountOf(LogLinesOf(log), "John Doe logged out"), 1) << bbs_test::ReadWholeFile(log);
        const auto host = LogLinesOf(log, "host");
        EXPECT_TRUE(AnyHolds(host, "recorded, to be settled at the next event")) << bbs_test::ReadWholeFile(log);
        EXPECT_TRUE(AnyHolds(host, "could not be settled before the session's end")) << bbs_test::ReadWholeFile(log);
        EXPECT_FALSE(fs::exists(share_ / kSemaphore));
        EXPECT_TRUE(ClaimsIn(share_).empty());
        mount_.reset();
    }
    {
        SCOPED_TRACE("the claim");
        mount_ = Mount("node");
        ASSERT_TRUE(mount_->Mounted()) << mount_->Problem();
        bbs_test::WriteFile(share_ / kSemaphore);  // now: the node's clock is real
        const fs::path log = scratch_ / "claim.log";
        std::vector<std::string> env = {"TZ=UTC", "DOS_CLOCK"};
        for (const std::string& e : Preload("renameat", true)) env.push_back(e);
        node_ = std::make_unique<bbs_test::ChildProcess>(NodeCommand(log, 120, true),
                                                         scratch_.path(), env,
                                                         scratch_ / "claim.out");
        const auto recorded = Clock::now() + std::chrono::seconds(20);
        while (!AnyHolds(LogLinesOf(log, "host"), "recorded, to be settled") && Clock::now() < recorded &&
               node_->Running()) {
            std::this_thread::sleep_for(milliseconds(50));
        }
        ASSERT_TRUE(AnyHolds(LogLinesOf(log, "host"), "recorded, to be settled"))
            << bbs_test::ReadWholeFile(log) << node_->Output();
        ASSERT_EQ(ClaimsIn(share_).size(), 1u) << "the claim was made at the server";
        EXPECT_FALSE(fs::exists(share_ / kSemaphore));

        mount_.reset();  // what is left of the dead mount
        mount_ = Mount("node");
        ASSERT_TRUE(mount_->Mounted()) << mount_->Problem();
        EXPECT_TRUE(node_->WaitFor(milliseconds(15000))) << "no logoff after the mount was back\n"
                                                         << bbs_test::ReadWholeFile(log);
        const auto lines = LogLinesOf(log);
        EXPECT_EQ(CountOf(lines, "John Doe logged out"), 1) << bbs_test::ReadWholeFile(log);
        EXPECT_TRUE(AnyStarts(lines, kUnable)) << "the claim in doubt was not reported as refused";
        EXPECT_TRUE(AnyHolds(LogLinesOf(log, "host"), "recorded at an earlier event, settled: the claim is put back"))
            << bbs_test::ReadWholeFile(log);
        EXPECT_FALSE(fs::exists(share_ / kSemaphore));
        EXPECT_TRUE(ClaimsIn(share_).empty());
    }
}

}  // namespace
