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

// unsettled: an answer was lost and the server did not answer again within the settle bound
// (hostpath_lost_answers.h): the caller records the claim.
enum class PutBack : std::uint8_t { putBack, superseded, leftClaimed, unsettled };

// Gives the claimed file its name again, never replacing a file that stands under it by now
// (that one is newer: it was made after the claim, and stays; the claim is dropped), where the
// file system offers a placement that refuses to replace (a rename, else a link). Where it
// offers neither (smbnetfs), the claim goes back by a plain rename once the server shows the
// name free: only a file made under the name in between would be replaced. A claim that cannot
// be placed stays as it is, for a later sweep. directoryPath is the path of directory, for the
// settlement's record and lines.
PutBack PutBackClaim(const dos::UniqueFd& directory, const std::string& directoryPath,
                     const std::string& claim, const std::string& name);

}  // namespace hostpath
