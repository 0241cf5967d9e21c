/*
 * Gives a test one directory served by an ssh server of its own and mounted once per named
 * machine, so that one host can act as several. SetUp checks the prerequisites, starts the server,
 * then makes the mounts through Mount, which reads the port and client key from the running
 * server. TearDown goes the other way, since the mounts depend on the server.
 */
#include "tests/netfs/loopback_share.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "tests/faults/tmpfs_mount.h"

namespace netfs_test {

namespace fs = std::filesystem;

std::string LoopbackShareMissingPrerequisite() {
    if (geteuid() != 0) return "not root: the ssh server and the mounts need root";
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) return "/dev/fuse cannot be opened: " + std::string(std::strerror(errno));
    close(fuse);
    if (SshdProgram().empty()) return "sshd is not installed (openssh-server)";
    for (const char* program : {"/usr/bin/sshfs", "/usr/bin/ssh", "/usr/bin/ssh-keygen",
                                "/usr/bin/fusermount3"}) {
        if (access(program, X_OK) != 0) {
            return std::string(program) + " is not installed (sshfs, openssh-client, fuse3)";
        }
    }
    faults::TmpfsMount probe("size=4k");
    if (!probe.Mounted()) return "no right to mount here: " + probe.Problem();
    return "";
}

LoopbackShare::LoopbackShare(std::vector<Machine> machines) : machines_(std::move(machines)) {}

void LoopbackShare::SetUp() {
    const std::string missing = LoopbackShareMissingPrerequisite();
    // The macro returns from SetUp, so sshd_ stays null and mounts_ empty; TearDown still runs and
    // copes with both.
    if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
    share_ = scratch_ / "share";
    fs::create_directory(share_);
    sshd_ = std::make_unique<LoopbackSshd>(scratch_.path());
    ASSERT_TRUE(sshd_->Started()) << sshd_->Problem();
    for (const auto& [name, pointer] : machines_) {
        mounts_.push_back(Mount(name));
        *pointer = mounts_.back().get();
    }
    // Checked only after every pointer is set, so a failed mount still leaves its machine's
    // pointer non-null.
    for (const auto& mount : mounts_) {
        ASSERT_TRUE(mount->Mounted()) << mount->Problem() << sshd_->Log();
    }
}

// Popping fixes the order, which a vector's own destruction does not promise.
void LoopbackShare::TearDown() {
    while (!mounts_.empty()) mounts_.pop_back();
    sshd_.reset();
}

std::unique_ptr<SshfsMount> LoopbackShare::Mount(const fs::path& where,
                                                 const std::string& options) {
    return std::make_unique<SshfsMount>(sshd_->Port(), sshd_->ClientKey(), share_,
                                        scratch_ / where, options);
}

}  // namespace netfs_test
