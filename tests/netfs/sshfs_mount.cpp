/*
 * Mounts a directory over sshfs for a test and takes the mount down again, with the mount table
 * deciding whether a mount exists. The constructor starts sshfs as a child and polls the table
 * until the mount point shows up, the child ends or the time runs out. The destructor reads the
 * same table to choose how to unmount, and stops the child last. The login options and the source
 * are built by free functions that need no mount object.
 */
#include "tests/netfs/sshfs_mount.h"

#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace netfs_test {

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in paths as octal escapes.
std::string Unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three octal digits after the backslash; anything else is copied as it
        // stands. In "a\040b" the digits 040 give 32, a blank, and i skips them, so decoded text
        // is not scanned again.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::string UserName() {
    const passwd* user = getpwuid(geteuid());
    return user != nullptr ? user->pw_name : "root";
}

}  // namespace

bool IsMountPoint(const std::filesystem::path& path) {
    return IsMountPointIn("/proc/self/mountinfo", path);
}

bool IsMountPointIn(const std::filesystem::path& mountinfo, const std::filesystem::path& path) {
    std::ifstream in(mountinfo);
    // Compared as text: symbolic links are not resolved, and a relative path or one with a
    // trailing slash finds no match.
    const std::string wanted = path.lexically_normal().string();
    // A mountinfo file that cannot be opened yields no lines, so the answer is then false.
    for (std::string line; std::getline(in, line);) {
        // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ...
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        if (Unescaped(mountPoint) == wanted) return true;
    }
    return false;
}

std::string SshfsLoginOptions(const std::filesystem::path& clientKey) {
    return "IdentityFile=" + clientKey.string() +
           ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR";
}

std::string SshfsSource(const std::string& host, const std::filesystem::path& remoteDirectory) {
    return UserName() + "@" + host + ":" + remoteDirectory.string();
}

SshfsMount::SshfsMount(int port, const std::filesystem::path& clientKey,
                       const std::filesystem::path& remoteDirectory,
                       const std::filesystem::path& mountPoint, const std::string& extraOptions)
    : mountPoint_(mountPoint.lexically_normal()) {
    std::filesystem::create_directories(mountPoint_);
    std::string options = SshfsLoginOptions(clientKey) + ",port=" + std::to_string(port);
    if (!extraOptions.empty()) options += "," + extraOptions;
    // The suffix joins the last path component, so the output of /tmp/x/m1 goes to
    // /tmp/x/m1.sshfs.out, beside the mount point and not under it, where the mount would hide it.
    auto outFile = mountPoint_;
    outFile += ".sshfs.out";
    sshfs_ = std::make_unique<bbs_test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/sshfs", "-f", "-o", options,
                                 SshfsSource("127.0.0.1", remoteDirectory),
                                 mountPoint_.string()},
        "/", std::vector<std::string>{}, outFile);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (IsMountPoint(mountPoint_)) {
            mounted_ = true;
            return;
        }
        if (!sshfs_->Running()) {
            problem_ = "sshfs ended without mounting: " + sshfs_->Output();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child may still be running here; the destructor stops it, and unmounts first if the
    // mount came up late.
    problem_ = "sshfs did not mount within 15 s: " + sshfs_->Output();
}

SshfsMount::~SshfsMount() {
    // The result of fusermount3 is not looked at; the second look at the mount table decides
    // whether more is needed.
    if (IsMountPoint(mountPoint_)) {
        bbs_test::RunProgram({"/usr/bin/fusermount3", "-u", mountPoint_.string()}, "/", {},
                             std::chrono::seconds(10));
    }
    // A mount still there (busy, or fusermount3 missing) is detached lazily.
    if (IsMountPoint(mountPoint_)) umount2(mountPoint_.c_str(), MNT_DETACH);
    if (sshfs_) sshfs_->Stop();
}

}  // namespace netfs_test
