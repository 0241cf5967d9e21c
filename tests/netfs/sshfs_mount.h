// One sshfs mount of a directory served by the loopback ssh server: a second view of the same
// files through the network file system, as another machine would have it. sshfs runs in the
// foreground as the test's own child; the mount goes with the object (fusermount3 -u, and a
// lazy umount when that is refused), also when the test fails.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace netfs_test {

class SshfsMount {
public:
    // Mounts remoteDirectory at mountPoint (made when missing) through the server on port,
    // logging in with clientKey; extraOptions are added to the -o list (empty: sshfs's default
    // caching). Mounted() tells whether it worked, Problem() why not.
    SshfsMount(int port, const std::filesystem::path& clientKey,
               const std::filesystem::path& remoteDirectory,
               const std::filesystem::path& mountPoint, const std::string& extraOptions = "");
    ~SshfsMount();
    SshfsMount(const SshfsMount&) = delete;
    SshfsMount& operator=(const SshfsMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Problem() const { return problem_; }
    const std::filesystem::path& path() const { return mountPoint_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return mountPoint_ / name;
    }

private:
    std::filesystem::path mountPoint_;
    std::unique_ptr<bbs_test::ChildProcess> sshfs_;
    bool mounted_ = false;
    std::string problem_;
};

// True when path is the mount point of a mounted file system (listed in /proc/self/mountinfo).
bool IsMountPoint(const std::filesystem::path& path);
// The same for the mount namespace whose mountinfo file (/proc/PID/mountinfo) is given.
bool IsMountPointIn(const std::filesystem::path& mountinfo, const std::filesystem::path& path);

// The -o options that log sshfs in with clientKey to a server of the test's own: no questions,
// no known-hosts file, errors only. The caching options are sshfs's defaults.
std::string SshfsLoginOptions(const std::filesystem::path& clientKey);
// USER@host:remoteDirectory, USER being the user the test runs as.
std::string SshfsSource(const std::string& host, const std::filesystem::path& remoteDirectory);

}  // namespace netfs_test
