// Claims that a node left behind, put back for the host (the sweep is hostpath's,
// platform/hostpath/hostpath_stale_claims.h; this entry runs it under the DOS machine's lock,
// whose directory cache hears of each name put back).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Sweeps the host directory base when it lies on a network file system (elsewhere no claims
// are made, and this costs one stat): each claim that the previous sweep saw too is put back
// under its name, never replacing a file made there since. Returns one line for each claim
// dealt with.
std::vector<std::string> PutBackStaleClaimsUnder(std::string_view base);

}  // namespace dos
