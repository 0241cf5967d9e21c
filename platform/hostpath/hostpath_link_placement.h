// What a link that failed did after all, asked of the server: a network file system's client
// may report a link as failed that the server made.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos_host_files.h"

namespace hostpath {

// What a link that answered linkError (not nameTaken) did: asked of the server through the
// private name source in directory, which this process still holds.
enum class Placement : std::uint8_t { placed, notPlaced, unknown };
Placement PlacementAfterFailedLink(const dos::UniqueFd& directory, const std::string& source,
                                   dos::HostError linkError);

}  // namespace hostpath
