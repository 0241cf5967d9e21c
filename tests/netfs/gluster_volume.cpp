/*
 * Runs a replicated GlusterFS volume on the machines of a simulated network and mounts it on
 * others, by driving the real daemons and command line tools as child processes. The volume's
 * constructor works in a fixed order: start a glusterd per server, join them, create the volume,
 * set its options, start it, wait for the bricks. A step that fails leaves its text in the problem
 * string and ends construction early. Later calls go through the gluster command inside the chosen
 * server's namespaces, so they need that server's daemon running. A mount takes the servers'
 * addresses from the volume and keeps one client process in the foreground for as long as it
 * lives.
 */
#include "tests/netfs/gluster_volume.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>

#include "tests/support/host_files.h"

namespace netfs_test {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

constexpr const char* kGlusterd = "/usr/sbin/glusterd";
constexpr const char* kGluster = "/usr/sbin/gluster";
constexpr const char* kClient = "/usr/sbin/glusterfs";
constexpr const char* kVolume = "bbs";

// The search resumes one character after each match, so overlapping matches would count too; the
// phrases passed here cannot overlap themselves.
int Occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

}  // namespace

// An empty result means every program can be executed; otherwise the first one that cannot is
// named, and the rest are not looked at.
std::string GlusterMissingPrerequisite() {
    const std::pair<const char*, const char*> tools[] = {
        {kGlusterd, "glusterfs-server"}, {kGluster, "glusterfs-server"}, {kClient, "glusterfs-client"}};
    for (const auto& [program, package] : tools) {
        if (access(program, X_OK) != 0) {
            return std::string(program) + " is not installed (Debian package " + package + ")";
        }
    }
    return "";
}

GlusterVolume::GlusterVolume(const SimulatedLan& lan, const std::vector<std::string>& servers,
                             const fs::path& directory,
                             const std::vector<std::pair<std::string, std::string>>& options)
    : lan_(lan), servers_(servers), directory_(directory) {
    for (const auto& server : servers_) {
        for (const char* sub : {"lib", "log", "run", "brick"}) fs::create_directories(ServerDirectory(server) / sub);
        // The empty slot has to exist before StartServer, which stores the daemon at the server's
        // position in servers_.
        daemons_.push_back(nullptr);
        if (!StartServer(server)) return;
    }
    // The list must not be empty. The first server issues all the commands that build the volume,
    // and it probes only the others.
    const std::string& first = servers_.front();
    for (std::size_t i = 1; i < servers_.size(); ++i) {
        if (!Run(first, {"peer", "probe", lan_.Address(servers_[i])})) return;
    }
    // Every server sees every other connected, not only the first: the volume's creation is
    // staged on each, and one that has not yet reached another refuses it (seen with lossy links).
    std::string status;
    // With three servers each must report two connected peers, since a server does not list
    // itself. A failed command counts as not yet and is retried until the 30 s are over.
    if (!WaitUntil([&] {
            return std::all_of(servers_.begin(), servers_.end(), [&](const std::string& server) {
                return Run(server, {"peer", "status"}, &status) &&
                       Occurrences(status, "Peer in Cluster (Connected)") == static_cast<int>(servers_.size()) - 1;
            });
        }, milliseconds(30000), milliseconds(200))) {
        problem_ = "the servers did not join: " + status;
        return;
    }
    // The replica count equals the number of servers and each gives one brick, so every brick
    // holds a full copy of the files.
    std::vector<std::string> create = {"volume", "create", kVolume, "replica", std::to_string(servers_.size())};
    for (const auto& server : servers_) create.push_back(lan_.Address(server) + ":" + Brick(server).string());
    // The bricks are directories of the computer's root file system, which glusterd takes
    // only when told to.
    create.push_back("force");
    if (!Run(first, create)) return;
    // The options are set before the start, so the bricks come up with them; one refused option
    // ends the construction with the volume not up.
    for (const auto& [key, value] : options) {
        if (!Run(first, {"volume", "set", kVolume, key, value})) return;
    }
    if (!Run(first, {"volume", "start", kVolume})) return;
    if (!WaitUntil([&] { return BricksOnline(first) == static_cast<int>(servers_.size()); }, milliseconds(30000),
                   milliseconds(200))) {
        std::string out;
        Run(first, {"volume", "status", kVolume}, &out);
        problem_ = "the bricks did not come online: " + out;
        return;
    }
    // Failed polls above may have left text in problem_, so it tells something only while up_ is
    // false.
    up_ = true;
}

GlusterVolume::~GlusterVolume() {
    for (const auto& server : servers_) lan_.KillProcesses(server);
    for (auto& daemon : daemons_) {
        if (daemon) daemon->Stop(milliseconds(100));
    }
}

// The constructor creates only the parent "brick"; the last component "b" is left for the volume's
// creation to make.
fs::path GlusterVolume::Brick(const std::string& server) const { return ServerDirectory(server) / "brick" / "b"; }

bool GlusterVolume::StartServer(const std::string& server) {
    const auto index = static_cast<std::size_t>(
        std::find(servers_.begin(), servers_.end(), server) - servers_.begin());
    // The bind mounts happen in a private mount namespace, so several daemons can each have their
    // own /var/lib/glusterd and /run on one computer. /run/gluster is made after /run is covered,
    // or it would land in the wrong directory. The exec and -N keep glusterd in the foreground as
    // the followed process, whose pid Cli uses to enter these namespaces.
    const fs::path d = ServerDirectory(server);
    // glusterd's state, logs and sockets live in the directories of this server alone.
    const std::string script = "mount --bind '" + (d / "lib").string() + "' /var/lib/glusterd && "
                               "mount --bind '" + (d / "log").string() + "' /var/log/glusterfs && "
                               "mount --bind '" + (d / "run").string() + "' /run && "
                               "mkdir -p /run/gluster && exec " + kGlusterd + " -N";
    daemons_[index] = std::make_unique<bbs_test::ChildProcess>(
        lan_.On(server, {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script}),
        "/", std::vector<std::string>{}, d / "glusterd.out");
    std::string out;
    // The wait also ends when the daemon exits, so a failed start is reported at once; the second
    // Running() tells that case from an answer.
    if (WaitUntil([&] { return !daemons_[index]->Running() || Run(server, {"peer", "status"}, &out, seconds(10)); },
                  milliseconds(30000), milliseconds(200)) &&
        daemons_[index]->Running()) {
        // The polls that failed while glusterd was coming up wrote to problem_.
        problem_.clear();
        return true;
    }
    problem_ = "glusterd on " + server + " did not answer: " + daemons_[index]->Output() + out;
    return false;
}

std::vector<std::string> GlusterVolume::Cli(const std::string& server,
                                            const std::vector<std::string>& arguments) const {
    const auto index = static_cast<std::size_t>(
        std::find(servers_.begin(), servers_.end(), server) - servers_.begin());
    // The command needs the daemon's mount namespace to find its socket under the private /run,
    // and its network namespace to act as that server. Script mode suppresses the confirmation
    // questions nobody could answer here.
    std::vector<std::string> command = {"/usr/bin/nsenter", "-t", std::to_string(daemons_[index]->Pid()),
                                        "-m", "-n", kGluster, "--mode=script"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// The output, standard error included, is handed over on failure too, which lets callers put it in
// their reports. The argument list must not be empty, as its first word goes into the problem
// text.
bool GlusterVolume::Run(const std::string& server, const std::vector<std::string>& arguments,
                        std::string* out, std::chrono::seconds limit) {
    const auto run = bbs_test::RunProgram(Cli(server, arguments), "/", {}, limit);
    if (out != nullptr) *out = run.out + run.err;
    if (run.exitCode == 0) return true;
    problem_ = "gluster " + arguments.front() + " on " + server + (run.timedOut ? ": timed out" : ": exit " +
               std::to_string(run.exitCode)) + ": " + run.out + run.err;
    return false;
}

// Brick and self-heal processes run apart from glusterd, so stopping the child alone would leave
// them serving. The server's directories stay as they were.
void GlusterVolume::Kill(const std::string& server) {
    lan_.KillProcesses(server);
    const auto index = static_cast<std::size_t>(
        std::find(servers_.begin(), servers_.end(), server) - servers_.begin());
    if (daemons_[index]) daemons_[index]->Stop(milliseconds(100));
}

// The same directories are mounted again, so glusterd finds its peers and volume in its saved
// state and nothing is created anew. Success means that glusterd answers, not that the brick is
// online; BricksOnline tells that.
bool GlusterVolume::Restart(const std::string& server) { return StartServer(server); }

// A failed command gives 0, the same as no brick online, so callers poll it rather than trust one
// answer.
int GlusterVolume::BricksOnline(const std::string& server) {
    std::string xml;
    if (!Run(server, {"volume", "status", kVolume, "--xml"}, &xml, seconds(30))) return 0;
    // One <node> per brick and per self-heal daemon; a brick's has its path.
    int online = 0;
    for (auto at = xml.find("<node>"); at != std::string::npos; at = xml.find("<node>", at + 1)) {
        const auto end = xml.find("</node>", at);
        const std::string node = xml.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A brick's path lies under directory_, which sets it apart from a self-heal daemon's
        // node. With three servers and one killed, the result is 2 however many self-heal daemons
        // run.
        if (node.find("<path>" + directory_.string()) != std::string::npos &&
            node.find("<status>1</status>") != std::string::npos) {
            ++online;
        }
    }
    return online;
}

bool GlusterVolume::StartHeal(const std::string& server) { return Run(server, {"volume", "heal", kVolume}); }

// Returns -1 when the state is unknown, which must not be taken for 0, nothing left to heal.
int GlusterVolume::HealPending(const std::string& server, std::string* report) {
    std::string out;
    const bool answered = Run(server, {"volume", "heal", kVolume, "info"}, &out, seconds(30));
    if (report != nullptr) *report = out;
    if (!answered) return -1;
    // Per brick: "Status: Connected" and "Number of entries: N".
    if (Occurrences(out, "Status: Connected") != static_cast<int>(servers_.size())) return -1;
    int pending = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::string label = "Number of entries: ";
        // Counts of 2, 0 and 1 give 3. A file listed by two bricks counts twice, so the sum is
        // good for comparing with 0, not as a number of files.
        if (line.rfind(label, 0) == 0) pending += std::atoi(line.c_str() + label.size());
    }
    return pending;
}

// File system errors are swallowed: a brick that is missing or cannot be read gives an empty or
// shorter list.
std::vector<std::string> GlusterVolume::BrickEntries(const std::string& server) const {
    std::vector<std::string> names;
    std::error_code ignored;
    const fs::path brick = Brick(server);
    for (auto it = fs::recursive_directory_iterator(brick, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        const auto relative = it->path().lexically_relative(brick);
        // GlusterFS keeps its own bookkeeping here, which may differ between bricks that hold the
        // same files, so neither the directory nor its contents are listed.
        if (*relative.begin() == ".glusterfs") {
            it.disable_recursion_pending();
            continue;
        }
        names.push_back(relative.string());
    }
    // Directory order is unspecified; sorting lets two bricks' lists be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

GlusterMount::GlusterMount(const SimulatedLan& lan, const PrivateMountNamespace& mounts,
                           const std::string& machine, const GlusterVolume& volume,
                           const fs::path& mountPoint, const std::vector<std::string>& extra)
    : mounts_(mounts), mountPoint_(mountPoint.lexically_normal()) {
    fs::create_directories(mountPoint_);
    // Appending to the path puts the log beside the mount point: mnt/m1 gives
    // mnt/m1.glusterfs.log. Inside it, the log would be hidden by the mount.
    auto log = mountPoint_;
    log += ".glusterfs.log";
    // Every server gives the volume's description: the mount comes up while any one answers.
    std::vector<std::string> command = {kClient, "-N"};
    for (const auto& server : volume.Servers()) command.push_back("--volfile-server=" + lan.Address(server));
    command.insert(command.end(), {std::string("--volfile-id=") + kVolume, "--log-file=" + log.string()});
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back(mountPoint_.string());
    auto outFile = mountPoint_;
    outFile += ".glusterfs.out";
    client_ = std::make_unique<bbs_test::ChildProcess>(lan.On(machine, command, &mounts), "/",
                                                       std::vector<std::string>{}, outFile);
    // A client that exits ends the wait early, so the mount point is checked once more to tell
    // success from that.
    mounted_ = WaitUntil([&] { return mounts_.IsMountPoint(mountPoint_) || !client_->Running(); },
                         milliseconds(20000), milliseconds(20)) &&
               mounts_.IsMountPoint(mountPoint_);
    if (!mounted_) {
        problem_ = "the GlusterFS client on " + machine + " did not mount: " + client_->Output() +
                   bbs_test::ReadWholeFile(log);
    }
}

// The mount namespace must still exist here. The lazy unmount detaches the path even while files
// are open or servers do not answer, and comes before the client is stopped so that no dead mount
// is left behind.
GlusterMount::~GlusterMount() {
    if (mounts_.IsMountPoint(mountPoint_)) {
        bbs_test::RunProgram({"/usr/bin/nsenter", "--mount=" + mounts_.File(), "/usr/bin/umount", "-l",
                              mountPoint_.string()},
                             "/", {}, std::chrono::seconds(10));
    }
    if (client_) client_->Stop(milliseconds(2000));
}

}  // namespace netfs_test
