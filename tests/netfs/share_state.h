// What a loopback share holds and what runs behind it: the claims in a directory, and, found in
// /proc, the sshfs of a mount point, its ssh client (killed, the connection to the server is
// gone) and the listening ssh server of a configuration file (stopped, no connection is
// accepted).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace netfs_test {

// The names in directory that are claims (".claimed-...").
std::vector<std::string> ClaimsIn(const std::filesystem::path& directory);

// The process ids as texts, empty when there is none.
std::string SshfsOf(const std::filesystem::path& mountPoint);
std::string SshClientOf(const std::filesystem::path& mountPoint);
std::string SshdListenerOf(const std::filesystem::path& config);

}  // namespace netfs_test
