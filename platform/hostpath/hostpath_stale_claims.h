// Claims that a node left behind. A node that ends between its claim of a semaphore and the
// claim's delete or put-back (killed, crashed, its machine gone) leaves the claim. A sweep,
// which the host runs, puts back what it finds claimed at two sweeps in a row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hostpath_listing_notes.h"

namespace hostpath {

// Sweeps the host directory base when it lies on a network file system (elsewhere no claims
// are made, and this costs one stat): each claim that the previous sweep saw too is taken over
// by a rename of this process's own and put back under its name, never replacing a file made
// there since (then the claim is dropped). notes hears of each name put back. Returns one line
// for each claim dealt with. The caller serialises sweeps (the previous sweep is remembered).
std::vector<std::string> PutBackStaleClaimsUnder(std::string_view base, ListingNotes& notes);

}  // namespace hostpath
