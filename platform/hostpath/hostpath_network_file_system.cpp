#include "hostpath_network_file_system.h"

#include <map>

#include "platform/dos/dos_host_files.h"

namespace hostpath {

bool OnNetworkFileSystem(std::uint64_t device, const std::string& directory) {
    static std::map<std::uint64_t, bool> known;
    if (const auto it = known.find(device); it != known.end()) return it->second;
    bool network = false;
    if (dos::FileSystemOf(directory, network) != 0) return false;  // asked again next time
    known.emplace(device, network);
    return network;
}

}  // namespace hostpath
