#include "hostpath_stale_claims.h"

#include <algorithm>

#include "hostpath_claim.h"
#include "hostpath_lost_answers.h"
#include "hostpath_network_file_system.h"
#include "platform/dos/dos_host_files.h"

namespace hostpath {

using dos::HostError;

// Stale claims: a claim lasts a few requests to the server; one that a sweep finds again at
// the next sweep was left by a node that ended between claim and put-back.
std::vector<std::string> PutBackStaleClaimsUnder(std::string_view base, ListingNotes& notes) {
    static std::string sweptDirectory;
    static std::vector<std::string> seenBefore;
    std::vector<std::string> lines;
    const std::string directory = WithoutTrailingSeparators(base);
    dos::HostStatus look;
    if (dos::StatHostPath(directory, look) != HostError::none ||
        !OnNetworkFileSystem(look.device, directory)) {
        return lines;
    }
    if (directory != sweptDirectory) seenBefore.clear();
    sweptDirectory = directory;
    std::vector<std::string> seen;
    if (dos::ReadHostDirectory(directory, [&](std::string_view name) {
            if (!ClaimedName(name).empty()) seen.emplace_back(name);
        }) != HostError::none) {
        return lines;
    }
    if (seen.empty()) {  // nothing to put back, and nothing seen for the next sweep
        seenBefore.clear();
        return lines;
    }
    dos::UniqueFd fd;
    static_cast<void>(dos::OpenDirectoryHandle(directory, fd));
    std::vector<std::string> still;
    for (const std::string& claim : seen) {
        // This node's own, whose lost answer is settled at its next event.
        if (IsRecordedClaim(directory, claim)) continue;
        const bool before = std::ranges::find(seenBefore, claim) != seenBefore.end();
        if (!before || !fd) {
            still.push_back(claim);
            continue;
        }
        const std::string name = ClaimedName(claim);
        // Taken over by a rename of its own first: if its node is only slow, its delete of the
        // claim then fails and it logs nobody off; the file counts once, put back here.
        const std::string mine = ClaimName(name);
        SettledCall takeover(fd, directory, mine, name);
        if (const HostError error =
                takeover.Make(true, [&] { return dos::RenameIn(fd, claim, mine); });
            error != HostError::none) {
            if (error == HostError::answerLost) takeover.Record(InFlight::claim);
            continue;
        }
        const PutBack outcome = PutBackClaim(fd, directory, mine, name);
        const std::string path = directory + "/" + name;
        switch (outcome) {
            case PutBack::putBack:
                notes.NoteCreated(directory, name);
                lines.push_back("[" + path + "] put back from [" + claim +
                                "], left there by a node that ended");
                break;
            case PutBack::superseded:
                lines.push_back("[" + claim + "], left by a node that ended, dropped: [" + path +
                                "] has been made anew since");
                break;
            case PutBack::leftClaimed:
                lines.push_back("[" + claim + "], left by a node that ended, could not be put back as [" +
                                path + "]; now [" + mine + "]");
                still.push_back(mine);
                break;
            case PutBack::unsettled:
                // Taken over: this node's own now, settled at its next event.
                SettledCall(fd, directory, mine, name).Record(InFlight::putBack);
                lines.push_back("[" + claim + "], left by a node that ended, taken over as [" +
                                mine + "]; its put-back is settled at the next event");
                break;
        }
    }
    seenBefore = std::move(still);
    return lines;
}

}  // namespace hostpath
