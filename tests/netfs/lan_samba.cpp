/*
 * Runs smbd and smbnetfs as child processes and finds out by polling whether each has become
 * usable. A daemon that fails to come up does not throw: the constructor records a flag and a
 * problem text holding the daemon's output, so callers ask Started() or Mounted() before relying
 * on the object. The server is built first, because the mount takes the address it connects to
 * from the server's host name. LanSamba keeps a reference to the LAN and SmbnetfsMount one to the
 * mount namespace, both used again in the destructors, so those objects have to outlive them.
 */
#include "tests/netfs/lan_samba.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "tests/support/host_files.h"

namespace netfs_test {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

constexpr const char* kSmbd = "/usr/sbin/smbd";
constexpr const char* kSmbnetfs = "/usr/bin/smbnetfs";

}  // namespace

std::string SambaMissingPrerequisite() {
    // smbd is looked at first, so when both programs are missing only smbd is named.
    if (access(kSmbd, X_OK) != 0) return std::string(kSmbd) + " is not installed (Debian package samba)";
    if (access(kSmbnetfs, X_OK) != 0) return std::string(kSmbnetfs) + " is not installed (Debian package smbnetfs)";
    return "";
}

LanSamba::LanSamba(const SimulatedLan& lan, const std::string& host, const fs::path& directory)
    : lan_(lan), host_(host), directory_(directory), share_(directory / "share") {
    // The share is made here too, since the permissions call below needs it to exist. Directories
    // left by an earlier run are accepted; any other failure throws out of the constructor.
    for (const char* sub : {"share", "private", "lock", "state", "cache", "pid", "ncalrpc"}) {
        fs::create_directories(directory_ / sub);
    }
    // Guests write as root (force user), so every node's claim and put-back may touch any file.
    fs::permissions(share_, fs::perms::all);
    const std::string d = directory_.string();
    bbs_test::WriteFile(directory_ / "smb.conf",
                        "[global]\n"
                        "  interfaces = " + lan_.Address(host_) + "\n"
                        "  bind interfaces only = yes\n"
                        "  disable netbios = yes\n"
                        "  smb ports = 445\n"
                        "  private dir = " + d + "/private\n"
                        "  lock directory = " + d + "/lock\n"
                        "  state directory = " + d + "/state\n"
                        "  cache directory = " + d + "/cache\n"
                        "  pid directory = " + d + "/pid\n"
                        "  ncalrpc dir = " + d + "/ncalrpc\n"
                        "  map to guest = Bad User\n"
                        "  log level = 1\n"
                        "[bbs]\n"
                        "  path = " + share_.string() + "\n"
                        "  read only = no\n"
                        "  guest ok = yes\n"
                        "  force user = root\n");
    const fs::path log = directory_ / "smbd.log";
    // In the foreground smbd stays the process started here, so Running() and Stop() speak of the
    // server itself and not of a launcher that has already exited.
    server_ = std::make_unique<bbs_test::ChildProcess>(
        lan_.On(host_, {kSmbd, "--foreground", "--no-process-group", "--configfile=" + (directory_ / "smb.conf").string(),
                        "--debug-stdout"}),
        "/", std::vector<std::string>{}, log);
    // Up once something listens on port 445 (01BD) in the host's namespace: state 0A in the
    // namespace's own /proc/net/tcp.
    const auto listening = [&] {
        const auto table = bbs_test::RunProgram(lan_.On(host_, {"/bin/cat", "/proc/net/tcp"}), "/");
        // 0x01BD is 256 + 176 + 13 = 445. The all-zero peer and state 0A belong to a listening
        // socket; a row for an established connection has a real peer and state 01, so it does not
        // match.
        return table.out.find(":01BD 00000000:0000 0A") != std::string::npos;
    };
    // An smbd that dies early ends the wait at once instead of using up the 20 s. The wait then
    // succeeds too, so the second Running() is what tells that case from a listening server.
    started_ = WaitUntil([&] { return !server_->Running() || listening(); }, milliseconds(20000)) &&
               server_->Running();
    if (!started_) problem_ = "smbd did not start on " + host_ + ": " + server_->Output();
}

LanSamba::~LanSamba() {
    // The parent goes first, so that it cannot fork a child for a new connection while the rest
    // are being killed.
    if (server_) server_->Stop(milliseconds(2000));
    // smbd's children of each connection.
    lan_.KillProcesses(host_);
}

// share_ is built from the member mountPoint_, so mountPoint_ has to stay declared before it in
// the class.
SmbnetfsMount::SmbnetfsMount(const SimulatedLan& lan, const PrivateMountNamespace& mounts,
                             const std::string& machine, const LanSamba& server, const fs::path& mountPoint)
    : mounts_(mounts), mountPoint_(mountPoint.lexically_normal()),
      share_(mountPoint_ / lan.Address(server.Host()) / "bbs") {
    fs::create_directories(mountPoint_);
    // The client's home and configuration: guest, no browsing, the server named.
    auto home = mountPoint_;
    // += appends text without a separator: mnt/m1 gives mnt/m1.home, beside the mount point, where
    // the mount does not hide it. This relies on a mountPoint without a trailing slash.
    home += ".home";
    fs::create_directories(home / ".smb");
    const std::string config = "auth \"guest\" \"\"\n"
                               "smb_query_browsers \"false\"\n"
                               "host " + lan.Address(server.Host()) + " visible=true\n";
    bbs_test::WriteFile(home / ".smb" / "smbnetfs.conf", config);
    auto outFile = mountPoint_;
    outFile += ".smbnetfs.out";
    client_ = std::make_unique<bbs_test::ChildProcess>(
        lan.On(machine, {"/usr/bin/env", "HOME=" + home.string(), kSmbnetfs, mountPoint_.string(), "-f", "-o",
                         "config=" + (home / ".smb" / "smbnetfs.conf").string()},
               &mounts),
        "/", std::vector<std::string>{}, outFile);
    // The share shows once the client has mounted and reached the server; it is looked at from
    // inside the mount namespace.
    mounted_ = WaitUntil([&] {
                   // The mount point is asked about first, so nsenter is not run at each poll
                   // before the client has mounted.
                   return !client_->Running() ||
                          (mounts_.IsMountPoint(mountPoint_) &&
                           bbs_test::RunProgram({"/usr/bin/nsenter", "--mount=" + mounts_.File(), "/usr/bin/test",
                                                 "-d", share_.string()},
                                                "/", {}, std::chrono::seconds(10))
                                   .exitCode == 0);
               }, milliseconds(30000)) &&
               client_->Running();
    if (!mounted_) problem_ = "smbnetfs on " + machine + " did not show the share: " + client_->Output();
}

SmbnetfsMount::~SmbnetfsMount() {
    // Unmounted while the client still runs: a FUSE mount whose daemon has gone stays in place and
    // answers every access with an error.
    mounts_.Unmount(mountPoint_);
    if (client_) client_->Stop(milliseconds(2000));
}

}  // namespace netfs_test
