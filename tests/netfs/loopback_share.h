// A fixture for tests of machines that share one directory over sshfs: the directory "share" in
// the test's scratch directory, served by an ssh server of the test's own on 127.0.0.1, and
// mounted once for each machine the test names (default caching), each mount standing for a
// machine. Needs root, /dev/fuse, sshd, sshfs and the right to mount; skips naming what is
// missing.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/netfs/loopback_sshd.h"
#include "tests/netfs/sshfs_mount.h"
#include "tests/support/scratch_dir.h"

namespace netfs_test {

class LoopbackShare : public ::testing::Test {
protected:
    // A machine: the name of its mount under the scratch directory, and the fixture's pointer
    // that SetUp sets to the mount.
    using Machine = std::pair<std::string, SshfsMount**>;
    explicit LoopbackShare(std::vector<Machine> machines);

    // Starts the server and mounts the share for each machine, setting the machine's pointer.
    // Skips when something is missing; fails when the server or a mount does not come up.
    void SetUp() override;
    // The machines' mounts, the last first, then the server. Whatever holds the mounts busy
    // (the test's nodes) and the test's own further mounts go first.
    void TearDown() override;

    // One more mount of the share at where (under the scratch directory); options as for
    // SshfsMount.
    std::unique_ptr<SshfsMount> Mount(const std::filesystem::path& where,
                                      const std::string& options = "");

    bbs_test::ScratchDir scratch_;
    std::filesystem::path share_;
    std::unique_ptr<LoopbackSshd> sshd_;

private:
    std::vector<Machine> machines_;
    std::vector<std::unique_ptr<SshfsMount>> mounts_;
};

// Why a LoopbackShare cannot run here, or empty when it can.
std::string LoopbackShareMissingPrerequisite();

}  // namespace netfs_test
