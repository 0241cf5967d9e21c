/*
 * Remembers each answer by device number for the life of the process, so directories on one device
 * share a single successful question; a failure returns false and is not stored.
 */
#include "hostpath_network_file_system.h"

#include <map>

#include "platform/dos/dos_host_files.h"

namespace hostpath {

using dos::HostError;

bool OnNetworkFileSystem(std::uint64_t device, const std::string& directory) {
    static std::map<std::uint64_t, bool> known;
    if (const auto it = known.find(device); it != known.end()) return it->second;
    bool network = false;
    // Asked again next time.
    if (dos::FileSystemOf(directory, network) != HostError::none) return false;
    known.emplace(device, network);
    return network;
}

}  // namespace hostpath
