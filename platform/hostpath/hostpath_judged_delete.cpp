#include "hostpath_judged_delete.h"

#include "hostpath_claim.h"
#include "platform/dos/dos_host_files.h"

namespace hostpath {

using dos::HostError;

JudgedDelete DeleteIfStillJudged(const dos::ResolvedName& resolved, const Judgement& judged,
                                 ListingNotes& notes) {
    using Step = JudgedDelete::Step;
    dos::UniqueFd directory;
    if (const HostError error = dos::OpenHoldingDirectory(resolved, directory);
        error != HostError::none) {
        return {Step::directoryRefused, error};
    }
    const std::string claim = ClaimName(resolved.hostName);
    const std::string& name = resolved.hostName;
    // The claim: of all the nodes that try, the server lets one alone rename the file.
    if (const HostError error = dos::RenameIn(directory, name, claim); error != HostError::none) {
        if (dos::IsNoEntry(error)) notes.NoteDeleted(resolved.directory, resolved.hostName);
        return {Step::claimRefused, error};
    }
    notes.NoteDeleted(resolved.directory, resolved.hostName);
    bool same = false;
    if (dos::UniqueFd fd; dos::OpenForLookAtServerIn(directory, claim, fd) == HostError::none) {
        dos::HostStatus st;
        // A file its owner may not write is one that DOS would not delete.
        same = dos::LookAtServer(fd, st) == HostError::none &&
               st.kind == dos::HostEntryKind::regular && st.ownerWritable &&
               st.modified == judged.modified && st.size == judged.size;
    }
    if (same) {
        // Deleted only when the claim is still there: a sweep that took it over (this process
        // was held up past a sweep of another node) has put it back, and that one counts.
        if (dos::RemoveEntryIn(directory, claim) == HostError::none) return {Step::deleted, {}};
        return {Step::claimTakenOver, {}};
    }
    // Not the file that was judged (made anew, or stamped again, since the look): put back.
    if (PutBackClaim(directory, claim, name) == PutBack::putBack) {
        notes.NoteCreated(resolved.directory, resolved.hostName);
    }
    return {Step::notTheJudgedFile, {}};
}

}  // namespace hostpath
