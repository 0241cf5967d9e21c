// A Samba share on a host of a simulated LAN, and the machines' smbnetfs mounts of it: smbd runs
// in the host's network namespace with a configuration, state and share directory of the
// test's own (guest access, the share "bbs"), and each machine runs smbnetfs (FUSE) in the
// foreground, in its network namespace and the test's mount namespace, with a home and
// configuration of its own. Nothing of the computer's own Samba set-up is read or changed;
// every daemon is a child of the test and goes with its object.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/netfs/simulated_lan.h"
#include "tests/support/run_program.h"

namespace netfs_test {

// Why Samba and smbnetfs cannot be run here (a program missing), or empty when they can; the
// LAN's own prerequisites are LanMissingPrerequisite's.
std::string SambaMissingPrerequisite();

class LanSamba {
public:
    // Serves directory/share as "bbs" on the host's address, port 445.
    LanSamba(const SimulatedLan& lan, const std::string& host, const std::filesystem::path& directory);
    ~LanSamba();
    LanSamba(const LanSamba&) = delete;
    LanSamba& operator=(const LanSamba&) = delete;

    bool Started() const { return started_; }
    const std::string& Problem() const { return problem_; }
    const std::string& Host() const { return host_; }
    // The share's directory on this computer: what the server holds.
    const std::filesystem::path& Share() const { return share_; }

private:
    const SimulatedLan& lan_;
    std::string host_;
    std::filesystem::path directory_, share_;
    std::unique_ptr<bbs_test::ChildProcess> server_;
    bool started_ = false;
    std::string problem_;
};

// One machine's smbnetfs mount at mountPoint; the share is path(), mountPoint/ADDRESS/bbs.
class SmbnetfsMount {
public:
    SmbnetfsMount(const SimulatedLan& lan, const PrivateMountNamespace& mounts, const std::string& machine,
                  const LanSamba& server, const std::filesystem::path& mountPoint);
    ~SmbnetfsMount();
    SmbnetfsMount(const SmbnetfsMount&) = delete;
    SmbnetfsMount& operator=(const SmbnetfsMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Problem() const { return problem_; }
    const std::filesystem::path& path() const { return share_; }

private:
    const PrivateMountNamespace& mounts_;
    std::filesystem::path mountPoint_, share_;
    std::unique_ptr<bbs_test::ChildProcess> client_;
    bool mounted_ = false;
    std::string problem_;
};

}  // namespace netfs_test
