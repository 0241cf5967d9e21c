/*
 * Builds a small network from Linux network namespaces joined by veth links and bridges, slows
 * chosen links with vde_switch and wirefilter, and runs an ssh server and sshfs mounts on it. The
 * LAN comes first, then a mount namespace held open by a process, then the server and the mounts,
 * whose programs are started inside through the command lines that On makes. Set-up steps that
 * fail leave a flag and a text for the caller to ask for. Tear-down needs the reverse order,
 * because the destructors of server and mounts still work inside the namespaces.
 */
#include "tests/netfs/simulated_lan.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>

#include "tests/netfs/loopback_sshd.h"
#include "tests/netfs/sshfs_mount.h"
#include "tests/support/host_files.h"

namespace netfs_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr const char* kIp = "/usr/sbin/ip";
constexpr const char* kNsenter = "/usr/bin/nsenter";
constexpr const char* kNetnsDirectory = "/run/netns";
// The LAN's own namespace holds the bridges and taps; it is "PREFIX-lan", so no host is called
// "lan".
constexpr const char* kLanName = "lan";
// Per-process prefixes start with this; a run's own is this and its process id.
constexpr const char* kRunFamily = "vnlan";
// The nftables table that cuts a host off; it lives in the host's namespace alone.
constexpr const char* kCutTable = "lan_test_cut";

// lstat does not follow links, so a dangling link counts as existing.
bool Exists(const fs::path& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

std::string Joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    return text;
}

// Runs a set-up command to its end; false with the command and what it said in problem.
bool Run(const std::vector<std::string>& arguments, std::string& problem,
         std::chrono::seconds limit = std::chrono::seconds(20)) {
    // problem is written on failure alone. RemoveLanLeftovers relies on this when it takes an
    // empty text for success.
    const auto run = bbs_test::RunProgram(arguments, "/", {}, limit);
    if (run.exitCode == 0) return true;
    problem = Joined(arguments) + (run.timedOut ? ": timed out" : ": exit " +
                                   std::to_string(run.exitCode)) + ": " + run.out + run.err;
    return false;
}

std::string NamespacePath(const std::string& ns) { return std::string(kNetnsDirectory) + "/" + ns; }

// Device and inode of a namespace file; {0, 0} when there is none.
std::pair<dev_t, ino_t> NamespaceId(const std::string& file) {
    // stat follows /proc/PID/ns/net to the namespace itself, and a name in /run/netns is a mount
    // of the same object, so equal pairs mean the same namespace.
    struct stat st{};
    if (stat(file.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

// True when the process lives in the network namespace named ns: a pid read from a file is
// only signalled when it is still one of ours.
bool InNamespace(int pid, const std::string& ns) {
    // Without the test for inode 0, a missing namespace and a vanished process would both give {0,
    // 0} and compare as equal.
    const auto wanted = NamespaceId(NamespacePath(ns));
    return pid > 0 && wanted.second != 0 &&
           NamespaceId("/proc/" + std::to_string(pid) + "/ns/net") == wanted;
}

// True while the process exists and is not a zombie.
bool Alive(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return false;
    // The state letter stands two characters after the last ')'; the command name before it may
    // contain parentheses of its own.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// True when no process in the list is alive, at once for an empty list. The processes are looked
// at before the clock, so even a limit of zero gets one look.
bool WaitGone(const std::vector<int>& pids, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (std::none_of(pids.begin(), pids.end(), Alive)) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
}

std::vector<int> PidsIn(const std::string& ns) {
    const auto run = bbs_test::RunProgram({kIp, "netns", "pids", ns}, "/");
    std::vector<int> pids;
    std::istringstream lines(run.out);
    // Reading stops at the first text that is not a number, so a command that printed nothing
    // gives an empty list.
    for (int pid = 0; lines >> pid;) pids.push_back(pid);
    return pids;
}

// Works on one listing of the namespace: a process started after it is not signalled. The result
// is the number of processes found, not of those seen to end within the five seconds.
int KillAllIn(const std::string& ns) {
    const auto pids = PidsIn(ns);
    for (int pid : pids) kill(pid, SIGKILL);
    WaitGone(pids, milliseconds(5000));
    return static_cast<int>(pids.size());
}

std::vector<std::string> NamespacesNamed(const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(kNetnsDirectory, ignored)) {
        const std::string name = entry.path().filename().string();
        // The dash belongs to the match: prefix "vnlan12" must not take "vnlan123-srv", which is
        // another run's.
        if (name.rfind(prefix + "-", 0) == 0) names.push_back(name);
    }
    return names;
}

// 0 stands for a file that is missing, empty or without a number. The callers wait for a value
// above 0, or have InNamespace turn 0 away.
int ReadPid(const fs::path& file) {
    std::ifstream in(file);
    int pid = 0;
    in >> pid;
    return pid;
}

}  // namespace

// Asks done first and looks at the clock only after a "no", so done runs at least once. The wait
// can pass the limit by one step and the time done itself takes.
bool WaitUntil(const std::function<bool()>& done, milliseconds limit, milliseconds step) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// Gives the first obstacle as a text fit for a skip message, or an empty text when the LAN can be
// made. The devices are really opened, because a container can show a device file and still refuse
// its use.
std::string LanMissingPrerequisite() {
    if (geteuid() != 0) return "not root: network namespaces, the ssh server and the mounts need root";
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) return "/dev/fuse cannot be opened: " + std::string(std::strerror(errno));
    close(fuse);
    const int tun = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (tun < 0) return "/dev/net/tun cannot be opened: " + std::string(std::strerror(errno));
    close(tun);
    const std::pair<const char*, const char*> tools[] = {
        {kIp, "iproute2"},           {"/usr/sbin/nft", "nftables"},
        {"/usr/bin/vde_switch", "vde-switch"}, {"/usr/bin/wirefilter", "vde-wirefilter"},
        {"/usr/sbin/sshd", "openssh-server"},  {"/usr/bin/ssh-keygen", "openssh-client"},
        {"/usr/bin/sshfs", "sshfs"},           {"/usr/bin/fusermount3", "fuse3"},
        {kNsenter, "util-linux"},              {"/usr/bin/unshare", "util-linux"},
        {"/usr/bin/setsid", "util-linux"},     {"/usr/bin/ping", "iputils-ping"}};
    for (const auto& [program, package] : tools) {
        if (access(program, X_OK) != 0) {
            return std::string(program) + " is not installed (Debian package " + package + ")";
        }
    }
    // Making a network namespace is the first thing the LAN needs; a container may refuse it.
    const auto probe = bbs_test::RunProgram({"/usr/bin/unshare", "--net", "--mount", "/bin/true"}, "/");
    if (probe.exitCode != 0) return "no right to make namespaces here: " + probe.err;
    return "";
}

std::string LanPrefix() {
    const char* chosen = std::getenv("LAN_TEST_PREFIX");
    // An empty variable counts as unset. Leftovers under a chosen prefix outside the "vnlan" and
    // digits pattern are found by a later run with the same prefix, not by RemoveOrphanedLanRuns.
    if (chosen != nullptr && *chosen != '\0') return chosen;
    return std::string(kRunFamily) + std::to_string(getpid());
}

std::vector<std::string> RemoveOrphanedLanRuns() {
    // The prefixes in use: from namespace names "vnlanPID...-HOST" and directories
    // "/tmp/vnlanPID...-XXXXXX", each kept when its process still runs.
    std::vector<std::string> prefixes;
    const auto note = [&](const std::string& name) {
        const std::string family = kRunFamily;
        if (name.rfind(family, 0) != 0) return;
        // For "vnlan123-srv" the digits end at the dash, the prefix is "vnlan123" and the pid 123.
        // "vnlan-srv" has no digits and is left alone.
        std::size_t end = family.size();
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
        const auto dash = name.find('-', end);
        if (end == family.size() || dash == std::string::npos) return;
        const std::string prefix = name.substr(0, dash);
        const long pid = std::strtol(name.c_str() + family.size(), nullptr, 10);
        // A pid that is in use again by an unrelated process also keeps the leftovers; they go in
        // a later run, once that pid is free.
        if (pid <= 0 || Exists("/proc/" + std::to_string(pid))) return;
        if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) prefixes.push_back(prefix);
    };
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(kNetnsDirectory, ignored)) note(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator("/tmp", ignored)) {
        if (entry.is_directory(ignored)) note(entry.path().filename().string());
    }
    std::vector<std::string> removed;
    // Removal starts after both directories have been read, and each prefix is handled once even
    // if it showed up as several namespaces and a scratch directory.
    for (const auto& prefix : prefixes) {
        for (auto& line : RemoveLanLeftovers(prefix)) removed.push_back(std::move(line));
    }
    return removed;
}

// Removes what an earlier run with this prefix left and returns a line for each thing, with the
// error when a namespace could not be deleted. keep spares the scratch directory of the run that
// is starting, which carries the same prefix.
std::vector<std::string> RemoveLanLeftovers(const std::string& prefix, const fs::path& keep) {
    std::vector<std::string> removed;
    for (const auto& ns : NamespacesNamed(prefix)) {
        // The processes go first: deleting the name alone would leave the namespace alive for as
        // long as a process is in it.
        const int killed = KillAllIn(ns);
        std::string problem;
        Run({kIp, "netns", "delete", ns}, problem);
        removed.push_back("network namespace " + ns + " (" + std::to_string(killed) +
                          " processes in it)" + (problem.empty() ? "" : ": " + problem));
    }
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/tmp", ignored)) {
        const std::string name = entry.path().filename().string();
        // The paths are compared as text, so keep has to be spelled as the listing spells it:
        // "/tmp/" and the name, with no slash at the end.
        if (name.rfind(prefix + "-", 0) == 0 && entry.is_directory(ignored) && entry.path() != keep) {
            fs::remove_all(entry.path(), ignored);
            removed.push_back("scratch directory " + entry.path().string());
        }
    }
    return removed;
}

PrivateMountNamespace::PrivateMountNamespace(const fs::path& scratch) {
    // A mount namespace lives as long as a process is in it. unshare becomes the sleep without
    // forking, so the child's pid leads to the namespace until the child is stopped.
    holder_ = std::make_unique<bbs_test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/unshare", "--mount", "--propagation", "private",
                                 "/bin/sleep", "infinity"},
        "/", std::vector<std::string>{}, scratch / "mount-namespace.out");
    // Just after its start the child is still in our own mount namespace. Entering too early would
    // put the mounts on the computer itself, so the wait ends only when the child's namespace
    // differs from ours; the test for 0 rules out a file that cannot be read.
    const auto own = NamespaceId("/proc/self/ns/mnt");
    made_ = WaitUntil([&] { return holder_->Running() && NamespaceId(File()) != own &&
                                 NamespaceId(File()).second != 0; },
                    milliseconds(5000));
    if (!made_) problem_ = "unshare --mount did not make a namespace: " + holder_->Output();
}

PrivateMountNamespace::~PrivateMountNamespace() = default;

std::string PrivateMountNamespace::File() const {
    return "/proc/" + std::to_string(holder_->Pid()) + "/ns/mnt";
}

bool PrivateMountNamespace::IsMountPoint(const fs::path& path) const {
    // The kernel shows the holder's mounts in its mountinfo, so no process has to enter the
    // namespace to ask.
    return IsMountPointIn("/proc/" + std::to_string(holder_->Pid()) + "/mountinfo", path);
}

void PrivateMountNamespace::Unmount(const fs::path& path) const {
    // Tries the regular FUSE unmount first, then the lazy one, which detaches the mount even while
    // files in it are open. The check before each try makes the call harmless for a path that is
    // not mounted and skips the second command when the first did its work.
    for (const char* command : {"/usr/bin/fusermount3 -u", "/usr/bin/umount -l"}) {
        if (!IsMountPoint(path)) return;
        const std::string text = command;
        const auto space = text.find(' ');
        bbs_test::RunProgram({kNsenter, "--mount=" + File(), text.substr(0, space), text.substr(space + 1), path.string()},
                             "/", {}, std::chrono::seconds(10));
    }
}

SimulatedLan::SimulatedLan(const std::string& prefix, const fs::path& scratch,
                           const std::vector<std::string>& hosts, const std::string& delay,
                           const std::string& loss)
    : prefix_(prefix), scratch_(scratch), delay_(delay), loss_(loss == "0" ? "" : loss) {
    const bool shaped = !delay_.empty() || !loss_.empty();
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        // Indices start at 1 and become the last part of the address. The first host, which the
        // others are tested against, keeps an undelayed link: with {"srv", "a"} and a delay, srv
        // is 1 and direct, a is 2 and delayed. A loss of "0" was turned into an empty text above
        // and does not count as shaping.
        hosts_.push_back({hosts[i], static_cast<int>(i) + 1, i > 0 && shaped});
    }
    // Build comes last because it reads the hosts, the delay and the loss set above.
    up_ = Build();
}

SimulatedLan::~SimulatedLan() {
    // The daemons get a chance to end on SIGTERM before everything left in the namespaces is
    // killed. namespaces_ holds just those that were made, so a half-built LAN is taken down the
    // same way; going backwards removes the hosts before the LAN's own namespace.
    StopDaemons();
    for (auto ns = namespaces_.rbegin(); ns != namespaces_.rend(); ++ns) {
        KillAllIn(*ns);
        std::string ignored;
        Run({kIp, "netns", "delete", *ns}, ignored);
    }
}

const SimulatedLan::Host* SimulatedLan::Find(const std::string& name) const {
    for (const auto& host : hosts_) {
        if (host.name == name) return &host;
    }
    return nullptr;
}

std::string SimulatedLan::Address(const std::string& host) const {
    const Host* found = Find(host);
    // The second host gets 10.219.19.2. The network is a /24, so indices have to stay below 255.
    // An unknown name gives an empty text, not an error.
    return found == nullptr ? "" : "10.219.19." + std::to_string(found->index);
}

std::string SimulatedLan::NamespaceFile(const std::string& host) const {
    return NamespacePath(Namespace(host));
}

// Only makes the command line; the caller runs it. Without mounts the program keeps the caller's
// view of the file system and changes the network alone.
std::vector<std::string> SimulatedLan::On(const std::string& host,
                                          const std::vector<std::string>& arguments,
                                          const PrivateMountNamespace* mounts,
                                          const fs::path& workDir) const {
    // nsenter enters the namespaces and executes the program itself (no fork without a pid
    // namespace), so the program is the test's child and dies with it.
    std::vector<std::string> command = {kNsenter, "--net=" + NamespaceFile(host)};
    if (mounts != nullptr) command.push_back("--mount=" + mounts->File());
    // --wdns changes directory after entering: the path is looked up in the mount namespace.
    if (!workDir.empty()) command.push_back("--wdns=" + workDir.string());
    // Ends nsenter's own options, so that those in arguments reach the program.
    command.push_back("--");
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<int> SimulatedLan::Processes(const std::string& host) const {
    return PidsIn(Namespace(host));
}

int SimulatedLan::KillProcesses(const std::string& host) const { return KillAllIn(Namespace(host)); }

bool SimulatedLan::Ip(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {kIp};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run(command, problem_);
}

// Hands many commands to a single ip process, which stops at the first that fails. The counter is
// shared by all LANs of this process, so each batch has a file of its own that can be read after a
// failure.
bool SimulatedLan::Batch(const std::string& ns, const std::vector<std::string>& commands) {
    static int batches = 0;
    const fs::path file = scratch_ / ("ip-" + ns + "-" + std::to_string(++batches) + ".batch");
    {
        // The inner block closes the stream; ip would otherwise read a file whose last lines are
        // still in the buffer.
        std::ofstream out(file);
        for (const auto& line : commands) out << line << "\n";
    }
    return Run({kIp, "-n", ns, "-batch", file.string()}, problem_);
}

namespace {

std::string Mac(int index) {
    char text[32];
    // The first byte, 02, marks a locally administered address of a single station. Index 10 gives
    // 02:76:6e:13:00:0a. The mask keeps two digits, so addresses would repeat after 256 hosts.
    std::snprintf(text, sizeof text, "02:76:6e:13:00:%02x", index & 0xff);
    return text;
}

}  // namespace

// Works in an order that later steps depend on: leftovers away, namespaces, links, bridges and
// taps, filters, and last a ping from each host. It returns at the first failure with problem_ set
// and leaves what was made to the destructor.
bool SimulatedLan::Build() {
    // Must come before the first "netns add", which fails for a name that still exists from an
    // earlier run.
    leftovers_ = RemoveLanLeftovers(prefix_, scratch_);
    for (auto& line : RemoveOrphanedLanRuns()) leftovers_.push_back(std::move(line));
    const std::string lan = Namespace(kLanName);
    if (!Ip({"netns", "add", lan})) return false;
    // Noted as soon as it exists, so the destructor removes it even if the next step fails.
    namespaces_.push_back(lan);
    for (const auto& host : hosts_) {
        if (!Ip({"netns", "add", Namespace(host.name)})) return false;
        namespaces_.push_back(Namespace(host.name));
    }
    // No IPv6 in any of them: its neighbour and router messages would only add traffic to the
    // delayed links. The setting is the namespace's own (/proc/sys/net is per namespace).
    for (const auto& ns : namespaces_) {
        // "default" covers interfaces made later, so this runs before the links are added. On a
        // kernel without IPv6 the file does not exist and the step passes.
        if (!Run({kNsenter, "--net=" + NamespacePath(ns), "/bin/sh", "-c",
                  "for f in all default; do p=/proc/sys/net/ipv6/conf/$f/disable_ipv6; "
                  "[ ! -e $p ] || echo 1 > $p || exit 1; done"},
                 problem_)) {
            return false;
        }
    }
    // The network's bridge, in the LAN's namespace.
    std::vector<std::string> lanCommands = {
        "link set lo up", "link add br0 type bridge stp_state 0 forward_delay 0", "link set br0 up"};
    for (const auto& host : hosts_) {
        const std::string i = std::to_string(host.index);
        // The host's link: eth0 in its namespace, its other end vN in the LAN's.
        if (!Ip({"-n", Namespace(host.name), "link", "add", "eth0", "address", Mac(host.index),
                 "type", "veth", "peer", "name", "v" + i, "netns", lan})) {
            return false;
        }
        // A frame from host 2 to the server passes eth0, v2, b2, a2, the hub, the wirefilter, t2
        // and br0; without a delay it goes from v2 straight to br0.
        if (host.delayed) {
            // The link goes to a bridge of its own with tap aN; tap tN is on the network's
            // bridge; a hub on aN and a wirefilter between the hub and tN carry the frames
            // across, delayed both ways.
            lanCommands.insert(lanCommands.end(),
                               {"link add b" + i + " type bridge stp_state 0 forward_delay 0",
                                "link set b" + i + " up", "link set v" + i + " master b" + i,
                                "tuntap add dev a" + i + " mode tap",
                                "tuntap add dev t" + i + " mode tap",
                                "link set a" + i + " master b" + i, "link set t" + i + " master br0",
                                "link set a" + i + " up", "link set t" + i + " up"});
        } else {
            lanCommands.push_back("link set v" + i + " master br0");
        }
        lanCommands.push_back("link set v" + i + " up");
        // Every host knows every other's hardware address: no ARP across the delayed links.
        std::vector<std::string> hostCommands = {
            "addr add " + Address(host.name) + "/24 dev eth0", "link set eth0 up", "link set lo up"};
        for (const auto& other : hosts_) {
            if (other.index == host.index) continue;
            hostCommands.push_back("neigh replace " + Address(other.name) + " lladdr " +
                                   Mac(other.index) + " dev eth0 nud permanent");
        }
        if (!Batch(Namespace(host.name), hostCommands)) return false;
    }
    // Runs after the loop, when every vN exists, and before the filters, which attach to the taps
    // by name.
    if (!Batch(lan, lanCommands)) return false;
    for (const auto& host : hosts_) {
        if (host.delayed && !StartFilter(host)) return false;
    }
    // Every machine reaches the server, through the delays.
    for (const auto& host : hosts_) {
        if (host.index == hosts_.front().index) continue;
        bool answered = false;
        // One ping of up to two seconds at a time, five tries: on a link with loss a single
        // missing answer does not mean that the link is broken.
        for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
            answered = bbs_test::RunProgram(On(host.name, {"/usr/bin/ping", "-q", "-c", "1", "-W", "2",
                                                           Address(hosts_.front().name)}),
                                            "/").exitCode == 0;
        }
        if (!answered) {
            problem_ = host.name + " does not reach " + hosts_.front().name + " over the LAN";
            return false;
        }
    }
    return true;
}

// Starts the two daemons that carry a delayed host's frames: first the hub on tap aN, then the
// wirefilter from the hub's socket to tap tN. The filter connects to that socket when it starts,
// so the hub has to be ready before it. Both run in the LAN's namespace, where the taps are.
bool SimulatedLan::StartFilter(const Host& host) {
    const std::string i = std::to_string(host.index);
    const std::string lanFile = NamespacePath(Namespace(kLanName));
    const fs::path socket = scratch_ / ("switch-" + host.name);
    const fs::path switchPid = scratch_ / ("switch-" + host.name + ".pid");
    const fs::path filterGroup = scratch_ / ("filter-" + host.name + ".group");
    fs::create_directories(socket);
    // The switch daemonises: its pid file is how it is found again.
    switchPids_.push_back(switchPid);
    // The redirections keep the daemon from holding on to the input and output of the command that
    // Run waits for.
    if (!Run({kNsenter, "--net=" + lanFile, "/bin/sh", "-c",
              "exec /usr/bin/vde_switch --daemon --hub --tap a" + i + " --sock '" + socket.string() +
                  "' --pidfile '" + switchPid.string() + "' </dev/null >'" +
                  (scratch_ / ("switch-" + host.name + ".log")).string() + "' 2>&1"},
             problem_)) {
        return false;
    }
    // The pid file alone is not enough: the filter needs the control socket "ctl" in the switch's
    // directory.
    if (!WaitUntil([&] { return ReadPid(switchPid) > 0 && Exists(socket / "ctl"); }, milliseconds(5000))) {
        problem_ = "vde_switch for " + host.name + " did not start: " +
                   bbs_test::ReadWholeFile(scratch_ / ("switch-" + host.name + ".log"));
        return false;
    }
    // The wirefilter reads its console from standard input and ends at its end, so a sleep
    // feeds it; both run in a session of their own whose leader writes its process group.
    const fs::path script = scratch_ / ("filter-" + host.name + ".sh");
    // -d and -l shape both directions alike: the delay each way, and the loss each way.
    std::string shape;
    // An empty value leaves the option out, so a LAN can have delay without loss or loss without
    // delay.
    if (!delay_.empty()) shape += " -d " + delay_;
    if (!loss_.empty()) shape += " -l " + loss_;
    // setsid makes the shell a group leader, so its pid, "$$", is also the id of the group that
    // sleep and wirefilter inherit. One signal to the group later ends all three.
    bbs_test::WriteFile(script, "echo $$ > '" + filterGroup.string() + "'\n"
                                "sleep infinity | /usr/bin/wirefilter -v '" + socket.string() +
                                    "':tap://t" + i + shape + "\n");
    filterGroups_.push_back(filterGroup);
    if (!Run({kNsenter, "--net=" + lanFile, "/bin/sh", "-c",
              "/usr/bin/setsid -f /bin/sh '" + script.string() + "' </dev/null >'" +
                  (scratch_ / ("filter-" + host.name + ".log")).string() + "' 2>&1"},
             problem_)) {
        return false;
    }
    // The file shows that the script has begun, not that frames pass; the pings at the end of
    // Build show that.
    if (!WaitUntil([&] { return ReadPid(filterGroup) > 0; }, milliseconds(5000))) {
        problem_ = "wirefilter for " + host.name + " did not start: " +
                   bbs_test::ReadWholeFile(scratch_ / ("filter-" + host.name + ".log"));
        return false;
    }
    return true;
}

void SimulatedLan::StopDaemons() {
    const std::string lan = Namespace(kLanName);
    std::vector<int> stopped;
    for (const auto& file : filterGroups_) {
        const int group = ReadPid(file);
        // A missing file reads as 0, and kill with 0 would signal the test's own group;
        // InNamespace turns it away. It also protects a process that has since been given the same
        // number.
        if (InNamespace(group, lan)) {
            // The negative number addresses the whole group: the shell, the sleep and the
            // wirefilter.
            kill(-group, SIGTERM);
            stopped.push_back(group);
        }
    }
    for (const auto& file : switchPids_) {
        const int pid = ReadPid(file);
        if (InNamespace(pid, lan)) {
            kill(pid, SIGTERM);
            stopped.push_back(pid);
        }
    }
    WaitGone(stopped, milliseconds(3000));
    // Whatever did not end by itself is killed with the namespace's other processes.
}

// CPU time is the sum over the processes alive now and the children they have waited for; a
// process that has ended and was not waited for by one of them is missing. Packets are counted
// since eth0 was made, so the cost of one action is the difference between two calls.
SimulatedLan::Cost SimulatedLan::CostOf(const std::string& host) const {
    Cost cost;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (int pid : Processes(host)) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        // The process ended between the listing and this read.
        if (!std::getline(in, text)) continue;
        // After the command's closing parenthesis: state is field 3, utime..cstime 14..17.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        // Reads and drops the eleven fields 3 to 13, which leaves the stream at utime. The four
        // times that follow are user and system time of the process, then of its waited-for
        // children, in clock ticks: 250 ticks at 100 a second are 2.5 seconds.
        for (int n = 3; n < 14 && fields >> field; ++n) {
        }
        double times[4] = {};
        if (fields >> times[0] >> times[1] >> times[2] >> times[3]) {
            cost.cpuSeconds += (times[0] + times[1] + times[2] + times[3]) / tick;
        }
    }
    // /proc/net is the reader's network namespace (sysfs would be the computer's own):
    // "  eth0: rxbytes rxpackets 6 more  txbytes txpackets ..."
    const auto table = bbs_test::RunProgram(On(host, {"/bin/cat", "/proc/net/dev"}), "/");
    std::istringstream lines(table.out);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find("eth0:");
        if (colon == std::string::npos) continue;
        std::istringstream fields(line.substr(colon + 5));
        long long value[10] = {};
        // There are eight receive columns, so sent bytes are value[8] and sent packets value[9];
        // received packets are value[1].
        for (auto& v : value) fields >> v;
        cost.packetsIn = value[1];
        cost.packetsOut = value[9];
    }
    return cost;
}

// Drops packets instead of rejecting them, so the other machines get no refusal or reset, much as
// with a pulled cable. The host's own loopback traffic is dropped as well. Links, addresses and
// processes stay as they are, and Reconnect undoes it.
bool SimulatedLan::CutOff(const std::string& host, std::string& problem) const {
    const fs::path rules = scratch_ / ("cut-" + host + ".nft");
    bbs_test::WriteFile(rules, std::string("table inet ") + kCutTable + " {\n"
                               "  chain input { type filter hook input priority 0; policy drop; }\n"
                               "  chain output { type filter hook output priority 0; policy drop; }\n"
                               "}\n");
    return Run(On(host, {"/usr/sbin/nft", "-f", rules.string()}), problem);
}

bool SimulatedLan::Reconnect(const std::string& host, std::string& problem) const {
    // Deleting the table takes both chains with it. The command fails when the host is not cut
    // off.
    return Run(On(host, {"/usr/sbin/nft", "delete", "table", "inet", kCutTable}), problem);
}

// Returns minimum, average and maximum in milliseconds and the loss in percent, or an empty list
// when ping fails, as it does when no answer comes back. Callers have to check for empty before
// they index.
std::vector<double> SimulatedLan::RoundTrip(const std::string& from, const std::string& to,
                                            int count) const {
    const auto run = bbs_test::RunProgram(
        On(from, {"/usr/bin/ping", "-q", "-c", std::to_string(count), "-i", "0.2", "-W", "2",
                  Address(to)}),
        "/", {}, std::chrono::seconds(count + 10));
    // 10 packets transmitted, 9 received, 10% packet loss, time 1811ms
    // rtt min/avg/max/mdev = 40.1/41.7/45.0/1.2 ms
    const auto at = run.out.find(" = ");
    const auto received = run.out.find(" received, ");
    if (run.exitCode != 0 || at == std::string::npos || received == std::string::npos) return {};
    double min = 0, avg = 0, max = 0, lost = 0;
    // 3 and 11 are the lengths of " = " and " received, ", so the numbers are read right behind
    // them. The sample above gives {40.1, 41.7, 45.0, 10}.
    if (std::sscanf(run.out.c_str() + at + 3, "%lf/%lf/%lf", &min, &avg, &max) != 3 ||
        std::sscanf(run.out.c_str() + received + 11, "%lf%%", &lost) != 1) {
        return {};
    }
    return {min, avg, max, lost};
}

LanSshd::LanSshd(const SimulatedLan& lan, const std::string& host, const fs::path& directory)
    : lan_(lan), host_(host), directory_(directory), clientKey_(directory / "client_key") {
    // Keys and configuration go into this directory before the first start; Restart uses them
    // again unchanged.
    fs::create_directories(directory_);
    problem_ = MakeSshKeys(directory_, "lan-test");
    if (!problem_.empty()) return;
    // Every machine mounts at once: no refused connections while they log in.
    WriteSshdConfig(directory_, lan_.Address(host_), 22, {"MaxStartups 200"});
    // The server's privilege separation directory; the package leaves making it to its service.
    mkdir("/run/sshd", 0755);
    started_ = Start();
}

LanSshd::~LanSshd() {
    // Stopping the listener does not end the processes that serve open connections, so whatever
    // still runs on the host is killed after it.
    if (server_) server_->Stop();
    lan_.KillProcesses(host_);
}

// Starts sshd and waits until it says in its log that it listens. sshd appends to that log, so
// lines of earlier starts are still there, and only one more than before proves that this start
// worked: after one earlier start, the count has to go from 1 to 2.
bool LanSshd::Start() {
    const auto log = directory_ / "sshd.log";
    const std::string listening = "Server listening on " + lan_.Address(host_) + " port 22";
    const auto count = [&] {
        const std::string text = bbs_test::ReadWholeFile(log);
        int n = 0;
        for (auto at = text.find(listening); at != std::string::npos; at = text.find(listening, at + 1)) ++n;
        return n;
    };
    const int before = count();
    // -D keeps sshd in the foreground, so the child watched here is the listener itself.
    server_ = std::make_unique<bbs_test::ChildProcess>(
        lan_.On(host_, {"/usr/sbin/sshd", "-D", "-f", (directory_ / "sshd_config").string(), "-E",
                        log.string()}),
        directory_, std::vector<std::string>{}, directory_ / "sshd.out");
    // The wait also ends when sshd exits, so a bad configuration fails at once instead of after
    // ten seconds. Running is asked again to tell the two outcomes apart.
    if (WaitUntil([&] { return !server_->Running() || count() > before; }, milliseconds(10000)) &&
        server_->Running()) {
        return true;
    }
    problem_ = "sshd did not listen on " + lan_.Address(host_) + ": " + server_->Output() + Log();
    return false;
}

// Kills first and tidies up the child object after, the reverse of the destructor: neither the
// listener nor the connections get to shut down in an orderly way, as in a crash.
void LanSshd::Kill() {
    lan_.KillProcesses(host_);
    if (server_) server_->Stop();
    started_ = false;
}

bool LanSshd::Restart() {
    // Kill has to come first: a listener that still holds port 22 would keep the new one from
    // listening.
    started_ = Start();
    return started_;
}

std::string LanSshd::Log() const { return bbs_test::ReadWholeFile(directory_ / "sshd.log"); }

LanMount::LanMount(const SimulatedLan& lan, const PrivateMountNamespace& mounts,
                   const std::string& machine, const LanSshd& server,
                   const fs::path& remoteDirectory, const fs::path& mountPoint)
    : mounts_(mounts), mountPoint_(mountPoint.lexically_normal()) {
    // Made from outside the mount namespace, yet visible inside, because both see the same
    // underlying file system.
    fs::create_directories(mountPoint_);
    // sshfs's default caching: only what it needs to log in is given.
    const std::string options = SshfsLoginOptions(server.ClientKey());
    // Gives /x/m the output file /x/m.sshfs.out. Inside the mount point the file would be hidden
    // by the mount.
    auto outFile = mountPoint_;
    outFile += ".sshfs.out";
    // -f keeps sshfs in the foreground, so it remains the child that can be watched and stopped.
    sshfs_ = std::make_unique<bbs_test::ChildProcess>(
        lan.On(machine, {"/usr/bin/sshfs", "-f", "-o", options,
                         SshfsSource(lan.Address(server.Host()), remoteDirectory),
                         mountPoint_.string()},
               &mounts),
        "/", std::vector<std::string>{}, outFile);
    // The wait ends at the mount or at the exit of sshfs, whichever comes first; the second check
    // says which it was.
    mounted_ = WaitUntil([&] { return mounts_.IsMountPoint(mountPoint_) || !sshfs_->Running(); },
                       milliseconds(15000)) &&
               mounts_.IsMountPoint(mountPoint_);
    if (!mounted_) problem_ = "sshfs on " + machine + " did not mount: " + sshfs_->Output();
}

LanMount::~LanMount() {
    // Unmounting comes first, while sshfs can still answer. If it were stopped before, the mount
    // could stay behind without a process to serve it.
    mounts_.Unmount(mountPoint_);
    if (sshfs_) sshfs_->Stop();
}

// Both conditions are needed: a killed sshfs can leave its mount in the table, and a running one
// may not be mounted.
bool LanMount::Alive() { return sshfs_ && sshfs_->Running() && mounts_.IsMountPoint(mountPoint_); }

std::string MakeLanAndMounts(const std::string& prefix, const fs::path& scratch,
                             const std::vector<std::string>& hosts, const std::string& delay,
                             const std::string& loss, std::unique_ptr<SimulatedLan>& lan,
                             std::unique_ptr<PrivateMountNamespace>& mounts) {
    // Each object is handed over before it is checked, so after a failure the caller still owns
    // the part that was made and its destructor cleans up.
    lan = std::make_unique<SimulatedLan>(prefix, scratch, hosts, delay, loss);
    if (!lan->Up()) return "the LAN was not made: " + lan->Problem();
    mounts = std::make_unique<PrivateMountNamespace>(scratch);
    if (!mounts->Made()) return mounts->Problem();
    return "";
}

std::string MakeLanWithSshd(const std::string& prefix, const fs::path& scratch,
                            const std::vector<std::string>& hosts, const std::string& delay,
                            const std::string& loss, std::unique_ptr<SimulatedLan>& lan,
                            std::unique_ptr<PrivateMountNamespace>& mounts,
                            std::unique_ptr<LanSshd>& sshd) {
    std::string problem = MakeLanAndMounts(prefix, scratch, hosts, delay, loss, lan, mounts);
    if (!problem.empty()) return problem;
    // hosts must contain "srv", or the server has no address to listen on. It belongs in first
    // place, the one with the undelayed link that Build tests the others against.
    sshd = std::make_unique<LanSshd>(*lan, "srv", scratch / "sshd");
    if (!sshd->Started()) return sshd->Problem();
    return "";
}

}  // namespace netfs_test
