// A board with no single file server: the host path is a GlusterFS volume replicated on three
// servers of a simulated LAN (each machine's link and the second and third server's delayed
// 20 ms ± 5 ms by a wirefilter), every machine mounts it with FUSE naming all three servers,
// and runs resident nodes (bbshost with NODRIX, an event every second, a new caller after each
// logoff); one more machine runs vok. The rounds: tmp semaphores stamped now, one stamped a
// minute ahead right after an acted-on one, a static semaphore that the operator deletes, one
// server killed the moment a semaphore reached the volume (and started again), one server cut
// off by a partition at that moment.
//
// The bound is 2 s from the moment the change reached the first server's brick, which is a
// directory of this computer; that server is never the one killed or cut off. A logoff is held
// to the bound, or to GLUSTER_BOARD_HOLD_MS where that says more; the figures count the rounds
// past the bound either way. The sizes come
// from the environment: GLUSTER_BOARD_MACHINES, GLUSTER_BOARD_NODES, GLUSTER_BOARD_ROUNDS,
// GLUSTER_BOARD_DELAY, GLUSTER_BOARD_LOSS (percent each way on each delayed link),
// GLUSTER_BOARD_IDLE_SECONDS, GLUSTER_PING_TIMEOUT (seconds, the volume's network.ping-timeout).
// The figures of every round are printed, and a summary when the cases of one run are done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/netfs/board_rounds.h"
#include "tests/netfs/gluster_volume.h"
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

const std::string kPrefix = netfs_test::LanPrefix();
// The servers: s1 is watched, s3 is the one killed or cut off.
const std::vector<std::string> kServers = {"s1", "s2", "s3"};
constexpr const char* kWatched = "s1";
constexpr const char* kFailing = "s3";

struct Scale : netfs_test::BoardScale {
    Scale()
        : BoardScale(netfs_test::BoardScaleFromEnvironment(
              "GLUSTER_BOARD", {.machines = 3, .nodes = 2, .rounds = 4, .delay = "20+5", .loss = ""})) {}
    int pingTimeout = FromEnvironment("GLUSTER_PING_TIMEOUT", 5);
    // How long the board is watched idle, for the servers' cost, before the tmp rounds.
    seconds idle{FromEnvironment("GLUSTER_BOARD_IDLE_SECONDS", 5)};
    // What a logoff is held to where the bound applies: the bound itself unless
    // GLUSTER_BOARD_HOLD_MS says more (CI's gluster step: GlusterFS's logoffs come 1.4-2.1 s
    // after the change at 3 machines x 2 nodes, so the 2 s bound is not met there every time).
    // The figures count the rounds past the bound whatever this says.
    milliseconds hold{std::max<long>(kBound.count(), FromEnvironment("GLUSTER_BOARD_HOLD_MS", 2000))};
};

// The volume's settings of the deployment docs/several-machines.md describes: no metadata cache
// in the clients and no open answered before the server has it (the find's open and forced stat
// answered by the servers: with either left on, a replaced or deleted file's old answer came up
// to 0.8 s after the change), a partition's stall bounded by the ping timeout, and the
// self-heal daemon's crawl every 10 s. The daemon
// sends nothing to a server while there is nothing to heal, so it never sees a partition end
// (its connection outlives it) and heals what the partition left only at its next crawl,
// 600 s later at the default.
// GLUSTER_VOLUME_OPTIONS ("key=value,key=value") adds to them and GLUSTER_CLIENT_OPTIONS
// ("--opt=value,...") gives the clients more, to measure other settings with the same cases.
std::vector<std::string> Split(const char* text) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = text == nullptr ? "" : text; *c != '\0'; ++c) {
        if (*c == ',') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += *c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::vector<std::pair<std::string, std::string>> VolumeOptions(const Scale& scale) {
    std::vector<std::pair<std::string, std::string>> options = {
        {"performance.stat-prefetch", "off"},
        {"performance.open-behind", "off"},
        {"network.ping-timeout", std::to_string(scale.pingTimeout)},
        {"cluster.heal-timeout", "10"}};
    for (const auto& option : Split(std::getenv("GLUSTER_VOLUME_OPTIONS"))) {
        const auto equals = option.find('=');
        if (equals != std::string::npos) options.emplace_back(option.substr(0, equals), option.substr(equals + 1));
    }
    return options;
}

// What the rounds of this run measured, over every case that ran in the process: printed when
// they are done (bench/lan_board.sh takes its figures from these lines).
// The latencies count from the semaphore on the first server.
struct Figures : netfs_test::RoundFigures {
    int late = 0;
    std::string roundTrip, serverIdle, serverRounds;
};

Figures& Totals() {
    static Figures figures;
    return figures;
}

void PrintTotals() {
    const Figures& f = Totals();
    if (f.rounds == 0) return;
    std::ostringstream out;
    out << std::fixed << std::setprecision(2) << "== gluster board figures\n"
        << "round trip machine to first server: " << f.roundTrip << "\n"
        << "tmp rounds: " << f.rounds << ", exactly one logoff: " << f.exactlyOnce << ", none: " << f.lost
        << ", more than one: " << f.doubled << ", later than the bound: " << f.late << "\n";
    if (!f.latencies.empty()) {
        out << netfs_test::LatencyLine(f.latencies) << "\n";
    }
    out << "early logoffs (before the stamp): " << f.early << "\n";
    if (!f.serverIdle.empty()) out << "servers idle: " << f.serverIdle << "\n";
    if (!f.serverRounds.empty()) out << "servers over the tmp rounds: " << f.serverRounds << "\n";
    std::cout << out.str();
}

struct Board {
    explicit Board(const Scale& scale) : scratch(kPrefix) {
        std::vector<std::string> hosts = kServers;
        for (int m = 0; m < scale.machines; ++m) hosts.push_back(MachineName(m));
        hosts.push_back("vok");
        fs::create_directories(scratch / "logs");
        problem = netfs_test::MakeLanAndMounts(kPrefix, scratch.path(), hosts, scale.delay, scale.loss, lan, mounts);
        if (!problem.empty()) return;
        const auto start = Clock::now();
        volume = std::make_unique<netfs_test::GlusterVolume>(*lan, kServers, scratch / "servers", VolumeOptions(scale));
        if (!volume->Up()) {
            problem = volume->Problem();
            return;
        }
        for (int m = 0; m <= scale.machines; ++m) {
            const std::string machine = m < scale.machines ? MachineName(m) : "vok";
            machineMounts.push_back(std::make_unique<netfs_test::GlusterMount>(
                *lan, *mounts, machine, *volume, scratch / "mnt" / machine,
                Split(std::getenv("GLUSTER_CLIENT_OPTIONS"))));
            if (!machineMounts.back()->Mounted()) {
                problem = machineMounts.back()->Problem();
                return;
            }
        }
        std::cout << "volume and " << machineMounts.size() << " mounts up in " << std::fixed
                  << std::setprecision(1) << Seconds(Clock::now() - start) << " s\n";
        const auto trip = lan->RoundTrip(MachineName(0), kWatched, 20);
        std::ostringstream text;
        if (trip.size() == 4) {
            text << "min " << trip[0] << " ms, avg " << trip[1] << " ms, max " << trip[2] << " ms, " << trip[3]
                 << " % of 20 pings lost (wirefilter -d " << scale.delay
                 << (scale.loss.empty() ? "" : " -l " + scale.loss) << " on each delayed link)";
        } else {
            text << "not measured";
        }
        Totals().roundTrip = text.str();
        std::cout << "round trip " << MachineName(0) << " to " << kWatched << ": " << text.str() << "\n";
        ready = true;
    }

    ~Board() {
        machineMounts.clear();
        volume.reset();
        mounts.reset();
        lan.reset();
    }

    fs::path OnServer(const char* name) const { return volume->Brick(kWatched) / name; }

    bbs_test::ScratchDir scratch;
    std::unique_ptr<netfs_test::SimulatedLan> lan;
    std::unique_ptr<netfs_test::PrivateMountNamespace> mounts;
    std::unique_ptr<netfs_test::GlusterVolume> volume;
    std::vector<std::unique_ptr<netfs_test::GlusterMount>> machineMounts;  // the vok machine's last
    bool ready = false;
    std::string problem;
};

struct Round {
    std::optional<Clock::time_point> placedAt;
    std::vector<Logoff> logoffs;
    std::string vokOut;
    int vokExit = -1;
};

class GlusterBoard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        netfs_test::MakeSuiteBoard(board_, skipReason_, netfs_test::GlusterMissingPrerequisite, scale_);
    }

    static void TearDownTestSuite() {
        board_.reset();
        PrintTotals();
    }

    void SetUp() override {
#ifdef BOARD_ROUNDS_SANITIZED
        GTEST_SKIP() << "skipped in the sanitizer build: the rounds run in real time against a "
                        "bound of 2 s, which the sanitizers' slowdown breaks; the default build runs them";
#endif
        if (!skipReason_.empty()) GTEST_SKIP() << "skipped: " << skipReason_;
        ASSERT_TRUE(board_ && board_->ready) << (board_ ? board_->problem : "no board");
        std::vector<fs::path> hostPaths;
        for (int m = 0; m < scale_.machines; ++m) hostPaths.push_back(board_->machineMounts[m]->path());
        nodes_ = std::make_unique<netfs_test::BoardNodes>(Lan(), *board_->mounts, board_->scratch.path(), hostPaths,
                                                          scale_.nodes, BBSHOST_PROGRAM, NODRIX_MODULE);
        ASSERT_TRUE(EnsureNodesRunning());
    }

    void TearDown() override { nodes_.reset(); }

    Board& B() { return *board_; }
    const netfs_test::SimulatedLan& Lan() { return *board_->lan; }
    const fs::path& MountOf(const NodeSlot& slot) { return nodes_->HostPath(slot); }
    const fs::path& VokMount() { return board_->machineMounts.back()->path(); }
    std::vector<std::unique_ptr<NodeSlot>>& Slots() { return nodes_->Slots(); }
    void StartSession(NodeSlot& slot) { nodes_->StartSession(slot); }
    std::vector<Logoff> PollEnds() { return nodes_->PollEnds(); }

    bool EnsureNodesRunning() {
        const std::string problem = nodes_->EnsureRunning();
        EXPECT_EQ(problem, "");
        return problem.empty();
    }

    void ExpectLoggedOffFor(const Logoff& end, const char* semaphore) {
        EXPECT_EQ(nodes_->LoggedOffFor(*end.slot, semaphore), "");
    }

    std::unique_ptr<ChildProcess> StartVok(const std::string& name, const std::string& minutes) {
        return std::make_unique<ChildProcess>(
            Lan().On("vok", {VOK_PROGRAM, name, minutes}, B().mounts.get(), VokMount()), B().scratch.path(),
            std::vector<std::string>{"TZ=UTC", "DOS_CLOCK"}, B().scratch / ("vok-" + name + ".out"));
    }

    // vok NODRIX.NOW 0 on the vok machine; placed runs the moment the semaphore is on the
    // watched server's brick. Watches until a logoff and kQuiet after it, or giveUp.
    Round PlaceTmp(const std::function<void()>& placed, milliseconds giveUp) {
        Round round;
        if (!EnsureNodesRunning()) return round;
        const auto start = Clock::now();
        auto vok = StartVok(kTmp, "0");
        const fs::path semaphore = B().OnServer(kTmp);
        for (;;) {
            const auto now = Clock::now();
            if (!round.placedAt && Exists(semaphore)) {
                round.placedAt = now;
                if (placed) placed();
            }
            for (const auto& end : PollEnds()) round.logoffs.push_back(end);
            if (!round.logoffs.empty() && !vok->Running() && now > round.logoffs.front().at + kQuiet) break;
            if (now > (round.placedAt ? *round.placedAt : start) + giveUp) break;
            std::this_thread::sleep_for(milliseconds(2));
        }
        vok->WaitFor(milliseconds(5000));
        round.vokOut = vok->Output();
        round.vokExit = vok->ExitCode();
        // Placed and taken between two looks at the brick: the logoff is the latest it was placed.
        if (!round.placedAt && !round.logoffs.empty()) round.placedAt = round.logoffs.front().at;
        return round;
    }

    // Exactly one logoff for the tmp semaphore, within bound of its reaching the server; vok's
    // line is true; the semaphore is gone from every brick of a server that runs.
    void ExpectOneLogoff(const Round& round, const std::string& what, milliseconds bound,
                         const std::vector<std::string>& liveServers = kServers) {
        std::ostringstream line;
        line << std::fixed << std::setprecision(3) << what << ": ";
        EXPECT_EQ(round.vokExit, 0) << round.vokOut;
        EXPECT_NE(round.vokOut.find(kVokOkLine), std::string::npos) << "vok did not place it:\n" << round.vokOut;
        EXPECT_EQ(round.logoffs.size(), 1U) << "logoffs in " << what;
        Figures& totals = Totals();
        ++totals.rounds;
        if (round.logoffs.size() == 1) ++totals.exactlyOnce;
        if (round.logoffs.empty()) ++totals.lost;
        if (round.logoffs.size() > 1) ++totals.doubled;
        for (const auto& logoff : round.logoffs) {
            ExpectLoggedOffFor(logoff, kTmp);
            const double latency = round.placedAt ? Seconds(logoff.at - *round.placedAt) : -1;
            // The figures are those of the 2 s bound; a failure's own bound is longer.
            if (bound == kBound) totals.latencies.push_back(latency);
            if (latency > Seconds(bound)) ++totals.late;
            line << logoff.slot->caller << " logged off " << latency << " s after the semaphore reached the server; ";
            const milliseconds held = bound == kBound ? scale_.hold : bound;
            EXPECT_LE(latency, Seconds(held)) << logoff.slot->caller << " logged off late in " << what;
        }
        for (const auto& server : liveServers) {
            EXPECT_FALSE(Exists(B().volume->Brick(server) / kTmp)) << "the semaphore is left on " << server;
        }
        std::cout << line.str() << "\n";
    }

    void RunTmpRounds(int count, const std::string& what) {
        for (int round = 1; round <= count; ++round) {
            const std::string name = what + " " + std::to_string(round);
            SCOPED_TRACE(name);
            ExpectOneLogoff(PlaceTmp({}, milliseconds(6000)), name, kBound);
        }
    }

    // The failed server is back: its brick online, nothing left to heal, every brick holding
    // the same names, no semaphore on any; and no node logs a caller off for one.
    void ExpectHealedClean(const std::string& what) {
        const auto start = Clock::now();
        while (B().volume->BricksOnline(kWatched) < 3 && Clock::now() < start + seconds(60)) {
            std::this_thread::sleep_for(milliseconds(500));
        }
        ASSERT_EQ(B().volume->BricksOnline(kWatched), 3) << what << ": the brick did not come back";
        int pending = -1;
        std::string report;
        while ((pending = B().volume->HealPending(kWatched, &report)) != 0 && Clock::now() < start + seconds(90)) {
            std::this_thread::sleep_for(milliseconds(500));
        }
        EXPECT_EQ(pending, 0) << what << ": entries still to heal:\n" << report
                              << bbs_test::ReadWholeFile(B().scratch / "servers" / kWatched / "log" / "glustershd.log");
        std::cout << what << ": brick back and healed " << std::fixed << std::setprecision(1)
                  << Seconds(Clock::now() - start) << " s after the restart\n";
        const auto entries = B().volume->BrickEntries(kWatched);
        for (const auto& server : kServers) {
            EXPECT_EQ(B().volume->BrickEntries(server), entries) << server << "'s brick differs from " << kWatched;
            EXPECT_FALSE(Exists(B().volume->Brick(server) / kTmp)) << what << ": the semaphore is back on " << server;
        }
        // Every node runs at least one more event on the healed volume: nobody is logged off.
        const auto until = Clock::now() + kQuiet;
        while (Clock::now() < until) {
            for (const auto& end : PollEnds()) {
                ADD_FAILURE() << end.slot->caller << " logged off after the heal:\n" << bbs_test::ReadWholeFile(end.slot->log);
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        for (const auto& slot : Slots()) EXPECT_FALSE(Exists(MountOf(*slot) / kTmp));
    }

    static inline Scale scale_;
    static inline std::unique_ptr<Board> board_;
    static inline std::string skipReason_;
    std::unique_ptr<netfs_test::BoardNodes> nodes_;
};

// What the volume answers to vok's and NODRIX's calls, asked on one machine's mount with
// another machine's as the other side (tests/netfs/engine_answers.cpp; the table of
// docs/several-machines.md). What the board relies on: a link onto a taken name is refused as
// taken, never as unsupported; the find's open and forced stat through the handle reach the
// servers (no old answer after another machine replaced or deleted the file), and a forced stat
// by name gives the new answer within one event period.
TEST_F(GlusterBoard, WhatTheMountAnswers) {
    const auto asked = bbs_test::RunProgram(
        Lan().On("m1", {ENGINE_ANSWERS, B().machineMounts[0]->path().string(), B().machineMounts[1]->path().string()},
                 B().mounts.get()),
        "/", {}, seconds(240));
    std::cout << asked.out << asked.err;
    ASSERT_EQ(asked.exitCode, 0);
    std::istringstream lines(asked.out);
    int forced = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("fd-sync", 0) == 0 || line.rfind("force-sync", 0) == 0) ++forced;
        if (line.rfind("linkat taken", 0) == 0) {
            EXPECT_NE(line.find("EEXIST"), std::string::npos) << line;
        }
        if (line.rfind("fd-sync", 0) == 0) {
            EXPECT_EQ(line.substr(21, 5), "0 ms ") << line << " (an old answer through the handle)";
        }
        if (line.rfind("force-sync", 0) == 0) {
            const int longest = std::atoi(line.c_str() + 21);
            EXPECT_TRUE(line.find("more than") == std::string::npos && longest < 1000)
                << line << " (not within one event period)";
        }
    }
    EXPECT_EQ(forced, 4) << asked.out;
}

TEST_F(GlusterBoard, TmpSemaphoresStampedNowLogOneCallerOffEachWithinTheBound) {
    const int nodes = scale_.machines * scale_.nodes;
    {
        const netfs_test::ServerCost idle(Lan(), kServers, nodes);
        std::this_thread::sleep_for(scale_.idle);
        Totals().serverIdle = idle.Line();
        std::cout << "servers idle: " << Totals().serverIdle << "\n";
    }
    const netfs_test::ServerCost rounds(Lan(), kServers, nodes);
    RunTmpRounds(scale_.rounds, "tmp round");
    Totals().serverRounds = rounds.Line();
    std::cout << "servers over the tmp rounds: " << Totals().serverRounds << "\n";
}

// vok NODRIX.NOW 1 right after an acted-on NODRIX.NOW: no logoff and no deletion before the
// stamp, then exactly one logoff within the bound of it.
TEST_F(GlusterBoard, ASemaphoreSetForLaterRightAfterAnActedOnOneWaitsForItsStamp) {
    const Round acted = PlaceTmp({}, milliseconds(6000));
    ExpectOneLogoff(acted, "the earlier semaphore", kBound);
    ASSERT_TRUE(EnsureNodesRunning());
    const auto vokStart = Clock::now();
    auto vok = StartVok(kTmp, "1");
    ASSERT_TRUE(vok->WaitFor(milliseconds(20000)));
    EXPECT_NE(vok->Output().find(kVokOkLine), std::string::npos) << vok->Output();
    const std::time_t stamp = bbs_test::ModifiedAt(B().OnServer(kTmp));
    ASSERT_GT(stamp, 0) << "the semaphore set for later was gone before vok ended";
    EXPECT_LE(std::abs(static_cast<double>(stamp) - (static_cast<double>(Wall::to_time_t(Wall::now())) + 60 -
                                                     Seconds(Clock::now() - vokStart))),
              3.0)
        << "the stamp is not a minute from vok's start";
    const Wall::time_point stampAt = Wall::from_time_t(stamp);
    std::vector<Logoff> logoffs;
    std::optional<Wall::time_point> goneAt;
    while (Wall::now() < stampAt + scale_.hold + kQuiet) {
        if (!goneAt && !Exists(B().OnServer(kTmp))) goneAt = Wall::now();
        for (const auto& end : PollEnds()) logoffs.push_back(end);
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_EQ(logoffs.size(), 1U) << "logoffs for the semaphore set for later";
    ExpectLoggedOffFor(logoffs[0], kTmp);
    const double after = std::chrono::duration<double>(logoffs[0].wallAt - stampAt).count();
    std::cout << "set for later: " << logoffs[0].slot->caller << " logged off " << after << " s after the stamp\n";
    if (after < 0) ++Totals().early;
    EXPECT_GE(after, 0) << "logged off before the stamp";
    EXPECT_LE(after, Seconds(scale_.hold));
    ASSERT_TRUE(goneAt);
    EXPECT_GE(*goneAt, stampAt) << "the semaphore was deleted before its stamp";
}

// The static semaphore logs every caller off, each new one too, while it is there; once the
// operator has deleted it on the vok machine, nobody is logged off later than the bound.
TEST_F(GlusterBoard, ADeletedStaticSemaphoreStopsLoggingCallersOffWithinTheBound) {
    auto vok = StartVok(kStatic, "0");
    const auto start = Clock::now();
    std::optional<Clock::time_point> placedAt;
    while (!placedAt && Clock::now() < start + seconds(20)) {
        if (Exists(B().OnServer(kStatic))) placedAt = Clock::now();
        std::this_thread::sleep_for(milliseconds(2));
    }
    ASSERT_TRUE(placedAt) << "vok did not place the static semaphore: " << vok->Output();
    std::vector<bool> loggedOff(Slots().size(), false);
    const auto restartEnded = [&](std::vector<double>* after, Clock::time_point from) {
        for (const auto& end : PollEnds()) {
            ExpectLoggedOffFor(end, kStatic);
            for (std::size_t i = 0; i < Slots().size(); ++i) {
                if (Slots()[i].get() == end.slot && Seconds(end.at - from) <= Seconds(scale_.hold)) loggedOff[i] = true;
            }
            if (after != nullptr) after->push_back(Seconds(end.at - from));
            StartSession(*end.slot);
        }
    };
    while (Clock::now() < *placedAt + scale_.hold + seconds(2)) {
        restartEnded(nullptr, *placedAt);
        std::this_thread::sleep_for(milliseconds(5));
    }
    for (std::size_t i = 0; i < Slots().size(); ++i) {
        EXPECT_TRUE(loggedOff[i]) << Slots()[i]->caller << " was not logged off within the bound";
    }
    const auto removed = bbs_test::RunProgram(
        Lan().On("vok", {"/bin/rm", (VokMount() / kStatic).string()}, B().mounts.get()), "/");
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    const auto deletedAt = Clock::now();
    std::vector<double> after;
    while (Clock::now() < deletedAt + seconds(6)) {
        restartEnded(&after, deletedAt);
        std::this_thread::sleep_for(milliseconds(5));
    }
    const auto later = [&](milliseconds bound) {
        return std::count_if(after.begin(), after.end(), [&](double s) { return s > Seconds(bound); });
    };
    std::cout << "static semaphore: " << after.size() << " logoffs after its deletion, " << later(kBound)
              << " later than the bound\n";
    EXPECT_EQ(later(scale_.hold), 0) << "callers logged off later than the bound after the deletion";
    EXPECT_TRUE(EnsureNodesRunning());
}

// One server dies (glusterd, its brick and self-heal daemon, killed) the moment the semaphore
// reached the volume: the two others carry on, one caller is logged off within the bound.
// Started again, its brick comes back, the heal ends clean, and the acted-on semaphore does
// not come back from the brick that missed its deletion.
TEST_F(GlusterBoard, AServerKilledMidRoundLosesAndDoublesNothingAndHealsClean) {
    const Round round = PlaceTmp([&] { B().volume->Kill(kFailing); }, milliseconds(6000));
    ExpectOneLogoff(round, "server killed mid-round", kBound, {"s1", "s2"});
    RunTmpRounds(1, "with one server down");
    ASSERT_TRUE(B().volume->Restart(kFailing)) << B().volume->Problem();
    ExpectHealedClean("server killed");
    RunTmpRounds(1, "after the heal");
}

// One server cut off by a partition the moment the semaphore reached the volume: the nodes
// stall until the clients give the server up, then exactly one caller is logged off. A client
// gives a server up when no answer came for network.ping-timeout since its last ping, which may
// have gone out up to one timeout before the cut: the stall is one to two timeouts, and the
// logoff within two and the bound. Joined again, the volume heals clean.
TEST_F(GlusterBoard, AServerCutOffStallsTheBoardNoLongerThanTwoPingTimeouts) {
    struct Reconnect {
        const netfs_test::SimulatedLan& lan;
        bool cut = false;
        ~Reconnect() {
            std::string ignored;
            if (cut) lan.Reconnect(kFailing, ignored);
        }
    } guard{Lan()};
    std::string problem;
    const milliseconds bound = seconds(2 * scale_.pingTimeout) + scale_.hold;
    const Round round = PlaceTmp([&] { guard.cut = Lan().CutOff(kFailing, problem); }, bound + seconds(10));
    ASSERT_TRUE(guard.cut) << problem;
    ExpectOneLogoff(round, "server cut off", bound, {"s1", "s2"});
    RunTmpRounds(1, "with one server cut off");
    ASSERT_TRUE(Lan().Reconnect(kFailing, problem)) << problem;
    guard.cut = false;
    ExpectHealedClean("server cut off");
    RunTmpRounds(1, "after the partition");
}

}  // namespace
