// The delete of a semaphore beneath a host directory on a network file system: exactly the
// file that the find judged at the server, or nothing.
#pragma once

#include <cstdint>

#include "hostpath_judgement.h"
#include "hostpath_listing_notes.h"
#include "platform/dos/dos_resolved_name.h"

namespace hostpath {

// How a judged delete ended.
struct JudgedDelete {
    enum class Step : std::uint8_t {
        deleted,            // the judged file is gone
        directoryRefused,   // the directory that holds the name could not be opened (error)
        claimRefused,       // the claim's rename failed (error): nothing changed
        notTheJudgedFile,   // another file stood under the name: put back where it could be
        claimTakenOver,     // the sweep of another node took the claim over and put it back
    };
    Step step = Step::deleted;
    dos::HostError error = dos::HostError::none;  // what the host answered, for the two refusals
};

// Deletes resolved, the name judged was made of, only when the file under it is still the one
// judged: claimed by a rename to a name of this process's own (the one step that the server
// decides, so of several nodes one alone has it), judged again through a handle, then deleted.
// A claim that is not the judged file is put back without replacing anything that stands under
// the name meanwhile. notes hears of the name gone at the claim (or found gone by it) and back
// when it is put back.
JudgedDelete DeleteIfStillJudged(const dos::ResolvedName& resolved, const Judgement& judged,
                                 ListingNotes& notes);

}  // namespace hostpath
