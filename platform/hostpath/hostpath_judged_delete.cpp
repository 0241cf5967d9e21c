#include "hostpath_judged_delete.h"

#include "hostpath_claim.h"
#include "hostpath_lost_answers.h"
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
    SettledCall call(directory, resolved.directory, claim, name);
    // The claim: of all the nodes that try, the server lets one alone rename the file. When
    // its answer is lost, the claim standing at the server says it was made.
    if (const HostError error =
            call.Make(true, [&] { return dos::RenameIn(directory, name, claim); });
        error != HostError::none) {
        if (error == HostError::answerLost) {
            // Perhaps made: the claim, if it stands, is put back at the next event.
            notes.NoteDeleted(resolved.directory, resolved.hostName);
            call.Record(InFlight::claim);
            return {Step::claimRefused, error};
        }
        if (dos::IsNoEntry(error)) notes.NoteDeleted(resolved.directory, resolved.hostName);
        if (call.Settled()) {
            call.TellSettled(InFlight::claim, dos::IsNoEntry(error) ? "not made; the name is gone"
                                                                    : "not made; refused when made again");
        }
        return {Step::claimRefused, error};
    }
    if (call.Settled()) call.TellSettled(InFlight::claim, "made");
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
        // was held up past a sweep of another node) has put it back, and that one counts. When
        // the answer is lost, the claim gone from the server says the delete was made.
        SettledCall removal(directory, resolved.directory, claim, name);
        const HostError error =
            removal.Make(false, [&] { return dos::RemoveEntryIn(directory, claim); });
        if (error == HostError::none) {
            if (removal.Settled()) removal.TellSettled(InFlight::deleteOfClaim, "deleted");
            return {Step::deleted, {}};
        }
        if (error == HostError::answerLost) {
            // The claim is this node's and out of every find's sight: counted as deleted, and
            // deleted at the next event if it still stands.
            removal.Record(InFlight::deleteOfClaim);
            return {Step::deleted, {}};
        }
        return {Step::claimTakenOver, {}};
    }
    // Not the file that was judged (made anew, or stamped again, since the look): put back.
    switch (PutBackClaim(directory, resolved.directory, claim, name)) {
        case PutBack::putBack:
            notes.NoteCreated(resolved.directory, resolved.hostName);
            break;
        case PutBack::unsettled:
            call.Record(InFlight::putBack);
            break;
        case PutBack::superseded:
        case PutBack::leftClaimed:
            break;
    }
    return {Step::notTheJudgedFile, {}};
}

}  // namespace hostpath
