// The host file system as the rest of the DOS layer sees it: the few calls the layer makes to
// look at entries and read directories, with their results in small value types. Only the
// `_posix` files name host calls and host types; everything else goes through here.
#pragma once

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

// The ids by which the host judges this process's opens.
struct HostIdentity {
    std::uint32_t user = 0;  // effective
    std::uint32_t group = 0;
    std::vector<std::uint32_t> groups;  // supplementary
};
HostIdentity ProcessIdentity();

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

// The error numbers that the layer tells apart.
bool IsNoEntry(int error);     // the entry is not there
bool IsNotADirectory(int error);  // a directory on the way is something else
bool IsLeadingOut(int error);     // a link leads out of the base directory
int NoEntryError();
int NotADirectoryError();

}  // namespace dos
