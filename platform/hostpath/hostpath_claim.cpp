#include "hostpath_claim.h"

#include "hostpath_link_placement.h"
#include "hostpath_lost_answers.h"
#include "platform/dos/dos_host_files.h"

namespace hostpath {

using dos::HostError;

namespace {

constexpr char kClaimPrefix[] = ".claimed-";
constexpr std::size_t kClaimPrefixSize = sizeof kClaimPrefix - 1;
constexpr std::size_t kClaimTagSize = 8;

// The claim's removal once its file stands under the name (put back, or made anew there):
// what the put-back then was, or unsettled when the removal's answer was lost and not settled
// (the claim left would be put back by a sweep a second time).
PutBack RemoveClaim(SettledCall& call, const dos::UniqueFd& directory, const std::string& claim,
                    PutBack outcome) {
    const HostError error = call.Make(false, [&] { return dos::RemoveEntryIn(directory, claim); });
    return error == HostError::answerLost ? PutBack::unsettled : outcome;
}

// Whether the file under name is the claimed one (the same stamp and size at the server): a
// link whose answer was lost and that, made again, finds the name taken may have been made.
bool SameAtServer(const dos::UniqueFd& directory, const std::string& claim,
                  const std::string& name) {
    dos::UniqueFd a, b;
    dos::HostStatus sa, sb;
    return dos::OpenForLookAtServerIn(directory, claim, a) == HostError::none &&
           dos::LookAtServer(a, sa) == HostError::none &&
           dos::OpenForLookAtServerIn(directory, name, b) == HostError::none &&
           dos::LookAtServer(b, sb) == HostError::none && sa.modified == sb.modified &&
           sa.size == sb.size;
}

// Where the file system makes neither a no-replace rename nor a link (smbnetfs): a plain rename
// once the server shows the name free.
PutBack PutBackByRename(SettledCall& call, const dos::UniqueFd& directory,
                        const std::string& claim, const std::string& name) {
    const std::optional<bool> taken = call.StandsAtServer(name);
    if (!taken) return PutBack::unsettled;
    if (*taken) return RemoveClaim(call, directory, claim, PutBack::superseded);
    const HostError error = call.Make(false, [&] { return dos::RenameIn(directory, claim, name); });
    if (error == HostError::none) return PutBack::putBack;
    return error == HostError::answerLost ? PutBack::unsettled : PutBack::leftClaimed;
}

// The put-back by a link and the claim's removal, where no rename refuses to replace.
PutBack PutBackByLink(SettledCall& call, const dos::UniqueFd& directory, const std::string& claim,
                      const std::string& name) {
    HostError error = dos::LinkWithoutReplacing(directory, claim, directory, name);
    bool lost = false;
    while (error == HostError::answerLost &&
           PlacementAfterFailedLink(directory, claim, error) == Placement::unknown) {
        // Made again once the server answers: a link made before finds the name taken.
        lost = true;
        if (!call.StandsAtServer(claim) || !call.TimeLeft()) return PutBack::unsettled;
        error = dos::LinkWithoutReplacing(directory, claim, directory, name);
    }
    if (error == HostError::none) return RemoveClaim(call, directory, claim, PutBack::putBack);
    if (dos::IsAlreadyThere(error)) {
        const bool ours = lost && SameAtServer(directory, claim, name);
        return RemoveClaim(call, directory, claim, ours ? PutBack::putBack : PutBack::superseded);
    }
    switch (PlacementAfterFailedLink(directory, claim, error)) {
        case Placement::placed:
            return RemoveClaim(call, directory, claim, PutBack::putBack);
        case Placement::notPlaced:
            if (dos::AreLinksUnsupported(error)) return PutBackByRename(call, directory, claim, name);
            return PutBack::leftClaimed;
        case Placement::unknown:
            break;
    }
    return error == HostError::answerLost ? PutBack::unsettled : PutBack::leftClaimed;
}

}  // namespace

std::string ClaimName(std::string_view hostName) {
    static std::uint64_t counter = 0;
    std::uint64_t mix = dos::ProcessAndTimeBits() ^ (++counter * 0x9E3779B97F4A7C15u);
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    std::string name = kClaimPrefix;
    for (std::size_t i = 0; i < kClaimTagSize; ++i) {
        name += kDigits[mix & 31];
        mix = (mix >> 5) | (mix << 59);
    }
    name += '-';
    name += hostName;
    return name;
}

std::string ClaimedName(std::string_view name) {
    if (name.size() <= kClaimPrefixSize + kClaimTagSize + 1 ||
        name.substr(0, kClaimPrefixSize) != kClaimPrefix ||
        name[kClaimPrefixSize + kClaimTagSize] != '-') {
        return {};
    }
    return std::string(name.substr(kClaimPrefixSize + kClaimTagSize + 1));
}

PutBack PutBackClaim(const dos::UniqueFd& directory, const std::string& directoryPath,
                     const std::string& claim, const std::string& name) {
    SettledCall call(directory, directoryPath, claim, name);
    // The claim gone from the server: the rename was made.
    const HostError error = call.Make(false, [&] {
        return dos::RenameWithoutReplacing(directory, claim, directory, name);
    });
    PutBack outcome = PutBack::leftClaimed;
    if (error == HostError::none) {
        outcome = PutBack::putBack;
    } else if (error == HostError::answerLost) {
        outcome = PutBack::unsettled;
    } else if (dos::IsRenameUnsupported(error)) {
        outcome = PutBackByLink(call, directory, claim, name);
    } else if (dos::IsAlreadyThere(error)) {
        outcome = RemoveClaim(call, directory, claim, PutBack::superseded);
    }
    if (call.Settled() && outcome != PutBack::unsettled) {
        call.TellSettled(InFlight::putBack, outcome == PutBack::putBack    ? "put back"
                                            : outcome == PutBack::superseded ? "dropped, the name made anew since"
                                                                             : "left claimed, for the sweep");
    }
    return outcome;
}

}  // namespace hostpath
