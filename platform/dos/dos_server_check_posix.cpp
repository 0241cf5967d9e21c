// Checks made at the file server where a network file system may answer from its cache. What
// each answer of sshfs really is was measured (docs/several-machines.md): a stat of a name, and
// the stat of a handle without AT_STATX_FORCE_SYNC, may come from the cache; an open, a rename, a
// link and an unlink go to the server, and so does statx(AT_STATX_FORCE_SYNC) of an open handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "dos_attributes.h"
#include "dos_errno.h"
#include "dos_host_status_posix.h"
#include "dos_machine_state.h"
#include "dos_path.h"
#include "dos_path_resolver.h"
#include "dos_resolved_open_posix.h"
#include "dos_server_check.h"
#include "dos_stale_claims.h"
#include "dos_stamp_conversion.h"
#include "find_record.h"

namespace dos {

namespace {

// statfs magic numbers of the network file systems whose clients keep caches of their own.
bool IsNetworkType(long type) {
    switch (static_cast<unsigned long>(type)) {
        case 0x65735546UL:  // FUSE (sshfs, smbnetfs, ...)
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x01021997UL:  // 9P
        case 0x5346414FUL:  // AFS
        case 0x00C36400UL:  // Ceph
        case 0x73757245UL:  // Coda
            return true;
        default:
            return false;
    }
}

// The attributes of the open file fd as the server has them now.
int StatAtServer(int fd, HostStatus& out) {
    struct statx sx{};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx) != 0) {
        return errno;
    }
    struct stat st{};
    st.st_mode = sx.stx_mode;
    st.st_nlink = sx.stx_nlink;
    st.st_size = static_cast<off_t>(sx.stx_size);
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
    st.st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    st.st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
    out = HostStatusOf(st);
    return 0;
}

// Opens name in directory for a look at the server: never a link, never a terminal, never
// blocking on a FIFO.
constexpr int kLookFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

// The link count that the server reports through the open file, or 0 when it cannot be had.
std::uint64_t LinkCountAtServer(int directory, const char* name, int& error) {
    const UniqueFd fd(::openat(directory, name, kLookFlags));
    if (!fd) {
        error = errno;
        return 0;
    }
    struct statx sx{};
    if (::statx(fd.Get(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_NLINK, &sx) != 0) {
        error = errno;
        return 0;
    }
    error = 0;
    return sx.stx_nlink;
}

// Errors with which a link refuses before it does anything.
bool CleanRefusal(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
           error == EDQUOT || error == EMLINK || error == ENAMETOOLONG || error == EXDEV ||
           error == EOPNOTSUPP || error == ENOSYS || error == ELOOP;
}

}  // namespace

bool OnNetworkFileSystem(std::uint64_t device, const std::string& directory) {
    static std::map<std::uint64_t, bool> known;
    if (const auto it = known.find(device); it != known.end()) return it->second;
    struct statfs fs{};
    if (::statfs(directory.c_str(), &fs) != 0) return false;  // asked again next time
    const bool network = IsNetworkType(static_cast<long>(fs.f_type));
    known.emplace(device, network);
    return network;
}

ErrorCode ConfirmFoundAtServer(Machine& machine, const ResolvedName& found,
                               const HostStatus& look, FindRecord& record) {
    machine.judged = {};
    if (!OnNetworkFileSystem(look.device, found.directory)) return kSuccess;
    const UniqueFd fd(OpenResolved(found, kLookFlags));
    if (!fd) {
        const int error = errno;
        // Gone at the server, whatever the cache still shows: nothing is found.
        if (error == ENOENT || error == ENOTDIR) return kNoMoreFiles;
        return ErrorFromErrno(error, ErrnoSite::FinalName);
    }
    HostStatus st;
    if (const int error = StatAtServer(fd.Get(), st); error != 0) {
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

Placement PlacementAfterFailedLink(int directory, const char* source, int linkError) {
    int error = 0;
    const std::uint64_t links = LinkCountAtServer(directory, source, error);
    // A second name for the file that the server counts: placed (NFS, local file systems).
    if (links >= 2) return Placement::placed;
    if (error == 0 && linkError == ENOENT) {
        // The server holds the private name and so its directory: a link from it cannot have
        // failed for want of an entry. The answer came from the look-up that a client makes of
        // the new name after the link (FUSE answers a link with the new entry), which found it
        // deleted by then (another machine acted on it at once): the link was made.
        return Placement::placed;
    }
    if (error == 0 && CleanRefusal(linkError)) return Placement::notPlaced;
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
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mix = (static_cast<std::uint64_t>(getpid()) << 40) ^
                        static_cast<std::uint64_t>(now.tv_nsec) ^
                        (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                        (++counter * 0x9E3779B97F4A7C15u);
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
PutBack PutBackClaim(int directory, const char* claim, const char* name) {
    if (::renameat2(directory, claim, directory, name, RENAME_NOREPLACE) == 0) {
        return PutBack::putBack;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        if (::linkat(directory, claim, directory, name, 0) == 0) {
            ::unlinkat(directory, claim, 0);
            return PutBack::putBack;
        }
        error = errno;
        if (error != EEXIST) {
            if (PlacementAfterFailedLink(directory, claim, error) == Placement::placed) {
                ::unlinkat(directory, claim, 0);
                return PutBack::putBack;
            }
            return PutBack::leftClaimed;
        }
    }
    if (error == EEXIST) {
        ::unlinkat(directory, claim, 0);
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
    const char* name = resolved.hostName.c_str();
    // The claim: of all the nodes that try, the server lets one alone rename the file.
    if (::renameat(directory.Get(), name, directory.Get(), claim.c_str()) != 0) {
        const int error = errno;
        if (error == ENOENT) machine.cache.NoteDeleted(resolved.directory, resolved.hostName);
        return ErrorFromErrno(error, ErrnoSite::FinalName);
    }
    machine.cache.NoteDeleted(resolved.directory, resolved.hostName);
    bool same = false;
    if (const UniqueFd fd(::openat(directory.Get(), claim.c_str(), kLookFlags)); fd) {
        HostStatus st;
        same = StatAtServer(fd.Get(), st) == 0 && st.kind == HostEntryKind::regular &&
               !IsReadOnly(st) && st.modified == judged.modified && st.size == judged.size;
    }
    if (same) {
        // Deleted only when the claim is still there: a sweep that took it over (this process
        // was held up past a sweep of another node) has put it back, and that one counts.
        if (::unlinkat(directory.Get(), claim.c_str(), 0) == 0) return kSuccess;
        return kFileNotFound;
    }
    // Not the file that was judged (made anew, or stamped again, since the look): put back.
    if (PutBackClaim(directory.Get(), claim.c_str(), name) == PutBack::putBack) {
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
    const UniqueFd fd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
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
        if (::renameat(fd.Get(), claim.c_str(), fd.Get(), mine.c_str()) != 0) continue;
        const PutBack outcome = PutBackClaim(fd.Get(), mine.c_str(), name.c_str());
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
