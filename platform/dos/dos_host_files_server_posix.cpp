// The host calls of the checks made at the file server (dos_host_files.h). What each answer of
// sshfs really is was measured (docs/several-machines.md): a stat of a name, and the stat of a
// handle without AT_STATX_FORCE_SYNC, may come from the cache; an open, a rename, a link and an
// unlink go to the server, and so does statx(AT_STATX_FORCE_SYNC) of an open handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "dos_host_files_errno_posix.h"
#include "dos_host_files.h"
#include "dos_host_files_status_posix.h"
#include "dos_resolved_name.h"
#include "dos_host_files_open_posix.h"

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

constexpr int kLookFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

int Took(int fd, UniqueFd& out) {
    if (fd < 0) return errno;
    out = UniqueFd(fd);
    return 0;
}

}  // namespace

int FileSystemOfErrno(const std::string& directory, bool& network) {
    struct statfs fs{};
    if (::statfs(directory.c_str(), &fs) != 0) return errno;
    network = IsNetworkType(static_cast<long>(fs.f_type));
    return 0;
}

int OpenForLookAtServerErrno(const ResolvedName& resolved, UniqueFd& out) {
    return Took(OpenResolved(resolved, kLookFlags), out);
}

int OpenForLookAtServerInErrno(const UniqueFd& directory, const std::string& name, UniqueFd& out) {
    return Took(::openat(directory.Get(), name.c_str(), kLookFlags), out);
}

int LookAtServerErrno(const UniqueFd& file, HostStatus& out) {
    struct statx sx{};
    if (::statx(file.Get(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx) !=
        0) {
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

int LinkCountAtServerErrno(const UniqueFd& file, std::uint64_t& links) {
    struct statx sx{};
    if (::statx(file.Get(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_NLINK, &sx) != 0) {
        return errno;
    }
    links = sx.stx_nlink;
    return 0;
}

int RenameInErrno(const UniqueFd& directory, const std::string& from, const std::string& to) {
    return ::renameat(directory.Get(), from.c_str(), directory.Get(), to.c_str()) == 0 ? 0
                                                                                       : errno;
}

int OpenDirectoryHandleErrno(const std::string& path, UniqueFd& out) {
    return Took(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), out);
}


HostError FileSystemOf(const std::string& directory, bool& network) {
    return HostErrorOf(FileSystemOfErrno(directory, network));
}

HostError OpenForLookAtServer(const ResolvedName& resolved, UniqueFd& out) {
    return HostErrorOf(OpenForLookAtServerErrno(resolved, out));
}

HostError OpenForLookAtServerIn(const UniqueFd& directory, const std::string& name, UniqueFd& out) {
    return HostErrorOf(OpenForLookAtServerInErrno(directory, name, out));
}

HostError LookAtServer(const UniqueFd& file, HostStatus& out) {
    return HostErrorOf(LookAtServerErrno(file, out));
}

HostError LinkCountAtServer(const UniqueFd& file, std::uint64_t& links) {
    return HostErrorOf(LinkCountAtServerErrno(file, links));
}

HostError RenameIn(const UniqueFd& directory, const std::string& from, const std::string& to) {
    return PlacementErrorOf(RenameInErrno(directory, from, to));
}

HostError OpenDirectoryHandle(const std::string& path, UniqueFd& out) {
    return HostErrorOf(OpenDirectoryHandleErrno(path, out));
}

}  // namespace dos
