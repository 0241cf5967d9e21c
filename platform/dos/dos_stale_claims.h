// Claims that a node left behind. Before a node deletes a semaphore on a network file system it
// claims the file by a rename to a hidden name of its own (".claimed-XXXXXXXX-NAME"), judges it
// and deletes it or puts it back; a node that ends in between (killed, crashed, its machine
// gone) leaves the claim. A sweep puts back what it finds claimed at two sweeps in a row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Sweeps the host directory base when it lies on a network file system (elsewhere no claims
// are made, and this costs one stat): each claim that the previous sweep saw too is taken over
// by a rename of this process's own and put back under its name, never replacing a file made
// there since (then the claim is dropped). Returns one line for each claim dealt with.
std::vector<std::string> PutBackStaleClaimsUnder(std::string_view base);

}  // namespace dos
