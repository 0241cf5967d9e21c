// Checks made at the file server where a network file system may answer from its cache: the
// rules (what the server's answer means to a find, a delete, a placement and a claim); the
// host calls, each of which goes to the server, are behind dos_host_files.h.
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "dos_attributes.h"
#include "dos_errno.h"
#include "dos_machine_state.h"
#include "dos_path.h"
#include "dos_path_resolver.h"
#include "dos_server_check.h"
#include "dos_stale_claims.h"
#include "dos_stamp_conversion.h"
#include "find_record.h"

namespace dos {

namespace {

// The link count that the server reports for name in directory; error gets 0 or the host's
// error number (the count is 0 then).
std::uint64_t LinkCountOf(const UniqueFd& directory, const std::string& name, int& error) {
    UniqueFd fd;
    std::uint64_t links = 0;
    error = OpenForLookAtServerIn(directory, name, fd);
    if (error == 0) error = LinkCountAtServer(fd, links);
    return error == 0 ? links : 0;
}

}  // namespace

bool OnNetworkFileSystem(std::uint64_t device, const std::string& directory) {
    static std::map<std::uint64_t, bool> known;
    if (const auto it = known.find(device); it != known.end()) return it->second;
    bool network = false;
    if (FileSystemOf(directory, network) != 0) return false;  // asked again next time
    known.emplace(device, network);
    return network;
}

ErrorCode ConfirmFoundAtServer(Machine& machine, const ResolvedName& found,
                               const HostStatus& look, FindRecord& record) {
    machine.judged = {};
    if (!OnNetworkFileSystem(look.device, found.directory)) return kSuccess;
    UniqueFd fd;
    if (const int error = OpenForLookAtServer(found, fd); error != 0) {
        // Gone at the server, whatever the cache still shows: nothing is found.
        if (IsNoEntry(error) || IsNotADirectory(error)) return kNoMoreFiles;
        return ErrorFromErrno(error, ErrnoSite::FinalName);
    }
    HostStatus st;
    if (const int error = LookAtServer(fd, st); error != 0) {
        return ErrorFromErrno(error, ErrnoSite::FinalName);
    }
    if (st.kind != HostEntryKind::regular) return kNoMoreFiles;
    const DosWords words = HostTimeToDosWords(static_cast<std::time_t>(st.modified.seconds));
    record.time = words.time;
    record.date = words.date;
    constexpr std::uint64_t kMaxSize = 0xFFFFFFFFu;
    record.size = static_cast<std::uint32_t>(st.size > kMaxSize ? kMaxSize : st.size);
    record.attribute = static_cast<std::uint8_t>((record.attribute & ~kAttrReadOnly) |
                                                 (IsReadOnly(st) ? kAttrReadOnly : 0));
    machine.judged = ServerJudgement{found.HostPath(), st.modified, st.size};
    return kSuccess;
}

Placement PlacementAfterFailedLink(const UniqueFd& directory, const std::string& source,
                                   int linkError) {
    int error = 0;
    const std::uint64_t links = LinkCountOf(directory, source, error);
    // A second name for the file that the server counts: placed (NFS, local file systems).
    if (links >= 2) return Placement::placed;
    if (error == 0 && IsNoEntry(linkError)) {
        // The server holds the private name and so its directory: a link from it cannot have
        // failed for want of an entry. The answer came from the look-up that a client makes of
        // the new name after the link (FUSE answers a link with the new entry), which found it
        // deleted by then (another machine acted on it at once): the link was made.
        return Placement::placed;
    }
    if (error == 0 && IsCleanLinkRefusal(linkError)) return Placement::notPlaced;
    return Placement::unknown;
}

namespace {

constexpr char kClaimPrefix[] = ".claimed-";
constexpr std::size_t kClaimPrefixSize = sizeof kClaimPrefix - 1;
constexpr std::size_t kClaimTagSize = 8;

// A claim name of this process's own for hostName: hidden (find never returns it), unique from
// call to call and from process to process, and naming the file it was claimed under.
std::string ClaimName(std::string_view hostName) {
    static std::uint64_t counter = 0;
    std::uint64_t mix = ProcessAndTimeBits() ^ (++counter * 0x9E3779B97F4A7C15u);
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

// The name a claim was made of, or empty when name is no claim.
std::string ClaimedName(std::string_view name) {
    if (name.size() <= kClaimPrefixSize + kClaimTagSize + 1 ||
        name.substr(0, kClaimPrefixSize) != kClaimPrefix ||
        name[kClaimPrefixSize + kClaimTagSize] != '-') {
        return {};
    }
    return std::string(name.substr(kClaimPrefixSize + kClaimTagSize + 1));
}

enum class PutBack : std::uint8_t { putBack, superseded, leftClaimed };

// Gives the claimed file its name again, never replacing a file that stands under it by now
// (that one is newer: it was made after the claim, and stays; the claim is dropped). A claim
// that cannot be placed without that risk stays as it is, for a later sweep.
PutBack PutBackClaim(const UniqueFd& directory, const std::string& claim,
                     const std::string& name) {
    int error = RenameWithoutReplacing(directory, claim, directory, name);
    if (error == 0) return PutBack::putBack;
    if (IsRenameUnsupported(error)) {
        error = LinkWithoutReplacing(directory, claim, directory, name);
        if (error == 0) {
            static_cast<void>(RemoveEntryIn(directory, claim));
            return PutBack::putBack;
        }
        if (!IsAlreadyThere(error)) {
            if (PlacementAfterFailedLink(directory, claim, error) == Placement::placed) {
                static_cast<void>(RemoveEntryIn(directory, claim));
                return PutBack::putBack;
            }
            return PutBack::leftClaimed;
        }
    }
    if (IsAlreadyThere(error)) {
        static_cast<void>(RemoveEntryIn(directory, claim));
        return PutBack::superseded;
    }
    return PutBack::leftClaimed;
}

}  // namespace

ErrorCode DeleteJudgedAtServer(Machine& machine, const ResolvedName& resolved) {
    const ServerJudgement judged = std::move(machine.judged);
    machine.judged = {};
    UniqueFd directory;
    if (const int error = OpenHoldingDirectory(resolved, directory); error != 0) {
        return ErrorFromErrno(error, ErrnoSite::DirectoryPart);
    }
    const std::string claim = ClaimName(resolved.hostName);
    const std::string& name = resolved.hostName;
    // The claim: of all the nodes that try, the server lets one alone rename the file.
    if (const int error = RenameIn(directory, name, claim); error != 0) {
        if (IsNoEntry(error)) machine.cache.NoteDeleted(resolved.directory, resolved.hostName);
        return ErrorFromErrno(error, ErrnoSite::FinalName);
    }
    machine.cache.NoteDeleted(resolved.directory, resolved.hostName);
    bool same = false;
    if (UniqueFd fd; OpenForLookAtServerIn(directory, claim, fd) == 0) {
        HostStatus st;
        same = LookAtServer(fd, st) == 0 && st.kind == HostEntryKind::regular &&
               !IsReadOnly(st) && st.modified == judged.modified && st.size == judged.size;
    }
    if (same) {
        // Deleted only when the claim is still there: a sweep that took it over (this process
        // was held up past a sweep of another node) has put it back, and that one counts.
        if (RemoveEntryIn(directory, claim) == 0) return kSuccess;
        return kFileNotFound;
    }
    // Not the file that was judged (made anew, or stamped again, since the look): put back.
    if (PutBackClaim(directory, claim, name) == PutBack::putBack) {
        machine.cache.NoteCreated(resolved.directory, resolved.hostName);
    }
    return kFileNotFound;
}

// Stale claims: a claim lasts a few requests to the server; one that a sweep finds again at
// the next sweep was left by a node that ended between claim and put-back.
std::vector<std::string> PutBackStaleClaimsUnder(std::string_view base) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    static std::string sweptDirectory;
    static std::vector<std::string> seenBefore;
    std::vector<std::string> lines;
    std::string directory(base);
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    HostStatus look;
    if (StatHostPath(directory, look) != 0 || !OnNetworkFileSystem(look.device, directory)) {
        return lines;
    }
    if (directory != sweptDirectory) seenBefore.clear();
    sweptDirectory = directory;
    std::vector<std::string> seen;
    if (ReadHostDirectory(directory, [&](std::string_view name) {
            if (!ClaimedName(name).empty()) seen.emplace_back(name);
        }) != 0) {
        return lines;
    }
    UniqueFd fd;
    static_cast<void>(OpenDirectoryHandle(directory, fd));
    std::vector<std::string> still;
    for (const std::string& claim : seen) {
        bool before = false;
        for (const std::string& old : seenBefore) before = before || old == claim;
        if (!before || !fd) {
            still.push_back(claim);
            continue;
        }
        const std::string name = ClaimedName(claim);
        // Taken over by a rename of its own first: if its node is only slow, its delete of the
        // claim then fails and it logs nobody off; the file counts once, put back here.
        const std::string mine = ClaimName(name);
        if (RenameIn(fd, claim, mine) != 0) continue;
        const PutBack outcome = PutBackClaim(fd, mine, name);
        const std::string path = directory + "/" + name;
        switch (outcome) {
            case PutBack::putBack:
                machine.cache.NoteCreated(directory, name);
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
        }
    }
    seenBefore = std::move(still);
    return lines;
}

}  // namespace dos
