// vok run on every machine of a board at once, for one new name: five machines of a simulated
// LAN (links delayed 20 ms ± 5 ms) mount the server's directory with sshfs, each runs a
// resident node and, at the same moment as the others, `vok NODRIX.NOW 0` with its clock set
// a few seconds ahead of the nodes' (so the semaphore waits for its stamp). The machines find
// the name missing; one placement wins and the others find the name taken (sshfs answers
// their links EEXIST, or EPERM when its client had seen the name missing), so:
//
// - one placement: the name on the server holds one file from its first sighting to the
//   logoff, and it carries the final stamp whenever it is seen (never a file made under the
//   name and stamped afterwards, which a node could judge early);
// - every result line true: each vok reports OK (it placed the file, or stamped the one there
//   with the same stamp), and none says on standard error that nothing was made;
// - one logoff, not before the stamp and within the bound after it, and no second one.
//
// The size comes from the environment: LAN_VOK_RACE_MACHINES (5), LAN_VOK_RACE_ROUNDS (3),
// LAN_BOARD_DELAY ("20+5"), and the voks' lead LAN_VOK_RACE_AHEAD (6 s).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/netfs/board_rounds.h"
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
using netfs_test::FromEnvironment;
using netfs_test::Holds;
using netfs_test::kBound;
using netfs_test::kResident;
using netfs_test::kTmp;
using netfs_test::kVokOkLine;
using netfs_test::MachineName;

const std::string kPrefix = netfs_test::LanPrefix();
// How far ahead of the nodes' clock the voks' clock stands: the stamp they give
// (LAN_VOK_RACE_AHEAD seconds; 0 measures the race with the semaphore stamped now, acted on
// while the voks run).
const seconds kAhead{std::getenv("LAN_VOK_RACE_AHEAD") != nullptr
                         ? std::atoi(std::getenv("LAN_VOK_RACE_AHEAD"))
                         : 6};
// After the logoff the board is watched this long for a second one.
constexpr milliseconds kWatch{3000};

struct RaceBoard {
    RaceBoard(int machines, const std::string& delay) : scratch(kPrefix) {
        std::vector<std::string> hosts = {"srv"};
        for (int m = 0; m < machines; ++m) hosts.push_back(MachineName(m));
        share = scratch / "share";
        fs::create_directories(share);
        fs::create_directories(scratch / "logs");
        problem = netfs_test::MakeLanWithSshd(kPrefix, scratch.path(), hosts, delay, "", lan, mounts, sshd);
        if (!problem.empty()) return;
        for (int m = 0; m < machines; ++m) {
            machineMounts.push_back(std::make_unique<netfs_test::LanMount>(
                *lan, *mounts, MachineName(m), *sshd, share, scratch / "mnt" / MachineName(m)));
            if (!machineMounts.back()->Mounted()) {
                problem = machineMounts.back()->Problem() + sshd->Log();
                return;
            }
        }
        bbs_test::WriteFile(scratch / "bbs.ini", "[NODRIX]\nresident = Yes\n");
        ready = true;
    }

    ~RaceBoard() {
        machineMounts.clear();
        sshd.reset();
        mounts.reset();
        lan.reset();
    }

    bbs_test::ScratchDir scratch;
    fs::path share;
    std::unique_ptr<netfs_test::SimulatedLan> lan;
    std::unique_ptr<netfs_test::PrivateMountNamespace> mounts;
    std::unique_ptr<netfs_test::LanSshd> sshd;
    std::vector<std::unique_ptr<netfs_test::LanMount>> machineMounts;
    bool ready = false;
    std::string problem;
};

// "YYYY-MM-DD HH:MM:SS" in UTC (the board's TZ) for DOS_CLOCK, at an even second.
std::string DosClockAt(std::time_t at) {
    at -= at % 2;
    std::tm fields{};
    gmtime_r(&at, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

class LanVokRace : public ::testing::Test {
protected:
    static void SetUpTestSuite() { netfs_test::MakeSuiteBoard(board_, skipReason_, nullptr, machines_, delay_); }

    static void TearDownTestSuite() { board_.reset(); }

    void SetUp() override {
        if (netfs_test::kSanitizedBuild) {
            GTEST_SKIP() << "skipped in the sanitizer build: the rounds run in real time against "
                            "a bound of 2 s, which the sanitizers' slowdown breaks; the default "
                            "build runs them";
        }
        if (!skipReason_.empty()) GTEST_SKIP() << "skipped: " << skipReason_;
        ASSERT_TRUE(board_ && board_->ready) << (board_ ? board_->problem : "no board");
        slots_.resize(static_cast<std::size_t>(machines_));
        for (int m = 0; m < machines_; ++m) slots_[static_cast<std::size_t>(m)].machine = m;
    }

    void TearDown() override {
        for (auto& slot : slots_) {
            if (slot.session && slot.session->Running()) kill(slot.session->Pid(), SIGTERM);
        }
        slots_.clear();
        if (board_ && board_->ready) {
            std::error_code ignored;
            fs::remove(board_->share / kTmp, ignored);
        }
    }

    RaceBoard& B() { return *board_; }
    const fs::path& MountOf(int machine) { return B().machineMounts[static_cast<std::size_t>(machine)]->path(); }

    // A resident node on each machine whose session ended (or never ran), waited for.
    bool EnsureNodesRunning() {
        std::vector<netfs_test::NodeSlot*> started;
        for (auto& slot : slots_) {
            if (slot.session && !slot.ended && slot.session->Running()) continue;
            ++slot.sessions;
            const std::string id = MachineName(slot.machine) + "s" + std::to_string(slot.sessions);
            slot.caller = "Caller " + id;
            slot.log = B().scratch / "logs" / (id + ".log");
            slot.ended = false;
            slot.session = std::make_unique<ChildProcess>(
                B().lan->On(MachineName(slot.machine),
                            {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path",
                             MountOf(slot.machine).string() + "/", "--caller", slot.caller,
                             "--config", (B().scratch / "bbs.ini").string(), "--log",
                             slot.log.string(), "--runs", "100000", "--every", "1"},
                            B().mounts.get()),
                B().scratch.path(), std::vector<std::string>{"TZ=UTC", "DOS_CLOCK"},
                fs::path(slot.log.string() + ".out"));
            started.push_back(&slot);
        }
        const auto deadline = Clock::now() + seconds(15);
        for (netfs_test::NodeSlot* slot : started) {
            while (!Holds(bbs_test::LogLinesOf(slot->log), kResident) && slot->session->Running() &&
                   Clock::now() < deadline) {
                std::this_thread::sleep_for(milliseconds(10));
            }
            if (!Holds(bbs_test::LogLinesOf(slot->log), kResident)) {
                ADD_FAILURE() << slot->caller << " did not start: " << slot->session->Output()
                              << bbs_test::ReadWholeFile(slot->log);
                return false;
            }
        }
        return true;
    }

    static inline int machines_ = FromEnvironment("LAN_VOK_RACE_MACHINES", 5);
    static inline int rounds_ = FromEnvironment("LAN_VOK_RACE_ROUNDS", 3);
    static inline std::string delay_ =
        std::getenv("LAN_BOARD_DELAY") != nullptr ? std::getenv("LAN_BOARD_DELAY") : "20+5";
    static inline std::unique_ptr<RaceBoard> board_;
    static inline std::string skipReason_;
    std::vector<netfs_test::NodeSlot> slots_;
};

TEST_F(LanVokRace, VokOnEveryMachineAtOncePlacesOneSemaphoreForOneLogoff) {
    const fs::path semaphore = B().share / kTmp;
    for (int round = 1; round <= rounds_; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(EnsureNodesRunning());
        std::error_code ignored;
        fs::remove(semaphore, ignored);
        const std::time_t stampAt = Wall::to_time_t(Wall::now() + kAhead) & ~std::time_t{1};
        const std::string clock = DosClockAt(stampAt);
        // Each vok waits on its machine until the go file appears, so that all start within a
        // moment: their links then reach the server together, after every machine's client
        // has found the name missing.
        const fs::path go = B().scratch / ("go-" + std::to_string(round));
        std::vector<std::unique_ptr<ChildProcess>> voks;
        for (int m = 0; m < machines_; ++m) {
            voks.push_back(std::make_unique<ChildProcess>(
                B().lan->On(MachineName(m),
                            {"/bin/sh", "-c", "while [ ! -e \"$0\" ]; do :; done; exec \"$@\"",
                             go.string(), VOK_PROGRAM, kTmp, "0"},
                            B().mounts.get(), MountOf(m)),
                B().scratch.path(), std::vector<std::string>{"TZ=UTC", "DOS_CLOCK=" + clock},
                B().scratch / ("vok-" + std::to_string(round) + "-" + MachineName(m) + ".out")));
        }
        std::this_thread::sleep_for(milliseconds(300));  // every waiting shell started
        bbs_test::WriteFile(go, "");
        // Watched on the server until one logoff and the watch after it, or the give-up.
        std::set<ino_t> files;
        int unstamped = 0, sightings = 0;
        std::vector<std::pair<netfs_test::NodeSlot*, Wall::time_point>> logoffs;
        const auto giveUp = Clock::now() + kAhead + seconds(8);
        std::optional<Clock::time_point> firstLogoff;
        std::optional<Wall::time_point> firstSeen;
        while (Clock::now() < giveUp && (!firstLogoff || Clock::now() < *firstLogoff + kWatch)) {
            struct stat st{};
            if (stat(semaphore.c_str(), &st) == 0) {
                ++sightings;
                if (!firstSeen) firstSeen = Wall::now();
                files.insert(st.st_ino);
                if (st.st_mtime != stampAt) ++unstamped;
            }
            for (auto& slot : slots_) {
                if (slot.ended || slot.session->Running()) continue;
                slot.ended = true;
                logoffs.emplace_back(&slot, Wall::now());
                if (!firstLogoff) firstLogoff = Clock::now();
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
        for (int m = 0; m < machines_; ++m) {
            ChildProcess& vok = *voks[static_cast<std::size_t>(m)];
            ASSERT_TRUE(vok.WaitFor(milliseconds(5000))) << MachineName(m) << "'s vok did not end";
            const std::string out = vok.Output();
            EXPECT_EQ(vok.ExitCode(), 0) << out;
            EXPECT_NE(out.find(kVokOkLine), std::string::npos)
                << MachineName(m) << "'s vok did not report OK:\n" << out;
            EXPECT_EQ(out.find("vok: "), std::string::npos) << MachineName(m) << ":\n" << out;
        }
        EXPECT_EQ(files.size(), 1U) << "files placed under the name in round " << round;
        EXPECT_EQ(unstamped, 0) << "of " << sightings << " sightings, without the final stamp";
        ASSERT_EQ(logoffs.size(), 1U) << "logoffs in round " << round;
        const auto& [slot, at] = logoffs.front();
        const auto stamp = Wall::from_time_t(stampAt);
        const double after = std::chrono::duration<double>(at - stamp).count();
        EXPECT_GE(after, 0) << slot->caller << " logged off before the stamp";
        // The bound counts from the later of the stamp and the semaphore's arrival on the
        // server (with no lead the stamp lies before the placement).
        const auto due = firstSeen ? std::max(stamp, *firstSeen) : stamp;
        EXPECT_LE(std::chrono::duration<double>(at - due).count(),
                  std::chrono::duration<double>(kBound).count())
            << slot->caller << " logged off late";
        EXPECT_TRUE(Holds(bbs_test::LogLinesOf(slot->log),
                          slot->caller + " logged out, [" + (MountOf(slot->machine) / kTmp).string() +
                              "] found!"))
            << bbs_test::ReadWholeFile(slot->log);
        EXPECT_FALSE(netfs_test::Exists(semaphore)) << "the logoff left the semaphore";
        std::cout << "round " << round << ": " << sightings << " sightings of " << files.size()
                  << " file(s), " << slot->caller << " logged off " << after
                  << " s after the stamp, "
                  << std::chrono::duration<double>(at - due).count() << " s after it was due\n";
    }
}

}  // namespace
