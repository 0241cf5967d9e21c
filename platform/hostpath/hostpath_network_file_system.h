// Whether a host directory lies on a network file system, whose client may answer from its
// cache what the server no longer holds: there alone the host path is asked again at the
// server and its semaphores are claimed before they are deleted.
#pragma once

#include <cstdint>
#include <string>

namespace hostpath {

// True when directory, on the device a look at an entry in it showed, lies on a network file
// system (FUSE, NFS, SMB/CIFS, 9P, AFS, Ceph, Coda). Asked of the host once per device; a
// failed question is asked again next time.
bool OnNetworkFileSystem(std::uint64_t device, const std::string& directory);

}  // namespace hostpath
