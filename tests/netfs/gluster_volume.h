// A GlusterFS volume served by three hosts of a simulated LAN, and the machines' FUSE mounts of
// it: each server runs glusterd in its own network namespace (its host's) and a mount namespace
// of its own in which /var/lib/glusterd, /var/log/glusterfs and /run are directories of the
// test's, so several servers run on one computer without sharing a file. The volume is
// "bbs", replica 3, one brick per server in the test's scratch directory. Nothing of the
// computer's own GlusterFS set-up (if it has one) is read or changed; every daemon is a
// process of a namespace made by the test and goes with it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/netfs/simulated_lan.h"
#include "tests/support/run_program.h"

namespace netfs_test {

// Why GlusterFS cannot be run here (its programs missing), or empty when it can; the LAN's
// own prerequisites are LanMissingPrerequisite's.
std::string GlusterMissingPrerequisite();

class GlusterVolume {
public:
    // servers: three hosts of lan. options: "KEY VALUE" pairs given to `gluster volume set`
    // before the volume starts. Up() tells whether it serves, Problem() what failed.
    GlusterVolume(const SimulatedLan& lan, const std::vector<std::string>& servers,
                  const std::filesystem::path& directory,
                  const std::vector<std::pair<std::string, std::string>>& options);
    ~GlusterVolume();
    GlusterVolume(const GlusterVolume&) = delete;
    GlusterVolume& operator=(const GlusterVolume&) = delete;

    bool Up() const { return up_; }
    const std::string& Problem() const { return problem_; }
    const std::vector<std::string>& Servers() const { return servers_; }
    // The server's brick: its directory on this computer, which the test may read (never write).
    std::filesystem::path Brick(const std::string& server) const;

    // Kills every process of the server (glusterd, its brick, its self-heal daemon), as a crash
    // would; Restart starts glusterd again, which starts the brick. False with Problem().
    void Kill(const std::string& server);
    bool Restart(const std::string& server);
    // The number of bricks that the live servers report online, asked of server.
    int BricksOnline(const std::string& server);
    // The entries that still need healing, summed over the bricks as `volume heal bbs info`
    // on server reports them; -1 when a brick does not answer.
    int HealPending(const std::string& server, std::string* report = nullptr);
    // Asks server's glusterd to heal what is pending now (`volume heal bbs`).
    bool StartHeal(const std::string& server);
    // The names under a brick, but GlusterFS's own .glusterfs, one line each, sorted: what a
    // reader sees on the volume.
    std::vector<std::string> BrickEntries(const std::string& server) const;

    // The command line that runs the gluster tool on server, in its glusterd's namespaces.
    std::vector<std::string> Cli(const std::string& server, const std::vector<std::string>& arguments) const;

private:
    bool StartServer(const std::string& server);
    bool Run(const std::string& server, const std::vector<std::string>& arguments,
             std::string* out = nullptr, std::chrono::seconds limit = std::chrono::seconds(60));
    std::filesystem::path ServerDirectory(const std::string& server) const { return directory_ / server; }

    const SimulatedLan& lan_;
    std::vector<std::string> servers_;
    std::filesystem::path directory_;
    std::vector<std::unique_ptr<bbs_test::ChildProcess>> daemons_;  // one glusterd per server
    bool up_ = false;
    std::string problem_;
};

// One machine's FUSE mount of the volume, with every server as a volfile server; the client
// runs in the foreground as the test's child, on the machine, in the test's mount namespace.
// extra: more options of the client (--attribute-timeout=0 and so on).
class GlusterMount {
public:
    GlusterMount(const SimulatedLan& lan, const PrivateMountNamespace& mounts,
                 const std::string& machine, const GlusterVolume& volume,
                 const std::filesystem::path& mountPoint, const std::vector<std::string>& extra = {});
    ~GlusterMount();
    GlusterMount(const GlusterMount&) = delete;
    GlusterMount& operator=(const GlusterMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Problem() const { return problem_; }
    const std::filesystem::path& path() const { return mountPoint_; }

private:
    const PrivateMountNamespace& mounts_;
    std::filesystem::path mountPoint_;
    std::unique_ptr<bbs_test::ChildProcess> client_;
    bool mounted_ = false;
    std::string problem_;
};

}  // namespace netfs_test
