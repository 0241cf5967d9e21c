// The host file system as the rest of the DOS layer sees it: the few calls the layer makes to
// look at entries, read directories and open, read, write, stamp, remove and place files, with
// their results in small value types. Only the `_posix` files name host calls, host types and
// host error numbers; everything else goes through here (the build refuses a POSIX header in
// any other file of the layer). A call answers HostError::none or what failed, a HostError
// (below), which the layer tells apart by the predicates at the end and turns into DOS codes
// in ErrorFromHost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos_unique_fd.h"

namespace dos {

// What a host call answers: none, or what failed, each failure the layer tells apart a value of
// its own (the host's error numbers behind them are named for the reader who knows them).
enum class HostError : std::uint8_t {
    none,
    noEntry,             // the entry is not there (ENOENT)
    notADirectory,       // a directory on the way is something else (ENOTDIR)
    nameTooLong,         // a name or path too long for the host (ENAMETOOLONG)
    linkOnTheWay,        // a link where the call takes none, or too many in a row (ELOOP)
    leadsOut,            // a link leads out of the base directory (EXDEV of a walk beneath it)
    denied,              // the kernel's own access answer: this process may not (EACCES)
    notPermitted,        // the operation is not permitted here, whoever asks (EPERM)
    isADirectory,        // the entry is a directory (EISDIR)
    readOnlyFileSystem,  // EROFS
    busy,                // the file is in use as a program or a mount point (ETXTBSY, EBUSY)
    noReader,            // a FIFO or device with nothing behind it (ENXIO)
    wouldBlock,          // EAGAIN
    tooManyOpen,         // no descriptor left for the process or the host (EMFILE, ENFILE)
    diskFull,            // no room left, or the quota is spent (ENOSPC, EDQUOT)
    nameTaken,           // a create or placement found the name taken (EEXIST)
    badHandle,           // EBADF
    interrupted,         // a signal interrupted the call (EINTR; a close still closed)
    staleAtServer,       // a network handle went stale: the entry is gone at the server (ESTALE)
    invalid,             // the call cannot be made so here (EINVAL)
    crossDevice,         // the two names lie on different file systems (EXDEV of a placement)
    notImplemented,      // the kernel has no such call (ENOSYS)
    notSupported,        // the file system offers no such operation (EOPNOTSUPP)
    tooManyLinks,        // the file has as many names as it may (EMLINK)
    answerLost,          // the answer did not come: an I/O error, a connection closed or timed out
    other,               // anything else
};

// link only from LookAtHostEntry, which looks at a link itself.
enum class HostEntryKind : std::uint8_t { regular, directory, link, other };

// A host file time: seconds since the epoch and the nanoseconds within that second.
struct HostTime {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
    auto operator<=>(const HostTime&) const = default;  // by seconds, then nanoseconds
};

// What a look at a host entry shows.
struct HostStatus {
    HostEntryKind kind = HostEntryKind::other;
    bool ownerWritable = false;
    // The host refuses to open it for writing whoever asks (immutable or append-only); known
    // only from a look through a handle (OpenHandle), else false.
    bool unchangeable = false;
    std::uint16_t permissions = 0;  // the mode's permission bits (0777 and the set-id bits)
    std::uint32_t owner = 0, group = 0;
    std::uint64_t device = 0, inode = 0, size = 0;
    HostTime accessed, modified, changed;
};

// What the host judges this process's opens by, as far as a look can tell it: the effective
// user, and whether the process overrides file permissions (CAP_DAC_OVERRIDE in its effective
// set, as root normally has it).
struct HostIdentity {
    std::uint32_t user = 0;
    bool overridesPermissions = false;
};
HostIdentity ProcessIdentity();
// Whether the host lets this process's effective ids open the file of handle (O_PATH) for
// reading (reads) and writing (writes), as the kernel itself judges an open, the file's access
// control list included (faccessat2 through the handle): HostError::none, or what failed.
HostError KernelAllows(const UniqueFd& handle, bool reads, bool writes);

// Looks at path, following links (stat); HostError::none or what failed.
HostError StatHostPath(const std::string& path, HostStatus& out);
// Looks at the entry path names itself, a link as a link (lstat); HostError::none or what failed.
HostError LookAtHostEntry(const std::string& path, HostStatus& out);

// A handle to the entry path names (O_PATH: nothing is opened for reading or writing), taken
// only when no component of path is a link (a final link is taken as the link itself), and a
// look through it: HostError::none, or what failed (ELOOP, IsLinkOnTheWay, when a directory on
// the way is a link).
HostError OpenHandle(const std::string& path, UniqueFd& handle, HostStatus& out);
// The same for relative beneath base, following links only while they stay beneath it
// (IsLeadingOut when one leads out).
HostError OpenHandleBeneath(const std::string& base, const std::string& relative, UniqueFd& handle,
                            HostStatus& out);
// The same for the entry name of directory, a handle held open (OpenHoldingDirectory): the
// entry's own name looked up beneath it alone, whatever its path names meanwhile; a final link
// followed while it stays beneath directory (its absolute target may begin with
// directoryPath, the directory as given, or its real path). IsLeadingOut when it does not.
HostError OpenHandleIn(const UniqueFd& directory, const std::string& directoryPath,
                       const std::string& name, UniqueFd& handle, HostStatus& out);
// What the file system that holds the entry of handle is: mounted read-only; remote, a network
// file system (NFS, SMB, FUSE such as sshfs) whose client may still show an entry that the
// server no longer has. HostError::none, or what failed.
struct HostMount {
    bool readOnly = false;
    bool remote = false;
};
HostError MountOf(const UniqueFd& handle, HostMount& out);

// Looks at relative (components joined by '/') beneath the directory base, following links
// only while they stay beneath it; HostError::none, or what failed (IsLeadingOut when a link
// leads out).
HostError LookBeneath(const std::string& base, const std::string& relative, HostStatus& out);

// Calls each(context, name) for every name in the directory at path but "." and "..", in the
// order the host gives them; HostError::none, or what failed when the directory cannot be read.
using HostNameSink = void (*)(void* context, std::string_view name);
HostError ReadHostDirectory(const std::string& path, HostNameSink each, void* context);

template <typename Each>
HostError ReadHostDirectory(const std::string& path, Each&& each) {
    return ReadHostDirectory(
        path, [](void* context, std::string_view name) { (*static_cast<Each*>(context))(name); },
        &each);
}

// Looks at the entry name of directory (a handle), a link as a link (fstatat); 0, or the error
// number.
HostError LookAtEntryIn(const UniqueFd& directory, const std::string& name, HostStatus& out);
// The look at the directory of handle (O_PATH) and every name in it but "." and "..", read
// through the handle, so from the very directory it holds whatever its path names meanwhile;
// each called as by ReadHostDirectory. HostError::none, or what failed.
HostError ReadHeldDirectory(const UniqueFd& directory, HostStatus& look, HostNameSink each,
                            void* context);

template <typename Each>
HostError ReadHeldDirectory(const UniqueFd& directory, HostStatus& look, Each&& each) {
    return ReadHeldDirectory(
        directory, look,
        [](void* context, std::string_view name) { (*static_cast<Each*>(context))(name); }, &each);
}

struct ResolvedName;  // dos_resolved_name.h

// What a descriptor is opened for. Every open of a file never blocks (a FIFO slipped in
// between the look and the open), never takes a terminal and is closed on exec.
enum class HostAccess : std::uint8_t { read, write, readWrite };

// Opens the entry resolved names for access: the whole path at once when no component of it
// is a link, else beneath its base, following only links that stay there.
HostError OpenResolvedFile(const ResolvedName& resolved, HostAccess access, UniqueFd& out);
// Makes the file resolved names, for reading and writing, only when no entry of that name
// exists (IsAlreadyThere else; a file made by anyone meanwhile is never truncated), with the
// permissions 0444 when readOnly, else 0666 (less the umask), by the same rule of links.
HostError CreateNewFile(const ResolvedName& resolved, bool readOnly, UniqueFd& out);
// The directory that holds the entry resolved names, opened as a handle (O_PATH) by the same
// rule, for the calls relative to it that remove or place the entry itself.
HostError OpenHoldingDirectory(const ResolvedName& resolved, UniqueFd& out);
// The file of handle (O_PATH) opened for access through /proc/self/fd.
HostError ReopenHandle(const UniqueFd& handle, HostAccess access, UniqueFd& out);
// path opened for access when no component of it is a link (where /proc cannot be used).
HostError OpenPathWithoutLinks(const std::string& path, HostAccess access, UniqueFd& out);
// Whether this process can reopen a handle through /proc/self/fd.
bool CanReopenHandles();

// The look at what descriptor (a handle or an open file) holds (fstat).
HostError LookThrough(const UniqueFd& descriptor, HostStatus& out);

// Reads up to count bytes of descriptor fd into buffer (an interrupted read is made again);
// done gets the count read, 0 at the end of the file.
HostError ReadHost(int fd, void* buffer, std::size_t count, std::size_t& done);
// Writes up to count bytes of buffer to descriptor fd, once (an interrupted write is made
// again); done gets the count written, which may be short.
HostError WriteHost(int fd, const void* buffer, std::size_t count, std::size_t& done);

// Sets the modification time of the file to modified seconds (nanoseconds 0) and its access
// time to accessed, given explicitly: through the handle (O_PATH) itself, or through a
// descriptor open for use. IsNotThroughHandle: this host stamps no handle.
HostError StampThroughHandle(const UniqueFd& handle, const HostTime& accessed,
                             std::int64_t modified);
HostError StampOpenFile(const UniqueFd& file, const HostTime& accessed, std::int64_t modified);

// Removes the entry name (not a directory) of directory, a handle from OpenHoldingDirectory.
HostError RemoveEntryIn(const UniqueFd& directory, const std::string& name);
// Removes the file at path.
HostError RemoveHostFile(const std::string& path);
// Gives the entry source of fromDirectory the name target in toDirectory, never replacing an
// entry there (IsAlreadyThere). IsRenameUnsupported: this file system cannot rename so.
HostError RenameWithoutReplacing(const UniqueFd& fromDirectory, const std::string& source,
                                 const UniqueFd& toDirectory, const std::string& target);
// A second name target in toDirectory for the entry source of fromDirectory (a hard link),
// never replacing one (IsAlreadyThere).
HostError LinkWithoutReplacing(const UniqueFd& fromDirectory, const std::string& source,
                               const UniqueFd& toDirectory, const std::string& target);

// A new file without a name in directory (a handle from OpenHoldingDirectory), open for
// reading and writing, with the permissions of CreateNewFile; it exists only while it is open,
// until it is given a name. IsUnnamedFileUnsupported: this file system makes none (FUSE, NFS,
// SMB, a kernel that knows no such file).
HostError CreateUnnamedFileIn(const UniqueFd& directory, bool readOnly, UniqueFd& out);
// Gives the unnamed file the name target in directory, never replacing an entry there
// (IsAlreadyThere): by its descriptor itself, which kernels before 6.10 grant only with
// CAP_DAC_READ_SEARCH (HoldsLinkByDescriptorRight), or through /proc/self/fd, which any
// process may (where /proc is mounted: CanReopenHandles).
HostError LinkUnnamedFile(const UniqueFd& file, const UniqueFd& directory,
                          const std::string& target);
HostError LinkUnnamedFileThroughProc(const UniqueFd& file, const UniqueFd& directory,
                                     const std::string& target);
bool HoldsLinkByDescriptorRight();
// How many names the file of descriptor has (fstat): 0 for a file without a name.
HostError LinkCountOf(const UniqueFd& descriptor, std::uint64_t& links);

// At the file server, where a network file system may answer from its cache (the checks of
// platform/hostpath). Each look below goes to the server itself.
//
// Whether the file system that holds directory is a network one (FUSE, NFS, SMB/CIFS, 9P,
// AFS, Ceph, Coda), from its type (statfs).
HostError FileSystemOf(const std::string& directory, bool& network);
// Opens the entry resolved names, or the entry name of directory (a handle), for a look at the
// server: for reading, never a link, never a terminal, never blocking on a FIFO.
HostError OpenForLookAtServer(const ResolvedName& resolved, UniqueFd& out);
HostError OpenForLookAtServerIn(const UniqueFd& directory, const std::string& name, UniqueFd& out);
// The attributes of the open file as the server has them now (statx, AT_STATX_FORCE_SYNC).
HostError LookAtServer(const UniqueFd& file, HostStatus& out);
// The link count of the open file as the server has it now.
HostError LinkCountAtServer(const UniqueFd& file, std::uint64_t& links);
// Gives the entry from of directory the name to (a rename that replaces, for names of the
// layer's own alone).
HostError RenameIn(const UniqueFd& directory, const std::string& from, const std::string& to);
// A handle (O_PATH) to the directory at path.
HostError OpenDirectoryHandle(const std::string& path, UniqueFd& out);

// Bits that differ from call to call and from process to process: the process id and the
// host's real time, mixed.
std::uint64_t ProcessAndTimeBits();

// The failures that the layer's rules ask about.
inline bool IsNoEntry(HostError e) { return e == HostError::noEntry; }
inline bool IsNotADirectory(HostError e) { return e == HostError::notADirectory; }
inline bool IsLinkOnTheWay(HostError e) { return e == HostError::linkOnTheWay; }
inline bool IsLeadingOut(HostError e) { return e == HostError::leadsOut; }
inline bool IsAlreadyThere(HostError e) { return e == HostError::nameTaken; }
inline bool IsInterrupted(HostError e) { return e == HostError::interrupted; }
inline bool IsDiskFull(HostError e) { return e == HostError::diskFull; }
// The entry is not there, or a network handle went stale.
inline bool IsGoneAtServer(HostError e) {
    return e == HostError::noEntry || e == HostError::staleAtServer;
}
inline bool IsReadOnlyFileSystem(HostError e) { return e == HostError::readOnlyFileSystem; }
// The call cannot be made through a handle here.
inline bool IsNotThroughHandle(HostError e) { return e == HostError::invalid; }
inline bool IsCrossDevice(HostError e) { return e == HostError::crossDevice; }
// No rename that refuses to replace.
inline bool IsRenameUnsupported(HostError e) {
    return e == HostError::invalid || e == HostError::notImplemented;
}
// A link answer that says the file system has none.
inline bool AreLinksUnsupported(HostError e) {
    return e == HostError::notPermitted || e == HostError::notSupported ||
           e == HostError::notImplemented || e == HostError::tooManyLinks ||
           e == HostError::crossDevice;
}
// The answers with which a link refuses before it does anything.
inline bool IsCleanLinkRefusal(HostError e) {
    switch (e) {
        case HostError::denied:
        case HostError::notPermitted:
        case HostError::readOnlyFileSystem:
        case HostError::diskFull:
        case HostError::tooManyLinks:
        case HostError::nameTooLong:
        case HostError::crossDevice:
        case HostError::notSupported:
        case HostError::notImplemented:
        case HostError::linkOnTheWay:
            return true;
        default:
            return false;
    }
}
// This file system makes no file without a name (notSupported), or the kernel knows no such
// file (isADirectory: one older than O_TMPFILE took the flag for a directory open for writing).
inline bool IsUnnamedFileUnsupported(HostError e) {
    return e == HostError::notSupported || e == HostError::isADirectory;
}
// What the host call that failed last answered (errno).
HostError LastHostError();
// How many host calls so far answered answerLost (the host path's watch tells an outage by it).
std::uint64_t HostAnswersLost();

}  // namespace dos
