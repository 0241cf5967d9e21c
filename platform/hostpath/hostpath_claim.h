// The claim of several nodes: before a node deletes a semaphore on a network file system it
// renames it to a hidden name of its own (".claimed-XXXXXXXX-NAME"), the one step that the
// server decides, so that of several nodes one alone has the file; a claim that is not to be
// deleted is put back under its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_unique_fd.h"

namespace hostpath {

// A claim name of this process's own for hostName: hidden (find never returns it), unique from
// call to call and from process to process, and naming the file it was claimed under.
std::string ClaimName(std::string_view hostName);

// The name a claim was made of, or empty when name is no claim.
std::string ClaimedName(std::string_view name);

enum class PutBack : std::uint8_t { putBack, superseded, leftClaimed };

// Gives the claimed file its name again, never replacing a file that stands under it by now
// (that one is newer: it was made after the claim, and stays; the claim is dropped). A claim
// that cannot be placed without that risk stays as it is, for a later sweep.
PutBack PutBackClaim(const dos::UniqueFd& directory, const std::string& claim,
                     const std::string& name);

}  // namespace hostpath
