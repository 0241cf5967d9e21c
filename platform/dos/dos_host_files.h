// The host file system as the rest of the DOS layer sees it: the few calls the layer makes to
// look at entries, read directories and open, read, write, stamp, remove and place files, with
// their results in small value types. Only the `_posix` files name host calls, host types and
// host error numbers; everything else goes through here (the build refuses a POSIX header in
// any other file of the layer). A call answers 0 or the host's error number, which the layer
// tells apart by the predicates at the end and turns into DOS codes in ErrorFromErrno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos_unique_fd.h"

namespace dos {

// link only from LookAtHostEntry, which looks at a link itself.
enum class HostEntryKind : std::uint8_t { regular, directory, link, other };

// A host file time: seconds since the epoch and the nanoseconds within that second.
struct HostTime {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
    bool operator==(const HostTime&) const = default;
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
// control list included (faccessat2 through the handle): 0, or the host's error number.
int KernelAllows(const UniqueFd& handle, bool reads, bool writes);

// Looks at path, following links (stat); 0 or the host's error number.
int StatHostPath(const std::string& path, HostStatus& out);
// Looks at the entry path names itself, a link as a link (lstat); 0 or the error number.
int LookAtHostEntry(const std::string& path, HostStatus& out);

// A handle to the entry path names (O_PATH: nothing is opened for reading or writing), taken
// only when no component of path is a link (a final link is taken as the link itself), and a
// look through it: 0, or the host's error number (ELOOP, IsLinkOnTheWay, when a directory on
// the way is a link).
int OpenHandle(const std::string& path, UniqueFd& handle, HostStatus& out);
// The same for relative beneath base, following links only while they stay beneath it
// (IsLeadingOut when one leads out).
int OpenHandleBeneath(const std::string& base, const std::string& relative, UniqueFd& handle,
                      HostStatus& out);
bool IsLinkOnTheWay(int error);
// The same for the entry name of directory, a handle held open (OpenHoldingDirectory): the
// entry's own name looked up beneath it alone, whatever its path names meanwhile; a final link
// followed while it stays beneath directory (its absolute target may begin with
// directoryPath, the directory as given, or its real path). IsLeadingOut when it does not.
int OpenHandleIn(const UniqueFd& directory, const std::string& directoryPath,
                 const std::string& name, UniqueFd& handle, HostStatus& out);
// What the file system that holds the entry of handle is: mounted read-only; remote, a network
// file system (NFS, SMB, FUSE such as sshfs) whose client may still show an entry that the
// server no longer has. 0, or the host's error number.
struct HostMount {
    bool readOnly = false;
    bool remote = false;
};
int MountOf(const UniqueFd& handle, HostMount& out);

// Looks at relative (components joined by '/') beneath the directory base, following links
// only while they stay beneath it; 0, or the error number (IsLeadingOut when a link leads out).
int LookBeneath(const std::string& base, const std::string& relative, HostStatus& out);

// Calls each(context, name) for every name in the directory at path but "." and "..", in the
// order the host gives them; 0, or the error number when the directory cannot be read.
using HostNameSink = void (*)(void* context, std::string_view name);
int ReadHostDirectory(const std::string& path, HostNameSink each, void* context);

template <typename Each>
int ReadHostDirectory(const std::string& path, Each&& each) {
    return ReadHostDirectory(
        path, [](void* context, std::string_view name) { (*static_cast<Each*>(context))(name); },
        &each);
}

// Looks at the entry name of directory (a handle), a link as a link (fstatat); 0, or the error
// number.
int LookAtEntryIn(const UniqueFd& directory, const std::string& name, HostStatus& out);
// The look at the directory of handle (O_PATH) and every name in it but "." and "..", read
// through the handle, so from the very directory it holds whatever its path names meanwhile;
// each called as by ReadHostDirectory. 0, or the error number.
int ReadHeldDirectory(const UniqueFd& directory, HostStatus& look, HostNameSink each,
                      void* context);

template <typename Each>
int ReadHeldDirectory(const UniqueFd& directory, HostStatus& look, Each&& each) {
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
int OpenResolvedFile(const ResolvedName& resolved, HostAccess access, UniqueFd& out);
// Makes the file resolved names, for reading and writing, only when no entry of that name
// exists (IsAlreadyThere else; a file made by anyone meanwhile is never truncated), with the
// permissions 0444 when readOnly, else 0666 (less the umask), by the same rule of links.
int CreateNewFile(const ResolvedName& resolved, bool readOnly, UniqueFd& out);
// The directory that holds the entry resolved names, opened as a handle (O_PATH) by the same
// rule, for the calls relative to it that remove or place the entry itself.
int OpenHoldingDirectory(const ResolvedName& resolved, UniqueFd& out);
// The file of handle (O_PATH) opened for access through /proc/self/fd.
int ReopenHandle(const UniqueFd& handle, HostAccess access, UniqueFd& out);
// path opened for access when no component of it is a link (where /proc cannot be used).
int OpenPathWithoutLinks(const std::string& path, HostAccess access, UniqueFd& out);
// Whether this process can reopen a handle through /proc/self/fd.
bool CanReopenHandles();

// The look at what descriptor (a handle or an open file) holds (fstat).
int LookThrough(const UniqueFd& descriptor, HostStatus& out);

// Reads up to count bytes of descriptor fd into buffer (an interrupted read is made again);
// done gets the count read, 0 at the end of the file.
int ReadHost(int fd, void* buffer, std::size_t count, std::size_t& done);
// Writes up to count bytes of buffer to descriptor fd, once (an interrupted write is made
// again); done gets the count written, which may be short.
int WriteHost(int fd, const void* buffer, std::size_t count, std::size_t& done);

// Sets the modification time of the file to modified seconds (nanoseconds 0) and its access
// time to accessed, given explicitly: through the handle (O_PATH) itself, or through a
// descriptor open for use. IsNotThroughHandle: this host stamps no handle.
int StampThroughHandle(const UniqueFd& handle, const HostTime& accessed, std::int64_t modified);
int StampOpenFile(const UniqueFd& file, const HostTime& accessed, std::int64_t modified);

// Removes the entry name (not a directory) of directory, a handle from OpenHoldingDirectory.
int RemoveEntryIn(const UniqueFd& directory, const std::string& name);
// Removes the file at path.
int RemoveHostFile(const std::string& path);
// Gives the entry source of fromDirectory the name target in toDirectory, never replacing an
// entry there (IsAlreadyThere). IsRenameUnsupported: this file system cannot rename so.
int RenameWithoutReplacing(const UniqueFd& fromDirectory, const std::string& source,
                           const UniqueFd& toDirectory, const std::string& target);
// A second name target in toDirectory for the entry source of fromDirectory (a hard link),
// never replacing one (IsAlreadyThere).
int LinkWithoutReplacing(const UniqueFd& fromDirectory, const std::string& source,
                         const UniqueFd& toDirectory, const std::string& target);

// A new file without a name in directory (a handle from OpenHoldingDirectory), open for
// reading and writing, with the permissions of CreateNewFile; it exists only while it is open,
// until it is given a name. IsUnnamedFileUnsupported: this file system makes none (FUSE, NFS,
// SMB, a kernel that knows no such file).
int CreateUnnamedFileIn(const UniqueFd& directory, bool readOnly, UniqueFd& out);
// Gives the unnamed file the name target in directory, never replacing an entry there
// (IsAlreadyThere): by its descriptor itself, which kernels before 6.10 grant only with
// CAP_DAC_READ_SEARCH (HoldsLinkByDescriptorRight), or through /proc/self/fd, which any
// process may (where /proc is mounted: CanReopenHandles).
int LinkUnnamedFile(const UniqueFd& file, const UniqueFd& directory, const std::string& target);
int LinkUnnamedFileThroughProc(const UniqueFd& file, const UniqueFd& directory,
                               const std::string& target);
bool HoldsLinkByDescriptorRight();
bool IsUnnamedFileUnsupported(int error);
// How many names the file of descriptor has (fstat): 0 for a file without a name.
int LinkCountOf(const UniqueFd& descriptor, std::uint64_t& links);

// At the file server, where a network file system may answer from its cache (the checks of
// platform/hostpath). Each look below goes to the server itself.
//
// Whether the file system that holds directory is a network one (FUSE, NFS, SMB/CIFS, 9P,
// AFS, Ceph, Coda), from its type (statfs).
int FileSystemOf(const std::string& directory, bool& network);
// Opens the entry resolved names, or the entry name of directory (a handle), for a look at the
// server: for reading, never a link, never a terminal, never blocking on a FIFO.
int OpenForLookAtServer(const ResolvedName& resolved, UniqueFd& out);
int OpenForLookAtServerIn(const UniqueFd& directory, const std::string& name, UniqueFd& out);
// The attributes of the open file as the server has them now (statx, AT_STATX_FORCE_SYNC).
int LookAtServer(const UniqueFd& file, HostStatus& out);
// The link count of the open file as the server has it now.
int LinkCountAtServer(const UniqueFd& file, std::uint64_t& links);
// Gives the entry from of directory the name to (a rename that replaces, for names of the
// layer's own alone).
int RenameIn(const UniqueFd& directory, const std::string& from, const std::string& to);
// A handle (O_PATH) to the directory at path.
int OpenDirectoryHandle(const std::string& path, UniqueFd& out);
// The errors with which a link refuses before it does anything.
bool IsCleanLinkRefusal(int error);

// Bits that differ from call to call and from process to process: the process id and the
// host's real time, mixed.
std::uint64_t ProcessAndTimeBits();

// The error numbers that the layer tells apart.
bool IsNoEntry(int error);     // the entry is not there
bool IsNotADirectory(int error);  // a directory on the way is something else
bool IsLeadingOut(int error);     // a link leads out of the base directory
bool IsAlreadyThere(int error);   // a create or placement found the name taken
bool IsInterrupted(int error);    // a signal interrupted the call (a close still closed)
bool IsDiskFull(int error);       // no room left, or the quota is spent
bool IsGoneAtServer(int error);   // the entry is not there, or a network handle went stale
bool IsReadOnlyFileSystem(int error);
bool IsNotThroughHandle(int error);   // the call cannot be made through a handle here
bool IsCrossDevice(int error);        // the two names lie on different file systems
bool IsRenameUnsupported(int error);  // no rename that refuses to replace
bool AreLinksUnsupported(int error);  // a link answer that says the file system has none
int NoEntryError();
int NotADirectoryError();
int DiskFullError();
int LastHostError();  // the error number of the host call that failed last (errno)

}  // namespace dos
