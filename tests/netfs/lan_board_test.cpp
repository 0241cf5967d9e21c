// A board run on several machines of a simulated LAN (network namespaces, each machine's link
// delayed 20 ms ± 5 ms by a wirefilter): a server exports the host path over its own ssh
// server, every machine mounts it with sshfs at default options and runs resident nodes
// (bbshost with NODRIX, an event every second, a new caller after each logoff), and one more
// machine runs vok. The rounds are those in which a board shared this way went wrong: tmp
// semaphores stamped now, one stamped a minute ahead right after an acted-on one, a static
// semaphore that the operator deletes, vok while another machine deletes the semaphore, the
// server's ssh server killed and restarted, and a machine cut off mid-round.
//
// Throughout, the bound is 2 s (one event period and a second of slack), counted from the
// moment the change was made on the server; the server's directory is this computer's own, so
// the test sees that moment directly.
//
// The size of the board comes from the environment (bench/lan_board.sh runs 16 machines of 4
// nodes): LAN_BOARD_MACHINES, LAN_BOARD_NODES, LAN_BOARD_ROUNDS, LAN_BOARD_LATER_ROUNDS,
// LAN_BOARD_VOK_RUNS, LAN_BOARD_CUT_SECONDS, LAN_BOARD_STATIC_WATCH_SECONDS, LAN_BOARD_DELAY,
// LAN_BOARD_LOSS (percent each way on each machine's link), LAN_BOARD_IDLE_SECONDS.
// The figures of every round are printed, and a summary when the cases of one run are done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/netfs/board_rounds.h"
#include "tests/netfs/simulated_lan.h"
#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vok_result_lines.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using bbs_test::ChildProcess;
using netfs_test::LanMount;
using netfs_test::Exists;
using netfs_test::FromEnvironment;
using netfs_test::Holds;
using netfs_test::kBound;
using netfs_test::kQuiet;
using netfs_test::kResident;
using netfs_test::kStatic;
using netfs_test::kTmp;
using netfs_test::kVokOkLine;
using netfs_test::Logoff;
using netfs_test::MachineName;
using netfs_test::NodeSlot;
using netfs_test::Seconds;

// The start of every namespace's and scratch directory's name, this run's own: what a killed
// run left is found by it.
const std::string kPrefix = netfs_test::LanPrefix();
// A round that sees no logoff is given up after this.
constexpr milliseconds kGiveUp{6000};
// After the bound the nodes are watched for one more event: no "Unable to remove" may follow.
constexpr milliseconds kPastBound{1200};

struct Scale : netfs_test::BoardScale {
    Scale()
        : BoardScale(netfs_test::BoardScaleFromEnvironment(
              "LAN_BOARD", {.machines = 3, .nodes = 2, .rounds = 5, .delay = "20+5", .loss = ""})) {}
    int laterRounds = FromEnvironment("LAN_BOARD_LATER_ROUNDS", 1);
    int vokRuns = FromEnvironment("LAN_BOARD_VOK_RUNS", 10);
    seconds cut{FromEnvironment("LAN_BOARD_CUT_SECONDS", 10)};
    seconds staticWatch{FromEnvironment("LAN_BOARD_STATIC_WATCH_SECONDS", 6)};
    // How long the board is watched idle, for the server's cost, before the tmp rounds.
    seconds idle{FromEnvironment("LAN_BOARD_IDLE_SECONDS", 5)};
};

bbs_test::ProgramRun Ip(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"/usr/sbin/ip"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return bbs_test::RunProgram(command, "/");
}

// What the rounds of this run measured, summed over every case that ran in the process.
struct Figures : netfs_test::RoundFigures {
    int staticLogoffs = 0;
    int afterStaticDeletion = 0;
    double lastAfterStaticDeletion = -1;
    int vokRuns = 0;
    int vokOkNotPlaced = 0;
    int vokFailedPlaced = 0;
    int unableTooMany = 0;
    int unableLate = 0;
    int hostPathLinesMissing = 0;
    std::vector<std::string> faults;
    std::string roundTrip;
    std::string serverIdle, serverRounds;
};

Figures& Totals() {
    static Figures figures;
    return figures;
}

void Fault(const std::string& text) {
    Totals().faults.push_back(text);
    std::cout << "fault: " << text << "\n";
}

void PrintTotals() {
    const Figures& f = Totals();
    if (f.rounds == 0 && f.vokRuns == 0 && f.staticLogoffs == 0) return;
    std::ostringstream out;
    out << std::fixed << std::setprecision(2);
    out << "== lan board figures\n"
        << "round trip machine to server: " << f.roundTrip << "\n"
        << "tmp rounds: " << f.rounds << ", exactly one logoff: " << f.exactlyOnce
        << ", none: " << f.lost << ", more than one: " << f.doubled << "\n";
    if (!f.serverIdle.empty()) out << "server idle: " << f.serverIdle << "\n";
    if (!f.serverRounds.empty()) out << "server over the tmp rounds: " << f.serverRounds << "\n";
    if (!f.latencies.empty()) {
        out << netfs_test::LatencyLine(f.latencies) << "\n";
    }
    out << "early logoffs (before the stamp): " << f.early << "\n";
    if (f.staticLogoffs > 0) {
        out << "static semaphore: " << f.staticLogoffs << " logoffs, " << f.afterStaticDeletion
            << " later than the bound after its deletion";
        if (f.lastAfterStaticDeletion >= 0) {
            out << " (the last " << f.lastAfterStaticDeletion << " s after it)";
        }
        out << "\n";
    }
    if (f.vokRuns > 0) {
        out << "vok runs while another machine deletes: " << f.vokRuns << ", false lines: "
            << f.vokOkNotPlaced + f.vokFailedPlaced << " (OK without a semaphore: "
            << f.vokOkNotPlaced << ", failed with one placed: " << f.vokFailedPlaced << ")\n";
    }
    out << "nodes with more than one 'Unable to remove' in a round: " << f.unableTooMany
        << ", with one later than the bound: " << f.unableLate << "\n"
        << "nodes without the line about their host path: " << f.hostPathLinesMissing << "\n"
        << "faults: " << f.faults.size() << "\n";
    for (const auto& fault : f.faults) out << "  " << fault << "\n";
    std::cout << out.str();
}

// The whole LAN: server, machines, mounts.
struct Board {
    explicit Board(const Scale& scale) : scratch(kPrefix) {
        std::vector<std::string> hosts = {"srv"};
        for (int m = 0; m < scale.machines; ++m) hosts.push_back(MachineName(m));
        hosts.push_back("vok");
        share = scratch / "share";
        fs::create_directories(share);
        fs::create_directories(scratch / "logs");
        problem = netfs_test::MakeLanWithSshd(kPrefix, scratch.path(), hosts, scale.delay, scale.loss, lan, mounts,
                                              sshd);
        if (!problem.empty()) return;
        for (int m = 0; m <= scale.machines; ++m) {
            machineMounts.push_back(Mount(m < scale.machines ? MachineName(m) : "vok"));
            if (!machineMounts.back()->Mounted()) {
                problem = machineMounts.back()->Problem() + sshd->Log();
                return;
            }
        }
        bbs_test::WriteFile(scratch / "bbs.ini",
                            std::string("[NODRIX]\nresident = Yes\nNodrixEVERSema = ") + kStatic + "\n");
        const auto trip = lan->RoundTrip(MachineName(0), "srv", 20);
        std::ostringstream text;
        if (trip.size() == 4) {
            text << "min " << trip[0] << " ms, avg " << trip[1] << " ms, max " << trip[2] << " ms, "
                 << trip[3] << " % of 20 pings lost (wirefilter -d " << scale.delay
                 << (scale.loss.empty() ? "" : " -l " + scale.loss) << " on each machine's link)";
        } else {
            text << "not measured";
        }
        Totals().roundTrip = text.str();
        std::cout << "round trip " << MachineName(0) << " to srv: " << text.str() << "\n";
        for (const auto& line : lan->Leftovers()) std::cout << "removed before the run: " << line << "\n";
        ready = true;
    }

    ~Board() {
        machineMounts.clear();
        sshd.reset();
        mounts.reset();
        lan.reset();
    }

    // machine is "m1".."mN" or "vok"; mounts stand at scratch/mnt/MACHINE.
    std::unique_ptr<LanMount> Mount(const std::string& machine) {
        return std::make_unique<LanMount>(*lan, *mounts, machine, *sshd, share,
                                          scratch / "mnt" / machine);
    }

    LanMount& VokMount() { return *machineMounts.back(); }

    // /tmp/PREFIX-XXXXXX: RemoveLanLeftovers finds what a killed run left by the prefix.
    bbs_test::ScratchDir scratch;
    fs::path share;
    std::unique_ptr<netfs_test::SimulatedLan> lan;
    std::unique_ptr<netfs_test::PrivateMountNamespace> mounts;
    std::unique_ptr<netfs_test::LanSshd> sshd;
    // One per node machine, then the vok machine's.
    std::vector<std::unique_ptr<LanMount>> machineMounts;
    bool ready = false;
    std::string problem;
};

class LanBoard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { netfs_test::MakeSuiteBoard(board_, skipReason_, nullptr, scale_); }

    static void TearDownTestSuite() {
        board_.reset();
        PrintTotals();
    }

    void SetUp() override {
#ifdef BOARD_ROUNDS_SANITIZED
        GTEST_SKIP() << "skipped in the sanitizer build: the rounds on a simulated LAN run in "
                        "real time against a bound of 2 s, which the sanitizers' slowdown breaks; "
                        "the default build runs them";
#endif
        if (!skipReason_.empty()) GTEST_SKIP() << "skipped: " << skipReason_;
        ASSERT_TRUE(board_ && board_->ready) << (board_ ? board_->problem : "no board");
        for (int m = 0; m < scale_.machines; ++m) {
            for (int n = 0; n < scale_.nodes; ++n) {
                slots_.push_back(std::make_unique<NodeSlot>());
                slots_.back()->machine = m;
                slots_.back()->number = n + 1;
            }
        }
        ASSERT_TRUE(EnsureNodesRunning());
    }

    void TearDown() override {
        for (auto& slot : slots_) {
            if (slot->session && slot->session->Running()) kill(slot->session->Pid(), SIGTERM);
        }
        slots_.clear();
        if (board_ && board_->ready) {
            std::error_code ignored;
            fs::remove(board_->share / kTmp, ignored);
            fs::remove(board_->share / kStatic, ignored);
        }
    }

    Board& B() { return *board_; }
    const netfs_test::SimulatedLan& Lan() { return *board_->lan; }
    LanMount& MountOf(const NodeSlot& slot) { return *board_->machineMounts[slot.machine]; }

    std::string LogoffLine(const NodeSlot& slot, const char* semaphore) {
        return slot.caller + " logged out, [" + (MountOf(slot).path() / semaphore).string() + "] found!";
    }

    // A new session in the slot: a new caller, a log of its own, the real clock.
    void StartSession(NodeSlot& slot) {
        ++slot.sessions;
        const std::string id = "m" + std::to_string(slot.machine + 1) + "n" +
                               std::to_string(slot.number) + "s" + std::to_string(slot.sessions);
        slot.caller = "Caller " + id;
        slot.log = B().scratch / "logs" / (id + ".log");
        slot.ended = false;
        slot.session = std::make_unique<ChildProcess>(
            Lan().On(MachineName(slot.machine),
                     {BBSHOST_PROGRAM, "--module", NODRIX_MODULE, "--path",
                      MountOf(slot).path().string() + "/", "--caller", slot.caller, "--config",
                      (B().scratch / "bbs.ini").string(), "--log", slot.log.string(), "--runs",
                      "100000", "--every", "1"},
                     B().mounts.get()),
            B().scratch.path(), std::vector<std::string>{"TZ=UTC", "DOS_CLOCK"},
            fs::path(slot.log.string() + ".out"));
    }

    // Starts a session in every slot whose session ended and waits until each is resident.
    bool EnsureNodesRunning() {
        std::vector<NodeSlot*> started;
        for (auto& slot : slots_) {
            if (slot->session && !slot->ended && slot->session->Running()) continue;
            StartSession(*slot);
            started.push_back(slot.get());
        }
        const auto deadline = Clock::now() + seconds(15);
        for (NodeSlot* slot : started) {
            while (!Holds(bbs_test::LogLinesOf(slot->log), kResident) && slot->session->Running() &&
                   Clock::now() < deadline) {
                std::this_thread::sleep_for(milliseconds(10));
            }
            if (!Holds(bbs_test::LogLinesOf(slot->log), kResident) || !slot->session->Running()) {
                ADD_FAILURE() << slot->caller << " did not start on " << MachineName(slot->machine)
                              << ": " << slot->session->Output()
                              << bbs_test::ReadWholeFile(slot->log);
                return false;
            }
        }
        return true;
    }

    // Notes every session that ended since the last call.
    std::vector<Logoff> PollEnds() {
        std::vector<Logoff> ends;
        for (auto& slot : slots_) {
            if (slot->ended || !slot->session || slot->session->Running()) continue;
            slot->ended = true;
            const auto noticed = Clock::now();
            slot->endedAt = netfs_test::LoggedOffAt(slot->log, noticed);
            ends.push_back({slot.get(), slot->endedAt,
                            Wall::now() - std::chrono::duration_cast<Wall::duration>(noticed - slot->endedAt)});
        }
        return ends;
    }

    // A session that ended must have logged its caller off for semaphore.
    void ExpectLoggedOffFor(const Logoff& end, const char* semaphore) {
        const NodeSlot& slot = *end.slot;
        EXPECT_TRUE(Holds(bbs_test::LogLinesOf(slot.log), LogoffLine(slot, semaphore)))
            << slot.caller << " ended without the logoff line for " << semaphore << ":\n"
            << bbs_test::ReadWholeFile(slot.log) << slot.session->Output();
        EXPECT_EQ(bbs_test::SummaryValue(slot.session->Output(), "logged off"), "yes")
            << slot.session->Output();
    }

    int UnableLines(const NodeSlot& slot) {
        const auto lines = bbs_test::LogLinesOf(slot.log);
        return static_cast<int>(
            std::count(lines.begin(), lines.end(), "Unable to remove [NODRIX.NOW]! No further action!"));
    }

    std::unique_ptr<ChildProcess> StartVok(const std::string& name, const std::string& minutes) {
        return std::make_unique<ChildProcess>(
            Lan().On("vok", {VOK_PROGRAM, name, minutes}, B().mounts.get(), B().VokMount().path()),
            B().scratch.path(), std::vector<std::string>{"TZ=UTC", "DOS_CLOCK"},
            B().scratch / ("vok-" + name + ".out"));
    }

    struct TmpRound {
        std::optional<Clock::time_point> placedAt, goneAt;
        std::vector<Logoff> logoffs;
        bool vokOk = false;
    };

    // One round: vok NODRIX.NOW 0 on the vok machine while every node runs. Exactly one node
    // logs its caller off, within the bound of the semaphore's appearing on the server; every
    // other node keeps its caller and logs at most one "Unable to remove", none later than the
    // bound after the file is gone on the server. quiet: how long the nodes are watched after
    // the logoff (a round followed at once by another passes less).
    TmpRound RunTmpRound(const std::string& what, milliseconds quiet = kQuiet) {
        SCOPED_TRACE(what);
        TmpRound round;
        if (!EnsureNodesRunning()) return round;
        std::vector<int> unableBefore, unableAtBound;
        for (auto& slot : slots_) unableBefore.push_back(UnableLines(*slot));
        const auto start = Clock::now();
        auto vok = StartVok(kTmp, "0");
        std::optional<Clock::time_point> vokEnd;
        const fs::path semaphore = B().share / kTmp;
        const bool fullWatch = quiet >= kQuiet;
        for (;;) {
            const auto now = Clock::now();
            const bool there = Exists(semaphore);
            if (there && !round.placedAt) round.placedAt = now;
            if (!there && round.placedAt && !round.goneAt) round.goneAt = now;
            for (const auto& end : PollEnds()) round.logoffs.push_back(end);
            if (!vokEnd && !vok->Running()) vokEnd = now;
            if (round.goneAt && unableAtBound.empty() && now > *round.goneAt + kBound) {
                for (auto& slot : slots_) unableAtBound.push_back(UnableLines(*slot));
            }
            if (!round.logoffs.empty() && vokEnd && round.goneAt &&
                now > round.logoffs.front().at + quiet &&
                (!fullWatch || now > *round.goneAt + kBound + kPastBound)) {
                break;
            }
            if (now > (round.placedAt ? *round.placedAt : start) + kGiveUp) break;
            std::this_thread::sleep_for(milliseconds(2));
        }
        vok->WaitFor(milliseconds(5000));
        const std::string vokOut = vok->Output();
        round.vokOk = vokOut.find(kVokOkLine) != std::string::npos;
        EXPECT_EQ(vok->ExitCode(), 0) << vokOut;
        EXPECT_TRUE(round.vokOk) << "vok did not place the semaphore:\n" << vokOut;
        // Placed and taken before the first look at the server: the moment vok ended is late.
        if (!round.placedAt && !round.logoffs.empty()) {
            round.placedAt = std::min(vokEnd.value_or(round.logoffs.front().at), round.logoffs.front().at);
        }

        Figures& totals = Totals();
        ++totals.rounds;
        std::ostringstream line;
        line << std::fixed << std::setprecision(3) << what << ": ";
        if (round.logoffs.size() == 1) ++totals.exactlyOnce;
        if (round.logoffs.empty()) {
            ++totals.lost;
            Fault(what + ": no logoff within " + std::to_string(kGiveUp.count()) + " ms");
        }
        if (round.logoffs.size() > 1) {
            ++totals.doubled;
            Fault(what + ": " + std::to_string(round.logoffs.size()) + " logoffs");
        }
        EXPECT_EQ(round.logoffs.size(), 1U) << "logoffs in " << what;
        for (const auto& logoff : round.logoffs) {
            ExpectLoggedOffFor(logoff, kTmp);
            const double latency = round.placedAt ? Seconds(logoff.at - *round.placedAt) : -1;
            totals.latencies.push_back(latency);
            line << logoff.slot->caller << " logged off " << latency << " s after the semaphore "
                 << "reached the server; ";
            EXPECT_LE(latency, Seconds(kBound)) << logoff.slot->caller << " logged off late";
            if (latency > Seconds(kBound)) Fault(what + ": logoff " + std::to_string(latency) + " s after");
        }
        if (round.logoffs.size() == 1 && Exists(semaphore)) {
            ADD_FAILURE() << "the logoff left the semaphore on the server";
        }
        fs::remove(semaphore);
        // What the nodes that kept their callers logged meanwhile.
        int unable = 0;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const NodeSlot& slot = *slots_[i];
            if (slot.ended) continue;
            const int now = UnableLines(slot);
            unable += now - unableBefore[i];
            if (now - unableBefore[i] > 1) {
                ++totals.unableTooMany;
                ADD_FAILURE() << slot.caller << " logged 'Unable to remove' " << now - unableBefore[i]
                              << " times in " << what;
            }
            if (fullWatch && !unableAtBound.empty() && now > unableAtBound[i]) {
                ++totals.unableLate;
                ADD_FAILURE() << slot.caller << " logged 'Unable to remove' later than the bound "
                              << "after the semaphore was gone on the server, in " << what;
            }
        }
        line << unable << " 'Unable to remove' lines of the other nodes";
        std::cout << line.str() << "\n";
        return round;
    }

    static inline Scale scale_;
    static inline std::unique_ptr<Board> board_;
    static inline std::string skipReason_;
    std::vector<std::unique_ptr<NodeSlot>> slots_;
};

// What an sshfs mount at default options answers to vok's and NODRIX's calls, asked on one
// machine's mount with another machine's as the other side (tests/netfs/engine_answers.cpp;
// the table of docs/several-machines.md). What the board relies on: the find's forced stat
// through a handle reaches the server (no old answer after a replacement or a deletion on
// another machine); by name it does not on sshfs.
TEST_F(LanBoard, WhatTheMountAnswers) {
    const auto asked = bbs_test::RunProgram(
        Lan().On("m1", {ENGINE_ANSWERS, B().machineMounts[0]->path().string(), B().machineMounts[1]->path().string()},
                 B().mounts.get()),
        "/", {}, seconds(240));
    std::cout << asked.out << asked.err;
    ASSERT_EQ(asked.exitCode, 0);
    std::istringstream lines(asked.out);
    int forced = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("fd-sync", 0) == 0) {
            ++forced;
            EXPECT_EQ(line.substr(21, 5), "0 ms ") << line << " (an old answer after the change)";
        }
    }
    EXPECT_EQ(forced, 2) << asked.out;
}

TEST_F(LanBoard, TmpSemaphoresStampedNowLogOneCallerOffEachWithinTheBound) {
    const int nodes = scale_.machines * scale_.nodes;
    {
        const netfs_test::ServerCost idle(Lan(), {"srv"}, nodes);
        std::this_thread::sleep_for(scale_.idle);
        Totals().serverIdle = idle.Line();
        std::cout << "server idle: " << Totals().serverIdle << "\n";
    }
    const netfs_test::ServerCost rounds(Lan(), {"srv"}, nodes);
    for (int round = 1; round <= scale_.rounds; ++round) {
        RunTmpRound("tmp round " + std::to_string(round));
    }
    Totals().serverRounds = rounds.Line();
    std::cout << "server over the tmp rounds: " << Totals().serverRounds << "\n";
}

// vok NODRIX.NOW 1 run right after an earlier NODRIX.NOW was acted on: the machines whose
// mounts still hold the deleted file's attributes must not take the new file for the old one.
// No logoff and no deletion before the stamp; then exactly one logoff within the bound.
TEST_F(LanBoard, ASemaphoreSetForLaterRightAfterAnActedOnOneWaitsForItsStamp) {
    for (int round = 1; round <= scale_.laterRounds; ++round) {
        const std::string what = "set for later, round " + std::to_string(round);
        SCOPED_TRACE(what);
        // The earlier semaphore; the node that took it is not restarted before the next one.
        const auto acted = RunTmpRound(what + ": the earlier semaphore", milliseconds(1000));
        ASSERT_FALSE(acted.logoffs.empty());
        const auto sinceActed = Seconds(Clock::now() - acted.logoffs.front().at);

        const auto vokStart = Clock::now();
        auto vok = StartVok(kTmp, "1");
        ASSERT_TRUE(vok->WaitFor(milliseconds(20000)));
        const std::string vokOut = vok->Output();
        EXPECT_NE(vokOut.find(kVokOkLine), std::string::npos) << vokOut;
        const fs::path semaphore = B().share / kTmp;
        const std::time_t stamp = bbs_test::ModifiedAt(semaphore);
        std::vector<Logoff> logoffs = PollEnds();
        std::optional<Wall::time_point> goneAt;
        // Without the file on the server already, the stamp is vok's: a minute from its start.
        const Wall::time_point stampAt =
            stamp > 0 ? Wall::from_time_t(stamp)
                      : Wall::now() - std::chrono::duration_cast<Wall::duration>(Clock::now() - vokStart) +
                            seconds(58);
        const auto until = stampAt + kBound + kQuiet;
        while (Wall::now() < until) {
            if (!goneAt && !Exists(semaphore)) goneAt = Wall::now();
            for (const auto& end : PollEnds()) logoffs.push_back(end);
            std::this_thread::sleep_for(milliseconds(5));
        }
        Figures& totals = Totals();
        ++totals.rounds;
        int early = 0, onTime = 0;
        std::ostringstream line;
        line << std::fixed << std::setprecision(3) << what << ": vok ran " << sinceActed
             << " s after the logoff; ";
        for (const auto& logoff : logoffs) {
            ExpectLoggedOffFor(logoff, kTmp);
            const double after = std::chrono::duration<double>(logoff.wallAt - stampAt).count();
            line << logoff.slot->caller << " logged off " << after << " s after the stamp; ";
            if (after < 0) {
                ++early;
                Fault(what + ": " + logoff.slot->caller + " logged off " + std::to_string(-after) +
                      " s before the stamp");
            } else if (after <= Seconds(kBound)) {
                ++onTime;
                totals.latencies.push_back(after);
            }
        }
        totals.early += early;
        if (logoffs.size() == 1 && onTime == 1) ++totals.exactlyOnce;
        if (onTime == 0 && early == 0) ++totals.lost;
        if (logoffs.size() > 1) ++totals.doubled;
        std::cout << line.str() << "\n";
        EXPECT_GT(stamp, 0) << "the semaphore set for later was gone before vok ended";
        EXPECT_EQ(early, 0) << "logoffs before the semaphore's stamp";
        EXPECT_EQ(logoffs.size(), 1U) << "logoffs for the semaphore set for later";
        EXPECT_EQ(onTime, 1) << "logoffs within the bound after the stamp";
        if (goneAt) {
            EXPECT_GE(*goneAt, stampAt) << "the semaphore was deleted "
                                        << std::chrono::duration<double>(stampAt - *goneAt).count()
                                        << " s before its stamp";
            if (*goneAt < stampAt) Fault(what + ": the semaphore was deleted before its stamp");
        }
        fs::remove(semaphore);
    }
}

// vok NODRIX.NOW 0 while a program on another machine deletes NODRIX.NOW every 0.1 s: each
// vok run places at most one semaphore, and whatever became of it (deleted by that program,
// taken by a node, still there) shows on the server. vok's line must say what happened: OK
// when it placed the semaphore, a failure when it did not.
TEST_F(LanBoard, VokLinesAreTrueWhileAnotherMachineDeletesTheSemaphore) {
    const fs::path deletions = B().scratch / "deletions.log";
    bbs_test::WriteFile(deletions);
    const fs::path onDeleter = B().machineMounts[0]->path() / kTmp;
    ChildProcess deleter(
        Lan().On(MachineName(0),
                 {"/bin/sh", "-c",
                  "while :; do if rm '" + onDeleter.string() + "' 2>/dev/null; then date +%s.%N >> '" +
                      deletions.string() + "'; fi; sleep 0.1; done"},
                 B().mounts.get()),
        "/", {}, B().scratch / "deleter.out");
    const auto lines = [&] {
        std::ifstream in(deletions);
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    };
    Figures& totals = Totals();
    for (int run = 1; run <= scale_.vokRuns; ++run) {
        SCOPED_TRACE("vok run " + std::to_string(run));
        ASSERT_TRUE(EnsureNodesRunning());
        const int deletedBefore = lines();
        const auto made = bbs_test::RunProgram(
            Lan().On("vok", {VOK_PROGRAM, kTmp, "0"}, B().mounts.get(), B().VokMount().path()),
            B().scratch.path(), {"TZ=UTC", "DOS_CLOCK"});
        const auto vokEnd = Clock::now();
        int logoffs = 0;
        while (Clock::now() < vokEnd + kBound + milliseconds(500)) {
            for (const auto& end : PollEnds()) {
                ExpectLoggedOffFor(end, kTmp);
                ++logoffs;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        const int deleted = lines() - deletedBefore;
        const bool left = Exists(B().share / kTmp);
        fs::remove(B().share / kTmp);
        const int placed = deleted + logoffs + (left ? 1 : 0);
        const bool ok = made.out.find(kVokOkLine) != std::string::npos;
        const bool failed = made.out.find(bbs_test::kVokFailed.text) != std::string::npos ||
                            made.out.find(bbs_test::kVokStampNotSet.text) != std::string::npos;
        ++totals.vokRuns;
        if (ok && placed == 0) ++totals.vokOkNotPlaced;
        if (!ok && placed > 0) ++totals.vokFailedPlaced;
        std::cout << "vok run " << run << ": " << (ok ? "OK" : failed ? "failed" : "no result line")
                  << "; deleted by the other machine " << deleted << ", logoffs " << logoffs
                  << (left ? ", left on the server" : "") << "\n";
        EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
        EXPECT_TRUE(ok || failed) << "no result line:\n" << made.out;
        EXPECT_EQ(ok, placed > 0) << (ok ? "vok said OK but placed nothing" : "vok said it failed but placed the semaphore")
                                  << ":\n" << made.out << made.err;
        if (ok != (placed > 0)) Fault("vok run " + std::to_string(run) + ": " + (ok ? "OK without a semaphore" : "failed with a semaphore placed"));
        EXPECT_LE(placed, 1) << "one vok run, more than one semaphore taken";
    }
    deleter.Stop();
}

// Each node's log lines that name its host path, other than logoff lines.
int HostPathLines(const fs::path& log, const fs::path& hostPath) {
    int count = 0;
    for (const auto& line : bbs_test::AllLogLines(log)) {
        if (line.find(hostPath.string()) != std::string::npos && line.find(" found!") == std::string::npos) ++count;
    }
    return count;
}

int Occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The server's ssh server dies with every session: each machine's sshfs ends and leaves its
// mount point an empty local directory. Every node says so at its next event, in its log and on
// stderr, naming its host path; once the server is back and the machines have mounted again,
// each says so again, and the board acts on the next semaphore as before, with no node
// restarted.
TEST_F(LanBoard, ServerSshdKilledAndRestartedEveryNodeSaysWhatBecameOfItsHostPath) {
    std::vector<int> linesBefore, outBefore;
    for (auto& slot : slots_) {
        linesBefore.push_back(HostPathLines(slot->log, MountOf(*slot).path()));
        outBefore.push_back(Occurrences(slot->session->Output(), MountOf(*slot).path().string()));
    }
    B().sshd->Kill();
    const auto killedAt = Clock::now();
    std::vector<std::optional<Clock::time_point>> goneAt(B().machineMounts.size());
    while (Clock::now() < killedAt + seconds(15)) {
        for (std::size_t m = 0; m < goneAt.size(); ++m) {
            if (!goneAt[m] && !B().machineMounts[m]->Alive()) goneAt[m] = Clock::now();
        }
        if (std::all_of(goneAt.begin(), goneAt.end(), [](const auto& t) { return t.has_value(); })) break;
        std::this_thread::sleep_for(milliseconds(10));
    }
    for (std::size_t m = 0; m < goneAt.size(); ++m) {
        ASSERT_TRUE(goneAt[m]) << "the mount of machine " << m + 1 << " outlived the ssh server by 15 s";
    }
    // Each node's line after the mount went away: within the bound of its machine's loss.
    std::vector<std::optional<Clock::time_point>> saidAt(slots_.size());
    const auto lastGone = **std::max_element(goneAt.begin(), goneAt.end());
    while (Clock::now() < lastGone + kBound + milliseconds(1500)) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (!saidAt[i] && HostPathLines(slots_[i]->log, MountOf(*slots_[i]).path()) > linesBefore[i]) {
                saidAt[i] = Clock::now();
            }
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    Figures& totals = Totals();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        NodeSlot& slot = *slots_[i];
        const fs::path path = MountOf(slot).path();
        EXPECT_TRUE(slot.session->Running()) << slot.caller << " ended with its host path gone:\n"
                                             << slot.session->Output();
        const int lines = HostPathLines(slot.log, path) - linesBefore[i];
        const int said = Occurrences(slot.session->Output(), path.string()) - outBefore[i];
        if (!saidAt[i]) {
            ++totals.hostPathLinesMissing;
            ADD_FAILURE() << slot.caller << " said nothing about its host path " << path
                          << " after its mount went away:\n" << bbs_test::ReadWholeFile(slot.log);
            continue;
        }
        EXPECT_LE(Seconds(*saidAt[i] - *goneAt[slot.machine]), Seconds(kBound))
            << slot.caller << " said so late";
        EXPECT_EQ(lines, 1) << slot.caller << ": lines about the host path while it was gone:\n"
                            << bbs_test::ReadWholeFile(slot.log);
        EXPECT_GE(said, 1) << slot.caller << " said nothing on stderr:\n" << slot.session->Output();
    }
    std::cout << "ssh server killed: every mount gone after "
              << Seconds(lastGone - killedAt) << " s; nodes that said so: "
              << std::count_if(saidAt.begin(), saidAt.end(), [](const auto& t) { return t.has_value(); })
              << " of " << slots_.size() << "\n";

    ASSERT_TRUE(B().sshd->Restart()) << B().sshd->Problem();
    for (std::size_t m = 0; m < B().machineMounts.size(); ++m) {
        const std::string machine = m + 1 < B().machineMounts.size() ? MachineName(static_cast<int>(m)) : "vok";
        B().machineMounts[m].reset();
        B().machineMounts[m] = B().Mount(machine);
        ASSERT_TRUE(B().machineMounts[m]->Mounted()) << B().machineMounts[m]->Problem();
    }
    const auto remountedAt = Clock::now();
    std::vector<int> linesGone;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        linesGone.push_back(HostPathLines(slots_[i]->log, MountOf(*slots_[i]).path()));
    }
    std::vector<std::optional<Clock::time_point>> backAt(slots_.size());
    while (Clock::now() < remountedAt + kBound + milliseconds(500)) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (!backAt[i] && HostPathLines(slots_[i]->log, MountOf(*slots_[i]).path()) > linesGone[i]) {
                backAt[i] = Clock::now();
            }
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!backAt[i]) ++totals.hostPathLinesMissing;
        EXPECT_TRUE(backAt[i]) << slots_[i]->caller << " said nothing within the bound when its host path "
                               << "came back:\n" << bbs_test::ReadWholeFile(slots_[i]->log);
        EXPECT_TRUE(slots_[i]->session->Running());
    }
    if (std::any_of(saidAt.begin(), saidAt.end(), [](const auto& t) { return !t.has_value(); })) {
        Fault("ssh server killed: nodes said nothing about their host path");
    }
    // No node was restarted: the board acts on the next semaphore as before.
    RunTmpRound("after the ssh server came back");
}

// One machine is cut off with nftables the moment a semaphore reaches the server, for
// LAN_BOARD_CUT_SECONDS: exactly one caller is logged off, none is lost and none doubled once
// it is back; a node of a machine that was not cut off acts within the bound.
TEST_F(LanBoard, AMachineCutOffMidRoundLosesAndDoublesNothing) {
    const int cut = scale_.machines - 1;
    const std::string cutName = MachineName(cut);
    struct Reconnect {
        const netfs_test::SimulatedLan& lan;
        std::string host;
        bool cut = false;
        ~Reconnect() {
            std::string ignored;
            if (cut) lan.Reconnect(host, ignored);
        }
    } guard{Lan(), cutName};
    const fs::path semaphore = B().share / kTmp;
    auto vok = StartVok(kTmp, "0");
    std::optional<Clock::time_point> placedAt, reconnectedAt;
    std::vector<Logoff> logoffs;
    const auto start = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        if (!placedAt && Exists(semaphore)) {
            placedAt = now;
            std::string problem;
            ASSERT_TRUE(Lan().CutOff(cutName, problem)) << problem;
            guard.cut = true;
        }
        for (const auto& end : PollEnds()) logoffs.push_back(end);
        if (placedAt && !reconnectedAt && now > *placedAt + scale_.cut) {
            std::string problem;
            ASSERT_TRUE(Lan().Reconnect(cutName, problem)) << problem;
            guard.cut = false;
            reconnectedAt = Clock::now();
        }
        // Long enough after the cut for the machine's connection to come back (TCP retries
        // back off to several seconds) and for its nodes to run an event or two.
        if (reconnectedAt && now > *reconnectedAt + seconds(8)) break;
        if (!placedAt && now > start + seconds(20)) break;
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_TRUE(placedAt) << "vok did not place the semaphore: " << vok->Output();
    Figures& totals = Totals();
    ++totals.rounds;
    std::ostringstream line;
    line << std::fixed << std::setprecision(3) << "cut off " << cutName << " for " << scale_.cut.count()
         << " s: ";
    for (const auto& logoff : logoffs) {
        ExpectLoggedOffFor(logoff, kTmp);
        const double latency = Seconds(logoff.at - *placedAt);
        line << logoff.slot->caller << " logged off " << latency << " s after the semaphore; ";
        if (logoff.slot->machine != cut) {
            totals.latencies.push_back(latency);
            EXPECT_LE(latency, Seconds(kBound)) << logoff.slot->caller;
        }
    }
    if (logoffs.size() == 1) ++totals.exactlyOnce;
    if (logoffs.empty()) ++totals.lost;
    if (logoffs.size() > 1) {
        ++totals.doubled;
        Fault("cut off: " + std::to_string(logoffs.size()) + " logoffs");
    }
    line << "its mount " << (B().machineMounts[cut]->Alive() ? "came through" : "did not survive");
    std::cout << line.str() << "\n";
    EXPECT_EQ(logoffs.size(), 1U) << "logoffs in the round with " << cutName << " cut off";
    EXPECT_FALSE(Exists(semaphore));
    fs::remove(semaphore);
    // And the board goes on as before.
    RunTmpRound("after the cut");
}

// The operator sets the static semaphore: every caller on every machine is logged off while it
// is there, and each new caller too. Once the operator has deleted it, no caller is logged off
// later than the bound after the deletion.
TEST_F(LanBoard, ADeletedStaticSemaphoreStopsLoggingCallersOffWithinTheBound) {
    const fs::path semaphore = B().share / kStatic;
    auto vok = StartVok(kStatic, "0");
    std::optional<Clock::time_point> placedAt;
    std::vector<std::optional<double>> firstLogoff(slots_.size());
    int logoffs = 0;
    const auto restartEnded = [&](Clock::time_point from, std::vector<double>* afterDeletion) {
        for (const auto& end : PollEnds()) {
            ++logoffs;
            ExpectLoggedOffFor(end, kStatic);
            for (std::size_t i = 0; i < slots_.size(); ++i) {
                if (slots_[i].get() == end.slot && !firstLogoff[i]) firstLogoff[i] = Seconds(end.at - from);
            }
            if (afterDeletion != nullptr) afterDeletion->push_back(Seconds(end.at - from));
            StartSession(*end.slot);
        }
    };
    const auto start = Clock::now();
    while (!placedAt && Clock::now() < start + seconds(20)) {
        if (Exists(semaphore)) placedAt = Clock::now();
        std::this_thread::sleep_for(milliseconds(2));
    }
    ASSERT_TRUE(placedAt) << "vok did not place the static semaphore: " << vok->Output();
    // The callers of every machine go, and their successors with them, for a few seconds.
    while (Clock::now() < *placedAt + kBound + seconds(2)) {
        restartEnded(*placedAt, nullptr);
        std::this_thread::sleep_for(milliseconds(5));
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        EXPECT_TRUE(firstLogoff[i] && *firstLogoff[i] <= Seconds(kBound))
            << "node " << i << " on " << MachineName(slots_[i]->machine) << " was not logged off "
            << "within the bound of the static semaphore";
    }
    const int whileThere = logoffs;

    // The operator deletes it on the vok machine.
    const auto removed = bbs_test::RunProgram(
        Lan().On("vok", {"/bin/rm", (B().VokMount().path() / kStatic).string()}, B().mounts.get()), "/");
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    ASSERT_FALSE(Exists(semaphore));
    const auto deletedAt = Clock::now();
    std::vector<double> afterDeletion;
    while (Clock::now() < deletedAt + scale_.staticWatch) {
        restartEnded(deletedAt, &afterDeletion);
        std::this_thread::sleep_for(milliseconds(5));
    }
    const auto late = std::count_if(afterDeletion.begin(), afterDeletion.end(),
                                    [](double s) { return s > Seconds(kBound); });
    Figures& totals = Totals();
    totals.staticLogoffs += logoffs;
    totals.afterStaticDeletion += static_cast<int>(late);
    if (!afterDeletion.empty()) {
        totals.lastAfterStaticDeletion =
            std::max(totals.lastAfterStaticDeletion, *std::max_element(afterDeletion.begin(), afterDeletion.end()));
    }
    std::cout << "static semaphore: " << whileThere << " logoffs while it was there, "
              << afterDeletion.size() << " after its deletion, " << late
              << " of them later than the bound (watched " << scale_.staticWatch.count() << " s)\n";
    if (late > 0) {
        Fault("static semaphore: " + std::to_string(late) + " logoffs later than the bound after its deletion, the last " +
              std::to_string(*std::max_element(afterDeletion.begin(), afterDeletion.end())) + " s after");
    }
    EXPECT_EQ(late, 0) << "callers logged off later than the bound after the static semaphore was deleted";
}

// What a run killed before its clean-up leaves (a namespace with a daemon in it, a scratch
// directory) is found by its prefix and removed; a namespace of another name is left alone.
// The prefix is not the board's, so this runs beside a board without touching it.
TEST(LanLeftovers, AKilledRunsNamespacesDaemonsAndScratchAreRemovedByTheirPrefix) {
    const std::string missing = netfs_test::LanMissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
    const std::string prefix = kPrefix + "x";
    netfs_test::RemoveLanLeftovers(prefix);
    ASSERT_EQ(Ip({"netns", "add", prefix + "-m1"}).exitCode, 0);
    // Not "PREFIXx-": another test's namespace, which must stay.
    ASSERT_EQ(Ip({"netns", "add", prefix + "y-keep"}).exitCode, 0);
    // A daemon in the namespace, no child of this test (as vde_switch --daemon is not).
    const auto started = bbs_test::RunProgram(
        {"/usr/bin/nsenter", "--net=/run/netns/" + prefix + "-m1", "/usr/bin/setsid", "-f",
         "/bin/sleep", "600"},
        "/");
    ASSERT_EQ(started.exitCode, 0) << started.err;
    std::vector<int> daemons;
    const auto deadline = Clock::now() + seconds(5);
    while (daemons.empty() && Clock::now() < deadline) {
        std::istringstream pids(Ip({"netns", "pids", prefix + "-m1"}).out);
        for (int pid = 0; pids >> pid;) daemons.push_back(pid);
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_EQ(daemons.size(), 1U);
    const fs::path scratch = "/tmp/" + prefix + "-leftover";
    fs::create_directories(scratch / "switch-m1");

    const auto removed = netfs_test::RemoveLanLeftovers(prefix);
    EXPECT_EQ(removed.size(), 2U);
    for (const auto& line : removed) std::cout << "removed: " << line << "\n";
    EXPECT_FALSE(Exists("/run/netns/" + prefix + "-m1"));
    EXPECT_FALSE(Exists(scratch));
    EXPECT_FALSE(Exists("/proc/" + std::to_string(daemons[0]) + "/ns/net"))
        << "the daemon in the namespace still runs";
    EXPECT_TRUE(Exists("/run/netns/" + prefix + "y-keep"));
    Ip({"netns", "delete", prefix + "y-keep"});
}

// Each run has its own prefix, "vnlan" and its process id: what a run whose process is gone
// left is removed by any later run, and what a living run has made is not, so two runs at once
// leave each other alone.
TEST(LanLeftovers, OnlyTheRunsOfProcessesThatAreGoneAreClearedByOthers) {
    const std::string missing = netfs_test::LanMissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
    if (std::getenv("LAN_TEST_PREFIX") == nullptr) {
        EXPECT_EQ(kPrefix, "vnlan" + std::to_string(getpid()));
    }
    // A process id that no longer runs: a child's, waited for.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string gone = "vnlan" + std::to_string(child);
    // A run that lives: this process, under a name of its own beside the board's.
    const std::string living = "vnlan" + std::to_string(getpid()) + "z";
    for (const auto& prefix : {gone, living}) {
        netfs_test::RemoveLanLeftovers(prefix);
        ASSERT_EQ(Ip({"netns", "add", prefix + "-m1"}).exitCode, 0);
        fs::create_directories("/tmp/" + prefix + "-scratch");
    }
    const auto removed = netfs_test::RemoveOrphanedLanRuns();
    for (const auto& line : removed) std::cout << "removed: " << line << "\n";
    EXPECT_FALSE(Exists("/run/netns/" + gone + "-m1"));
    EXPECT_FALSE(Exists("/tmp/" + gone + "-scratch"));
    EXPECT_TRUE(Exists("/run/netns/" + living + "-m1")) << "a living run's namespace was removed";
    EXPECT_TRUE(Exists("/tmp/" + living + "-scratch")) << "a living run's scratch was removed";
    netfs_test::RemoveLanLeftovers(living);
}

}  // namespace
