// The host path's state told from the session's start, on a loopback sshfs mount: a session
// started on a dead mount (its sshfs killed: "Transport endpoint is not connected") says so at
// once, then that the bare mount point is left, then "back" once the share is mounted there; and
// with sshfs's reconnect, an outage that the mount's cache hides from the host path's stat (the
// server's listener stopped, the connection dropped) is told by the answers lost at the node's
// calls: gone, then back when the server answers again; a session started during the outage
// starts and says so too. Each time the node goes on acting.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using bbs_test::LogLinesOf;

class HostPathState : public netfs_test::LoopbackShare {
protected:
    HostPathState() : LoopbackShare({}) {}

    void TearDown() override {
        if (!stopped_.empty()) kill(std::stoi(stopped_), SIGCONT);
        node_.reset();
        others_.clear();
        mount_.reset();
        LoopbackShare::TearDown();
    }

    // A resident node on the real clock, an event a second.
    void StartNode(const fs::path& point, const std::string& name = "node") {
        bbs_test::WriteFile(scratch_ / "bbs.ini", "[NODRIX]\nresident = Yes\n");
        if (node_) others_.push_back(std::move(node_));
        log_ = scratch_ / (name + ".log");
        node_ = std::make_unique<bbs_test::ChildProcess>(
            std::vector<std::string>{BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path",
                                     point.string() + "/", "--caller", "John Doe", "--config",
                                     (scratch_ / "bbs.ini").string(), "--log", log_.string(),
                                     "--runs", "300", "--every", "1"},
            scratch_.path(), std::vector<std::string>{"TZ=UTC", "DOS_CLOCK"},
            scratch_ / (name + ".out"));
        head_ = "host path " + point.string() + "/: ";
    }

    // Waits (bounded) for a host line that begins with the head and then start, in the log and
    // on standard error.
    bool Says(const std::string& start, std::chrono::seconds limit = std::chrono::seconds(8)) {
        const auto said = [&] {
            const auto lines = LogLinesOf(log_, "host");
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.rfind(head_ + start, 0) == 0; }) &&
                   node_->Output().find("bbshost: " + head_ + start) != std::string::npos;
        };
        const auto deadline = Clock::now() + limit;
        while (!said() && Clock::now() < deadline && node_->Running()) {
            std::this_thread::sleep_for(milliseconds(20));
        }
        return said();
    }

    // A fresh semaphore on the server: the node logs its caller off at once.
    void ActsOnASemaphore() {
        bbs_test::WriteFile(share_ / "NODRIX.NOW");
        EXPECT_TRUE(node_->WaitFor(milliseconds(6000))) << "no logoff\n" << bbs_test::ReadWholeFile(log_);
        const auto lines = LogLinesOf(log_);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("John Doe logged out, [", 0) == 0;
        })) << bbs_test::ReadWholeFile(log_);
    }

    std::unique_ptr<netfs_test::SshfsMount> mount_;
    std::unique_ptr<bbs_test::ChildProcess> node_;  // the node the checks are about
    std::vector<std::unique_ptr<bbs_test::ChildProcess>> others_;
    fs::path log_;
    std::string head_;
    std::string stopped_;  // the ssh server's listener, while stopped
};

TEST_F(HostPathState, ASessionStartedOnADeadMountSaysSoAtOnceAndBackWhenItIsMounted) {
    mount_ = Mount("node");
    ASSERT_TRUE(mount_->Mounted()) << mount_->Problem();
    const fs::path point = mount_->path();
    const std::string sshfs = netfs_test::SshfsOf(point);
    ASSERT_FALSE(sshfs.empty());
    ASSERT_EQ(kill(std::stoi(sshfs), SIGKILL), 0);  // the mount stays, and answers nothing
    std::error_code ec;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (fs::exists(point, ec) && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(10));
    ASSERT_EQ(ec.value(), ENOTCONN) << ec.message();

    StartNode(point);
    EXPECT_TRUE(Says("gone at the start (Transport endpoint is not connected)", std::chrono::seconds(3)))
        << bbs_test::ReadWholeFile(log_) << node_->Output();
    EXPECT_TRUE(node_->Running()) << "the session ended: " << node_->Output();

    mount_.reset();  // the dead mount taken away: its bare mount point is left
    EXPECT_TRUE(Says("a bare mount point now")) << bbs_test::ReadWholeFile(log_) << node_->Output();
    mount_ = Mount("node");
    ASSERT_TRUE(mount_->Mounted()) << mount_->Problem();
    EXPECT_TRUE(Says("back: mounted now")) << bbs_test::ReadWholeFile(log_) << node_->Output();
    const auto lines = LogLinesOf(log_, "host");
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find("a mount that went away") != std::string::npos;
    })) << bbs_test::ReadWholeFile(log_);
    ActsOnASemaphore();
}

TEST_F(HostPathState, AnOutageThatShowsAsLostAnswersIsToldGoneAndBack) {
    // ssh gives up on a server that does not answer after a second, so a call fails with EIO.
    mount_ = Mount("node", "reconnect,ConnectTimeout=1");
    ASSERT_TRUE(mount_->Mounted()) << mount_->Problem();
    StartNode(mount_->path());
    const auto started = Clock::now() + std::chrono::seconds(10);
    while (LogLinesOf(log_).empty() && Clock::now() < started) std::this_thread::sleep_for(milliseconds(20));
    ASSERT_FALSE(LogLinesOf(log_).empty()) << node_->Output();

    // The outage: no new connection is accepted, and the mount's connection is dropped.
    stopped_ = netfs_test::SshdListenerOf(scratch_ / "sshd_config");
    ASSERT_FALSE(stopped_.empty());
    ASSERT_EQ(kill(std::stoi(stopped_), SIGSTOP), 0);
    const std::string client = netfs_test::SshClientOf(mount_->path());
    ASSERT_FALSE(client.empty());
    ASSERT_EQ(kill(std::stoi(client), SIGKILL), 0);
    EXPECT_TRUE(Says("gone (Input/output error): the file server does not answer",
                     std::chrono::seconds(15)))
        << bbs_test::ReadWholeFile(log_) << node_->Output();
    EXPECT_TRUE(node_->Running());
    // A session started during the outage starts, and says so at once.
    StartNode(mount_->path(), "late");
    EXPECT_TRUE(Says("gone", std::chrono::seconds(15))) << bbs_test::ReadWholeFile(log_) << node_->Output();
    EXPECT_TRUE(node_->Running()) << node_->Output();

    ASSERT_EQ(kill(std::stoi(stopped_), SIGCONT), 0);
    stopped_.clear();
    EXPECT_TRUE(Says("back: the file server answers again", std::chrono::seconds(15)))
        << bbs_test::ReadWholeFile(log_) << node_->Output();
    std::string firstLog;
    for (const auto until = Clock::now() + std::chrono::seconds(5);
         (firstLog = bbs_test::ReadWholeFile(scratch_ / "node.log")).find(head_ + "back") == std::string::npos &&
         Clock::now() < until;) {
        std::this_thread::sleep_for(milliseconds(50));
    }
    EXPECT_NE(firstLog.find(head_ + "gone (Input/output error)"), std::string::npos) << firstLog;
    EXPECT_NE(firstLog.find(head_ + "back: the file server answers again"), std::string::npos) << firstLog;
    others_.clear();  // the first node ended: the late one is the one to act
    ActsOnASemaphore();
}

}  // namespace
