#include "hostpath_claim.h"

#include "hostpath_link_placement.h"
#include "platform/dos/dos_host_files.h"

namespace hostpath {

using dos::HostError;

namespace {

constexpr char kClaimPrefix[] = ".claimed-";
constexpr std::size_t kClaimPrefixSize = sizeof kClaimPrefix - 1;
constexpr std::size_t kClaimTagSize = 8;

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

PutBack PutBackClaim(const dos::UniqueFd& directory, const std::string& claim,
                     const std::string& name) {
    HostError error = dos::RenameWithoutReplacing(directory, claim, directory, name);
    if (error == HostError::none) return PutBack::putBack;
    if (dos::IsRenameUnsupported(error)) {
        error = dos::LinkWithoutReplacing(directory, claim, directory, name);
        if (error == HostError::none) {
            static_cast<void>(dos::RemoveEntryIn(directory, claim));
            return PutBack::putBack;
        }
        if (!dos::IsAlreadyThere(error)) {
            if (PlacementAfterFailedLink(directory, claim, error) == Placement::placed) {
                static_cast<void>(dos::RemoveEntryIn(directory, claim));
                return PutBack::putBack;
            }
            return PutBack::leftClaimed;
        }
    }
    if (dos::IsAlreadyThere(error)) {
        static_cast<void>(dos::RemoveEntryIn(directory, claim));
        return PutBack::superseded;
    }
    return PutBack::leftClaimed;
}

}  // namespace hostpath
