// A board whose host path is a Samba share reached through smbnetfs (FUSE), on a simulated LAN:
// smbd serves a directory of the test on the server host, every machine mounts it with
// smbnetfs and runs resident nodes (bbshost with NODRIX, an event every second, a new caller
// after each logoff), each machine's link delayed 20 ms ± 5 ms by a wirefilter. vok does not
// create names through smbnetfs (it offers no atomic placement: no unnamed file, no link, no
// no-replace rename), so the semaphores are placed where an operator would place them on such
// a board: by vok at the file server, in the share's own directory. These rounds show what the
// board does with what smbnetfs offers its nodes: every order acted on exactly once, none before
// its stamp, no claim left on the server.
//
// The rounds: tmp semaphores stamped now, and one stamped a minute ahead right after an
// acted-on one. The time from the semaphore on the server (a directory of this computer) to
// the logoff is printed with the figures; the 2 s bound of the other engines is reported, not
// required. The sizes come from the environment: SMBNETFS_BOARD_MACHINES, SMBNETFS_BOARD_NODES,
// SMBNETFS_BOARD_ROUNDS, SMBNETFS_BOARD_DELAY, SMBNETFS_BOARD_LOSS.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/netfs/board_rounds.h"
#include "tests/netfs/lan_samba.h"
#include "tests/netfs/simulated_lan.h"
#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using bbs_test::ChildProcess;
using netfs_test::Exists;
using netfs_test::FromEnvironment;
using netfs_test::kBound;
using netfs_test::kQuiet;
using netfs_test::kTmp;
using netfs_test::kVokOkLine;
using netfs_test::Logoff;
using netfs_test::MachineName;
using netfs_test::Seconds;

const std::string kPrefix = netfs_test::LanPrefix();
// A round that sees no logoff is given up after this (smbnetfs answers a listing from its cache
// for a few seconds).
constexpr milliseconds kGiveUp{15000};
// After a round, a claim another node took may still be put back or dropped: how long the
// share is given to hold neither semaphore nor claim.
constexpr milliseconds kSettle{30000};

struct Scale : netfs_test::BoardScale {
    Scale()
        : BoardScale(netfs_test::BoardScaleFromEnvironment(
              "SMBNETFS_BOARD", {.machines = 3, .nodes = 2, .rounds = 5, .delay = "20+5", .loss = ""})) {}
};

// The names in the share that are semaphores or claims of one ("name" or ".claimed-...-name").
std::vector<std::string> OrdersOnServer(const fs::path& share, const std::string& name) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(share, ignored)) {
        const std::string file = entry.path().filename().string();
        if (file == name || (file.rfind(".claimed-", 0) == 0 && file.size() > name.size() &&
                             file.compare(file.size() - name.size(), name.size(), name) == 0)) {
            found.push_back(file);
        }
    }
    return found;
}

struct Board {
    explicit Board(const Scale& scale) : scratch(kPrefix) {
        std::vector<std::string> hosts = {"srv"};
        for (int m = 0; m < scale.machines; ++m) hosts.push_back(MachineName(m));
        problem = netfs_test::MakeLanAndMounts(kPrefix, scratch.path(), hosts, scale.delay, scale.loss, lan, mounts);
        if (!problem.empty()) return;
        samba = std::make_unique<netfs_test::LanSamba>(*lan, "srv", scratch / "samba");
        if (!samba->Started()) {
            problem = samba->Problem();
            return;
        }
        std::vector<fs::path> hostPaths;
        for (int m = 0; m < scale.machines; ++m) {
            const std::string machine = MachineName(m);
            machineMounts.push_back(
                std::make_unique<netfs_test::SmbnetfsMount>(*lan, *mounts, machine, *samba, scratch / "mnt" / machine));
            if (!machineMounts.back()->Mounted()) {
                problem = machineMounts.back()->Problem();
                return;
            }
            hostPaths.push_back(machineMounts.back()->path());
        }
        nodes = std::make_unique<netfs_test::BoardNodes>(*lan, *mounts, scratch.path(), hostPaths, scale.nodes,
                                                         BBSHOST_PROGRAM, NODRIX_MODULE);
        ready = true;
    }

    ~Board() {
        nodes.reset();
        machineMounts.clear();
        samba.reset();
        mounts.reset();
        lan.reset();
    }

    bbs_test::ScratchDir scratch;
    std::unique_ptr<netfs_test::SimulatedLan> lan;
    std::unique_ptr<netfs_test::PrivateMountNamespace> mounts;
    std::unique_ptr<netfs_test::LanSamba> samba;
    std::vector<std::unique_ptr<netfs_test::SmbnetfsMount>> machineMounts;  // one a machine
    std::unique_ptr<netfs_test::BoardNodes> nodes;
    bool ready = false;
    std::string problem;
};

struct Figures : netfs_test::RoundFigures {
    int claimsLeft = 0, notPutBack = 0;
};

Figures& Totals() {
    static Figures figures;
    return figures;
}

class SmbnetfsBoard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        netfs_test::MakeSuiteBoard(board_, skipReason_, netfs_test::SambaMissingPrerequisite, scale_);
    }

    static void TearDownTestSuite() {
        board_.reset();
        const Figures& f = Totals();
        if (f.rounds == 0) return;
        std::cout << std::fixed << std::setprecision(2) << "== smbnetfs board figures\n"
                  << "rounds: " << f.rounds << ", exactly one logoff: " << f.exactlyOnce << ", none: " << f.lost
                  << ", more than one: " << f.doubled << ", early: " << f.early << "\n"
                  << netfs_test::LatencyLine(f.latencies) << "\n"
                  << "rounds that left a semaphore or claim on the server: " << f.claimsLeft
                  << ", 'could not be put back' lines: " << f.notPutBack << "\n";
    }

    void SetUp() override {
#ifdef BOARD_ROUNDS_SANITIZED
        GTEST_SKIP() << "skipped in the sanitizer build: the rounds run in real time, which the "
                        "sanitizers' slowdown stretches; the default build runs them";
#endif
        if (!skipReason_.empty()) GTEST_SKIP() << "skipped: " << skipReason_;
        ASSERT_TRUE(board_ && board_->ready) << (board_ ? board_->problem : "no board");
        const std::string problem = Nodes().EnsureRunning();
        ASSERT_EQ(problem, "");
    }

    netfs_test::BoardNodes& Nodes() { return *board_->nodes; }
    const fs::path& Share() { return board_->samba->Share(); }

    // vok at the file server, in the share's own directory.
    std::unique_ptr<ChildProcess> StartVok(const std::string& minutes) {
        return std::make_unique<ChildProcess>(std::vector<std::string>{VOK_PROGRAM, kTmp, minutes}, Share(),
                                              std::vector<std::string>{"TZ=UTC", "DOS_CLOCK"},
                                              board_->scratch / "vok.out");
    }

    // Watches from start until the first logoff and kQuiet after it (or until), then until the
    // share holds no semaphore and no claim (or kSettle); logoffs are collected throughout.
    std::vector<Logoff> Watch(Clock::time_point until, std::optional<Clock::time_point>* placedAt) {
        std::vector<Logoff> logoffs;
        for (;;) {
            const auto now = Clock::now();
            if (placedAt != nullptr && !*placedAt && Exists(Share() / kTmp)) *placedAt = now;
            for (const auto& end : Nodes().PollEnds()) logoffs.push_back(end);
            if (!logoffs.empty() && now > logoffs.front().at + kQuiet) break;
            if (now > until) break;
            std::this_thread::sleep_for(milliseconds(2));
        }
        const auto settleBy = Clock::now() + kSettle;
        while (!OrdersOnServer(Share(), kTmp).empty() && Clock::now() < settleBy) {
            for (const auto& end : Nodes().PollEnds()) logoffs.push_back(end);
            std::this_thread::sleep_for(milliseconds(20));
        }
        for (const auto& end : Nodes().PollEnds()) logoffs.push_back(end);
        return logoffs;
    }

    // Exactly one logoff for the tmp semaphore, and nothing of it left on the server.
    void ExpectOneOrder(const std::vector<Logoff>& logoffs, const std::string& what) {
        Figures& totals = Totals();
        ++totals.rounds;
        if (logoffs.size() == 1) ++totals.exactlyOnce;
        if (logoffs.empty()) ++totals.lost;
        if (logoffs.size() > 1) ++totals.doubled;
        EXPECT_EQ(logoffs.size(), 1U) << "logoffs in " << what;
        for (const auto& logoff : logoffs) EXPECT_EQ(Nodes().LoggedOffFor(*logoff.slot, kTmp), "");
        const auto left = OrdersOnServer(Share(), kTmp);
        if (!left.empty()) ++totals.claimsLeft;
        EXPECT_TRUE(left.empty()) << what << ": left on the server " << kSettle.count() << " ms after the round: "
                                  << left.front();
        std::error_code ignored;
        for (const auto& name : left) fs::remove(Share() / name, ignored);
        const int notPutBack = LinesInLogs("could not be put back");
        EXPECT_EQ(notPutBack - totals.notPutBack, 0) << what << ": claims that could not be put back";
        totals.notPutBack = notPutBack;
    }

    // How many lines of every session's log so far hold text.
    int LinesInLogs(const std::string& text) {
        int lines = 0;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(board_->scratch / "logs", ignored)) {
            if (entry.path().extension() != ".log") continue;
            for (const auto& line : bbs_test::AllLogLines(entry.path())) lines += line.find(text) != std::string::npos;
        }
        return lines;
    }

    static inline Scale scale_;
    static inline std::unique_ptr<Board> board_;
    static inline std::string skipReason_;
};

TEST_F(SmbnetfsBoard, TmpSemaphoresStampedNowAreActedOnExactlyOnce) {
    for (int round = 1; round <= scale_.rounds; ++round) {
        const std::string what = "tmp round " + std::to_string(round);
        SCOPED_TRACE(what);
        ASSERT_EQ(Nodes().EnsureRunning(), "");
        const auto start = Clock::now();
        auto vok = StartVok("0");
        std::optional<Clock::time_point> placedAt;
        const auto logoffs = Watch(start + kGiveUp, &placedAt);
        vok->WaitFor(milliseconds(10000));
        EXPECT_EQ(vok->ExitCode(), 0) << vok->Output();
        EXPECT_NE(vok->Output().find(kVokOkLine), std::string::npos) << "vok did not place it:\n" << vok->Output();
        std::ostringstream line;
        line << std::fixed << std::setprecision(3) << what << ": ";
        for (const auto& logoff : logoffs) {
            // Placed and taken between two looks at the share: the logoff is the latest it was there.
            const double latency = Seconds(logoff.at - placedAt.value_or(logoff.at));
            Totals().latencies.push_back(latency);
            line << logoff.slot->caller << " logged off " << latency << " s after the semaphore reached the server; ";
        }
        std::cout << line.str() << logoffs.size() << " logoffs\n";
        ExpectOneOrder(logoffs, what);
    }
}

// vok NODRIX.NOW 1 right after an acted-on NODRIX.NOW: no node may act on it before its stamp,
// and exactly one does after.
TEST_F(SmbnetfsBoard, ASemaphoreSetForLaterRightAfterAnActedOnOneWaitsForItsStamp) {
    auto first = StartVok("0");
    ExpectOneOrder(Watch(Clock::now() + kGiveUp, nullptr), "the earlier semaphore");
    first->WaitFor(milliseconds(10000));
    const auto vokStart = Wall::now();
    auto later = StartVok("1");
    ASSERT_TRUE(later->WaitFor(milliseconds(30000)));
    EXPECT_NE(later->Output().find(kVokOkLine), std::string::npos) << later->Output();
    // The stamp vok set, as the server holds it (on the semaphore, or on a claim of it); when
    // neither is there any more, a minute after vok's start less the DOS clock's two seconds.
    Wall::time_point stampAt = vokStart + seconds(58);
    const auto held = OrdersOnServer(Share(), kTmp);
    if (!held.empty()) stampAt = Wall::from_time_t(bbs_test::ModifiedAt(Share() / held.front()));
    std::vector<Logoff> early;
    std::vector<Logoff> logoffs;
    while (Wall::now() < stampAt) {
        for (const auto& end : Nodes().PollEnds()) early.push_back(end);
        std::this_thread::sleep_for(milliseconds(5));
    }
    Totals().early += static_cast<int>(early.size());
    for (const auto& logoff : early) {
        ADD_FAILURE() << logoff.slot->caller << " logged off "
                      << std::chrono::duration<double>(stampAt - logoff.wallAt).count()
                      << " s or more before the stamp:\n" << bbs_test::ReadWholeFile(logoff.slot->log);
    }
    logoffs = Watch(Clock::now() + kGiveUp, nullptr);
    logoffs.insert(logoffs.begin(), early.begin(), early.end());
    std::cout << "set for later: " << early.size() << " logoffs before the stamp, " << logoffs.size() - early.size()
              << " after it\n";
    ExpectOneOrder(logoffs, "set for later");
}

}  // namespace
