// A LAN of several machines on this one computer, for running a board as it is run over a
// network: each host is a network namespace of its own, joined to the others through a bridge
// that lives in one more namespace (the LAN's), with each machine's link delayed by a
// wirefilter between two tap devices. A server host serves a directory with an ssh server of
// the test's own, the machines mount it with sshfs inside a mount namespace of the test's own,
// and programs run "on" a machine by entering its namespaces.
//
// Nothing of it touches the computer's own network: every bridge, tap, address, route, rule and
// setting is made inside a namespace made here, and the only addresses used are those of these
// hosts. Every namespace, daemon and mount is removed when its object goes, also when a test
// fails; what a killed run left is found by the namespaces' name prefix and removed before the
// next one starts. Each run has a prefix of its own, so that runs at once (two worktrees, a
// package build beside a developer's build) never touch each other's namespaces.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace netfs_test {

// Calls done every step until it is true (true) or limit has passed (false).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(10));

// Why the simulated LAN cannot be built here (not root, no /dev/fuse, a tool missing, no right
// to make namespaces), or empty when it can.
std::string LanMissingPrerequisite();

// The name prefix of this run's namespaces and scratch directories: LAN_TEST_PREFIX when it is
// set, else "vnlan" followed by this process's id ("vnlan4711").
std::string LanPrefix();

// Removes what killed runs with a per-process prefix left: the namespaces "vnlanPID...-*" and
// directories /tmp/vnlanPID...-* of a process id that no longer runs. What a living process
// made is left alone, whoever it is. Returns what it removed, one line each.
std::vector<std::string> RemoveOrphanedLanRuns();

// Removes what an earlier run with this prefix left: every process in a network namespace
// whose name starts with "PREFIX-" is killed and the namespace deleted, and scratch
// directories /tmp/PREFIX-* but keep are removed. Returns what it removed, one line each.
std::vector<std::string> RemoveLanLeftovers(const std::string& prefix,
                                            const std::filesystem::path& keep = {});

// A mount namespace of the test's own, as `unshare --mount --propagation private` makes it,
// held by a child that sleeps in it: mounts made in it are seen by the programs started in it
// and by nothing else on the computer, and they go with it.
class PrivateMountNamespace {
public:
    explicit PrivateMountNamespace(const std::filesystem::path& scratch);
    ~PrivateMountNamespace();
    PrivateMountNamespace(const PrivateMountNamespace&) = delete;
    PrivateMountNamespace& operator=(const PrivateMountNamespace&) = delete;

    bool Made() const { return made_; }
    const std::string& Problem() const { return problem_; }
    // The namespace's file, for nsenter --mount=.
    std::string File() const;
    // True when path is a mount point in this namespace.
    bool IsMountPoint(const std::filesystem::path& path) const;
    // Unmounts a FUSE mount at path in this namespace (fusermount3 -u), and detaches it lazily
    // when it is still there (busy).
    void Unmount(const std::filesystem::path& path) const;

private:
    std::unique_ptr<bbs_test::ChildProcess> holder_;
    bool made_ = false;
    std::string problem_;
};

class SimulatedLan {
public:
    // hosts[0] is the server, whose link is not shaped; every other host is a machine whose
    // link goes through a wirefilter with the delay (milliseconds, "20+5" for 20 ms with 5 ms of
    // jitter) and the loss (a percentage of the frames dropped in each direction, "5"; empty or
    // "0" for none). With neither, the links are plain. Host names are short words ("srv",
    // "m1", "vok"); the namespace of a host is "PREFIX-NAME". Up() tells whether everything was
    // made, Problem() what failed.
    SimulatedLan(const std::string& prefix, const std::filesystem::path& scratch,
                 const std::vector<std::string>& hosts, const std::string& delay,
                 const std::string& loss = "");
    ~SimulatedLan();
    SimulatedLan(const SimulatedLan&) = delete;
    SimulatedLan& operator=(const SimulatedLan&) = delete;

    bool Up() const { return up_; }
    const std::string& Problem() const { return problem_; }
    // What the clean-up before the build removed of an earlier run.
    const std::vector<std::string>& Leftovers() const { return leftovers_; }

    // The host's IPv4 address on the LAN.
    std::string Address(const std::string& host) const;
    // The file of the host's network namespace, for nsenter --net=.
    std::string NamespaceFile(const std::string& host) const;
    // The command line that runs arguments on host: in its network namespace and, when mounts
    // is given, in that mount namespace, with workDir (a path inside it) as working directory.
    std::vector<std::string> On(const std::string& host, const std::vector<std::string>& arguments,
                                const PrivateMountNamespace* mounts = nullptr,
                                const std::filesystem::path& workDir = {}) const;
    // The processes running in the host's network namespace.
    std::vector<int> Processes(const std::string& host) const;
    // Kills every process in the host's network namespace (SIGKILL) and waits until they are
    // gone; returns how many there were.
    int KillProcesses(const std::string& host) const;

    // What the host's processes have cost so far: the processor time (user and system, in
    // seconds, of every process now in its network namespace, with what their waited-for
    // children used) and the packets its eth0 has received and sent. The difference of two
    // readings is the cost in between, while no process of the host ended meanwhile.
    struct Cost {
        double cpuSeconds = 0;
        long long packetsIn = 0, packetsOut = 0;
    };
    Cost CostOf(const std::string& host) const;

    // Cuts the host off the LAN with an nftables table in its namespace that drops everything
    // it sends and receives; Reconnect removes the table. False with the reason in problem.
    bool CutOff(const std::string& host, std::string& problem) const;
    bool Reconnect(const std::string& host, std::string& problem) const;

    // The round trip from one host to another, measured with count pings 0.2 s apart:
    // {min, avg, max} in milliseconds and the share of pings lost in percent, or empty when
    // no answer came.
    std::vector<double> RoundTrip(const std::string& from, const std::string& to, int count) const;

private:
    struct Host {
        std::string name;
        int index = 0;
        bool delayed = false;
    };
    const Host* Find(const std::string& name) const;
    std::string Namespace(const std::string& host) const { return prefix_ + "-" + host; }
    bool Build();
    bool StartFilter(const Host& host);
    void StopDaemons();
    bool Ip(const std::vector<std::string>& arguments);
    bool Batch(const std::string& ns, const std::vector<std::string>& commands);

    std::string prefix_;
    std::filesystem::path scratch_;
    std::vector<Host> hosts_;
    std::string delay_, loss_;
    std::vector<std::string> namespaces_;  // made so far, the LAN's first
    // Pid files of the daemons: a switch's pid, a wirefilter's process group.
    std::vector<std::filesystem::path> switchPids_, filterGroups_;
    std::vector<std::string> leftovers_;
    bool up_ = false;
    std::string problem_;
};

// The server host's own ssh server: its host key, a client key and the authorised keys made in
// a directory of the test, listening on the host's address, port 22, serving SFTP to the client
// key alone. No file of the computer's own ssh set-up is read or changed.
class LanSshd {
public:
    LanSshd(const SimulatedLan& lan, const std::string& host, const std::filesystem::path& directory);
    ~LanSshd();
    LanSshd(const LanSshd&) = delete;
    LanSshd& operator=(const LanSshd&) = delete;

    bool Started() const { return started_; }
    const std::string& Problem() const { return problem_; }
    const std::string& Host() const { return host_; }
    const std::filesystem::path& ClientKey() const { return clientKey_; }
    // Kills the server and every session it serves, as a crash or `kill -9` of all of it would.
    void Kill();
    // Starts it again after Kill(); false with Problem() when it does not come up.
    bool Restart();
    std::string Log() const;

private:
    bool Start();

    const SimulatedLan& lan_;
    std::string host_;
    std::filesystem::path directory_;
    std::filesystem::path clientKey_;
    std::unique_ptr<bbs_test::ChildProcess> server_;
    bool started_ = false;
    std::string problem_;
};

// One machine's sshfs mount of the server's directory, made in the test's mount namespace with
// sshfs's default caching. sshfs runs in the foreground as the test's child, on the machine;
// the mount goes with the object.
class LanMount {
public:
    LanMount(const SimulatedLan& lan, const PrivateMountNamespace& mounts,
             const std::string& machine, const LanSshd& server,
             const std::filesystem::path& remoteDirectory, const std::filesystem::path& mountPoint);
    ~LanMount();
    LanMount(const LanMount&) = delete;
    LanMount& operator=(const LanMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Problem() const { return problem_; }
    const std::filesystem::path& path() const { return mountPoint_; }
    // True while sshfs runs and the mount point is mounted.
    bool Alive();
    std::string Output() const { return sshfs_ ? sshfs_->Output() : ""; }

private:
    const PrivateMountNamespace& mounts_;
    std::filesystem::path mountPoint_;
    std::unique_ptr<bbs_test::ChildProcess> sshfs_;
    bool mounted_ = false;
    std::string problem_;
};

// Makes what a board on the LAN stands on: into lan the LAN of hosts (each machine's link
// delayed and losing as SimulatedLan takes them), then into mounts the test's mount namespace.
// Returns empty, or what was not made; what was made before it stays with the caller.
std::string MakeLanAndMounts(const std::string& prefix, const std::filesystem::path& scratch,
                             const std::vector<std::string>& hosts, const std::string& delay,
                             const std::string& loss, std::unique_ptr<SimulatedLan>& lan,
                             std::unique_ptr<PrivateMountNamespace>& mounts);

// MakeLanAndMounts, then into sshd the ssh server of host "srv", its files in scratch/sshd.
std::string MakeLanWithSshd(const std::string& prefix, const std::filesystem::path& scratch,
                            const std::vector<std::string>& hosts, const std::string& delay,
                            const std::string& loss, std::unique_ptr<SimulatedLan>& lan,
                            std::unique_ptr<PrivateMountNamespace>& mounts,
                            std::unique_ptr<LanSshd>& sshd);

}  // namespace netfs_test
