/*
 * Answers questions about a running share by looking at names in a directory and at command lines
 * in /proc. Nothing is kept between calls, so an answer describes one moment and the process may
 * be gone when it is used. The search for the ssh client builds on the one for sshfs, whose pid
 * serves as the process group to look for.
 */
#include "tests/netfs/share_state.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace netfs_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Processes() {
    std::vector<std::string> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") == std::string::npos) pids.push_back(pid);
    }
    return pids;
}

std::string CommandLineOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Each argument ends in a NUL, the last too, so each is followed by a space here; the searches
    // below rely on that.
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// The process group of pid: sshfs's ssh client runs in sshfs's group (its parent is init).
std::string GroupOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command name may hold spaces and parentheses, so the last one counts: "42 (a) b) S 1 40"
    // gives group "40".
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(stat.substr(close + 2));
    std::string state, parent, group;
    rest >> state >> parent >> group;
    return group;
}

}  // namespace

std::vector<std::string> ClaimsIn(const fs::path& directory) {
    std::vector<std::string> claims;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".claimed-", 0) == 0) claims.push_back(name);
    }
    return claims;
}

std::string SshfsOf(const fs::path& mountPoint) {
    for (const std::string& pid : Processes()) {
        const std::string line = CommandLineOf(pid);
        // The closing space keeps /mnt/a from matching a mount on /mnt/ab.
        if (line.rfind("/usr/bin/sshfs ", 0) == 0 &&
            line.find(" " + mountPoint.string() + " ") != std::string::npos) {
            return pid;
        }
    }
    return {};
}

std::string SshClientOf(const fs::path& mountPoint) {
    const std::string sshfs = SshfsOf(mountPoint);
    if (sshfs.empty()) return {};
    for (const std::string& pid : Processes()) {
        if (pid != sshfs && GroupOf(pid) == sshfs && CommandLineOf(pid).rfind("ssh ", 0) == 0) {
            return pid;
        }
    }
    return {};
}

std::string SshdListenerOf(const fs::path& config) {
    for (const std::string& pid : Processes()) {
        const std::string line = CommandLineOf(pid);
        if (line.find(" -D -f " + config.string() + " ") != std::string::npos) return pid;
    }
    return {};
}

}  // namespace netfs_test
