/*
 * Keeps node sessions running on the machines of a simulated LAN and reports how late they logged
 * off and what the servers spent meanwhile. BoardNodes lays out its slots once; EnsureRunning
 * fills those without a live session and waits for the resident line in their logs, PollEnds hands
 * out an ended session once, and LoggedOffFor looks in its log for the semaphore. A restart
 * replaces the slot's caller, log and ended flag, so PollEnds and LoggedOffFor must come before
 * the next EnsureRunning, or that logoff goes unreported. Latencies reach LatencyLine in seconds;
 * ServerCost compares two readings.
 */
#include "tests/netfs/board_rounds.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <utility>

#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/vok_result_lines.h"

namespace netfs_test {

// Built during static initialisation, so a static initialiser in another source file must not rely
// on it.
const std::string kVokOkLine = bbs_test::VokResultLine(bbs_test::kVokOk, kTmp);

int FromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    // atoi gives 0 for text without a leading number, so "abc", "0" and "-3" all end in the
    // fallback, while "12x" counts as 12.
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

std::string TextFromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable set to nothing still counts as set, which lets a run clear a default such as the
    // loss.
    return value != nullptr ? value : fallback;
}

BoardScale BoardScaleFromEnvironment(const std::string& prefix, const BoardScale& defaults) {
    const auto name = [&prefix](const char* figure) { return prefix + "_" + figure; };
    BoardScale scale;
    scale.machines = FromEnvironment(name("MACHINES").c_str(), defaults.machines);
    scale.nodes = FromEnvironment(name("NODES").c_str(), defaults.nodes);
    scale.rounds = FromEnvironment(name("ROUNDS").c_str(), defaults.rounds);
    scale.delay = TextFromEnvironment(name("DELAY").c_str(), defaults.delay.c_str());
    scale.loss = TextFromEnvironment(name("LOSS").c_str(), defaults.loss.c_str());
    return scale;
}

// Members are initialised in their declared order: Reading() needs lan_ and servers_, so both must
// stay declared before start_. The LAN is held by reference and must outlive this object.
ServerCost::ServerCost(const SimulatedLan& lan, std::vector<std::string> servers, int nodes)
    : lan_(lan), servers_(std::move(servers)), nodes_(nodes), start_(Reading()),
      startAt_(std::chrono::steady_clock::now()) {}

SimulatedLan::Cost ServerCost::Reading() const {
    SimulatedLan::Cost sum;
    for (const auto& server : servers_) {
        const auto cost = lan_.CostOf(server);
        sum.cpuSeconds += cost.cpuSeconds;
        sum.packetsIn += cost.packetsIn;
        sum.packetsOut += cost.packetsOut;
    }
    return sum;
}

std::string ServerCost::Line() const {
    // The clock is read after the readings, as in the constructor, so both ends of the stretch are
    // taken alike.
    const auto end = Reading();
    const double seconds = Seconds(std::chrono::steady_clock::now() - startAt_);
    std::ostringstream out;
    // With 6 nodes over 10 s, 0.5 s of processor time prints as 5.00 % and 600 packets as 10.00
    // per node per second. Both nodes_ and the elapsed time divide, so neither may be zero.
    out << std::fixed << std::setprecision(2) << seconds << " s, " << nodes_ << " nodes: servers' processor "
        << 100 * (end.cpuSeconds - start_.cpuSeconds) / seconds << " % of a core, packets in "
        << static_cast<double>(end.packetsIn - start_.packetsIn) / seconds / nodes_ << " and out "
        << static_cast<double>(end.packetsOut - start_.packetsOut) / seconds / nodes_
        << " per node per second";
    return out.str();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

namespace {

// The value at share p (0 the least, 1 the greatest) of values; -1 when there are none.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    // Adding 0.5 rounds to the nearest rank: for 10 values the median is index 5, the upper of the
    // middle two, and p 0.95 gives 9.05, index 9.
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

}  // namespace

std::string LatencyLine(const std::vector<double>& latencies) {
    std::ostringstream out;
    // Without logoffs the four figures print as -1.00. A latency of exactly kBound is not counted
    // as late.
    out << std::fixed << std::setprecision(2) << "server to logoff (s): min " << Percentile(latencies, 0)
        << ", median " << Percentile(latencies, 0.5) << ", p95 " << Percentile(latencies, 0.95) << ", max "
        << Percentile(latencies, 1) << " (" << latencies.size() << " logoffs, "
        << std::count_if(latencies.begin(), latencies.end(), [](double s) { return s > Seconds(kBound); })
        << " later than " << Seconds(kBound) << " s)";
    return out.str();
}

bool Exists(const std::filesystem::path& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    // Compares whole lines, so a line that merely contains the text does not match.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string MachineName(int machine) { return "m" + std::to_string(machine + 1); }

// A file's time is on the wall clock, so its age is taken there and subtracted from the steady
// clock's now. A log changed 300 ms ago and noticed 100 ms ago gives the moment 300 ms ago.
std::chrono::steady_clock::time_point LoggedOffAt(const std::filesystem::path& log,
                                                  std::chrono::steady_clock::time_point noticed) {
    struct stat st{};
    if (stat(log.c_str(), &st) != 0) return noticed;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    const auto ago = std::chrono::system_clock::now() - changed;
    // A change time at or ahead of the wall clock gives no usable age.
    if (ago <= std::chrono::system_clock::duration::zero()) return noticed;
    return std::min(noticed, std::chrono::steady_clock::now() -
                                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(ago));
}

BoardNodes::BoardNodes(const SimulatedLan& lan, const PrivateMountNamespace& mounts,
                       const std::filesystem::path& scratch, std::vector<std::filesystem::path> hostPaths,
                       int nodes, std::string bbshost, std::string module)
    : lan_(lan), mounts_(mounts), scratch_(scratch), config_(scratch / "bbs.ini"),
      hostPaths_(std::move(hostPaths)), bbshost_(std::move(bbshost)), module_(std::move(module)) {
    std::filesystem::create_directories(scratch_ / "logs");
    bbs_test::WriteFile(config_, std::string("[NODRIX]\nresident = Yes\nNodrixEVERSema = ") + kStatic + "\n");
    for (std::size_t m = 0; m < hostPaths_.size(); ++m) {
        for (int n = 0; n < nodes; ++n) {
            // Slots live on the heap, so the NodeSlot pointers in a Logoff stay good even if the
            // vector moves its elements.
            slots_.push_back(std::make_unique<NodeSlot>());
            slots_.back()->machine = static_cast<int>(m);
            slots_.back()->number = n + 1;
        }
    }
}

BoardNodes::~BoardNodes() {
    for (auto& slot : slots_) {
        // All running sessions are told to end in one pass, before the slots are destroyed one by
        // one, so their shutdowns overlap.
        if (slot->session && slot->session->Running()) kill(slot->session->Pid(), SIGTERM);
    }
}

void BoardNodes::StartSession(NodeSlot& slot) {
    // Counted up before the name is made: the third session of node 2 on machine 0 is "m1n2s3".
    // With a fresh log each time, an earlier session's resident line cannot pass for this one's.
    ++slot.sessions;
    const std::string id = MachineName(slot.machine) + "n" + std::to_string(slot.number) + "s" +
                           std::to_string(slot.sessions);
    slot.caller = "Caller " + id;
    slot.log = scratch_ / "logs" / (id + ".log");
    slot.ended = false;
    slot.session = std::make_unique<bbs_test::ChildProcess>(
        lan_.On(MachineName(slot.machine),
                {bbshost_, "--module", module_, "--path", HostPath(slot).string() + "/", "--caller", slot.caller,
                 "--config", config_.string(), "--log", slot.log.string(), "--runs", "100000", "--every", "1"},
                &mounts_),
        scratch_, std::vector<std::string>{"TZ=UTC", "DOS_CLOCK"}, std::filesystem::path(slot.log.string() + ".out"));
}

std::string BoardNodes::EnsureRunning() {
    std::vector<NodeSlot*> started;
    for (auto& slot : slots_) {
        if (slot->session && !slot->ended && slot->session->Running()) continue;
        StartSession(*slot);
        started.push_back(slot.get());
    }
    // One deadline covers all the sessions started above, which come up side by side, so the whole
    // wait stays near 20 s however many there are.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (NodeSlot* slot : started) {
        while (!Holds(bbs_test::LogLinesOf(slot->log), kResident) && slot->session->Running() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The wait also stops when the session dies or time runs out, so both conditions are
        // checked again; a session that became resident and then ended counts as failed. The first
        // failure returns and leaves the others running.
        if (!Holds(bbs_test::LogLinesOf(slot->log), kResident) || !slot->session->Running()) {
            return slot->caller + " did not start on " + MachineName(slot->machine) + ": " +
                   slot->session->Output() + bbs_test::ReadWholeFile(slot->log);
        }
    }
    return "";
}

std::vector<Logoff> BoardNodes::PollEnds() {
    std::vector<Logoff> ends;
    for (auto& slot : slots_) {
        if (slot->ended || !slot->session || slot->session->Running()) continue;
        slot->ended = true;
        // The two clocks are read together so that the steady offset carries over: noticed at
        // 12:00:05.0 with a logoff 0.4 s earlier gives wallAt 12:00:04.6.
        const auto noticed = std::chrono::steady_clock::now();
        const auto wallNoticed = std::chrono::system_clock::now();
        slot->endedAt = LoggedOffAt(slot->log, noticed);
        ends.push_back({slot.get(), slot->endedAt,
                        wallNoticed - std::chrono::duration_cast<std::chrono::system_clock::duration>(noticed - slot->endedAt)});
    }
    return ends;
}

std::string BoardNodes::LogoffLine(const NodeSlot& slot, const char* semaphore) const {
    // Must match the host's log line exactly, full semaphore path included, because LoggedOffFor
    // compares whole lines.
    return slot.caller + " logged out, [" + (HostPath(slot) / semaphore).string() + "] found!";
}

std::string BoardNodes::LoggedOffFor(const NodeSlot& slot, const char* semaphore) const {
    if (Holds(bbs_test::LogLinesOf(slot.log), LogoffLine(slot, semaphore))) return "";
    return slot.caller + " ended without the logoff line for " + semaphore + ":\n" +
           bbs_test::ReadWholeFile(slot.log) + (slot.session ? slot.session->Output() : "");
}

}  // namespace netfs_test
