#include "hostpath_link_placement.h"

#include "hostpath_lost_answers.h"
#include "platform/dos/dos_host_files.h"

namespace hostpath {

using dos::HostError;

namespace {

// The link count that the server reports for name in directory; error gets none or what
// failed (the count is 0 then).
std::uint64_t LinkCountOf(const dos::UniqueFd& directory, const std::string& name,
                          HostError& error) {
    dos::UniqueFd fd;
    std::uint64_t links = 0;
    error = dos::OpenForLookAtServerIn(directory, name, fd);
    if (error == HostError::none) error = dos::LinkCountAtServer(fd, links);
    return error == HostError::none ? links : 0;
}

}  // namespace

Placement PlacementAfterFailedLink(const dos::UniqueFd& directory, const std::string& source,
                                   HostError linkError) {
    HostError error = HostError::none;
    const std::uint64_t links = LinkCountOf(directory, source, error);
    // A second name for the file that the server counts: placed (NFS, local file systems).
    if (links >= 2) return Placement::placed;
    if (error == HostError::none && dos::IsNoEntry(linkError)) {
        // The server holds the private name and so its directory: a link from it cannot have
        // failed for want of an entry. The answer came from the look-up that a client makes of
        // the new name after the link (FUSE answers a link with the new entry), which found it
        // deleted by then (another machine acted on it at once): the link was made.
        return Placement::placed;
    }
    if (error == HostError::none && dos::IsCleanLinkRefusal(linkError)) return Placement::notPlaced;
    return Placement::unknown;
}

TargetName TargetAfterRefusedLink(const dos::UniqueFd& directory, const std::string& target) {
    dos::UniqueFd fd;
    switch (dos::OpenForLookAtServerIn(directory, target, fd)) {
        case HostError::none:          // a file, or a directory, opened
        case HostError::denied:        // an entry this process may not read
        case HostError::linkOnTheWay:  // a link, which the look does not follow
        case HostError::isADirectory:
        case HostError::noReader:
        case HostError::busy:
        case HostError::wouldBlock:
            return TargetName::taken;
        case HostError::noEntry:
        case HostError::staleAtServer:
            return TargetName::free;
        default:
            return TargetName::unknown;
    }
}

Placement PlacementAfterLostRename(const dos::UniqueFd& fromDirectory, const std::string& source,
                                   const dos::UniqueFd& toDirectory, const std::string& target,
                                   std::uint64_t device, std::uint64_t inode) {
    // Each question asked until the server answers or the bound passes.
    SettledCall atSource(fromDirectory, {}, source, target);
    const std::optional<bool> sourceStands = atSource.StandsAtServer(source);
    if (!sourceStands) return Placement::unknown;
    if (*sourceStands) return Placement::notPlaced;
    SettledCall atTarget(toDirectory, {}, target, target);
    const std::optional<bool> targetStands = atTarget.StandsAtServer(target);
    if (!targetStands || !*targetStands) return Placement::unknown;
    dos::UniqueFd fd;
    dos::HostStatus look;
    if (dos::OpenForLookAtServerIn(toDirectory, target, fd) != HostError::none ||
        dos::LookAtServer(fd, look) != HostError::none) {
        return Placement::unknown;
    }
    return look.device == device && look.inode == inode ? Placement::placed : Placement::unknown;
}

}  // namespace hostpath
